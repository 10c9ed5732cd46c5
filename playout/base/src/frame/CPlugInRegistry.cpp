/*
 * Keeps plug-ins by name, passes messages and events to them and unloads them while other threads
 * may still be inside them. m_lock guards the map but is released while Dispatch, OfferEvent and
 * UnloadAll call out; Dispatch counts its calls in the entry's inFlight instead. Withdraw and
 * UnloadAll first take the plug-in out of its entry, then wait on m_drained for running calls to
 * end. Order numbers from m_nextOrder set the sequence: events go to the oldest registration
 * first, unloading starts with the newest.
 */
#include "Corestead/frame/CPlugInRegistry.h"

#include <QCoreApplication>
#include <QThread>

#include <log4cplus/logger.h>
#include <log4cplus/loggingmacros.h>

#include <algorithm>
#include <exception>

namespace {

log4cplus::Logger Logger()
{
    return log4cplus::Logger::getInstance("playout.base");
}

// The registry entries this thread is currently calling into, innermost last. Unloading on a thread
// that is itself inside a plug-in call must not wait for that call.
thread_local std::vector<const void*> t_callsInProgress;

bool OnGuiThread()
{
    const QCoreApplication* app = QCoreApplication::instance();
    return app != nullptr && QThread::currentThread() == app->thread();
}

}  // namespace

CPlugInRegistry::CPlugInRegistry() = default;
CPlugInRegistry::~CPlugInRegistry() = default;

void CPlugInRegistry::SetErrorSink(ErrorSink sink)
{
    m_errorSink = std::move(sink);
}

void CPlugInRegistry::Report(const QString& tag, const QString& text)
{
    if (m_errorSink)
        m_errorSink(tag, text);
    else
        LOG4CPLUS_ERROR(Logger(), tag.toStdString() << " " << text.toStdString());
}

void CPlugInRegistry::Add(CDCBaseInFrame* plugin, DllPreTranslateMessageFn preTranslate)
{
    if (plugin == nullptr)
        return;
    const QString name = plugin->GetSysName();
    std::lock_guard lock(m_lock);
    Entry& entry = m_entries[name];
    if (entry.plugin != nullptr && entry.plugin != plugin)
        LOG4CPLUS_WARN(Logger(), "plug-in " << name.toStdString() << " registered again; the later one receives its messages");
    // One step of history for Withdraw: if A with order 3 is replaced by B with order 7,
    // withdrawing B brings back A and 3. A third registration overwrites what was kept of A.
    entry.previous = entry.plugin;
    entry.previousPreTranslate = entry.preTranslate;
    entry.previousOrder = entry.order;
    entry.plugin = plugin;
    entry.preTranslate = preTranslate;
    entry.order = m_nextOrder++;
}

// Undoes the latest Add, and does nothing unless the plug-in is the current one under its name.
// Called from inside one of the entry's own calls, it would wait out the full limit, since that
// call keeps the count above zero.
void CPlugInRegistry::Withdraw(CDCBaseInFrame* plugin)
{
    if (plugin == nullptr)
        return;
    std::unique_lock lock(m_lock);
    const auto it = m_entries.find(plugin->GetSysName());
    if (it == m_entries.end() || it->second.plugin != plugin)
        return;
    Entry& entry = it->second;
    // A previous order of 0 stands for no earlier registration; only then may the whole entry go.
    const bool wasNew = entry.previousOrder == 0;
    entry.plugin = entry.previous;
    entry.preTranslate = entry.previousPreTranslate;
    entry.order = entry.previousOrder;
    entry.previous = nullptr;
    entry.previousPreTranslate = nullptr;
    entry.previousOrder = 0;
    // Calls that reached the withdrawn plug-in meanwhile finish before the entry may go; an entry
    // whose calls do not end stays (cleared), since Dispatch still counts on it.
    const bool drained = m_drained.wait_for(lock, std::chrono::seconds(10), [&] { return entry.inFlight == 0; });
    if (wasNew && drained)
        m_entries.erase(it);
}

// Null for an unknown name and for a cleared entry alike. Use of the returned pointer is not
// counted in inFlight, so unloading does not wait for it.
CDCBaseInFrame* CPlugInRegistry::Find(const QString& name) const
{
    std::lock_guard lock(m_lock);
    const auto it = m_entries.find(name);
    return it == m_entries.end() ? nullptr : it->second.plugin;
}

// UnloadAll clears an entry but keeps its name, so this stays true afterwards, while Registered
// leaves the entry out.
bool CPlugInRegistry::Contains(const QString& name) const
{
    std::lock_guard lock(m_lock);
    return m_entries.count(name) != 0;
}

QStringList CPlugInRegistry::Keys() const
{
    std::lock_guard lock(m_lock);
    QStringList keys;
    for (const auto& [name, entry] : m_entries)
        keys.append(name);
    return keys;
}

std::vector<CDCBaseInFrame*> CPlugInRegistry::Registered() const
{
    std::lock_guard lock(m_lock);
    std::vector<CDCBaseInFrame*> plugins;
    for (const auto& [name, entry] : m_entries)
        if (entry.plugin != nullptr)
            plugins.push_back(entry.plugin);
    return plugins;
}

// True means the name is known, not that the message was handled: a cleared entry and a plug-in
// that threw also give true.
bool CPlugInRegistry::Dispatch(const QString& target, int id, long wParam, long lParam)
{
    CDCBaseInFrame* plugin = nullptr;
    Entry* entry = nullptr;
    {
        std::lock_guard lock(m_lock);
        const auto it = m_entries.find(target);
        if (it == m_entries.end())
            return false;
        entry = &it->second;  // std::map nodes stay put; entries are erased only by Withdraw, which drains first
        plugin = entry->plugin;
        if (plugin == nullptr)
            return true;
        // Raised under the same lock that read the pointer, so an unload either finds this call
        // counted or has already cleared the pointer.
        ++entry->inFlight;
    }

    // Calls can nest: if A messages B and B messages A, the list holds A, B, A.
    t_callsInProgress.push_back(entry);
    try {
        plugin->_DocProc(id, wParam, lParam);
    } catch (const std::exception& e) {
        Report(QStringLiteral("CDCBaseOutFrame::SendMsg()"),
               QStringLiteral("%1 failed on message %2: %3").arg(target).arg(id).arg(QString::fromUtf8(e.what())));
    } catch (...) {
        Report(QStringLiteral("CDCBaseOutFrame::SendMsg()"),
               QStringLiteral("%1 failed on message %2 with an unknown exception").arg(target).arg(id));
    }
    t_callsInProgress.pop_back();

    {
        std::lock_guard lock(m_lock);
        if (--entry->inFlight == 0)
            m_drained.notify_all();
    }
    return true;
}

// drainLimit applies to each plug-in separately, so three stuck ones can take three times as long.
void CPlugInRegistry::UnloadAll(const std::function<void(const QString&, CDCBaseInFrame*)>& unload,
                                std::chrono::milliseconds drainLimit)
{
    std::vector<std::pair<std::uint64_t, QString>> order;
    {
        std::lock_guard lock(m_lock);
        for (const auto& [name, entry] : m_entries)
            if (entry.plugin != nullptr)
                order.emplace_back(entry.order, name);
    }
    std::sort(order.begin(), order.end(), [](const auto& a, const auto& b) { return a.first > b.first; });

    const bool pumpEvents = OnGuiThread();
    for (const auto& [sequence, name] : order) {
        CDCBaseInFrame* plugin = nullptr;
        bool drained = true;
        {
            std::unique_lock lock(m_lock);
            Entry& entry = m_entries[name];
            plugin = entry.plugin;
            if (plugin == nullptr)
                continue;
            entry.plugin = nullptr;  // from here on no new call reaches it
            entry.preTranslate = nullptr;
            // Calls this thread is itself inside cannot end before this method returns. With three
            // in flight and one of them its own, the loop waits for the other two.
            const int own = static_cast<int>(std::count(t_callsInProgress.begin(), t_callsInProgress.end(), &entry));
            const auto deadline = std::chrono::steady_clock::now() + drainLimit;
            while (entry.inFlight > own) {
                if (std::chrono::steady_clock::now() >= deadline) {
                    drained = false;
                    break;
                }
                // Dispatch notifies only at zero, so a count that falls to a non-zero own is
                // noticed through the 10 ms limit.
                m_drained.wait_for(lock, std::chrono::milliseconds(10));
                if (pumpEvents && entry.inFlight > own) {
                    // A worker inside this plug-in may be waiting for the GUI thread (a message box, a
                    // blocking queued call): let it through while we wait.
                    lock.unlock();
                    // Events handled here may dispatch messages and need m_lock, hence the unlock;
                    // user input stays queued meanwhile.
                    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents, 10);
                    lock.lock();
                }
            }
        }
        if (!drained)
            Report(QStringLiteral("CDCBaseOutFrame::UnLoad()"),
                   QStringLiteral("%1 is still handling a message after %2 ms; unloading it anyway")
                       .arg(name)
                       .arg(drainLimit.count()));
        // Runs without the lock, so unload may call back into the registry.
        unload(name, plugin);
    }
}

bool CPlugInRegistry::OfferEvent(QObject* receiver, QEvent* event)
{
    // Calling from a copy lets a filter use the registry without meeting a held lock.
    std::vector<std::pair<std::uint64_t, std::pair<QString, DllPreTranslateMessageFn>>> filters;
    {
        std::lock_guard lock(m_lock);
        for (const auto& [name, entry] : m_entries)
            if (entry.plugin != nullptr && entry.preTranslate != nullptr)
                filters.push_back({entry.order, {name, entry.preTranslate}});
    }
    std::sort(filters.begin(), filters.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    for (const auto& [sequence, filter] : filters) {
        try {
            // The first non-zero result ends the round; a filter that throws counts as not having
            // taken the event.
            if (filter.second(receiver, event) != 0)
                return true;
        } catch (const std::exception& e) {
            Report(QStringLiteral("DllPreTranslateMessage"),
                   QStringLiteral("%1 failed: %2").arg(filter.first, QString::fromUtf8(e.what())));
        } catch (...) {
            Report(QStringLiteral("DllPreTranslateMessage"),
                   QStringLiteral("%1 failed with an unknown exception").arg(filter.first));
        }
    }
    return false;
}
