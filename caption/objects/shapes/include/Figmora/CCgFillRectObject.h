#pragma once
// CCgFillRectObject: a filled rectangle, with a checkerboard of a second colour over it when the
// two colours differ. Threads as CCgObject.
#include "Figmora/CCgObject.h"

#include <vector>

namespace figmora {

// One checkerboard cell: left, top, width, height in the drawing's coordinates.
struct CheckerCell {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    friend bool operator==(const CheckerCell&, const CheckerCell&) = default;
};

// The checker cells painted over a fill of (x, y, width, height) with cells of `cell` pixels: rows
// start at y and step by cell while the row's top is above y + height; row r starts at x for even r
// and at x + cell for odd r, and its cells step by 2 x cell while the cell's left is left of
// x + width; each cell is clipped to the fill. Empty for a cell size or a fill size that is not
// positive (a zero cell would never step).
std::vector<CheckerCell> CheckerCells(int x, int y, int width, int height, int cell);

}  // namespace figmora

class CCgFillRectObject : public CCgObject {
    FIGMORA_DECLARE_DYNCREATE(CCgFillRectObject)
public:
    CCgFillRectObject();
    ~CCgFillRectObject() override;

    // Fills (x, y, width, height) with m_clrFill; when m_clrChecker differs from m_clrFill as plain
    // numbers, paints the CheckerCells in m_clrChecker over it. Returns 1.
    int MakeBitmap(CgDrawContext& dc, int x, int y) override;
    // As CCgRectObject::Doit.
    int Doit() override;

    int m_nCellSize = 20;                      // checkerboard cell size in pixels
    int m_nBorderWidth = 3;                    // kept for the project file; not drawn
    std::uint32_t m_clrFill = 0xE0A0A0A0u;     // COLORREF with alpha on top: alpha 224, grey 160
    std::uint32_t m_clrChecker = 0xE0A0A0A0u;  // ARGB (alpha, red, green, blue): alpha 224, grey 160

protected:
    // Fills (x, y, width, height) with m_clrFill only.
    void FillPlain(CgDrawContext& dc, int x, int y);

    // The copy an update in place is prepared on, and its hand-over (CgStagedUpdate).
    CCgFillRectObject(const CCgFillRectObject& live) = default;
    CCgFillRectObject& operator=(CCgFillRectObject&& staged) = default;
    template <class>
    friend struct CgStagedUpdate;
};
