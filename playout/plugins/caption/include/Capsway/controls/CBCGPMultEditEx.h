#pragma once
// A caption dialog's multi-line edit with the same change tracking as CBCGPEditEx. Its own
// scroll bar does what the outside custom scroll bar did.
//
// GUI thread only.
#include "Capsway/layers/Tracked.h"

#include <QPlainTextEdit>
#include <QString>

class CBCGPMultEditEx : public QPlainTextEdit {
    Q_OBJECT
public:
    explicit CBCGPMultEditEx(QWidget* parent = nullptr);

    void CommitValue();
    bool IsChanged() const noexcept { return m_value.Changed(); }
    const QString& CommittedText() const noexcept { return m_value.Committed(); }

signals:
    // WM_CTRL_EDIT_CHANGED: (1 when the text differs from the committed text else 0, 0).
    void EditChanged(int differs, int source);

private:
    capsway::Tracked<QString> m_value;
};
