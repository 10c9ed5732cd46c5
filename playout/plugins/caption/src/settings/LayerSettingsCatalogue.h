#pragma once
// The catalogue of the caption layers' configuration keys: one table per kind of layer giving each
// key (after the layer's prefix), what kind of value it holds, which conversion it takes, what a
// missing key yields and which record field it fills. Readers and writers walk these tables, so a
// key is spelled exactly once. Private to the settings folder.
#include "Capsway/settings/LayerSettings.h"
#include "Capsway/settings/LayerSettingsIo.h"

#include <cstdint>
#include <variant>
#include <vector>

namespace capsway::settings_catalogue {

enum class ValueKind {
    Invalid = 0,
    Number,     // a whole number, optionally converted (ScaleAxis)
    Flag,       // nonzero read as on, written 1 or 0
    Colour,     // a colour value
    Text,       // the key's value text
    TimeOfDay,  // seconds since midnight; 0 for none
};

enum class MissingRule {
    Invalid = 0,
    KeepValue,        // a missing key leaves the record as it was
    Shown,            // the -1 of a missing key counts as on
    ZeroForMinusOne,  // a read -1 (a missing key too) becomes 0
    ClampTo0To255,    // the read value (-1 when missing) clamped to 0..255
    TimeInRange,      // only a time 1 .. 86399 is taken; anything else leaves the record as it was
};

template <class Record>
struct Field {
    const char* suffix;  // key = prefix + suffix
    ValueKind kind;
    ScaleAxis axis;      // Invalid: no conversion
    MissingRule missing;
    std::variant<int Record::*, bool Record::*, std::uint32_t Record::*, QString Record::*> member;
};

// What an empty content list does to the record's rows.
enum class EmptyListRule { Invalid = 0, KeepRows, NoRows };

template <class Record>
struct ContentListSpec {
    const char* suffix;          // "Content"
    const char* childTag;        // "animation", "crawl", "roll"
    const char* numberAttribute; // "persistence" or "count"
    int defaultNumber;           // for a number text that is not a number
    EmptyListRule emptyList;
    ContentRows Record::*rows;
};

template <class Record>
struct LayerCatalogue {
    std::vector<Field<Record>> fields;  // in the layer's table order
    // Suffixes in the order they are read or written when that differs from the table; empty: table order.
    std::vector<const char*> readOrder;
    std::vector<const char*> writeOrder;
    // Null suffix: the layer has no content list. Read and written after the plain keys.
    ContentListSpec<Record> list{nullptr, nullptr, nullptr, 0, EmptyListRule::Invalid, nullptr};
};

const LayerCatalogue<StationLogoSettings>& TvlogoCatalogue();
const LayerCatalogue<ClockSettings>& ClockCatalogue();
const LayerCatalogue<CornerLogoSettings>& CornerLogoCatalogue();
const LayerCatalogue<CrawlSettings>& CrawlCatalogue();
const LayerCatalogue<RollSettings>& RollCatalogue();
const LayerCatalogue<StaticTextSettings>& StextCatalogue();
const LayerCatalogue<CountDownSettings>& CountDownCatalogue();

// The fields of a catalogue in the given order (table order when the order is empty).
template <class Record>
std::vector<const Field<Record>*> InOrder(const LayerCatalogue<Record>& catalogue,
                                          const std::vector<const char*>& order)
{
    std::vector<const Field<Record>*> fields;
    if (order.empty()) {
        for (const Field<Record>& field : catalogue.fields)
            fields.push_back(&field);
        return fields;
    }
    for (const char* suffix : order) {
        for (const Field<Record>& field : catalogue.fields) {
            if (QLatin1String(field.suffix) == QLatin1String(suffix))
                fields.push_back(&field);
        }
    }
    return fields;
}

}  // namespace capsway::settings_catalogue
