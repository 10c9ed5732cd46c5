#pragma once
// The "ORTU0804" router: three bytes per crossing, 0xF1, output - 1, input - 1.
#include "Corestead/switcher/CSwitcher.h"

class CSwitcherORTU : public CSwitcher {
public:
    using CSwitcher::CSwitcher;
    // Refused only for numbers that do not fit their byte (below 1 or above 256); Switch also keeps
    // them within the router's counts.
    int GetCommand(int input, int output, QString& command) override;
};
