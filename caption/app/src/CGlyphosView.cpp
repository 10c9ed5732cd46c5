#include "Glyphos/CGlyphosView.h"

#include "Panes/CUITabWnd.h"

#include <QVBoxLayout>

namespace glyphos {

CGlyphosView::CGlyphosView(QWidget* parent) : QWidget(parent), m_pTabWnd(new CUITabWnd(this))
{
    setObjectName(QStringLiteral("GlyphosView"));
    m_pTabWnd->setObjectName(QStringLiteral("GlyphosViewTab"));
    m_pTabWnd->setTabPosition(QTabWidget::South);
    // The tab window follows every size change of the view, borderless.
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_pTabWnd);
}

CGlyphosView::~CGlyphosView() = default;

void CGlyphosView::DestroyTabWnd()
{
    delete m_pTabWnd;
    m_pTabWnd = nullptr;
}

}  // namespace glyphos
