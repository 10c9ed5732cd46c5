/*
 * Runs one networking role at a time, a listening server or a connecting client, and hands its
 * messages and events to user callbacks. Starting, stopping, connecting and disconnecting exclude
 * one another through m_opLock, while senders, getters and setters take m_roleLock shared to reach
 * the current role. Received messages wait in the role object until NotifyMessage wakes the
 * message thread, which drains them into the receive callback. Events come in through
 * ReceiveException on the thread that raised them. They update m_state, which in turn decides
 * whether SendMessage sends and from which role the message thread reads.
 */
#include "Wirelode/CWirelode.h"

#include "endpoint/CClient.h"
#include "receive/BufferPool.h"
#include "endpoint/CServer.h"
#include "Log.h"
#include "Wirelode/PacketFormat.h"

#include <algorithm>
#include <climits>
#include <cstdlib>

namespace {

// The object whose callback the current thread is running, if any. Role operations of that object
// would wait for this very thread.
thread_local const CWirelode* t_callbackOwner = nullptr;

// Marks the current thread as running a callback of `owner` for the lifetime of the scope. The
// destructor puts back the previous owner rather than null, so if a callback of one object leads
// to a callback of another on the same thread, the outer mark is there again afterwards.
class CallbackScope {
public:
    explicit CallbackScope(const CWirelode* owner) : m_previous(t_callbackOwner) { t_callbackOwner = owner; }
    ~CallbackScope() { t_callbackOwner = m_previous; }
    CallbackScope(const CallbackScope&) = delete;
    CallbackScope& operator=(const CallbackScope&) = delete;

private:
    const CWirelode* m_previous;
};

}  // namespace

using namespace wirelode;

CWirelode::CWirelode() : CWirelode(Settings{}) {}

// Creates no role and no thread; that waits for StartServer or Connect. The limits that can change
// later are kept apart from m_settings, and RoleSettings merges them back in.
CWirelode::CWirelode(const Settings& settings)
    : m_settings(settings),
      m_pool(std::make_shared<BufferPool>()),
      m_maxMessageBytes(settings.maxMessageBytes),
      m_sendQueueBytes(settings.sendQueueBytes),
      m_receiveQueueMessages(std::max<std::size_t>(1, settings.receiveQueueMessages)),
      m_receiveQueueBytes(std::max<std::size_t>(1, settings.receiveQueueBytes)),
      m_maxLinkers(settings.maxLinkers)
{
}

CWirelode::~CWirelode()
{
    if (t_callbackOwner == this) {
        // It would wait for the thread it runs on. Documented as forbidden; say so loudly rather
        // than hang the program.
        LOG4CPLUS_FATAL(NetLog(), "Wirelode - CWirelode destroyed from inside its own callback");
        std::abort();
    }
    // The message thread is joined before the roles are taken down, so it is not in the middle of
    // a receive callback while they stop.
    StopGetMessageThread();
    std::lock_guard op(m_opLock);
    DestroyServer();
    DestroyClient();
    m_state = NETSTATE_IDLE;
}

// True means the caller must give up and return 0. The check must come before the message thread
// is joined or m_opLock is taken, since either could wait for the thread that is asking. It
// catches the same object on the same thread; a callback may still operate another CWirelode.
bool CWirelode::RefuseFromCallback(const char* operation) const
{
    if (t_callbackOwner != this)
        return false;
    LOG4CPLUS_ERROR_FMT(NetLog(), "Wirelode - CWirelode - %s refused: called from inside this object's callback", operation);
    return true;
}

// Lays the current values of the adjustable limits over the settings given at construction, so a
// role created after a setter call starts with the new limits. The tick is raised to at least 1
// ms, the same floor ImpulseLimitFor uses for its division.
Settings CWirelode::RoleSettings() const
{
    Settings settings = m_settings;
    settings.maxMessageBytes = m_maxMessageBytes.load();
    settings.sendQueueBytes = m_sendQueueBytes.load();
    settings.receiveQueueMessages = m_receiveQueueMessages.load();
    settings.receiveQueueBytes = m_receiveQueueBytes.load();
    settings.maxLinkers = m_maxLinkers.load();
    if (settings.impulseTick.count() < 1)
        settings.impulseTick = std::chrono::milliseconds(1);
    return settings;
}

// Rounds down: 10 seconds at a 500 ms tick give 20, while 1 second at a 3000 ms tick gives 0.
// Callers have to expect that 0.
int CWirelode::ImpulseLimitFor(unsigned long seconds) const
{
    // The limit counts heartbeat ticks; with the standard 500 ms tick this is seconds * 1000 / 500.
    const long long tickMs = std::max<long long>(1, m_settings.impulseTick.count());
    // Capping the seconds first keeps the product at 100,000,000 * 1000 at most, which fits a long
    // long. With a 1 ms tick that is still above INT_MAX, hence the second cap below.
    const long long ticks = static_cast<long long>(std::min<unsigned long>(seconds, 100'000'000UL)) * 1000 / tickMs;
    return static_cast<int>(std::min<long long>(ticks, INT_MAX));
}

// Takes the server out under the exclusive lock but stops it after releasing the lock. A callback
// on a server thread may be inside SendData, which needs m_roleLock; stopping under the lock could
// leave both waiting for each other. Threads that copied the pointer earlier keep the object alive
// until they finish with it.
void CWirelode::DestroyServer()
{
    std::shared_ptr<CServer> server;
    {
        std::unique_lock roles(m_roleLock);
        server.swap(m_server);
    }
    if (server)
        server->Stop();
}

void CWirelode::DestroyClient()
{
    std::shared_ptr<CClient> client;
    {
        std::unique_lock roles(m_roleLock);
        client.swap(m_client);
    }
    // Runs with m_roleLock released, for the same reason as in DestroyServer.
    if (client)
        client->Disconnect();
}

// Returns 1 when the server is listening and 0 otherwise; `error` is left untouched. An existing
// client is destroyed first, and a server left by StopServer is started again rather than rebuilt.
int CWirelode::StartServer(int& /*error*/)
{
    if (RefuseFromCallback("StartServer"))
        return 0;
    std::lock_guard op(m_opLock);
    // Read without m_roleLock: m_client and m_server are replaced only while m_opLock is held,
    // which this method has.
    if (m_client) {
        DestroyClient();
        m_state = NETSTATE_IDLE;
    }
    // Tells two failures apart below: a server made by this call is thrown away and the state
    // becomes idle, while an older one is kept as stopped for another try.
    bool created = false;
    if (!m_server) {
        // The server gets a bare pointer to this object, both as the event user and in the lambda,
        // so it has to be stopped before this object goes.
        auto server = std::make_shared<CServer>(RoleSettings(), m_pool, &CWirelode::ReceiveException, this, [this] { NotifyMessage(); });
        server->SetImpulseLimit(ImpulseLimitFor(m_interval.load()));
        // The server is published after its heartbeat limit is set, so readers under the shared
        // lock do not see it half set up.
        std::unique_lock roles(m_roleLock);
        m_server = std::move(server);
        created = true;
    }
    QString address;
    int port = 0;
    {
        std::lock_guard lock(m_addrLock);
        address = m_address;
        port = m_port;
    }
    // A running server is left as it is. A new address or port therefore takes effect after
    // StopServer and another StartServer.
    if (!m_server->IsRunning()) {
        m_server->SetIPAndPort(port, address.toStdString());
        if (m_server->Start()) {
            m_state = NETSTATE_SERVER_RUNNING;
            LOG4CPLUS_INFO_FMT(NetLog(), "Wirelode - CWirelode - StartServer: listening on %s port %d",
                               address.isEmpty() ? "every IPv4 address" : address.toStdString().c_str(), m_server->ListenPort());
        } else if (created) {
            DestroyServer();
            m_state = NETSTATE_IDLE;
        } else {
            m_state = NETSTATE_SERVER_STOPPED;
        }
    }
    if (m_state != NETSTATE_SERVER_RUNNING)
        return 0;
    StartGetMessageThread();
    return 1;
}

// Keeps the server object, so that StartServer can start it again. Returns 1 even when there was
// nothing to stop; 0 means the call came from a callback.
int CWirelode::StopServer(int& /*error*/)
{
    if (RefuseFromCallback("StopServer"))
        return 0;
    StopGetMessageThread();
    std::lock_guard op(m_opLock);
    if (m_server && m_server->IsRunning()) {
        m_server->Stop();
        m_state = NETSTATE_SERVER_STOPPED;
    }
    return 1;
}

// Takes no m_opLock and has no callback check, unlike StopServer. The copied pointer keeps the
// server alive during the call even if another thread destroys the role.
int CWirelode::DisconnectClientLinker(void* linker, int& /*error*/)
{
    std::shared_ptr<CServer> server;
    {
        std::shared_lock roles(m_roleLock);
        server = m_server;
    }
    if (!server || m_state != NETSTATE_SERVER_RUNNING)
        return 0;
    return server->CloseLinker(linker) ? 1 : 0;
}

// The return value is 0 on every path and says nothing about success; the outcome arrives as an
// event, 8 for connected or 9 for failed. With a client that is already connecting or connected,
// the call just makes sure the message thread runs.
int CWirelode::Connect(int& /*error*/)
{
    if (RefuseFromCallback("Connect"))
        return 0;
    std::lock_guard op(m_opLock);
    if (m_server) {
        DestroyServer();
        m_state = NETSTATE_IDLE;
    }
    QString address;
    int port = 0;
    {
        std::lock_guard lock(m_addrLock);
        address = m_address;
        port = m_port;
    }
    if (!m_client) {
        auto client = CClient::Create(RoleSettings(), m_pool, &CWirelode::ReceiveException, this, [this] { NotifyMessage(); });
        // A limit of 0, from an interval shorter than one tick, is not passed on, so the client
        // keeps the limit it was created with.
        const int limit = ImpulseLimitFor(m_interval.load());
        if (limit > 0)
            client->SetImpulseLimit(limit);
        client->SetIPAndPort(port, address.toStdString());
        {
            std::unique_lock roles(m_roleLock);
            m_client = client;
        }
        // Set before Reconnect, because the connected event may arrive on another thread at once;
        // setting it afterwards could overwrite NETSTATE_CONNECTED.
        m_state = NETSTATE_CONNECTING;
        client->Reconnect();
    } else if (m_state == NETSTATE_DISCONNECTED) {
        // The old attempt's threads are joined before the state says "connecting", so none of its
        // late events can overwrite it.
        m_client->Disconnect();
        m_client->SetIPAndPort(port, address.toStdString());
        m_state = NETSTATE_CONNECTING;
        m_client->Reconnect();
    }
    StartGetMessageThread();
    return 0;
}

// The client object survives in the disconnected state, which is the state in which Connect reuses
// it. Without a client the call still returns 1.
int CWirelode::Disconnect(int& /*error*/)
{
    if (RefuseFromCallback("Disconnect"))
        return 0;
    StopGetMessageThread();
    std::lock_guard op(m_opLock);
    if (!m_client)
        return 1;
    const int state = m_state.load();
    // A connection attempt is ended too: the caller asked for no connection, and must not get one
    // a moment later.
    m_client->Disconnect();
    if (state == NETSTATE_CONNECTED || state == NETSTATE_CONNECTING || state == NETSTATE_DISCONNECTED)
        m_state = NETSTATE_DISCONNECTED;
    return 1;
}

// Just stores the pair; StartServer and Connect read it when they next start a role. One lock
// covers both values, so a port is not combined with the address of another call.
void CWirelode::SetServerIPAndPort(int port, const QString& address)
{
    std::lock_guard lock(m_addrLock);
    m_port = port;
    m_address = address;
}

QString CWirelode::GetServerIP() const
{
    std::lock_guard lock(m_addrLock);
    return m_address;
}

int CWirelode::GetServerPort() const
{
    std::lock_guard lock(m_addrLock);
    return m_port;
}

// The two functions and `user` change together, so a function is not called with the wrong `user`.
// A thread that copied the old set before this call may still use it after the call returns, so
// the old `user` must outlive that callback.
void CWirelode::SetCallBackFunction(RecvDataCallBack recvFunc, ExceptionCallBack exceptionFunc, void* user)
{
    std::lock_guard lock(m_cbLock);
    m_callbacks.recv = recvFunc;
    m_callbacks.exception = exceptionFunc;
    m_callbacks.user = user;
}

// Returns a copy so that callbacks run without m_cbLock held; a callback may thus call
// SetCallBackFunction itself.
CWirelode::Callbacks CWirelode::GetCallbacks() const
{
    std::lock_guard lock(m_cbLock);
    return m_callbacks;
}

// A null pointer with length 0 is valid and sends an empty message.
int CWirelode::SendData(int type, char* data, int length, void* linker)
{
    if (length < 0 || (length > 0 && data == nullptr)) {
        LOG4CPLUS_WARN_FMT(NetLog(), "Wirelode - CWirelode - SendData: type %d with length %d and data %s refused", type, length,
                           data ? "set" : "null");
        return 0;
    }
    return SendMessage(type, std::span<const char>(data, std::size_t(length)), nullptr, linker);
}

int CWirelode::SendData(int type, std::shared_ptr<const std::vector<char>> data, void* linker)
{
    if (!data) {
        LOG4CPLUS_WARN_FMT(NetLog(), "Wirelode - CWirelode - SendData: type %d without a buffer refused", type);
        return 0;
    }
    if (data->size() > std::size_t(INT_MAX)) {
        // The receiver's callback takes the length as an int.
        LOG4CPLUS_WARN_FMT(NetLog(), "Wirelode - CWirelode - SendData: type %d of %zu bytes is too long for a message; refused", type,
                           data->size());
        return 0;
    }
    // The span is taken before `data` is moved from. Moving the shared_ptr hands over ownership
    // without moving the bytes, so the span stays valid.
    const std::span<const char> payload(data->data(), data->size());
    return SendMessage(type, payload, std::move(data), linker);
}

// Common end of both SendData overloads: a null `shared` means that the bytes of `copied` are to
// be copied. `linker` matters on a server and is ignored on a client. Returns 0 when refused here,
// otherwise the result of the role's SendMsg.
int CWirelode::SendMessage(int type, std::span<const char> copied, std::shared_ptr<const std::vector<char>> shared, void* linker)
{
    const std::size_t length = copied.size();
    if (IsImpulseType(type)) {
        // The receiver would take it for a heartbeat and never deliver it.
        LOG4CPLUS_WARN_FMT(NetLog(), "Wirelode - CWirelode - SendData: type %d is reserved for the heartbeat; refused", type);
        return 0;
    }
    // A message exactly as long as the bound passes: with a bound of 1000, 1000 bytes go out and
    // 1001 are refused.
    if (length > m_maxMessageBytes.load()) {
        LOG4CPLUS_WARN_FMT(NetLog(), "Wirelode - CWirelode - SendData: %zu bytes pass the message size bound of %zu; refused", length,
                           m_maxMessageBytes.load());
        return 0;
    }

    // Copied so that framing and sending run without m_roleLock, leaving DestroyServer and
    // DestroyClient free to take it.
    std::shared_ptr<CServer> server;
    std::shared_ptr<CClient> client;
    {
        std::shared_lock roles(m_roleLock);
        server = m_server;
        client = m_client;
    }
    const int state = m_state.load();
    // State and pointer are read separately and may disagree while a role is being replaced, so
    // both must fit before anything is framed.
    const bool toClient = state == NETSTATE_CONNECTED && client;
    const bool toServer = state == NETSTATE_SERVER_RUNNING && server;
    if (!toClient && !toServer)
        return 0;

    // Framed while copied: the payload is copied once, straight into the packets that go on the
    // wire, in a reused buffer for large messages. A shared payload is not copied at all.
    OutgoingMessage message =
        shared ? OutgoingMessage::Shared(type, std::move(shared)) : OutgoingMessage::Copied(type, copied, m_pool.get());
    return toClient ? client->SendMsg(std::move(message)) : server->SendMsg(linker, std::move(message));
}

// Values from 3 up are stored for later roles and applied to the current one. 1 and 2 are applied
// to the current role without being stored: at a 500 ms tick, 2 gives it a limit of 4, while
// GetImpulseInterval still reports the old value. 0 changes nothing.
void CWirelode::SetImpulseInterval(unsigned long seconds)
{
    if (seconds > 2)
        m_interval = seconds;
    if (seconds == 0)
        return;
    const int limit = ImpulseLimitFor(seconds);
    std::shared_lock roles(m_roleLock);
    if (m_server)
        m_server->SetImpulseLimit(limit);
    if (m_client && limit > 0)
        m_client->SetImpulseLimit(limit);
}

unsigned long CWirelode::GetImpulseInterval() const
{
    return m_interval.load();
}

// Counted in ticks, not seconds; 0 when there is no role.
int CWirelode::GetImpulseLimit() const
{
    std::shared_lock roles(m_roleLock);
    if (m_server)
        return m_server->GetImpulseLimit();
    if (m_client)
        return m_client->GetImpulseLimit();
    return 0;
}

int CWirelode::GetListenPort() const
{
    std::shared_lock roles(m_roleLock);
    return m_server ? m_server->ListenPort() : 0;
}

int CWirelode::GetLinkerCount() const
{
    std::shared_lock roles(m_roleLock);
    return m_server ? int(m_server->LinkerCount()) : 0;
}

QString CWirelode::GetLinkerAddress(void* linker) const
{
    std::shared_ptr<CServer> server;
    {
        std::shared_lock roles(m_roleLock);
        server = m_server;
    }
    if (!server || linker == nullptr)
        return QString();
    return QString::fromStdString(server->LinkerAddress(linker));
}

// Stored for SendMessage and for roles created later, then passed to the current role. With 0,
// SendMessage lets just empty messages through.
void CWirelode::SetMaxMessageSize(std::size_t bytes)
{
    m_maxMessageBytes = bytes;
    std::shared_lock roles(m_roleLock);
    if (m_server)
        m_server->SetMaxMessageBytes(bytes);
    if (m_client)
        m_client->SetMaxMessageBytes(bytes);
}

// Not checked in SendMessage; the value is handed to the role, now and when a new one is created.
void CWirelode::SetMaxSendQueueSize(std::size_t bytes)
{
    m_sendQueueBytes = bytes;
    std::shared_lock roles(m_roleLock);
    if (m_server)
        m_server->SetSendQueueBytes(bytes);
    if (m_client)
        m_client->SetSendQueueBytes(bytes);
}

void CWirelode::SetReceiveQueueLimit(std::size_t messages, std::size_t bytes)
{
    // A limit of 0 would stop reading for good before the first message.
    messages = std::max<std::size_t>(1, messages);
    bytes = std::max<std::size_t>(1, bytes);
    m_receiveQueueMessages = messages;
    m_receiveQueueBytes = bytes;
    std::shared_lock roles(m_roleLock);
    if (m_server)
        m_server->SetReceiveQueueLimit(messages, bytes);
    if (m_client)
        m_client->SetReceiveQueueLimit(messages, bytes);
}

void CWirelode::SetMaxLinkerCount(int count)
{
    // Negative counts become 0; a plain cast would turn -1 into the largest size_t.
    const std::size_t limit = count > 0 ? std::size_t(count) : 0;
    m_maxLinkers = limit;
    std::shared_lock roles(m_roleLock);
    if (m_server)
        m_server->SetMaxLinkers(limit);
}

// ---- message thread -------------------------------------------------------------------------

int CWirelode::StartGetMessageThread()
{
    // A thread that already runs is kept, so repeated calls are harmless. The wake-up below makes
    // it look for messages that were queued earlier.
    std::lock_guard lock(m_threadLock);
    if (!m_msgThread.joinable())
        m_msgThread = std::jthread([this](std::stop_token stop) { GetMessageThread(stop); });
    NotifyMessage();
    return 1;
}

// Waits until a receive callback under way has returned. Called on the message thread itself it
// would join itself, which is why the public operations check RefuseFromCallback first.
int CWirelode::StopGetMessageThread()
{
    std::lock_guard lock(m_threadLock);
    if (m_msgThread.joinable()) {
        // Also ends the wait in GetMessageThread at once, since that wait is given the stop token.
        m_msgThread.request_stop();
        m_msgThread.join();
        m_msgThread = std::jthread();
    }
    return 1;
}

void CWirelode::NotifyMessage()
{
    {
        // The flag is set under the lock so that a notification falling between the waiter's check
        // and its sleep is not lost. Several notifications merge into one flag, which is enough
        // because the thread drains everything on waking.
        std::lock_guard lock(m_msgLock);
        m_msgPending = true;
    }
    m_msgWake.notify_one();
}

void CWirelode::GetMessageThread(std::stop_token stop)
{
    while (!stop.stop_requested()) {
        {
            std::unique_lock lock(m_msgLock);
            // Woken at once by a new message; the interval only bounds how long a message can wait
            // should a wake-up be missed.
            m_msgWake.wait_for(lock, stop, m_settings.deliveryInterval, [this] { return m_msgPending; });
            // Cleared before draining: a message that arrives during the drain sets it again and
            // causes another pass. Clearing it afterwards could wipe out that signal.
            m_msgPending = false;
        }
        // Everything waiting is delivered on each pass: a burst must not fill the receive queues.
        while (!stop.stop_requested()) {
            // Stays false when an exception is caught below, so the thread goes back to waiting
            // instead of repeating the failure in a tight loop.
            bool delivered = false;
            try {
                // Read again for each message, so a change of role or state takes effect in the
                // middle of a burst.
                const int state = m_state.load();
                if (state == NETSTATE_SERVER_RUNNING)
                    delivered = AnalyServerMsg();
                else if (state == NETSTATE_CONNECTED || state == NETSTATE_DISCONNECTED)
                    delivered = AnalyClientMsg();
            } catch (const std::exception& e) {
                LOG4CPLUS_ERROR_FMT(NetLog(), "Wirelode - CWirelode - GetMessageThread: %s", e.what());
            }
            if (!delivered)
                break;
        }
    }
}

// Delivers at most one message. True tells GetMessageThread to ask again; false means nothing
// could be delivered now.
bool CWirelode::AnalyClientMsg()
{
    const Callbacks callbacks = GetCallbacks();
    if (!callbacks.recv) {
        // Limits the log to one line per period without a callback; the flag is reset once a
        // callback is found.
        if (!m_noCallbackLogged) {
            m_noCallbackLogged = true;
            LOG4CPLUS_DEBUG(NetLog(), "Wirelode - m_pRecFunc回调句柄为空");
        }
        return false;
    }
    m_noCallbackLogged = false;
    std::shared_ptr<CClient> client;
    {
        std::shared_lock roles(m_roleLock);
        client = m_client;
    }
    if (!client) {
        LOG4CPLUS_DEBUG(NetLog(), "Wirelode - CClient::GetReceiveMessage，实例句柄为空");
        return false;
    }
    sMessage message;
    if (!client->GetReceiveMessage(message))
        return false;
    // An exception from the callback costs that one message: it is logged, the buffer is still
    // given back and the message counts as delivered.
    try {
        CallbackScope scope(this);
        callbacks.recv(message.type, message.data.empty() ? nullptr : message.data.data(), int(message.data.size()), nullptr,
                       callbacks.user);
    } catch (...) {
        LOG4CPLUS_ERROR_FMT(NetLog(), "Wirelode - CWirelode - AnalyClientMsg: the receive callback threw on type %d", message.type);
    }
    // The buffer goes back for reuse here, so a callback that needs the bytes later has to copy
    // them.
    m_pool->Give(std::move(message.data));
    return true;
}

// The server counterpart of AnalyClientMsg: it also fetches the handle of the sending peer and
// passes it to the callback.
bool CWirelode::AnalyServerMsg()
{
    const Callbacks callbacks = GetCallbacks();
    if (!callbacks.recv)
        return false;  // messages stay queued until a callback is set
    std::shared_ptr<CServer> server;
    {
        std::shared_lock roles(m_roleLock);
        server = m_server;
    }
    if (!server)
        return false;
    sMessage message;
    void* handle = nullptr;
    if (!server->GetReceiveMessage(message, handle))
        return false;
    try {
        CallbackScope scope(this);
        callbacks.recv(message.type, message.data.empty() ? nullptr : message.data.data(), int(message.data.size()), handle,
                       callbacks.user);
    } catch (...) {
        LOG4CPLUS_ERROR_FMT(NetLog(), "Wirelode - CWirelode - AnalyServerMsg: the receive callback threw on type %d", message.type);
    }
    m_pool->Give(std::move(message.data));
    return true;
}

// ---- events ---------------------------------------------------------------------------------

void CWirelode::ReceiveException(sException event, void* user)
{
    // `user` is the object pointer that StartServer and Connect gave to the role, which lets this
    // static function find its way back to the object.
    if (user != nullptr && event.source == 1)
        static_cast<CWirelode*>(user)->AnalyAutoException(event);
}

// Updates m_state before calling the user, so that code inside the event already sees the new
// state; a SendData from inside event 8, for example, finds the client connected. Events 1, 2 and
// 6 concern a single peer and leave the state alone.
void CWirelode::AnalyAutoException(sException event)
{
    switch (event.type) {
    case NETEXC_LINKER_ACCEPTED:
    case NETEXC_LINKER_GONE:
    case NETEXC_RESERVED_6:
        break;
    case NETEXC_SERVER_STOPPED:
        m_state = NETSTATE_SERVER_STOPPED;
        break;
    case NETEXC_DISCONNECTED:
    case NETEXC_IMPULSE_TIMEOUT:
    case NETEXC_CONNECT_FAILED:
    case NETEXC_CONNECT_TIMEOUT:
        m_state = NETSTATE_DISCONNECTED;
        NotifyMessage();  // whole messages received before the loss are still delivered
        break;
    case NETEXC_CONNECTED:
        m_state = NETSTATE_CONNECTED;
        break;
    default:
        return;  // 5 and unknown numbers never reach the user
    }
    const Callbacks callbacks = GetCallbacks();
    if (!callbacks.exception)
        return;
    // Keeps an exception of the user from unwinding into the thread that raised the event.
    try {
        // While this scope lives, Connect, Disconnect, StartServer and StopServer on this object
        // return 0 on this thread. A reconnect in answer to event 4 must therefore be started from
        // another thread or after the callback has returned.
        CallbackScope scope(this);
        callbacks.exception(event.type, event.handle, callbacks.user);
    } catch (...) {
        LOG4CPLUS_ERROR_FMT(NetLog(), "Wirelode - CWirelode - AnalyAutoException: the event callback threw on event %d", event.type);
    }
}
