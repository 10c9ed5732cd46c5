#pragma once
// The pane of every plug-in and panel: a docking pane whose attached window is its own tab window, the
// parent of the plug-in's view. The tab window lives exactly as long as the pane.
//
// GUI thread only.
#include "Panes/CUIDockingBar.h"

class CUITabWnd;

class CUIDockingTabBar : public CUIDockingBar {
    Q_OBJECT
public:
    explicit CUIDockingTabBar(QWidget* parent = nullptr);
    ~CUIDockingTabBar() override;

    CUITabWnd* GetTabWnd() const noexcept { return m_pTabWnd; }

private:
    CUITabWnd* m_pTabWnd;  // owned by the pane through Qt's parent
};
