#pragma once
// Moved to the panes library (common/panes), which the base library links whole; kept so that
// plug-ins include it by its old name.
#include "Panes/CCommandEvent.h"
