#pragma once
// The settings dialog's pages, by number (see CKnobwerkDlg): the factory the program's dialog uses.
#include "Knobwerk/binding/CKnobwerkUI.h"

class CDCBaseOutFrame;
class CKnobwerkPage;
class QWidget;

namespace playout {

// The page of that number, parented to `parent`; null for a page not built yet (the dialog shows an
// empty page in its place).
CKnobwerkPage* MakeKnobwerkPage(int page, CDCBaseOutFrame* frame, KnobwerkNotifySink sink, QWidget* parent);

}  // namespace playout
