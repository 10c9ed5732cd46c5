// The playlist store's list files: the ".ply" document and the old binary list format.
//
// A ".ply" file is an XML document, read by dotted paths and written element by element: the root
// <Cuefolio>, seven list values, then one group per item ("item0000", "item0001", ...) of 24 values, each value the
// text of its own element, in the order of the tables below. It has no XML declaration and no
// byte-order mark, so its first ten bytes are "<Cuefolio>", and numbers are plain decimal whatever
// the process locale. Logical paths keep their backslashes.
//
// The old binary format is a sequence of 1212-byte records of zero-ended GBK text fields.
#include "Corestead/playlist/CCuefolioStorageObject.h"

#include "Corestead/config/CXmlParser.h"
#include "Corestead/playlist/IStorageHost.h"
#include "Gearbin/Gearbin.h"
#include "Gearbin/XmlStreamWriter.h"
#include "PlatformOs/Paths.h"
#include "PlatformOs/TextCodec.h"

#include <QFile>
#include <QStringList>

#include <log4cplus/logger.h>
#include <log4cplus/loggingmacros.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <optional>
#include <string_view>
#include <utility>

// What a list file holds besides its items.
struct CCuefolioStorageObject::ListHeader {
    int itemCount = 0;
    int globalId = 0;  // written for reference only: a load numbers the items afresh
    QString version;
    platform::OleDate baseDate;
    QString storageDate;
    bool withPlayIds = true;  // an imported list has no item on air or waiting
    int inPlayId = 0;
    int waitPlayId = 0;
};

namespace {

log4cplus::Logger Logger()
{
    return log4cplus::Logger::getInstance(LOG4CPLUS_TEXT("playout.storage"));
}

std::string Utf8(const QString& text)
{
    return text.toStdString();
}

// A day list holds hundreds to thousands of items. A count far beyond what a list file can hold
// (the XML reader refuses files over 256 MB, a few hundred bytes per item) is a damaged file, and
// trusting it would make the reader probe for millions of missing items.
constexpr int kMaxListItems = 1'000'000;

const QString kRootTag = QStringLiteral("Cuefolio");
constexpr const char* kRootTagUtf8 = "Cuefolio";

// One value of an item group: an integer field or a text field.
struct ItemField {
    // Element name inside the item's group. Built into the program (QStringLiteral): each of the
    // list's elements keeps a copy of its name, and copies of such a text cost nothing.
    QString key;
    std::int32_t ItemInfo::*number;
    QString ItemInfo::*text;
    std::string_view name;  // the key as the file holds it (UTF-8; a literal, so zero-ended too)
};

// The 24 values of an item, in the order they are written. reserved1, reserved2 and crc are not
// stored: the fingerprint is computed again on load.
const std::array<ItemField, 24> kItemFields = {{
    {QStringLiteral("soleid"), &ItemInfo::soleid, nullptr, "soleid"},
    {QStringLiteral("index"), &ItemInfo::index, nullptr, "index"},
    {QStringLiteral("mediatype"), &ItemInfo::mediatype, nullptr, "mediatype"},
    {QStringLiteral("totallen"), &ItemInfo::totallen, nullptr, "totallen"},
    {QStringLiteral("inpoint"), &ItemInfo::inpoint, nullptr, "inpoint"},
    {QStringLiteral("outpoint"), &ItemInfo::outpoint, nullptr, "outpoint"},
    {QStringLiteral("breakpoint"), &ItemInfo::breakpoint, nullptr, "breakpoint"},
    {QStringLiteral("mediawidth"), &ItemInfo::mediawidth, nullptr, "mediawidth"},
    {QStringLiteral("mediaheight"), &ItemInfo::mediaheight, nullptr, "mediaheight"},
    {QStringLiteral("mediafps"), &ItemInfo::mediafps, nullptr, "mediafps"},
    {QStringLiteral("starttime"), &ItemInfo::starttime, nullptr, "starttime"},
    {QStringLiteral("playtime"), &ItemInfo::playtime, nullptr, "playtime"},
    {QStringLiteral("playmode"), &ItemInfo::playmode, nullptr, "playmode"},
    {QStringLiteral("mediapath"), nullptr, &ItemInfo::mediapath, "mediapath"},
    {QStringLiteral("cgpath"), nullptr, &ItemInfo::cgpath, "cgpath"},
    {QStringLiteral("remark"), nullptr, &ItemInfo::remark, "remark"},
    {QStringLiteral("enablestate"), &ItemInfo::enablestate, nullptr, "enablestate"},
    {QStringLiteral("timeerror"), &ItemInfo::timeerror, nullptr, "timeerror"},
    {QStringLiteral("fileexist"), &ItemInfo::fileexist, nullptr, "fileexist"},
    {QStringLiteral("playstate"), &ItemInfo::playstate, nullptr, "playstate"},
    {QStringLiteral("audiochannel"), &ItemInfo::audiochannel, nullptr, "audiochannel"},
    {QStringLiteral("StopLineState"), &ItemInfo::StopLineState, nullptr, "StopLineState"},
    {QStringLiteral("CountDownState"), &ItemInfo::CountDownState, nullptr, "CountDownState"},
    {QStringLiteral("IsCountDown"), &ItemInfo::IsCountDown, nullptr, "IsCountDown"},
}};

std::int32_t ClampToInt32(std::int64_t value)
{
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(value, std::numeric_limits<std::int32_t>::min(),
                                                              std::numeric_limits<std::int32_t>::max()));
}

// One UTF-16 code unit as a number.
char32_t Unit(QChar c)
{
    return c.unicode();
}

template <typename Char>
bool IsBlank(Char c)
{
    const char32_t u = Unit(c);
    return u == U' ' || u == U'\t' || u == U'\n' || u == U'\v' || u == U'\f' || u == U'\r';
}

// Reads "[blanks][sign]digits" at pos as the C run-time's number readers do; false without a digit.
// Values beyond 32 bits are held at the nearest limit.
template <typename View>
bool ReadInt(View text, qsizetype& pos, std::int32_t& value)
{
    qsizetype i = pos;
    const auto n = static_cast<qsizetype>(text.size());
    while (i < n && IsBlank(text[i]))
        ++i;
    bool negative = false;
    if (i < n && (Unit(text[i]) == U'+' || Unit(text[i]) == U'-')) {
        negative = Unit(text[i]) == U'-';
        ++i;
    }
    const qsizetype firstDigit = i;
    std::int64_t magnitude = 0;
    for (; i < n && Unit(text[i]) >= U'0' && Unit(text[i]) <= U'9'; ++i)
        magnitude = std::min<std::int64_t>(magnitude * 10 + (Unit(text[i]) - U'0'), std::int64_t{1} << 32);
    if (i == firstDigit)
        return false;
    value = ClampToInt32(negative ? -magnitude : magnitude);
    pos = i;
    return true;
}

// A stored integer as the C run-time's wide-text conversion reads it: leading blanks, an optional
// sign, digits, and anything after them ignored; a text without digits gives 0. Never depends on
// the process locale.
std::int32_t TextToInt(QStringView text)
{
    qsizetype pos = 0;
    std::int32_t value = 0;
    return ReadInt(text, pos, value) ? value : 0;
}

// The same number read from a UTF-8 text of the file, as ReadInt reads it. A list file holds a
// quarter of a million numbers, so this reader is written for the usual plain digits: it steps to
// the first non-blank, takes a sign, and reads digits until the magnitude passes the 32-bit range,
// which it then holds at the nearest limit like ReadInt. A multi-byte character's bytes are never
// blanks, signs or digits.
std::int32_t TextToInt(std::string_view text)
{
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const auto* const end = p + text.size();
    while (p != end && (*p == ' ' || (*p >= '\t' && *p <= '\r')))  // blank, tab, line feed, vertical tab, form feed, return
        ++p;
    bool negative = false;
    if (p != end && (*p == '+' || *p == '-')) {
        negative = *p == '-';
        ++p;
    }
    constexpr std::uint64_t kLimit = std::uint64_t{1} << 32;
    std::uint64_t magnitude = 0;
    for (; p != end && *p >= '0' && *p <= '9'; ++p)
        if (magnitude < kLimit)
            magnitude = magnitude * 10 + (*p - '0');
    magnitude = std::min(magnitude, kLimit);
    const auto value = static_cast<std::int64_t>(magnitude);
    return ClampToInt32(negative ? -value : value);  // no digits: 0 either way
}

// "year-month-day" as written by the list files ("%d-%d-%d").
std::optional<std::array<std::int32_t, 3>> ParseCreateDate(QStringView text)
{
    std::array<std::int32_t, 3> parts{};
    qsizetype pos = 0;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (i > 0) {
            if (pos >= text.size() || text[pos] != u'-')
                return std::nullopt;
            ++pos;
        }
        if (!ReadInt(text, pos, parts[i]))
            return std::nullopt;
    }
    return parts;
}

// The list's base date: the file's creation day at 00:00:00 when it is a real day of the years 2000
// to 3000, else today.
platform::OleDate BaseDateFromText(const QString& text, const platform::IWallClock& clock, const QString& path)
{
    if (const auto ymd = ParseCreateDate(text)) {
        const auto [year, month, day] = *ymd;
        if (year >= 2000 && year <= 3000 && month >= 1 && month <= 12 && day >= 1 && day <= 31) {
            const platform::OleDate date(year, month, day);
            if (date.IsValid())
                return date;
        }
    }
    LOG4CPLUS_WARN(Logger(), "list file \"" << Utf8(path) << "\": creation date \"" << Utf8(text)
                                            << "\" is not a day of the years 2000 to 3000; today is the list's date");
    return platform::OleDate::Today(clock);
}

QString CreateDateText(const platform::OleDate& date)
{
    return QStringLiteral("%1-%2-%3").arg(date.GetYear()).arg(date.GetMonth()).arg(date.GetDay());
}

// The names a list file may hold in display form, taken from the host once per file.
struct DisplayNames {
    QString mediaMain;                 // display name of the logical root "MediaMain" (text 10300)
    QString cgMain;                    // display name of "CGMain" (text 10301)
    std::array<QString, 6> playModes;  // play modes 0 to 5 (texts 17012 to 17017)
    // The play modes' names in UTF-8, to be matched against a file's bytes without making a text
    // per item; only when each name reads back the same from its UTF-8 (no lone surrogate).
    std::array<QByteArray, 6> playModesUtf8;
    bool playModesUtf8Exact = true;
};

DisplayNames ReadDisplayNames(const IStorageHost* host)
{
    DisplayNames names;
    if (host == nullptr)
        return names;
    names.mediaMain = host->LoadStringW(10300);
    names.cgMain = host->LoadStringW(10301);
    for (std::size_t mode = 0; mode < names.playModes.size(); ++mode) {
        names.playModes[mode] = host->LoadStringW(17012 + static_cast<unsigned int>(mode));
        names.playModesUtf8[mode] = names.playModes[mode].toUtf8();
        names.playModesUtf8Exact =
            names.playModesUtf8Exact && QString::fromUtf8(names.playModesUtf8[mode]) == names.playModes[mode];
    }
    return names;
}

// The play mode named `name`, or -1. A missing (empty) text names nothing, so an empty name never
// passes for play mode 0 when the language table lacks the texts.
int PlayModeFromName(const DisplayNames& names, const QString& name)
{
    if (name.isEmpty())
        return -1;
    const auto it = std::find(names.playModes.begin(), names.playModes.end(), name);
    return it == names.playModes.end() ? -1 : static_cast<int>(it - names.playModes.begin());
}

// PlayModeFromName for a file's valid UTF-8, where it can be settled on the bytes (the names of
// a host without language texts, or with texts of their own, match no item: the usual case).
int PlayModeFromUtf8(const DisplayNames& names, std::string_view utf8)
{
    if (utf8.empty())
        return -1;
    if (!names.playModesUtf8Exact)
        return PlayModeFromName(names, QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size())));
    for (std::size_t mode = 0; mode < names.playModesUtf8.size(); ++mode)
        if (utf8 == std::string_view(names.playModesUtf8[mode].constData(),
                                     static_cast<std::size_t>(names.playModesUtf8[mode].size())))
            return static_cast<int>(mode);
    return -1;
}

// A path whose first part (before its first backslash) is the root's display name gets the root's
// logical name there; any other path stays as it is.
QString LogicalRootOf(const QString& path, const QString& displayName, QLatin1String root)
{
    if (displayName.isEmpty())
        return path;
    const qsizetype slash = path.indexOf(u'\\');
    if (slash < 0 || QStringView(path).left(slash) != displayName)
        return path;
    return QString(root) + path.mid(slash);
}

bool IsXmlChar(char32_t c)
{
    return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) || (c >= 0xE000 && c <= 0xFFFD) ||
           (c >= 0x10000 && c <= 0x10FFFF);
}

// A text as an XML document can carry it: control characters and lone surrogates (from a remark
// typed on another machine, say) become '?', rather than making the whole list unsavable.
QString XmlSafe(const QString& text, bool& changed)
{
    if (gearbin::IsXmlText(text))
        return text;
    changed = true;
    QString safe;
    safe.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            safe += c;
            safe += text.at(++i);
        } else if (!c.isSurrogate() && IsXmlChar(c.unicode())) {
            safe += c;
        } else {
            safe += u'?';
        }
    }
    return safe;
}

// Takes one stored value of an item group, in the file's UTF-8, into `item`: numbers straight
// from the bytes, a text object only for the texts.
void TakeItemValue(const ItemField& field, std::string_view utf8, const DisplayNames& names, ItemInfo& item)
{
    const auto text = [utf8] { return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size())); };
    if (field.number == &ItemInfo::playmode) {
        const int mode = PlayModeFromUtf8(names, utf8);
        item.playmode = mode >= 0 ? mode : TextToInt(utf8);
    } else if (field.number != nullptr) {
        item.*field.number = TextToInt(utf8);
    } else if (field.text == &ItemInfo::mediapath) {
        item.mediapath = LogicalRootOf(text(), names.mediaMain, QLatin1String("MediaMain"));
    } else if (field.text == &ItemInfo::cgpath) {
        item.cgpath = LogicalRootOf(text(), names.cgMain, QLatin1String("CGMain"));
    } else {
        item.*field.text = text();
    }
}

// True when the tags are the same. Tags are a few bytes: compared here rather than through a
// library call per value.
bool SameTag(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (a[i] != b[i])
            return false;
    return true;
}

// Reads the values of one item group as they come into its record, kept apart (the records of a
// list are its new list as they stand). The record's fields keep their values for missing keys
// (index -1: a group without an index is skipped); of a value stored twice the first counts.
struct ItemGroupReader {
    static_assert(kItemFields.size() <= 32, "one bit per field");
    std::uint32_t seen = 0;
    std::uint8_t next = 0;  // the field a file of ours has next: checked first
    bool read = false;      // a group of this position was found (the first one counts)

    void Take(std::string_view tag, std::string_view text, const DisplayNames& names, ItemInfo& item)
    {
        std::size_t f = next < kItemFields.size() && SameTag(tag, kItemFields[next].name) ? next : kItemFields.size();
        if (f == kItemFields.size())
            for (f = 0; f < kItemFields.size() && !SameTag(tag, kItemFields[f].name); ++f) {
            }
        if (f == kItemFields.size() || (seen & (1u << f)) != 0)
            return;  // not an item value, or a repeat
        seen |= 1u << f;
        next = static_cast<std::uint8_t>(f + 1);
        TakeItemValue(kItemFields[f], text, names, item);
    }
    // The group held a soleid (then in its record's soleid, as the file has it).
    bool HasSoleId() const { return (seen & 1u) != 0; }
};

// The position an item group's tag names, as the writer spells it ("item0007" is 7, "item10000"
// is 10000), when below `limit`; -1 for any other tag, also for other spellings ("item7", "item00007").
int ItemPosition(std::string_view tag, int limit)
{
    if (!tag.starts_with("item"))
        return -1;
    const std::string_view digits = tag.substr(4);
    std::size_t length = 0;
    std::int64_t position = 0;
    for (; length < digits.size() && digits[length] >= '0' && digits[length] <= '9'; ++length) {
        if (length >= 9)
            return -1;
        position = position * 10 + (digits[length] - '0');
    }
    if (length != digits.size() || length < 4 || (length > 4 && digits[0] == '0'))
        return -1;
    return position < limit ? static_cast<int>(position) : -1;
}

// ---- The old binary format -------------------------------------------------------------------

constexpr std::size_t kOldRecordBytes = 1212;

struct OldField {
    std::size_t offset;
    std::size_t span;
};
constexpr OldField kOldNumber{0, 8};        // item number, counted from 1
constexpr OldField kOldPlayMode{8, 48};     // play mode display name
constexpr OldField kOldStartTime{56, 32};   // hh:mm:ss
constexpr OldField kOldSource{88, 255};     // source name
constexpr OldField kOldFormat{343, 37};     // width, a separator word, height, frame rate
constexpr OldField kOldInOut{380, 32};      // hh:mm:ss.ff-hh:mm:ss.ff
constexpr OldField kOldLength{412, 32};     // hh:mm:ss.ff
constexpr OldField kOldCaption{444, 255};   // caption package path
constexpr OldField kOldFolder{699, 255};    // media folder
constexpr OldField kOldRemark{954, 258};    // remark
static_assert(kOldRemark.offset + kOldRemark.span == kOldRecordBytes, "the fields fill the record");

// A field's text: GBK bytes up to its first zero byte, or the whole span when it has none.
QString OldText(const std::array<char, kOldRecordBytes>& record, OldField field)
{
    std::string_view bytes(record.data() + field.offset, field.span);
    if (const std::size_t zero = bytes.find('\0'); zero != std::string_view::npos)
        bytes = bytes.substr(0, zero);
    return platform::FromAnsi(bytes);
}

// Words separated by runs of `separator`; a separator at the very start gives an empty first word.
QStringList Words(const QString& text, QChar separator)
{
    QStringList words;
    const qsizetype n = text.size();
    qsizetype i = 0;
    if (n > 0 && text[0] == separator) {
        words.append(QString());
        while (i < n && text[i] == separator)
            ++i;
    }
    while (i < n) {
        const qsizetype start = i;
        while (i < n && text[i] != separator)
            ++i;
        words.append(text.mid(start, i - start));
        while (i < n && text[i] == separator)
            ++i;
    }
    return words;
}

// Word `number` (from 1); empty when there is no such word.
QString Word(const QStringList& words, qsizetype number)
{
    return number >= 1 && number <= words.size() ? words[number - 1] : QString();
}

// "hh:mm:ss.ff" as a packed time code, one byte each.
std::int32_t PackedTimeCodeOf(const QString& text)
{
    const QStringList parts = Words(text, u':');
    const QStringList secondsAndFrames = Words(Word(parts, 3), u'.');
    const auto byte = [](const QString& word) { return static_cast<std::uint32_t>(TextToInt(word)) & 0xFFu; };
    return static_cast<std::int32_t>(byte(Word(parts, 1)) << 24 | byte(Word(parts, 2)) << 16 |
                                     byte(Word(secondsAndFrames, 1)) << 8 | byte(Word(secondsAndFrames, 2)));
}

ItemInfo ConvertOldRecord(const std::array<char, kOldRecordBytes>& record, int position, const DisplayNames& names)
{
    ItemInfo item;
    item.soleid = position;
    item.index = ClampToInt32(std::int64_t{TextToInt(OldText(record, kOldNumber))} - 1);

    const QString source = OldText(record, kOldSource);
    if (source.contains(QStringLiteral("转播")) || source.contains(QStringLiteral("待播播表"))) {
        item.mediatype = source.contains(QStringLiteral("转播")) ? playout::kMediaTypeSwitcher
                                                                  : playout::kMediaTypeListFile;
        item.mediapath = Word(Words(source, u'-'), 2).trimmed();
    } else {
        item.mediatype = playout::kMediaTypeClip;
        item.mediapath = OldText(record, kOldFolder) + u'\\' + source;
    }

    const QStringList format = Words(OldText(record, kOldFormat), u' ');
    item.mediawidth = TextToInt(Word(format, 1));
    item.mediaheight = TextToInt(Word(format, 3));
    item.mediafps = TextToInt(Word(format, 4));

    const QStringList inOut = Words(OldText(record, kOldInOut), u'-');
    item.inpoint = PackedTimeCodeOf(Word(inOut, 1));
    item.outpoint = PackedTimeCodeOf(Word(inOut, 2));
    item.totallen = PackedTimeCodeOf(OldText(record, kOldLength));

    const QStringList start = Words(OldText(record, kOldStartTime), u':');
    item.starttime = ClampToInt32(std::int64_t{TextToInt(Word(start, 1))} * 3'600'000 +
                                  std::int64_t{TextToInt(Word(start, 2))} * 60'000 +
                                  std::int64_t{TextToInt(Word(start, 3))} * 1'000);

    item.playmode = PlayModeFromName(names, OldText(record, kOldPlayMode));
    item.cgpath = OldText(record, kOldCaption);
    item.remark = OldText(record, kOldRemark);
    return item;
}

}  // namespace

// ---------------------------------------------------------------------------------------------

bool CCuefolioStorageObject::IsCuefolioFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        // Not a list we could read: the caller is told so, rather than taking it for a list that
        // needs nothing done.
        LOG4CPLUS_WARN(Logger(), "\"" << Utf8(path) << "\" cannot be opened: " << Utf8(file.errorString()));
        return false;
    }
    const QByteArray head = file.read(10);
    return head.size() == 10 && head.compare("<Cuefolio>", Qt::CaseInsensitive) == 0;
}

bool CCuefolioStorageObject::WriteListFile(const QString& path, const ListHeader& header,
                                           const std::vector<ItemInfo>& items)
{
    // Written straight into the file's bytes, and into the file a chunk at a time: a list is saved
    // after every change, and a tree of it built first only to be written out cost most of the
    // save; a whole list in memory, fresh to the caches by the time it was written out, cost the
    // rest.
    gearbin::XmlStreamWriter out(path);
    bool replaced = false;
    out.Open(kRootTagUtf8);
    out.Number("Itemcount", header.itemCount);
    out.Number("GlobalID", header.globalId);
    out.Text("fileversion", XmlSafe(header.version, replaced));
    out.Text("createdate", CreateDateText(header.baseDate));
    out.Text("storagedate", XmlSafe(header.storageDate, replaced));
    if (header.withPlayIds) {
        out.Number("inplayid", header.inPlayId);
        out.Number("waitplayid", header.waitPlayId);
    }
    char group[32];
    for (std::size_t i = 0; i < items.size(); ++i) {
        const ItemInfo& item = items[i];
        std::snprintf(group, sizeof group, "item%04zu", i);  // four digits at least, more from item 10000 on
        out.Open(group);
        for (const ItemField& field : kItemFields) {
            if (field.number != nullptr) {
                out.Number(field.name.data(), item.*field.number);
                continue;
            }
            const QString& text = item.*field.text;
            if (gearbin::IsXmlText(text)) {
                out.Text(field.name.data(), text);
                continue;
            }
            bool itemReplaced = false;
            out.Text(field.name.data(), XmlSafe(text, itemReplaced));
            LOG4CPLUS_WARN(Logger(), "list file \"" << Utf8(path) << "\": item " << i << " (id " << item.soleid
                                                    << ") has characters XML cannot carry in its "
                                                    << Utf8(field.key) << "; they are saved as '?'");
        }
        out.Close();
    }
    out.Close();
    // A writer that failed half way (a full disk, a text it refused) is not committed: its
    // temporary goes with it and the list file on disk stays as it was.
    if (!out.Ok() || !out.Commit()) {
        LOG4CPLUS_ERROR(Logger(), "list file \"" << Utf8(path) << "\" not saved: " << Utf8(out.Error())
                                                 << "; the file on disk is unchanged");
        return false;
    }
    return true;
}

// A save killed before its rename leaves its temporary beside the list file for ever; the next save
// or load of that list clears them away.
static void RemoveStaleTemporaries(const QString& path)
{
    for (const QString& stale : platform::RemoveStaleSaveTemporaries(path))
        LOG4CPLUS_INFO(Logger(), "removed \"" << Utf8(stale) << "\", left by a save that did not finish");
}

bool CCuefolioStorageObject::SaveFile(const QString& path)
{
    std::lock_guard fileLock(m_fileMutex);
    RemoveStaleTemporaries(path);
    ListHeader header;
    std::vector<ItemInfo> items;
    {
        // A copy, so that the disk work below never holds up the list's other users.
        std::lock_guard lock(m_listMutex);
        if (m_vecItems.empty())
            return false;
        items = m_vecItems;
        header.globalId = m_nGlobalID;
        header.inPlayId = m_nInPlayID;
        header.waitPlayId = m_nWaitPlayID;
        std::lock_guard state(m_csState);
        header.version = m_strVersion;
        header.baseDate = m_baseDate;
        header.storageDate = m_strStorageDate;
    }
    header.itemCount = static_cast<int>(items.size());
    return WriteListFile(path, header, items);
}

bool CCuefolioStorageObject::LoadFile(const QString& path)
{
    std::lock_guard fileLock(m_fileMutex);
    RemoveStaleTemporaries(path);
    // One walk over the root's children: the header values, and each item group found by its tag
    // rather than looked up by name ten thousand times. Of a tag given twice the first counts.
    enum Header { kCount, kVersion, kCreateDate, kStorageDate, kInPlay, kWaitPlay, kHeaders };
    static constexpr std::string_view kHeaderTags[kHeaders] = {"Itemcount",   "fileversion", "createdate",
                                                               "storagedate", "inplayid",    "waitplayid"};
    // What the walk has taken so far: dropped whole when a walk starts over.
    struct Taken {
        std::array<std::optional<QString>, kHeaders> header;
        std::vector<ItemGroupReader> groups;  // by position, once the count is known
        std::vector<ItemInfo> records;        // the groups' values, by position
        std::int32_t count = 0;
        bool countKnown = false;
        bool itemsBeforeCount = false;
        std::optional<QString>* headerValue = nullptr;
        ItemGroupReader* group = nullptr;
        ItemInfo* record = nullptr;
    } taken;
    auto& header = taken.header;
    auto& groups = taken.groups;
    auto& records = taken.records;
    const DisplayNames names = ReadDisplayNames(m_pFrame);
    const auto choose = [&](std::string_view tag) {
        taken.headerValue = nullptr;
        taken.group = nullptr;
        if (tag.starts_with("item")) {
            if (!taken.countKnown) {
                taken.itemsBeforeCount = taken.itemsBeforeCount || ItemPosition(tag, kMaxListItems) >= 0;
                return CXmlParser::RootChild::Skip;
            }
            const int k = ItemPosition(tag, taken.count);
            if (k < 0 || groups[static_cast<std::size_t>(k)].read)
                return CXmlParser::RootChild::Skip;
            taken.group = &groups[static_cast<std::size_t>(k)];
            taken.group->read = true;
            taken.record = &records[static_cast<std::size_t>(k)];
            return CXmlParser::RootChild::Values;
        }
        for (int h = 0; h < kHeaders; ++h)
            if (tag == kHeaderTags[h]) {
                if (header[static_cast<std::size_t>(h)])
                    return CXmlParser::RootChild::Skip;
                taken.headerValue = &header[static_cast<std::size_t>(h)];
                return CXmlParser::RootChild::Text;
            }
        return CXmlParser::RootChild::Skip;
    };
    const auto visit = [&](std::string_view tag, std::string_view text) {
        if (taken.group != nullptr) {
            taken.group->Take(tag, text, names, *taken.record);
        } else if (taken.headerValue != nullptr) {
            *taken.headerValue = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
            if (taken.headerValue == &header[kCount]) {
                taken.count = TextToInt(text);
                taken.countKnown = taken.count > 0 && taken.count <= kMaxListItems;
                if (taken.countKnown) {
                    groups.resize(static_cast<std::size_t>(taken.count));
                    records = std::move(m_spareItems);
                    records.clear();
                    records.resize(static_cast<std::size_t>(taken.count));
                }
            }
        }
    };
    // A file as the store writes it is walked straight from its bytes. Any other is loaded as a
    // tree, which refuses what is wrong with its reason: a file edited by hand or damaged, and one
    // with item groups before the count (not a file of ours), which takes a second walk. A parser of
    // its own: a parser asked again for the path it has open would not read the file.
    CXmlParser parser;
    bool rootMatches = CXmlParser::WalkPlainFile(path, kRootTag, choose, visit) && !taken.itemsBeforeCount;
    const auto walkTree = [&] {
        return parser.GetRootChildrenUtf8(
            kRootTag, [&](const char* tag) { return choose(tag); },
            [&](const char* tag, const char* value) { visit(tag, value); });
    };
    if (!rootMatches) {
        taken = Taken{};
        if (!parser.LoadXmlFile(path)) {
            LOG4CPLUS_WARN(Logger(), "list file \"" << Utf8(path) << "\" not loaded; the list is unchanged");
            return false;
        }
        rootMatches = walkTree();
    }
    const std::int32_t count = taken.count;
    if (!rootMatches || !taken.countKnown) {
        // A negative or absurd count is a damaged file, not an empty list: it must not wipe the list.
        LOG4CPLUS_WARN(Logger(), "list file \"" << Utf8(path) << "\" not loaded: item count \""
                                                << (rootMatches && header[kCount] ? Utf8(*header[kCount])
                                                                                  : std::string("(missing)"))
                                                << "\"; the list is unchanged");
        return false;
    }
    if (taken.itemsBeforeCount) {
        // Item groups stood before the count (not a file of ours): read them all again, in order.
        // The header values are all taken by now, so this walk reads only the groups.
        groups.assign(static_cast<std::size_t>(count), ItemGroupReader{});
        records.assign(static_cast<std::size_t>(count), ItemInfo{});
        walkTree();
    }

    // Values the file lacks keep what the store holds.
    QString version;
    QString storageDate;
    {
        std::lock_guard state(m_csState);
        version = m_strVersion;
        storageDate = m_strStorageDate;
    }
    if (header[kVersion])
        version = *header[kVersion];
    const platform::OleDate baseDate = BaseDateFromText(header[kCreateDate].value_or(QString()), m_clock, path);
    if (header[kStorageDate])
        storageDate = *header[kStorageDate];
    int inPlayId = m_nInPlayID;
    int waitPlayId = m_nWaitPlayID;
    if (header[kInPlay])
        inPlayId = TextToInt(*header[kInPlay]);
    if (header[kWaitPlay])
        waitPlayId = TextToInt(*header[kWaitPlay]);

    // The records become the list where they lie, those of skipped groups left out.
    std::vector<ItemInfo> items = std::move(records);
    std::vector<std::optional<int>> fileSoleIds(static_cast<std::size_t>(count));
    std::size_t kept = 0;
    for (int k = 0; k < count; ++k) {
        ItemInfo& item = items[static_cast<std::size_t>(k)];
        if (item.index < 0)
            continue;  // its position still counts: the next item keeps its own number
        if (groups[static_cast<std::size_t>(k)].HasSoleId())
            fileSoleIds[static_cast<std::size_t>(k)] = item.soleid;
        item.soleid = k;
        item.index = static_cast<std::int32_t>(kept);
        ComputeItemCrc(item);
        if (kept != static_cast<std::size_t>(k))
            items[kept] = std::move(item);
        ++kept;
    }
    items.resize(kept);

    std::vector<ItemInfo> replaced;
    {
        std::lock_guard lock(m_listMutex);
        replaced = std::exchange(m_vecItems, std::move(items));
        m_fileSoleIds = std::move(fileSoleIds);
        ComputeListCrc();  // the new list's fingerprint, so a change of list is seen as one
        m_nGlobalID = count;
        m_nInPlayID = inPlayId;
        m_nWaitPlayID = waitPlayId;
        std::lock_guard state(m_csState);
        m_strVersion = version;
        m_baseDate = baseDate;
        m_strStorageDate = storageDate;
    }
    // The old list's records are released outside the list lock, and their room kept for the next load.
    replaced.clear();
    if (replaced.capacity() > m_spareItems.capacity())
        m_spareItems = std::move(replaced);
    return true;
}

bool CCuefolioStorageObject::GetFileSoleId(int soleid, int& fileSoleId)
{
    std::lock_guard lock(m_listMutex);
    if (soleid < 0 || static_cast<std::size_t>(soleid) >= m_fileSoleIds.size())
        return false;
    const std::optional<int>& id = m_fileSoleIds[static_cast<std::size_t>(soleid)];
    if (!id)
        return false;
    fileSoleId = *id;
    return true;
}

bool CCuefolioStorageObject::ImportOldFile(const char* path)
{
    if (path == nullptr || *path == '\0') {
        LOG4CPLUS_WARN(Logger(), "old list not imported: no file named");
        return false;
    }
    const QString filePath = platform::FromAnsi(path);
    std::lock_guard fileLock(m_fileMutex);
    QFile file(filePath);
    if (!file.open(QIODevice::ReadOnly)) {
        LOG4CPLUS_WARN(Logger(), "old list \"" << Utf8(filePath) << "\" cannot be opened: " << Utf8(file.errorString()));
        return false;
    }
    const DisplayNames names = ReadDisplayNames(m_pFrame);
    std::vector<ItemInfo> imported;
    std::array<char, kOldRecordBytes> record{};
    for (;;) {
        const qint64 got = file.read(record.data(), static_cast<qint64>(record.size()));
        if (got < 0) {
            LOG4CPLUS_WARN(Logger(), "old list \"" << Utf8(filePath) << "\" cannot be read: " << Utf8(file.errorString()));
            return false;
        }
        if (got < static_cast<qint64>(record.size())) {
            if (got > 0)
                LOG4CPLUS_INFO(Logger(), "old list \"" << Utf8(filePath) << "\": " << got
                                                       << " bytes after the last whole record ignored");
            break;
        }
        imported.push_back(ConvertOldRecord(record, static_cast<int>(imported.size()), names));
    }
    m_vecImport = std::move(imported);
    return true;
}

bool CCuefolioStorageObject::SaveImportedFile(const QString& path)
{
    std::lock_guard fileLock(m_fileMutex);
    if (m_vecImport.empty())
        return false;
    ListHeader header;
    header.itemCount = static_cast<int>(m_vecImport.size());
    header.globalId = header.itemCount;
    header.withPlayIds = false;
    {
        std::lock_guard state(m_csState);
        header.version = m_strVersion;
        header.baseDate = m_baseDate;
        header.storageDate = m_strStorageDate;
    }
    // The store's own next id belongs to the list on air, not to the converted file: it is left alone.
    return WriteListFile(path, header, m_vecImport);
}
