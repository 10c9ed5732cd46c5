#pragma once
// Base of the frame object of a docked caption editor panel: one pane of its own with one view in
// it. Load of the panel calls the base Load, then DockView for its view, and gives the view the host;
// UnLoad signals the exit event.
//
// Each panel keeps its own log names (logger and the two failure lines), so an operator still reads
// in the log which panel stayed empty.
//
// GUI thread only.
#include "Panekit/CDCBaseInFrame.h"

#include <QMetaObject>

class CDCDockedInFrame : public CDCBaseInFrame {
    AIRVANE_DECLARE_DYNAMIC(CDCDockedInFrame)
public:
    ~CDCDockedInFrame() override;

    // Signals the exit event (when SetInfo gave one); 0.
    short UnLoad() override;

protected:
    // What the panel writes to the log when its pane or its view cannot be made.
    struct DockLog {
        const char* logger;  // the panel's log4cplus logger, "caption.propwell"
        const char* noPane;  // the pane could not be created
        const char* noView;  // the view could not be created
    };
    explicit CDCDockedInFrame(DockLog log);

    // Creates the pane (host->uiCreateWnd with `title`, style 4096, tab style 32) into m_pDockTabBar
    // and a `View` in its tab window, added as its tab. The view, owned by the tab window; null (and
    // logged) when the pane or the view could not be made, the pane then staying without a view.
    template <class View>
    View* DockView(CDCBaseOutFrame* host, const QString& title)
    {
        return static_cast<View*>(DockWidget(host, title, RUNTIME_CLASS(View), View::staticMetaObject));
    }

private:
    QWidget* DockWidget(CDCBaseOutFrame* host, const QString& title, const CRuntimeClass* viewClass,
                        const QMetaObject& viewType);

    DockLog m_log;
};
