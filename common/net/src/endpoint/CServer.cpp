/*
 * Lists accepted peers, passes messages to and from them and tells the owner when one ends.
 * CreateLinker lists a peer, raises its accepted event and only then opens it. A lost peer's
 * handle goes through m_pending to the destroyer thread, while an expired one is removed where the
 * tick ran. All ways of ending a single peer meet in RemoveLinker, where the first caller gets the
 * peer and later ones get null, so two ends are not both reported. Messages saved from removed
 * peers are handed out before those of listed peers.
 */
#include "endpoint/CServer.h"

#include "Log.h"

#include <algorithm>
#include <atomic>
#include <cstdint>

namespace wirelode {

namespace {

// Handles are numbers, not addresses: an address is reused by the next allocation, and a late
// event or message of a lost peer would then name a new one.
void* NextLinkerHandle()
{
    // Starts at 1, so the first peer does not get a null handle; atomic because the I/O threads of
    // several servers share this one counter.
    static std::atomic<std::uintptr_t> next{1};
    return reinterpret_cast<void*>(next.fetch_add(1));
}

}  // namespace

CServer::CServer(const Settings& settings, std::shared_ptr<BufferPool> pool, EventSink sink, void* user,
                 std::function<void()> onMessage)
    : m_settings(settings),
      m_pool(std::move(pool)),
      m_sink(sink),
      m_user(user),
      m_onMessage(std::move(onMessage))
{
}

CServer::~CServer()
{
    // Stopping here, while all members still exist, matters because the I/O handlers and the
    // destroyer thread use them through `this`.
    Stop();
}

void CServer::SetIPAndPort(int port, std::string address)
{
    m_accept.SetIPAndPort(port, std::move(address));
}

bool CServer::Start()
{
    if (m_accept.IsRunning())
        return true;
    // Runs before accepting begins, so a peer lost right after its acceptance already finds a
    // thread to report it. If accepting fails, the thread is ended again and the next Start makes
    // a new one.
    if (!m_destroyer.joinable())
        m_destroyer = std::jthread([this](std::stop_token stop) { DestroyerThread(stop); });
    if (!m_accept.Start([this](tcp::socket&& socket) { CreateLinker(std::move(socket)); })) {
        m_destroyer = std::jthread();  // assignment stops and joins the old thread
        return false;
    }
    return true;
}

void CServer::Stop()
{
    m_accept.Stop();  // no I/O handler runs after this: peers are frozen
    if (m_destroyer.joinable()) {
        m_destroyer.request_stop();
        // Waits for an event handler of the owner that is still running on the destroyer thread,
        // so the caller must not hold a lock which that handler needs.
        m_destroyer.join();
        m_destroyer = std::jthread();
    }
    {
        std::lock_guard lock(m_pendingLock);
        // Peers whose loss was not yet reported are still listed; they are closed below like the
        // others, without an event.
        m_pending.clear();
    }
    std::vector<std::shared_ptr<CClientLinker>> linkers;
    {
        std::lock_guard lock(m_linkersLock);
        linkers.swap(m_linkers);
        m_leftovers.clear();
        m_leftoverBytes = 0;
        m_nextServed = 0;
    }
    for (const auto& linker : linkers)
        linker->Close();
    linkers.clear();      // the peers' sockets go before the io_context they belong to
    m_accept.Release();
}

// One lock covers both the setting and the loop. CreateLinker builds and lists a peer under the
// same lock, so a new peer either reads the new bound or is reached by the loop.
void CServer::SetMaxMessageBytes(std::size_t bytes)
{
    std::lock_guard lock(m_linkersLock);
    m_settings.maxMessageBytes = bytes;
    for (const auto& linker : m_linkers)
        linker->GetInbox().SetMaxMessageBytes(bytes);
}

void CServer::SetSendQueueBytes(std::size_t bytes)
{
    std::lock_guard lock(m_linkersLock);
    // Not passed on to the peers: SendMsg reads it at each call, so it counts from the next
    // message.
    m_settings.sendQueueBytes = bytes;
}

void CServer::SetReceiveQueueLimit(std::size_t messages, std::size_t bytes)
{
    std::vector<std::shared_ptr<CClientLinker>> linkers;
    {
        std::lock_guard lock(m_linkersLock);
        m_settings.receiveQueueMessages = messages;
        m_settings.receiveQueueBytes = bytes;
        // The copied pointers keep the peers alive once the lock is released. A peer listed after
        // this point was built with the new limits.
        linkers = m_linkers;
    }
    // Outside the list's lock: a larger limit may resume a paused peer at once.
    for (const auto& linker : linkers)
        linker->GetInbox().SetQueueLimit(messages, bytes);
}

void CServer::SetMaxLinkers(std::size_t count)
{
    std::lock_guard lock(m_linkersLock);
    // Looked at only when a peer is accepted: a lower count drops nobody who is listed already,
    // and 0 means no limit.
    m_settings.maxLinkers = count;
}

std::size_t CServer::LinkerCount() const
{
    std::lock_guard lock(m_linkersLock);
    return m_linkers.size();
}

std::string CServer::LinkerAddress(void* handle) const
{
    std::lock_guard lock(m_linkersLock);
    const auto it = std::find_if(m_linkers.begin(), m_linkers.end(), [handle](const auto& l) { return l->Handle() == handle; });
    return it == m_linkers.end() ? std::string() : (*it)->RemoteAddress();
}

// Runs the owner's callback on the calling thread. The callback may call SendMsg or a getter,
// which lock m_linkersLock, so raising an event under that non-recursive lock would deadlock.
void CServer::Raise(int type, void* handle)
{
    sException event;
    event.handle = handle;
    event.source = 1;
    event.type = type;
    if (m_sink)
        m_sink(event, m_user);
}

void CServer::CreateLinker(tcp::socket&& socket)
{
    void* const handle = NextLinkerHandle();
    auto transport = std::make_shared<CBoostClientLinker>(std::move(socket), "CClientLinker " + std::to_string(HandleNumber(handle)),
                                                          m_pool);
    transport->RecordPorts();  // nothing else uses the socket yet
    std::shared_ptr<CClientLinker> linker;
    std::size_t listed = 0;
    {
        // Counting and listing share one lock, so two peers accepted at once cannot both take the
        // last place. With maxLinkers 2 and two peers listed, 2 < 2 fails and the third is
        // refused.
        std::lock_guard lock(m_linkersLock);
        listed = m_linkers.size();
        // Every peer costs a socket, two queues and a heartbeat; a server for a few known clients
        // must not hand out memory and descriptors to any number of connections.
        if (m_settings.maxLinkers == 0 || listed < m_settings.maxLinkers) {
            // Read once per peer, so a changed limit reaches only peers accepted later; zero or
            // less selects the default.
            const int limit = m_impulseLimit.load();
            linker = std::make_shared<CClientLinker>(transport, handle, *this, m_settings,
                                                     limit > 0 ? limit : CImpulseSender::kDefaultLimit, m_pool.get());
            m_linkers.push_back(linker);
        }
    }
    if (!linker) {
        LOG4CPLUS_WARN_FMT(NetLog(), "Wirelode - CServer - CreateLinker: peer %s port %d refused: %zu peers are listed, the limit",
                           transport->RemoteAddress().empty() ? "(address unknown)" : transport->RemoteAddress().c_str(),
                           transport->RemotePort(), listed);
        // A refused peer was never listed, so the owner gets no event for it.
        transport->Close();
        return;
    }
    LOG4CPLUS_DEBUG_FMT(NetLog(), "Wirelode - CServer - CreateLinker: Handle%llu, RemotePort:%d", HandleNumber(handle),
                        transport->RemotePort());
    // The owner hears of the peer before any message or loss of it, and may already send to it:
    // the peer is attached first, so a greeting that fails (the peer may be gone already) still
    // ends it, with event 2 once event 1 has returned.
    linker->Attach();
    Raise(NETEXC_LINKER_ACCEPTED, handle);
    // The local pointer keeps the peer alive here even if its handle was closed and unlisted
    // during the event.
    linker->Open();
}

std::shared_ptr<CClientLinker> CServer::RemoveLinker(void* handle, bool keepMessages)
{
    std::lock_guard lock(m_linkersLock);
    const auto it = std::find_if(m_linkers.begin(), m_linkers.end(), [handle](const auto& l) { return l->Handle() == handle; });
    if (it == m_linkers.end())
        return nullptr;
    std::shared_ptr<CClientLinker> linker = *it;
    m_linkers.erase(it);
    if (keepMessages) {
        std::size_t dropped = 0;
        for (sMessage& message : linker->GetInbox().TakeAll()) {
            // The waiting total stays within both limits. With room for 100 bytes and 90 held, a
            // message of 20 is dropped, yet a following one of 5 is still kept.
            if (m_leftovers.size() >= m_settings.receiveQueueMessages ||
                m_leftoverBytes + message.data.size() > m_settings.receiveQueueBytes) {
                ++dropped;
                continue;
            }
            // Counted before the move below, which takes the data out of `message`.
            m_leftoverBytes += message.data.size();
            m_leftovers.emplace_back(handle, std::move(message));
        }
        if (dropped > 0)
            LOG4CPLUS_WARN_FMT(NetLog(), "Wirelode - CServer - %zu messages of Handle%llu, which is gone, dropped: %zu messages of "
                                         "peers gone wait for delivery already",
                               dropped, HandleNumber(handle), m_leftovers.size());
    } else {
        linker->GetInbox().Clear();
    }
    return linker;
}

// Discards messages the peer still had waiting. False means it was not listed; messages saved when
// it was lost earlier stay deliverable.
bool CServer::CloseLinker(void* handle)
{
    const auto linker = RemoveLinker(handle, false);
    if (!linker)
        return false;
    linker->Close();
    LOG4CPLUS_DEBUG_FMT(NetLog(), "Wirelode - CServer - CloseLinker: Handle%llu", HandleNumber(handle));
    return true;
}

void CServer::NotifyMessage()
{
    if (m_onMessage)
        m_onMessage();
}

void CServer::OnLinkerGone(void* handle)
{
    {
        std::lock_guard lock(m_pendingLock);
        // Only the handle is passed on, so if the owner closes the peer first, the destroyer finds
        // nothing to remove and raises no event.
        m_pending.push_back(handle);
    }
    m_pendingWake.notify_one();
}

void CServer::OnLinkerExpired(void* handle)
{
    const auto linker = RemoveLinker(handle, true);
    if (!linker)
        return;  // closed by the owner meanwhile
    linker->Close();
    LOG4CPLUS_DEBUG_FMT(NetLog(), "Wirelode - CServer - heartbeat of Handle%llu expired; peer dropped", HandleNumber(handle));
    Raise(NETEXC_RESERVED_6, handle);
    // RemoveLinker may have moved messages to m_leftovers, so the owner is prompted to fetch them;
    // the call comes even when there were none.
    NotifyMessage();
}

void CServer::DestroyerThread(std::stop_token stop)
{
    while (!stop.stop_requested()) {
        void* handle = nullptr;
        {
            std::unique_lock lock(m_pendingLock);
            // False means a stop was requested while nothing was pending. If a handle is pending
            // it is still taken, and the loop condition then ends the thread after that one peer.
            if (!m_pendingWake.wait(lock, stop, [this] { return !m_pending.empty(); }))
                return;
            handle = m_pending.front();
            m_pending.pop_front();
        }
        try {
            if (!RemoveLinker(handle, true))
                continue;  // closed by the owner meanwhile: it already knows
            LOG4CPLUS_DEBUG_FMT(NetLog(), "Wirelode - CServer - DestroyLinker:销毁链接,Handle%llu", HandleNumber(handle));
            Raise(NETEXC_LINKER_GONE, handle);
            NotifyMessage();
        } catch (const std::exception& e) {
            // An exception leaving the thread function would end the process, so one from the
            // owner's callback is logged and the next peer is handled.
            LOG4CPLUS_ERROR_FMT(NetLog(), "Wirelode - CServer - destroyer: %s", e.what());
        }
    }
}

int CServer::SendMsg(void* handle, OutgoingMessage&& message)
{
    std::lock_guard lock(m_linkersLock);
    const auto it = std::find_if(m_linkers.begin(), m_linkers.end(), [handle](const auto& l) { return l->Handle() == handle; });
    // A peer can be closed but still listed while it waits for the destroyer.
    if (it == m_linkers.end() || (*it)->IsClosed())
        return 0;
    const std::size_t queued = (*it)->QueuedBytes();
    // The lock is held from this check through Send, so two callers cannot both use the same
    // remaining room. With a limit of 1000 and 900 queued, 100 more bytes pass and 101 are
    // refused.
    if (queued + message.WireBytes() > m_settings.sendQueueBytes) {
        LOG4CPLUS_WARN_FMT(NetLog(), "Wirelode - CServer - SendMsg: %zu bytes wait for Handle%llu already; message of %zu bytes refused",
                           queued, HandleNumber(handle), message.WireBytes());
        return 0;
    }
    return (*it)->Send(std::move(message)) ? 1 : 0;
}

bool CServer::GetReceiveMessage(sMessage& out, void*& handle)
{
    std::lock_guard lock(m_linkersLock);
    if (!m_leftovers.empty()) {
        handle = m_leftovers.front().first;
        out = std::move(m_leftovers.front().second);
        m_leftovers.pop_front();
        // The size is read from `out`, which now owns the data, and takes off what RemoveLinker
        // added.
        m_leftoverBytes -= out.data.size();
        return true;
    }
    const std::size_t n = m_linkers.size();
    for (std::size_t i = 0; i < n; ++i) {
        // With three peers and m_nextServed 2, the order is 2, 0, 1. The modulo also covers an
        // m_nextServed left past the end after peers were removed; with no peers the loop body
        // never runs.
        const std::size_t index = (m_nextServed + i) % n;
        // Take may call the inbox's resume callback while m_linkersLock is held, so that callback
        // must not call back into a method taking this lock.
        if (m_linkers[index]->GetInbox().Take(out)) {
            handle = m_linkers[index]->Handle();
            m_nextServed = index + 1;  // peers are served in turn
            return true;
        }
    }
    return false;
}

}  // namespace wirelode
