/*
 * Puts a live preview into a host pane: Load creates a widget and a renderer that draws into it,
 * _DocProc turns the host's codes into calls on that renderer, and UnLoad stops it. The panel owns
 * the renderer but only watches the widget, which may be destroyed first, so Uninit is called from
 * three places: UnLoad, the widget's destroyed signal and the destructor. More than one of them
 * can run for the same renderer.
 */
#include "Peekglyph/PeekglyphWnd.h"

#include "Figmora/CCGPageSever.h"
#include "Figmora/CCgPreviewWidget.h"
#include "Panes/CUIDockingTabBar.h"
#include "Panes/CUITabWnd.h"
#include "Typeplan/QtTextLayer.h"

#include <log4cplus/logger.h>
#include <log4cplus/loggingmacros.h>

namespace peekglyph {

namespace {

log4cplus::Logger Logger()
{
    return log4cplus::Logger::getInstance("caption.preview");
}

}  // namespace

AIRVANE_IMPLEMENT_DYNCREATE(PeekglyphWnd, CDCBaseInFrame)

PeekglyphWnd::PeekglyphWnd() = default;

PeekglyphWnd::~PeekglyphWnd()
{
    // The connected lambda holds this, so it is cut before the members go; a widget that lives
    // longer would otherwise call into a destroyed panel.
    QObject::disconnect(m_widgetGone);
    if (m_renderer)
        m_renderer->Uninit();
}

short PeekglyphWnd::Load(CDCBaseOutFrame* host)
{
    if (!CDCBaseInFrame::Load(host))
        return 0;
    m_pDockTabBar = host->uiCreateWnd(m_strTitle, 0, 0);
    CUITabWnd* tabs = m_pDockTabBar ? m_pDockTabBar->GetTabWnd() : nullptr;
    auto* widget = new CCgPreviewWidget(tabs);
    widget->setObjectName(GetSysName());
    m_widget = widget;
    if (tabs)
        tabs->toAddTab(widget, QString(), static_cast<unsigned int>(-1), 1, 1);
    else
        LOG4CPLUS_WARN(Logger(), "the preview has no pane: nothing shows its frames");

    int width = 720, height = 576;
    host->GetScreenWH(width, height);
    m_renderer = std::make_unique<CCGPageSever>();
    m_renderer->SetScreenWidth(widget->ScreenWidth());
    m_renderer->SetBeUseGdi(host->GetBeUseGdiMode());
    m_renderer->SetSmallLanTextReadOrd(host->GetSmallLanReadOrd());
    if (!m_renderer->Init(std::make_shared<typeplan::QtTextLayer>(), width, height, PAGERUNMODE_PREVIEW,
                          {kPreviewOriginX, kPreviewOriginY}, &CCGPageSever::DealPixData, 1.0f))
        LOG4CPLUS_ERROR(Logger(), "the preview renderer refused the page size " << width << " x " << height);
    m_renderer->SetPreviewSink(widget);
    // The renderer hands frames to the widget until it stops: it stops before the widget goes.
    m_widgetGone = QObject::connect(widget, &QObject::destroyed, [this] {
        if (m_renderer)
            m_renderer->Uninit();
    });
    return 1;
}

short PeekglyphWnd::UnLoad()
{
    m_unloaded = true;
    if (m_renderer)
        m_renderer->Uninit();
    // Set after Uninit, so whoever waits on the event is not woken before the renderer was told to
    // stop.
    if (m_hExitEvent)
        m_hExitEvent->event.Set();
    return 1;
}

int PeekglyphWnd::_DocProc(int code, long value)
{
    // UnLoad stops the renderer but keeps the object, so the pointer test alone would let a late
    // code through; m_unloaded holds it back.
    if (!m_renderer || !m_widget || m_unloaded)
        return 0;
    switch (code) {
    case DOC_PREVIEW_SCREEN_FORMAT: {
        int width = 720, height = 576;
        // Without a host the page takes the 720 x 576 set above.
        if (m_pOutFrame)
            m_pOutFrame->GetScreenWH(width, height);
        m_renderer->SetScreenWidth(m_widget->ScreenWidth());
        m_renderer->OnScreenViewSizeChanged(width, height);
        break;
    }
    case DOC_PREVIEW_BEGIN: ShowTheWnd(); break;
    case DOC_PREVIEW_RESET: m_renderer->ClearLogo(); break;
    case DOC_PREVIEW_UPDATE:
        // The object lives only during the call: the renderer makes a logo of its own of it.
        if (const auto* object = reinterpret_cast<const CCgObject*>(value))
            m_renderer->UpdateCgLogo(object);
        break;
    default: break;
    }
    return 0;
}

}  // namespace peekglyph
