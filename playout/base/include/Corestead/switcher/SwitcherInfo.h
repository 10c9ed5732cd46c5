#pragma once
// What a switcher driver tells about the router it drives; the settings pages bound the rows they
// offer by the two counts.
#include <QString>

struct SwitcherInfo {
    int nInputCount = 0;    // inputs of the router; 0 while the driver has no table loaded
    int nOutputCount = 0;   // outputs of the router; 0 while the driver has no table loaded
    int nSwitcherType = 0;  // the table's switcher type, passed through
    QString strModel;       // the model name the driver was given
};
