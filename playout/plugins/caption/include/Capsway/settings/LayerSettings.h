#pragma once
// The values of the ten caption layers as the layer dialogs hold them between a load and an apply,
// one record per kind of layer. Positions and font sizes are in the playout channel's units (the
// stored 1920 x 1080 units are converted on the way in and out); list selections are indices into
// the dialog's list; colours are 0x00BBGGRR colour values; times of day are seconds since midnight,
// 0 for a time control whose box is not ticked. A record handed to a writer holds only values that
// passed its dialog's checks. Plain values: any thread may copy them, the owner decides.
#include <QString>
#include <QStringList>

#include <cstdint>
#include <vector>

namespace capsway {

// A list selection the dialog has not made yet (its own default stays selected).
inline constexpr int kNoSelection = -1;
// Times of day: 0 means "no time" (the time control's box is not ticked); 1 .. 86399 are times.
inline constexpr int kNoTimeOfDay = 0;
inline constexpr int kSecondsPerDay = 86400;

// White as a colour value.
inline constexpr std::uint32_t kColourWhite = 0x00FFFFFF;
// A colour value from its three parts (0x00BBGGRR).
constexpr std::uint32_t ColourFromRgb(int red, int green, int blue)
{
    return static_cast<std::uint32_t>(red & 0xFF) | (static_cast<std::uint32_t>(green & 0xFF) << 8) |
           (static_cast<std::uint32_t>(blue & 0xFF) << 16);
}

// The rows of a content list as three parallel lists: the row's text (or picture), its import path
// and its number (repeat count of a text row, duration of a picture row). All three have one entry
// per row, empty rows included.
struct ContentRows {
    QStringList contents;
    QStringList paths;
    std::vector<int> numbers;

    int Size() const { return static_cast<int>(contents.size()); }
    bool IsEmpty() const { return contents.isEmpty(); }
    void Append(const QString& content, const QString& path, int number)
    {
        contents.append(content);
        paths.append(path);
        numbers.push_back(number);
    }
    friend bool operator==(const ContentRows&, const ContentRows&) = default;
};

// Station logo (keys Tvlogo*).
struct StationLogoSettings {
    bool show = true;
    int x = 10;
    int y = 10;
    QString path;
    friend bool operator==(const StationLogoSettings&, const StationLogoSettings&) = default;
};

// Clock (keys Clock*).
struct ClockSettings {
    bool show = true;
    int x = 600;
    int y = 20;
    int font = kNoSelection;
    int fontSize = 29;  // index of "30" in the list "1" .. "100"
    std::uint32_t textColour = ColourFromRgb(36, 94, 100);
    int textAlpha = 255;
    int format = 0;  // index into the clock formats
    std::uint32_t edgeColour = kColourWhite;
    int edgeAlpha = 255;
    int edgeWidth = 2;  // index of "2" in the list "0" .. "10"
    int mode = 0;       // 0 always, 1 around full and half hours, 2 around full hours
    friend bool operator==(const ClockSettings&, const ClockSettings&) = default;
};

// Corner logo 1 or 2 (keys Animation1* / Animation2*); rows are pictures with durations.
struct CornerLogoSettings {
    bool show = true;
    int x = 10;
    int y = 400;
    int interval = 0;
    int listInterval = 0;
    int repeat = 0;
    int startTime = kNoTimeOfDay;
    int endTime = kNoTimeOfDay;
    ContentRows rows;
    friend bool operator==(const CornerLogoSettings&, const CornerLogoSettings&) = default;
};

// Crawl 1 or 2 (keys Crawl* / Crawl2*); rows are texts with repeat counts.
struct CrawlSettings {
    bool show = true;
    int type = 1;  // 1 right to left, 2 left to right
    int x = 0;
    int xEnd = 1980;
    int y = 400;
    int font = kNoSelection;
    int fontSize = kNoSelection;
    int speed = kNoSelection;
    int interval = 0;
    int listInterval = 0;
    int repeat = 0;
    int textAlpha = 255;
    int edgeAlpha = 255;
    int bgAlpha = 255;
    int edgeWidth = kNoSelection;
    std::uint32_t textColour = 0;
    std::uint32_t edgeColour = kColourWhite;
    std::uint32_t bgColour = 0;
    int startTime = kNoTimeOfDay;
    int endTime = kNoTimeOfDay;
    ContentRows rows;
    friend bool operator==(const CrawlSettings&, const CrawlSettings&) = default;
};

// Roll 1 or 2 (keys Roll* / Roll2*): a crawl without an end position.
struct RollSettings {
    bool show = true;
    int type = 1;
    int x = 0;
    int y = 400;
    int font = kNoSelection;
    int fontSize = kNoSelection;
    int speed = kNoSelection;
    int interval = 0;
    int listInterval = 0;
    int repeat = 0;
    int textAlpha = 255;
    int edgeAlpha = 255;
    int bgAlpha = 255;
    int edgeWidth = kNoSelection;
    std::uint32_t textColour = 0;
    std::uint32_t edgeColour = kColourWhite;
    std::uint32_t bgColour = 0;
    int startTime = kNoTimeOfDay;
    int endTime = kNoTimeOfDay;
    ContentRows rows;
    friend bool operator==(const RollSettings&, const RollSettings&) = default;
};

// Static text (keys Stext*).
struct StaticTextSettings {
    bool show = false;
    bool horizontal = false;
    int x = 0;
    int y = 0;
    int font = kNoSelection;
    int fontSize = kNoSelection;
    QString containingText;
    int contentType = kNoSelection;
    int textAlpha = 255;
    int edgeAlpha = 0;
    int bgAlpha = 0;
    int edgeWidth = kNoSelection;
    std::uint32_t textColour = 0;
    std::uint32_t edgeColour = kColourWhite;
    std::uint32_t bgColour = 0;
    friend bool operator==(const StaticTextSettings&, const StaticTextSettings&) = default;
};

// Countdown (keys CountDown*).
struct CountDownSettings {
    bool show = false;
    int timeFormat = 1;  // 1 minutes:seconds, 0 seconds
    int x = 0;
    int y = 0;
    int font = kNoSelection;
    int fontSize = 49;  // index of "50" in the list "1" .. "150"
    int textAlpha = 255;
    int edgeAlpha = 255;
    std::uint32_t textColour = ColourFromRgb(255, 0, 255);
    std::uint32_t edgeColour = kColourWhite;
    int edgeWidth = 3;  // index of "3" in the list "0" .. "10"
    QString content;    // the text around the count; "*" marks where the count goes
    int seconds = 0;    // the count put on air by hand; below 1: ask the playlist
    friend bool operator==(const CountDownSettings&, const CountDownSettings&) = default;
};

// All ten layers, as the panel loads them at start-up.
struct CaptionLayerSettings {
    StationLogoSettings tvlogo;
    ClockSettings clock;
    CornerLogoSettings animation1;
    CornerLogoSettings animation2;
    CrawlSettings crawl;
    RollSettings roll;
    StaticTextSettings stext;
    CountDownSettings countDown;
    CrawlSettings crawl2;
    RollSettings roll2;
    friend bool operator==(const CaptionLayerSettings&, const CaptionLayerSettings&) = default;
};

}  // namespace capsway
