#include "Knobwerk/binding/CKnobwerkData.h"

#include "Knobwerk/binding/CKnobwerkUI.h"
#include "Knobwerk/binding/KnobwerkNotify.h"

void CKnobwerkData::Init(CKnobwerkUI* ui, QWidget* control, SettingValues defaults, LoadCallback load,
                         SaveCallback save, NotifyCallback notify, int showFlag)
{
    m_pUI = ui;
    m_pControl = control;
    m_defaults = std::move(defaults);
    // Settings without a callback of their own use the page model's.
    m_load = load ? std::move(load) : LoadCallback([ui](SettingValues& v) { return ui->LoadValue(v); });
    m_save = save ? std::move(save) : SaveCallback([ui](SettingValues& v) { return ui->SaveValue(v); });
    m_notify = notify ? std::move(notify)
                      : NotifyCallback([ui](SettingValues& v, int reason) { return ui->NotifyValue(v, reason); });
    m_nShowFlag = showFlag;
    if (m_pUI != nullptr)
        m_pUI->RegisterSetting(this);

    m_saved.clear();
    m_load(m_saved);
    m_applied = m_saved;
    m_edited = m_applied;
    if (m_pUI != nullptr)
        m_pUI->ShowValue(m_pControl, m_edited, m_nShowFlag);
    m_notify(m_applied, KNOBWERK_REASON_INIT);
}

bool CKnobwerkData::SetEdited(const SettingValues& values)
{
    if (values == m_edited)
        return false;
    m_edited = values;
    return true;
}

bool CKnobwerkData::RestoreDefault()
{
    if (m_edited == m_defaults)
        return false;
    m_edited = m_defaults;
    return m_pUI != nullptr && m_pUI->ShowValue(m_pControl, m_edited, m_nShowFlag);
}

bool CKnobwerkData::Apply()
{
    if (m_applied != m_edited) {
        m_applied = m_edited;
        m_notify(m_applied, KNOBWERK_REASON_APPLY);
    }
    return true;
}

bool CKnobwerkData::OK()
{
    if (m_applied != m_edited) {
        m_applied = m_edited;
        m_notify(m_applied, KNOBWERK_REASON_OK);
    }
    if (m_saved != m_applied) {
        m_saved = m_applied;
        m_save(m_saved);
    }
    return true;
}

bool CKnobwerkData::Cancel()
{
    if (m_applied != m_saved) {
        m_applied = m_saved;
        m_notify(m_applied, KNOBWERK_REASON_CANCEL);
    }
    // The edit is dropped too, and the control shows what is in force again.
    if (m_edited != m_saved) {
        m_edited = m_saved;
        if (m_pUI != nullptr)
            m_pUI->ShowValue(m_pControl, m_edited, m_nShowFlag);
    }
    return true;
}

QString CKnobwerkData::CheckEdited() const
{
    // Values already in the file are not questioned: refusing them would block every OK for a
    // setting the operator did not touch (and may not even see in this run mode).
    if (!m_check || m_edited == m_saved)
        return {};
    return m_check(m_edited);
}
