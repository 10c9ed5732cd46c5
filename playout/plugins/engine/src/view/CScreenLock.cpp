#include "Cuefolio/view/CScreenLock.h"

#include <QApplication>
#include <QMouseEvent>
#include <QWidget>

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

bool CScreenLock::eventFilter(QObject* watched, QEvent* event)
{
    if (!m_locked)
        return false;
    Qt::MouseButton button = Qt::NoButton;
    bool onLockButton = false;
    if (event->type() == QEvent::MouseButtonPress) {
        button = static_cast<QMouseEvent*>(event)->button();
        auto* widget = qobject_cast<QWidget*>(watched);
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
