#pragma once
// The server side of one CWirelode: the acceptor and the peers it accepted, in order of acceptance.
//
// Every peer gets a handle of its own from a process-wide counter, so a handle is never reused
// while the process runs: events and messages of a lost peer can never be taken for a later one.
//
// Each peer ends exactly once, with one of: event 2 (it closed, a write failed or it sent bad
// data, at any time, its greeting included; raised on the destroyer thread after the peer is
// removed, and never before the owner's event 1 for it has returned), event 6 (its heartbeat expired;
// raised on the I/O thread after the peer is removed), or CloseLinker / Stop by the owner (no
// event). Sending to a handle fails from the moment the peer is closed. Whole messages a peer sent
// before it was lost are still delivered, under its handle.
//
// SetIPAndPort, Start, Stop, CloseLinker: the owner's thread, never an I/O or destroyer thread.
// SendMsg, GetReceiveMessage and the getters: any thread.
//
// Lock order: m_linkersLock, then a peer's own locks (its inbox, its transport's write queue). No
// lock is held while an event is raised.
#include "stream/CBoostAccept.h"
#include "endpoint/CClientLinker.h"
#include "Wirelode/CWirelode.h"

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <stop_token>
#include <thread>
#include <utility>
#include <vector>

namespace wirelode {

using EventSink = void (*)(sException event, void* user);

class CServer {
public:
    CServer(const Settings& settings, std::shared_ptr<BufferPool> pool, EventSink sink, void* user, std::function<void()> onMessage);
    ~CServer();
    CServer(const CServer&) = delete;
    CServer& operator=(const CServer&) = delete;

    void SetIPAndPort(int port, std::string address);
    bool Start();
    void Stop();
    bool IsRunning() const { return m_accept.IsRunning(); }
    int ListenPort() const { return m_accept.LocalPort(); }

    // 0 when no open listed peer has the handle or its send queue is full, else 1.
    int SendMsg(void* handle, OutgoingMessage&& message);
    // Closes and removes the peer; true when it was listed.
    bool CloseLinker(void* handle);
    // One waiting message, serving the peers in turn; false when none waits.
    bool GetReceiveMessage(sMessage& out, void*& handle);

    void SetImpulseLimit(int ticks) { m_impulseLimit = ticks; }
    int GetImpulseLimit() const { return m_impulseLimit.load(); }
    void SetMaxMessageBytes(std::size_t bytes);
    void SetSendQueueBytes(std::size_t bytes);
    void SetReceiveQueueLimit(std::size_t messages, std::size_t bytes);
    void SetMaxLinkers(std::size_t count);
    std::size_t LinkerCount() const;
    // The numeric address of the listed peer with that handle; empty for any other handle.
    std::string LinkerAddress(void* handle) const;

    // From the peers (their strands).
    void NotifyMessage();
    void OnLinkerGone(void* handle);
    void OnLinkerExpired(void* handle);

private:
    void CreateLinker(tcp::socket&& socket);
    std::shared_ptr<CClientLinker> RemoveLinker(void* handle, bool keepMessages);  // takes m_linkersLock
    void Raise(int type, void* handle);
    void DestroyerThread(std::stop_token stop);

    Settings m_settings;  // guarded by m_linkersLock (the size bound changes at run time)
    const std::shared_ptr<BufferPool> m_pool;
    const EventSink m_sink;
    void* const m_user;
    const std::function<void()> m_onMessage;
    std::atomic<int> m_impulseLimit{CImpulseSender::kDefaultLimit};

    CBoostAccept m_accept;

    mutable std::mutex m_linkersLock;  // guards m_linkers, m_leftovers, m_leftoverBytes, m_nextServed, m_settings
    std::vector<std::shared_ptr<CClientLinker>> m_linkers;
    // Messages of peers already removed, bounded like one peer's receive queue: no socket is left
    // to slow such a peer down, and a server whose owner does not take messages while peers come
    // and go would otherwise keep them all.
    std::deque<std::pair<void*, sMessage>> m_leftovers;
    std::size_t m_leftoverBytes = 0;
    std::size_t m_nextServed = 0;

    std::mutex m_pendingLock;  // guards m_pending
    std::condition_variable_any m_pendingWake;
    std::deque<void*> m_pending;  // peers lost on their own, for the destroyer

    std::jthread m_destroyer;  // last: stopped first
};

}  // namespace wirelode
