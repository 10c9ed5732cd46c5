#pragma once
// The playlist grid's rules as pure functions: the cell texts of a row, its colours, the font
// steps, the cell-text validators, the header texts and the context menu of a row. No window: the
// grid and its tests call them alike. Any thread.
#include "Corestead/playlist/ItemInfo.h"
#include "PlatformOs/OleDate.h"

#include <QString>
#include <QStringList>

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

namespace playout::grid {

inline constexpr int kColumnCount = 14;
inline constexpr std::uint32_t kNoColor = 0xFFFFFFFFu;  // the grid's default
constexpr std::uint32_t Rgb(int r, int g, int b)
{
    return static_cast<std::uint32_t>(r << 16 | g << 8 | b);
}
inline constexpr std::uint32_t kSeparatorBack = Rgb(40, 40, 40);
inline constexpr std::uint32_t kOnAirBack = Rgb(118, 146, 60);
inline constexpr std::uint32_t kWaitingBack = Rgb(227, 108, 10);
inline constexpr std::uint32_t kDisabledBack = Rgb(152, 72, 6);
inline constexpr std::uint32_t kStopLineBack = Rgb(152, 100, 100);
inline constexpr std::uint32_t kRed = Rgb(255, 0, 0);
inline constexpr std::uint32_t kPlayedText = Rgb(45, 45, 45);
inline constexpr std::uint32_t kSelectionBack = Rgb(84, 141, 212);

// What the rules need of the host: interface texts, live source names, the display form of a
// logical path. Tests give plain functions.
struct GridTexts {
    std::function<QString(unsigned int)> text;
    std::function<QString(unsigned int)> switcherName;  // of switcher row n
    std::function<QString(unsigned int)> captureName;   // of capture row n
    std::function<QString(const QString&)> displayPath;  // GetPathNameFromLogicalPath
};
// The host frame's texts and names (empty without a host frame).
GridTexts HostGridTexts();

// Columns 3 to 13 of an item row, or the caption of a separator row (texts[0]); `date` gets the
// start date of column 2: the base date plus the whole days of starttime.
struct RowTexts {
    std::array<QString, 11> texts;  // columns 3..13
    platform::OleDate date;
};
RowTexts BuildRowTexts(const ItemInfo& item, const platform::OleDate& baseDate, const GridTexts& t);
QString CaptionText(const ItemInfo& item, const GridTexts& t);
QString PlayModeName(int mode, const GridTexts& t);  // texts 17012..17017
int PlayModeFromName(const QString& name, const GridTexts& t);  // -1 when none

// Background and text colour of every column of a row.
struct RowColors {
    std::array<std::uint32_t, kColumnCount> back;
    std::array<std::uint32_t, kColumnCount> text;
};
RowColors ComputeRowColors(const ItemInfo& item);

// Font sizes in pixels: 20, 22, 26, 30, 36, 42.
inline constexpr std::array<int, 6> kFontSteps{20, 22, 26, 30, 36, 42};
int SnapFontSize(int size);
// One step smaller (down) or larger: the new size and the answer (FALSE when nothing changed or
// the new size is the last step, so the caller disables its button).
struct FontStep {
    int size;
    bool answer;
};
FontStep StepFontSize(int size, bool larger);

// Whether the grid follows the item on air: the operator has left the list alone for more than a
// minute on an editing machine (RunMode 0 or 2), more than ten seconds on a playout machine.
bool FollowsOnAir(std::uint32_t idleMs, int runMode);

// The configuration keys of the grid's font size and of the operator's widths of columns 6, 9, 10.
inline constexpr const char* kFontSizeKey = "CuefolioFontsize";
inline constexpr std::array<std::pair<int, const char*>, 3> kStoredWidthKeys{
    {{6, "CuefolioMediaWidth"}, {9, "CuefolioCgPathWidth"}, {10, "CuefolioMediaPathWidth"}}};

// "hh:mm:ss" -> milliseconds of the day; nullopt when hours > 23, minutes or seconds > 59.
std::optional<std::int32_t> ParseClockText(const QString& text);
// "hh:mm:ss.ff" -> packed time code; nullopt as above or frames > 24.
std::optional<std::int32_t> ParseDurationText(const QString& text);

// The thirteen headers of columns 1 to 13 from text 17022 (parts separated by ';'; missing parts
// are empty).
QStringList SplitHeaders(const QString& text);

// Context menu of a row: command ids (0 = a separator line) with their text numbers.
struct MenuEntry {
    int id;
    unsigned int textId;
    bool operator==(const MenuEntry&) const = default;
};
std::vector<MenuEntry> BuildRowMenu(int mediatype, const QString& nameCell, const QString& cgpath,
                                    int countDownState, const GridTexts& t);

// Menu command ids.
inline constexpr int ID_ROW_DELETE = 10001;
inline constexpr int ID_ROW_MOVE_UP = 10002;
inline constexpr int ID_ROW_MOVE_DOWN = 10003;
inline constexpr int ID_ROW_SHOW_SOURCE = 10004;
inline constexpr int ID_ROW_SHOW_CAPTION = 10005;
inline constexpr int ID_ROW_SHOW_NAMED_CAPTION = 10006;
inline constexpr int ID_ROW_REMOVE_CAPTION = 10007;
inline constexpr int ID_ROW_EDIT_CAPTION = 10008;
inline constexpr int ID_ROW_ENABLE = 10009;
inline constexpr int ID_ROW_DISABLE = 10010;
inline constexpr int ID_ROW_SELECT_SAME_MEDIA = 10011;
inline constexpr int ID_ROW_PREVIEW = 10012;
inline constexpr int ID_ROW_STOP_LINE_ON = 10013;
inline constexpr int ID_ROW_STOP_LINE_OFF = 10014;
inline constexpr int ID_ROW_INSERT_SEPARATOR = 10015;
inline constexpr int ID_ROW_COUNTDOWN_BEGIN = 10016;
inline constexpr int ID_ROW_COUNTDOWN_END = 10017;

}  // namespace playout::grid
