/*
 * Asks for a user name and password in a modal form with captions from the caller's text function;
 * it checks nothing itself, and the caller reads both fields after exec() returns Accepted.
 */
#include "Cuefolio/view/PasswordDlg.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QPushButton>

namespace playout::view {

PasswordDlg::PasswordDlg(const std::function<QString(unsigned int)>& text, QWidget* parent)
    : QDialog(parent), m_user(new QLineEdit(this)), m_password(new QLineEdit(this))
{
    setObjectName(QStringLiteral("PasswordDlg"));
    m_user->setObjectName(QStringLiteral("16026"));
    m_password->setObjectName(QStringLiteral("16027"));
    m_password->setEchoMode(QLineEdit::Password);
    // Built with the dialog as parent, the layout is installed on it at once, and the rows'
    // widgets are deleted with the dialog.
    auto* form = new QFormLayout(this);
    form->addRow(text(17145), m_user);
    form->addRow(text(17146), m_password);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setText(text(17147));
    buttons->button(QDialogButtonBox::Cancel)->setText(text(17148));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    form->addRow(buttons);
}

QString PasswordDlg::GetUser() const
{
    return m_user->text();
}

QString PasswordDlg::GetPassword() const
{
    return m_password->text();
}

}  // namespace playout::view
