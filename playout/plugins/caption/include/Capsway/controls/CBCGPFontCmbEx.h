#pragma once
// A caption dialog's font list: the faces the render service resolves, tracked like CBCGPCmbBoxEx.
//
// The settings keep the list index, not the name, so the order is fixed: first the Windows face
// names of the renderer's face table (the names caption packages and older settings carry), in the
// table's order, then the installed families in alphabetical order, without repeats. GUI thread only.
#include "Capsway/layers/Tracked.h"

#include <QComboBox>
#include <QStringList>

class CBCGPFontCmbEx : public QComboBox {
    Q_OBJECT
public:
    explicit CBCGPFontCmbEx(QWidget* parent = nullptr);

    // The face table's Windows names, in order.
    static const QStringList& FaceTableNames();
    // Every face the list offers, in its order.
    static QStringList FaceNames();

    // Selects a face by name (not an edit); false, selection untouched, when the list lacks it.
    bool SelectFace(const QString& face);

    int CommitValue();
    bool IsChanged() const noexcept { return m_value.Changed(); }
    int CommittedIndex() const noexcept { return m_value.Committed(); }

signals:
    // WM_CTRL_FONT_CHANGED: (1 when the selection differs from the committed one else 0, 0).
    void FontChanged(int differs, int zero);

private:
    capsway::TrackedSelection m_value;
};
