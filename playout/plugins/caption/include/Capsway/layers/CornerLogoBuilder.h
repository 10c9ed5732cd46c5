#pragma once
// The corner-logo layers (a picture, or pictures shown in turn such as sponsors' logos): one
// descriptor per twin, the values an apply reads and the pure builders of the layer update and its
// picture list.
//
// Each picture item carries its duration as its live time, the slot the renderer steps pictures
// by (0, endless, written as -1); the play-count slot carries the same value. A duration left in the
// play-count slot alone, with live time 0, would show no picture at all.
//
// Plain functions and values; any thread.
#include "Glyphhost/Logo_Update_Param.h"

#include <QString>

#include <functional>
#include <optional>
#include <vector>

class Obj_TimeControl;

namespace capsway {

struct CornerLogoTwin {
    int logoId;
    const char* keyPrefix;   // "Animation1" / "Animation2"
    const char* contentKey;  // "Animation1Content" / "Animation2Content"
    unsigned int showTextId;
    bool pushedAtStart;
};

// Both corner logos are pushed when the plug-in loads.
inline constexpr CornerLogoTwin kCornerLogo1{2, "Animation1", "Animation1Content", 16012, true};
inline constexpr CornerLogoTwin kCornerLogo2{3, "Animation2", "Animation2Content", 16013, true};

inline constexpr int kCornerLogoType = 5;  // Animation

// A picture row of the grid: its name (column 1; a row without one is empty and left out), the
// picture's path and how many seconds it shows (0 endless).
struct PictureListRow {
    QString name;
    QString importPath;
    int duration = 0;
};

struct CornerLogoValues {
    bool show = true;
    int x = 10;
    int y = 400;
    int interval = 0;  // seconds between two pictures
    int listInterval = 0;
    int repeat = 0;    // passes over the list; 0 endless
    int startTime = 0;
    int endTime = 0;
    friend bool operator==(const CornerLogoValues&, const CornerLogoValues&) = default;
};

struct CornerLogoBoxes {
    QString x, y, interval, listInterval, repeat;
};

// Reads the boxes into values; nullopt at the first box that holds no integer, after its message.
std::optional<CornerLogoValues> ReadCornerLogoBoxes(const CornerLogoBoxes& boxes, CornerLogoValues values,
                                                    const std::function<void(const QString&)>& notice);

// The rows an apply sends: those with a picture name, in order.
std::vector<PictureListRow> KeptPictureRows(const std::vector<PictureListRow>& rows);

// The update: only id, type 5, visible, x, y, list interval, repeat (0 sent as -1), the times and
// the operation, with the first kept row's path as text and the content-list flag set; fly range,
// font, colours, alphas, edge, item interval and speed stay 0.
Logo_Update_Param BuildCornerLogoDescriptor(const CornerLogoTwin& twin, const CornerLogoValues& values,
                                            const std::vector<PictureListRow>& keptRows, int operation);

// The picture list: every kept row as its path with from-file 1, whether or not the file exists;
// the interval between pictures; the duration (0 as -1) as live time and as play count.
Obj_TimeControl BuildPictureContentList(const std::vector<PictureListRow>& keptRows, int interval);

}  // namespace capsway
