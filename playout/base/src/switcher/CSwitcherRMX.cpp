/*
 * Computes the command without the table: input 3 to output 2 gives 0209; output 248 is the
 * highest.
 */
#include "Corestead/switcher/CSwitcherRMX.h"

int CSwitcherRMX::GetCommand(int input, int output, QString& command)
{
    if (input < 1 || output < 1 || input > 256 || output + 7 > 255)
        return -1;
    // input - 1, output + 7.
    command = QString::asprintf("%04x", (input - 1) * 256 + output + 7);
    return 0;
}
