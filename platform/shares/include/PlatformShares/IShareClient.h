#pragma once
// The seam between the media copy and the playout servers' disk shares. A client reaches the
// shares of one or more hosts through URLs "smb://host/share/dir/file" (components percent-encoded,
// see ShareUrl.h). The real client speaks SMB through libsmbclient (CSmbShareClient); the fake maps
// each share of a host onto a local folder (CFolderShareClient), so the copy logic is tested without
// a server.
//
// Every operation answers 0 or an error number of ShareErrors.h; none throws. An object is used by
// one thread at a time (the media copy's copy thread or its deletion worker); the real client
// serialises its calls into libsmbclient itself.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace platform::shares {

struct ShareStat {
    bool isDir = false;
    std::int64_t size = 0;
    std::int64_t mtime = 0;  // seconds since 1970 (UTC)
};

struct ShareEntry {
    std::string name;         // as the server lists it (UTF-8)
    bool isDir = false;
    std::int64_t size = 0;
    std::int64_t btime = 0;   // creation time on the host, seconds since 1970 (UTC)
    std::int64_t mtime = 0;
    std::uint64_t inode = 0;  // the server's file id: tells a folder already visited
};

enum class OpenMode { Read, Create, Append };  // Create truncates; Append writes at the end

class IShareFile {
public:
    virtual ~IShareFile() = default;
    // Bytes read (0 at the end), or minus an error number.
    virtual std::int64_t Read(char* buffer, std::int64_t size) = 0;
    // Bytes written (all of them), or minus an error number.
    virtual std::int64_t Write(const char* data, std::int64_t size) = 0;
    virtual int Seek(std::int64_t offset) = 0;
    // Flushes and closes; a failure to close is a failure of the write (the server may refuse late).
    virtual int Close() = 0;
};

class IShareClient {
public:
    virtual ~IShareClient() = default;
    // True when the host answers on its SMB port within a second (the copy's "is the host on").
    virtual bool Answers(const std::string& host) = 0;
    // The host's disk shares (hidden "$" shares, printers and IPC left out), as the server names them.
    virtual int ListShares(const std::string& host, std::vector<std::string>& names) = 0;
    virtual int Stat(const std::string& url, ShareStat& out) = 0;  // kErrFileNotFound when missing
    virtual int ListDir(const std::string& url, std::vector<ShareEntry>& out) = 0;  // no "." and ".."
    virtual int MakeDir(const std::string& url) = 0;
    virtual int Remove(const std::string& url) = 0;  // a file
    virtual int Rename(const std::string& from, const std::string& to) = 0;  // replaces `to`
    virtual int SetMTime(const std::string& url, std::int64_t mtime) = 0;
    virtual int Open(const std::string& url, OpenMode mode, std::unique_ptr<IShareFile>& out) = 0;
};

}  // namespace platform::shares
