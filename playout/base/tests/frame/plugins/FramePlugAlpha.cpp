// A well-behaved test plug-in; its peer is FramePlugBeta.
#define FRAME_PLUG_PEER "FramePlugBeta.dll"
#include "FramePlugCommon.h"
