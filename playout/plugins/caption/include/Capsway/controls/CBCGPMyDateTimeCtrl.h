#pragma once
// A caption dialog's time-of-day picker: a check box (is the time in use?) beside a 24-hour time
// with seconds. It starts unchecked at 00:00:00, and an unchecked picker means "no time" (0)
// wherever a dialog sends or stores one: a picker left untouched must not end a layer the second
// it starts.
//
// The check box reports each change of its state once, through its toggled signal (a change the
// dialog makes counts as well); a change of the time is reported as done. GUI thread only.
#include <QWidget>

class QCheckBox;
class QTimeEdit;

class CBCGPMyDateTimeCtrl : public QWidget {
    Q_OBJECT
public:
    explicit CBCGPMyDateTimeCtrl(QWidget* parent = nullptr, int ctrlId = 0);

    int CtrlId() const noexcept { return m_ctrlId; }
    void SetCtrlId(int id) noexcept { m_ctrlId = id; }

    bool GetChecked() const;
    void SetChecked(bool checked);

    // Shows the time of day given in seconds after midnight; does nothing for 0 and for 86400 or
    // more (0 is "no time").
    void SetTimeOfDay(unsigned int seconds);
    // The time shown, in seconds after midnight, checked or not.
    unsigned int TimeOfDay() const;
    // What a dialog sends or stores: the time shown when checked, else 0.
    unsigned int TimeOrNone() const { return GetChecked() ? TimeOfDay() : 0u; }

    QCheckBox* CheckBox() const noexcept { return m_check; }
    QTimeEdit* TimeEdit() const noexcept { return m_time; }

signals:
    // WM_CTRL_DATETIME_CHANGED: (the picker's id, the new check-box state 0 or 1).
    void DateTimeChanged(int ctrlId, int checked);
    // WM_CTRL_DATETIME_DONE: (the picker's id, 0).
    void DateTimeDone(int ctrlId, int zero);

private:
    int m_ctrlId = 0;
    QCheckBox* m_check = nullptr;
    QTimeEdit* m_time = nullptr;
};
