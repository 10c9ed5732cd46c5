/*
 * Fills the about box in two steps: MakeAboutTexts picks the strings from the host and trims the
 * version and the revision, and the dialog lays the results out in a grid. The first step needs no
 * window.
 */
#include "Glyphos/GlyphosAbout.h"

#include "Glyphos/GlyphosVersion.h"
#include "Panekit/CDCBaseOutFrame.h"

#include <QGridLayout>
#include <QLabel>
#include <QPushButton>

namespace glyphos {

AboutTexts MakeAboutTexts(const CDCBaseOutFrame& host, const QString& productVersion, const QString& buildRevision)
{
    AboutTexts texts;
    texts.title = host.LoadStringW(1036);
    texts.product = host.LoadStringW(1039);
    // A company name set in the host goes before the text from its table.
    texts.owner = host.m_strCompanyName.isEmpty() ? host.LoadStringW(1037) : host.m_strCompanyName;
    texts.versionLabel = host.LoadStringW(1038);
    const qsizetype lastDot = productVersion.lastIndexOf(u'.');
    texts.version = lastDot < 0 ? productVersion : productVersion.left(lastDot);
    // Keeps what follows the first colon: "1200:1234M" becomes "1234M".
    const qsizetype colon = buildRevision.indexOf(u':');
    texts.build = colon < 0 ? buildRevision : buildRevision.mid(colon + 1);
    texts.ok = host.LoadStringW(1034);
    return texts;
}

CAboutDlg::CAboutDlg(const CDCBaseOutFrame& host, QWidget* parent)
    : QDialog(parent),
      m_texts(MakeAboutTexts(host, QString::fromLatin1(kProductVersion), QString::fromLatin1(kBuildRevision)))
{
    setObjectName(QStringLiteral("AboutDialog"));
    setWindowTitle(m_texts.title);
    auto* layout = new QGridLayout(this);
    auto add = [&](const QString& text, int id, int row, int column, int span = 1) {
        auto* label = new QLabel(text, this);
        label->setObjectName(QStringLiteral("Control_%1").arg(id));
        layout->addWidget(label, row, column, 1, span);
    };
    add(m_texts.product, 1014, 0, 0, 4);
    add(m_texts.owner, 63000, 1, 0, 4);
    add(m_texts.versionLabel, 63001, 2, 0);
    add(m_texts.version, 1012, 2, 1);
    // The literal holds a full-width colon, so it has to be read as UTF-8.
    add(QString::fromUtf8("Build："), 0, 2, 2);
    add(m_texts.build, 1013, 2, 3);
    // The fallback keeps the button from being blank when the host has no text for it.
    auto* ok = new QPushButton(m_texts.ok.isEmpty() ? QStringLiteral("OK") : m_texts.ok, this);
    ok->setObjectName(QStringLiteral("Control_1"));
    layout->addWidget(ok, 3, 3);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
}

}  // namespace glyphos
