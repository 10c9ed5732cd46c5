/*
 * Collects the calls that panels report in one journal for the process and hands out the behaviour
 * a test has set for a panel name. Panels write through Record and ask Behaviour what to do; tests
 * read copies of the list, in the order of arrival. The members share m_lock, which is released
 * before the observer runs.
 */
#include "PanekitTesting/PanelJournal.h"

#include <QFileInfo>

#include <dlfcn.h>

namespace panekit_testing {

PanelJournal& PanelJournal::Instance()
{
    static PanelJournal journal;
    return journal;
}

void PanelJournal::Reset()
{
    std::lock_guard lock(m_lock);
    m_calls.clear();
    m_behaviours.clear();
    m_observer = nullptr;
}

void PanelJournal::SetBehaviour(const QString& panel, const PanelBehaviour& behaviour)
{
    std::lock_guard lock(m_lock);
    m_behaviours[panel] = behaviour;
}

PanelBehaviour PanelJournal::Behaviour(const QString& panel) const
{
    std::lock_guard lock(m_lock);
    const auto it = m_behaviours.find(panel);
    if (it != m_behaviours.end())
        return it->second;
    PanelBehaviour behaviour;
    // Defaults for a panel with no behaviour set. A behaviour set for Drawdeck.dll replaces these
    // three values as a whole, so a test that still wants the central view must set them itself.
    if (panel == QLatin1String("Drawdeck.dll")) {
        behaviour.createPane = false;
        behaviour.viewInCentralTab = true;
        behaviour.announceAsEditView = true;
    }
    return behaviour;
}

void PanelJournal::Record(PanelCall call)
{
    std::function<void(const PanelCall&)> observer;
    {
        std::lock_guard lock(m_lock);
        m_calls.push_back(call);
        // Copied under the lock and called after it is released, so the observer can call the
        // journal itself without blocking on m_lock.
        observer = m_observer;
    }
    if (observer)
        observer(call);
}

std::vector<PanelCall> PanelJournal::Calls() const
{
    std::lock_guard lock(m_lock);
    return m_calls;
}

std::vector<PanelCall> PanelJournal::Calls(PanelCall::Kind kind) const
{
    std::lock_guard lock(m_lock);
    std::vector<PanelCall> out;
    for (const PanelCall& call : m_calls)
        if (call.kind == kind)
            out.push_back(call);
    return out;
}

std::vector<QString> PanelJournal::ReceiversOf(int code) const
{
    std::lock_guard lock(m_lock);
    std::vector<QString> out;
    for (const PanelCall& call : m_calls)
        if (call.kind == PanelCall::Kind::DocProc && call.code == code)
            out.push_back(call.panel);
    return out;
}

void PanelJournal::SetObserver(std::function<void(const PanelCall&)> observer)
{
    std::lock_guard lock(m_lock);
    m_observer = std::move(observer);
}

QString PanelFileNameOf(const void* anchor)
{
    Dl_info info{};
    // dladdr returns 0 when no loaded object holds the address; the name is then empty.
    if (::dladdr(anchor, &info) == 0 || info.dli_fname == nullptr)
        return QString();
    // The suffix is swapped to match the names panels are registered under: /tmp/Propwell.so gives
    // Propwell.dll.
    return QFileInfo(QString::fromLocal8Bit(info.dli_fname)).completeBaseName() + QStringLiteral(".dll");
}

}  // namespace panekit_testing
