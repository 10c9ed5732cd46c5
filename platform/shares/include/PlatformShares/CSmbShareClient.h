#pragma once
// The real share client: SMB through libsmbclient, with the account of Dupliq.cred.
//
// libsmbclient is not safe for two threads at once, not even with a context each (it aborts in its
// shared state), and the media copy runs one copy thread per server besides the deletion worker. So
// every call into the library, in every client of the process, holds one process-wide lock; a copy
// moves 4 MiB per call, so the other thread waits at most one chunk. The credentials stay in this
// object and reach the library only through its authentication callback, never in a URL.
#include "PlatformShares/IShareClient.h"
#include "PlatformShares/ShareCredentials.h"

#include <memory>

namespace platform::shares {

class CSmbShareClient final : public IShareClient {
public:
    explicit CSmbShareClient(ShareCredentials credentials);
    ~CSmbShareClient() override;
    CSmbShareClient(const CSmbShareClient&) = delete;
    CSmbShareClient& operator=(const CSmbShareClient&) = delete;

    // False when the library could not set up a context; every operation then fails.
    bool IsReady() const noexcept;

    bool Answers(const std::string& host) override;
    int ListShares(const std::string& host, std::vector<std::string>& names) override;
    int Stat(const std::string& url, ShareStat& out) override;
    int ListDir(const std::string& url, std::vector<ShareEntry>& out) override;
    int MakeDir(const std::string& url) override;
    int Remove(const std::string& url) override;
    int Rename(const std::string& from, const std::string& to) override;
    int SetMTime(const std::string& url, std::int64_t mtime) override;
    int Open(const std::string& url, OpenMode mode, std::unique_ptr<IShareFile>& out) override;

    struct Context;

private:
    std::unique_ptr<Context> m_context;
};

}  // namespace platform::shares
