// The exports of plugin/Branchly.so, the object tree the editor loads as "Branchly.dll".
#include "Branchly/view/CBranchlyWnd.h"

class QEvent;
class QObject;

extern "C" __attribute__((visibility("default"))) const CRuntimeClass* GetPlugInRuntimeClass()
{
    return RUNTIME_CLASS(branchly::CBranchlyWnd);
}

// The tree wants no key, mouse or command before the editor handles it.
extern "C" __attribute__((visibility("default"))) int DllPreTranslateMessage(QObject*, QEvent*)
{
    return 0;
}
