#pragma once
// Moving values between the clock and countdown pages' boxes and their records: integers read
// with the standard message for a box that does not hold one (the held value stays), and list
// selections that fall back to the page's own default. GUI thread only.
#include "Capsway/controls/CBCGPCmbBoxEx.h"
#include "Capsway/controls/CBCGPEditEx.h"
#include "Capsway/controls/CBCGPFontCmbEx.h"

#include <QString>

#include <functional>
#include <limits>

namespace capsway::dialog_exchange {

// Shows the first failed check of one exchange, once.
class Messages {
public:
    explicit Messages(std::function<void(const QString&, const QString&)> show) : m_show(std::move(show)) {}
    void Fail(const QString& text)
    {
        if (m_shown)
            return;
        m_shown = true;
        if (m_show)
            m_show(QString(), text);
    }
    bool Failed() const { return m_shown; }

private:
    std::function<void(const QString&, const QString&)> m_show;
    bool m_shown = false;
};

// The box's whole number within min..max; otherwise the message and the held value.
inline int ReadInt(const CBCGPEditEx& edit, int held, Messages& messages,
                   int min = std::numeric_limits<int>::min(), int max = std::numeric_limits<int>::max())
{
    bool ok = false;
    const int value = edit.text().trimmed().toInt(&ok);
    if (!ok) {
        messages.Fail(QStringLiteral("Please enter an integer."));
        return held;
    }
    if (value < min || value > max) {
        messages.Fail(QStringLiteral("Please enter an integer between %1 and %2.").arg(min).arg(max));
        return held;
    }
    return value;
}

// Selects a stored index when the list has it; otherwise the list keeps its selection.
inline void SelectIndex(CBCGPCmbBoxEx& combo, int index)
{
    if (index >= 0 && index < combo.count())
        combo.setCurrentIndex(index);
}

// Selects a stored font index when the list has it; false otherwise.
inline bool SelectFontIndex(CBCGPFontCmbEx& font, int index)
{
    if (index < 0 || index >= font.count())
        return false;
    font.setCurrentIndex(index);
    return true;
}

// A stored font index when the list has it, else the page's default face.
inline void SelectFont(CBCGPFontCmbEx& font, int index, const QString& defaultFace)
{
    if (!SelectFontIndex(font, index))
        font.SelectFace(defaultFace);
}

}  // namespace capsway::dialog_exchange
