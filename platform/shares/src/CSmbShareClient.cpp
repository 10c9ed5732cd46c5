/*
 * Reaches SMB shares through libsmbclient with one library context per client. The constructor
 * sets up the context with the account, port and timeout, and the library calls Authenticate back
 * when it needs the account. The other operations take the lock common to all clients and open
 * files here, clear errno, call the library function held by the context and translate a failure
 * with LastError. If the setup failed, the client still exists, but its library operations answer
 * an error.
 */
#include "PlatformShares/CSmbShareClient.h"

#include "PlatformShares/HostReach.h"
#include "PlatformShares/ShareErrors.h"
#include "PlatformShares/ShareUrl.h"

#include <libsmbclient.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/time.h>

#include <cerrno>
#include <cstdio>
#include <mutex>

namespace platform::shares {
namespace {

// One mutex for the whole process, not one per client, so two clients on different threads never
// enter libsmbclient together. It is not recursive: code that holds it must not call a method that
// takes it again.
std::mutex& LibraryLock()
{
    static std::mutex lock;
    return lock;
}

// How long one request may wait for the server before it fails (a dead host must not hold the copy
// thread, and with it the operator's Stop, for minutes).
constexpr int kRequestTimeoutMs = 10000;

// Callers set errno to 0 before the library call, so a value left by an earlier failure is not
// reported. If the call fails without setting errno, EIO stands in and the failure still gets an
// error number.
int LastError()
{
    const int e = errno;
    return WinErrorFromErrno(e == 0 ? EIO : e);
}

}  // namespace

// Lives on the heap because the library keeps its address as user data. It must stay in place,
// with the credentials filled in, for as long as ctx can ask for them.
struct CSmbShareClient::Context {
    ShareCredentials credentials;
    SMBCCTX* ctx = nullptr;
};

namespace {

// Runs inside a library call, on the thread that already holds LibraryLock, so it must not lock
// again. The account goes into buffers owned by the library; snprintf ends each text with a null
// and cuts one that is too long. An empty domain leaves the workgroup as the library supplied it.
void Authenticate(SMBCCTX* c, const char*, const char*, char* workgroup, int workgroupLength, char* user,
                  int userLength, char* password, int passwordLength)
{
    const auto* context = static_cast<const CSmbShareClient::Context*>(smbc_getOptionUserData(c));
    if (context == nullptr)
        return;
    const ShareCredentials& k = context->credentials;
    if (!k.domain.empty())
        std::snprintf(workgroup, static_cast<std::size_t>(workgroupLength), "%s", k.domain.c_str());
    std::snprintf(user, static_cast<std::size_t>(userLength), "%s", k.user.c_str());
    std::snprintf(password, static_cast<std::size_t>(passwordLength), "%s", k.password.c_str());
}

// Borrows the context of the client that opened it, so the file must be destroyed before that
// client. The destructor closes a file left open but drops the result; a writer has to call Close
// itself to learn of a late failure.
class SmbFile final : public IShareFile {
public:
    SmbFile(SMBCCTX* ctx, SMBCFILE* file) : m_ctx(ctx), m_file(file) {}
    ~SmbFile() override { Close(); }
    std::int64_t Read(char* buffer, std::int64_t size) override
    {
        std::lock_guard lock(LibraryLock());
        errno = 0;
        const ssize_t n = smbc_getFunctionRead(m_ctx)(m_ctx, m_file, buffer, static_cast<std::size_t>(size));
        return n < 0 ? -LastError() : n;
    }
    std::int64_t Write(const char* data, std::int64_t size) override
    {
        std::lock_guard lock(LibraryLock());
        std::int64_t done = 0;
        while (done < size) {
            errno = 0;
            const ssize_t n = smbc_getFunctionWrite(m_ctx)(m_ctx, m_file, data + done,
                                                           static_cast<std::size_t>(size - done));
            // An error after a partial write gives only the error number; the count of bytes
            // already sent is lost to the caller.
            if (n <= 0)
                return -LastError();
            done += n;
        }
        return done;
    }
    int Seek(std::int64_t offset) override
    {
        std::lock_guard lock(LibraryLock());
        errno = 0;
        return smbc_getFunctionLseek(m_ctx)(m_ctx, m_file, offset, SEEK_SET) < 0 ? LastError() : 0;
    }
    int Close() override
    {
        if (m_file == nullptr)
            return 0;
        std::lock_guard lock(LibraryLock());
        errno = 0;
        const int r = smbc_getFunctionClose(m_ctx)(m_ctx, m_file);
        // Forgotten even after a failed close, so the destructor does not hand the same handle to
        // the library twice.
        m_file = nullptr;
        return r < 0 ? LastError() : 0;
    }

private:
    SMBCCTX* m_ctx;
    SMBCFILE* m_file;
};

}  // namespace

CSmbShareClient::CSmbShareClient(ShareCredentials credentials) : m_context(std::make_unique<Context>())
{
    // Stored before the context is created, since the port, the login option and Authenticate all
    // read it from here.
    m_context->credentials = std::move(credentials);
    std::lock_guard lock(LibraryLock());
    SMBCCTX* ctx = smbc_new_context();
    if (ctx == nullptr)
        return;
    smbc_setDebug(ctx, 0);
    smbc_setOptionUserData(ctx, m_context.get());
    smbc_setFunctionAuthDataWithContext(ctx, &Authenticate);
    smbc_setPort(ctx, m_context->credentials.port);
    smbc_setTimeout(ctx, kRequestTimeoutMs);
    smbc_setOptionUseKerberos(ctx, 0);
    smbc_setOptionFallbackAfterKerberos(ctx, 1);
    // With an account configured, a refused password is an error, not a quiet guest session.
    smbc_setOptionNoAutoAnonymousLogin(ctx, m_context->credentials.user.empty() ? 0 : 1);
    // The options above have to be set before this call. When it fails, the context is freed and
    // m_context->ctx stays null, which is what IsReady tests.
    if (smbc_init_context(ctx) == nullptr) {
        smbc_free_context(ctx, 1);
        return;
    }
    m_context->ctx = ctx;
}

CSmbShareClient::~CSmbShareClient()
{
    if (m_context->ctx == nullptr)
        return;
    std::lock_guard lock(LibraryLock());
    // The 1 asks the library to shut the context down even if connections or files are still in
    // use. The credentials are destroyed only after this body, so they outlive the context.
    smbc_free_context(m_context->ctx, 1);
}

bool CSmbShareClient::IsReady() const noexcept
{
    return m_context->ctx != nullptr;
}

// A plain TCP probe on the configured port: it needs neither the context nor LibraryLock, so it
// does not wait for a transfer on another thread. It shows that the port is open, not that the
// account is accepted.
bool CSmbShareClient::Answers(const std::string& host)
{
    return TcpAnswers(host, m_context->credentials.port, std::chrono::seconds(1));
}

int CSmbShareClient::ListShares(const std::string& host, std::vector<std::string>& names)
{
    names.clear();
    const std::string url = MakeShareUrl(host);
    if (url.empty())
        return kErrInvalidName;
    if (!IsReady())
        return kErrGeneric;
    SMBCCTX* c = m_context->ctx;
    std::lock_guard lock(LibraryLock());
    errno = 0;
    SMBCFILE* dir = smbc_getFunctionOpendir(c)(c, url.c_str());
    if (dir == nullptr)
        return LastError();
    while (const smbc_dirent* e = smbc_getFunctionReaddir(c)(c, dir)) {
        // Copied at once, because the library may reuse the entry on the next read.
        const std::string name(e->name);
        if (e->smbc_type == SMBC_FILE_SHARE && !name.empty() && name.back() != '$')
            names.push_back(name);
    }
    smbc_getFunctionClosedir(c)(c, dir);
    return 0;
}

int CSmbShareClient::Stat(const std::string& url, ShareStat& out)
{
    if (!IsReady())
        return kErrGeneric;
    SMBCCTX* c = m_context->ctx;
    struct stat st {};
    std::lock_guard lock(LibraryLock());
    errno = 0;
    if (smbc_getFunctionStat(c)(c, url.c_str(), &st) < 0)
        return LastError();
    out.isDir = S_ISDIR(st.st_mode);
    out.size = st.st_size;
    out.mtime = st.st_mtime;
    return 0;
}

int CSmbShareClient::ListDir(const std::string& url, std::vector<ShareEntry>& out)
{
    out.clear();
    if (!IsReady())
        return kErrGeneric;
    SMBCCTX* c = m_context->ctx;
    std::lock_guard lock(LibraryLock());
    errno = 0;
    SMBCFILE* dir = smbc_getFunctionOpendir(c)(c, url.c_str());
    if (dir == nullptr)
        return LastError();
    struct stat st {};
    // One call delivers both the SMB file information and a stat record, so no separate Stat
    // request per entry is needed. Names, sizes and times come from the first, the inode from the
    // second.
    while (const libsmb_file_info* info = smbc_getFunctionReaddirPlus2(c)(c, dir, &st)) {
        const std::string name(info->name != nullptr ? info->name : "");
        if (name.empty() || name == "." || name == "..")
            continue;
        ShareEntry entry;
        entry.name = name;
        entry.isDir = S_ISDIR(st.st_mode) || (info->attrs & 0x10) != 0;
        entry.size = static_cast<std::int64_t>(info->size);
        entry.btime = info->btime_ts.tv_sec;
        entry.mtime = info->mtime_ts.tv_sec;
        entry.inode = st.st_ino;
        out.push_back(entry);
    }
    smbc_getFunctionClosedir(c)(c, dir);
    return 0;
}

int CSmbShareClient::MakeDir(const std::string& url)
{
    if (!IsReady())
        return kErrGeneric;
    SMBCCTX* c = m_context->ctx;
    std::lock_guard lock(LibraryLock());
    errno = 0;
    return smbc_getFunctionMkdir(c)(c, url.c_str(), 0755) < 0 ? LastError() : 0;
}

int CSmbShareClient::Remove(const std::string& url)
{
    if (!IsReady())
        return kErrGeneric;
    SMBCCTX* c = m_context->ctx;
    std::lock_guard lock(LibraryLock());
    errno = 0;
    return smbc_getFunctionUnlink(c)(c, url.c_str()) < 0 ? LastError() : 0;
}

int CSmbShareClient::Rename(const std::string& from, const std::string& to)
{
    if (!IsReady())
        return kErrGeneric;
    SMBCCTX* c = m_context->ctx;
    std::lock_guard lock(LibraryLock());
    errno = 0;
    return smbc_getFunctionRename(c)(c, from.c_str(), c, to.c_str()) < 0 ? LastError() : 0;
}

int CSmbShareClient::SetMTime(const std::string& url, std::int64_t mtime)
{
    if (!IsReady())
        return kErrGeneric;
    SMBCCTX* c = m_context->ctx;
    struct timeval times[2] = {};
    times[0].tv_sec = static_cast<time_t>(mtime);
    // Entry 0 is the access time and entry 1 the modification time.
    times[1].tv_sec = static_cast<time_t>(mtime);
    std::lock_guard lock(LibraryLock());
    errno = 0;
    return smbc_getFunctionUtimes(c)(c, url.c_str(), times) < 0 ? LastError() : 0;
}

int CSmbShareClient::Open(const std::string& url, OpenMode mode, std::unique_ptr<IShareFile>& out)
{
    out.reset();
    if (!IsReady())
        return kErrGeneric;
    SMBCCTX* c = m_context->ctx;
    int flags = O_RDONLY;
    if (mode == OpenMode::Create)
        flags = O_WRONLY | O_CREAT | O_TRUNC;
    else if (mode == OpenMode::Append)
        flags = O_WRONLY | O_CREAT | O_APPEND;
    std::lock_guard lock(LibraryLock());
    errno = 0;
    SMBCFILE* file = smbc_getFunctionOpen(c)(c, url.c_str(), flags, 0644);
    if (file == nullptr)
        return LastError();
    // Append must start at the end of the file, so a failed seek fails the whole Open.
    if (mode == OpenMode::Append && smbc_getFunctionLseek(c)(c, file, 0, SEEK_END) < 0) {
        // Read before the close, which may change errno. The close goes straight to the library
        // because LibraryLock is already held and SmbFile::Close would lock it again.
        const int error = LastError();
        smbc_getFunctionClose(c)(c, file);
        return error;
    }
    out = std::make_unique<SmbFile>(c, file);
    return 0;
}

}  // namespace platform::shares
