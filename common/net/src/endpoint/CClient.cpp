/*
 * Joins one client connection's transport, inbox and heartbeat, and reports changes to the owner's
 * sink. Received bodies and parts go through m_inbox, which also gets the heartbeat state, and a
 * queued message triggers m_onMessage. Outgoing messages pass the m_connected and queue size
 * checks before they reach m_transport. m_connected becomes true only on the transport's connected
 * event, and is cleared on disconnect, reconnect, failure or heartbeat expiry.
 */
#include "endpoint/CClient.h"

#include "Log.h"

namespace wirelode {

std::shared_ptr<CClient> CClient::Create(const Settings& settings, std::shared_ptr<BufferPool> pool, EventSink sink, void* user,
                                         std::function<void()> onMessage)
{
    auto client = std::make_shared<CClient>(PrivateTag{}, settings, std::move(pool), sink, user, std::move(onMessage));
    // The client owns the transport and inbox that store these callbacks. Capturing a shared_ptr
    // would form a cycle and the client would never be destroyed; with a weak one, a late callback
    // finds nothing and does nothing.
    std::weak_ptr<CClient> weak = client;
    client->m_transport.SetHandlers(weak, [weak](int type) {
        if (const auto self = weak.lock())
            self->OnTransportEvent(type);
    });
    client->m_inbox.SetRoomFunction([weak] {
        if (const auto self = weak.lock())
            self->m_transport.ResumeReading();
    });
    return client;
}

// m_inbox borrows a raw pool pointer, so m_pool must stay declared before it: members are
// initialised in declaration order and destroyed in reverse.
CClient::CClient(PrivateTag, const Settings& settings, std::shared_ptr<BufferPool> pool, EventSink sink, void* user,
                 std::function<void()> onMessage)
    : m_settings(settings),
      m_sink(sink),
      m_user(user),
      m_onMessage(std::move(onMessage)),
      m_sendQueueBytes(settings.sendQueueBytes),
      m_pool(std::move(pool)),
      m_inbox(settings, "Client", m_pool.get()),
      m_transport(settings.connectTimeout, "CBoostClient", m_pool)
{
}

CClient::~CClient()
{
    m_transport.Close();
}

void CClient::SetIPAndPort(int port, std::string address)
{
    m_transport.SetIPAndPort(port, std::move(address));
}

void CClient::Raise(int type)
{
    sException event;
    event.source = 1;
    event.type = type;
    if (m_sink)
        m_sink(event, m_user);
}

void CClient::Reconnect()
{
    // Cleared first, so SendMsg refuses new messages until the next connected event.
    m_connected = false;
    m_impulse.Stop();
    m_inbox.Clear();
    m_transport.Start();
}

void CClient::Disconnect()
{
    m_connected = false;
    m_impulse.Stop();
    m_transport.Close();
    // Cleared after the close, so that messages queued up to that point are dropped too.
    m_inbox.Clear();
}

int CClient::SendMsg(OutgoingMessage&& message)
{
    if (!m_connected)
        return 0;
    const std::size_t queued = m_transport.QueuedBytes();
    // Reaching the limit exactly is allowed: with a limit of 1000 and 900 bytes queued, a message
    // of 100 is accepted and one of 101 is refused.
    if (queued + message.WireBytes() > m_sendQueueBytes.load()) {
        LOG4CPLUS_WARN_FMT(NetLog(), "Wirelode - Client - SendMsg: %zu bytes wait already; message of %zu bytes refused", queued,
                           message.WireBytes());
        return 0;
    }
    return m_transport.Send(std::move(message)) ? 1 : 0;
}

void CClient::OnTransportEvent(int type)
{
    if (type == NETEXC_CONNECTED) {
        // The heartbeat state is started before the ticks that use it, and m_connected is set
        // before Raise, so the sink can already send while it handles the connected event.
        m_impulse.Start();
        m_transport.StartImpulse(m_settings.impulseTick);
        m_connected = true;
    } else {
        m_connected = false;
        m_impulse.Stop();
    }
    Raise(type);
}

bool CClient::OnBody(std::span<const char> body)
{
    return OnOutcome(m_inbox.OnBody(body, m_impulse));
}

bool CClient::OnPartInPlace(int partIndex, int type, std::size_t offset, std::size_t bytes)
{
    return OnOutcome(m_inbox.OnPartInPlace(partIndex, type, offset, bytes, m_impulse));
}

// False marks the body or part as bad for the stream that delivered it. m_onMessage runs only for
// a complete message that was queued, not for heartbeats or parts still being joined.
bool CClient::OnOutcome(Inbox::Outcome outcome)
{
    switch (outcome) {
    case Inbox::Outcome::Nothing:
        return true;
    case Inbox::Outcome::Queued:
        if (m_onMessage)
            m_onMessage();
        return true;
    case Inbox::Outcome::Bad:
        break;
    }
    return false;
}

void CClient::OnStreamEnded(StreamEnd why)
{
    // Sending is switched off before the event, so a sink reacting to NETEXC_DISCONNECTED already
    // gets 0 from SendMsg.
    m_connected = false;
    m_impulse.Stop();
    LOG4CPLUS_DEBUG_FMT(NetLog(), "Wirelode - CBoostClient - connection ended, port:%d (%s)", m_transport.GetServerPort(),
                        why == StreamEnd::EndOfStream ? "closed by the server"
                        : why == StreamEnd::WriteError ? "write error"
                                                        : "bad data");
    Raise(NETEXC_DISCONNECTED);
}

void CClient::OnImpulseTick()
{
    int type = 0;
    switch (m_impulse.OnTick(type)) {
    case CImpulseSender::TickOutcome::Idle:
        return;
    case CImpulseSender::TickOutcome::Send:
        // Goes straight to the transport, so a send queue at its limit does not make SendMsg's
        // check refuse the heartbeat.
        m_transport.Send(OutgoingMessage{BuildImpulsePacket(type)});
        return;
    case CImpulseSender::TickOutcome::Expired:
        // Closed before the owner hears of it: when event 7 arrives, sending already fails.
        m_connected = false;
        m_transport.Impulse_Timeout();
        Raise(NETEXC_IMPULSE_TIMEOUT);
        return;
    }
}

}  // namespace wirelode
