#pragma once
// Layout saving moved to the shared look (NorvaleLook/LayoutSaving.h); the playout program keeps its
// names for it.
#include "NorvaleLook/LayoutSaving.h"

namespace airvane {
using look::SavedStylePath;
using look::SaveStyleResult;
using look::SaveWorkspaceLayout;
using look::WorkspaceSettingsPath;
}  // namespace airvane
