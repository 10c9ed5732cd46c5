/*
 * Reports operator choices only, since activated ignores setCurrentIndex; CommitValue therefore
 * selects the current index before it commits.
 */
#include "Capsway/controls/CBCGPCmbBoxEx.h"

CBCGPCmbBoxEx::CBCGPCmbBoxEx(QWidget* parent)
    : QComboBox(parent)
{
    connect(this, &QComboBox::activated, this, [this](int index) {
        if (const auto differs = m_value.Set(index)) emit ComboChanged(*differs ? 1 : 0, 0);
    });
}

int CBCGPCmbBoxEx::CommitValue()
{
    m_value.Select(currentIndex());
    return m_value.Commit();
}
