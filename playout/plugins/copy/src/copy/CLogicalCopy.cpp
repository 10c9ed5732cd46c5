/*
 * Brings a play list and the media files of its items to one server's shares, a file per pass of a
 * worker thread. StartCopy runs on the caller's thread: it ends the previous run, lists the
 * shares, builds the file set, counts what the server lacks and only then starts the worker on
 * CopyOneFile. During a run the worker works on m_work and m_fileSet without a lock; other threads
 * see only m_progress and m_nResult, guarded by m_lock. A refusal is StartCopy's return value,
 * while the outcome of a started run arrives through Finish.
 */
#include "Dupliq/copy/CLogicalCopy.h"

#include "Dupliq/copy/CWaitEvent.h"
#include "Dupliq/copy/CopyProgressStep.h"
#include "Dupliq/copy/DebugTrace.h"
#include "Dupliq/copy/ShareClientFactory.h"

#include "Corestead/frame/CCommonFunctions.h"
#include "Corestead/frame/CDCBaseOutFrame.h"
#include "Corestead/playlist/CCuefolioStorageObject.h"

#include "PlatformShares/CopyToShare.h"
#include "PlatformShares/IShareClient.h"
#include "PlatformShares/ShareErrors.h"

#include <QDateTime>

#include <algorithm>

namespace ps = platform::shares;

namespace {

const QString kTag = QStringLiteral("CLogicalCopy");

QString TimeText(std::int64_t seconds)
{
    return QDateTime::fromSecsSinceEpoch(seconds).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

}  // namespace

CLogicalCopy::CLogicalCopy(CDCBaseOutFrame* frame, const QString& host)
    : CLogicalCopy(frame, host, dupliq::MakeShareClient(frame, host))
{
}

CLogicalCopy::CLogicalCopy(CDCBaseOutFrame* frame, const QString& host, std::shared_ptr<ps::IShareClient> client,
                           const platform::ISteadyClock& clock)
    : m_pFrame(frame), m_strHost(host), m_clock(clock), m_shares(host, std::move(client))
{
}

CLogicalCopy::~CLogicalCopy()
{
    // The worker uses this object's members, so it has to be stopped before they are destroyed.
    Abort();
}

// Takes effect at the next StartCopy or CheckCopy; a running copy keeps the set it was started
// with.
int CLogicalCopy::SetListPath(const QString& path)
{
    m_strListPath = path;
    return 0;
}

int CLogicalCopy::SetProgressEvent(CWaitEvent* event)
{
    // Publish and Finish set the event under the same lock, so once this returns the previous
    // event is no longer touched.
    std::lock_guard lock(m_lock);
    m_pEvent = event;
    return 0;
}

// Collects local paths without duplicates, the play list first. A list with two items that share
// one clip gives two entries, the list and the clip. An empty item list answers "nothing to copy"
// even when the play list itself was added.
int CLogicalCopy::BuildFileSet(std::vector<QString>& set)
{
    set.clear();
    if (m_pFrame == nullptr || m_pFrame->m_pStorage == nullptr)
        return kCopyResultNoFiles;
    // The list is taken when its copy exists on the server or its folder can be made there.
    // Otherwise it is left out and the media files are still collected.
    if (!m_strListPath.isEmpty()) {
        QString remote;
        if (m_shares.GetRemotePath(m_strListPath, remote) == 0 &&
            (m_shares.FileExists(remote) || m_shares.CreateFolderTree(remote))) {
            set.push_back(m_strListPath);
        } else if (!remote.isEmpty()) {
            DebugTrace("play list is illegal\n");
        }
    }
    const std::vector<ItemInfo> items = m_pFrame->m_pStorage->GetItems();
    if (items.empty()) {
        DebugTrace("there is no file needed to be copyed \n");
        return kCopyResultNothing;
    }
    const CCommonFunctions functions(m_pFrame);
    for (const ItemInfo& item : items) {
        for (const QString& logical : {item.mediapath, item.cgpath}) {
            if (logical.isEmpty())
                continue;
            const QString real = functions.GetPathFromLogicalPath(logical);
            // Only files of this station's own folders: an absolute path of an existing file.
            if (real.startsWith(QLatin1Char('/')) && m_shares.FileExists(real) &&
                std::find(set.begin(), set.end(), real) == set.end())
                set.push_back(real);
        }
    }
    return set.empty() ? kCopyResultNothing : 0;
}

void CLogicalCopy::LogNewerOnHost(const QString& local, const QString& remote, std::int64_t localTime,
                                  std::int64_t hostTime)
{
    if (m_pFrame == nullptr)
        return;
    m_pFrame->LogWriteWarningW(0, kTag,
                               QStringLiteral("%1: the server's copy %2 (%3) is newer than this station's file "
                                              "(%4) and differs; left as it is")
                                   .arg(local, remote, TimeText(hostTime), TimeText(localTime)));
}

// Starts from the whole set and subtracts what needs no copy. With 5 files, 2 the same and 1 newer
// on the server, totalFiles is 5, filesToCopy 2, newerOnHost 1, and totalBytes the size of the 2
// that are missing or differ.
int CLogicalCopy::GetCopyInfo(CopyProgressInfo& info, const std::vector<QString>& set, std::set<QString>* newer)
{
    if (set.empty()) {
        DebugTrace("valide play File list doesn't exist \n");
        return kCopyResultNoFiles;
    }
    info.totalFiles = info.filesToCopy = static_cast<std::int32_t>(set.size());
    info.totalBytes = 0;
    info.newerOnHost = 0;
    for (const QString& local : set) {
        QString remote;
        // One file without a remote path ends the whole count. The 2 from GetRemotePath equals
        // kCopyResultNoFiles, so it can be passed on as a result code.
        if (const int code = m_shares.GetRemotePath(local, remote); code != 0) {
            DebugTrace("there is no share directory fount on the host\n");
            return code;
        }
        std::int64_t localTime = 0, hostTime = 0;
        switch (m_shares.CompareFiles(local, remote, &localTime, &hostTime)) {
        case CShareFinder::Sameness::Same:
            --info.filesToCopy;
            break;
        case CShareFinder::Sameness::NewerOnHost:
            --info.filesToCopy;
            ++info.newerOnHost;
            LogNewerOnHost(local, remote, localTime, hostTime);
            // StartCopy hands these names to CopyOneFile, which must not subtract them a second
            // time; a check passes null.
            if (newer != nullptr)
                newer->insert(local);
            break;
        default:
            info.totalBytes += m_shares.QueryFileSize(local);
        }
    }
    return 0;
}

int CLogicalCopy::StartCopy()
{
    // The flag cancels a copy in progress and Stop ends the worker; the members below may be reset
    // only after that, as the worker uses them without a lock.
    m_nStop = 1;
    m_thread.Stop();
    m_progressState = {};
    m_fileSet.clear();
    m_newerCounted.clear();
    {
        std::lock_guard lock(m_lock);
        m_nResult = 0;
        m_progress = {};
    }
    // A failed listing does not end the start, since a remote path can still be formed from the
    // guessed share.
    if (m_shares.GetShareLocalPath() != 0)
        DebugTrace("enum network share path failed \n");
    if (const int code = BuildFileSet(m_fileSet); code != 0)
        return code;
    m_work = {};
    if (const int code = GetCopyInfo(m_work, m_fileSet, &m_newerCounted); code != 0) {
        DebugTrace("no file data need to be copyed\n");
        return code;
    }
    m_work.remainingBytes = m_work.totalBytes;
    {
        // Stored before the thread starts, so GetProgress has the counts even when the server
        // turns out to need nothing.
        std::lock_guard lock(m_lock);
        m_progress = m_work;
    }
    if (m_work.filesToCopy == 0) {
        DebugTrace("the host has all the copy file , no need to copy\n");
        return kCopyResultHostHasAll;
    }
    // Cleared only now, because the copy routine watches this flag and a value left from the last
    // run would cancel the first file.
    m_nStop = 0;
    if (m_thread.Start(this, &CLogicalCopy::CopyOneFile, 0) != 0) {
        m_nStop = 1;
        DebugTrace("the copy thread don't start \n");
        return kCopyResultNoThread;
    }
    return 0;
}

// Ends a running copy, then counts into the caller's record with a set of its own, so the stored
// progress and result stay as they were. Building the set may already create the play list's
// folder on the server.
int CLogicalCopy::CheckCopy(CopyProgressInfo& info)
{
    m_nStop = 1;
    m_thread.Stop();
    // The shares first: the list file's place on the server is decided while the set is built.
    if (m_shares.GetShareLocalPath() != 0)
        DebugTrace("enum network share path failed \n");
    std::vector<QString> set;
    if (const int code = BuildFileSet(set); code != 0) {
        DebugTrace("there is no file need to be copyed\n");
        return code;
    }
    if (const int code = GetCopyInfo(info, set, nullptr); code != 0) {
        DebugTrace("Get copy info failed \n");
        return code;
    }
    return 0;
}

int CLogicalCopy::StopCopy()
{
    m_nStop = 1;
    // Stopped before the lock is taken: the worker needs m_lock in Publish and Finish, and waiting
    // for it with the lock held would deadlock.
    m_thread.Stop();
    std::lock_guard lock(m_lock);
    // Wakes a thread that waits for progress, even if the worker published nothing more.
    if (m_pEvent != nullptr)
        m_pEvent->Set();
    return 0;
}

int CLogicalCopy::GetProgress(CopyProgressInfo& info)
{
    std::lock_guard lock(m_lock);
    info = m_progress;
    return 0;
}

int CLogicalCopy::GetResult()
{
    std::lock_guard lock(m_lock);
    return m_nResult;
}

void CLogicalCopy::ClearResult()
{
    std::lock_guard lock(m_lock);
    m_nResult = 0;
}

void CLogicalCopy::Abort()
{
    m_nStop = 1;
    m_thread.Stop();
    std::lock_guard lock(m_lock);
    // Without a frame BuildFileSet answers kCopyResultNoFiles, so no copy can be started after
    // Abort.
    m_pFrame = nullptr;
    m_nResult = 0;
}

void CLogicalCopy::Publish(const CopyProgressInfo& info)
{
    std::lock_guard lock(m_lock);
    m_progress = info;
    if (m_pEvent != nullptr)
        m_pEvent->Set();
}

// Stores the final record and the result under one lock before setting the event, so a reader that
// sees the result finds the final counts already in place.
void CLogicalCopy::Finish(int result)
{
    m_nStop = 1;
    std::lock_guard lock(m_lock);
    m_progress = m_work;
    m_nResult = result;
    if (m_pEvent != nullptr)
        m_pEvent->Set();
}

// Handles the front file of the set: 0 leaves the next file to another pass, any other value comes
// after Finish and ends the run. The server is compared again here because its files may have
// changed since the count.
int CLogicalCopy::CopyOneFile(int)
{
    if (m_fileSet.empty()) {
        // Every file was handled (some became identical or newer on the server meanwhile).
        m_work.overallPercent = 100;
        m_work.currentPercent = 100;
        m_work.remainingBytes = 0;
        Finish(kCopyResultDone);
        return 2;
    }
    const QString local = m_fileSet.front();
    QString remote;
    if (const int code = m_shares.GetRemotePath(local, remote); code != 0) {
        DebugTrace("There is no share file inCluding the file \n");
        Finish(code);
        return code;
    }
    if (m_shares.FileExists(remote)) {
        std::int64_t localTime = 0, hostTime = 0;
        const auto sameness = m_shares.CompareFiles(local, remote, &localTime, &hostTime);
        // Files in m_newerCounted were subtracted by GetCopyInfo already. Subtracting again would
        // end the run early: with 2 files to copy the count would drop to 1, and the first copied
        // file would bring it to 0 with the second still waiting.
        if (sameness == CShareFinder::Sameness::Same || m_newerCounted.count(local) != 0) {
            m_fileSet.erase(m_fileSet.begin());
            return 0;
        }
        if (sameness == CShareFinder::Sameness::NewerOnHost) {
            // Became newer on the server after the count: left alone, counted now.
            LogNewerOnHost(local, remote, localTime, hostTime);
            ++m_work.newerOnHost;
            --m_work.filesToCopy;
            // If this was the last file, the next pass finds the set empty and finishes the run as
            // done.
            m_fileSet.erase(m_fileSet.begin());
            return 0;
        }
    } else if (int shareError = 0; !m_shares.CreateFolderTree(remote, &shareError)) {
        DebugTrace("Create directory failed, Stop copy process \n");
        // A share that cannot be reached at all (refused account, server gone) is that error, not a
        // folder the server would not make.
        const int result = shareError != 0 ? kCopyResultErrorBase + shareError : kCopyResultFolderFailed;
        Finish(result);
        return result;
    }

    m_work.currentFile = local.left(kMaxCurrentFileChars);
    ps::CopyOptions options;
    options.unbuffered = true;  // a clip is read once; it must not push the station's cache out
    // The routine gets the address of m_nStop, so a stop takes effect within a file and not only
    // between two files.
    const int error = ps::CopyFileToShare(
        m_shares.Client(), local.toStdString(), remote.toStdString(),
        [this](std::int64_t total, std::int64_t done) { OnProgress(total, done); }, &m_nStop, options);
    if (error != 0) {
        if (error == ps::kErrFileNotFound)
            m_work.currentPercent = 0, m_work.currentSize = 0, m_work.currentCopied = 0;
        // The first failing file ends the run and the rest are not tried. A stopped copy, error
        // 1335, is reported as 1435.
        Finish(kCopyResultErrorBase + error);
        return 2;
    }
    // The count decides the end, not the set: files that already matched at the count may still be
    // in the set and need no visit.
    if (--m_work.filesToCopy <= 0) {
        m_work.filesToCopy = 0;
        m_work.currentPercent = 100;
        m_work.overallPercent = 100;
        m_work.remainingBytes = 0;
        Finish(kCopyResultDone);
        return 2;
    }
    m_fileSet.erase(m_fileSet.begin());
    return 0;
}

void CLogicalCopy::OnProgress(std::int64_t total, std::int64_t transferred)
{
    // m_work is updated at each call but published only when the step says so; a file's first
    // call, with 0 bytes, just starts its clock.
    if (dupliq::StepCopyProgress(m_progressState, m_work, total, transferred, m_clock.Now().count()))
        Publish(m_work);
}
