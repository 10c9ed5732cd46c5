/*
 * A multi-line edit that compares its text on every change, including text set by code, and
 * reports the result through EditChanged.
 */
#include "Capsway/controls/CBCGPMultEditEx.h"

#include "Capsway/controls/CtrlNotices.h"

CBCGPMultEditEx::CBCGPMultEditEx(QWidget* parent)
    : QPlainTextEdit(parent)
{
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    connect(this, &QPlainTextEdit::textChanged, this, [this] {
        emit EditChanged(m_value.Set(toPlainText()) ? 1 : 0, capsway::kEditTyped);
    });
}

void CBCGPMultEditEx::CommitValue()
{
    m_value.Set(toPlainText());
    m_value.Commit();
}
