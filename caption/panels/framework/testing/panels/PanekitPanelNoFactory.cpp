// A library that has the hook but no GetPlugInRuntimeClass: it keeps its registry entry and hook, and
// no panel is created from it.
#include "PanekitTesting/PanelJournal.h"

#include <QEvent>

namespace {
const char g_anchor = 0;
}

extern "C" int DllPreTranslateMessage(QObject*, QEvent* event)
{
    panekit_testing::PanelCall call;
    call.panel = panekit_testing::PanelFileNameOf(&g_anchor);
    call.kind = panekit_testing::PanelCall::Kind::Hook;
    call.code = static_cast<int>(event->type());
    panekit_testing::PanelJournal::Instance().Record(call);
    return 0;
}
