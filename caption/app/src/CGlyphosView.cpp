#include "Glyphos/CGlyphosView.h"

#include "Panes/CUITabWnd.h"
#include "Panekit/PanelBus.h"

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

std::optional<CGlyphosView::ToolMessage> CGlyphosView::ToolMessageOf(unsigned int command)
{
    switch (command) {
    case 32790: return ToolMessage{DOC_EDIT_SET_TOOL, 0};   // select
    case 32791: return ToolMessage{DOC_EDIT_PREVIEW, 0};
    case 32793: return ToolMessage{DOC_EDIT_SET_TOOL, 8};   // picture
    case 32794: return ToolMessage{DOC_EDIT_SET_TOOL, 9};   // animation
    case 32795: return ToolMessage{DOC_EDIT_SET_TOOL, 3};   // clock
    case 32796: return ToolMessage{DOC_EDIT_SET_TOOL, 1};   // single-line text
    case 32797: return ToolMessage{DOC_EDIT_SET_TOOL, 5};   // crawl
    case 32798: return ToolMessage{DOC_EDIT_SET_TOOL, 6};   // roll
    case 32799: return ToolMessage{DOC_EDIT_SET_TOOL, 2};   // multi-line text
    case 32800: return ToolMessage{DOC_EDIT_SET_TOOL, 7};   // roll-screen text
    case 32801: return ToolMessage{DOC_EDIT_SET_TOOL, 10};  // rectangle (mosaic)
    case 32802: return ToolMessage{DOC_EDIT_SET_TOOL, 11};  // ellipse
    case 32803: return ToolMessage{DOC_EDIT_SET_TOOL, 12};  // filled rectangle
    default: return std::nullopt;                           // 32792, the edit tool, sends nothing
    }
}

void CGlyphosView::DestroyTabWnd()
{
    delete m_pTabWnd;
    m_pTabWnd = nullptr;
}

}  // namespace glyphos
