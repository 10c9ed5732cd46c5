/*
 * Builds and applies the crawling text layers. Box texts are parsed into CrawlValues, from which a
 * descriptor and a content list are made, and CCrawlLayer passes both to the shared apply road.
 * Two readers serve different needs: ReadCrawlBoxes takes all boxes or none, while
 * ReadCrawlBoxesHolding takes the good ones and reports the rest. The builders rely on numbers
 * that have already been checked and on rows whose lists match by index.
 */
#include "Capsway/layers/CrawlLayer.h"

#include "Figmora/FontAtrribute.h"

#include <QFileInfo>

#include <array>
#include <limits>

namespace capsway {
namespace {

// The messages the dialogs' data exchange shows for a box it cannot take.
QString IntegerMessage()
{
    return QStringLiteral("请输入一个整数。");
}

QString RangeMessage(int low, int high)
{
    return QStringLiteral("请输入一个介于 %1 和 %2 之间的整数。").arg(low).arg(high);
}

// A whole box as a 32-bit integer: blanks around, an optional sign, digits, nothing else.
std::optional<int> BoxInteger(const QString& text)
{
    const QString trimmed = text.trimmed();
    bool ok = false;
    // Parsing in 64 bits lets the range test below work: 2147483648 parses but is refused, where a
    // plain narrowing would wrap to a negative number.
    const qlonglong value = trimmed.toLongLong(&ok, 10);
    if (!ok || value < std::numeric_limits<int>::min() || value > std::numeric_limits<int>::max())
        return std::nullopt;
    return static_cast<int>(value);
}

}  // namespace

// The initialisers are positional, so their order has to follow the members of CrawlBoxTexts.
CrawlBoxTexts CrawlBoxesOf(const CrawlValues& v)
{
    const auto n = [](int value) { return QString::number(value); };
    return CrawlBoxTexts{n(v.xBegin),       n(v.xEnd),      n(v.y),         n(v.interval), n(v.repeat),
                         n(v.listInterval), n(v.textAlpha), n(v.edgeAlpha), n(v.bkAlpha)};
}

namespace {

// Links one box's text to the number it fills. The pointers refer to the caller's objects, so a
// Box must not outlive them; alpha marks the fields limited to 0 to 255.
struct Box {
    const QString* text;
    int* target;
    bool alpha;
};

// The order of this table is the order of checking, and so decides which message appears first
// when several boxes are wrong.
std::array<Box, 9> BoxesInto(const CrawlBoxTexts& boxes, CrawlValues& into)
{
    return {{
        {&boxes.xBegin, &into.xBegin, false},
        {&boxes.xEnd, &into.xEnd, false},
        {&boxes.y, &into.y, false},
        {&boxes.interval, &into.interval, false},
        {&boxes.repeat, &into.repeat, false},
        {&boxes.listInterval, &into.listInterval, false},
        {&boxes.textAlpha, &into.textAlpha, true},
        {&boxes.edgeAlpha, &into.edgeAlpha, true},
        {&boxes.bkAlpha, &into.bkAlpha, true},
    }};
}

// The box's number, or the message that refuses it.
std::optional<QString> ReadBox(const Box& box)
{
    const std::optional<int> number = BoxInteger(*box.text);
    if (!number)
        return IntegerMessage();
    // The target is written after both checks, so a refused box keeps its earlier number: 255 is
    // stored, 256 leaves the field alone.
    if (box.alpha && (*number < 0 || *number > 255))
        return RangeMessage(0, 255);
    *box.target = *number;
    return std::nullopt;
}

}  // namespace

std::optional<QString> ReadCrawlBoxes(const CrawlBoxTexts& boxes, CrawlValues& values)
{
    // Reading goes into a copy that replaces the caller's values only when all nine boxes pass.
    // Fields without a box keep their contents through the copy.
    CrawlValues read = values;
    for (const Box& box : BoxesInto(boxes, read)) {
        if (std::optional<QString> message = ReadBox(box))
            return message;
    }
    values = read;
    return std::nullopt;
}

void ReadCrawlBoxesHolding(const CrawlBoxTexts& boxes, CrawlValues& values,
                           const std::function<void(const QString&)>& message)
{
    // Here the table points straight at the caller's values: a bad box holds its old number,
    // reading continues, and there may be one message per bad box.
    for (const Box& box : BoxesInto(boxes, values)) {
        if (std::optional<QString> refused = ReadBox(box); refused && message)
            message(*refused);
    }
}

// Reads the number at the start of a list entry and ignores what follows: "24 px" gives 24, "
// -3.5" gives -3, and text with no leading digits gives 0.
int LeadingNumber(const QString& text)
{
    qsizetype i = 0;
    while (i < text.size() && text.at(i).isSpace())
        ++i;
    const qsizetype start = i;
    if (i < text.size() && (text.at(i) == u'-' || text.at(i) == u'+'))
        ++i;
    while (i < text.size() && text.at(i) >= u'0' && text.at(i) <= u'9')
        ++i;
    bool ok = false;
    const qlonglong value = text.mid(start, i - start).toLongLong(&ok, 10);
    // A lone sign, an empty run and a number too long for 64 bits all end here as 0.
    if (!ok)
        return 0;
    // A value that fits 64 bits but not an int is clamped, so 5000000000 becomes 2147483647.
    return static_cast<int>(std::clamp<qlonglong>(value, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

Logo_Update_Param BuildCrawlDescriptor(std::int32_t logoId, const CrawlValues& v, const GridRows& keptRows)
{
    Logo_Update_Param d;
    d.id = logoId;
    // Direction 1 crawls left, and any other value crawls right.
    d.type = v.direction == 1 ? kLogoTypeLeftCrawl : kLogoTypeRightCrawl;
    d.visible = v.show;
    d.x = v.xBegin;
    d.y = v.y;
    d.flyRange = v.xEnd - v.xBegin;  // as entered: an end left of the start is the operator's

    FontAtrribute a;
    a.font.lfHeight = LeadingNumber(v.fontSize);
    a.font.SetFaceName(v.fontFace);
    a.textColor = v.textColor;
    a.textAlpha = v.textAlpha;
    a.edgeColor = v.edgeColor;
    a.edgeAlpha = v.edgeAlpha;
    a.edgeWidth = LeadingNumber(v.edgeWidth);
    // The colour keeps its low 24 bits and takes the alpha as its top byte: colour 0x123456 with
    // alpha 128 becomes 0x80123456.
    a.bkColor = (v.bkColor & 0x00FFFFFFu) | (static_cast<std::uint32_t>(v.bkAlpha & 0xFF) << 24);
    a.bkAlpha = v.bkAlpha;
    a.itemInterval = v.interval;
    a.speed = LeadingNumber(v.speed);
    a.repeat = v.repeat;
    a.listInterval = v.listInterval;
    d.SetAttributes(a);

    d.startTime = v.startTime;
    d.endTime = v.endTime;

    QString text;
    if (!keptRows.contents.isEmpty()) {
        // The descriptor gets a shortened copy of the first row. The content list below carries
        // the rows' text uncut.
        text = keptRows.contents.first().left(kCrawlTextCharacters);
        if (!text.isEmpty() && text.back().isHighSurrogate())
            text.chop(1);  // never half a character
    }
    d.SetText(text);
    return d;
}

// Directories and unreadable files fail the test, as does an empty path.
bool IsRegularFile(const QString& path)
{
    if (path.isEmpty())
        return false;
    const QFileInfo info(path);
    return info.isFile() && info.isReadable();
}

Obj_TimeControl BuildCrawlContentList(const CrawlValues& v, const GridRows& keptRows, const FileProbe& isFile)
{
    Obj_TimeControl list;
    // The contents list bounds the loop, so trailing zeros that GetAllRows leaves in values are
    // not read.
    for (qsizetype i = 0; i < keptRows.contents.size(); ++i) {
        const auto index = static_cast<std::size_t>(i);
        // A missing value counts as 0 and is sent as a play count of -1, just like an entered 0; 3
        // stays 3.
        const int count = index < keptRows.values.size() ? keptRows.values[index] : 0;
        const QString path = i < keptRows.importPaths.size() ? keptRows.importPaths[i] : QString();
        Obj_TimeControlItem item;
        item.interval = v.interval;
        item.liveTime = 0;
        item.playCount = count == 0 ? -1 : count;
        // A file gone since it was chosen: the row's own text, which the operator sees, goes instead.
        if (!path.isEmpty() && isFile && isFile(path)) {
            item.fromFile = 1;
            item.text = path;
        } else {
            item.fromFile = 0;
            item.text = keptRows.contents[i];
        }
        list.AddItem(item);
    }
    return list;
}

CCrawlLayer::CCrawlLayer(const CrawlDescriptor& descriptor, ICgRenderLink& link, ApplyRoadHooks hooks)
    : m_descriptor(descriptor), m_road(link, QString::fromLatin1(descriptor.keyPrefix), std::move(hooks))
{
}

ApplyOutcome CCrawlLayer::UpdateLogo(const CrawlBoxTexts& boxes, CrawlValues& values, const GridRows& keptRows)
{
    // Hiding is handled before the boxes are read, so a malformed number cannot block it. The
    // numbers in values stay as the caller passed them.
    if (values.show == 0)
        return m_road.Hide(m_descriptor.logoId);
    // On success values now holds the parsed numbers, which both builders use; on refusal it is
    // unchanged and nothing is sent.
    if (const std::optional<QString> message = ReadCrawlBoxes(boxes, values))
        return m_road.Refuse(*message);
    const Logo_Update_Param descriptor = BuildCrawlDescriptor(m_descriptor.logoId, values, keptRows);
    const Obj_TimeControl list = BuildCrawlContentList(values, keptRows, m_isFile);
    // The descriptor's operation is left unset because Push fills it in from what it has already
    // created.
    return m_road.Push(descriptor, list);
}

}  // namespace capsway
