#include "Glyphos/CMainFrame.h"

#include "Glyphos/CGlyphosView.h"
#include "Glyphos/PanelRegistry.h"
#include "Panes/CUITabWnd.h"

#include <QCloseEvent>

#include <log4cplus/logger.h>
#include <log4cplus/loggingmacros.h>

namespace glyphos {

namespace {

log4cplus::Logger Logger()
{
    return log4cplus::Logger::getInstance("caption.app");
}

}  // namespace

CMainFrame::CMainFrame(PanelRegistry& registry, MainFrameOptions options, QWidget* parent)
    : CDCBaseOutFrame(parent), m_registry(registry), m_options(std::move(options))
{
    setObjectName(QStringLiteral("GlyphosMainFrame"));
}

CMainFrame::~CMainFrame()
{
    if (!m_bClosed)
        UnLoad();
    // The panels go while their panes (children of this window) still exist.
    m_registry.DestroyPanels();
}

int CMainFrame::OnCreate()
{
    if (CDCBaseOutFrame::OnCreate() == -1)
        return -1;
    Initial();
    m_pView = new CGlyphosView(this);
    setCentralWidget(m_pView);
    SetViewTab(m_pView->GetTabWnd());
    const int created = m_registry.CreatePanels(*this);
    LOG4CPLUS_INFO(Logger(), created << " panel(s) started");
    setDockNestingEnabled(true);
    return 0;
}

short CMainFrame::SendMsg(short code, long value)
{
    m_registry.Route(code, value);
    return 0;
}

short CMainFrame::UnLoad()
{
    m_registry.UnloadAll();
    return 0;
}

void CMainFrame::SetStyleColor(std::uint32_t first, std::uint32_t second)
{
    m_registry.BroadcastStyleColor(first, second);
}

void CMainFrame::SetSelectEditInframeWnd(CDCBaseInFrame* frame)
{
    m_registry.SetEditTarget(frame);
}

long CMainFrame::OnOpenFileRequest(const QString& path)
{
    if (path.isNull())
        return 0;
    // The value points into the copy held for this call; the edit view reads it during the call.
    const QString held = path;
    SendMsg(DOC_EDIT_OPEN_FILE, reinterpret_cast<long>(held.utf16()));
    return 0;
}

void CMainFrame::closeEvent(QCloseEvent* event)
{
    if (m_bClosed) {
        event->accept();
        return;
    }
    SendMsg(DOC_EDIT_CLOSING, 0);  // the edit view offers to save the page
    UnLoad();
    m_bClosed = true;
    SetViewTab(nullptr);
    if (m_pView != nullptr)
        m_pView->DestroyTabWnd();
    OnClose(event);
    LOG4CPLUS_INFO(Logger(), "closed; panels unloaded");
    emit Closed();
}

}  // namespace glyphos
