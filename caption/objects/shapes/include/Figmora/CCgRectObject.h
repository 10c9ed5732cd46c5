#pragma once
// CCgRectObject: a rectangle outline in a fixed colour. On a page the render service opens it is a
// mosaic area instead (listed in the page renderer's mosaic table, not drawn); the editor shows the
// outline so the operator sees where the mosaic goes. Threads as CCgObject.
#include "Figmora/CCgObject.h"

class CCgRectObject : public CCgObject {
    FIGMORA_DECLARE_DYNCREATE(CCgRectObject)
public:
    // The outline's colour: not an attribute of the area, so every mosaic area looks the same.
    static constexpr std::uint32_t kOutlineArgb = 0xFF0080C0u;  // alpha 255, red 0, green 128, blue 192

    CCgRectObject();
    ~CCgRectObject() override;

    // The outline at (x, y) of (width - border) x (height - border) with a pen of width border
    // centred on it, so the stroke's outer edge lies on the object's rectangle. Returns 1, also when
    // there is nothing to draw on.
    int MakeBitmap(CgDrawContext& dc, int x, int y) override;
    // 1 when the pixel array holds the rendering (read back once per rendering), 0 when it cannot
    // be had (nothing rendered yet, or no memory).
    int Doit() override;

    int m_nBorderWidth = 2;      // pen width of the outline
    int m_nParticleSize = 100;   // mosaic cell size of the area

protected:
    // The copy an update in place is prepared on, and its hand-over (CgStagedUpdate).
    CCgRectObject(const CCgRectObject& live) = default;
    CCgRectObject& operator=(CCgRectObject&& staged) = default;
    template <class>
    friend struct CgStagedUpdate;
};
