// A test plug-in whose Load throws after it has started to build itself.
#include "FramePlugProtocol.h"

#include "Corestead/frame/CDCBaseOutFrame.h"

#include <stdexcept>

namespace {

// Static storage outlives the plug-in objects, so a destruction can still be read from it after
// the object is gone.
frame_test::FramePlugState g_state;

class ThrowingPlug : public CDCBaseInFrame {
    AIRVANE_DECLARE_DYNCREATE(ThrowingPlug)
public:
    ThrowingPlug() { ++g_state.constructed; }
    ~ThrowingPlug() override { ++g_state.destroyed; }
    short Load(CDCBaseOutFrame* host) override
    {
        ++g_state.loads;
        // The base class has already been given the host when the exception leaves Load, so the
        // host is left with a plug-in that is partly set up.
        CDCBaseInFrame::Load(host);
        throw std::runtime_error("card settings missing");
    }
    short UnLoad() override
    {
        ++g_state.unloads;
        return 1;
    }
    int _DocProc(int, long, long) override
    {
        ++g_state.docProcs;
        return 0;
    }
};
AIRVANE_IMPLEMENT_DYNCREATE(ThrowingPlug, CDCBaseInFrame)

}  // namespace

extern "C" const CRuntimeClass* GetPlugInRuntimeClass()
{
    return RUNTIME_CLASS(ThrowingPlug);
}

extern "C" frame_test::FramePlugState* FramePlugGetState()
{
    return &g_state;
}
