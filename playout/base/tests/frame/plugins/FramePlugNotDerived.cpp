// A test library whose exported class is creatable but is not a plug-in frame.
#include "FramePlugProtocol.h"

#include "Panes/RuntimeClass.h"

namespace {

frame_test::FramePlugState g_state;

class NotAFrame : public CRuntimeObject {
    AIRVANE_DECLARE_DYNCREATE(NotAFrame)
public:
    NotAFrame() { ++g_state.constructed; }
};
AIRVANE_IMPLEMENT_DYNCREATE(NotAFrame, CRuntimeObject)

}  // namespace

extern "C" const CRuntimeClass* GetPlugInRuntimeClass()
{
    return RUNTIME_CLASS(NotAFrame);
}

extern "C" frame_test::FramePlugState* FramePlugGetState()
{
    return &g_state;
}
