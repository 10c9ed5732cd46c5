// The exports of plugin/Shelfwalk.so, the file browser the editor loads as "Shelfwalk.dll".
#include "Shelfwalk/view/CliprackWnd.h"

class QEvent;
class QObject;

extern "C" __attribute__((visibility("default"))) const CRuntimeClass* GetPlugInRuntimeClass()
{
    return RUNTIME_CLASS(shelfwalk::CliprackWnd);
}

// The browser's keys (F3, Enter, Escape) are its own widgets' business; nothing before the editor.
extern "C" __attribute__((visibility("default"))) int DllPreTranslateMessage(QObject*, QEvent*)
{
    return 0;
}
