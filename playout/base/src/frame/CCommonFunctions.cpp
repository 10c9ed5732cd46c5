/*
 * Translates media paths between the names shown to the user, the stored logical form such as
 * "MediaExt2\clip.mpg", and real folders on disk, and adds play-mode texts, page viewing and
 * folder choice. A path is split at its first backslash; the head selects a root and the rest is
 * carried over. Names and folders come from the frame's configuration, read under its m_csConfig
 * lock. The lookups answer an empty string when there is no frame or no match.
 */
#include "Corestead/frame/CCommonFunctions.h"

#include "Corestead/frame/CDCBaseOutFrame.h"
#include "PlatformOs/Paths.h"

#include <QDesktopServices>
#include <QFileDialog>
#include <QFileInfo>
#include <QUrl>

#include <log4cplus/logger.h>
#include <log4cplus/loggingmacros.h>

#include <mutex>

namespace {

log4cplus::Logger Logger()
{
    return log4cplus::Logger::getInstance("playout.base");
}

// The mode texts have consecutive ids: mode 0 is 17012 and mode 5 is 17017, so the six must stay
// together and in order.
constexpr unsigned int kFirstPlayModeText = 17012;
constexpr int kPlayModeCount = 6;
constexpr int kMaxMediaExt = 5;

struct Split {
    QString head;
    QString rest;  // with its leading backslash; empty without one
};

// "CGMain\a\b.png" gives head "CGMain" and rest "\a\b.png". Keeping the backslash in the rest lets
// callers swap the head and append the rest unchanged.
Split SplitAtBackslash(const QString& path)
{
    const qsizetype slash = path.indexOf(u'\\');
    if (slash < 0)
        return {path, QString()};
    return {path.left(slash), path.mid(slash)};
}

// 1 to 5 for "MediaExt1" to "MediaExt5", else 0.
int MediaExtNumber(const QString& head)
{
    static const QString prefix = QStringLiteral("MediaExt");
    if (head.size() != prefix.size() + 1 || !head.startsWith(prefix))
        return 0;
    // digitValue() is -1 for a character that is no digit, so "MediaExtX" fails the range test
    // below just as "MediaExt0" does.
    const int number = head.back().digitValue();
    return number >= 1 && number <= kMaxMediaExt ? number : 0;
}

// Looks at whole components after unifying both separators, so "a\..\b" and "a/../b" are caught
// while a file named "a..b" passes.
bool HasParentComponent(const QString& path)
{
    QString unified = path;
    unified.replace(u'\\', u'/');
    for (const QString& part : unified.split(u'/'))
        if (part == QLatin1String(".."))
            return true;
    return false;
}

}  // namespace

QString CCommonFunctions::GetPlayModeFromInt2Cstring(int mode) const
{
    if (m_pFrame == nullptr || mode < 0 || mode >= kPlayModeCount)
        return QString();
    return m_pFrame->LoadStringW(kFirstPlayModeText + static_cast<unsigned int>(mode));
}

// Compares against the texts of the language now loaded, so a name saved under another language
// may give -1. If two modes share a text, the lower number wins.
int CCommonFunctions::GetPlayModeFromCstring2int(const QString& name) const
{
    if (m_pFrame == nullptr)
        return -1;
    for (int mode = 0; mode < kPlayModeCount; ++mode)
        if (m_pFrame->LoadStringW(kFirstPlayModeText + static_cast<unsigned int>(mode)) == name)
            return mode;
    return -1;
}

// Removes only the first component: "Main\a\b.mpg" gives "a\b.mpg". A path without a backslash
// comes back whole, and one shorter than two characters gives an empty string.
QString CCommonFunctions::GetFileNameFromPath(const QString& path)
{
    if (path.size() < 2)
        return QString();
    const qsizetype slash = path.indexOf(u'\\');
    return slash < 0 ? path : path.mid(slash + 1);
}

QString CCommonFunctions::GetLogicalPathFromPathName(const QString& displayPath) const
{
    if (m_pFrame == nullptr)
        return QString();
    const Split split = SplitAtBackslash(displayPath);
    static const char* const kRoots[] = {"MediaMain", "CGMain", "Capture", "Switcher"};
    std::lock_guard lock(m_pFrame->m_csConfig);
    // The four fixed roots are tried first, so an extra folder with the same display name is not
    // reached.
    for (int i = 0; i < 4; ++i)
        if (split.head == m_pFrame->m_strText[static_cast<std::size_t>(11 + i)])
            return QString::fromLatin1(kRoots[i]) + split.rest;
    // The configured count may differ from the number of names held; the smallest of the three
    // limits keeps the index inside the list.
    const int count = std::min<int>({m_pFrame->m_nMediaExtCount, static_cast<int>(m_pFrame->m_arrMediaExtName.size()), kMaxMediaExt});
    for (int i = 0; i < count; ++i)
        if (split.head == m_pFrame->m_arrMediaExtName[i])
            return QStringLiteral("MediaExt%1").arg(i + 1) + split.rest;
    return QString();
}

QString CCommonFunctions::GetPathNameFromLogicalPath(const QString& logicalPath) const
{
    if (m_pFrame == nullptr || logicalPath.isEmpty())
        return QString();
    const Split split = SplitAtBackslash(logicalPath);
    QString display;
    std::lock_guard lock(m_pFrame->m_csConfig);
    if (split.head == QLatin1String("MediaMain"))
        display = m_pFrame->m_strText[11];
    else if (split.head == QLatin1String("CGMain"))
        display = m_pFrame->m_strText[12];
    else if (split.head == QLatin1String("Capture"))
        display = m_pFrame->m_strText[13];
    else if (split.head == QLatin1String("Switcher"))
        display = m_pFrame->m_strText[14];
    else if (const int n = MediaExtNumber(split.head); n > 0 && n <= m_pFrame->m_nMediaExtCount)
        display = m_pFrame->m_arrMediaExtName.value(n - 1);
    // An unknown root or an unset display name gives an empty result, not a path that begins with
    // a bare backslash.
    return display.isEmpty() ? QString() : display + split.rest;
}

QString CCommonFunctions::GetPathFromLogicalPath(const QString& logicalPath) const
{
    if (m_pFrame == nullptr || logicalPath.isEmpty())
        return QString();
    if (HasParentComponent(logicalPath)) {
        LOG4CPLUS_WARN(Logger(), "refused the media path \"" << logicalPath.toStdString()
                                                              << "\": it climbs out of its folder");
        return QString();
    }
    const Split split = SplitAtBackslash(logicalPath);
    if (split.head == QLatin1String("Capture") || split.head == QLatin1String("Switcher"))
        return split.rest;  // a live source: no file, the rest only names the input

    // The folder is copied under the lock, which is released before the path is converted and
    // joined.
    QString folder;
    {
        std::lock_guard lock(m_pFrame->m_csConfig);
        if (split.head == QLatin1String("MediaMain"))
            folder = m_pFrame->m_strMediaDir;
        else if (split.head == QLatin1String("CGMain"))
            folder = m_pFrame->m_strCGDir;
        else if (const int n = MediaExtNumber(split.head); n > 0 && n <= m_pFrame->m_nMediaExtCount)
            folder = m_pFrame->m_arrMediaExtDir.value(n - 1);
        else
            return QString();
    }
    if (folder.isEmpty())
        return QString();
    const std::optional<QString> rest = platform::StoredPathToNative(split.rest);
    if (!rest)
        return QString();
    // A logical path that names only the root, such as "MediaMain", resolves to the folder itself.
    if (rest->isEmpty())
        return folder;
    return platform::JoinPath(folder, *rest);
}

int CCommonFunctions::BrowseHtmlFile(const QString& file) const
{
    const QFileInfo info(file);
    if (file.isEmpty() || !info.isFile()) {
        LOG4CPLUS_WARN(Logger(), "cannot show the page " << file.toStdString() << ": no such file");
        return 0;
    }
    if (!QDesktopServices::openUrl(QUrl::fromLocalFile(info.absoluteFilePath()))) {
        LOG4CPLUS_WARN(Logger(), "the desktop could not open " << file.toStdString());
        return 0;
    }
    return 1;
}

QString CCommonFunctions::FolderWithSeparator(const QString& folder)
{
    if (folder.isEmpty() || folder.endsWith(u'/'))
        return folder;
    return folder + u'/';
}

// The folder argument goes both ways: on entry it is the starting directory, on success the choice
// ending in '/', and on cancel it is cleared, so a caller that needs the old value must keep a
// copy.
int CCommonFunctions::BrowseForFolder(QWidget* owner, const QString& title, QString& folder) const
{
    QFileDialog dialog(owner, title);
    dialog.setObjectName(QStringLiteral("BrowseForFolder"));
    dialog.setOption(QFileDialog::DontUseNativeDialog, true);
    dialog.setOption(QFileDialog::ShowDirsOnly, true);
    dialog.setFileMode(QFileDialog::Directory);
    if (!folder.isEmpty())
        dialog.setDirectory(folder);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
        folder.clear();
        return 0;
    }
    folder = FolderWithSeparator(dialog.selectedFiles().first());
    return 1;
}
