#include "Cuefolio/view/CScreenLock.h"

#include <QApplication>
#include <QMouseEvent>
#include <QWidget>
#include <QWindow>

namespace playout::view {

CScreenLock::CScreenLock(QWidget* lockButton, std::function<void()> warn, QObject* parent)
    : QObject(parent), m_lockButton(lockButton), m_warn(std::move(warn))
{
}

CScreenLock::~CScreenLock()
{
    if (m_installed && qApp != nullptr)
        qApp->removeEventFilter(this);
}

void CScreenLock::Lock()
{
    if (!m_installed) {
        qApp->installEventFilter(this);
        m_installed = true;
    }
    m_locked = true;
}

void CScreenLock::Unlock()
{
    if (m_installed) {
        qApp->removeEventFilter(this);
        m_installed = false;
    }
    m_locked = false;
}

// The widget a press is meant for. The platform hands a press to the top-level window first (the
// lock decides there, so a swallowed press never reaches a widget that would open a menu or start a
// drag); the window then passes it to the widget under the pointer, seen here a second time.
QWidget* CScreenLock::PressTarget(QObject* watched, const QMouseEvent& press)
{
    if (watched->isWidgetType())
        return static_cast<QWidget*>(watched);
    auto* window = qobject_cast<QWindow*>(watched);
    if (window == nullptr)
        return nullptr;
    for (QWidget* top : QApplication::topLevelWidgets()) {
        if (top->windowHandle() == window) {
            QWidget* child = top->childAt(press.position().toPoint());
            return child != nullptr ? child : top;
        }
    }
    return nullptr;
}

bool CScreenLock::ForPassage(QObject* watched) const
{
    if (m_passage == nullptr)
        return false;
    if (watched->isWidgetType()) {
        auto* widget = static_cast<QWidget*>(watched);
        return widget == m_passage || m_passage->isAncestorOf(widget);
    }
    return watched->isWindowType() && m_passage->windowHandle() == watched;
}

bool CScreenLock::eventFilter(QObject* watched, QEvent* event)
{
    if (!m_locked || ForPassage(watched))
        return false;
    Qt::MouseButton button = Qt::NoButton;
    bool onLockButton = false;
    if (event->type() == QEvent::MouseButtonPress) {
        const auto& press = static_cast<const QMouseEvent&>(*event);
        button = press.button();
        QWidget* widget = PressTarget(watched, press);
        onLockButton = widget != nullptr && m_lockButton != nullptr &&
                       (widget == m_lockButton || m_lockButton->isAncestorOf(widget));
    }
    switch (DecideLockEvent(event->type(), button, onLockButton, m_boxShowing)) {
    case LockDecision::Warn:
        // Mouse events pass while the box shows, so the operator can close it; keys stay swallowed.
        m_boxShowing = true;
        if (m_warn)
            m_warn();
        m_boxShowing = false;
        return true;
    case LockDecision::Swallow:
        return true;
    default:
        return false;
    }
}

}  // namespace playout::view
