/*
 * Computes the command from the channel numbers, not the table: input 3 to output 2 gives F10102.
 */
#include "Corestead/switcher/CSwitcherORTU.h"

int CSwitcherORTU::GetCommand(int input, int output, QString& command)
{
    if (input < 1 || output < 1 || input > 256 || output > 256)
        return -1;
    // 0xF1, output - 1, input - 1.
    command = QStringLiteral("F1") + QString::asprintf("%04x", (input - 1) + (output - 1) * 256);
    return 0;
}
