#pragma once
// The file browser panel's frame: a docked pane holding the browser view, refreshed when a folder
// of the configuration changes.
#include "Panekit/CDCDockedInFrame.h"

#include <QPointer>

namespace shelfwalk {

class CliprackView;

class CliprackWnd : public CDCDockedInFrame {
    AIRVANE_DECLARE_DYNCREATE(CliprackWnd)
public:
    CliprackWnd();
    ~CliprackWnd() override;

    short Load(CDCBaseOutFrame* host) override;
    int _DocProc(int code, long value) override;

    CliprackView* View() const;

private:
    QPointer<CliprackView> m_pView;
};

}  // namespace shelfwalk
