#pragma once
// Routers of the KP family ("KP0804", "KP1204 ", "KP0404ASI", "KP0301ASI"): four bytes per crossing,
// 0x55, output - 1, input - 1, and the sum of those three modulo 256.
#include "Corestead/switcher/CSwitcher.h"

class CSwitcherNV0804 : public CSwitcher {
public:
    using CSwitcher::CSwitcher;
    // Refused like the table-driven driver (out of the loaded counts, or no table), and for numbers
    // above 256 that would not fit their byte.
    int GetCommand(int input, int output, QString& command) override;
};
