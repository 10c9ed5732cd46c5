/*
 * A combo box of font faces: a fixed table first, then the installed families. Operator choices
 * emit FontChanged; faces set by SelectFace are silent and reach m_value at CommitValue.
 */
#include "Capsway/controls/CBCGPFontCmbEx.h"

#include <QFontDatabase>

#include <algorithm>

CBCGPFontCmbEx::CBCGPFontCmbEx(QWidget* parent)
    : QComboBox(parent)
{
    addItems(FaceNames());
    connect(this, &QComboBox::activated, this, [this](int index) {
        if (const auto differs = m_value.Set(index)) emit FontChanged(*differs ? 1 : 0, 0);
    });
}

const QStringList& CBCGPFontCmbEx::FaceTableNames()
{
    // In step with data/fonts/Typeplan.conf (a test compares them): these names resolve on every
    // station whatever is installed, so they come first and keep their indices.
    static const QStringList names{
        QStringLiteral("黑体"),        QStringLiteral("SimHei"),      QStringLiteral("微软雅黑"),
        QStringLiteral("Microsoft YaHei"), QStringLiteral("宋体"),    QStringLiteral("SimSun"),
        QStringLiteral("Arial Black"), QStringLiteral("Arial"),       QStringLiteral("Tahoma"),
        QStringLiteral("Verdana"),     QStringLiteral("Segoe UI"),    QStringLiteral("Times New Roman"),
        QStringLiteral("Courier New"),
    };
    return names;
}

QStringList CBCGPFontCmbEx::FaceNames()
{
    QStringList names = FaceTableNames();
    QStringList installed = QFontDatabase::families();
    std::sort(installed.begin(), installed.end());
    for (const QString& family : installed) {
        // A family already in the table is skipped and keeps its table index: an installed Arial
        // stays at 7, and added families start at 13.
        if (!family.isEmpty() && !names.contains(family)) names.push_back(family);
    }
    return names;
}

bool CBCGPFontCmbEx::SelectFace(const QString& face)
{
    const int index = findText(face, Qt::MatchExactly);
    // An unknown face leaves the selection as it was, and the caller learns it from the false.
    if (index < 0) return false;
    setCurrentIndex(index);
    return true;
}

int CBCGPFontCmbEx::CommitValue()
{
    // Picks up an index set by code, for which activated never fired.
    m_value.Select(currentIndex());
    return m_value.Commit();
}
