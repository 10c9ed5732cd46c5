// A test library without the GetPlugInRuntimeClass export.
#include "FramePlugProtocol.h"

namespace {
frame_test::FramePlugState g_state;
}

extern "C" frame_test::FramePlugState* FramePlugGetState()
{
    return &g_state;
}
