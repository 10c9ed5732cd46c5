#pragma once
// A mutex that lends its waiter's priority to its holder (POSIX priority inheritance). The page
// generation thread runs real-time where the process may, and a few locks it takes are also held,
// briefly, by workers of normal priority; with a plain mutex such a worker preempted by the
// machine's other work while holding the lock stalls the generation thread for a scheduler slice
// or more (frames lost on a busy machine). Uncontended it costs what std::mutex costs. Meets the
// standard Lockable requirements (std::lock_guard, std::unique_lock).
#include <pthread.h>

#include <system_error>

namespace figmora {

namespace detail {

// Recursive: a holder may lock it again, and must unlock it as often.
template <bool Recursive>
class BasicPriorityInheritingMutex {
public:
    BasicPriorityInheritingMutex()
    {
        pthread_mutexattr_t attr;
        pthread_mutexattr_init(&attr);
        if constexpr (Recursive)
            pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_RECURSIVE);
        // Refused where the system has no such mutexes: a plain one then, as std::mutex is.
        pthread_mutexattr_setprotocol(&attr, PTHREAD_PRIO_INHERIT);
        int rc = pthread_mutex_init(&m_mutex, &attr);
        if (rc != 0) {
            pthread_mutexattr_setprotocol(&attr, PTHREAD_PRIO_NONE);
            rc = pthread_mutex_init(&m_mutex, &attr);
        }
        pthread_mutexattr_destroy(&attr);
        if (rc != 0)
            throw std::system_error(rc, std::generic_category(), "mutex");
    }
    ~BasicPriorityInheritingMutex() { pthread_mutex_destroy(&m_mutex); }
    BasicPriorityInheritingMutex(const BasicPriorityInheritingMutex&) = delete;
    BasicPriorityInheritingMutex& operator=(const BasicPriorityInheritingMutex&) = delete;

    void lock()
    {
        const int rc = pthread_mutex_lock(&m_mutex);
        if (rc != 0)
            throw std::system_error(rc, std::generic_category(), "mutex lock");
    }
    bool try_lock() { return pthread_mutex_trylock(&m_mutex) == 0; }
    void unlock() { pthread_mutex_unlock(&m_mutex); }

private:
    pthread_mutex_t m_mutex;
};

}  // namespace detail

class PriorityInheritingMutex : public detail::BasicPriorityInheritingMutex<false> {};
// For a lock its holder takes again inside (a text's drawing calling back into its owner).
class PriorityInheritingRecursiveMutex : public detail::BasicPriorityInheritingMutex<true> {};

}  // namespace figmora
