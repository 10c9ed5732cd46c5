/*
 * Converts an old-format list file to the current format, through a small dialog. OnBrowse picks
 * the old file and derives the new name, and OnConvert hands both paths to ConvertList, which
 * checks them, imports the old list and saves it. Import and save share no argument, so the list
 * stays in the store between the two calls and their order matters. Each way out of ConvertList
 * gives an outcome code and a text for the operator.
 */
#include "Airvane/CXDialogCuefolioConvert.h"

#include "Corestead/playlist/CCuefolioStorageObjectBase.h"
#include "PlatformOs/TextCodec.h"

#include <QFileDialog>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <log4cplus/logger.h>
#include <log4cplus/loggingmacros.h>

namespace airvane {

namespace {
log4cplus::Logger Logger()
{
    return log4cplus::Logger::getInstance(LOG4CPLUS_TEXT("playout.convert"));
}
const QString kCaption = QString::fromUtf8("播表转换");
}  // namespace

bool StorageConversionAdapter::IsCuefolioFile(const QString& path)
{
    return m_store.IsCuefolioFile(path);
}

// Unlike the other two calls this one takes a byte string in the ANSI code page, which is why
// ConvertList has to convert the path first.
bool StorageConversionAdapter::ImportOldFile(const char* ansiPath)
{
    return m_store.ImportOldFile(ansiPath);
}

bool StorageConversionAdapter::SaveImportedFile(const QString& path)
{
    return m_store.SaveImportedFile(path);
}

QString NewListPath(const QString& oldPath)
{
    if (oldPath.isEmpty())
        return {};
    const qsizetype slash = oldPath.lastIndexOf(QLatin1Char('/'));
    // "/a/list.ply" becomes "/a/list_new.ply". "/a.b/list" has its last dot before the last slash
    // and becomes "/a.b/list_new"; without a slash the index is -1, so the same test still holds.
    const qsizetype dot = oldPath.lastIndexOf(QLatin1Char('.'));
    // Only a dot inside the file name, and not its first character (a hidden file), starts an extension.
    if (dot > slash + 1)
        return oldPath.left(dot) + QStringLiteral("_new") + oldPath.mid(dot);
    return oldPath + QStringLiteral("_new");
}

ConvertResult ConvertList(IListConversionStore* store, const QString& oldPath, const QString& newPath)
{
    auto fail = [&oldPath](ConvertOutcome outcome, const char* text, const char* why) {
        LOG4CPLUS_WARN(Logger(), "list conversion of \"" << oldPath.toStdString() << "\" refused: " << why);
        return ConvertResult{outcome, QString::fromUtf8(text)};
    };
    // The checks run from what the operator can put right to what the store finds, and nothing is
    // imported until all of them pass. Pressing convert before browsing ends here, as both paths
    // are still empty.
    if (oldPath.isEmpty() || newPath.isEmpty())
        return fail(ConvertOutcome::NoOldPath, "请先选择要转换的老播表文件", "no file chosen");
    if (store == nullptr)
        return fail(ConvertOutcome::NoStore, "播表存取对象尚未创建，无法转换", "no list store");
    if (store->IsCuefolioFile(oldPath))
        return fail(ConvertOutcome::AlreadyNew, "要转换的文件已经是新格式", "already in the current format");
    // Unconvertible::Fail gives no value for a character outside the code page, where a substitute
    // would name a different file. The empty and the overlong case share one message, but the log
    // tells them apart.
    const std::optional<std::string> ansi = platform::ToAnsi(oldPath, platform::Unconvertible::Fail);
    if (!ansi || ansi->size() > kMaxAnsiPathBytes)
        return fail(ConvertOutcome::PathNotAnsi, "播表文件路径过长或含有无法转换的字符，无法转换",
                    ansi ? "path over 2047 bytes in GBK" : "path not representable in GBK");
    if (!store->ImportOldFile(ansi->c_str()))
        return fail(ConvertOutcome::ImportFailed, "老播表读取失败，无法转换", "import failed");
    if (!store->SaveImportedFile(newPath)) {
        LOG4CPLUS_ERROR(Logger(), "converted list could not be saved to \"" << newPath.toStdString() << "\"");
        return {ConvertOutcome::SaveFailed, QString::fromUtf8("新播表保存失败")};
    }
    LOG4CPLUS_INFO(Logger(), "list \"" << oldPath.toStdString() << "\" converted to \"" << newPath.toStdString() << "\"");
    return {ConvertOutcome::Converted, QString::fromUtf8("播表转换完成")};
}

}  // namespace airvane

// The store may be null, which ConvertList reports when convert is pressed; otherwise it must
// outlive the dialog. Without a file chooser OnBrowse opens Qt's own file dialog.
CXDialogCuefolioConvert::CXDialogCuefolioConvert(airvane::IListConversionStore* store, ShowMessage showMessage,
                                                 ChooseFile choose, QWidget* parent)
    : QDialog(parent), m_store(store), m_showMessage(std::move(showMessage)), m_choose(std::move(choose))
{
    setWindowTitle(airvane::kCaption);
    auto* grid = new QGridLayout(this);
    m_editOld = new QLineEdit(this);
    m_editNew = new QLineEdit(this);
    // The paths come from the file dialog only: typed text was never read, so none can be typed.
    m_editOld->setReadOnly(true);
    m_editNew->setReadOnly(true);
    m_editOld->setMinimumWidth(360);
    auto* browse = new QPushButton(QString::fromUtf8("浏  览"), this);
    auto* convert = new QPushButton(QString::fromUtf8("转  换"), this);
    grid->addWidget(new QLabel(QString::fromUtf8("老播表文件:"), this), 0, 0);
    grid->addWidget(m_editOld, 0, 1);
    grid->addWidget(browse, 0, 2);
    grid->addWidget(new QLabel(QString::fromUtf8("新播表文件:"), this), 1, 0);
    grid->addWidget(m_editNew, 1, 1);
    grid->addWidget(convert, 1, 2);
    connect(browse, &QPushButton::clicked, this, &CXDialogCuefolioConvert::OnBrowse);
    connect(convert, &QPushButton::clicked, this, &CXDialogCuefolioConvert::OnConvert);
}

void CXDialogCuefolioConvert::OnBrowse()
{
    const QString chosen = m_choose ? m_choose(this)
                                    : QFileDialog::getOpenFileName(this, QString(), QString(),
                                                                   QStringLiteral("Cuefolio Files (*.ply)"));
    // A cancelled choice keeps the earlier pair of paths, so the fields and the stored strings
    // still agree.
    if (chosen.isEmpty())
        return;
    m_strOldPath = chosen;
    m_strNewPath = airvane::NewListPath(chosen);
    m_editOld->setText(m_strOldPath);
    m_editNew->setText(m_strNewPath);
}

void CXDialogCuefolioConvert::OnConvert()
{
    const airvane::ConvertResult result = airvane::ConvertList(m_store, m_strOldPath, m_strNewPath);
    // Recorded before the message is shown, so the outcome is already set while a message box is
    // open, and also when there is no callback.
    m_lastOutcome = result.outcome;
    if (m_showMessage)
        m_showMessage(airvane::kCaption, result.message);
}
