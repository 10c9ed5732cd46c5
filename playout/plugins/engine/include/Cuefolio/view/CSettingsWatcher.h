#pragma once
// The view's settings watcher: an owned thread waiting on the host's play-options event (the
// settings library sets it after changing play options). On each signal it has the grid reapply
// its column visibility, hands a changed loop flag to the engine (which re-evaluates the list)
// and to the host's loop state, and copies the two recovery options when they differ.
//
// Threads: Start/StopWatcher on the GUI thread; the targets are called on the watcher thread. The
// host owns its event, so nothing is closed here.
#include "PlatformOs/Event.h"

#include <functional>
#include <thread>

namespace playout::view {

struct WatchedFlags {
    bool loop = false;
    bool returnedByCounter = false;
    bool bestRecoveryPoint = false;
};

// What the watcher touches of the engine.
class IWatcherEngine {
public:
    virtual ~IWatcherEngine() = default;
    virtual bool GetLoop() = 0;  // m_bLoop
    // m_bLoop = loop, then DealListChange (102, row 0, waiting item refreshed, empty path) under the
    // engine's list lock.
    virtual void SetLoopAndRefresh(bool loop) = 0;
    virtual bool GetReturnedByCounter() = 0;
    virtual void SetReturnedByCounter(bool value) = 0;
    virtual bool GetBestRecoveryPoint() = 0;
    virtual void SetBestRecoveryPoint(bool value) = 0;
};

struct WatcherTargets {
    platform::Event* event = nullptr;           // the host's play-options event
    std::function<WatchedFlags()> readFlags;    // the host's flags, read under m_csConfig
    std::function<void()> postColumns;          // grid message 15
    std::function<void(int loop)> updateLoopState;  // CDCBaseOutFrame::UpdateLoopState
    IWatcherEngine* engine = nullptr;
};

class CSettingsWatcher {
public:
    explicit CSettingsWatcher(WatcherTargets targets);
    ~CSettingsWatcher();
    CSettingsWatcher(const CSettingsWatcher&) = delete;
    CSettingsWatcher& operator=(const CSettingsWatcher&) = delete;

    void Start();
    // Stops and joins the thread, also while it waits on the event.
    void StopWatcher();
    // Applies one signal's worth of changes (the thread's body; tests call it directly).
    void ApplySettings();

private:
    void Run(std::stop_token stop);

    WatcherTargets m_targets;
    std::jthread m_thread;  // last: stopped first
};

}  // namespace playout::view
