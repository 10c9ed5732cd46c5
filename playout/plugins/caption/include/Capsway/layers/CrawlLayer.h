#pragma once
// A crawl caption layer without its window: the twin crawls' identities, the values their dialogs
// hold, the check of their boxes, the builders of the layer descriptor and the content list, and the
// apply that takes them down the shared road. GUI thread only.
#include "Capsway/grid/CBasicGridRows.h"
#include "Capsway/layers/LayerApplyRoad.h"
#include "Capsway/layers/Tracked.h"
#include "Figmora/Obj_TimeControl.h"
#include "Glyphhost/Logo_Update_Param.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <optional>

class ICgRenderLink;

namespace capsway {

// Which of the twin crawls.
struct CrawlDescriptor {
    std::int32_t logoId;
    const char* keyPrefix;  // configuration keys and log lines
    int templateId;
};
inline constexpr CrawlDescriptor kCrawl1{5, "Crawl", 4002};
inline constexpr CrawlDescriptor kCrawl2{8, "Crawl2", 4012};

// Logo types of the two directions.
inline constexpr std::int32_t kLogoTypeLeftCrawl = 1;   // direction 1: right to left
inline constexpr std::int32_t kLogoTypeRightCrawl = 2;  // direction 2: left to right

// The characters of the first row the descriptor's text carries.
inline constexpr int kCrawlTextCharacters = 10;

// The crawl's values at an apply, read from its boxes and controls.
struct CrawlValues {
    int show = 1;
    int direction = 1;  // 1 right to left, 2 left to right
    int xBegin = 0;
    int xEnd = 1980;
    int y = 400;
    int interval = 0;      // seconds between two items
    int listInterval = 0;  // seconds
    int repeat = 0;        // list passes as entered; 0 is endless in the render service
    int textAlpha = 255;
    int edgeAlpha = 255;
    int bkAlpha = 255;
    QString fontFace = QStringLiteral("宋体");
    QString fontSize = QStringLiteral("50");  // the size list's text
    QString speed = QStringLiteral("5");
    QString edgeWidth = QStringLiteral("3");
    COLORREF textColor = 0xFF00FF;
    COLORREF edgeColor = 0xFFFFFF;
    COLORREF bkColor = 0xFF0000;
    int startTime = 0;  // seconds of a checked start picker, else 0
    int endTime = 0;
};

// The texts of the crawl's nine edit boxes.
struct CrawlBoxTexts {
    QString xBegin;
    QString xEnd;
    QString y;
    QString interval;
    QString repeat;
    QString listInterval;
    QString textAlpha;
    QString edgeAlpha;
    QString bkAlpha;
};

// The boxes as a crawl shows its values.
CrawlBoxTexts CrawlBoxesOf(const CrawlValues& values);

// Reads the boxes into values: each must hold an integer, the alphas one in 0..255. On the first
// box that fails, the answer is the message for the operator and values are left as they were.
std::optional<QString> ReadCrawlBoxes(const CrawlBoxTexts& boxes, CrawlValues& values);
// Reads the boxes as a save does: a box that fails keeps its value and gives its message, the
// others are read all the same.
void ReadCrawlBoxesHolding(const CrawlBoxTexts& boxes, CrawlValues& values,
                           const std::function<void(const QString&)>& message);

// The number a list's text starts with (blanks, a sign, digits), 0 when none, as the size, speed
// and edge-width lists are read.
int LeadingNumber(const QString& text);

// The layer descriptor for the rows kept for air (empty rows left out): everything but the
// operation and the content-list flag, which the road sets.
Logo_Update_Param BuildCrawlDescriptor(std::int32_t logoId, const CrawlValues& values, const GridRows& keptRows);

// Whether an import path names a file the service can read the row from.
using FileProbe = std::function<bool(const QString& path)>;
// The default probe: an existing regular file.
bool IsRegularFile(const QString& path);

// The content list for the rows kept for air: per row the interval, a count of 0 as -1 (endless),
// the row's text, or its import path when that names a readable file.
Obj_TimeControl BuildCrawlContentList(const CrawlValues& values, const GridRows& keptRows,
                                      const FileProbe& isFile = IsRegularFile);

// One crawl: its identity and its road (and so its created flag).
class CCrawlLayer {
public:
    CCrawlLayer(const CrawlDescriptor& descriptor, ICgRenderLink& link, ApplyRoadHooks hooks = {});

    const CrawlDescriptor& Descriptor() const noexcept { return m_descriptor; }
    CLayerApplyRoad& Road() noexcept { return m_road; }
    void SetFileProbe(FileProbe probe) { m_isFile = std::move(probe); }

    // The apply. values carries the show flag, the direction and the control values; the boxes
    // are read into it first (a failure stops the apply with the message). keptRows are the grid's
    // rows with empty ones left out.
    ApplyOutcome UpdateLogo(const CrawlBoxTexts& boxes, CrawlValues& values, const GridRows& keptRows);

private:
    CrawlDescriptor m_descriptor;
    CLayerApplyRoad m_road;
    FileProbe m_isFile = IsRegularFile;
};

}  // namespace capsway
