#pragma once
// The unlock dialog: lock user and password (a password-mode edit). Texts 17145-17148. The typed
// password is never logged. GUI thread only.
#include <QDialog>

#include <functional>

class QLineEdit;

namespace playout::view {

class PasswordDlg final : public QDialog {
    Q_OBJECT
public:
    PasswordDlg(const std::function<QString(unsigned int)>& text, QWidget* parent = nullptr);
    QString GetUser() const;
    QString GetPassword() const;
    QLineEdit* UserEdit() const { return m_user; }
    QLineEdit* PasswordEdit() const { return m_password; }

private:
    QLineEdit* m_user;
    QLineEdit* m_password;
};

}  // namespace playout::view
