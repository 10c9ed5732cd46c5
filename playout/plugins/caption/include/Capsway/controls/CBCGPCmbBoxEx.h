#pragma once
// A caption dialog's drop-down list that remembers the selection last applied. It says nothing
// until the dialog committed it once, so filling and presetting the list at start-up is no edit;
// afterwards each selection the operator makes is reported with whether it differs.
//
// Only the operator's selections are reported (the activated signal); a selection the dialog sets
// is not an edit. GUI thread only.
#include "Capsway/layers/Tracked.h"

#include <QComboBox>

class CBCGPCmbBoxEx : public QComboBox {
    Q_OBJECT
public:
    explicit CBCGPCmbBoxEx(QWidget* parent = nullptr);

    // Stores the current selection (possibly -1) as committed; answers it.
    int CommitValue();
    bool IsChanged() const noexcept { return m_value.Changed(); }
    int CommittedIndex() const noexcept { return m_value.Committed(); }

signals:
    // WM_CTRL_COMBO_CHANGED: (1 when the selection differs from the committed one else 0, 0).
    void ComboChanged(int differs, int zero);

private:
    capsway::TrackedSelection m_value;
};
