// A panel that does what a panel does (a pane with a view, or a view in the host's central tab
// window) and records every call into the process's PanelJournal. Copied under the panels' file
// names, it stands for any of them.
#include "Panekit/CDCBaseOutFrame.h"
#include "PanekitTesting/PanelJournal.h"
#include "Panes/CUIDockingTabBar.h"
#include "Panes/CUITabWnd.h"
#include "Panes/PaneFunctions.h"

#include <QKeyEvent>
#include <QLabel>

#include <stdexcept>

using panekit_testing::PanelCall;
using panekit_testing::PanelJournal;

namespace {

// Its address matters, not its value: the address lies inside this copy of the library, so
// PanelFileNameOf can find the file it was loaded from.
const char g_anchor = 0;

QString LibraryName()
{
    static const QString name = panekit_testing::PanelFileNameOf(&g_anchor);
    return name;
}

class RecordingPanelView : public QLabel, public CRuntimeObject {
    AIRVANE_DECLARE_DYNCREATE(RecordingPanelView)
};
AIRVANE_IMPLEMENT_DYNCREATE(RecordingPanelView, CRuntimeObject)

class RecordingPanel : public CDCBaseInFrame {
    AIRVANE_DECLARE_DYNCREATE(RecordingPanel)
public:
    ~RecordingPanel() override { Note(PanelCall::Kind::Destroyed); }

    short Load(CDCBaseOutFrame* host) override
    {
        // The base goes first because it stores the host, which Note then reads for hostShown. A
        // null host is still recorded, and the base's 0 is returned without making any view.
        const short result = CDCBaseInFrame::Load(host);
        Note(PanelCall::Kind::Load);
        if (host == nullptr)
            return result;
        const panekit_testing::PanelBehaviour behaviour = PanelJournal::Instance().Behaviour(GetSysName());
        if (behaviour.createPane) {
            // The result is null when the host has no room for another pane; the panel then stays
            // loaded without a view.
            m_pDockTabBar = host->uiCreateWnd(m_strTitle, 0, 0);
            if (m_pDockTabBar != nullptr) {
                QWidget* view = CreateOnlyView(RUNTIME_CLASS(RecordingPanelView), m_pDockTabBar->GetTabWnd(), nullptr);
                m_pDockTabBar->GetTabWnd()->toAddTab(view, QString(), static_cast<unsigned int>(-1), 1, 1);
            }
        }
        // Independent of createPane, so a behaviour with both flags set gives the panel two views.
        if (behaviour.viewInCentralTab && host->GetTabWnd() != nullptr) {
            QWidget* view = CreateOnlyView(RUNTIME_CLASS(RecordingPanelView), host->GetTabWnd(), nullptr);
            // The views share one class, so the object name is what tells whose view it is.
            view->setObjectName(GetSysName());
            host->GetTabWnd()->toAddTab(view, m_strTitle, static_cast<unsigned int>(-1), 1, 1);
        }
        if (behaviour.announceAsEditView)
            host->SetSelectEditInframeWnd(this);
        return result;
    }

    short UnLoad() override
    {
        Note(PanelCall::Kind::UnLoad);
        // Set after the UnLoad entry is recorded, so whoever waits for the event finds the entry
        // already in the journal.
        if (m_hExitEvent != nullptr)
            m_hExitEvent->event.Set();
        return 1;
    }

    void SetStyleColor(std::uint32_t first, std::uint32_t second) override
    {
        // The two colours travel in code and value. A first colour above 0x7FFFFFFF turns negative
        // as an int: 0xFF000000 is recorded as -16777216.
        Note(PanelCall::Kind::StyleColor, static_cast<int>(first), static_cast<long>(second));
    }

    int _DocProc(int code, long value) override
    {
        // For DOC_EDIT_OPEN_FILE the value is the address of zero-terminated UTF-16 text. The text
        // is copied into the entry, since the caller's buffer need not outlive the call.
        PanelCall call = Make(PanelCall::Kind::DocProc, code, value);
        if (code == DOC_EDIT_OPEN_FILE && value != 0)
            call.text = QString::fromUtf16(reinterpret_cast<const char16_t*>(value));
        PanelJournal::Instance().Record(call);
        // Read after Record, so an observer that changes the behaviour during the call already
        // affects this answer, and a call that throws is in the journal too.
        const panekit_testing::PanelBehaviour behaviour = PanelJournal::Instance().Behaviour(GetSysName());
        if (behaviour.throwInDocProc)
            throw std::runtime_error("recording panel told to fail");
        return behaviour.docProcResult;
    }

private:
    PanelCall Make(PanelCall::Kind kind, int code = 0, long value = 0) const
    {
        PanelCall call;
        call.panel = GetSysName();
        call.kind = kind;
        call.code = code;
        call.value = value;
        call.index = GetSysID();
        // Taken at the moment of the call, which lets a test tell calls made before the host was
        // shown from later ones.
        call.hostShown = GetHostWindow() != nullptr && GetHostWindow()->isVisible();
        return call;
    }
    void Note(PanelCall::Kind kind, int code = 0, long value = 0) { PanelJournal::Instance().Record(Make(kind, code, value)); }
};
AIRVANE_IMPLEMENT_DYNCREATE(RecordingPanel, CDCBaseInFrame)

}  // namespace

extern "C" const CRuntimeClass* GetPlugInRuntimeClass()
{
    return RUNTIME_CLASS(RecordingPanel);
}

extern "C" int DllPreTranslateMessage(QObject*, QEvent* event)
{
    // The hook runs without a panel object, so the name comes from the library file, and index and
    // hostShown keep their defaults.
    const QString name = LibraryName();
    PanelCall call;
    call.panel = name;
    call.kind = PanelCall::Kind::Hook;
    call.code = static_cast<int>(event->type());
    if (event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease)
        call.value = static_cast<QKeyEvent*>(event)->key();
    PanelJournal::Instance().Record(call);
    const panekit_testing::PanelBehaviour behaviour = PanelJournal::Instance().Behaviour(name);
    // A consumeKey of 0 consumes nothing. With Qt::Key_F5 set, the press returns hookResult while
    // the release is recorded but returns 0.
    if (behaviour.consumeKey != 0 && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(event)->key() == behaviour.consumeKey)
        return behaviour.hookResult;
    return 0;
}
