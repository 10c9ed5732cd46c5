#pragma once
// The roll layers (texts moving up or down through the picture): one descriptor per twin, the
// values an apply reads, and the pure builders of the layer update and its content list, so the
// whole road is checked without a window or a render service.
//
// Plain functions and values; any thread (the dialogs call them on the GUI thread).
#include "Capsway/layers/Tracked.h"
#include "Glyphhost/Logo_Update_Param.h"

#include <QString>

#include <functional>
#include <optional>
#include <vector>

class Obj_TimeControl;

namespace capsway {

// What tells roll 1 from roll 2.
struct RollTwin {
    int logoId;
    const char* keyPrefix;     // configuration keys: prefix + suffix ("RollShow", "Roll2Show" ...)
    const char* contentKey;    // the child list of its rows
    unsigned int showTextId;   // the show box's interface text
    bool pushedAtStart;        // pushed by the panel when the plug-in loads
};

// Neither roll is pushed when the plug-in loads: both go out through their Apply button.
inline constexpr RollTwin kRoll1{6, "Roll", "RollContent", 16035, false};
inline constexpr RollTwin kRoll2{9, "Roll2", "Roll2Content", 16040, false};

inline constexpr int kRollTypeUp = 6;    // Up_Roll: bottom to top (direction 1)
inline constexpr int kRollTypeDown = 7;  // Down_Roll: top to bottom (direction 2)

// A text row of a content list as the grid gives it: the text, the import file chosen for it (a
// text file read in its place when it still exists) and its repeat count (0 endless).
struct TextListRow {
    QString content;
    QString importPath;
    int count = 1;
};

// A roll's values, its boxes read as numbers and its list selections as indices.
struct RollValues {
    bool show = true;
    int direction = 1;  // 1 bottom to top, 2 top to bottom
    int x = 10;
    int y = 0;
    int font = -1;
    QString fontFace;
    int fontSize = 49;  // index into "1" .. "150"
    int speed = 3;      // index into "1" .. "15"
    int interval = 0;   // seconds between two items
    int listInterval = 0;
    int repeat = 0;     // passes over the list; 0 endless
    int textAlpha = 255;
    int edgeAlpha = 255;
    int bgAlpha = 0;
    int edgeWidth = 3;  // index into "0" .. "10"
    COLORREF textColour = Rgb(255, 0, 255);
    COLORREF edgeColour = Rgb(255, 255, 255);
    COLORREF bgColour = Rgb(0, 0, 255);
    int startTime = 0;  // seconds after midnight; 0 no time (an unchecked picker)
    int endTime = 0;
    friend bool operator==(const RollValues&, const RollValues&) = default;
};

// The texts of a roll's number boxes, as typed (the roll boxes take any text).
struct RollBoxes {
    QString x, y, interval, listInterval, repeat, textAlpha, edgeAlpha, bgAlpha;
};

// Reads the boxes into values (the rest of values is kept). nullopt at the first box that holds no
// integer or an alpha outside 0..255, after its message through notice: the apply stops there.
std::optional<RollValues> ReadRollBoxes(const RollBoxes& boxes, RollValues values,
                                        const std::function<void(const QString&)>& notice);

// The update of a roll: the canvas height as its fly range whatever X and Y, the list repeat 0
// sent as -1 (endless), the first ten characters of the first row as text, the content-list flag
// set. operation 1 create, 2 update.
Logo_Update_Param BuildRollDescriptor(const RollTwin& twin, const RollValues& values,
                                      const std::vector<TextListRow>& rows, int canvasHeight, int operation);

// The content list of a text layer: per row, the import file's path when that file still exists
// (from-file 1), else the row's text; its repeat count with 0 written as -1 (endless); the interval
// between items. Rows are the kept (non-empty) rows in order.
using FileExists = std::function<bool(const QString&)>;
Obj_TimeControl BuildTextContentList(const std::vector<TextListRow>& rows, int interval, const FileExists& exists);

// Whether a path names a regular file now.
bool RegularFileExists(const QString& path);

}  // namespace capsway
