/*
 * Holds the rules of the copy panel that need no widget: result wording, the byte display, the
 * list-path check and the placing of controls. Result texts come by number through the caller's
 * loader, and a number goes in where the text has a placeholder. The functions share no state and
 * can be called in any order.
 */
#include "Dupliq/panel/DupliqRules.h"

#include "Dupliq/copy/ILogicalCopy.h"

#include "PlatformShares/ShareErrors.h"

namespace dupliq {
namespace {

constexpr std::int64_t kMiB = 1048576;

// The form was laid out in dialog units of an 8-point dialog font: 6/4 pixel across, 13/8 down.
QRect Dlu(int x, int y, int w, int h)
{
    // Integer division drops the fraction: Dlu(3, 22, 320, 8) gives x 4, y 35, width 480 and
    // height 13.
    return QRect(x * 6 / 4, y * 13 / 8, w * 6 / 4, h * 13 / 8);
}

QString WithNumber(QString text, int number)
{
    return text.contains(QLatin1String("%d")) ? text.replace(QLatin1String("%d"), QString::number(number)) : text;
}

}  // namespace

QString CopyResultText(int code, int newerOnHost, const TextLoader& load)
{
    QString text;
    switch (code) {
    case kCopyResultDone:
        text = load(13011);
        break;
    case kCopyResultNoFiles:
        text = load(13024);
        break;
    case kCopyResultNoThread:
        text = load(13012);
        break;
    case kCopyResultNothing:
        text = load(13015);
        break;
    case kCopyResultHostHasAll:
        text = load(13016);
        break;
    case kCopyResultFolderFailed:
        text = load(13017);
        break;
    default:
        // Codes from the base up carry a share error: with a base of 100, code 102 becomes error
        // 2, which picks the text and fills its placeholder. Other unlisted codes share one text
        // that can show the raw code.
        if (code >= kCopyResultErrorBase) {
            const int error = code - kCopyResultErrorBase;
            text = WithNumber(load(platform::shares::ErrorTextId(error)), error);
        } else {
            text = WithNumber(load(platform::shares::kFirstErrorTextId), code);
        }
    }
    if (newerOnHost > 0)
        text += QLatin1Char(' ') + WithNumber(load(13025), newerOnHost);
    return text;
}

QString BytesPairText(std::int64_t done, std::int64_t size)
{
    // The total alone picks the unit, so both halves agree: 1572864 of 3145728 reads 1 MB/3 MB.
    if (size >= kMiB)
        return QStringLiteral("%1 MB/%2 MB").arg(done / kMiB).arg(size / kMiB);
    return QStringLiteral("%1 B/%2 B").arg(done).arg(size);
}

int CheckListPath(const QString& path)
{
    const int dot = int(path.lastIndexOf(QLatin1Char('.')));
    // Index 0 is refused too, so a bare ".ply" gives 2, as does a path with no dot.
    if (dot <= 0)
        return 2;
    return path.mid(dot) == QLatin1String(".ply") ? 0 : 2;
}

DupliqLayout ComputeDupliqLayout(bool server1Enabled, bool server2Enabled)
{
    DupliqLayout l;
    const QRect line1 = Dlu(3, 22, 320, 8);
    const QRect startDlg = Dlu(0, 3, 50, 14);
    const QRect caption1 = Dlu(1, 32, 50, 8), result1 = Dlu(63, 31, 261, 8), grid1 = Dlu(19, 44, 306, 92);
    const QRect caption2 = Dlu(3, 149, 50, 8), result2 = Dlu(55, 149, 267, 8), grid2 = Dlu(19, 162, 306, 95);
    const int x0 = line1.left();
    int y0 = line1.top();
    const int buttonTop = startDlg.top() + 5;
    l.start = QRect(x0 + 20, buttonTop, 90, 25);
    l.check = QRect(x0 + 165, buttonTop, 90, 25);
    l.remove = QRect(x0 + 320, buttonTop, 140, 25);
    l.server1 = server1Enabled;
    l.server2 = server2Enabled;
    if (server1Enabled) {
        l.line1 = QRect(x0, y0, 500, 20);
        y0 += 25;
        l.caption1 = QRect(QPoint(x0 + 20, y0), caption1.size());
        l.result1 = QRect(QPoint(x0 + caption1.width() + 35, y0), result1.size());
        y0 += 25;
        l.grid1 = QRect(QPoint(x0 + 20, y0), grid1.size());
        y0 += grid1.height() + 10;
    }
    // After a first block y0 is 85 + 149 + 10 = 244; with server 2 alone this block starts at 35.
    if (server2Enabled) {
        l.line2 = QRect(x0, y0, 500, 20);
        y0 += 25;
        l.caption2 = QRect(QPoint(x0 + 20, y0), caption2.size());
        l.result2 = QRect(QPoint(x0 + caption2.width() + 35, y0), result2.size());
        y0 += 25;
        l.grid2 = QRect(QPoint(x0 + 20, y0), grid2.size());
    }
    return l;
}

}  // namespace dupliq
