/*
 * Derives the colours of the look from a style and an accent colour. GlobalColorsFor holds the
 * base table, PixelAlpha scales the accent into the selection and hover colours, and GridColorsFor
 * combines both into the grid theme. The functions keep no state, so equal input gives equal
 * colours.
 */
#include "NorvaleLook/LookColors.h"

namespace look {

GlobalColors GlobalColorsFor(LookStyle style)
{
    switch (style) {
    case LookStyle::Dark:
        return {{64, 64, 64}, {120, 120, 120}, {104, 104, 104}, {190, 190, 190}, {80, 80, 80}, {241, 241, 241}};
    case LookStyle::Blue:
        return {{214, 219, 233}, {190, 195, 203}, {255, 255, 255}, {133, 145, 162}, {241, 243, 248}, {27, 41, 62}};
    case LookStyle::Light:
        break;
    }
    // Light, and any value outside the enumeration, ends here.
    return {{239, 239, 242}, {204, 206, 219}, {255, 255, 255}, {162, 164, 165}, {254, 254, 254}, {30, 30, 30}};
}

Rgb PixelAlpha(Rgb colour, int percent)
{
    // Multiplied before dividing, or whole-number division would lose the percentage: 80 at 75
    // gives 6000 / 100 = 60, while 250 at 140 gives 350 and is clamped to 255.
    auto scale = [percent](int c) { return std::clamp(c * percent / 100, 0, 255); };
    return {scale(colour.r), scale(colour.g), scale(colour.b)};
}

Rgb SelectionColor(Rgb accent, LookStyle style)
{
    return PixelAlpha(accent, style == LookStyle::Dark ? 75 : 140);
}

Rgb SecondHighlightColor(Rgb accent, LookStyle style)
{
    return PixelAlpha(accent, style == LookStyle::Dark ? 85 : 115);
}

Rgb SelectedTextColor(Rgb selection)
{
    // One low component is enough: {255, 255, 128} counts as dark and gets white text.
    const bool dark = selection.r <= 128 || selection.g <= 128 || selection.b <= 128;
    return dark ? kWhite : kBlack;
}

Rgb MixColors(Rgb a, Rgb b)
{
    // Whole-number division rounds an odd sum down: 64 and 105 give 84.
    return {(a.r + b.r) / 2, (a.g + b.g) / 2, (a.b + b.b) / 2};
}

MenuImageColors MenuImageColorsFor(LookStyle style, Rgb accent)
{
    return {{113, 113, 113}, style == LookStyle::Dark ? Rgb{153, 153, 153} : Rgb{113, 113, 113}, kWhite, accent};
}

GridColors GridColorsFor(LookStyle style, Rgb accent)
{
    const GlobalColors g = GlobalColorsFor(style);
    const Rgb selection = SelectionColor(accent, style);
    GridColors grid;
    grid.background = g.barLight;
    grid.text = g.barText;
    grid.evenRow = MixColors(g.barFace, g.barHighlight);
    grid.oddRow = g.barLight;
    grid.groupRow = g.barFace;
    grid.groupBorder = g.barShadow;
    grid.selection = selection;
    grid.selectionText = SelectedTextColor(selection);
    grid.header = g.barFace;
    grid.headerBorder = g.barShadow;
    grid.selectedHeader = selection;
    grid.leftOffset = g.barLight;
    grid.horzLine = g.barShadow;
    grid.vertLine = g.barShadow;
    grid.gradient = false;
    return grid;
}

}  // namespace look
