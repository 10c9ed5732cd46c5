#include "Glyphos/CGlyphosApp.h"

#include "Glyphos/PanelRegistry.h"
#include "Panes/CCommandEvent.h"

#include <QApplication>
#include <QKeyEvent>
#include <QWidget>
#include <QWindow>

namespace glyphos {

CGlyphosApp::CGlyphosApp(PanelRegistry& registry, QObject* parent) : QObject(parent), m_registry(registry) {}

bool CGlyphosApp::IsOffered(const QEvent* event)
{
    switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease: {
        // Keys with Alt are the system's (menus, window commands): never the panels'.
        const auto* key = static_cast<const QKeyEvent*>(event);
        return !(key->modifiers() & Qt::AltModifier) && key->key() != Qt::Key_Alt;
    }
    case QEvent::MouseMove:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::Wheel:
        return true;
    default:
        return event->type() == CCommandEvent::EventType();
    }
}

bool CGlyphosApp::PreTranslateMessage(QObject* receiver, QEvent* event)
{
    return IsOffered(event) && m_registry.OfferEvent(receiver, event);
}

bool CGlyphosApp::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::ShortcutOverride) {
        // The frame's shortcuts are looked up before the key press is delivered: offer the press now,
        // and when a hook takes it, claim the key so no shortcut fires.
        auto* check = static_cast<QKeyEvent*>(event);
        if (m_offeredKey != 0 && check->key() == m_offeredKey) {
            // The same check on its way up to the focus widget's parents: offered already.
            if (m_offeredKeyConsumed)
                event->accept();
            return false;
        }
        QKeyEvent press(QEvent::KeyPress, check->key(), check->modifiers(), check->text(), check->isAutoRepeat(),
                        static_cast<quint16>(check->count()));
        if (!IsOffered(&press))
            return false;
        QObject* receiver = watched;
        if (auto* widget = qobject_cast<QWidget*>(watched); widget != nullptr && widget->window()->windowHandle())
            receiver = widget->window()->windowHandle();
        m_offeredKey = check->key();
        m_offeredKeyConsumed = m_registry.OfferEvent(receiver, &press);
        if (m_offeredKeyConsumed)
            event->accept();  // delivered as a key press (which is dropped below), not as a shortcut
        return false;
    }
    if (event->type() == QEvent::Shortcut) {
        m_offeredKey = 0;  // the key became a shortcut: no press follows
        m_offeredKeyConsumed = false;
        return false;
    }
    if (!IsOffered(event))
        return false;
    // Input is offered where it enters, at the window; commands go to the frame directly.
    if (event->type() != CCommandEvent::EventType() && !watched->isWindowType())
        return false;
    if (event->type() == QEvent::KeyPress && m_offeredKey != 0) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        const bool consumed = m_offeredKeyConsumed;
        const bool same = key == m_offeredKey;
        m_offeredKey = 0;
        m_offeredKeyConsumed = false;
        if (same)
            return consumed;
    }
    return m_registry.OfferEvent(watched, event);
}

}  // namespace glyphos
