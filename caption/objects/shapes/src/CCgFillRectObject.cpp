#include "Figmora/CCgFillRectObject.h"

#include "ShapePainter.h"

#include <algorithm>
#include <cstdint>

namespace figmora {

std::vector<CheckerCell> CheckerCells(int x, int y, int width, int height, int cell)
{
    std::vector<CheckerCell> cells;
    if (cell <= 0 || width <= 0 || height <= 0)
        return cells;
    // 64-bit edges: a cell stepping past the end of an int at the page's far side must not wrap
    // back into the picture.
    const std::int64_t right = std::int64_t(x) + width;
    const std::int64_t bottom = std::int64_t(y) + height;
    int row = 0;
    for (std::int64_t top = y; top < bottom; top += cell, ++row) {
        for (std::int64_t left = std::int64_t(x) + (row % 2 ? cell : 0); left < right; left += 2 * std::int64_t(cell)) {
            cells.push_back({int(left), int(top), int(std::min<std::int64_t>(cell, right - left)),
                             int(std::min<std::int64_t>(cell, bottom - top))});
        }
    }
    return cells;
}

}  // namespace figmora

FIGMORA_IMPLEMENT_DYNCREATE(CCgFillRectObject, CCgObject)

CCgFillRectObject::CCgFillRectObject()
{
    SetWidth(200);
    SetHeight(50);
}

CCgFillRectObject::~CCgFillRectObject() = default;

void CCgFillRectObject::FillPlain(CgDrawContext& dc, int x, int y)
{
    figmora::ShapePainter painter(dc);
    if (!painter)
        return;
    painter->fillRect(QRectF(x, y, m_nWidth, m_nHeight), QColor::fromRgba(figmora::ColorRefToArgb(m_clrFill)));
}

int CCgFillRectObject::MakeBitmap(CgDrawContext& dc, int x, int y)
{
    FillPlain(dc, x, y);
    // The checker colour is ARGB and the fill a COLORREF, yet they are compared as plain numbers:
    // pages saved over the years rely on a fill equal to the default grey showing no board (only
    // greys read the same in both forms).
    if (m_clrChecker == m_clrFill)
        return 1;
    figmora::ShapePainter painter(dc);
    if (!painter)
        return 1;
    const QColor checker = QColor::fromRgba(m_clrChecker);
    for (const figmora::CheckerCell& c : figmora::CheckerCells(x, y, m_nWidth, m_nHeight, m_nCellSize))
        painter->fillRect(QRectF(c.x, c.y, c.width, c.height), checker);
    return 1;
}

int CCgFillRectObject::Doit()
{
    return ReadBackDibMap();
}
