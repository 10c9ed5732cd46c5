#include "Knobwerk/pages/KnobwerkPages.h"

namespace playout {

CKnobwerkPage* MakeKnobwerkPage(int page, CDCBaseOutFrame* frame, KnobwerkNotifySink sink, QWidget* parent)
{
    Q_UNUSED(page);
    Q_UNUSED(frame);
    Q_UNUSED(sink);
    Q_UNUSED(parent);
    return nullptr;
}

}  // namespace playout
