/*
 * Runs the settings dialog modally on the host's frame, which arrives as an untyped pointer, and
 * returns the exec() result.
 */
#include "Knobwerk/ShowKnobwerkDlg.h"

#include "Knobwerk/dialog/CKnobwerkDlg.h"
#include "Knobwerk/pages/KnobwerkPages.h"

#include "Corestead/frame/CDCBaseOutFrame.h"

int ShowKnobwerkDlg(void* /*channel*/, void* hostFrame)
{
    auto* frame = static_cast<CDCBaseOutFrame*>(hostFrame);
    CKnobwerkDlg dialog(frame, playout::MakeKnobwerkPage, frame);
    return dialog.exec();
}
