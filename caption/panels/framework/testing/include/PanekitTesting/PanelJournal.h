#pragma once
// Test support: one journal per test process that every recording panel writes to, whatever file name
// it was copied under, and the behaviour each such panel is told to have. The journal lives in this
// shared library, which the test program and the recording panels both link, so all copies of the
// panel (each loaded on its own) share it.
//
// Use: copy $<TARGET_FILE:PanekitRecordingPanel> into <run folder>/plugin/ as "Branchly.so",
// "Drawdeck.so", ...; set behaviours (SetBehaviour) before the host creates the panels; read
// Calls() afterwards. Reset() between tests.
//
// GUI thread only (the panels run there).
#include <QString>

#include <functional>
#include <map>
#include <mutex>
#include <vector>

class CDCBaseOutFrame;

namespace panekit_testing {

// One thing that happened to a recording panel.
struct PanelCall {
    enum class Kind { Invalid = 0, Load, UnLoad, DocProc, StyleColor, Hook, Destroyed };
    QString panel;             // the panel's file name ("Drawdeck.dll"); for Hook the library's
    Kind kind = Kind::Invalid;
    int code = 0;              // DocProc: the bus code; Hook: the QEvent type; StyleColor: first colour
    long value = 0;            // DocProc: the value as it came; StyleColor: second colour
    QString text;              // DocProc of DOC_EDIT_OPEN_FILE: the path the value pointed to
    long index = -1;           // the panel's index (GetSysID) at the call
    bool hostShown = false;    // whether the host window was visible at the call
};

// What a recording panel does.
struct PanelBehaviour {
    bool createPane = true;          // Load creates a pane (uiCreateWnd) with a view in it
    bool viewInCentralTab = false;   // Load puts its view into the host's central tab window instead
    bool announceAsEditView = false; // Load announces the frame to the host (SetSelectEditInframeWnd)
    int consumeKey = 0;              // the hook consumes key presses of this Qt key (0: none)
    int hookResult = 1;              // what the hook returns when it consumes (only the low byte counts)
    bool throwInDocProc = false;     // _DocProc throws after recording the call
    int docProcResult = 0;           // what _DocProc returns
};

class PanelJournal {
public:
    static PanelJournal& Instance();

    void Reset();
    // Behaviour of the panel of that file name ("Drawdeck.dll"); the default makes "Drawdeck.dll" an
    // edit view (view in the central tab, announced, no pane) and every other name a docked panel.
    void SetBehaviour(const QString& panel, const PanelBehaviour& behaviour);
    PanelBehaviour Behaviour(const QString& panel) const;

    void Record(PanelCall call);
    std::vector<PanelCall> Calls() const;
    // The calls of one kind, in order.
    std::vector<PanelCall> Calls(PanelCall::Kind kind) const;
    // The panels that received `code` through _DocProc, in order of receipt.
    std::vector<QString> ReceiversOf(int code) const;
    // Called for every recorded call once recorded (null: nothing), e.g. to act at a given moment.
    void SetObserver(std::function<void(const PanelCall&)> observer);

private:
    PanelJournal() = default;
    mutable std::mutex m_lock;
    std::vector<PanelCall> m_calls;
    std::map<QString, PanelBehaviour> m_behaviours;
    std::function<void(const PanelCall&)> m_observer;
};

// The file name a panel library was loaded under, as the host names it: "<Name>.dll" for
// ".../plugin/<Name>.so"; `anchor` is any address inside that library.
QString PanelFileNameOf(const void* anchor);

}  // namespace panekit_testing
