#pragma once
// The operator's screen lock: an application-wide event filter, installed on lock and removed on
// unlock. Installed last, it sees events before the host frame's filter that feeds the plug-ins'
// pre-translate, so Enter and shortcuts die too; it acts on the window level, so a swallowed press
// raises no context menu or drag. The lock is never saved. GUI thread only.
#include "Cuefolio/view/ViewRules.h"

#include <QObject>
#include <QPointer>

#include <functional>

class QMouseEvent;
class QWidget;

namespace playout::view {

class CScreenLock final : public QObject {
    Q_OBJECT
public:
    // warn shows the "screen is locked" box (text 17072) and returns when it is closed.
    CScreenLock(QWidget* lockButton, std::function<void()> warn, QObject* parent = nullptr);
    ~CScreenLock() override;

    void Lock();
    void Unlock();
    bool IsLocked() const { return m_locked; }
    // While the password dialog asks, its own keys and clicks pass; everything else stays locked,
    // so Enter typed into it can never reach a shortcut that plays a row. nullptr ends the passage.
    void SetPassage(QWidget* dialog) { m_passage = dialog; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    static QWidget* PressTarget(QObject* watched, const QMouseEvent& press);
    bool ForPassage(QObject* watched) const;

    QPointer<QWidget> m_lockButton;
    QPointer<QWidget> m_passage;
    std::function<void()> m_warn;
    bool m_locked = false;
    bool m_installed = false;
    bool m_boxShowing = false;
};

}  // namespace playout::view
