// A library whose factory names a class that does not derive from the panel base: no panel is created.
#include "Panes/RuntimeClass.h"

namespace {

class ForeignObject : public CRuntimeObject {
    AIRVANE_DECLARE_DYNCREATE(ForeignObject)
};
AIRVANE_IMPLEMENT_DYNCREATE(ForeignObject, CRuntimeObject)

}  // namespace

extern "C" const CRuntimeClass* GetPlugInRuntimeClass()
{
    return RUNTIME_CLASS(ForeignObject);
}
