/*
 * Implements the bus rules that hosts and panels share: page sizes by format, the receiver of a
 * code, and the fixed path buffer of a drop record. The functions keep no state between calls.
 */
#include "Panekit/PanelBus.h"

#include <algorithm>

bool PageSizeOfFormat(SCREEN_FORFAT format, int& width, int& height)
{
    switch (static_cast<int>(format)) {
    case 0:  // unnamed, taken as PAL
    case SCREEN_FMT_PAL:
        width = 720;
        height = 576;
        return true;
    case SCREEN_FMT_NTSC:
        width = 720;
        height = 480;
        return true;
    case SCREEN_FMT_1080I:
        width = 1920;
        height = 1080;
        return true;
    default:
        return false;
    }
}

PanelRoute RoutePanelCode(int code)
{
    struct Range {
        int first;
        int last;
        const char* fileName;
    };
    static constexpr Range kRanges[] = {
        {2238, 2239, kPropwellPanel},  {3241, 3241, kFacemoldPanel},  {4243, 4247, kBranchlyPanel},
        {5249, 5249, kShelfwalkPanel}, {6251, 6265, kDrawdeckPanel}, {7267, 7270, kPeekglyphPanel},
    };
    if (code >= DOC_ALL_PANELS_FIRST && code <= DOC_ALL_PANELS_LAST)
        return {PanelRoute::Kind::Everyone, nullptr};
    // Whole ranges match, named codes or not: 6253 goes to Drawdeck.dll, while 1237 falls between
    // ranges and reaches nobody.
    for (const Range& range : kRanges)
        if (code >= range.first && code <= range.last)
            return {PanelRoute::Kind::One, range.fileName};
    return {PanelRoute::Kind::Nobody, nullptr};
}

bool SetDropPath(CgDropInfo& info, const QString& path)
{
    // Clearing all 260 units first supplies the terminator, since the copy below writes at most
    // 259, and leaves the path empty on refusal.
    std::fill(std::begin(info.path), std::end(info.path), u'\0');
    if (path.size() >= kDropPathUnits)
        return false;
    std::copy_n(reinterpret_cast<const char16_t*>(path.utf16()), path.size(), info.path);
    return true;
}

QString DropPath(const CgDropInfo& info)
{
    // Without a terminator the search stops at the array's end, so at most 260 units are read.
    const auto* end = std::find(std::begin(info.path), std::end(info.path), u'\0');
    return QString::fromUtf16(info.path, static_cast<qsizetype>(end - std::begin(info.path)));
}
