#pragma once
// The play options page's model: ten on/off options of playout and of the list display, the peer
// address, the link port, and two settings without a visible control. Options reach the running
// program on Apply: the host frame's mirror members are written under m_csConfig, the card's audio
// level and aspect follow at once, and after the whole step the second settings event (list options,
// which the playlist's watcher waits on) and the first (system options) are signalled. Cancel returns
// mirrors and card to the saved values the same way. The peer address and port are read only at
// start: saving them raises the restart notice.
//
// Threads: the GUI thread of the settings dialog.
#include "Knobwerk/binding/CKnobwerkUI.h"

#include <array>

class CKnobwerkUiSystem : public CKnobwerkUI {
public:
    // The settings in member order.
    enum Setting {
        AutoAudioVolume = 0,
        KeepAspectRatio,
        CuefolioLoop,
        CuefolioIfDispMemo,
        ShutDown,
        BestRecoveryPoint,
        ReturnedByCounter,
        HideClipInfo,
        HideInOutPoint,
        HideAudio,
        PlayServer2Ip,
        PlayServer1Ip,
        SynchPort,
        PlayPauseNotify,
        SettingCount
    };
    static const char* KeyOf(int setting);
    // Whether the setting's control is hidden in this run mode (edit modes 0 and 2 hide the peer
    // address, port, shutdown and recovery options; two settings are never shown).
    static bool IsHidden(int setting, int runMode);

    using CKnobwerkUI::CKnobwerkUI;

    // The fourteen controls in setting order.
    void Init(const std::array<QWidget*, SettingCount>& controls);

    bool RestoreDefault() override;
    bool Apply() override;
    bool OnOK() override;
    bool OnCancel() override;

    CKnobwerkData& GetData(int setting) { return m_data[static_cast<std::size_t>(setting)]; }

    bool m_bListOptionsChanged = false;
    bool m_bSystemOptionsChanged = false;
    void ClearChangeFlags();

private:
    bool Notify(int setting, SettingValues& values, int reason);
    bool Save(int setting, SettingValues& values);
    bool Load(int setting, SettingValues& out);
    void WriteMirror(int setting, bool value);
    void SignalChangeEvents();
    int RunMode() const;

    std::array<CKnobwerkData, SettingCount> m_data;
};
