// The exports of plugin/Propwell.so, the attributes panel the editor loads as "Propwell.dll".
#include "Propwell/view/CPropwellWnd.h"

class QEvent;
class QObject;

extern "C" __attribute__((visibility("default"))) const CRuntimeClass* GetPlugInRuntimeClass()
{
    return RUNTIME_CLASS(propwell::CPropwellWnd);
}

// The panel wants no key, mouse or command before the editor handles it.
extern "C" __attribute__((visibility("default"))) int DllPreTranslateMessage(QObject*, QEvent*)
{
    return 0;
}
