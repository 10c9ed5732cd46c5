/*
 * Turns roll edit boxes into checked values, and values plus list rows into the descriptor and
 * content list that go to the renderer. Both builders convert to the crawl layer's types and reuse
 * its builders, so a change there reaches rolls too; the descriptor is then patched where a roll
 * differs. No state is kept between calls.
 */
#include "Capsway/layers/RollBuilder.h"

#include "Capsway/layers/CrawlLayer.h"
#include "Capsway/layers/LayerValueParse.h"
#include "Figmora/FontAtrribute.h"
#include "Figmora/Obj_TimeControl.h"


namespace capsway {

namespace {

// Parses one box; false (after the message) when the apply must stop.
bool ReadBox(const QString& text, int& out, const std::function<void(const QString&)>& notice, int low, int high)
{
    // ParseIntBox returns the held value on failure, which looks the same as a user typing that
    // value, so the message callback is what reveals a refusal.
    bool failed = false;
    const auto noted = [&](const QString& message) {
        failed = true;
        if (notice) notice(message);
    };
    out = ParseIntBox(text, out, noted, low, high);
    return !failed;
}

constexpr int kAnyLow = std::numeric_limits<int>::min();
constexpr int kAnyHigh = std::numeric_limits<int>::max();

}  // namespace

bool RegularFileExists(const QString& path)
{
    return IsRegularFile(path);
}

std::optional<RollValues> ReadRollBoxes(const RollBoxes& b, RollValues v, const std::function<void(const QString&)>& notice)
{
    // The entries refer to fields of the by-value copy v, so a refusal halfway leaves the caller's
    // values untouched. Table order decides which bad box is reported, as reading stops at the
    // first.
    const struct { const QString& text; int& out; int low; int high; } boxes[] = {
        {b.x, v.x, kAnyLow, kAnyHigh},
        {b.y, v.y, kAnyLow, kAnyHigh},
        {b.interval, v.interval, kAnyLow, kAnyHigh},
        {b.listInterval, v.listInterval, kAnyLow, kAnyHigh},
        {b.repeat, v.repeat, kAnyLow, kAnyHigh},
        {b.textAlpha, v.textAlpha, 0, 255},
        {b.edgeAlpha, v.edgeAlpha, 0, 255},
        {b.bgAlpha, v.bgAlpha, 0, 255},
    };
    for (const auto& box : boxes) {
        if (!ReadBox(box.text, box.out, notice, box.low, box.high)) return std::nullopt;
    }
    return v;
}

namespace {

// A roll is a crawl turned on its side: the same fields, the same list.
CrawlValues AsCrawl(const RollValues& v)
{
    CrawlValues c;
    c.show = v.show ? 1 : 0;
    // Equal begin and end keep the roll at one horizontal position.
    c.xBegin = v.x;
    c.xEnd = v.x;
    c.y = v.y;
    c.interval = v.interval;
    c.listInterval = v.listInterval;
    c.repeat = v.repeat;
    c.textAlpha = v.textAlpha;
    c.edgeAlpha = v.edgeAlpha;
    c.bkAlpha = v.bgAlpha;
    c.fontFace = v.fontFace;
    // The selections are zero-based list indexes: fontSize 47 becomes "48", while edgeWidth 3
    // stays "3" because its list starts at zero. A negative index gives an empty string.
    c.fontSize = v.fontSize >= 0 ? QString::number(v.fontSize + 1) : QString();  // "1" .. "150"
    c.speed = v.speed >= 0 ? QString::number(v.speed + 1) : QString();           // "1" .. "15"
    c.edgeWidth = v.edgeWidth >= 0 ? QString::number(v.edgeWidth) : QString();   // "0" .. "10"
    c.textColor = v.textColour;
    c.edgeColor = v.edgeColour;
    c.bkColor = v.bgColour;
    c.startTime = v.startTime;
    c.endTime = v.endTime;
    return c;
}

GridRows AsGridRows(const std::vector<TextListRow>& rows)
{
    GridRows grid;
    for (const TextListRow& row : rows) {
        grid.contents.append(row.content);
        grid.importPaths.append(row.importPath);
        grid.values.push_back(row.count);
    }
    return grid;
}

}  // namespace

Logo_Update_Param BuildRollDescriptor(const RollTwin& twin, const RollValues& v, const std::vector<TextListRow>& rows,
                                      int canvasHeight, int operation)
{
    Logo_Update_Param d = BuildCrawlDescriptor(twin.logoId, AsCrawl(v), AsGridRows(rows));
    // Only direction 2 rolls down; any other value rolls up.
    d.type = v.direction == 2 ? kRollTypeDown : kRollTypeUp;
    d.operation = operation;
    // A roll runs through the whole picture height, wherever it starts.
    d.flyRange = canvasHeight;
    // This is a copy, so the changes below take effect only through SetAttributes.
    FontAtrribute a = d.Attributes();
    a.repeat = v.repeat == 0 ? -1 : v.repeat;  // a crawl sends 0; a roll's endless list goes as -1
    a.contentList = 1;
    d.SetAttributes(a);
    return d;
}

Obj_TimeControl BuildTextContentList(const std::vector<TextListRow>& rows, int interval, const FileExists& exists)
{
    // Only the interval is passed on; the other crawl fields keep their defaults.
    CrawlValues values;
    values.interval = interval;
    return BuildCrawlContentList(values, AsGridRows(rows), exists);
}

}  // namespace capsway
