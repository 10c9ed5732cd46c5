#include "Dupliq/copy/CShareFinder.h"

#include "Dupliq/copy/DebugTrace.h"

#include "PlatformShares/HostReach.h"
#include "PlatformShares/IShareClient.h"
#include "PlatformShares/ShareUrl.h"

#include <QFile>

#include <sys/stat.h>

namespace ps = platform::shares;

namespace {

// The components of an absolute local path; false for a relative path or one with "." or "..".
bool SplitLocal(const QString& local, QStringList& components)
{
    // A false return can leave the components before the bad one in the list, so the result has to
    // be looked at first.
    components.clear();
    if (!local.startsWith(QLatin1Char('/')))
        return false;
    // Doubled and trailing slashes vanish here: "/data//clips/" gives "data" and "clips", and "/"
    // gives an empty list.
    for (const QString& c : local.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        if (c == QLatin1String(".") || c == QLatin1String(".."))
            return false;
        components << c;
    }
    return true;
}

bool IsRemote(const QString& path)
{
    return path.startsWith(QLatin1String("smb://"));
}

}  // namespace

CShareFinder::CShareFinder(QString host, std::shared_ptr<ps::IShareClient> client)
    : m_strHost(std::move(host)), m_client(std::move(client))
{
}

// Returns 2 for an empty or malformed host, 5 when it cannot be reached, 4 when the listing fails
// or holds no usable name, and 0 otherwise. The old list goes first, so a failed refresh leaves no
// shares from an earlier call.
int CShareFinder::GetShareLocalPath()
{
    m_shares.clear();
    if (m_strHost.isEmpty() || !ps::IsValidHostText(m_strHost.toStdString()))
        return 2;
    if (!IsHostOnline(m_strHost)) {
        DebugTrace("get share local path failed beacuse of the copy host is not on \n");
        return 5;
    }
    std::vector<std::string> names;
    if (const int error = m_client->ListShares(m_strHost.toStdString(), names); error != 0) {
        DebugTrace("GetShareLocalPath: error code =%d \n", error);
        return 4;
    }
    for (const std::string& n : names) {
        const QString name = QString::fromStdString(n);
        // A trailing "$" marks a hidden share by Windows convention. Names that differ only in
        // case count as one share, and the first spelling stays.
        if (!name.isEmpty() && !name.endsWith(QLatin1Char('$')) && !m_shares.contains(name, Qt::CaseInsensitive))
            m_shares << name;
    }
    return m_shares.isEmpty() ? 4 : 0;
}

bool CShareFinder::IsHostOnline(const QString& host)
{
    // The network test comes first, so m_client is asked only about hosts that pass it.
    if (!ps::SameSlash24(ps::LocalIPv4Addresses(), host.toStdString())) {
        DebugTrace("the copy ip is not the same network as the local ip\n");
        return false;
    }
    if (!m_client->Answers(host.toStdString())) {
        DebugTrace("the copy host not online\n");
        return false;
    }
    return true;
}

// Searches from the deepest folder upwards, so the innermost share wins. With shares "data" and
// "media", "/data/media/x/a.mpg" gives the name "media" and the path "/data/media". The name takes
// the host's spelling, while the path keeps the local one.
bool CShareFinder::FindShare(const QString& local, QString& name, QString& path, bool isFolder) const
{
    QStringList components;
    if (!SplitLocal(local, components))
        return false;
    // The last component of a file path is the file itself and must not match a share. For a file
    // directly in "/" this is 0 and the loop does not run.
    const int folders = isFolder ? int(components.size()) : int(components.size()) - 1;
    for (int i = folders - 1; i >= 0; --i) {
        for (const QString& share : m_shares) {
            if (share.compare(components[i], Qt::CaseInsensitive) == 0) {
                name = share;
                path = QLatin1Char('/') + components.mid(0, i + 1).join(QLatin1Char('/'));
                return true;
            }
        }
    }
    return false;
}

// Takes the first folder as the share without consulting m_shares: "/data/x/a.mpg" gives "data"
// and "/data".
int CShareFinder::GuessShare(const QString& local, QString& name, QString& path, bool isFolder) const
{
    QStringList components;
    if (!SplitLocal(local, components))
        return 2;
    const int folders = isFolder ? int(components.size()) : int(components.size()) - 1;
    if (folders < 1)
        return 2;  // a file in "/": no folder could be a share
    name = components.front();
    path = QLatin1Char('/') + components.front();
    return 0;
}

int CShareFinder::GetRemotePath(const QString& local, QString& remote, bool isFolder) const
{
    remote.clear();
    if (local.isEmpty() || m_strHost.isEmpty() || IsRemote(local))
        return 2;
    QString name, path;
    if (!FindShare(local, name, path, isFolder)) {
        DebugTrace("There is no share dir including the strlocalfile in the host\n");
        if (GuessShare(local, name, path, isFolder) != 0)
            return 2;
    }
    QStringList components;
    // The result needs no check, because FindShare or GuessShare has already split the same path
    // successfully.
    SplitLocal(local, components);
    // The path has one slash per component, so the count is also the index of the first component
    // below the share. "/data/media" has 2, which leaves "x" and "a.mpg" of the example path for
    // the URL.
    const int shareDepth = int(path.count(QLatin1Char('/')));
    std::vector<std::string> rest;
    for (int i = shareDepth; i < components.size(); ++i)
        rest.push_back(components[i].toStdString());
    std::string url = ps::MakeShareUrl(m_strHost.toStdString(), name.toStdString(), rest);
    if (url.empty())
        return 2;
    if (isFolder)
        url += "/";
    remote = QString::fromStdString(url);
    return 0;
}

// True for folders as well as files. A stat that fails for whatever reason counts as not existing.
bool CShareFinder::FileExists(const QString& path) const
{
    if (path.isEmpty())
        return false;
    if (IsRemote(path)) {
        ps::ShareStat st;
        return m_client->Stat(path.toStdString(), st) == 0;
    }
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0;
}

// The result ends in a slash: "/d/a.mpg" gives "/d/" and "/a.mpg" gives "/". A name without a
// slash is itself taken as the folder, so "clips" gives "clips/".
QString CShareFinder::GetFolderOfFile(const QString& path)
{
    const int slash = int(path.lastIndexOf(QLatin1Char('/')));
    QString folder = slash < 0 ? path : path.left(slash);
    if (!folder.endsWith(QLatin1Char('/')))
        folder += QLatin1Char('/');
    return folder;
}

// A folder, an empty path and a failed stat all give 0, so 0 does not tell an empty file from a
// missing one.
std::int64_t CShareFinder::QueryFileSize(const QString& path) const
{
    if (path.isEmpty())
        return 0;
    if (IsRemote(path)) {
        ps::ShareStat st;
        return m_client->Stat(path.toStdString(), st) == 0 && !st.isDir ? st.size : 0;
    }
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0 || S_ISDIR(st.st_mode))
        return 0;
    return st.st_size;
}

// Only a share that cannot be reached sets shareError; other failures leave it at 0, so the caller
// can tell the two apart.
bool CShareFinder::CreateFolderTree(const QString& remoteFile, int* shareError) const
{
    if (shareError != nullptr)
        *shareError = 0;
    ps::ParsedShareUrl parsed;
    if (remoteFile.isEmpty() || !ps::ParseShareUrl(remoteFile.toStdString(), parsed) || parsed.share.empty())
        return false;
    std::vector<std::string> folders = parsed.components;
    if (!parsed.folder && !folders.empty())
        folders.pop_back();  // the file's own name
    ps::ShareStat st;
    const std::string whole = ps::MakeShareUrl(parsed.host, parsed.share, folders);
    // An existing target is settled with one request; if the name belongs to a file, the answer is
    // false.
    if (m_client->Stat(whole, st) == 0)
        return st.isDir;
    if (const int error = m_client->Stat(ps::MakeShareUrl(parsed.host, parsed.share, {}), st); error != 0) {
        if (shareError != nullptr)
            *shareError = error;
        return false;
    }
    std::vector<std::string> walk;
    // Each level is looked up before it is created, since its parent must exist by then. A file in
    // the way ends the walk.
    for (const std::string& folder : folders) {
        walk.push_back(folder);
        const std::string url = ps::MakeShareUrl(parsed.host, parsed.share, walk);
        if (m_client->Stat(url, st) == 0) {
            if (!st.isDir)
                return false;
            continue;
        }
        if (m_client->MakeDir(url) != 0)
            return false;
    }
    return m_client->Stat(whole, st) == 0 && st.isDir;
}

// The times are written only when both files were found, so the caller's variables stay untouched
// on Missing.
CShareFinder::Sameness CShareFinder::CompareFiles(const QString& local, const QString& remote, std::int64_t* localTime,
                                                  std::int64_t* hostTime) const
{
    if (local.isEmpty() || remote.isEmpty())
        return Sameness::Missing;
    struct stat ls {};
    if (::stat(QFile::encodeName(local).constData(), &ls) != 0 || S_ISDIR(ls.st_mode))
        return Sameness::Missing;
    ps::ShareStat rs;
    if (m_client->Stat(remote.toStdString(), rs) != 0 || rs.isDir)
        return Sameness::Missing;
    if (localTime != nullptr)
        *localTime = ls.st_mtime;
    if (hostTime != nullptr)
        *hostTime = rs.mtime;
    const QString localName = local.mid(local.lastIndexOf(QLatin1Char('/')) + 1);
    const QString remoteName = QString::fromStdString(ps::UrlFileName(remote.toStdString()));
    const bool sameName = localName == remoteName;
    // With a local size of 5 and time 100, a host file of size 5 and time 120 is Same, but at time
    // 90 it Differs; size 6 at time 120 is NewerOnHost. The names are compared with case.
    if (sameName && rs.size == ls.st_size && rs.mtime >= ls.st_mtime)
        return Sameness::Same;
    if (rs.size != ls.st_size && rs.mtime > ls.st_mtime)
        return Sameness::NewerOnHost;
    return Sameness::Differs;
}
