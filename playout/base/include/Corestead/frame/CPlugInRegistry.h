#pragma once
// The host frame's plug-in registry: plug-ins keyed by system name (their file name, "Cuefolio.dll"),
// ordered by ordinal string comparison, with message routing and an unloading order in which no
// thread can reach a plug-in that is being or has been unloaded.
//
// An entry is registered (it routes to its plug-in) or cleared (its plug-in was unloaded; the key
// stays, routing to it succeeds and calls nothing). Entries are never removed by unloading.
//
// Threads: Add, UnloadAll and OfferEvent on the GUI thread; Dispatch, Find and the queries from any
// thread. The registry lock is held only to read or change entries, never while a plug-in runs.
#include "Corestead/frame/CDCBaseInFrame.h"

#include <QString>
#include <QStringList>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <vector>

class CPlugInRegistry {
public:
    // Receives failures of plug-in calls (tag, text) so that the owner can log them.
    using ErrorSink = std::function<void(const QString& tag, const QString& text)>;

    CPlugInRegistry();
    ~CPlugInRegistry();
    CPlugInRegistry(const CPlugInRegistry&) = delete;
    CPlugInRegistry& operator=(const CPlugInRegistry&) = delete;

    void SetErrorSink(ErrorSink sink);

    // Registers the plug-in under its GetSysName(), after every plug-in registered before it; an
    // existing entry of that name takes the new plug-in (and its pre-translation export).
    void Add(CDCBaseInFrame* plugin, DllPreTranslateMessageFn preTranslate = nullptr);
    // Undoes the Add of this plug-in when it is still the entry's value: the entry goes back to what it
    // held before, or disappears when it was new. Used when a plug-in fails while being loaded.
    void Withdraw(CDCBaseInFrame* plugin);

    // The registered plug-in of that name; null for an unknown or cleared name. Looking up never
    // creates an entry. The pointer is valid until the plug-in is unloaded.
    CDCBaseInFrame* Find(const QString& name) const;
    bool Contains(const QString& name) const;
    QStringList Keys() const;
    // Registered (not cleared) plug-ins in key order.
    std::vector<CDCBaseInFrame*> Registered() const;

    // Routing: false when `target` is not a key (exact comparison). Otherwise, when the entry is
    // registered, calls its _DocProc(id, wParam, lParam) on this thread, and returns true also for a
    // cleared entry. An exception from the plug-in is caught and reported to the error sink.
    bool Dispatch(const QString& target, int id, long wParam, long lParam);

    // Unloads every registered plug-in, the one registered last first, so that a plug-in loaded after
    // (and so possibly sending to) the others stops before they do. Each entry is cleared first (no new
    // call reaches it), calls already running in it are waited for (at most `drainLimit`; on the GUI
    // thread queued events are processed meanwhile, so a worker waiting on the GUI thread can finish),
    // and then `unload(name, plugin)` runs.
    void UnloadAll(const std::function<void(const QString& name, CDCBaseInFrame* plugin)>& unload,
                   std::chrono::milliseconds drainLimit);

    // Offers a keyboard, mouse or command event to the registered plug-ins' DllPreTranslateMessage
    // exports in registration order; true as soon as one consumes it.
    bool OfferEvent(QObject* receiver, QEvent* event);

private:
    struct Entry {
        CDCBaseInFrame* plugin = nullptr;      // null: cleared
        DllPreTranslateMessageFn preTranslate = nullptr;
        std::uint64_t order = 0;                // registration sequence
        int inFlight = 0;                       // Dispatch calls running in this entry
        CDCBaseInFrame* previous = nullptr;     // value before the last Add, for Withdraw
        DllPreTranslateMessageFn previousPreTranslate = nullptr;
        std::uint64_t previousOrder = 0;
    };

    void Report(const QString& tag, const QString& text);

    mutable std::mutex m_lock;
    std::condition_variable m_drained;
    std::map<QString, Entry> m_entries;  // guarded by m_lock
    std::uint64_t m_nextOrder = 1;       // guarded by m_lock
    ErrorSink m_errorSink;               // set before use, then read-only
};
