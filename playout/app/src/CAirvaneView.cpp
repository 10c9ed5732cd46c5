/*
 * Central widget filled by one tab window, which can be removed before the view goes.
 */
#include "Airvane/CAirvaneView.h"

#include "Corestead/frame/CUITabWnd.h"

#include <QVBoxLayout>

CAirvaneView::CAirvaneView(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("AirvaneView"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_pTab = new CUITabWnd(this);
    m_pTab->setObjectName(QStringLiteral("AirvaneViewTab"));
    layout->addWidget(m_pTab);  // follows the view's size
}

void CAirvaneView::DestroyTabWnd()
{
    if (m_pTab == nullptr)
        return;
    m_pTab->hide();
    // Deletion waits for the event loop; the cleared pointer makes a second call return at once.
    m_pTab->deleteLater();
    m_pTab = nullptr;
}
