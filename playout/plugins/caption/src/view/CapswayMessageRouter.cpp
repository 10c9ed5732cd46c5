#include "Capsway/view/CapswayMessageRouter.h"

#include "Corestead/playlist/PlayoutMessages.h"

#include <QMetaObject>
#include <QPointer>

namespace capsway {

void CapswayMessageRouter::SetTarget(ICapswayMessageTarget* target, QObject* context)
{
    // Cleared target first, set target last: a reader never pairs one with the other's context.
    m_target.store(nullptr, std::memory_order_release);
    m_context.store(context, std::memory_order_release);
    m_target.store(target, std::memory_order_release);
}

int CapswayMessageRouter::Route(int id, long wParam, long /*lParam*/)
{
    ICapswayMessageTarget* target = m_target.load(std::memory_order_acquire);
    QObject* context = m_context.load(std::memory_order_acquire);
    if (target == nullptr || context == nullptr)
        return 0;
    const auto queue = [context](auto call) { QMetaObject::invokeMethod(context, std::move(call), Qt::QueuedConnection); };
    switch (id) {
    case CUEFOLIO_OPEN_CGFILE:
        if (const auto text = CopyMessageText(reinterpret_cast<const char*>(wParam)))
            queue([target, copy = *text] { target->OnOpenCgFile(copy); });
        break;
    case CUEFOLIO_CLEAR_CGFILE:
        queue([target] { target->OnClearCgFile(); });
        break;
    case CUEFOLIO_ITEM_START:
        // Without a payload (sent before every switch) nothing changes: hiding the name then
        // would blink it between two items.
        if (const auto text = CopyMessageText(reinterpret_cast<const char*>(wParam)))
            queue([target, copy = *text] { target->OnProgramName(copy); });
        break;
    case CUEFOLIO_COUNTDOWN_START:
        if (wParam != 0) {
            const long seconds = *reinterpret_cast<const int*>(wParam);
            queue([target, seconds] { target->OnCountDown(seconds, 1); });
        }
        break;
    case CUEFOLIO_COUNTDOWN_END:
        queue([target] { target->OnCountDown(0, 0); });
        break;
    default:
        break;
    }
    return 0;
}

}  // namespace capsway
