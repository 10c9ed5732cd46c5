/*
 * Creates the tab window as a child of the pane, then attaches it so that it fills the pane.
 */
#include "Panes/CUIDockingTabBar.h"

#include "Panes/CUITabWnd.h"

CUIDockingTabBar::CUIDockingTabBar(QWidget* parent) : CUIDockingBar(parent), m_pTabWnd(new CUITabWnd(this))
{
    m_pTabWnd->setObjectName(QStringLiteral("TabWnd"));
    AttachWnd(m_pTabWnd);
}

CUIDockingTabBar::~CUIDockingTabBar() = default;
