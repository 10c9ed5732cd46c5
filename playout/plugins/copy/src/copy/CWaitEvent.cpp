/*
 * Wakes a waiting thread through a flag that a successful wait resets, with m_lock guarding all
 * state. Create must come before Set and WaitAndReset.
 */
#include "Dupliq/copy/CWaitEvent.h"

#include <chrono>

int CWaitEvent::Create()
{
    std::lock_guard lock(m_lock);
    if (m_created)
        return 2;
    m_created = true;
    m_set = false;
    return 0;
}

int CWaitEvent::Close()
{
    std::lock_guard lock(m_lock);
    if (!m_created)
        return -1;
    m_created = false;
    m_set = false;
    m_changed.notify_all();
    return 0;
}

int CWaitEvent::Set()
{
    std::lock_guard lock(m_lock);
    if (!m_created)
        return -1;
    m_set = true;
    m_changed.notify_all();
    return 0;
}

int CWaitEvent::WaitAndReset(int milliseconds)
{
    std::unique_lock lock(m_lock);
    if (!m_created)
        return 2;
    // Close also satisfies the wait, so m_created is tested again afterwards; a closed event and a
    // timeout both give 2.
    const auto ready = [this] { return m_set || !m_created; };
    if (milliseconds < 0)
        m_changed.wait(lock, ready);
    else if (!m_changed.wait_for(lock, std::chrono::milliseconds(milliseconds), ready))
        return 2;
    if (!m_created)
        return 2;
    m_set = false;
    return 0;
}

bool CWaitEvent::IsCreated() const
{
    std::lock_guard lock(m_lock);
    return m_created;
}
