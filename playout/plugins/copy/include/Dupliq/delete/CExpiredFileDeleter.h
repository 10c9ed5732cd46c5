#pragma once
// Removes expired media from the playout servers: on request, every media file below a folder of
// this station's media folders, on each enabled server, whose creation time on the server is more
// than DupliqOutdateDaysNumber days back.
//
// A deletion in the wrong folder destroys a station's media, so:
//  - a request is taken only for a folder at or below a configured media folder (MediaDir and the
//    extra media folders), judged after making it absolute and resolving its links on this station;
//    anything else is refused with a log line;
//  - on the server the folder is formed as the copy forms it (the server's shares, then the guess),
//    so the scan runs where the copy wrote;
//  - the walk takes the entries as the server lists them (its "wide links = no" keeps them inside
//    the share), visits each folder once (server file id) and at most 32 levels deep, deletes files
//    only (never a folder) and only media files;
//  - a day count below 1 deletes nothing (an empty or 0 key would otherwise delete everything).
// Servers that are this machine ("127.0.0.1" or one of its addresses) are never cleaned through
// the network.
//
// Threads: Start and AddRequest on the interface thread (AddRequest from the plug-in's message
// handler, any thread); the worker is a std::jthread waiting on a condition variable; the destructor
// stops a running scan between two entries and joins the worker.
#include <QString>

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

class CDCBaseOutFrame;
class CShareFinder;

namespace platform {
class IWallClock;
}
namespace platform::shares {
class IShareClient;
}

class CExpiredFileDeleter {
public:
    struct Seams {
        const platform::IWallClock* clock = nullptr;  // null: the system clock
        // The share client for a host; empty: SMB with the account of Dupliq.cred.
        std::function<std::shared_ptr<platform::shares::IShareClient>(const QString& host)> makeClient;
        // This machine's addresses; empty: getifaddrs.
        std::function<std::vector<std::string>()> localAddresses;
    };

    CExpiredFileDeleter();
    explicit CExpiredFileDeleter(Seams seams);
    ~CExpiredFileDeleter();
    CExpiredFileDeleter(const CExpiredFileDeleter&) = delete;
    CExpiredFileDeleter& operator=(const CExpiredFileDeleter&) = delete;

    // Takes the enabled servers' addresses from the frame, drops this machine's, and starts the
    // worker when one remains. 0.
    int Start(CDCBaseOutFrame* frame, bool server1Enabled, bool server2Enabled);
    // Queues a local folder: 0, or 2 when it is refused (outside the media folders, a root, not
    // absolute) or no server remains (logged).
    int AddRequest(const QString& folder);

    // ".mpg", ".mxf", ... (22 extensions, any case).
    static bool IsMediaFile(const QString& name);
    // The first address of this machine that is not loopback; empty when there is none.
    static QString GetLocalAddress();

    // The hosts kept by Start (tests).
    QString Host1() const { return m_strHost1; }
    QString Host2() const { return m_strHost2; }
    // Blocks until the queue is empty and no scan runs (tests).
    void WaitIdle();

    static constexpr int kMaxDepth = 32;

private:
    void DeleteLoop(std::stop_token stop);
    void CleanHost(const QString& host, const QString& folder, std::stop_token stop);
    int DeleteExpiredFiles(CShareFinder& finder, const std::string& folderUrl, std::int64_t limitSeconds, int depth,
                           std::set<std::uint64_t>& visited, std::stop_token stop);
    bool IsWithinMediaFolders(const QString& folder, QString& resolved) const;
    void Log(int level, const QString& text) const;

    Seams m_seams;
    QString m_strHost1;
    QString m_strHost2;
    CDCBaseOutFrame* m_pFrame = nullptr;
    int m_nLoggedBadDays = 1;  // the worker's: a bad day count is logged once per value

    std::mutex m_lock;  // guards the queue and m_bScanning
    std::condition_variable_any m_changed;
    std::deque<QString> m_requests;
    bool m_bScanning = false;

    std::jthread m_worker;  // last: stopped and joined first
};
