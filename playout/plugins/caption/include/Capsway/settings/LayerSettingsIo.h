#pragma once
// Reading and writing the caption layers' keys in the playout configuration ("Airvane.cfg"): the
// panel loads all ten layers once at start-up (LoadLayerSettings) and each layer's apply writes that
// layer's keys back and saves the file (SaveTvlogoSettings .. SaveRoll2Settings). Stations' files
// and the settings program rely on the key, tag and attribute names, and on positions and font sizes
// being stored in 1920 x 1080 units whatever the channel runs, so captions come back in place after
// a restart on another video standard.
//
// Reading: a key that is missing leaves the record's value as it was (the dialog's initial value),
// except what the catalogue fixes for a missing key: show flags read as shown, the corner logos'
// intervals and repeat and the rolls' list interval read as 0, the countdown's alphas as 0 (they
// are clamped to 0..255), and a crawl or roll without rows gets no rows.
// Writing: a failed save is logged at ERROR with the file and the layer and reported to the caller,
// which shows the notice; the values stay in the caller's record.
//
// Threads: the GUI thread (one writer at a time; the store's accessors lock only per call).
#include "Capsway/settings/LayerSettings.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <vector>

namespace capsway {

class ILayerSettingsStore;

// Which conversion a position or font size takes between the channel and the stored units.
enum class ScaleAxis { Invalid = 0, Horizontal, Vertical };

enum class SettingsSaveStatus {
    Invalid = 0,
    Saved,    // every key written and the file saved
    NoHost,   // no host frame yet: nothing read or written
    Failed,   // a key could not be set or the file could not be saved; logged
};

struct SettingsSaveReport {
    SettingsSaveStatus status = SettingsSaveStatus::Invalid;
    QString notice;  // one line for the host's notice line when Failed; empty otherwise
    bool Failed() const { return status == SettingsSaveStatus::Failed; }
};

class LayerSettingsIo {
public:
    // A null store stands for "no host frame": loads and writers then do nothing.
    explicit LayerSettingsIo(ILayerSettingsStore* store = nullptr) : m_store(store) {}
    void SetStore(ILayerSettingsStore* store) { m_store = store; }
    bool HasStore() const { return m_store != nullptr; }

    // All ten layers in the panel's order: station logo, clock, corner logo 1 and 2, crawl 1, roll 1,
    // static text, countdown, crawl 2, roll 2.
    void LoadLayerSettings(CaptionLayerSettings& layers) const;

    void ReadTvlogoSettings(StationLogoSettings& values) const;
    void ReadClockSettings(ClockSettings& values) const;
    void ReadAnimation1Settings(CornerLogoSettings& values) const;
    void ReadAnimation2Settings(CornerLogoSettings& values) const;
    void ReadCrawlSettings(CrawlSettings& values) const;
    void ReadCrawl2Settings(CrawlSettings& values) const;
    void ReadRollSettings(RollSettings& values) const;
    void ReadRoll2Settings(RollSettings& values) const;
    void ReadStextSettings(StaticTextSettings& values) const;
    void ReadCountDownSettings(CountDownSettings& values) const;

    SettingsSaveReport SaveTvlogoSettings(const StationLogoSettings& values);
    SettingsSaveReport SaveClockSettings(const ClockSettings& values);
    SettingsSaveReport SaveAnimation1Settings(const CornerLogoSettings& values);
    SettingsSaveReport SaveAnimation2Settings(const CornerLogoSettings& values);
    SettingsSaveReport SaveCrawlSettings(const CrawlSettings& values);
    SettingsSaveReport SaveRollSettings(const RollSettings& values);
    SettingsSaveReport SaveStextSettings(const StaticTextSettings& values);
    SettingsSaveReport SaveCountDownSettings(const CountDownSettings& values);
    SettingsSaveReport SaveCrawl2Settings(const CrawlSettings& values);
    SettingsSaveReport SaveRoll2Settings(const RollSettings& values);

    // The stored value of a position or font size key in channel units (a missing key's -1 goes
    // through the conversion too); 0 without a store.
    int ReadScaledValue(const QString& key, ScaleAxis axis) const;
    // Stores a shown value in 1920 x 1080 units; the setter's result (0 without a store).
    int WriteScaledValue(const QString& key, int shown, ScaleAxis axis);

    // Stored <-> shown on a video mode: 8/3 across, 1.875 (576 lines) or 2.25 (480 lines) down,
    // unchanged on high definition; rounded half away from zero, kept within 32 bits.
    static int StoredToShown(long stored, ScaleAxis axis, int videoMode);
    static long ShownToStored(int shown, ScaleAxis axis, int videoMode);
    // 0 stays 0; x > 0 gives x + 0.5 truncated; x < 0 gives x - 0.5 truncated toward zero.
    static long long RoundHalfAway(double x);
    // Numbers of the count or duration texts: as _wtoi reads them (leading blanks, a sign, digits up
    // to the first other character), and the default for a 0 from any text but "0". Empty for an
    // empty list.
    static std::vector<int> ParseCounts(const QStringList& texts, int defaultValue);

private:
    ILayerSettingsStore* m_store;
};

}  // namespace capsway
