#pragma once
// One peer accepted by a CServer: its transport, its receive side and its heartbeat. Created on an
// I/O thread when the peer is accepted; removed from its server when the peer is lost or closed.
//
// Open, Send, Close and the getters: any thread. The IStreamHandler methods run on the peer's strand.
#include "stream/CBoostStream.h"
#include "endpoint/CImpulseSender.h"
#include "receive/Inbox.h"

#include <atomic>
#include <memory>

namespace wirelode {

class CServer;

class CClientLinker final : public IStreamHandler, public std::enable_shared_from_this<CClientLinker> {
public:
    CClientLinker(std::shared_ptr<CBoostClientLinker> transport, void* handle, CServer& server, const Settings& settings,
                  int impulseLimit, BufferPool* pool);

    // Attaches this peer to its transport, so that a failure of any write (a greeting sent from
    // the owner's event 1 included) is seen. Before the owner hears of the peer.
    void Attach();
    // After the owner's event 1 has returned: starts reading and the heartbeat, or, when the
    // connection already ended meanwhile, reports that loss now. The owner hears of a loss only
    // after its event 1, so it never forgets a peer before it has listed it.
    void Open();
    void* Handle() const noexcept { return m_handle; }
    bool Send(OutgoingMessage&& message) { return m_transport->Send(std::move(message)); }
    bool IsClosed() const noexcept { return m_transport->IsClosed(); }
    const std::string& RemoteAddress() const noexcept { return m_transport->RemoteAddress(); }
    std::size_t QueuedBytes() const { return m_transport->QueuedBytes(); }
    // Closes the connection without an event.
    void Close();
    Inbox& GetInbox() noexcept { return m_inbox; }
    const CImpulseSender& GetImpulse() const noexcept { return m_impulse; }

    bool OnBody(std::span<const char> body) override;
    void OnStreamEnded(StreamEnd why) override;
    void OnImpulseTick() override;
    bool CanRead() override { return !m_inbox.PauseIfFull(); }
    std::vector<char> LendPartBuffer(std::size_t room, std::size_t& joined) override { return m_inbox.LendPartBuffer(room, joined); }
    void ReturnPartBuffer(std::vector<char>&& buffer) override { m_inbox.ReturnPartBuffer(std::move(buffer)); }
    bool OnPartInPlace(int partIndex, int type, std::size_t offset, std::size_t bytes) override;

private:
    bool OnOutcome(Inbox::Outcome outcome);  // strand only: what a new body or part means
    const std::shared_ptr<CBoostClientLinker> m_transport;
    void* const m_handle;
    CServer& m_server;
    const std::chrono::milliseconds m_tick;
    Inbox m_inbox;
    CImpulseSender m_impulse;
    // Greeting until Open; a loss seen while greeting is held back until then.
    enum class Phase { Greeting, Open, EndedWhileGreeting };
    std::atomic<Phase> m_phase{Phase::Greeting};
};

}  // namespace wirelode
