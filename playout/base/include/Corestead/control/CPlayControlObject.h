#pragma once
// CPlayControlObject: the play-control server. Outside monitoring and control programs connect over
// TCP (the network library's packet format) to follow the on-air and waiting programs and the loop
// state, and to steer playout: play from the beginning, play, pause, the emergency list and back,
// loop play, and a copy of the output preview.
//
// Who may connect: the host's "PlayControlAllow" setting (read when the server starts; "*"
// lets every client in). A client from any other address is disconnected as soon as it connects and
// never hears or steers anything. Every request that is carried out is logged with its client's
// address. The preview request names a window of this machine, so only a client on this machine
// (a loopback address) is heard, and only for windows the program lends through the preview window
// resolver: a number from the network never becomes a pointer.
//
// Threads: requests arrive on the network library's message thread, one at a time, and reach the
// playlist plug-in through the frame's SendMsg on that thread; connection events arrive on the
// library's I/O and destroyer threads. The Send operations may be called from any thread. No lock
// of this object is held while the frame or the plug-in is called. SetPortAndIP, StopServer and the
// destructor must not be called from inside a play-control request's handling (they wait for the
// threads that run it); after StopServer or destruction no thread of this object runs.
#include "Corestead/control/IPlayControlHost.h"
#include "Corestead/control/PlayControlRecords.h"
#include "Vexmira/Vexmira.h"

#include <QString>

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

class CWirelode;

class CPlayControlObject final : public IPlayControlServer {
public:
    // The port a client reaches when the configured one is below 1.
    static constexpr int kDefaultPort = 7000;
    // Seconds without any packet (heartbeats included) after which a client is dropped.
    static constexpr unsigned long kImpulseIntervalSeconds = 200;
    // No request is longer than 8 bytes: a client sending more (or endless parts of one message) is
    // dropped. Output queued for a client that does not read, and requests waiting to be handled,
    // are bounded too.
    static constexpr std::size_t kMaxRequestBytes = 4 * 1024;
    static constexpr std::size_t kMaxQueuedOutputBytes = 1024 * 1024;
    static constexpr std::size_t kMaxWaitingRequests = 64;

    // Maps a window number from a preview request to a picture target this program owns and keeps
    // alive until the preview is turned off; null when the number names none.
    using PreviewWindowResolver = std::function<NV_FRAME_SINK*(std::int32_t window)>;

    // Keeps the host, usually the host frame (which must outlive this object; null: log only); the
    // server is idle and has no clients.
    explicit CPlayControlObject(IPlayControlHost* frame);
    // Stops the server and waits for its threads.
    ~CPlayControlObject() override;
    CPlayControlObject(const CPlayControlObject&) = delete;
    CPlayControlObject& operator=(const CPlayControlObject&) = delete;

    // Starts listening on `port` (kDefaultPort when below 1) at `address` (every local IPv4 address
    // when empty), with the frame's current allow-list; a server already listening is stopped first.
    // 1 when listening, else 0 (logged; the object stays and serves no one, and may be started again).
    int SetPortAndIP(int port, const QString& address);
    // The port SetPortAndIP listens on for a configured port.
    static int ServerPortFor(int port) noexcept { return port < 1 ? kDefaultPort : port; }

    // To every client, in connection order: PLAYCONTROL_ONAIR_INFO (kOnAirRecordBytes),
    // PLAYCONTROL_WAITING_INFO (kWaitingRecordBytes), PLAYCONTROL_LOOP_STATE (4 bytes).
    void SendPlayProgramInfo(const char* data) override;
    void SendWaitProgramInfo(const char* data) override;
    void SendLoopState(int loop) override;
    // Stops listening, closes every client and empties the client list; true when it had been
    // listening.
    bool StopServer() override;

    // The network library's callbacks; `user` is this object.
    static void RecvCallback(int type, char* data, int length, void* const linker, void* user);
    static void ExceptionCallback(int type, void* const handle, void* user);
    // One client request of `length` bytes (data may be null when length is 0). Requests from a
    // connection this object did not accept, and requests shorter than their layout, are ignored
    // with a log line.
    void AnalyReceiveMsg(int type, const char* data, int length, void* linker);
    // One connection event (NETEXC_*).
    void AnalyRecException(int type, void* handle);
    // Lists an accepted connection under the address the network library reports for it; false for
    // null or a handle already listed.
    bool AddLinker(void* handle);
    // The same with an address known otherwise (tests list connections they made up this way).
    bool AddLinker(void* handle, const QString& address);
    // Unlists a connection; false for null or a handle not listed.
    bool RemoveLinker(void* handle);

    // Additions for the program and for tests.
    void SetPreviewWindowResolver(PreviewWindowResolver resolver);
    bool IsListening() const;
    int GetListenPort() const;   // 0 while not listening
    int GetServerPort() const;   // the port SetPortAndIP last asked for
    int GetClientCount() const;
    // The allow-list in force (normalised addresses, "*" for every client).
    std::vector<QString> GetAllowList() const;

private:
    struct Client {
        void* handle = nullptr;
        QString address;
        // A client that just connected hears the waiting program and the loop state first; the
        // on-air record, sent from another thread at any time, waits until then: the newest one
        // sent meanwhile is held and follows the greeting.
        bool greeted = true;
        std::vector<char> heldOnAir;
    };

    void LogInfo(const QString& tag, const QString& text) const;
    void LogWarning(const QString& tag, const QString& text) const;
    void LoadAllowList();
    bool IsAllowed(const QString& address) const;
    // The address of a connection this object accepted: listed now, or listed until lately (its
    // last requests are delivered after its departure is). False for any other handle.
    bool FindClient(void* handle, QString& address) const;
    bool ListClient(void* handle, const QString& address, bool greeted);
    void SendToClients(int type, const char* data, int length, bool greetedOnly);
    void OnClientConnected(void* handle);
    void PassOn(short id, const char* what, const QString& peer);
    void OnLoopState(const char* data, int length, const QString& peer);
    void OnPreviewWindows(const char* data, int length, const QString& peer);

    IPlayControlHost* const m_pFrame;

    mutable std::mutex m_clientLock;  // guards m_clients, m_departed
    std::vector<Client> m_clients;    // connected clients, in connection order
    std::deque<Client> m_departed;    // the last few clients that left, newest last

    mutable std::mutex m_settingsLock;  // guards m_allowAll, m_allowList, m_previewResolver
    bool m_allowAll = false;
    std::vector<QString> m_allowList;
    PreviewWindowResolver m_previewResolver;

    // Last: destroyed first, so no callback runs once the members above go.
    std::unique_ptr<CWirelode> m_server;
};
