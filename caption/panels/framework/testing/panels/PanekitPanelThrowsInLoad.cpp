// A panel whose Load throws: the host logs it, and the panel receives nothing afterwards.
#include "Panekit/CDCBaseOutFrame.h"
#include "PanekitTesting/PanelJournal.h"

#include <stdexcept>

namespace {

// The base Load is never called here, so the base does not take the host from it. UnLoad and
// _DocProc are overridden just to leave a trace: an entry of either kind after the Load entry
// shows that the panel was still called after its failure.
class ThrowingPanel : public CDCBaseInFrame {
    AIRVANE_DECLARE_DYNCREATE(ThrowingPanel)
public:
    short Load(CDCBaseOutFrame*) override
    {
        // Recorded before the throw, otherwise the journal could not show that Load was reached.
        Note(panekit_testing::PanelCall::Kind::Load);
        throw std::runtime_error("panel fails to load");
    }
    short UnLoad() override
    {
        Note(panekit_testing::PanelCall::Kind::UnLoad);
        return 1;
    }
    int _DocProc(int code, long value) override
    {
        Note(panekit_testing::PanelCall::Kind::DocProc, code, value);
        return 0;
    }

private:
    void Note(panekit_testing::PanelCall::Kind kind, int code = 0, long value = 0)
    {
        panekit_testing::PanelCall call;
        // Name and id come from SetInfo, so entries made before it cannot be matched to a panel.
        call.panel = GetSysName();
        call.kind = kind;
        call.code = code;
        call.value = value;
        call.index = GetSysID();
        panekit_testing::PanelJournal::Instance().Record(call);
    }
};
AIRVANE_IMPLEMENT_DYNCREATE(ThrowingPanel, CDCBaseInFrame)

}  // namespace

extern "C" const CRuntimeClass* GetPlugInRuntimeClass()
{
    return RUNTIME_CLASS(ThrowingPanel);
}
