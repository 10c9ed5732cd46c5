// A well-behaved test plug-in; its peer is FramePlugAlpha.
#define FRAME_PLUG_PEER "FramePlugAlpha.dll"
#include "FramePlugCommon.h"
