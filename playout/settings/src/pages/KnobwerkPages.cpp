/*
 * Creates the settings page that belongs to a page number, so the caller needs no knowledge of the
 * concrete page classes.
 */
#include "Knobwerk/pages/KnobwerkPages.h"

#include "Knobwerk/dialog/CKnobwerkDlg.h"
#include "Knobwerk/pages/CBasicSetDlg.h"
#include "Knobwerk/pages/CChannelDlg.h"
#include "Knobwerk/pages/CFunSetDlg.h"
#include "Knobwerk/pages/CMediaCopy.h"
#include "Knobwerk/pages/CRelayDlg.h"
#include "Knobwerk/pages/CSwitchCtrlDlg.h"

namespace playout {

// The new page is handed its parent, which deletes it under Qt's ownership rules. An unknown
// number gives nullptr, so the result must be checked before use. Moving the sink in every case is
// fine because one case at most runs per call.
CKnobwerkPage* MakeKnobwerkPage(int page, CDCBaseOutFrame* frame, KnobwerkNotifySink sink, QWidget* parent)
{
    switch (page) {
    case CKnobwerkDlg::PageFolders:
        return new CBasicSetDlg(frame, std::move(sink), parent);
    case CKnobwerkDlg::PagePlayOptions:
        return new CFunSetDlg(frame, std::move(sink), parent);
    case CKnobwerkDlg::PagePlayoutChannel:
        return new CChannelDlg(frame, std::move(sink), parent);
    case CKnobwerkDlg::PageCaptureChannel:
        return new CCaptureDlg(frame, std::move(sink), parent);
    case CKnobwerkDlg::PageSwitcher:
        return new CRelayDlg(frame, std::move(sink), parent);
    case CKnobwerkDlg::PageCaptureSources:
        return new CSwitchCtrlDlg(frame, std::move(sink), parent);
    case CKnobwerkDlg::PageMediaCopy:
        return new CMediaCopy(frame, std::move(sink), parent);
    default:
        return nullptr;
    }
}

}  // namespace playout
