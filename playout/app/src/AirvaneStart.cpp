/*
 * Turns the run mode, the link state, the countdown and the version data into plain values that
 * CMainFrame applies to its window. The functions share no mutable state, and only
 * AcceptLoadListPath looks beyond its arguments, at the file system. Run modes 0 and 2 are the
 * editing ones; that split decides the settings group and whether the output window opens.
 */
#include "Airvane/AirvaneStart.h"

#include <QDir>
#include <QFileInfo>

namespace airvane {

bool IsEditRunMode(long runMode)
{
    return runMode == 0 || runMode == 2;
}

// Everything except 0 and 2 lands in the playout group, so modes 1 and 3 share one stored layout.
QString RegistryBase(long runMode)
{
    return IsEditRunMode(runMode) ? QStringLiteral("Settings_Edit") : QStringLiteral("Settings_Playout");
}

std::array<int, 11> PlugInStartFlags(int frameRunMode)
{
    //                 Cliprack Peekair Peekreel Capsway Peekfeed1..4  Clockrun Dupliq Cuefolio
    if (frameRunMode == 0 || frameRunMode == 2)
        return {1, 1, 1, 1, 0, 0, 0, 0, 0, 1, 1};
    if (frameRunMode == 1 || frameRunMode == 3)
        return {1, 1, 1, 1, 1, 0, 0, 0, 1, 0, 1};
    // An unknown mode yields eleven zeros, so no plug-in is asked for.
    return {};
}

// The last number of a row is the module slot, -1 meaning none. It is not the position in
// PlugInStartFlags: Peekreel is slot 5 here but flag 2 there.
const std::array<PlugInLibraryEntry, kPlugInLibraryCount>& PlugInLibraryTable()
{
    // The frame's module slots run Peekair, Peekfeed 1-4, Peekreel, Capsway, Cuefolio, Cliprack,
    // Dupliq, Clockrun. The media copy's filter is looked up but never offered anything: it has no
    // window of its own that keys could be meant for.
    static const std::array<PlugInLibraryEntry, kPlugInLibraryCount> table{{
        {"Peekreel.dll", true, true, 7, 5},
        {"Peekair.dll", true, true, 2, 0},
        {"Peekfeed.dll", true, true, 3, 1},
        {"Peekfeed.dll", true, true, 4, 2},
        {"Peekfeed.dll", true, true, 5, 3},
        {"Peekfeed.dll", true, true, 6, 4},
        {"Capsway.dll", true, true, 8, 6},
        {"Cuefolio.dll", true, true, 9, 7},
        {"Cliprack.dll", true, true, 1, 8},
        {"Dupliq.dll", true, true, 0, 9},
        {"Clockrun.dll", true, false, 0, 10},
        {"Knobwerk.dll", false, true, 10, -1},
    }};
    return table;
}

QString CountDownText(int language, int seconds)
{
    // Hours are not split off: 3725 s reads 62:05. Minutes wrap after a day, so 86400 s reads
    // 00:00.
    const int minutes = (seconds / 60) % 1440;
    const int rest = seconds % 60;
    const auto two = [](int v) { return QStringLiteral("%1").arg(v, 2, 10, QLatin1Char('0')); };
    switch (language) {
    case 0: return QString::fromUtf8("节目倒计时 %1:%2").arg(two(minutes), two(rest));
    case 1: return QString::fromUtf8("節目倒計時 %1:%2").arg(two(minutes), two(rest));
    case 2: return QStringLiteral("Programs Countdown %1:%2").arg(two(minutes), two(rest));
    default: return QString();
    }
}

// The first two numbers index the frame's status texts, for role and link; the last asks for the
// warning colour.
RolePanes RolePanesFor(int consultResult)
{
    switch (consultResult) {
    case 1: return {4, 0, true};   // still negotiating
    case 2: return {2, 0, false};  // master
    case 3: return {3, 0, false};  // backup
    default: return {2, 1, true};  // no partner (0) or an editing station (100)
    }
}

std::optional<QString> AcceptLoadListPath(const QString& listFolder, const QString& path, QString* reason)
{
    const auto refuse = [reason](const QString& why) -> std::optional<QString> {
        if (reason != nullptr)
            *reason = why;
        return std::nullopt;
    };
    if (!QFileInfo(path).isAbsolute())
        return refuse(QStringLiteral("not an absolute path"));
    const QFileInfo info(path);
    if (!info.exists())
        return refuse(QStringLiteral("no such file"));
    // Links and ".." are resolved first, so the suffix and folder tests see the real file. A link
    // in the list folder pointing elsewhere is refused.
    const QString canonical = info.canonicalFilePath();
    const QFileInfo target(canonical);
    if (!target.isFile())
        return refuse(QStringLiteral("not a regular file"));
    if (target.suffix().compare(QLatin1String("ply"), Qt::CaseInsensitive) != 0)
        return refuse(QStringLiteral("not a \".ply\" list file"));
    const QString folder = QFileInfo(listFolder).canonicalFilePath();
    // An empty folder would make the prefix "/", which every absolute path matches.
    if (folder.isEmpty())
        return refuse(QStringLiteral("the list folder does not exist"));
    // Without the closing slash, "/lists" would also admit "/lists2/a.ply".
    const QString prefix = folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
    if (!canonical.startsWith(prefix))
        return refuse(QStringLiteral("outside the list folder"));
    return canonical;
}

std::vector<unsigned int> HiddenLayoutCommands(long runMode)
{
    if (runMode == 0)
        return {10102, 10103};
    if (runMode == 1)
        return {10104};
    return {};
}

QString AboutText(const QString& product, const QString& versionLabel, const QString& copyright,
                  const QString& productVersion, const std::string& revision)
{
    const qsizetype lastDot = productVersion.lastIndexOf(QLatin1Char('.'));
    const QString shown = lastDot < 0 ? productVersion : productVersion.left(lastDot);
    const std::size_t colon = revision.find(':');
    const QString build = QString::fromStdString(colon == std::string::npos ? revision : revision.substr(colon + 1));
    return QStringLiteral("%1\n%2 %3 (%4)\n%5").arg(product, versionLabel, shown, build, copyright);
}

}  // namespace airvane
