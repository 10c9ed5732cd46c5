#pragma once
// The way from a plug-in frame's _DocProc (any thread) to its view (GUI thread): values are copied
// into a queued call, and nothing passes before the frame has opened the gate (the end of Load) or
// after it has closed it (UnLoad, or the view's destruction). Closing waits for a call that is
// passing at that moment, so the view is never reached once Close has returned.
#include <QMetaObject>
#include <QObject>

#include <mutex>
#include <utility>

namespace peek {

template <class View>
class ViewGate {
public:
    void Open(View* view)
    {
        std::lock_guard lock(m_mutex);
        m_view = view;
    }
    void Close()
    {
        std::lock_guard lock(m_mutex);
        m_view = nullptr;
    }
    bool IsOpen()
    {
        std::lock_guard lock(m_mutex);
        return m_view != nullptr;
    }
    // Queues work(view) to the view's thread; false when the gate is closed. A call still queued
    // when the view goes is dropped with it.
    template <class Work>
    bool Post(Work&& work)
    {
        std::lock_guard lock(m_mutex);
        if (m_view == nullptr)
            return false;
        View* view = m_view;
        return QMetaObject::invokeMethod(
            view, [view, work = std::forward<Work>(work)]() mutable { work(*view); }, Qt::QueuedConnection);
    }
    // Runs work(view) on the calling thread under the gate (for what the view keeps atomic).
    template <class Work>
    bool Run(Work&& work)
    {
        std::lock_guard lock(m_mutex);
        if (m_view == nullptr)
            return false;
        work(*m_view);
        return true;
    }

private:
    std::mutex m_mutex;
    View* m_view = nullptr;
};

}  // namespace peek
