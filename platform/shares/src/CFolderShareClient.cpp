/*
 * Serves the share client interface from local folders: a table of hosts, each with its share
 * names and their folders, takes the place of the network. Operations on a URL resolve it through
 * LocalPath, make the matching POSIX call on the result and turn errno into a share layer number.
 * A host and its shares must be in the table before a URL on it resolves. The table, the write
 * hook and the list of made folders are guarded by m_lock, while the disk calls run outside it.
 */
#include "PlatformShares/CFolderShareClient.h"

#include "PlatformShares/ShareErrors.h"
#include "PlatformShares/ShareUrl.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>

namespace platform::shares {
namespace {

// Call it straight after the failed call, as another library call may overwrite errno.
int Errno()
{
    return WinErrorFromErrno(errno);
}

class LocalFile final : public IShareFile {
public:
    LocalFile(int fd, std::string url, std::function<int(const std::string&, std::int64_t)> hook)
        : m_fd(fd), m_url(std::move(url)), m_hook(std::move(hook))
    {
    }
    ~LocalFile() override { Close(); }
    std::int64_t Read(char* buffer, std::int64_t size) override
    {
        const ssize_t n = ::read(m_fd, buffer, static_cast<std::size_t>(size));
        return n < 0 ? -Errno() : n;
    }
    std::int64_t Write(const char* data, std::int64_t size) override
    {
        // The hook runs once per Write, before the first byte, with the URL and the current
        // position. A nonzero answer fails this Write with that number negated and leaves the file
        // untouched, so a copy can be broken at a chosen offset.
        if (m_hook) {
            const off_t offset = ::lseek(m_fd, 0, SEEK_CUR);
            if (const int error = m_hook(m_url, offset); error != 0)
                return -error;
        }
        std::int64_t done = 0;
        // write may take fewer bytes than asked: when 600 of 1000 are taken, the next round sends
        // the remaining 400 from data + 600.
        while (done < size) {
            const ssize_t n = ::write(m_fd, data + done, static_cast<std::size_t>(size - done));
            if (n <= 0)
                return -Errno();
            done += n;
        }
        return done;
    }
    int Seek(std::int64_t offset) override { return ::lseek(m_fd, offset, SEEK_SET) < 0 ? Errno() : 0; }
    int Close() override
    {
        if (m_fd < 0)
            return 0;
        const int r = ::close(m_fd);
        // Cleared even when close failed, so a second Close, such as the destructor's, answers 0
        // and cannot close a descriptor number that has since been reused.
        m_fd = -1;
        return r != 0 ? Errno() : 0;
    }

private:
    int m_fd;
    std::string m_url;
    std::function<int(const std::string&, std::int64_t)> m_hook;
};

}  // namespace

void CFolderShareClient::AddHost(const std::string& host, ShareMap shares, bool answers)
{
    std::lock_guard lock(m_lock);
    // A host already in the table is replaced as a whole, shares and flag together.
    m_hosts[host] = Host{std::move(shares), answers};
}

void CFolderShareClient::SetAnswers(const std::string& host, bool answers)
{
    std::lock_guard lock(m_lock);
    m_hosts[host].answers = answers;
}

void CFolderShareClient::SetWriteHook(std::function<int(const std::string&, std::int64_t)> hook)
{
    std::lock_guard lock(m_lock);
    m_writeHook = std::move(hook);
}

std::vector<std::string> CFolderShareClient::MadeDirs() const
{
    std::lock_guard lock(m_lock);
    return m_madeDirs;
}

std::string CFolderShareClient::LocalPath(const std::string& url) const
{
    ParsedShareUrl parsed;
    if (!ParseShareUrl(url, parsed) || parsed.share.empty())
        return {};
    std::lock_guard lock(m_lock);
    const auto host = m_hosts.find(parsed.host);
    if (host == m_hosts.end())
        return {};
    // Share names compare without case, as on the servers.
    for (const auto& [name, folder] : host->second.shares) {
        if (name.size() != parsed.share.size())
            continue;
        bool same = true;
        for (std::size_t i = 0; i < name.size() && same; ++i)
            same = std::tolower(static_cast<unsigned char>(name[i])) ==
                   std::tolower(static_cast<unsigned char>(parsed.share[i]));
        if (!same)
            continue;
        std::string path = folder;
        for (const std::string& c : parsed.components)
            path += "/" + c;
        return path;
    }
    return {};
}

bool CFolderShareClient::Answers(const std::string& host)
{
    std::lock_guard lock(m_lock);
    const auto it = m_hosts.find(host);
    return it != m_hosts.end() && it->second.answers;
}

int CFolderShareClient::ListShares(const std::string& host, std::vector<std::string>& names)
{
    names.clear();
    std::lock_guard lock(m_lock);
    const auto it = m_hosts.find(host);
    if (it == m_hosts.end() || !it->second.answers)
        return kErrBadNetPath;
    for (const auto& [name, folder] : it->second.shares)
        names.push_back(name);
    return 0;
}

int CFolderShareClient::Stat(const std::string& url, ShareStat& out)
{
    const std::string path = LocalPath(url);
    if (path.empty())
        return kErrBadNetName;
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0)
        return Errno();
    out.isDir = S_ISDIR(st.st_mode);
    out.size = st.st_size;
    out.mtime = st.st_mtime;
    return 0;
}

int CFolderShareClient::ListDir(const std::string& url, std::vector<ShareEntry>& out)
{
    out.clear();
    const std::string path = LocalPath(url);
    if (path.empty())
        return kErrBadNetName;
    DIR* dir = ::opendir(path.c_str());
    if (dir == nullptr)
        return Errno();
    while (const dirent* e = ::readdir(dir)) {
        const std::string name(e->d_name);
        if (name == "." || name == "..")
            continue;
        struct stat st {};
        // lstat describes a link itself, so a link to a folder is listed with isDir false,
        // although Stat, which follows links, calls it a folder. An entry that can't be examined,
        // for instance because it was just deleted, is left out without failing the listing.
        if (::lstat((path + "/" + name).c_str(), &st) != 0)
            continue;
        ShareEntry entry;
        entry.name = name;
        entry.isDir = S_ISDIR(st.st_mode);
        entry.size = st.st_size;
        entry.mtime = st.st_mtime;
        entry.btime = st.st_mtime;  // a folder has no settable creation time: the change time stands in
        entry.inode = st.st_ino;
        out.push_back(entry);
    }
    ::closedir(dir);
    return 0;
}

int CFolderShareClient::MakeDir(const std::string& url)
{
    // A preset error answers before the disk is touched, so nothing is created or recorded.
    if (m_makeDirError != 0)
        return m_makeDirError;
    const std::string path = LocalPath(url);
    if (path.empty())
        return kErrBadNetName;
    if (::mkdir(path.c_str(), 0755) != 0)
        return Errno();
    // Taken only now because LocalPath locks m_lock itself. A folder is recorded after mkdir
    // succeeded, so one that already existed does not appear in MadeDirs.
    std::lock_guard lock(m_lock);
    m_madeDirs.push_back(url);
    return 0;
}

int CFolderShareClient::Remove(const std::string& url)
{
    if (m_removeError != 0)
        return m_removeError;
    const std::string path = LocalPath(url);
    if (path.empty())
        return kErrBadNetName;
    return ::unlink(path.c_str()) != 0 ? Errno() : 0;
}

int CFolderShareClient::Rename(const std::string& from, const std::string& to)
{
    const std::string a = LocalPath(from);
    const std::string b = LocalPath(to);
    if (a.empty() || b.empty())
        return kErrBadNetName;
    // rename replaces an existing target file in one step, but works only within one file system.
    return ::rename(a.c_str(), b.c_str()) != 0 ? Errno() : 0;
}

int CFolderShareClient::SetMTime(const std::string& url, std::int64_t mtime)
{
    const std::string path = LocalPath(url);
    if (path.empty())
        return kErrBadNetName;
    // The first value is the access time, the second the modification time; both get the same
    // whole second.
    const timespec times[2] = {{static_cast<time_t>(mtime), 0}, {static_cast<time_t>(mtime), 0}};
    return ::utimensat(AT_FDCWD, path.c_str(), times, 0) != 0 ? Errno() : 0;
}

int CFolderShareClient::Open(const std::string& url, OpenMode mode, std::unique_ptr<IShareFile>& out)
{
    out.reset();
    const std::string path = LocalPath(url);
    if (path.empty())
        return kErrBadNetName;
    int flags = O_RDONLY;
    if (mode == OpenMode::Create)
        flags = O_WRONLY | O_CREAT | O_TRUNC;
    else if (mode == OpenMode::Append)
        flags = O_WRONLY | O_CREAT | O_APPEND;
    const int fd = ::open(path.c_str(), flags | O_CLOEXEC, 0644);
    if (fd < 0)
        return Errno();
    if (mode == OpenMode::Append)
        ::lseek(fd, 0, SEEK_END);  // where the first write goes, for the write hook
    // The file gets its own copy of the hook, so a later SetWriteHook affects only files opened
    // after it, and the hook runs without m_lock held.
    std::function<int(const std::string&, std::int64_t)> hook;
    {
        std::lock_guard lock(m_lock);
        hook = m_writeHook;
    }
    out = std::make_unique<LocalFile>(fd, url, std::move(hook));
    return 0;
}

}  // namespace platform::shares
