#pragma once
// The file browser panel's frame: a docked pane holding the browser view, refreshed when a folder
// of the configuration changes.
#include "Panekit/CDCBaseInFrame.h"

#include <QPointer>

namespace shelfwalk {

class CliprackView;

class CliprackWnd : public CDCBaseInFrame {
    AIRVANE_DECLARE_DYNCREATE(CliprackWnd)
public:
    CliprackWnd();
    ~CliprackWnd() override;

    short Load(CDCBaseOutFrame* host) override;
    short UnLoad() override;
    int _DocProc(int code, long value) override;

    CliprackView* View() const;

private:
    QPointer<CliprackView> m_pView;
};

}  // namespace shelfwalk
