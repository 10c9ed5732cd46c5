// The exports of plugin/Facemold.so, the stand-in font attributes panel the editor loads as
// "Facemold.dll".
#include "Facemold/view/CFacemoldWnd.h"

class QEvent;
class QObject;

extern "C" __attribute__((visibility("default"))) const CRuntimeClass* GetPlugInRuntimeClass()
{
    return RUNTIME_CLASS(facemold::CFacemoldWnd);
}

extern "C" __attribute__((visibility("default"))) int DllPreTranslateMessage(QObject*, QEvent*)
{
    return 0;
}
