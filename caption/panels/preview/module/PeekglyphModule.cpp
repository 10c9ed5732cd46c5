// The panel library Peekglyph (plugin/Peekglyph.so, "Peekglyph.dll").
#include "Peekglyph/PeekglyphWnd.h"

extern "C" const CRuntimeClass* GetPlugInRuntimeClass()
{
    return RUNTIME_CLASS(peekglyph::PeekglyphWnd);
}
