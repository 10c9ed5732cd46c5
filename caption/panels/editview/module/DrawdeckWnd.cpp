// The panel library Drawdeck (plugin/Drawdeck.so, "Drawdeck.dll"): the edit view as a page of the
// editor's central tab window, without a pane of its own.
#include "DrawdeckHost.h"

#include "Drawdeck/GlyEditWndView.h"
#include "Panekit/CDCBaseOutFrame.h"
#include "Panes/CUITabWnd.h"
#include "Typeplan/QtTextLayer.h"

#include <QPointer>

#include <memory>

namespace drawdeck {

namespace {

// Dialogs that stand in for the real ones (DrawdeckSetDialogs); null: the real ones.
IDrawdeckDialogs* g_dialogs = nullptr;

}  // namespace

class DrawdeckWnd final : public CDCBaseInFrame {
    AIRVANE_DECLARE_DYNCREATE(DrawdeckWnd)
public:
    // Builds the view in the host's central tab window and its model (a page of the host's size,
    // measured with the text layer the render service draws with); 0.
    short Load(CDCBaseOutFrame* host) override
    {
        if (!CDCBaseInFrame::Load(host) || m_pView)
            return 0;
        m_host = std::make_unique<DrawdeckHost>(*host);
        m_dialogs = std::make_unique<QtDrawdeckDialogs>(host);
        CUITabWnd* tabs = host->GetTabWnd();
        auto* view = new GlyEditWndView(*m_host, g_dialogs ? *g_dialogs : *m_dialogs, tabs);
        view->setObjectName(GetSysName());
        m_pView = view;
        if (tabs)
            tabs->toAddTab(view, QString(), static_cast<unsigned int>(-1), 1, 1);
        m_dialogs->SetParent(view);
        view->SetActivationHandler([this] {
            if (m_pOutFrame)
                m_pOutFrame->SetSelectEditInframeWnd(this);
        });
        view->OnInitialUpdate(std::make_shared<typeplan::QtTextLayer>());
        return 0;
    }

    short UnLoad() override
    {
        if (m_hExitEvent)
            m_hExitEvent->event.Set();
        return 0;
    }

    int _DocProc(int code, long value) override
    {
        // The view goes with the host's central tab window at close; codes after that find none.
        return m_pView ? m_pView->Presenter().DocProc(code, value) : 0;
    }

    GlyEditWndView* View() const { return m_pView.data(); }

private:
    std::unique_ptr<DrawdeckHost> m_host;
    std::unique_ptr<QtDrawdeckDialogs> m_dialogs;
    QPointer<GlyEditWndView> m_pView;
};
AIRVANE_IMPLEMENT_DYNCREATE(DrawdeckWnd, CDCBaseInFrame)

}  // namespace drawdeck

extern "C" const CRuntimeClass* GetPlugInRuntimeClass()
{
    return RUNTIME_CLASS(drawdeck::DrawdeckWnd);
}

// The file dialogs and the save question of the views created from now on come from `dialogs`
// (null: the real ones). A seam for tests, which answer them without a person; not owned.
extern "C" void DrawdeckSetDialogs(drawdeck::IDrawdeckDialogs* dialogs)
{
    drawdeck::g_dialogs = dialogs;
}
