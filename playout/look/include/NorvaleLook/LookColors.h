#pragma once
// The colour rules of the dark look as pure functions, so that the palette, the style sheet and the
// grid theme all derive from one table and tests can check the numbers without a window.
#include <algorithm>
#include <cstdint>

namespace look {

struct Rgb {
    int r = 0;
    int g = 0;
    int b = 0;
    friend bool operator==(const Rgb&, const Rgb&) = default;
};

// The manager's three styles; the programs run Dark.
enum class LookStyle { Light = 0, Dark = 1, Blue = 2 };

struct GlobalColors {
    Rgb barFace;
    Rgb barShadow;
    Rgb barHighlight;
    Rgb barDkShadow;
    Rgb barLight;
    Rgb barText;
    friend bool operator==(const GlobalColors&, const GlobalColors&) = default;
};

inline constexpr Rgb kOwnBackground{64, 64, 64};
inline constexpr Rgb kAccent{80, 80, 80};
inline constexpr Rgb kTreeSelectedFill{51, 153, 255};
inline constexpr Rgb kCalendarThirdColor{84, 141, 212};
inline constexpr Rgb kWhite{255, 255, 255};
inline constexpr Rgb kBlack{0, 0, 0};

// The six global colours of a style (bar face, shadow, highlight, dark shadow, light, text).
GlobalColors GlobalColorsFor(LookStyle style);

// Each component scaled by percent/100, clamped to 0..255 (the toolkit's PixelAlpha).
Rgb PixelAlpha(Rgb colour, int percent);
// The accent at 75 % in dark style, 140 % in the others.
Rgb SelectionColor(Rgb accent, LookStyle style);
// The accent at 85 % in dark style, 115 % in the others.
Rgb SecondHighlightColor(Rgb accent, LookStyle style);
// Text on a selection: white when any component is 128 or less, else black.
Rgb SelectedTextColor(Rgb selection);
// An even mix of two colours.
Rgb MixColors(Rgb a, Rgb b);

// Menu image colours per state (0, 1, 3, 5).
struct MenuImageColors {
    Rgb state0;
    Rgb state1;
    Rgb state3;
    Rgb state5;
};
MenuImageColors MenuImageColorsFor(LookStyle style, Rgb accent);

// The grid theme every grid of a program takes (the main frame keeps it).
struct GridColors {
    Rgb background;
    Rgb text;
    Rgb evenRow;
    Rgb oddRow;
    Rgb groupRow;
    Rgb groupBorder;
    Rgb selection;
    Rgb selectionText;
    Rgb header;
    Rgb headerBorder;
    Rgb selectedHeader;
    Rgb leftOffset;
    Rgb horzLine;
    Rgb vertLine;
    bool gradient = false;
};
GridColors GridColorsFor(LookStyle style, Rgb accent);

// Displays of 8 bits of colour or fewer keep the plain style: a dark palette would dither badly.
inline bool KeepsPlainLook(int colourDepth) { return colourDepth <= 8; }

// The lock check list inside a menu: at least 100 pixels wide, else the widest text plus 70; 30 high.
inline constexpr int kCheckListHeight = 30;
inline int CheckListWidth(int widestTextWidth) { return std::max(100, widestTextWidth + 70); }

}  // namespace look
