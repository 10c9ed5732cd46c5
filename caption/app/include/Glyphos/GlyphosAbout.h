#pragma once
// The caption editor's About box (command 40017): product line, owner line (the company line of
// RuDiz.cfg when there is one), version and build.
//
// GUI thread only.
#include <QDialog>
#include <QString>

class CDCBaseOutFrame;

namespace glyphos {

struct AboutTexts {
    QString title;        // text 1036
    QString product;      // static 1014: text 1039
    QString owner;        // static 63000: the company line, else text 1037
    QString versionLabel; // static 63001: text 1038
    QString version;      // static 1012: the product version up to its last "."
    QString build;        // static 1013: what follows the colon of the build revision
    QString ok;           // button 1: text 1034
};

AboutTexts MakeAboutTexts(const CDCBaseOutFrame& host, const QString& productVersion, const QString& buildRevision);

class CAboutDlg : public QDialog {
    Q_OBJECT
public:
    explicit CAboutDlg(const CDCBaseOutFrame& host, QWidget* parent = nullptr);
    const AboutTexts& Texts() const noexcept { return m_texts; }

private:
    AboutTexts m_texts;
};

}  // namespace glyphos
