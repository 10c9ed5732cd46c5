#include "Panes/CUITabWnd.h"

#include <QPalette>
#include <QTabBar>

CUITabWnd::CUITabWnd(QWidget* parent) : QTabWidget(parent)
{
    setTabPosition(QTabWidget::North);
    setTabsClosable(false);
    setMovable(false);
    setTabBarAutoHide(true);
    setDocumentMode(true);  // no frame around the pages
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, BackgroundColor());
    setPalette(palette);
}

CUITabWnd::~CUITabWnd() = default;

QColor CUITabWnd::BackgroundColor()
{
    return QColor(64, 64, 64);
}

int CUITabWnd::toAddTab(QWidget* window, const QString& label, unsigned int image, int /*detachable*/, int append)
{
    if (window == nullptr)
        return 0;
    const int index = append ? addTab(window, label) : insertTab(0, window, label);
    // Image lists belong to the look of the host program; an index is kept for it to resolve.
    if (image != static_cast<unsigned int>(-1))
        tabBar()->setTabData(index, image);
    return 1;
}

int CUITabWnd::toShow(QWidget* window, int show)
{
    const int index = window == nullptr ? -1 : indexOf(window);
    if (index < 0)
        return 0;
    setTabVisible(index, show != 0);
    return 1;
}
