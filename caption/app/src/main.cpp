/*
 * Passes the command line to RunGlyphos and returns its exit code.
 */
#include "Glyphos/GlyphosMain.h"

int main(int argc, char** argv)
{
    return glyphos::RunGlyphos(argc, argv);
}
