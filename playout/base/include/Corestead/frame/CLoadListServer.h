#pragma once
// The outside load-list request (COPYDATA_LOAD_LIST): another program of the same user asks the
// playout program to load a list file. A local socket readable by this user only; its name carries
// the user and the run folder, so a playout and an editing instance on one machine do not collide.
//
// One request per connection: a 4-byte little-endian length, then that many bytes of a UTF-8 path
// (1 to kMaxLoadListPathBytes). A wrong length, bad UTF-8, extra bytes, a peer of another user or a
// client that stalls is logged and dropped. A good request is handed to the callback, which the
// playout program points at SendMsg("Cuefolio.dll", BASEFRAME_LOAD_LIST_FILE, &path); the playlist
// then checks the path itself.
//
// Threads: create, Start, Stop and destroy on the GUI thread; the callback runs there too.
#include <QByteArray>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <string>

class CDCBaseOutFrame;

namespace playout {

inline constexpr std::size_t kMaxLoadListPathBytes = 4096;

// What the bytes a client has sent so far make of its request: more to wait for, refused (`reason`
// says why), or the whole request with its path. The server reads every request through this.
enum class LoadListRequestState { kIncomplete, kRefused, kComplete };
LoadListRequestState ParseLoadListRequest(const QByteArray& received, QString* path, std::string* reason);

class CLoadListServer {
public:
    using RequestHandler = std::function<void(const QString& path)>;

    explicit CLoadListServer(RequestHandler onRequest);
    ~CLoadListServer();
    CLoadListServer(const CLoadListServer&) = delete;
    CLoadListServer& operator=(const CLoadListServer&) = delete;

    // Listens under `name` (a stale socket of a crashed run is removed first). False, logged, when
    // the socket cannot be made.
    bool Start(const QString& name);
    void Stop();
    bool IsListening() const;
    // A client that has not sent its whole request by then is dropped (default 5 s).
    void SetRequestTimeout(std::chrono::milliseconds timeout);

    // "airvane-load-<uid>-<16 hex digits of a hash of the canonical run folder>".
    static QString DefaultName(const QString& runFolder);
    // The callback that passes a request to the playlist plug-in of `frame` (kept by reference).
    static RequestHandler ForwardTo(CDCBaseOutFrame& frame);

private:
    class Impl;
    std::unique_ptr<Impl> m_impl;
};

}  // namespace playout
