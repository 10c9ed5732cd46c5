#include "Capsway/layers/RollBuilder.h"

#include "Capsway/layers/LayerValueParse.h"
#include "Figmora/FontAtrribute.h"
#include "Figmora/Obj_TimeControl.h"

#include <QFile>

#include <filesystem>
#include <system_error>

namespace capsway {

namespace {

// Parses one box; false (after the message) when the apply must stop.
bool ReadBox(const QString& text, int& out, const std::function<void(const QString&)>& notice, int low, int high)
{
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
    if (path.isEmpty()) return false;
    std::error_code error;
    return std::filesystem::is_regular_file(std::filesystem::path(QFile::encodeName(path).toStdString()), error);
}

std::optional<RollValues> ReadRollBoxes(const RollBoxes& b, RollValues v, const std::function<void(const QString&)>& notice)
{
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

Logo_Update_Param BuildRollDescriptor(const RollTwin& twin, const RollValues& v, const std::vector<TextListRow>& rows,
                                      int canvasHeight, int operation)
{
    Logo_Update_Param d;
    d.id = twin.logoId;
    d.type = v.direction == 2 ? kRollTypeDown : kRollTypeUp;
    d.operation = operation;
    d.visible = v.show ? 1 : 0;
    d.x = v.x;
    d.y = v.y;
    // A roll runs through the whole picture height, wherever it starts.
    d.flyRange = canvasHeight;
    FontAtrribute a;
    a.font.lfHeight = v.fontSize >= 0 ? v.fontSize + 1 : 0;  // "1" .. "150"
    a.font.SetFaceName(v.fontFace);
    a.textColor = v.textColour;
    a.textAlpha = v.textAlpha;
    a.edgeColor = v.edgeColour;
    a.edgeAlpha = v.edgeAlpha;
    a.edgeWidth = v.edgeWidth >= 0 ? v.edgeWidth : 0;          // "0" .. "10"
    a.bkColor = (v.bgColour & 0x00FFFFFFu) | (std::uint32_t(v.bgAlpha & 0xFF) << 24);
    a.bkAlpha = v.bgAlpha;
    a.itemInterval = v.interval;
    a.speed = v.speed >= 0 ? v.speed + 1 : 0;                  // "1" .. "15"
    a.repeat = v.repeat == 0 ? -1 : v.repeat;
    a.listInterval = v.listInterval;
    a.contentList = 1;
    d.SetAttributes(a);
    d.startTime = v.startTime;
    d.endTime = v.endTime;
    d.SetText(rows.empty() ? QString() : rows.front().content.left(10));
    return d;
}

Obj_TimeControl BuildTextContentList(const std::vector<TextListRow>& rows, int interval, const FileExists& exists)
{
    Obj_TimeControl list;
    for (const TextListRow& row : rows) {
        Obj_TimeControlItem item;
        const bool fromFile = !row.importPath.isEmpty() && exists && exists(row.importPath);
        item.fromFile = fromFile ? 1 : 0;
        item.interval = interval;
        item.liveTime = 0;
        item.playCount = row.count == 0 ? -1 : row.count;
        item.text = fromFile ? row.importPath : row.content;
        list.AddItem(item);
    }
    return list;
}

}  // namespace capsway
