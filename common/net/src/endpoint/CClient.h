#pragma once
// The client side of one CWirelode: one connection to a server, its receive side and its heartbeat.
//
// Whole messages received before the connection ended are kept for delivery until the next
// connection attempt or Disconnect; only a message still being joined is lost with the connection.
//
// SetIPAndPort, Reconnect, Disconnect: the owner's thread, never an I/O thread. SendMsg,
// GetReceiveMessage and the getters: any thread. Events reach the sink on the I/O threads.
#include "stream/CBoostClient.h"
#include "endpoint/CImpulseSender.h"
#include "receive/Inbox.h"
#include "Wirelode/CWirelode.h"

#include <atomic>
#include <functional>
#include <memory>

namespace wirelode {

using EventSink = void (*)(sException event, void* user);

class CClient final : public IStreamHandler, public std::enable_shared_from_this<CClient> {
public:
    // Use Create: the transport holds the client weakly.
    static std::shared_ptr<CClient> Create(const Settings& settings, std::shared_ptr<BufferPool> pool, EventSink sink, void* user,
                                           std::function<void()> onMessage);
    ~CClient() override;

    void SetIPAndPort(int port, std::string address);
    // 0 when not connected or the send queue is full, else 1.
    int SendMsg(OutgoingMessage&& message);
    // Drops what is waiting and starts a new connection attempt.
    void Reconnect();
    // Ends the connection or the attempt; no event. What is waiting is dropped.
    void Disconnect();
    bool GetReceiveMessage(sMessage& out) { return m_inbox.Take(out); }
    void ClearReceiveQueue() { m_inbox.Clear(); }

    void SetImpulseLimit(int ticks) { m_impulse.SetLimit(ticks); }
    int GetImpulseLimit() const { return m_impulse.GetLimit(); }
    void SetMaxMessageBytes(std::size_t bytes) { m_inbox.SetMaxMessageBytes(bytes); }
    void SetSendQueueBytes(std::size_t bytes) { m_sendQueueBytes = bytes; }
    void SetReceiveQueueLimit(std::size_t messages, std::size_t bytes) { m_inbox.SetQueueLimit(messages, bytes); }

    bool OnBody(std::span<const char> body) override;
    void OnStreamEnded(StreamEnd why) override;
    void OnImpulseTick() override;
    bool CanRead() override { return !m_inbox.PauseIfFull(); }
    std::vector<char> LendPartBuffer(std::size_t room, std::size_t& joined) override { return m_inbox.LendPartBuffer(room, joined); }
    void ReturnPartBuffer(std::vector<char>&& buffer) override { m_inbox.ReturnPartBuffer(std::move(buffer)); }
    bool OnPartInPlace(int partIndex, int type, std::size_t offset, std::size_t bytes) override;

private:
    bool OnOutcome(Inbox::Outcome outcome);  // strand only: what a new body or part means
    struct PrivateTag {};

public:
    CClient(PrivateTag, const Settings& settings, std::shared_ptr<BufferPool> pool, EventSink sink, void* user,
            std::function<void()> onMessage);

private:
    void OnTransportEvent(int type);
    void Raise(int type);

    const Settings m_settings;
    const EventSink m_sink;
    void* const m_user;
    const std::function<void()> m_onMessage;
    std::atomic<bool> m_connected{false};
    std::atomic<std::size_t> m_sendQueueBytes;
    const std::shared_ptr<BufferPool> m_pool;

    Inbox m_inbox;
    CImpulseSender m_impulse;
    CBoostClient m_transport;
};

}  // namespace wirelode
