/*
 * Moves caption layer settings between the store and the records by walking the catalogue tables.
 * On reading, ReadLayer runs the table's fields through ReadField and then fetches the content
 * list; on writing, WriteLayer sends the fields and the list through a LayerWriter, which collects
 * failed keys and saves the file at the end. Scaled numbers pass through StoredToShown and
 * ShownToStored, which depend on the store's video mode at that moment. Without a store, reads
 * leave the records alone and saves report NoHost.
 */
#include "Capsway/settings/LayerSettingsIo.h"

#include "Capsway/settings/ILayerSettingsStore.h"
#include "LayerSettingsCatalogue.h"

#include <log4cplus/logger.h>
#include <log4cplus/loggingmacros.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

namespace capsway {

namespace {

using namespace settings_catalogue;

log4cplus::Logger Logger() { return log4cplus::Logger::getInstance("playout.caption.settings"); }

std::string Utf8(const QString& text) { return text.toStdString(); }

// The factors equal 1920/720, 1080/576 and 1080/480, so stored values refer to a 1920x1080 grid
// and shown ones to the smaller picture.
constexpr double kHorizontalFactor = 8.0 / 3.0;  // 2.6666666666666665, as stored files were written
constexpr double kVerticalFactor576 = 1.875;
constexpr double kVerticalFactor480 = 2.25;

// 0 when the value is stored unchanged.
double Factor(ScaleAxis axis, int videoMode)
{
    // Modes other than 0 and 1 give 0.0, which both conversions test for before they divide or
    // multiply.
    if (videoMode != 0 && videoMode != 1)
        return 0.0;
    if (axis == ScaleAxis::Horizontal)
        return kHorizontalFactor;
    if (axis == ScaleAxis::Vertical)
        return videoMode == 1 ? kVerticalFactor576 : kVerticalFactor480;
    return 0.0;
}

// Keeps the later cast to int from changing the value where long is wider than 32 bits: 3000000000
// becomes 2147483647 rather than wrapping to a negative number.
long long ClampToInt32(long long value)
{
    return std::clamp<long long>(value, std::numeric_limits<std::int32_t>::min(),
                                 std::numeric_limits<std::int32_t>::max());
}

// Applies one table row to the record. The missing rule decides whether an absent key changes the
// member, so the caller's values act as defaults and must be set before reading.
template <class Record>
void ReadField(const ILayerSettingsStore& store, const QString& key, const Field<Record>& field, Record& values)
{
    switch (field.kind) {
    case ValueKind::Number: {
        int* target = &(values.*std::get<int Record::*>(field.member));
        // Read before asking for the key, since the first two rules below work on the store's -1
        // for a missing key and need no HasKey call.
        const long read = store.GetLongValue(key);
        switch (field.missing) {
        case MissingRule::ZeroForMinusOne:
            *target = read == -1 ? 0 : static_cast<int>(ClampToInt32(read));
            return;
        case MissingRule::ClampTo0To255:
            *target = static_cast<int>(std::clamp<long>(read, 0, 255));
            return;
        default:
            // Here -1 may be a genuine stored value, such as a position just off the edge, so
            // HasKey and not the number tells whether the key exists.
            if (!store.HasKey(key))
                return;
            *target = field.axis == ScaleAxis::Invalid
                          ? static_cast<int>(ClampToInt32(read))
                          : LayerSettingsIo::StoredToShown(read, field.axis, store.VideoMode());
            return;
        }
    }
    case ValueKind::Flag: {
        bool* target = &(values.*std::get<bool Record::*>(field.member));
        if (field.missing == MissingRule::Shown) {
            *target = store.GetLongValue(key) != 0;  // a missing key's -1 counts as shown
            return;
        }
        if (store.HasKey(key))
            *target = store.GetLongValue(key) != 0;
        return;
    }
    case ValueKind::Colour:
        if (store.HasKey(key)) {
            // The cast wraps modulo 2^32, which undoes the signed form WriteField stores: -1 comes
            // back as 0xFFFFFFFF. That is also why a missing key must be recognised by HasKey and
            // not by its -1.
            values.*std::get<std::uint32_t Record::*>(field.member) =
                static_cast<std::uint32_t>(store.GetLongValue(key));
        }
        return;
    case ValueKind::Text:
        if (store.HasKey(key))
            values.*std::get<QString Record::*>(field.member) = store.GetStringValue(key);
        return;
    case ValueKind::TimeOfDay: {
        // Only a real time of day sets the time control; 0 is "no time" and anything past the day
        // cannot come from a time control.
        const long read = store.GetLongValue(key);
        if (read >= 1 && read < kSecondsPerDay)
            values.*std::get<int Record::*>(field.member) = static_cast<int>(read);
        return;
    }
    case ValueKind::Invalid:
        return;
    }
}

// Collects the rows in a local object first, so that the record's own rows are untouched until the
// list is known to be wanted.
template <class Record>
void ReadContentList(const ILayerSettingsStore& store, const QString& prefix, const ContentListSpec<Record>& spec,
                     Record& values)
{
    if (spec.suffix == nullptr)
        return;
    const QString key = prefix + QLatin1String(spec.suffix);
    ContentRows read;
    QStringList numbers;
    store.GetChildStringValue(key, QStringLiteral("content"), read.contents, QStringLiteral("dir"), read.paths,
                              QLatin1String(spec.numberAttribute), numbers);
    // Yields one number per text, which keeps numbers lined up with contents and paths by index.
    read.numbers = LayerSettingsIo::ParseCounts(numbers, spec.defaultNumber);
    if (read.IsEmpty() && spec.emptyList == EmptyListRule::KeepRows)
        return;
    // Replaces the old rows as a whole and does not merge; under NoRows this includes replacing
    // them with nothing.
    values.*spec.rows = std::move(read);
}

// Keys are formed by plain joining: prefix Roll2 and suffix Speed give Roll2Speed. No result is
// returned, so a caller cannot tell a missing key from one that held the same value.
template <class Record>
void ReadLayer(const ILayerSettingsStore* store, const QString& prefix, const LayerCatalogue<Record>& catalogue,
               Record& values)
{
    if (store == nullptr)
        return;
    for (const Field<Record>* field : InOrder(catalogue, catalogue.readOrder))
        ReadField(*store, prefix + QLatin1String(field->suffix), *field, values);
    ReadContentList(*store, prefix, catalogue.list, values);
}

// The keys that could not be set are collected; the file is saved anyway so the others are kept.
class LayerWriter {
public:
    // Used for a single save of one layer. The store is held by reference and has to outlive the
    // writer.
    LayerWriter(ILayerSettingsStore& store, const QString& layer) : m_store(store), m_layer(layer) {}

    void SetLong(const QString& key, long value) { Check(m_store.SetLongValue(key, value), key); }
    void SetText(const QString& key, const QString& value) { Check(m_store.SetStringValue(key, value), key); }
    void SetScaled(const QString& key, int shown, ScaleAxis axis)
    {
        SetLong(key, LayerSettingsIo::ShownToStored(shown, axis, m_store.VideoMode()));
    }

    // The list is rewritten whole: its element (value 0), every old child removed, then one child
    // per row in row order, empty rows included, so the file holds exactly the dialog's rows.
    void RewriteList(const QString& key, const QString& tag, const QString& numberAttribute, const ContentRows& rows)
    {
        SetLong(key, 0);
        QStringList contents, paths, unused;
        m_store.GetChildStringValue(key, QStringLiteral("content"), contents, QStringLiteral("dir"), paths, QString(),
                                    unused);
        // The contents were fetched just to count the old children. The count is fixed before
        // deleting starts, and one child is to go per pass.
        for (qsizetype i = 0; i < contents.size(); ++i) {
            // A refused delete ends the loop, and the key is noted as failed so that Save cannot
            // report success. The new rows are still added.
            if (m_store.DelChildStringValue(key, tag, QString(), QString()) == 0) {
                Check(0, key);
                break;
            }
        }
        for (int row = 0; row < rows.Size(); ++row) {
            // Paths and numbers may be shorter than the list and are filled up with an empty path
            // and 0. The content text has no such fallback, so Size() must not exceed the number
            // of contents.
            const QString path = row < rows.paths.size() ? rows.paths.at(row) : QString();
            const int number = row < static_cast<int>(rows.numbers.size()) ? rows.numbers.at(row) : 0;
            Check(m_store.AddChildStringValue(key, tag, QStringLiteral("content"), rows.contents.at(row),
                                              QStringLiteral("dir"), path, numberAttribute, QString::number(number)),
                  key);
        }
    }

    // Must come after the last set call, because failures noted later would be missing from both
    // the log and the report. Saved is returned only when no key failed and the store accepted the
    // save; with one failed key the file is still saved but the report says Failed.
    SettingsSaveReport Save()
    {
        const QString file = m_store.CfgPath();
        if (!m_failedKeys.isEmpty()) {
            LOG4CPLUS_ERROR(Logger(), "[caption settings " << Utf8(m_layer) << "] could not set "
                                                           << Utf8(m_failedKeys.join(QStringLiteral(", ")))
                                                           << " in \"" << Utf8(file) << "\"");
        }
        const bool saved = m_store.SaveCfg() != 0;
        if (!saved) {
            LOG4CPLUS_ERROR(Logger(), "[caption settings " << Utf8(m_layer) << "] could not save \"" << Utf8(file)
                                                           << "\"; the layer's values stay in use until the next "
                                                              "successful save");
        }
        if (saved && m_failedKeys.isEmpty())
            return {SettingsSaveStatus::Saved, QString()};
        // The two-argument arg() fills both places in one pass, so a file path that itself
        // contains %1 is not altered.
        return {SettingsSaveStatus::Failed,
                QStringLiteral("Caption settings of %1 were not saved to %2").arg(m_layer, file)};
    }

private:
    // Relies on the store's convention that 0 means failure. A key is listed once however often it
    // fails, which matters for a list that adds many rows under one key.
    void Check(int result, const QString& key)
    {
        if (result == 0 && !m_failedKeys.contains(key))
            m_failedKeys.append(key);
    }

    ILayerSettingsStore& m_store;
    QString m_layer;
    QStringList m_failedKeys;
};

// Counterpart of ReadField. Missing rules play no part here: whatever the record holds is written,
// including a 0 for no time.
template <class Record>
void WriteField(LayerWriter& writer, const QString& key, const Field<Record>& field, const Record& values)
{
    switch (field.kind) {
    case ValueKind::Number:
    case ValueKind::TimeOfDay: {
        const int value = values.*std::get<int Record::*>(field.member);
        // Time rows in the tables have no axis, so they are stored as plain seconds; positions and
        // font sizes go through the conversion.
        if (field.axis == ScaleAxis::Invalid)
            writer.SetLong(key, value);
        else
            writer.SetScaled(key, value, field.axis);
        return;
    }
    case ValueKind::Flag:
        writer.SetLong(key, values.*std::get<bool Record::*>(field.member) ? 1 : 0);
        return;
    case ValueKind::Colour:
        // Passing through a signed 32-bit value gives the same stored number whether long has 32
        // or 64 bits: 0xFF0000FF is written as -16776961.
        writer.SetLong(key, static_cast<std::int32_t>(values.*std::get<std::uint32_t Record::*>(field.member)));
        return;
    case ValueKind::Text:
        writer.SetText(key, values.*std::get<QString Record::*>(field.member));
        return;
    case ValueKind::Invalid:
        return;
    }
}

// Writes one layer's keys but then saves the whole configuration, so other changes pending in the
// store are part of the same SaveCfg call.
template <class Record>
SettingsSaveReport WriteLayer(ILayerSettingsStore* store, const QString& prefix,
                              const LayerCatalogue<Record>& catalogue, const Record& values)
{
    if (store == nullptr)
        return {SettingsSaveStatus::NoHost, QString()};
    LayerWriter writer(*store, prefix);
    for (const Field<Record>* field : InOrder(catalogue, catalogue.writeOrder))
        WriteField(writer, prefix + QLatin1String(field->suffix), *field, values);
    const ContentListSpec<Record>& list = catalogue.list;
    // Tested first because layers without a list have null tag and attribute names and a null rows
    // member, which must not be used.
    if (list.suffix != nullptr) {
        writer.RewriteList(prefix + QLatin1String(list.suffix), QLatin1String(list.childTag),
                           QLatin1String(list.numberAttribute), values.*list.rows);
    }
    return writer.Save();
}

// Prefixes of the stored keys. They also name the layer in log lines and in the report text.
const QString kTvlogo = QStringLiteral("Tvlogo");
const QString kClock = QStringLiteral("Clock");
const QString kAnimation1 = QStringLiteral("Animation1");
const QString kAnimation2 = QStringLiteral("Animation2");
const QString kCrawl = QStringLiteral("Crawl");
const QString kCrawl2 = QStringLiteral("Crawl2");
const QString kRoll = QStringLiteral("Roll");
const QString kRoll2 = QStringLiteral("Roll2");
const QString kStext = QStringLiteral("Stext");
const QString kCountDown = QStringLiteral("CountDown");

}  // namespace

// Every reader fills its own record, so no layer depends on another having been read before it.
void LayerSettingsIo::LoadLayerSettings(CaptionLayerSettings& layers) const
{
    if (m_store == nullptr)
        return;
    ReadTvlogoSettings(layers.tvlogo);
    ReadClockSettings(layers.clock);
    ReadAnimation1Settings(layers.animation1);
    ReadAnimation2Settings(layers.animation2);
    ReadCrawlSettings(layers.crawl);
    ReadRollSettings(layers.roll);
    ReadStextSettings(layers.stext);
    ReadCountDownSettings(layers.countDown);
    ReadCrawl2Settings(layers.crawl2);
    ReadRoll2Settings(layers.roll2);
}

// The readers differ in prefix, table and record type alone. Values without a usable key stay as
// the caller passed them, apart from those whose missing rule sets one.
void LayerSettingsIo::ReadTvlogoSettings(StationLogoSettings& v) const { ReadLayer(m_store, kTvlogo, TvlogoCatalogue(), v); }
void LayerSettingsIo::ReadClockSettings(ClockSettings& v) const { ReadLayer(m_store, kClock, ClockCatalogue(), v); }
void LayerSettingsIo::ReadAnimation1Settings(CornerLogoSettings& v) const
{
    ReadLayer(m_store, kAnimation1, CornerLogoCatalogue(), v);
}
void LayerSettingsIo::ReadAnimation2Settings(CornerLogoSettings& v) const
{
    ReadLayer(m_store, kAnimation2, CornerLogoCatalogue(), v);
}
void LayerSettingsIo::ReadCrawlSettings(CrawlSettings& v) const { ReadLayer(m_store, kCrawl, CrawlCatalogue(), v); }
void LayerSettingsIo::ReadCrawl2Settings(CrawlSettings& v) const { ReadLayer(m_store, kCrawl2, CrawlCatalogue(), v); }
void LayerSettingsIo::ReadRollSettings(RollSettings& v) const { ReadLayer(m_store, kRoll, RollCatalogue(), v); }
void LayerSettingsIo::ReadRoll2Settings(RollSettings& v) const { ReadLayer(m_store, kRoll2, RollCatalogue(), v); }
void LayerSettingsIo::ReadStextSettings(StaticTextSettings& v) const { ReadLayer(m_store, kStext, StextCatalogue(), v); }
void LayerSettingsIo::ReadCountDownSettings(CountDownSettings& v) const
{
    ReadLayer(m_store, kCountDown, CountDownCatalogue(), v);
}

// Each save call writes a single layer and saves the file itself; nothing further has to be called
// afterwards.
SettingsSaveReport LayerSettingsIo::SaveTvlogoSettings(const StationLogoSettings& v)
{
    return WriteLayer(m_store, kTvlogo, TvlogoCatalogue(), v);
}
SettingsSaveReport LayerSettingsIo::SaveClockSettings(const ClockSettings& v)
{
    return WriteLayer(m_store, kClock, ClockCatalogue(), v);
}
SettingsSaveReport LayerSettingsIo::SaveAnimation1Settings(const CornerLogoSettings& v)
{
    return WriteLayer(m_store, kAnimation1, CornerLogoCatalogue(), v);
}
SettingsSaveReport LayerSettingsIo::SaveAnimation2Settings(const CornerLogoSettings& v)
{
    return WriteLayer(m_store, kAnimation2, CornerLogoCatalogue(), v);
}
SettingsSaveReport LayerSettingsIo::SaveCrawlSettings(const CrawlSettings& v)
{
    return WriteLayer(m_store, kCrawl, CrawlCatalogue(), v);
}
SettingsSaveReport LayerSettingsIo::SaveRollSettings(const RollSettings& v)
{
    return WriteLayer(m_store, kRoll, RollCatalogue(), v);
}
SettingsSaveReport LayerSettingsIo::SaveStextSettings(const StaticTextSettings& v)
{
    return WriteLayer(m_store, kStext, StextCatalogue(), v);
}
SettingsSaveReport LayerSettingsIo::SaveCountDownSettings(const CountDownSettings& v)
{
    return WriteLayer(m_store, kCountDown, CountDownCatalogue(), v);
}
SettingsSaveReport LayerSettingsIo::SaveCrawl2Settings(const CrawlSettings& v)
{
    return WriteLayer(m_store, kCrawl2, CrawlCatalogue(), v);
}
SettingsSaveReport LayerSettingsIo::SaveRoll2Settings(const RollSettings& v)
{
    return WriteLayer(m_store, kRoll2, RollCatalogue(), v);
}

// A missing key is not told apart: its -1 is converted like a stored value. On the horizontal axis
// in mode 1 that gives -0.375, shown as 0, but on the vertical axis -0.53, shown as -1. Without a
// store the result is 0 as well.
int LayerSettingsIo::ReadScaledValue(const QString& key, ScaleAxis axis) const
{
    if (m_store == nullptr)
        return 0;
    return StoredToShown(m_store->GetLongValue(key), axis, m_store->VideoMode());
}

// Sets the value but does not save the file, unlike the layer saves. The 0 returned without a
// store matches the store's own failure result.
int LayerSettingsIo::WriteScaledValue(const QString& key, int shown, ScaleAxis axis)
{
    if (m_store == nullptr)
        return 0;
    return m_store->SetLongValue(key, ShownToStored(shown, axis, m_store->VideoMode()));
}

// In mode 0 or 1 a stored X of 267 is divided by 8/3 to 100.125 and shown as 100.
int LayerSettingsIo::StoredToShown(long stored, ScaleAxis axis, int videoMode)
{
    const double factor = Factor(axis, videoMode);
    if (factor == 0.0)
        return static_cast<int>(ClampToInt32(stored));
    return static_cast<int>(ClampToInt32(RoundHalfAway(static_cast<double>(stored) / factor)));
}

// The reverse: a shown X of 100 gives 266.67 and is stored as 267. Since the factors exceed 1, a
// shown value survives writing and reading unless it was clamped, but a stored one need not: 102
// is shown as 38, which is written back as 101.
long LayerSettingsIo::ShownToStored(int shown, ScaleAxis axis, int videoMode)
{
    const double factor = Factor(axis, videoMode);
    if (factor == 0.0)
        return shown;
    return static_cast<long>(ClampToInt32(RoundHalfAway(static_cast<double>(shown) * factor)));
}

// Rounds halves away from zero, so positive and negative positions behave alike: 4.5 gives 5 and
// -4.5 gives -5.
long long LayerSettingsIo::RoundHalfAway(double x)
{
    // Has to come before the clamp, which lets NaN through, and casting NaN to an integer is
    // undefined.
    if (std::isnan(x))
        return 0;
    // Beyond what a long long holds the value is meaningless anyway; keep the cast defined.
    constexpr double kLimit = 9.0e18;
    x = std::clamp(x, -kLimit, kLimit);
    if (x == 0.0)
        return 0;
    // The cast cuts off the fraction towards zero, so half is added on the side of the sign.
    return x > 0.0 ? static_cast<long long>(x + 0.5) : static_cast<long long>(x - 0.5);
}

// Returns exactly one number per text, bad ones included. With a default of 1, "3x" gives 3, "-5"
// gives -5, "0" gives 0, and "abc" or an empty text gives 1.
std::vector<int> LayerSettingsIo::ParseCounts(const QStringList& texts, int defaultValue)
{
    std::vector<int> numbers;
    numbers.reserve(static_cast<std::size_t>(texts.size()));
    for (const QString& text : texts) {
        // As _wtoi: leading white space, an optional sign, then digits up to the first other
        // character; a value past 32 bits is held at the limit.
        qsizetype i = 0;
        while (i < text.size() && text.at(i).isSpace())
            ++i;
        bool negative = false;
        if (i < text.size() && (text.at(i) == u'+' || text.at(i) == u'-')) {
            negative = text.at(i) == u'-';
            ++i;
        }
        long long value = 0;
        for (; i < text.size() && text.at(i) >= u'0' && text.at(i) <= u'9'; ++i) {
            // Holding the value at 2^32 at each digit keeps the multiplication from overflowing on
            // long texts, yet stays beyond the 32-bit range, so the clamp below still ends at the
            // right limit: "99999999999" gives 2147483647.
            value = std::min<long long>(value * 10 + (text.at(i).unicode() - u'0'), 1LL << 32);
        }
        if (negative)
            value = -value;
        int number = static_cast<int>(ClampToInt32(value));
        // Zero can mean either no digits or a real zero, so the text itself decides. Only the
        // exact text "0" counts as zero; "00" or " 0" takes the default.
        if (number == 0 && text != QLatin1String("0"))
            number = defaultValue;
        numbers.push_back(number);
    }
    return numbers;
}

}  // namespace capsway
