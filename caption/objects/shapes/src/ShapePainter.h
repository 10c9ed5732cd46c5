#pragma once
// What every shape does before it draws: the painter of the context set for smooth edges and
// smooth picture scaling, and brought back as it was afterwards.
#include "Figmora/CCgObject.h"
#include "Figmora/CgDrawContext.h"

#include <QPainter>

#include <cstdint>

namespace figmora {

class ShapePainter {
public:
    explicit ShapePainter(CgDrawContext& dc) : m_painter(dc.Painter())
    {
        if (!m_painter)
            return;
        m_painter->save();
        m_painter->setRenderHint(QPainter::Antialiasing, true);
        m_painter->setRenderHint(QPainter::SmoothPixmapTransform, true);
    }
    ~ShapePainter()
    {
        if (m_painter)
            m_painter->restore();
    }
    ShapePainter(const ShapePainter&) = delete;
    ShapePainter& operator=(const ShapePainter&) = delete;

    // Null when the context has nothing to draw on: the shape then draws nothing.
    QPainter* operator->() const noexcept { return m_painter; }
    explicit operator bool() const noexcept { return m_painter != nullptr; }

private:
    QPainter* m_painter;
};

// A COLORREF with the alpha on top (bytes low to high: red, green, blue, alpha) as a QRgb
// (0xAARRGGBB): the lowest and the third byte change places, as everywhere in the library.
inline QRgb ColorRefToArgb(std::uint32_t colorRef) noexcept
{
    return CCgObject::RgbToBgr(colorRef);
}

}  // namespace figmora
