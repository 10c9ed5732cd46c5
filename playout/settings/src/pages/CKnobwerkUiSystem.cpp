/*
 * Handles a fixed set of program options from one table, kSettings, where a row says how its
 * option is stored, mirrored in the frame and announced. Load, Save and Notify take the setting's
 * index and act on its row. Apply, OnOK and OnCancel run through the settings in kApplyOrder; on
 * the way Notify pushes values into the frame and raises change flags, and SignalChangeEvents then
 * sets the matching events once for the whole step. Init copies the frame pointer into the address
 * and port checks, so the frame must be set first.
 */
#include "Knobwerk/pages/CKnobwerkUiSystem.h"

#include "Knobwerk/binding/CKnobwerkCfg.h"
#include "Knobwerk/binding/KnobwerkNotify.h"
#include "Knobwerk/helpers/PageHelpers.h"

#include "Corestead/frame/CDCBaseOutFrame.h"

using playout::SettingValue;

namespace {

// Selects what Notify does beyond storing. System and List raise the flag for their event,
// MirrorOnly updates the frame member without an event, and None makes Notify return before it
// touches the frame.
enum class Effect { None, System, List, MirrorOnly };

// An on/off row uses defaultValue and mirror, a text row uses defaultText; the fields of the other
// sort stay 0 or null.
struct Descriptor {
    const char* key;
    bool onOff;
    int defaultValue;           // on/off settings
    const char* defaultText;    // text settings
    // Null where the frame keeps no copy of the setting; WriteMirror then does nothing.
    bool CDCBaseOutFrame::*mirror;
    Effect effect;
    // When false, the frame member changes through Notify alone, so loading the page leaves it as
    // it was.
    bool mirrorOnLoadAndSave;   // the loader and saver write the mirror too
    // Not the same as the default. AutoAudioVolume has default 1 but 0 here: with no key the page
    // shows it off, while restoring defaults turns it on. Text settings do not use it.
    int runningWhenMissing;     // what the program uses when the key is missing
    // 0 means the setting has no label, and Label then gives an empty name.
    unsigned int label;         // interface text naming the setting
};

// Rows are found by position, so their order must match the setting constants of
// CKnobwerkUiSystem. A missing last row would still compile and leave a null key.
const std::array<Descriptor, CKnobwerkUiSystem::SettingCount> kSettings{{
    {"AutoAudioVolume", true, 1, nullptr, &CDCBaseOutFrame::m_bAutoAudioVolume, Effect::System, false, 0, 19019},
    {"KeepAspectRatio", true, 1, nullptr, &CDCBaseOutFrame::m_bKeepAspectRatio, Effect::System, false, 0, 19020},
    {"CuefolioLoop", true, 1, nullptr, &CDCBaseOutFrame::m_bCuefolioLoop, Effect::List, false, 0, 19021},
    {"CuefolioIfDispMemo", true, 0, nullptr, &CDCBaseOutFrame::m_bCuefolioIfDispMemo, Effect::List, false, 0, 19029},
    {"ShutDown", true, 0, nullptr, &CDCBaseOutFrame::m_bShutDown, Effect::System, true, 0, 19022},
    {"BestRecoveryPoint", true, 0, nullptr, &CDCBaseOutFrame::m_bBestRecoveryPoint, Effect::List, true, 0, 19023},
    {"ReturnedByCounter", true, 0, nullptr, &CDCBaseOutFrame::m_bReturnedByCounter, Effect::List, true, 0, 19024},
    {"bHideClipInfo", true, 0, nullptr, &CDCBaseOutFrame::m_bHideClipInfo, Effect::List, true, 0, 19030},
    {"bHideInOutPoint", true, 0, nullptr, &CDCBaseOutFrame::m_bHideInOutPoint, Effect::List, true, 0, 19031},
    {"bHideAudio", true, 0, nullptr, &CDCBaseOutFrame::m_bHideAudio, Effect::List, true, 0, 19095},
    {"PlayServer2Ip", false, 0, "127.0.0.1", nullptr, Effect::None, false, 0, 19086},
    {"PlayServer1Ip", false, 0, "127.0.0.1", nullptr, Effect::None, false, 0, 19026},
    {"SynchPort", false, 0, "1234", nullptr, Effect::None, false, 0, 19028},
    {"bPlayPauseNotify", true, 0, nullptr, &CDCBaseOutFrame::m_bPlayPauseNotify, Effect::MirrorOnly, false, 1, 0},
}};

using S = CKnobwerkUiSystem;
// Restore leaves the remark option as it is.
constexpr std::array<int, 13> kRestoreOrder{S::AutoAudioVolume, S::KeepAspectRatio, S::CuefolioLoop, S::ShutDown,
                                            S::BestRecoveryPoint, S::ReturnedByCounter, S::PlayServer2Ip,
                                            S::PlayServer1Ip, S::SynchPort, S::HideClipInfo, S::HideInOutPoint,
                                            S::HideAudio, S::PlayPauseNotify};
// The restore order plus CuefolioIfDispMemo. A new setting must be added here too, or Apply, OK
// and Cancel pass it by.
constexpr std::array<int, 14> kApplyOrder{S::AutoAudioVolume, S::KeepAspectRatio, S::CuefolioLoop, S::ShutDown,
                                          S::BestRecoveryPoint, S::ReturnedByCounter, S::PlayServer2Ip,
                                          S::PlayServer1Ip, S::SynchPort, S::HideClipInfo, S::HideInOutPoint,
                                          S::HideAudio, S::CuefolioIfDispMemo, S::PlayPauseNotify};

QString Label(CDCBaseOutFrame* frame, unsigned int id)
{
    if (frame == nullptr || id == 0)
        return {};
    QString text = frame->LoadStringW(id);
    // Strips any run of ASCII or full-width colons at the end; a colon inside the text stays.
    while (text.endsWith(u':') || text.endsWith(QChar(0xFF1A)))
        text.chop(1);
    return text;
}

}  // namespace

// An index out of range gives an empty string, not null, so the result can be used without a test.
const char* CKnobwerkUiSystem::KeyOf(int setting)
{
    return setting >= 0 && setting < SettingCount ? kSettings[static_cast<std::size_t>(setting)].key : "";
}

// PlayServer1Ip and PlayPauseNotify are hidden in every mode, four more in modes 0 and 2.
// SynchPort is therefore hidden in mode 0 and shown in mode 1. RestoreDefault relies on this
// answer to decide what it may change.
bool CKnobwerkUiSystem::IsHidden(int setting, int runMode)
{
    if (setting == PlayServer1Ip || setting == PlayPauseNotify)
        return true;
    const bool editMode = runMode == 0 || runMode == 2;
    return editMode && (setting == ShutDown || setting == BestRecoveryPoint || setting == PlayServer2Ip ||
                        setting == SynchPort);
}

// Without a frame the answer is 0, which IsHidden treats as an edit mode, so the longer list of
// hidden settings applies.
int CKnobwerkUiSystem::RunMode() const
{
    if (m_pFrame == nullptr)
        return 0;
    std::lock_guard lock(m_pFrame->m_csConfig);
    return m_pFrame->m_nRunMode;
}

void CKnobwerkUiSystem::Init(const std::array<QWidget*, SettingCount>& controls)
{
    for (int i = 0; i < SettingCount; ++i) {
        const Descriptor& d = kSettings[static_cast<std::size_t>(i)];
        CKnobwerkData& data = m_data[static_cast<std::size_t>(i)];
        data.SetName(Label(m_pFrame, d.label));
        if (i == SynchPort) {
            // The frame pointer is copied now; a frame set after Init would not reach this check
            // or the address check below.
            data.SetCheck([frame = m_pFrame](const SettingValues& v) {
                return !v.empty() && playout::IsPortText(v.front().ToText()) ? QString() : Label(frame, 19025);
            });
        } else if (i == PlayServer1Ip || i == PlayServer2Ip) {
            data.SetCheck([frame = m_pFrame](const SettingValues& v) {
                return !v.empty() && playout::IsPeerAddress(v.front().ToText()) ? QString() : Label(frame, 19034);
            });
        }
        const SettingValues defaults{d.onOff ? SettingValue::Int(d.defaultValue)
                                             : SettingValue::Text(QString::fromLatin1(d.defaultText))};
        // The callbacks take i by value, since each one has to keep its own setting index after
        // the loop has moved on.
        data.Init(
            this, controls[static_cast<std::size_t>(i)], defaults, [this, i](SettingValues& out) { return Load(i, out); },
            [this, i](SettingValues& v) { return Save(i, v); },
            [this, i](SettingValues& v, int reason) { return Notify(i, v, reason); }, d.onOff ? 1 : 0);
    }
}

// Takes m_csConfig itself for the single write. It does nothing without a frame or for a setting
// with no mirror.
void CKnobwerkUiSystem::WriteMirror(int setting, bool value)
{
    const Descriptor& d = kSettings[static_cast<std::size_t>(setting)];
    if (m_pFrame == nullptr || d.mirror == nullptr)
        return;
    std::lock_guard lock(m_pFrame->m_csConfig);
    m_pFrame->*d.mirror = value;
}

bool CKnobwerkUiSystem::Load(int setting, SettingValues& out)
{
    const Descriptor& d = kSettings[static_cast<std::size_t>(setting)];
    const QString key = QString::fromLatin1(d.key);
    // Text settings are shown as the configuration returns them; the missing-key rule below is for
    // on/off settings.
    if (!d.onOff) {
        out = {SettingValue::Text(g_KnobwerkCfg.GetStringValue(key))};
        return true;
    }
    // A missing key shows what the running program does without it, and is written only when changed.
    const int value = g_KnobwerkCfg.HasKey(key) ? static_cast<int>(g_KnobwerkCfg.GetLongValue(key)) : d.runningWhenMissing;
    out = {SettingValue::Int(value)};
    // These settings reach the frame as soon as the page loads them. Stored values above 0 count
    // as on; 0 and below clear the member.
    if (d.mirrorOnLoadAndSave)
        WriteMirror(setting, value > 0);
    return true;
}

bool CKnobwerkUiSystem::Save(int setting, SettingValues& values)
{
    if (values.empty())
        return false;
    const Descriptor& d = kSettings[static_cast<std::size_t>(setting)];
    const QString key = QString::fromLatin1(d.key);
    if (!d.onOff) {
        // Text settings have Effect::None and no mirror, so nothing passes them to the running
        // program; on/off settings get there through Notify and need no restart mark.
        g_bNeedRestart = true;
        g_KnobwerkCfg.SetStringValue(key, values.front().ToText());
        return true;
    }
    const int value = values.front().ToInt16();
    g_KnobwerkCfg.SetLongValue(key, value);
    if (d.mirrorOnLoadAndSave)
        WriteMirror(setting, value > 0);
    return true;
}

// Pushes an on/off value into the running program. The flags it raises stay pending until
// SignalChangeEvents, so several changed options lead to one event per group.
bool CKnobwerkUiSystem::Notify(int setting, SettingValues& values, int reason)
{
    if (values.empty())
        return false;
    const Descriptor& d = kSettings[static_cast<std::size_t>(setting)];
    // Filling the page must not act on the program, so INIT stops here, before the mirror and the
    // card are touched.
    if (reason == KNOBWERK_REASON_INIT || d.effect == Effect::None)
        return true;
    const int value = values.front().ToInt();
    // Apply, OK and Cancel (which carries the saved value back) push alike.
    WriteMirror(setting, value != 0);
    if (d.effect == Effect::System)
        m_bSystemOptionsChanged = true;
    else if (d.effect == Effect::List)
        m_bListOptionsChanged = true;
    // These two options act inside the card, so the frame member alone would not change its
    // behaviour.
    if (m_pFrame != nullptr) {
        if (setting == AutoAudioVolume)
            m_pFrame->m_card.SetVolumnAutoAdjust(value != 0 ? 1 : 0, 1);
        else if (setting == KeepAspectRatio)
            m_pFrame->m_card.SetWindowRatioAutoAdjust(value != 0 ? 1 : 0, 1);
    }
    // Sent on OK alone: Apply and Cancel update the frame and raise the list flag but post neither
    // message.
    if (setting == CuefolioLoop && reason == KNOBWERK_REASON_OK) {
        PostNotify(KNOBWERK_NOTIFY_LOOP_PLAY, value);
        PostNotify(KNOBWERK_NOTIFY_FOLDERS_CHANGED, 0);
    }
    return true;
}

bool CKnobwerkUiSystem::RestoreDefault()
{
    // Read once, so every setting in the loop is judged by the same mode.
    const int runMode = RunMode();
    for (int setting : kRestoreOrder) {
        // A control the operator cannot see keeps its value: restoring it would change a setting
        // nobody looked at (the master address media copy uses, the link port of an edit station).
        if (!IsHidden(setting, runMode))
            GetData(setting).RestoreDefault();
    }
    return true;
}

// Results of the single settings are not collected: one that is refused does not stop those after
// it, and the step still reports true.
bool CKnobwerkUiSystem::Apply()
{
    for (int setting : kApplyOrder)
        GetData(setting).Apply();
    SignalChangeEvents();
    return true;
}

bool CKnobwerkUiSystem::OnOK()
{
    for (int setting : kApplyOrder)
        GetData(setting).OK();
    // Saved before the events are set, so a thread they wake does not run ahead of the
    // configuration save.
    g_KnobwerkCfg.SaveCfg();
    SignalChangeEvents();
    return true;
}

// Signals as well, because Cancel pushes the saved values back through Notify and watchers have to
// pick those up again.
bool CKnobwerkUiSystem::OnCancel()
{
    for (int setting : kApplyOrder)
        GetData(setting).Cancel();
    SignalChangeEvents();
    return true;
}

void CKnobwerkUiSystem::SignalChangeEvents()
{
    // After the whole step, so a watcher wakes to a complete set of options.
    if (m_pFrame != nullptr) {
        // Event 1 stands for the list options and event 0 for the system options; one step can set
        // both.
        if (m_bListOptionsChanged)
            m_pFrame->m_hSettingsEvent[1].Set();
        if (m_bSystemOptionsChanged)
            m_pFrame->m_hSettingsEvent[0].Set();
    }
    // Cleared even without a frame, so old flags cannot set an event in a later step.
    ClearChangeFlags();
}

void CKnobwerkUiSystem::ClearChangeFlags()
{
    m_bListOptionsChanged = false;
    m_bSystemOptionsChanged = false;
}
