#pragma once
// Routers of the NV..HD and NV0404ASI family: two bytes per crossing, input - 1 and output + 7.
#include "Corestead/switcher/CSwitcher.h"

class CSwitcherRMX : public CSwitcher {
public:
    using CSwitcher::CSwitcher;
    // Refused only for numbers that do not fit their byte (input 1 to 256, output 1 to 248); Switch
    // also keeps them within the router's counts.
    int GetCommand(int input, int output, QString& command) override;
};
