/*
 * Joins a check box and a time of day in one control. Both signals carry the control's id, so one
 * handler can serve several, and they also fire when code changes the state or time.
 */
#include "Capsway/controls/CBCGPMyDateTimeCtrl.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QTime>
#include <QTimeEdit>

CBCGPMyDateTimeCtrl::CBCGPMyDateTimeCtrl(QWidget* parent, int ctrlId)
    : QWidget(parent)
    , m_ctrlId(ctrlId)
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(2);
    m_check = new QCheckBox(this);
    m_time = new QTimeEdit(QTime(0, 0, 0), this);
    m_time->setDisplayFormat(QStringLiteral("HH:mm:ss"));
    m_time->setButtonSymbols(QAbstractSpinBox::UpDownArrows);
    // Stepping past either end carries on from the other, as from 23 to 0 hours.
    m_time->setWrapping(true);
    row->addWidget(m_check);
    row->addWidget(m_time, 1);
    connect(m_check, &QCheckBox::toggled, this,
            [this](bool checked) { emit DateTimeChanged(m_ctrlId, checked ? 1 : 0); });
    connect(m_time, &QTimeEdit::timeChanged, this, [this] { emit DateTimeDone(m_ctrlId, 0); });
}

bool CBCGPMyDateTimeCtrl::GetChecked() const
{
    return m_check->isChecked();
}

void CBCGPMyDateTimeCtrl::SetChecked(bool checked)
{
    m_check->setChecked(checked);
}

void CBCGPMyDateTimeCtrl::SetTimeOfDay(unsigned int seconds)
{
    // Zero and anything from 86400, a full day, leave the shown time alone; 3661 shows 01:01:01.
    if (seconds == 0 || seconds >= 86400) return;
    m_time->setTime(QTime(int(seconds / 3600), int((seconds / 60) % 60), int(seconds % 60)));
}

unsigned int CBCGPMyDateTimeCtrl::TimeOfDay() const
{
    const QTime t = m_time->time();
    return unsigned(t.hour() * 3600 + t.minute() * 60 + t.second());
}
