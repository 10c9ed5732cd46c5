#pragma once
// One setting of a settings page: four copies of its value (default, saved in the configuration,
// applied to the running program, edited in the control), the control that shows it and the page
// model's callbacks that load, save and push it.
//
//   step            edited       applied      saved     callbacks
//   Init            = applied    = saved      loaded    load, then notify(INIT)
//   SetEdited       = new        -            -         (true when changed)
//   RestoreDefault  = default    -            -         the control shows the defaults
//   Apply           -            = edited     -         notify(APPLY) when changed
//   OK              -            = edited     = applied notify(OK) when changed, then save when changed
//   Cancel          = saved      = saved      -         notify(CANCEL) when changed
//
// Cancel also returns the edited values to the saved ones (and shows them): an edit dropped by Cancel
// must not come back with a later Apply.
//
// A setting may carry a check: the page refuses to apply or save while the check refuses the edited
// values. Settings are members of their page model and die with it.
//
// Threads: the GUI thread of the settings dialog only.
#include "Knobwerk/value/SettingValue.h"

#include <QString>

#include <functional>

class CKnobwerkUI;
class QWidget;

class CKnobwerkData {
public:
    using SettingValue = playout::SettingValue;
    using SettingValues = playout::SettingValues;
    using LoadCallback = std::function<bool(SettingValues& out)>;
    using SaveCallback = std::function<bool(SettingValues& values)>;
    using NotifyCallback = std::function<bool(SettingValues& values, int reason)>;
    // The reason the values cannot be used, or "" when they can.
    using CheckCallback = std::function<QString(const SettingValues& values)>;

    CKnobwerkData() = default;
    virtual ~CKnobwerkData() = default;
    CKnobwerkData(const CKnobwerkData&) = delete;
    CKnobwerkData& operator=(const CKnobwerkData&) = delete;

    // Binds the setting and loads it (see the table). Empty callbacks fall back to the page model's
    // LoadValue, SaveValue and NotifyValue. The results of load, ShowValue and notify are not looked
    // at: a failed load starts from what it left. The setting joins the page model's list (once).
    void Init(CKnobwerkUI* ui, QWidget* control, SettingValues defaults, LoadCallback load, SaveCallback save,
              NotifyCallback notify, int showFlag);

    virtual bool SetEdited(const SettingValues& values);
    // The defaults into the edited values and the control; false (control untouched) when they were
    // there already, else ShowValue's result.
    virtual bool RestoreDefault();
    virtual bool Apply();
    virtual bool OK();
    virtual bool Cancel();

    QWidget* GetControl() const { return m_pControl; }
    int GetShowFlag() const { return m_nShowFlag; }

    // The name the page's messages use for this setting, and its check.
    void SetName(QString name) { m_strName = std::move(name); }
    const QString& GetName() const { return m_strName; }
    void SetCheck(CheckCallback check) { m_check = std::move(check); }
    // The check's reason for the edited values, "" without a check, when they pass, or when they
    // are the saved values.
    QString CheckEdited() const;

    const SettingValues& GetDefaults() const { return m_defaults; }
    const SettingValues& GetSaved() const { return m_saved; }
    const SettingValues& GetApplied() const { return m_applied; }
    const SettingValues& GetEdited() const { return m_edited; }

private:
    SettingValues m_defaults;
    SettingValues m_saved;
    SettingValues m_applied;
    SettingValues m_edited;
    CKnobwerkUI* m_pUI = nullptr;
    QWidget* m_pControl = nullptr;
    LoadCallback m_load;
    SaveCallback m_save;
    NotifyCallback m_notify;
    CheckCallback m_check;
    int m_nShowFlag = 0;
    QString m_strName;
};
