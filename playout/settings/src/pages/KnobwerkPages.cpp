#include "Knobwerk/pages/KnobwerkPages.h"

#include "Knobwerk/dialog/CKnobwerkDlg.h"
#include "Knobwerk/pages/CBasicSetDlg.h"
#include "Knobwerk/pages/CFunSetDlg.h"

namespace playout {

CKnobwerkPage* MakeKnobwerkPage(int page, CDCBaseOutFrame* frame, KnobwerkNotifySink sink, QWidget* parent)
{
    switch (page) {
    case CKnobwerkDlg::PageFolders:
        return new CBasicSetDlg(frame, std::move(sink), parent);
    case CKnobwerkDlg::PagePlayOptions:
        return new CFunSetDlg(frame, std::move(sink), parent);
    default:
        return nullptr;
    }
}

}  // namespace playout
