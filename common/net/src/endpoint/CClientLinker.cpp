/*
 * Serves one accepted connection on the server side, feeding its bodies and parts to an inbox and
 * its ticks to a heartbeat, and telling the server about new messages, loss or expiry by handle.
 * Attach connects it to the transport's callbacks, and Open starts the heartbeat and reading once
 * the greeting phase is over. m_phase settles the race between Open and a stream that ends during
 * the greeting.
 */
#include "endpoint/CClientLinker.h"

#include "endpoint/CServer.h"
#include "Log.h"

#include <string>

namespace wirelode {

// The inbox name is built from m_transport because the parameter has been moved from, so
// m_transport must be declared ahead of m_inbox. The server is held by reference and must outlive
// this object.
CClientLinker::CClientLinker(std::shared_ptr<CBoostClientLinker> transport, void* handle, CServer& server,
                             const Settings& settings, int impulseLimit, BufferPool* pool)
    : m_transport(std::move(transport)),
      m_handle(handle),
      m_server(server),
      m_tick(settings.impulseTick),
      // Its refusals name the peer's address: they are what an operator looks for after a drop.
      m_inbox(settings, m_transport->Name() + " from " + m_transport->RemoteAddress() + ":" + std::to_string(m_transport->RemotePort()),
              pool),
      m_impulse(impulseLimit)
{
    // Held weakly, so the inbox's callback does not keep the transport alive.
    m_inbox.SetRoomFunction([transport = std::weak_ptr<CBoostClientLinker>(m_transport)] {
        if (const auto t = transport.lock())
            t->ResumeReading();
    });
}

void CClientLinker::Attach()
{
    // Cannot move into the constructor: weak_from_this is empty until a shared_ptr owns the
    // object.
    m_transport->SetHandler(weak_from_this());
}

void CClientLinker::Open()
{
    Phase expected = Phase::Greeting;
    // Open and OnStreamEnded both try to leave Greeting, and only one can succeed. If Open wins, a
    // later end is reported by OnStreamEnded; if it loses, the report falls to Open. The strong
    // form matters, as a spurious failure would report a live connection as gone. Call Open once:
    // a second call would find the phase already changed and do the same.
    if (!m_phase.compare_exchange_strong(expected, Phase::Open)) {
        // A write of the greeting failed (the peer had gone already). Nothing will read or beat
        // for this connection again, so only this report removes it.
        m_server.OnLinkerGone(m_handle);
        return;
    }
    m_impulse.Start();
    m_transport->StartReading();
    m_transport->StartImpulse(m_tick);
}

void CClientLinker::Close()
{
    m_impulse.Stop();
    m_transport->Close();
}

bool CClientLinker::OnBody(std::span<const char> body)
{
    return OnOutcome(m_inbox.OnBody(body, m_impulse));
}

bool CClientLinker::OnPartInPlace(int partIndex, int type, std::size_t offset, std::size_t bytes)
{
    return OnOutcome(m_inbox.OnPartInPlace(partIndex, type, offset, bytes, m_impulse));
}

bool CClientLinker::OnOutcome(Inbox::Outcome outcome)
{
    switch (outcome) {
    case Inbox::Outcome::Nothing:
        return true;
    case Inbox::Outcome::Queued:
        // Only a signal; the message itself stays in m_inbox until it is taken.
        m_server.NotifyMessage();
        return true;
    case Inbox::Outcome::Bad:
        break;
    }
    return false;
}

void CClientLinker::OnStreamEnded(StreamEnd why)
{
    // Stopped in either phase, even when the report is left to Open.
    m_impulse.Stop();
    LOG4CPLUS_DEBUG_FMT(NetLog(), "Wirelode - CBoostClientLinker - notify_parent:回调,Handle%llu (%s)", HandleNumber(m_handle),
                        why == StreamEnd::EndOfStream ? "closed by the peer"
                        : why == StreamEnd::WriteError ? "write error"
                                                        : "bad data");
    Phase expected = Phase::Greeting;
    if (m_phase.compare_exchange_strong(expected, Phase::EndedWhileGreeting))
        return;  // Open reports it, after the owner's event 1
    m_server.OnLinkerGone(m_handle);
}

void CClientLinker::OnImpulseTick()
{
    int type = 0;
    switch (m_impulse.OnTick(type)) {
    case CImpulseSender::TickOutcome::Idle:
        return;
    case CImpulseSender::TickOutcome::Send:
        m_transport->Send(OutgoingMessage{BuildImpulsePacket(type)});
        return;
    case CImpulseSender::TickOutcome::Expired:
        LOG4CPLUS_DEBUG_FMT(NetLog(), "Wirelode - CBoostClientLinker - Impulse_Timeout begin, Handle%llu", HandleNumber(m_handle));
        // The transport is not closed here; the server is only given the handle of the silent
        // peer.
        m_server.OnLinkerExpired(m_handle);
        return;
    }
}

}  // namespace wirelode
