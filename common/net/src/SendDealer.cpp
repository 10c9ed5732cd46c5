/*
 * Passes messages to the hand-over function in the order they were submitted, framing the ones
 * that need splitting on its own thread. Submit either frames and hands over at once or queues for
 * Run, and m_lock, m_queue and m_busy together decide which. Messages that need parts wait in the
 * queue until Start has been called.
 */
#include "SendDealer.h"

#include "Log.h"
#include "Wirelode/PacketFormat.h"

namespace wirelode {

SendDealer::SendDealer(std::string name, HandOverFn handOver) : m_name(std::move(name)), m_handOver(std::move(handOver)) {}

SendDealer::~SendDealer()
{
    Stop();
}

void SendDealer::Start()
{
    if (m_thread.joinable())
        return;
    m_thread = std::jthread([this](std::stop_token stop) { Run(stop); });
}

void SendDealer::Stop()
{
    if (m_thread.joinable()) {
        m_thread.request_stop();
        m_thread.join();
        m_thread = std::jthread();
    }
    // After the join, so no thread is still taking from the queue.
    Clear();
}

bool SendDealer::Submit(sMessage&& message)
{
    std::unique_lock lock(m_lock);
    // An empty queue is not enough: Run may have popped a message and still be framing it without
    // the lock. m_busy covers that gap, so a small message cannot overtake it.
    if ((message.framed || !NeedsParts(message.data.size())) && m_queue.empty() && !m_busy) {
        void* handle = message.handle;
        return m_handOver(handle, FrameMessage(std::move(message)));
    }
    m_queuedBytes += message.data.size();
    m_queue.push_back(std::move(message));
    lock.unlock();
    m_wake.notify_one();
    return true;
}

void SendDealer::Clear()
{
    std::lock_guard lock(m_lock);
    m_queue.clear();
    m_queuedBytes = 0;
}

std::size_t SendDealer::QueuedBytes() const
{
    std::lock_guard lock(m_lock);
    return m_queuedBytes;
}

void SendDealer::Run(std::stop_token stop)
{
    while (!stop.stop_requested()) {
        sMessage message;
        {
            std::unique_lock lock(m_lock);
            // False only when a stop is requested and the queue is empty.
            if (!m_wake.wait(lock, stop, [this] { return !m_queue.empty(); }))
                return;
            message = std::move(m_queue.front());
            m_queue.pop_front();
            m_queuedBytes -= message.data.size();
            m_busy = true;
        }
        try {
            void* handle = message.handle;
            // Framed outside the lock so that Submit is not held up by it. m_busy is then cleared
            // under the same lock as the hand-over, leaving no moment for another message to slip
            // in between.
            OutgoingMessage framed = FrameMessage(std::move(message));
            std::lock_guard lock(m_lock);
            m_busy = false;
            if (!m_handOver(handle, std::move(framed)))
                LOG4CPLUS_DEBUG_FMT(NetLog(), "Wirelode - %s - SendMsgDealer: connection %llu is gone, message released",
                                    m_name.c_str(), HandleNumber(handle));
        } catch (const std::exception& e) {
            // Unwinding has already released any lock taken in the try block, so locking again
            // cannot deadlock. Leaving m_busy set would force every later message through the
            // queue.
            std::lock_guard lock(m_lock);
            m_busy = false;
            LOG4CPLUS_ERROR_FMT(NetLog(), "Wirelode - %s - SendMsgDealer: %s", m_name.c_str(), e.what());
        }
    }
}

}  // namespace wirelode
