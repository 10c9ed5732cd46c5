#pragma once
// The card's frame rate is the platform's: the caption renderer paces its frames by the same type.
#include "PlatformOs/FrameRate.h"

namespace vexmira {
using platform::FrameRate;
}  // namespace vexmira
