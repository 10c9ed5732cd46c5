#pragma once
// The local-folder stand-in for the playout servers: each share of a host is a folder of this
// machine. Tests and benchmarks use it to run the copy logic without a server, and can make every
// write wait or fail (a throttled or broken link) through the write hook.
//
// Threads: one user thread at a time, like every client; the hook and the host table may be set
// while no operation runs.
#include "PlatformShares/IShareClient.h"

#include <functional>
#include <map>
#include <mutex>
#include <set>

namespace platform::shares {

class CFolderShareClient final : public IShareClient {
public:
    // share name -> folder of this machine
    using ShareMap = std::map<std::string, std::string>;
    void AddHost(const std::string& host, ShareMap shares, bool answers = true);
    void SetAnswers(const std::string& host, bool answers);
    // Called before every write of a file with its URL and offset: 0 lets it go on, else the error
    // number the write fails with. It may block (a slow link).
    void SetWriteHook(std::function<int(const std::string& url, std::int64_t offset)> hook);
    // Every MakeDir fails with this number (0: none).
    void SetMakeDirError(int error) { m_makeDirError = error; }
    // Every Remove fails with this number (0: none).
    void SetRemoveError(int error) { m_removeError = error; }
    // URLs of the folders MakeDir created, in order.
    std::vector<std::string> MadeDirs() const;

    bool Answers(const std::string& host) override;
    int ListShares(const std::string& host, std::vector<std::string>& names) override;
    int Stat(const std::string& url, ShareStat& out) override;
    int ListDir(const std::string& url, std::vector<ShareEntry>& out) override;
    int MakeDir(const std::string& url) override;
    int Remove(const std::string& url) override;
    int Rename(const std::string& from, const std::string& to) override;
    int SetMTime(const std::string& url, std::int64_t mtime) override;
    int Open(const std::string& url, OpenMode mode, std::unique_ptr<IShareFile>& out) override;

    // The local file a URL stands for; empty when the URL names no share of a known host.
    std::string LocalPath(const std::string& url) const;

private:
    struct Host {
        ShareMap shares;
        bool answers = true;
    };
    mutable std::mutex m_lock;
    std::map<std::string, Host> m_hosts;
    std::function<int(const std::string&, std::int64_t)> m_writeHook;
    std::vector<std::string> m_madeDirs;
    int m_makeDirError = 0;
    int m_removeError = 0;
};

}  // namespace platform::shares
