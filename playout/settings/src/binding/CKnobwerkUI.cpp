/*
 * Base of the page models: it keeps the settings a page registers, passes restore, apply, OK and
 * cancel on to them in the order of registration, and shows their values in plain controls. Edits
 * and other events go to the dialog through the sink. The base button actions and the load, save
 * and notify hooks do nothing and report success, so a page model overrides what it needs and can
 * call the shared loops from there.
 */
#include "Knobwerk/binding/CKnobwerkUI.h"

#include "Knobwerk/binding/CKnobwerkCfg.h"
#include "Knobwerk/binding/KnobwerkNotify.h"

#include <QAbstractButton>
#include <QLabel>
#include <QLineEdit>
#include <QSlider>

#include <algorithm>

// Program-wide flags that the dialog reads and lowers: the restart flag after OK has shown its
// message, the other two once they have been turned into events of the frame.
bool g_bNeedRestart = false;
bool g_bSwitchSettingsChanged = false;
bool g_bControllerSettingsChanged = false;

CKnobwerkUI::CKnobwerkUI(QWidget* pageWindow, KnobwerkNotifySink sink)
    : m_pPageWindow(pageWindow), m_sink(std::move(sink))
{
}

CKnobwerkUI::~CKnobwerkUI() = default;

// Returns false when there is no value to show, and the control then keeps its content. A null
// control or one of another class counts as shown, so lists and grids need an override.
bool CKnobwerkUI::ShowValue(QWidget* control, const SettingValues& values, int showFlag)
{
    if (control == nullptr)
        return true;
    if (auto* button = qobject_cast<QAbstractButton*>(control)) {
        if (values.empty())
            return false;
        // Only the low 16 bits count here: 65537 gives 1 and checks the box, 65536 gives 0 and
        // clears it.
        if (showFlag == 1) {
            // Check boxes show on for any positive value: -1 (a missing key) must not leave a state
            // the operator cannot read.
            button->setChecked(values.front().ToInt16() > 0);
        } else {
            button->setText(values.front().ToText());
        }
        return true;
    }
    if (auto* edit = qobject_cast<QLineEdit*>(control)) {
        if (values.empty())
            return false;
        edit->setText(values.front().ToText());
        return true;
    }
    if (auto* label = qobject_cast<QLabel*>(control)) {
        if (values.empty())
            return false;
        label->setText(values.front().ToText());
        return true;
    }
    if (auto* slider = qobject_cast<QSlider*>(control)) {
        if (values.empty())
            return false;
        slider->setValue(values.front().ToInt());
        return true;
    }
    return true;
}

bool CKnobwerkUI::RestoreDefault() { return true; }
bool CKnobwerkUI::Apply() { return true; }
bool CKnobwerkUI::OnOK() { return true; }
bool CKnobwerkUI::OnCancel() { return true; }

void CKnobwerkUI::SetFrame(CDCBaseOutFrame* frame)
{
    m_pFrame = frame;
}

bool CKnobwerkUI::LoadValue(SettingValues&) { return true; }
bool CKnobwerkUI::SaveValue(SettingValues&) { return true; }
bool CKnobwerkUI::NotifyValue(SettingValues&, int) { return true; }

// Apply is enabled only if the values differ from the previous edit, so a control that reports
// back what it was just given does not enable it.
bool CKnobwerkUI::OnEdited(CKnobwerkData* setting, const SettingValues& values)
{
    if (setting != nullptr && setting->SetEdited(values))
        PostNotify(KNOBWERK_NOTIFY_ENABLE_APPLY, 0);
    return true;
}

// A number the table does not know leaves `name` as the caller set it and still returns true;
// false is kept for negative numbers.
bool CKnobwerkUI::GetVideoSourceName(int number, QString& name) const
{
    if (number < 0)
        return false;
    if (const wchar_t* found = m_card.SearchDefSrc(0, number))
        name = QString::fromWCharArray(found);
    return true;
}

bool CKnobwerkUI::GetAudioSourceName(int number, QString& name) const
{
    if (number < 0)
        return false;
    if (const wchar_t* found = m_card.SearchDefSrc(1, number))
        name = QString::fromWCharArray(found);
    return true;
}

CKnobwerkData* CKnobwerkUI::GetSetting(std::size_t index) const
{
    return index < m_settings.size() ? m_settings[index] : nullptr;
}

// Stops at the first refusal in registration order. A result with neither setting nor reason means
// that all values passed.
SettingProblem CKnobwerkUI::CheckSettings() const
{
    for (CKnobwerkData* setting : m_settings) {
        QString reason = setting->CheckEdited();
        if (!reason.isEmpty())
            return SettingProblem{setting, setting->GetName(), std::move(reason), {}};
    }
    return {};
}

void CKnobwerkUI::PostNotify(int code, long value) const
{
    if (m_sink)
        m_sink(code, value);
}

// Init may run again for the same setting; a second entry would make each loop visit it twice. The
// pointers are not owned, so a setting must stay alive while the model uses it.
void CKnobwerkUI::RegisterSetting(CKnobwerkData* setting)
{
    if (std::find(m_settings.begin(), m_settings.end(), setting) == m_settings.end())
        m_settings.push_back(setting);
}

bool CKnobwerkUI::RestoreAll()
{
    for (CKnobwerkData* setting : m_settings)
        setting->RestoreDefault();
    return true;
}

bool CKnobwerkUI::ApplyAll()
{
    for (CKnobwerkData* setting : m_settings)
        setting->Apply();
    return true;
}

// The settings run their save callbacks first, then the configuration is saved once for all of
// them. The result is true even if that save fails; g_KnobwerkCfg keeps the failure.
bool CKnobwerkUI::OkAll()
{
    for (CKnobwerkData* setting : m_settings)
        setting->OK();
    g_KnobwerkCfg.SaveCfg();
    return true;
}

bool CKnobwerkUI::CancelAll()
{
    for (CKnobwerkData* setting : m_settings)
        setting->Cancel();
    return true;
}
