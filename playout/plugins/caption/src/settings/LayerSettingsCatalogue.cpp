/*
 * Holds the tables that drive reading and writing of the caption layers' settings. LayerSettingsIo
 * picks a table, lets InOrder arrange its fields, and joins the layer's prefix to a field's suffix
 * to get the key; the field then says which record member is filled and by which rules. A table is
 * built on the first call of its function and shared by later calls, so it must stay constant.
 * Changing a suffix here cuts the link to values already stored under the old key.
 */
#include "LayerSettingsCatalogue.h"

namespace capsway::settings_catalogue {

namespace {
// Short names that keep a table row on one line. A row gives suffix, value kind, scale axis,
// missing rule and member, in that order.
constexpr ScaleAxis kNone = ScaleAxis::Invalid;
constexpr ScaleAxis kH = ScaleAxis::Horizontal;
constexpr ScaleAxis kV = ScaleAxis::Vertical;
constexpr ValueKind kNumber = ValueKind::Number;
constexpr ValueKind kFlag = ValueKind::Flag;
constexpr ValueKind kColour = ValueKind::Colour;
constexpr ValueKind kText = ValueKind::Text;
constexpr ValueKind kTime = ValueKind::TimeOfDay;
constexpr MissingRule kKeep = MissingRule::KeepValue;
constexpr MissingRule kShown = MissingRule::Shown;
constexpr MissingRule kZero = MissingRule::ZeroForMinusOne;
constexpr MissingRule kClamp = MissingRule::ClampTo0To255;
constexpr MissingRule kTimeRule = MissingRule::TimeInRange;
}  // namespace

// The member of a row has to fit its kind: int for numbers and times, bool for flags,
// std::uint32_t for colours and QString for text. The compiler accepts any of the four types in
// the variant, so a mismatch shows up only at run time, when std::get throws
// std::bad_variant_access.
const LayerCatalogue<StationLogoSettings>& TvlogoCatalogue()
{
    using R = StationLogoSettings;
    // A function-local static is initialised once, even with several threads calling. InOrder
    // hands out pointers to its fields, which stay valid because the table lives until the program
    // ends. The two empty lists after the fields mean that reading and writing both follow table
    // order, and with no fourth entry the layer has no content list.
    static const LayerCatalogue<R> catalogue{
        {
            {"Show", kFlag, kNone, kShown, &R::show},
            {"X", kNumber, kH, kKeep, &R::x},
            {"Y", kNumber, kV, kKeep, &R::y},
            {"path", kText, kNone, kKeep, &R::path},
        },
        {},
        {},
    };
    return catalogue;
}

// Font size takes the vertical factor, like Y, so text keeps its proportion to the picture height.
// In mode 1 a stored 54 is shown as 54 / 1.875 = 28.8, rounded to 29, and 29 is written back as
// 54.375, rounded to 54.
const LayerCatalogue<ClockSettings>& ClockCatalogue()
{
    using R = ClockSettings;
    static const LayerCatalogue<R> catalogue{
        {
            {"Show", kFlag, kNone, kShown, &R::show},
            {"X", kNumber, kH, kKeep, &R::x},
            {"Y", kNumber, kV, kKeep, &R::y},
            {"Font", kNumber, kNone, kKeep, &R::font},
            {"Fontsize", kNumber, kV, kKeep, &R::fontSize},
            {"TextColor", kColour, kNone, kKeep, &R::textColour},
            {"TextAlpha", kNumber, kNone, kKeep, &R::textAlpha},
            {"Format", kNumber, kNone, kKeep, &R::format},
            {"EdgeColor", kColour, kNone, kKeep, &R::edgeColour},
            {"EdgeAlpha", kNumber, kNone, kKeep, &R::edgeAlpha},
            {"EdgeWidth", kNumber, kNone, kKeep, &R::edgeWidth},
            {"Mode", kNumber, kNone, kKeep, &R::mode},
        },
        {},
        {},
    };
    return catalogue;
}

// Serves both Animation1 and Animation2, which differ only in the key prefix. The intervals and
// the repeat count become 0 when their keys are missing, unlike X and Y, which then keep the
// record's value. A row number that cannot be read also counts as 0 here, while crawls and rolls
// use 1.
const LayerCatalogue<CornerLogoSettings>& CornerLogoCatalogue()
{
    using R = CornerLogoSettings;
    static const LayerCatalogue<R> catalogue{
        {
            {"Show", kFlag, kNone, kShown, &R::show},
            {"X", kNumber, kH, kKeep, &R::x},
            {"Y", kNumber, kV, kKeep, &R::y},
            {"Interval", kNumber, kNone, kZero, &R::interval},
            {"ListInterval", kNumber, kNone, kZero, &R::listInterval},
            {"Repeat", kNumber, kNone, kZero, &R::repeat},
            {"StartTime", kTime, kNone, kTimeRule, &R::startTime},
            {"EndTime", kTime, kNone, kTimeRule, &R::endTime},
        },
        {},
        {},
        // An empty list leaves the pictures the dialog has: a corner logo is never emptied by a
        // file that lost its rows.
        {"Content", "animation", "persistence", 0, EmptyListRule::KeepRows, &R::rows},
    };
    return catalogue;
}

// Serves both Crawl and Crawl2. Xend is scaled on the horizontal axis just as X is, so the two
// stay comparable after conversion. The intervals and the repeat count keep the record's value
// when the key is missing, and a -1 that is really stored is taken as -1.
const LayerCatalogue<CrawlSettings>& CrawlCatalogue()
{
    using R = CrawlSettings;
    static const LayerCatalogue<R> catalogue{
        {
            {"Show", kFlag, kNone, kShown, &R::show},
            {"Type", kNumber, kNone, kKeep, &R::type},
            {"X", kNumber, kH, kKeep, &R::x},
            {"Xend", kNumber, kH, kKeep, &R::xEnd},
            {"Y", kNumber, kV, kKeep, &R::y},
            {"Font", kNumber, kNone, kKeep, &R::font},
            {"Fontsize", kNumber, kV, kKeep, &R::fontSize},
            {"Speed", kNumber, kNone, kKeep, &R::speed},
            {"Interval", kNumber, kNone, kKeep, &R::interval},
            {"ListInterval", kNumber, kNone, kKeep, &R::listInterval},
            {"Repeat", kNumber, kNone, kKeep, &R::repeat},
            {"TextAlpha", kNumber, kNone, kKeep, &R::textAlpha},
            {"EdgeAlpha", kNumber, kNone, kKeep, &R::edgeAlpha},
            {"BGAlpha", kNumber, kNone, kKeep, &R::bgAlpha},
            {"EdgeWidth", kNumber, kNone, kKeep, &R::edgeWidth},
            {"TextColor", kColour, kNone, kKeep, &R::textColour},
            {"EdgeColor", kColour, kNone, kKeep, &R::edgeColour},
            {"BGColor", kColour, kNone, kKeep, &R::bgColour},
            {"StartTime", kTime, kNone, kTimeRule, &R::startTime},
            {"EndTime", kTime, kNone, kTimeRule, &R::endTime},
        },
        {},
        {},
        {"Content", "crawl", "count", 1, EmptyListRule::NoRows, &R::rows},
    };
    // With NoRows an empty stored list empties the record's rows, so a crawl whose texts were
    // removed does not get the old ones back on reading.
    return catalogue;
}

// Serves both Roll and Roll2. ListInterval turns a missing key or a stored -1 into 0, whereas
// Interval and Repeat keep the record's value when missing. The read order repeats the 19 suffixes
// of the table: InOrder returns just the fields it finds named there, so a new row must be added
// to both places or it is written but not read.
const LayerCatalogue<RollSettings>& RollCatalogue()
{
    using R = RollSettings;
    static const LayerCatalogue<R> catalogue{
        {
            {"Show", kFlag, kNone, kShown, &R::show},
            {"Type", kNumber, kNone, kKeep, &R::type},
            {"X", kNumber, kH, kKeep, &R::x},
            {"Y", kNumber, kV, kKeep, &R::y},
            {"Font", kNumber, kNone, kKeep, &R::font},
            {"Fontsize", kNumber, kV, kKeep, &R::fontSize},
            {"Speed", kNumber, kNone, kKeep, &R::speed},
            {"Interval", kNumber, kNone, kKeep, &R::interval},
            {"ListInterval", kNumber, kNone, kZero, &R::listInterval},
            {"Repeat", kNumber, kNone, kKeep, &R::repeat},
            {"TextAlpha", kNumber, kNone, kKeep, &R::textAlpha},
            {"EdgeAlpha", kNumber, kNone, kKeep, &R::edgeAlpha},
            {"BGAlpha", kNumber, kNone, kKeep, &R::bgAlpha},
            {"EdgeWidth", kNumber, kNone, kKeep, &R::edgeWidth},
            {"TextColor", kColour, kNone, kKeep, &R::textColour},
            {"EdgeColor", kColour, kNone, kKeep, &R::edgeColour},
            {"BGColor", kColour, kNone, kKeep, &R::bgColour},
            {"StartTime", kTime, kNone, kTimeRule, &R::startTime},
            {"EndTime", kTime, kNone, kTimeRule, &R::endTime},
        },
        // Rolls read their speed right after the direction; they write it in table order.
        {"Show", "Type", "Speed", "X", "Y", "Font", "Fontsize", "Interval", "ListInterval", "Repeat", "TextAlpha",
         "EdgeAlpha", "BGAlpha", "EdgeWidth", "TextColor", "EdgeColor", "BGColor", "StartTime", "EndTime"},
        {},
        {"Content", "roll", "count", 1, EmptyListRule::NoRows, &R::rows},
    };
    return catalogue;
}

// Type is a flag here, not a number as in crawls and rolls: a nonzero value reads as true into
// horizontal and is written back as 1. Unlike Show, it keeps the record's value when its key is
// missing.
const LayerCatalogue<StaticTextSettings>& StextCatalogue()
{
    using R = StaticTextSettings;
    static const LayerCatalogue<R> catalogue{
        {
            {"Show", kFlag, kNone, kShown, &R::show},
            {"Type", kFlag, kNone, kKeep, &R::horizontal},
            {"X", kNumber, kH, kKeep, &R::x},
            {"Y", kNumber, kV, kKeep, &R::y},
            {"Font", kNumber, kNone, kKeep, &R::font},
            {"Fontsize", kNumber, kV, kKeep, &R::fontSize},
            {"ContainingText", kText, kNone, kKeep, &R::containingText},
            {"ContentType", kNumber, kNone, kKeep, &R::contentType},
            {"TextAlpha", kNumber, kNone, kKeep, &R::textAlpha},
            {"EdgeAlpha", kNumber, kNone, kKeep, &R::edgeAlpha},
            {"BGAlpha", kNumber, kNone, kKeep, &R::bgAlpha},
            {"EdgeWidth", kNumber, kNone, kKeep, &R::edgeWidth},
            {"TextColor", kColour, kNone, kKeep, &R::textColour},
            {"EdgeColor", kColour, kNone, kKeep, &R::edgeColour},
            {"BGColor", kColour, kNone, kKeep, &R::bgColour},
        },
        {},
        {},
    };
    return catalogue;
}

// The two alpha keys are clamped on reading: 300 becomes 255, and the -1 of a missing key becomes
// 0 instead of keeping the record's value. The write order names the same 13 suffixes as the
// table, and a row left out of it would be read but not written.
const LayerCatalogue<CountDownSettings>& CountDownCatalogue()
{
    using R = CountDownSettings;
    static const LayerCatalogue<R> catalogue{
        {
            {"Show", kFlag, kNone, kShown, &R::show},
            {"TimeFomat", kNumber, kNone, kKeep, &R::timeFormat},  // spelled as stations' files have it
            {"X", kNumber, kH, kKeep, &R::x},
            {"Y", kNumber, kV, kKeep, &R::y},
            {"FontType", kNumber, kNone, kKeep, &R::font},
            {"FontSize", kNumber, kV, kKeep, &R::fontSize},
            {"TxAlpha", kNumber, kNone, kClamp, &R::textAlpha},
            {"TxEdgeAlpha", kNumber, kNone, kClamp, &R::edgeAlpha},
            {"TxColor", kColour, kNone, kKeep, &R::textColour},
            {"TxEdgeColor", kColour, kNone, kKeep, &R::edgeColour},
            {"TxEdgeWidth", kNumber, kNone, kKeep, &R::edgeWidth},
            {"ShowContent", kText, kNone, kKeep, &R::content},
            {"Second", kNumber, kNone, kKeep, &R::seconds},
        },
        {},
        // The countdown has always been written in this order; files compared by eye keep their shape.
        {"Show", "X", "Y", "FontType", "FontSize", "ShowContent", "TxColor", "TxEdgeColor", "TxAlpha", "TxEdgeAlpha",
         "TxEdgeWidth", "TimeFomat", "Second"},
    };
    return catalogue;
}

}  // namespace capsway::settings_catalogue
