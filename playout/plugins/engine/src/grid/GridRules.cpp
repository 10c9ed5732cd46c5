/*
 * Works out what a playlist row shows, how it is coloured, what its menu offers and how typed
 * times are read. Nothing is kept between calls: each function gets the item or text it needs and
 * hands back plain values for the grid to apply. Wording reaches the rules through the callbacks
 * in GridTexts, and HostGridTexts is the one place here that ties those callbacks to the host.
 * Formatting and parsing share one packed time layout, one byte per field, so a change to the
 * layout has to be made on both sides.
 */
#include "Cuefolio/grid/GridRules.h"

#include "Corestead/frame/CCommonFunctions.h"
#include "Cuefolio/helpers/ListHelpers.h"

#include <algorithm>

namespace playout::grid {

namespace {

// Hours sit in the top byte, then minutes, seconds and frames. 0x01020304 with '.' gives
// "01:02:03.04"; sep stands only before the frames.
QString Packed(std::uint32_t tc, char sep)
{
    return QString::asprintf("%02d:%02d:%02d%c%02d", (tc >> 24) & 0xFF, (tc >> 16) & 0xFF, (tc >> 8) & 0xFF, sep,
                             tc & 0xFF);
}

// wholeWhenNone decides what a path without a backslash gives: the path itself or an empty text. A
// path that ends in a backslash gives an empty text either way.
QString AfterLastBackslash(const QString& path, bool wholeWhenNone)
{
    const qsizetype at = path.lastIndexOf(QLatin1Char('\\'));
    if (at < 0)
        return wholeWhenNone ? path : QString();
    return path.mid(at + 1);
}

// Characters that are not digits are skipped and a short text ends the loop early, so "7" gives 7,
// ":5" gives 5 and an empty text gives 0. The result lies between 0 and 99, and the callers do the
// range check.
int TwoDigits(const QString& text, int at)
{
    int value = 0;
    for (int i = at; i < at + 2 && i < text.size(); ++i)
        if (text[i].isDigit())
            value = value * 10 + text[i].digitValue();
    return value;
}

}  // namespace

// The lambdas look a text up when they are called, not here, so the returned table holds no
// strings of its own.
GridTexts HostGridTexts()
{
    GridTexts t;
    t.text = [](unsigned int id) { return LoadHostString(id); };
    t.switcherName = [](unsigned int n) { return GetSwitcherSourceName(n); };
    t.captureName = [](unsigned int n) { return GetCaptureSourceName(n); };
    t.displayPath = [](const QString& logical) {
        return CCommonFunctions(playout::GetHostFrame()).GetPathNameFromLogicalPath(logical);
    };
    return t;
}

QString PlayModeName(int mode, const GridTexts& t)
{
    // Modes 0 to 5 map to the text ids 17012 to 17017; a mode outside that range gives an empty
    // name.
    return mode >= 0 && mode <= 5 ? t.text(17012u + static_cast<unsigned>(mode)) : QString();
}

int PlayModeFromName(const QString& name, const GridTexts& t)
{
    // The order the original compares in; with distinct texts it does not matter.
    for (int mode : {0, 1, 3, 5, 4, 2})
        if (name == PlayModeName(mode, t))
            return mode;
    // No mode has this name. The grid takes a negative answer as a refused edit.
    return -1;
}

QString CaptionText(const ItemInfo& item, const GridTexts& t)
{
    QString mark = QStringLiteral("   ");
    switch (item.CountDownState) {
    case 1: mark = QStringLiteral("B  "); break;
    case 2: mark = QStringLiteral("E  "); break;
    case 3: mark = QStringLiteral("B&E  "); break;
    default: break;
    }
    return mark + t.displayPath(item.cgpath);
}

RowTexts BuildRowTexts(const ItemInfo& item, const platform::OleDate& baseDate, const GridTexts& t)
{
    RowTexts r;
    auto& x = r.texts;  // x[c - 3] is column c
    // A separator carries one text and the base date. Returning here leaves its other cells empty.
    if (item.mediatype == kMediaTypeSeparator) {
        x[0] = item.mediapath;
        r.date = baseDate;
        return r;
    }
    int days = 0;
    // A start time can run past midnight. The whole days come back through days and move the row's
    // date on from the base date, while the cell shows only the clock part.
    x[0] = FormatClockTime(static_cast<std::uint32_t>(item.starttime), &days);
    r.date = baseDate + platform::OleDateSpan(static_cast<double>(days));
    // A play time of -1 means there is none to show, so the cell stays blank.
    x[1] = item.playtime == -1 ? QString() : FormatClockTime(static_cast<std::uint32_t>(item.playtime), nullptr);
    x[2] = PlayModeName(item.playmode, t);
    x[4] = item.remark;
    // Channels 0, 1 and 2 have their own texts; any other value falls back to 17018.
    const QString audio = t.text(item.audiochannel == 0   ? 17019u
                                 : item.audiochannel == 1 ? 17020u
                                 : item.audiochannel == 2 ? 17021u
                                                          : 17018u);
    switch (item.mediatype) {
    case kMediaTypeSwitcher:
    case kMediaTypeCapture: {
        // For these two types the media path holds a source number. toUInt gives 0 when it is not
        // a number.
        const unsigned n = item.mediapath.toUInt();
        x[3] = item.mediatype == kMediaTypeSwitcher ? t.switcherName(n) : t.captureName(n);
        // The duration is the out point alone here; file items below subtract the in point first.
        x[5] = Packed(static_cast<std::uint32_t>(item.outpoint), '.');
        x[6] = CaptionText(item, t);
        x[10] = audio;
        break;
    }
    case kMediaTypeListFile:
        x[3] = AfterLastBackslash(item.mediapath, true);
        x[8] = t.text(17038);
        break;
    default: {
        x[3] = AfterLastBackslash(item.mediapath, false);
        x[5] = Packed(SubtractTimeCode(static_cast<std::uint32_t>(item.outpoint),
                                       static_cast<std::uint32_t>(item.inpoint), item.mediafps),
                      '.');
        x[6] = CaptionText(item, t);
        const qsizetype at = item.mediapath.lastIndexOf(QLatin1Char('\\'));
        x[7] = at < 0 ? QString() : t.displayPath(item.mediapath.left(at));
        // The size is padded to 12 characters so that the frame rates line up: "1920 x 1080" has
        // 11 and gets one blank. A longer size is not cut.
        x[8] = QStringLiteral("%1 x %2").arg(item.mediawidth).arg(item.mediaheight).leftJustified(12, QLatin1Char(' ')) +
               QStringLiteral("%1 FPS").arg(item.mediafps);
        // The in and out points are shown only for a trimmed clip. An item that starts at 0 and
        // ends at its total length leaves the cell empty.
        if (!(item.inpoint == 0 && item.totallen == item.outpoint))
            x[9] = Packed(static_cast<std::uint32_t>(item.inpoint), ':') + QStringLiteral(" - ") +
                   Packed(static_cast<std::uint32_t>(item.outpoint), ':');
        x[10] = audio;
        break;
    }
    }
    return r;
}

RowColors ComputeRowColors(const ItemInfo& item)
{
    RowColors c;
    c.back.fill(kNoColor);
    c.text.fill(kNoColor);
    if (item.mediatype == kMediaTypeSeparator) {
        c.back.fill(kSeparatorBack);
        return c;
    }
    // s is the row's state colour. On air wins over waiting, and both win over disabled, so a
    // disabled item that is on air still shows as on air.
    std::uint32_t s = kNoColor;
    if (item.playstate == 0)
        s = kOnAirBack;
    else if (item.playstate == 1)
        s = kWaitingBack;
    else if (item.enablestate != 0)
        s = kDisabledBack;
    // Only the disabled colour spreads over the whole row; on-air and waiting colours stay in
    // column 6.
    const std::uint32_t brown = s == kDisabledBack ? kDisabledBack : kNoColor;
    if (item.playstate != 0 && item.playstate != 1 && item.enablestate == 2)
        c.back[1] = kDisabledBack;
    else if (item.StopLineState == 1)
        c.back[1] = kStopLineBack;
    for (int col : {2, 3, 4, 7, 8, 9, 10, 11, 12, 13})
        c.back[static_cast<std::size_t>(col)] = brown;
    if (item.timeerror == 1)
        c.text[3] = kRed;
    if (item.enablestate != 0 || item.timeerror == 2)
        c.back[5] = kDisabledBack;
    switch (item.playmode) {
    case 0: c.text[5] = Rgb(255, 255, 0); break;
    case 1:
    case 5: c.text[5] = Rgb(255, 192, 0); break;
    case 2: c.text[5] = Rgb(227, 108, 10); break;
    case 4: c.text[5] = Rgb(250, 193, 143); break;
    default: break;
    }
    c.back[6] = s;
    // A missing file outranks the played colour, so a played item whose file is gone turns red.
    if (item.fileexist == 0)
        c.text[6] = kRed;
    else if (item.playstate == 2)
        c.text[6] = kPlayedText;
    return c;
}

bool FollowsOnAir(std::uint32_t idleMs, int runMode)
{
    // Run modes 0 and 2 wait for more than 60 seconds without input before the view follows the
    // on-air row, other modes for more than 10. Exactly 60,000 ms is not enough.
    const bool editing = runMode == 0 || runMode == 2;
    return idleMs > (editing ? 60'000u : 10'000u);
}

// Picks the first step that is not below size, which needs kFontSteps in ascending order. A size
// above the last step gets the last step.
int SnapFontSize(int size)
{
    for (int step : kFontSteps)
        if (step >= size)
            return step;
    return kFontSteps.back();
}

// The second value says whether another step is left in the same direction. It is false on
// reaching the first or last step as well as when the size could not move at all.
FontStep StepFontSize(int size, bool larger)
{
    int i = 5;
    for (int k = 0; k < 6; ++k)
        if (kFontSteps[static_cast<std::size_t>(k)] >= size) {
            i = k;
            break;
        }
    if (!larger) {
        if (i == 0)
            return {size, false};
        const int next = kFontSteps[static_cast<std::size_t>(i - 1)];
        return {next, next != kFontSteps.front()};
    }
    if (i == 5)
        return {size, false};
    const int next = kFontSteps[static_cast<std::size_t>(i + 1)];
    return {next, next != kFontSteps.back()};
}

std::optional<std::int32_t> ParseClockText(const QString& text)
{
    const int h = TwoDigits(text, 0), m = TwoDigits(text, 3), s = TwoDigits(text, 6);
    if (h > 23 || m > 59 || s > 59)
        return std::nullopt;
    // "01:02:03" becomes 3,600,000 + 120,000 + 3,000 = 3,723,000 ms.
    return h * 3'600'000 + m * 60'000 + s * 1000;
}

std::optional<std::int32_t> ParseDurationText(const QString& text)
{
    const int h = TwoDigits(text, 0), m = TwoDigits(text, 3), s = TwoDigits(text, 6), f = TwoDigits(text, 9);
    if (h > 23 || m > 59 || s > 59 || f > 24)
        return std::nullopt;
    // Packs the fields in the layout that Packed prints: "00:01:30.12" becomes 0x00011E0C. Frames
    // above 24 were refused above.
    return h << 24 | m << 16 | s << 8 | f;
}

QStringList SplitHeaders(const QString& text)
{
    QStringList parts = text.split(QLatin1Char(';'));
    if (text.isEmpty())
        parts.clear();
    while (parts.size() < 13)
        parts.append(QString());
    // The result has exactly 13 entries whatever the text holds: "a;b" gives two names and eleven
    // empty ones, and a 14th name is dropped.
    return parts.mid(0, 13);
}

std::vector<MenuEntry> BuildRowMenu(int mediatype, const QString& nameCell, const QString& cgpath,
                                    int countDownState, const GridTexts& t)
{
    std::vector<MenuEntry> m;
    if (mediatype != kMediaTypeSeparator && mediatype != kMediaTypeListFile) {
        const QString switcher = t.text(17040), capture = t.text(17039);
        // The kind of source is read from the start of the name cell. The isEmpty tests matter
        // because each string starts with an empty one, so a text that failed to load would match
        // all rows.
        if (!switcher.isEmpty() && nameCell.startsWith(switcher)) {
            m.push_back({ID_ROW_SHOW_SOURCE, 17027});
        } else if (!capture.isEmpty() && nameCell.startsWith(capture)) {
            m.push_back({ID_ROW_SHOW_SOURCE, 17055});
        } else {
            m.push_back({ID_ROW_PREVIEW, 17035});
            m.push_back({ID_ROW_SHOW_SOURCE, 17026});
        }
        if (!cgpath.isEmpty())
            m.push_back({ID_ROW_SHOW_CAPTION, 17028});
        m.push_back({ID_ROW_SHOW_NAMED_CAPTION, 17029});
        m.push_back({ID_ROW_SELECT_SAME_MEDIA, 17030});
        // An entry with id 0 is drawn as a dividing line by the caller.
        m.push_back({0, 0});
    }
    if (!cgpath.isEmpty()) {
        m.push_back({ID_ROW_EDIT_CAPTION, 17032});
        m.push_back({ID_ROW_REMOVE_CAPTION, 17031});
        m.push_back({0, 0});
    }
    m.push_back({ID_ROW_MOVE_UP, 17024});
    m.push_back({ID_ROW_MOVE_DOWN, 17025});
    m.push_back({ID_ROW_ENABLE, 17033});
    m.push_back({ID_ROW_DISABLE, 17034});
    m.push_back({ID_ROW_STOP_LINE_ON, 17036});
    m.push_back({ID_ROW_STOP_LINE_OFF, 17037});
    m.push_back({ID_ROW_INSERT_SEPARATOR, 17074});
    // The state works as two bits, 1 for the beginning and 2 for the end. Each set bit switches
    // its entry to the other text, while the command id stays the same. A state outside 0 to 3
    // adds neither entry.
    switch (countDownState) {
    case 0: m.push_back({ID_ROW_COUNTDOWN_BEGIN, 17133}); m.push_back({ID_ROW_COUNTDOWN_END, 17135}); break;
    case 1: m.push_back({ID_ROW_COUNTDOWN_BEGIN, 17134}); m.push_back({ID_ROW_COUNTDOWN_END, 17135}); break;
    case 2: m.push_back({ID_ROW_COUNTDOWN_BEGIN, 17133}); m.push_back({ID_ROW_COUNTDOWN_END, 17136}); break;
    case 3: m.push_back({ID_ROW_COUNTDOWN_BEGIN, 17134}); m.push_back({ID_ROW_COUNTDOWN_END, 17136}); break;
    default: break;
    }
    return m;
}

}  // namespace playout::grid
