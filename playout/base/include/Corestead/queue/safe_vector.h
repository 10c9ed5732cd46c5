#pragma once
// A locked FIFO queue of messages with a private pool of message blocks, so that the link's 10 ms
// loops allocate nothing in the steady state. Every operation takes the queue's own lock and holds
// no other; any thread may call any operation. Messages handed to push_back belong to the queue
// from then on; they must come from this queue's NewMsg.
#include <boost/pool/object_pool.hpp>

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <new>
#include <stop_token>

template <class T>
class safe_vector {
public:
    // Messages a queue holds at most unless told otherwise: far more than a full list resend, and a
    // bound on what a peer that floods the link, or a reader that stalls, can make this process hold
    // (about 130 MB of link messages).
    static constexpr std::size_t kDefaultLimit = 65536;

    safe_vector() : m_pool(32, 1024) {}
    ~safe_vector() { clear(); }
    safe_vector(const safe_vector&) = delete;
    safe_vector& operator=(const safe_vector&) = delete;

    // A fresh message from the pool; nullptr when memory is exhausted. The caller fills it and hands
    // it to push_back, or back through Discard.
    T* NewMsg()
    {
        std::lock_guard lock(m_lock);
        try {
            return m_pool.construct();
        } catch (...) {  // construct returns null on exhaustion; a throwing T counts the same
            return nullptr;
        }
    }

    // Returns a message from NewMsg that was never queued to the pool.
    void Discard(T* msg)
    {
        std::lock_guard lock(m_lock);
        if (msg != nullptr && m_pool.is_from(msg))
            m_pool.destroy(msg);
    }

    // Appends a message taken from this queue's NewMsg; false (and nothing queued: the caller still
    // owns the message and hands it back through Discard) for a null or foreign pointer, or when the
    // queue already holds its limit.
    bool push_back(T* msg)
    {
        {
            std::lock_guard lock(m_lock);
            if (msg == nullptr || !m_pool.is_from(msg) || m_items.size() >= m_limit)
                return false;
            m_items.push_back(msg);
        }
        m_filled.notify_all();
        return true;
    }

    // Waits until the queue holds a message (true) or `stop` is requested (false), so a reader
    // that empties the queue sleeps while nothing comes instead of looking every few milliseconds.
    bool wait_filled(std::stop_token stop)
    {
        std::unique_lock lock(m_lock);
        return m_filled.wait(lock, stop, [this] { return !m_items.empty(); });
    }

    // Copies the first message into `out`, removes it and returns its block to the pool; false when
    // the queue is empty.
    bool pop_front(T& out)
    {
        std::lock_guard lock(m_lock);
        if (m_items.empty())
            return false;
        T* first = m_items.front();
        m_items.pop_front();
        out = *first;
        m_pool.destroy(first);
        return true;
    }

    // Destroys the message at `position` (0 is the first); nothing when out of range.
    void erase(std::size_t position)
    {
        std::lock_guard lock(m_lock);
        if (position >= m_items.size())
            return;
        T* msg = m_items[position];
        m_items.erase(m_items.begin() + static_cast<std::ptrdiff_t>(position));
        m_pool.destroy(msg);
    }

    void clear()
    {
        std::lock_guard lock(m_lock);
        for (T* msg : m_items)
            m_pool.destroy(msg);
        m_items.clear();
    }

    std::size_t size() const
    {
        std::lock_guard lock(m_lock);
        return m_items.size();
    }

    bool empty() const { return size() == 0; }

    void set_limit(std::size_t limit)
    {
        std::lock_guard lock(m_lock);
        m_limit = limit;
    }
    std::size_t limit() const
    {
        std::lock_guard lock(m_lock);
        return m_limit;
    }

private:
    mutable std::mutex m_lock;
    std::condition_variable_any m_filled;  // signalled by push_back
    std::size_t m_limit = kDefaultLimit;
    std::deque<T*> m_items;          // guarded by m_lock
    boost::object_pool<T> m_pool;    // guarded by m_lock; grows in chunks of at most 1024 blocks
};
