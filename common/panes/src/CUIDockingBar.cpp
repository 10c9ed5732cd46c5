#include "Panes/CUIDockingBar.h"

#include <QContextMenuEvent>

CUIDockingBar::CUIDockingBar(QWidget* parent) : QDockWidget(parent)
{
    // Right-clicking a pane shows nothing, and the click does not reach the main window's menu of
    // panes either.
    setContextMenuPolicy(Qt::PreventContextMenu);
    SetLock(false);
}

CUIDockingBar::~CUIDockingBar() = default;

void CUIDockingBar::SetLock(bool lock)
{
    m_bLocked = lock;
    // No close button in either state: a plug-in pane is part of the workspace, not a document.
    setFeatures(lock ? QDockWidget::NoDockWidgetFeatures
                     : QDockWidget::DockWidgetMovable | QDockWidget::DockWidgetFloatable);
}

short CUIDockingBar::AttachWnd(QWidget* window)
{
    if (window == nullptr)
        return 0;
    m_pAttached = window;
    setWidget(window);
    return 1;
}

int CUIDockingBar::DockToResentPos()
{
    return 0;
}

int CUIDockingBar::ScrollHorzAvailable(int)
{
    return 0;
}

void CUIDockingBar::SetCreationData(unsigned int id, long style, std::uint32_t tabbedStyle)
{
    m_nPaneId = id;
    m_nStyle = style;
    m_nTabbedStyle = tabbedStyle;
}

void CUIDockingBar::contextMenuEvent(QContextMenuEvent* event)
{
    event->accept();
}
