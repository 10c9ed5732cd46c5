/*
 * Deletes outdated media files from the playout servers on a single worker thread. AddRequest
 * checks a folder against the configured media folders and queues it; DeleteLoop takes the
 * requests one by one, CleanHost turns the folder into a share URL for each host, and
 * DeleteExpiredFiles walks the tree below it. m_lock guards the queue and m_bScanning, and
 * m_changed reports both new work and finished work. Start has to find at least one remote host
 * first, otherwise there is no worker and requests are dropped.
 */
#include "Dupliq/delete/CExpiredFileDeleter.h"

#include "Dupliq/copy/CShareFinder.h"
#include "Dupliq/copy/DebugTrace.h"
#include "Dupliq/copy/ShareClientFactory.h"

#include "Corestead/frame/CDCBaseOutFrame.h"

#include "PlatformOs/FileTime.h"
#include "PlatformShares/HostReach.h"
#include "PlatformShares/IShareClient.h"
#include "PlatformShares/ShareUrl.h"

#include <QFile>

#include <algorithm>
#include <filesystem>

namespace fs = std::filesystem;
namespace ps = platform::shares;

namespace {

const QString kTag = QStringLiteral("CExpiredFileDeleter");
constexpr std::int64_t kSecondsPerDay = 86400;

// Absolute, "." and ".." resolved, links of the existing part resolved.
std::string Resolve(const QString& path)
{
    std::error_code error;
    const fs::path p = fs::weakly_canonical(fs::path(QFile::encodeName(path).toStdString()), error);
    // An error becomes an empty string, which IsWithinMediaFolders rejects as a path and AtOrBelow
    // rejects as a folder.
    return error ? std::string() : p.lexically_normal().string();
}

// The character after the common prefix must be a slash, so "/media2/a" is not below "/media"
// although the text matches. A folder of "/" is refused, as it would take in every absolute path.
bool AtOrBelow(const std::string& path, const std::string& folder)
{
    if (folder.empty() || folder == "/")
        return false;
    std::string f = folder;
    while (f.size() > 1 && f.back() == '/')
        f.pop_back();
    std::string p = path;
    while (p.size() > 1 && p.back() == '/')
        p.pop_back();
    return p == f || (p.size() > f.size() && p.compare(0, f.size(), f) == 0 && p[f.size()] == '/');
}

}  // namespace

CExpiredFileDeleter::CExpiredFileDeleter() = default;

CExpiredFileDeleter::CExpiredFileDeleter(Seams seams) : m_seams(std::move(seams)) {}

// The stop request also wakes a worker that waits on m_changed, because that wait holds the stop
// token. The join comes before the members it uses are destroyed.
CExpiredFileDeleter::~CExpiredFileDeleter()
{
    if (m_worker.joinable()) {
        m_worker.request_stop();
        m_worker.join();
    }
    std::lock_guard lock(m_lock);
    m_requests.clear();
}

bool CExpiredFileDeleter::IsMediaFile(const QString& name)
{
    static const QStringList kExtensions = {
        QStringLiteral(".mpg"), QStringLiteral(".mp4"), QStringLiteral(".avi"),  QStringLiteral(".rmvb"),
        QStringLiteral(".flv"), QStringLiteral(".rm"),  QStringLiteral(".asf"),  QStringLiteral(".mkv"),
        QStringLiteral(".mxf"), QStringLiteral(".wmv"), QStringLiteral(".dat"),  QStringLiteral(".mpeg"),
        QStringLiteral(".ts"),  QStringLiteral(".m2t"), QStringLiteral(".m2ts"), QStringLiteral(".vob"),
        QStringLiteral(".m2p"), QStringLiteral(".mp3"), QStringLiteral(".wav"),  QStringLiteral(".wma"),
        QStringLiteral(".mpa"), QStringLiteral(".mov")};
    // Only the part from the last dot counts, in lower case: "A.B.MPG" is media, "clip.mpg.tmp" is
    // not.
    const QString lower = name.toLower();
    const int dot = int(lower.lastIndexOf(QLatin1Char('.')));
    return dot >= 0 && kExtensions.contains(lower.mid(dot));
}

QString CExpiredFileDeleter::GetLocalAddress()
{
    for (const std::string& a : ps::LocalIPv4Addresses())
        if (a.rfind("127.", 0) != 0)
            return QString::fromStdString(a);
    return {};
}

void CExpiredFileDeleter::Log(int level, const QString& text) const
{
    if (m_pFrame == nullptr)
        return;
    if (level >= LogLevelWarn)
        m_pFrame->LogWriteWarningW(0, kTag, text);
    else
        m_pFrame->WriteLog(text, static_cast<enumLogLevel>(level));
}

// Returns 0 even when no worker is started; AddRequest finds that out through m_worker.joinable().
// The host names are settled before the thread begins, since DeleteLoop reads them without a lock.
int CExpiredFileDeleter::Start(CDCBaseOutFrame* frame, bool server1Enabled, bool server2Enabled)
{
    m_pFrame = frame;
    if (frame == nullptr)
        return 0;
    {
        std::lock_guard lock(frame->m_csConfig);
        m_strHost1 = server1Enabled ? QString::fromStdString(frame->m_strPlayServer1Ip) : QString();
        m_strHost2 = server2Enabled ? QString::fromStdString(frame->m_strPlayServer2Ip) : QString();
    }
    std::vector<std::string> local = m_seams.localAddresses ? m_seams.localAddresses() : ps::LocalIPv4Addresses();
    local.push_back("127.0.0.1");
    for (QString* host : {&m_strHost1, &m_strHost2})
        if (std::find(local.begin(), local.end(), host->toStdString()) != local.end())
            host->clear();  // this machine: its own media is not cleaned through the network
    if (m_strHost1.isEmpty() && m_strHost2.isEmpty())
        return 0;
    m_worker = std::jthread([this](std::stop_token stop) { DeleteLoop(stop); });
    return 0;
}

// Request and roots are compared in resolved form, so "/media/../etc" counts as "/etc" and a link
// counts as its target. The output is written only on success.
bool CExpiredFileDeleter::IsWithinMediaFolders(const QString& folder, QString& resolved) const
{
    if (!folder.startsWith(QLatin1Char('/')))
        return false;
    QStringList roots;
    {
        // The roots are copied under the lock and resolved after it, so slow file system lookups
        // do not hold up other users of the configuration.
        std::lock_guard lock(m_pFrame->m_csConfig);
        roots << m_pFrame->m_strMediaDir;
        roots << m_pFrame->m_arrMediaExtDir.mid(0, std::max(0, m_pFrame->m_nMediaExtCount));
    }
    const std::string path = Resolve(folder);
    if (path.empty() || path == "/")
        return false;
    for (const QString& root : roots) {
        if (root.isEmpty())
            continue;
        if (AtOrBelow(path, Resolve(root))) {
            resolved = QFile::decodeName(QByteArray::fromStdString(path));
            return true;
        }
    }
    return false;
}

int CExpiredFileDeleter::AddRequest(const QString& folder)
{
    if (m_pFrame == nullptr)
        return 2;
    QString resolved;
    if (!IsWithinMediaFolders(folder, resolved)) {
        Log(LogLevelWarn, QStringLiteral("refused a request to delete expired files in \"%1\": not a folder at or "
                                         "below the media folders").arg(folder));
        return 2;
    }
    if (!m_worker.joinable()) {
        Log(LogLevelWarn, QStringLiteral("dropped a request to delete expired files in \"%1\": no playout server "
                                         "to clean").arg(folder));
        return 2;
    }
    std::lock_guard lock(m_lock);
    // The resolved path is queued, so the worker uses the form that was checked.
    m_requests.push_back(resolved);
    m_changed.notify_all();
    return 0;
}

void CExpiredFileDeleter::WaitIdle()
{
    std::unique_lock lock(m_lock);
    // A request leaves the queue before its scan is over, so an empty queue alone does not mean
    // idle.
    m_changed.wait(lock, [this] { return m_requests.empty() && !m_bScanning; });
}

void CExpiredFileDeleter::DeleteLoop(std::stop_token stop)
{
    for (;;) {
        QString folder;
        {
            std::unique_lock lock(m_lock);
            // The wait gives false only when a stop is requested and the queue is empty. Requests
            // still queued at a stop are taken out, and the stop test below passes over their
            // hosts.
            if (!m_changed.wait(lock, stop, [this] { return !m_requests.empty(); }))
                return;
            folder = m_requests.front();
            m_requests.pop_front();
            // Set under the same lock as the removal, so WaitIdle cannot see an empty queue with
            // the scan not yet marked.
            m_bScanning = true;
        }
        for (const QString& host : {m_strHost1, m_strHost2})
            if (!host.isEmpty() && !stop.stop_requested())
                CleanHost(host, folder, stop);
        std::lock_guard lock(m_lock);
        m_bScanning = false;
        m_changed.notify_all();
    }
}

void CExpiredFileDeleter::CleanHost(const QString& host, const QString& folder, std::stop_token stop)
{
    int days = 0;
    {
        std::lock_guard lock(m_pFrame->m_csConfig);
        days = m_pFrame->m_nDupliqOutdateDays;
    }
    // With 0 days the limit would be 0 seconds, and any media file older than this second would
    // count as expired. The warning is repeated only when the bad value changes.
    if (days < 1) {
        if (days != m_nLoggedBadDays) {
            m_nLoggedBadDays = days;
            Log(LogLevelWarn, QStringLiteral("DupliqOutdateDaysNumber is %1: expired files are not deleted (1 to 60 "
                                             "days are meant)").arg(days));
        }
        return;
    }
    auto client = m_seams.makeClient ? m_seams.makeClient(host) : dupliq::MakeShareClient(m_pFrame, host);
    CShareFinder finder(host, client);
    // A failed listing does not end the run, because GetRemotePath can still take the first folder
    // as the share.
    if (finder.GetShareLocalPath() != 0)
        DebugTrace("enum network share path failed \n");
    QString remote;
    if (finder.GetRemotePath(folder, remote, true) != 0)
        return;
    std::set<std::uint64_t> visited;
    DeleteExpiredFiles(finder, remote.toStdString(), static_cast<std::int64_t>(days) * kSecondsPerDay, 0, visited, stop);
}

// Goes depth first and returns 2 for an unusable URL, 4 for a failed listing and 0 otherwise, also
// after a stop. The result of a subfolder is not looked at, so one that cannot be listed does not
// keep its siblings from being handled.
int CExpiredFileDeleter::DeleteExpiredFiles(CShareFinder& finder, const std::string& folderUrl,
                                            std::int64_t limitSeconds, int depth, std::set<std::uint64_t>& visited,
                                            std::stop_token stop)
{
    ps::ParsedShareUrl parsed;
    if (!ps::ParseShareUrl(folderUrl, parsed) || parsed.share.empty())
        return 2;
    std::vector<ps::ShareEntry> entries;
    if (finder.Client().ListDir(folderUrl, entries) != 0)
        return 4;
    const std::int64_t now = (m_seams.clock != nullptr ? *m_seams.clock : platform::SystemWallClock::Instance())
                                 .NowUtcSeconds();
    for (const ps::ShareEntry& entry : entries) {
        if (stop.stop_requested())
            return 0;
        std::vector<std::string> components = parsed.components;
        components.push_back(entry.name);
        const std::string url = ps::MakeShareUrl(parsed.host, parsed.share, components);
        if (url.empty())
            continue;
        if (entry.isDir) {
            // The depth limit bounds the recursion, and the inode set keeps a folder reached by
            // two ways from being scanned twice. The depth is tested first, so a folder that lies
            // too deep is not marked as visited.
            if (depth + 1 < kMaxDepth && visited.insert(entry.inode).second)
                DeleteExpiredFiles(finder, url + "/", limitSeconds, depth + 1, visited, stop);
            continue;
        }
        // The age must exceed the limit: for 2 days that is 172800 seconds, so a file aged exactly
        // 172800 stays and one aged 172801 goes.
        if (!IsMediaFile(QString::fromStdString(entry.name)) || now - entry.btime <= limitSeconds)
            continue;
        const QString shown = QString::fromStdString(url);
        if (const int error = finder.Client().Remove(url); error != 0) {
            Log(LogLevelWarn, QStringLiteral("expired file %1 not deleted: error %2").arg(shown).arg(error));
            continue;
        }
        DebugTrace("OutPutInfo:delete file Name = %s\n", url.c_str());
        Log(LogLevelInfo, QStringLiteral("删除文件=%1\n").arg(shown));
    }
    return 0;
}
