#include "Corestead/switcher/CSwitcherNV0804.h"

int CSwitcherNV0804::GetCommand(int input, int output, QString& command)
{
    if (!IsCrossingInRange(input, output) || input > 256 || output > 256)
        return -1;
    // 0x55, output - 1, input - 1, then the sum of the three bytes modulo 256.
    const qint64 value = ((0x5500LL + output - 1) * 256 + input - 1) * 256 + ((input + output + 0x53) % 256);
    command = QString::asprintf("%llx", static_cast<unsigned long long>(value));
    return 0;
}
