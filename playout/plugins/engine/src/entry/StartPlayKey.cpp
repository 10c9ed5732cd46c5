/*
 * Decides whether a key event starts playback: only a press of Return or the keypad's Enter
 * counts, and only while the frame exists and the host's shortcut setting is on.
 */
#include "Cuefolio/entry/StartPlayKey.h"

#include "Corestead/frame/CDCBaseOutFrame.h"

#include <QKeyEvent>

#include <mutex>

namespace playout {

bool IsStartPlayKey(const QEvent* event)
{
    if (event == nullptr || event->type() != QEvent::KeyPress)
        return false;
    const int key = static_cast<const QKeyEvent*>(event)->key();
    return key == Qt::Key_Return || key == Qt::Key_Enter;
}

bool HandleStartPlayKey(const QEvent* event, bool frameExists, CDCBaseOutFrame* host,
                        const std::function<void()>& startPlay)
{
    if (!IsStartPlayKey(event) || !frameExists || host == nullptr)
        return false;
    bool enabled = false;
    {
        std::lock_guard lock(host->m_csConfig);
        enabled = host->m_bEnableShortcutKey;
    }
    if (!enabled)
        return false;
    if (startPlay)
        startPlay();  // called without the configuration lock held
    // The key counts as handled even when startPlay is empty.
    return true;
}

}  // namespace playout
