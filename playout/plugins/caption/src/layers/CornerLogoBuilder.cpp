/*
 * Turns the corner logo's dialog values and picture rows into the two things the layer sends: a
 * descriptor and a content list. The boxes are parsed first, rows without a name are dropped, and
 * both builders then work from the same kept rows. The functions hold no state between calls.
 */
#include "Capsway/layers/CornerLogoBuilder.h"

#include "Capsway/layers/LayerValueParse.h"
#include "Figmora/FontAtrribute.h"
#include "Figmora/Obj_TimeControl.h"

#include <limits>

namespace capsway {

std::optional<CornerLogoValues> ReadCornerLogoBoxes(const CornerLogoBoxes& b, CornerLogoValues v,
                                                    const std::function<void(const QString&)>& notice)
{
    // Each entry ties a box's text to a field of v. Since v is a by-value copy, a refusal halfway
    // leaves the caller's values as they were.
    const struct { const QString& text; int& out; } boxes[] = {
        {b.x, v.x}, {b.y, v.y}, {b.interval, v.interval}, {b.listInterval, v.listInterval}, {b.repeat, v.repeat},
    };
    for (const auto& box : boxes) {
        bool failed = false;
        box.out = ParseIntBox(box.text, box.out, [&](const QString& message) {
            // The parser returns a plain int, so a call to its message callback is the sign of
            // failure. The first failure ends the loop, and later boxes are not read.
            failed = true;
            if (notice) notice(message);
        });
        if (failed) return std::nullopt;
    }
    return v;
}

std::vector<PictureListRow> KeptPictureRows(const std::vector<PictureListRow>& rows)
{
    std::vector<PictureListRow> kept;
    for (const PictureListRow& row : rows) {
        if (!row.name.isEmpty()) kept.push_back(row);
    }
    return kept;
}

Logo_Update_Param BuildCornerLogoDescriptor(const CornerLogoTwin& twin, const CornerLogoValues& v,
                                            const std::vector<PictureListRow>& keptRows, int operation)
{
    Logo_Update_Param d;
    d.id = twin.logoId;
    d.type = kCornerLogoType;
    d.operation = operation;
    d.visible = v.show ? 1 : 0;
    d.x = v.x;
    d.y = v.y;
    FontAtrribute a;
    a.listInterval = v.listInterval;
    // An entered 0 is sent as -1, while other counts pass unchanged: 3 stays 3.
    a.repeat = v.repeat == 0 ? -1 : v.repeat;
    a.contentList = 1;
    d.SetAttributes(a);
    d.startTime = v.startTime;
    d.endTime = v.endTime;
    // The descriptor carries just the first picture's path; the full sequence travels in the
    // content list. With no rows the text is empty.
    d.SetText(keptRows.empty() ? QString() : keptRows.front().importPath);
    return d;
}

Obj_TimeControl BuildPictureContentList(const std::vector<PictureListRow>& keptRows, int interval)
{
    Obj_TimeControl list;
    for (const PictureListRow& row : keptRows) {
        Obj_TimeControlItem item;
        item.fromFile = 1;
        // The interval between pictures belongs to the items, whereas the interval between list
        // rounds is set in the descriptor's attributes.
        item.interval = interval;
        // The renderer steps pictures by live time and never shows an item whose live time is 0.
        item.liveTime = row.duration == 0 ? -1 : row.duration;
        // Play count mirrors live time: a duration of 5 gives 5 and 5, a duration of 0 gives -1
        // and -1.
        item.playCount = item.liveTime;
        item.text = row.importPath;
        list.AddItem(item);
    }
    return list;
}

}  // namespace capsway
