#include "Capsway/controls/CBCGPEditEx.h"

#include "Capsway/controls/CtrlNotices.h"

#include <QAction>
#include <QFileDialog>
#include <QFileInfo>

CBCGPEditEx::CBCGPEditEx(QWidget* parent)
    : QLineEdit(parent)
{
    // textChanged, not textEdited: a text set by the dialog counts too, as the edit-change
    // notification of the original controls did, so a control never hides a difference.
    connect(this, &QLineEdit::textChanged, this, &CBCGPEditEx::OnTextChanged);
}

void CBCGPEditEx::CommitValue()
{
    m_value.Set(text());
    m_value.Commit();
}

void CBCGPEditEx::EnableFileBrowseButton(const QString& startFolder, const QString& filter)
{
    m_startFolder = startFolder;
    m_filter = filter;
    if (m_browseAction) return;
    m_browseAction = addAction(QIcon(), QLineEdit::TrailingPosition);
    m_browseAction->setText(QStringLiteral("..."));
    m_browseAction->setToolTip(QStringLiteral("..."));
    m_browseAction->setObjectName(QStringLiteral("browse"));
    connect(m_browseAction, &QAction::triggered, this, [this] { OnBrowse(); });
}

void CBCGPEditEx::OnBrowse()
{
    if (!m_browseAction) return;
    QString folder = m_startFolder;
    const QFileInfo current(text());
    if (!text().isEmpty() && current.absoluteDir().exists()) folder = current.absolutePath();
    const QString chosen = m_chooser ? m_chooser(this, folder, m_filter)
                                     : QFileDialog::getOpenFileName(this, QString(), folder, m_filter);
    if (chosen.isEmpty()) return;  // cancelled: the operator's text stays, and nothing changed
    m_browsing = true;
    setText(chosen);
    m_browsing = false;
    emit EditChanged(m_value.Set(text()) ? 1 : 0, capsway::kEditBrowsed);
}

void CBCGPEditEx::OnTextChanged(const QString& value)
{
    // A browsed file is reported once, as browsed, after the text is in.
    if (m_browsing) return;
    // Typing into a file-browse edit is reported like any edit: a typed logo path must be appliable.
    emit EditChanged(m_value.Set(value) ? 1 : 0, capsway::kEditTyped);
}
