#pragma once
// Peekglyph, our stand-in for the editor's outside caption preview panel: the least that follows
// the panel contract (the codes 7267-7270 through _DocProc, Load and UnLoad) and shows the edit
// view's objects as they will air. A page renderer in preview mode (run mode 1) makes a logo of
// each object the edit view hands over (UpdateCgLogo) and draws its frames into a CCgPreviewWidget
// in the panel's pane:
//   DOC_PREVIEW_SCREEN_FORMAT  the page takes the host's new page size;
//   DOC_PREVIEW_BEGIN          the pane comes to the front;
//   DOC_PREVIEW_RESET          every logo goes (an empty page shows);
//   DOC_PREVIEW_UPDATE         the object (page coordinates) becomes a logo, on top.
//
// GUI thread, apart from the renderer's generation thread, which only hands frames to the widget.
#include "Panekit/CDCBaseOutFrame.h"

#include <QPointer>

#include <memory>

class CCGPageSever;
#include "Figmora/CCgPreviewWidget.h"

namespace peekglyph {

// Where the page lies in the preview widget.
inline constexpr int kPreviewOriginX = 10;
inline constexpr int kPreviewOriginY = 10;

class PeekglyphWnd final : public CDCBaseInFrame {
    AIRVANE_DECLARE_DYNCREATE(PeekglyphWnd)
public:
    PeekglyphWnd();
    ~PeekglyphWnd() override;

    // The pane with the preview widget, and the renderer at the host's page size; TRUE, FALSE for
    // a null host.
    short Load(CDCBaseOutFrame* host) override;
    // Stops the renderer (the widget goes with the host's panes) and signals the exit event; TRUE.
    short UnLoad() override;
    int _DocProc(int code, long value) override;

    CCgPreviewWidget* Widget() const { return m_widget.data(); }
    CCGPageSever* Renderer() const { return m_renderer.get(); }

private:
    std::unique_ptr<CCGPageSever> m_renderer;
    QPointer<CCgPreviewWidget> m_widget;
    bool m_unloaded = false;
    QMetaObject::Connection m_widgetGone;
};

}  // namespace peekglyph
