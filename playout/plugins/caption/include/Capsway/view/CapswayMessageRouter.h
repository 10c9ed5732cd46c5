#pragma once
// The playlist's caption messages on their way to the panel: the plug-in frame's _DocProc runs on
// the sender's thread (an engine worker) and must neither touch the panel nor hold the sender up,
// so each message is copied (texts into a fixed array, nothing on the heap that a handler must
// free) and queued as a call onto the panel's thread. Messages before the panel is set, or after
// it is cleared, are dropped.
#include "Capsway/view/CapswayViewRules.h"

#include <QObject>

#include <atomic>

namespace capsway {

// What the panel does with the messages; called on its own (GUI) thread.
class ICapswayMessageTarget {
public:
    virtual ~ICapswayMessageTarget() = default;
    virtual void OnProgramName(const CapswayText& text) = 0;
    virtual void OnOpenCgFile(const CapswayText& path) = 0;
    virtual void OnClearCgFile() = 0;
    virtual void OnCountDown(long seconds, long start) = 0;
};

class CapswayMessageRouter {
public:
    // context: the target's QObject (the call runs on its thread, and is dropped if it is gone).
    // Set once the target is ready; null stops routing. Any thread.
    void SetTarget(ICapswayMessageTarget* target, QObject* context);
    // _DocProc's body, on the sender's thread; always 0.
    int Route(int id, long wParam, long lParam);

private:
    std::atomic<ICapswayMessageTarget*> m_target{nullptr};
    std::atomic<QObject*> m_context{nullptr};
};

}  // namespace capsway
