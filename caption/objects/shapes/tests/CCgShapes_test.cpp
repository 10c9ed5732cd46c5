#include "Figmora/CCgFillEllipseObject.h"
#include "Figmora/CCgFillRectObject.h"
#include "Figmora/CCgObjBkFillRectObject.h"
#include "Figmora/CCgRectObject.h"

#include "Figmora/CgSurface.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <vector>

using figmora::CheckerCell;

namespace {

// Bytes of one read-back pixel: blue, green, red, alpha.
struct Bgra {
    int b, g, r, a;
};

Bgra PixelAt(CCgObject& o, int x, int y)
{
    const auto* p = reinterpret_cast<const unsigned char*>(o.GetDibMapData() + std::size_t(y) * std::size_t(o.GetWidth()) + std::size_t(x));
    return {p[0], p[1], p[2], p[3]};
}

bool Near(Bgra got, Bgra want, int tolerance)
{
    return std::abs(got.b - want.b) <= tolerance && std::abs(got.g - want.g) <= tolerance &&
           std::abs(got.r - want.r) <= tolerance && std::abs(got.a - want.a) <= tolerance;
}

void Render(CCgObject& o, int w, int h)
{
    o.SetWidth(w);
    o.SetHeight(h);
    ASSERT_EQ(o.PreviewDo(0), 1);
    ASSERT_EQ(o.Doit(), 1);
    ASSERT_TRUE(o.HasWholeDibMap());
}

// ------------------------------------------------------------------ checkerboard geometry

struct CheckerCase {
    const char* what;
    int x, y, w, h, cell;
    std::vector<CheckerCell> expected;
};

class CheckerCellsTest : public ::testing::TestWithParam<CheckerCase> {};

TEST_P(CheckerCellsTest, ListsTheCellsOfEveryOtherSquareClippedToTheFill)
{
    const CheckerCase& c = GetParam();
    EXPECT_EQ(figmora::CheckerCells(c.x, c.y, c.w, c.h, c.cell), c.expected) << c.what;
}

INSTANTIATE_TEST_SUITE_P(
    Geometry, CheckerCellsTest,
    ::testing::Values(
        CheckerCase{"50 x 30 with cell 20: clipped cells at the right and bottom", 0, 0, 50, 30, 20,
                    {{0, 0, 20, 20}, {40, 0, 10, 20}, {20, 20, 20, 10}}},
        CheckerCase{"the same away from the origin", 100, 7, 50, 30, 20, {{100, 7, 20, 20}, {140, 7, 10, 20}, {120, 27, 20, 10}}},
        CheckerCase{"cell larger than the shape: one clipped cell", 5, 5, 12, 9, 40, {{5, 5, 12, 9}}},
        CheckerCase{"odd rows start one cell in", 0, 0, 40, 60, 20, {{0, 0, 20, 20}, {20, 20, 20, 20}, {0, 40, 20, 20}}},
        CheckerCase{"a zero cell paints nothing instead of never ending", 0, 0, 50, 30, 0, {}},
        CheckerCase{"a negative cell paints nothing", 0, 0, 50, 30, -20, {}},
        CheckerCase{"an empty fill paints nothing", 0, 0, 0, 30, 20, {}}));

// ------------------------------------------------------------------ fills and colours

TEST(CCgFillRectObject, FillsWithTheColourRefsColourAndCoversTheInteriorExactly)
{
    struct Case {
        const char* what;
        std::uint32_t colorRef;
        Bgra expected;
    } cases[] = {
        {"red COLORREF fills red, not blue", 0xFF0000FFu, {0, 0, 255, 255}},
        {"blue COLORREF fills blue", 0xFFFF0000u, {255, 0, 0, 255}},
        {"green keeps its byte", 0xFF00FF00u, {0, 255, 0, 255}},
        {"translucent orange keeps its alpha", 0x800080FFu, {0, 128, 255, 128}},
    };
    for (const Case& c : cases) {
        for (bool background : {false, true}) {
            std::unique_ptr<CCgFillRectObject> o = background ? std::make_unique<CCgObjBkFillRectObject>()
                                                              : std::make_unique<CCgFillRectObject>();
            o->m_clrFill = c.colorRef;
            o->m_clrChecker = c.colorRef;  // equal: no board over it
            Render(*o, 30, 20);
            for (int y = 0; y < 20; ++y)
                for (int x = 0; x < 30; ++x)
                    ASSERT_TRUE(Near(PixelAt(*o, x, y), c.expected, background || c.expected.a == 255 ? 0 : 1))
                        << c.what << " at " << x << "," << y << (background ? " (background box)" : "");
        }
    }
}

TEST(CCgFillRectObject, PaintsTheCheckerOnlyWhenTheColoursDifferAsNumbers)
{
    // Default grey checker over an opaque black fill: the first cell is checker grey blended over
    // black, the second cell plain black.
    CCgFillRectObject board;
    board.m_clrFill = 0xFF000000u;
    Render(board, 50, 30);
    const int blended = (160 * 224 + 127) / 255;  // grey 160 at alpha 224 over black
    EXPECT_TRUE(Near(PixelAt(board, 5, 5), {blended, blended, blended, 255}, 1));
    EXPECT_TRUE(Near(PixelAt(board, 25, 5), {0, 0, 0, 255}, 0));
    EXPECT_TRUE(Near(PixelAt(board, 45, 5), {blended, blended, blended, 255}, 1));
    EXPECT_TRUE(Near(PixelAt(board, 5, 25), {0, 0, 0, 255}, 0));
    EXPECT_TRUE(Near(PixelAt(board, 25, 25), {blended, blended, blended, 255}, 1));

    // The default fill equals the default checker: one plain translucent grey.
    CCgFillRectObject plain;
    Render(plain, 50, 30);
    for (const auto& [x, y] : {std::pair{5, 5}, {25, 5}, {5, 25}, {25, 25}})
        EXPECT_TRUE(Near(PixelAt(plain, x, y), {160, 160, 160, 224}, 1)) << x << "," << y;

    // The background box never draws the board, whatever the colours.
    CCgObjBkFillRectObject box;
    box.m_clrFill = 0xFF000000u;
    Render(box, 50, 30);
    EXPECT_TRUE(Near(PixelAt(box, 5, 5), {0, 0, 0, 255}, 0));
}

TEST(CCgFillEllipseObject, FillsInsideAndLeavesTheCornersClear)
{
    CCgFillEllipseObject o;
    o.m_clrFill = 0xFF0000FFu;  // red
    Render(o, 100, 60);
    EXPECT_TRUE(Near(PixelAt(o, 50, 30), {0, 0, 255, 255}, 0));   // centre
    EXPECT_TRUE(Near(PixelAt(o, 2, 30), {0, 0, 255, 255}, 0));    // just inside the left end
    EXPECT_TRUE(Near(PixelAt(o, 50, 2), {0, 0, 255, 255}, 0));    // just inside the top
    EXPECT_EQ(PixelAt(o, 1, 1).a, 0);                              // corners outside the ellipse
    EXPECT_EQ(PixelAt(o, 98, 58).a, 0);
    // The edge is anti-aliased: a pixel the boundary crosses is partly covered.
    const int edge = PixelAt(o, 50, 0).a;
    EXPECT_GT(edge, 0);
    EXPECT_LT(edge, 255);
}

TEST(CCgRectObject, DrawsTheCentredOutlineInsideTheObject)
{
    struct Case {
        int border;
    } cases[] = {{2}, {4}};
    for (const Case& c : cases) {
        CCgRectObject o;
        o.m_nBorderWidth = c.border;
        Render(o, 200, 50);
        const Bgra outline{192, 128, 0, 255};
        // The outline at (0, 0) of (200 - b) x (50 - b) with a centred pen of width b covers the
        // band from -b/2 to b/2 around those edges; inside the object that is the first b/2 columns
        // and rows at the top and left, and b/2 pixels either side of 200 - b and 50 - b.
        const int half = c.border / 2;
        for (int i = 0; i < half; ++i) {
            EXPECT_TRUE(Near(PixelAt(o, 100, i), outline, 2)) << "top row " << i << " b=" << c.border;
            EXPECT_TRUE(Near(PixelAt(o, i, 25), outline, 2)) << "left column " << i << " b=" << c.border;
            EXPECT_TRUE(Near(PixelAt(o, 200 - c.border - half + i, 25), outline, 2)) << "right b=" << c.border;
            EXPECT_TRUE(Near(PixelAt(o, 100, 50 - c.border - half + i), outline, 2)) << "bottom b=" << c.border;
        }
        EXPECT_EQ(PixelAt(o, 100, 25).a, 0) << "inside stays clear";
        EXPECT_EQ(PixelAt(o, 199, 25).a, 0) << "past the right stroke stays clear";
        EXPECT_EQ(PixelAt(o, 100, 49).a, 0) << "past the bottom stroke stays clear";
        EXPECT_TRUE(Near(PixelAt(o, 0, 0), outline, 2)) << "corner is square";
    }
}

// ------------------------------------------------------------------ construction, kinds, Doit

TEST(CCgShapes, StartAt200By50WithTheirDefaults)
{
    CCgRectObject rect;
    EXPECT_EQ(rect.GetWidth(), 200);
    EXPECT_EQ(rect.GetHeight(), 50);
    EXPECT_EQ(rect.m_nPixelCount, 200 * 50);
    EXPECT_EQ(rect.m_nBorderWidth, 2);
    EXPECT_EQ(rect.m_nParticleSize, 100);

    CCgFillEllipseObject ellipse;
    EXPECT_EQ(ellipse.m_nBorderWidth, 3);
    EXPECT_EQ(ellipse.m_clrFill, 0xFF0080FFu);

    CCgObjBkFillRectObject box;
    EXPECT_EQ(box.GetWidth(), 200);
    EXPECT_EQ(box.m_nCellSize, 20);
    EXPECT_EQ(box.m_nBorderWidth, 3);
    EXPECT_EQ(box.m_clrFill, 0xE0A0A0A0u);
    EXPECT_EQ(box.m_clrChecker, 0xE0A0A0A0u);
}

TEST(CCgShapes, AreCreatedByNameWithTheirDeclaredKinds)
{
    struct Case {
        const char* name;
        const CgRuntimeClass* kindOf;
        bool expected;
    } cases[] = {
        {"CCgRectObject", FIGMORA_RUNTIME_CLASS(CCgObject), true},
        {"CCgRectObject", FIGMORA_RUNTIME_CLASS(CCgFillRectObject), false},
        {"CCgFillEllipseObject", FIGMORA_RUNTIME_CLASS(CCgObject), true},
        {"CCgFillRectObject", FIGMORA_RUNTIME_CLASS(CCgObject), true},
        {"CCgFillRectObject", FIGMORA_RUNTIME_CLASS(CCgObjBkFillRectObject), false},
        {"CCgObjBkFillRectObject", FIGMORA_RUNTIME_CLASS(CCgFillRectObject), true},
        {"CCgObjBkFillRectObject", FIGMORA_RUNTIME_CLASS(CCgObject), true},
    };
    for (const Case& c : cases) {
        const auto o = CgRuntimeClass::CreateObjectByName(c.name);
        ASSERT_TRUE(o) << c.name;
        EXPECT_STREQ(o->GetRuntimeClass()->m_lpszClassName, c.name);
        EXPECT_EQ(o->IsKindOf(c.kindOf), c.expected) << c.name << " kind of " << c.kindOf->m_lpszClassName;
        EXPECT_EQ(o->GetWidth(), 200) << c.name;
    }
}

TEST(CCgShapes, DoitReadsBackOncePerRendering)
{
    CCgFillRectObject o;
    o.m_clrFill = 0xFF0000FFu;
    o.m_clrChecker = o.m_clrFill;
    EXPECT_EQ(o.Doit(), 0) << "nothing rendered yet";
    Render(o, 8, 4);
    const std::uint32_t* first = o.GetDibMapData();
    const Bgra before = PixelAt(o, 3, 3);

    // Paint the surface behind the object's back: a second Doit must not read it again.
    o.m_surface->Image().fill(0u);
    EXPECT_EQ(o.Doit(), 1);
    EXPECT_EQ(o.GetDibMapData(), first);
    EXPECT_TRUE(Near(PixelAt(o, 3, 3), before, 0));

    // A new rendering clears readiness with the pixel array (Uninit) and is read back again.
    o.m_clrFill = 0xFFFF0000u;
    o.m_clrChecker = o.m_clrFill;
    o.Uninit();
    Render(o, 8, 4);
    EXPECT_TRUE(Near(PixelAt(o, 3, 3), {255, 0, 0, 255}, 0));
}

TEST(CCgShapes, DrawNothingWithoutAPainterAndStillReportSuccess)
{
    CgDrawContext measureOnly;
    CCgRectObject rect;
    CCgFillEllipseObject ellipse;
    CCgFillRectObject fill;
    CCgObjBkFillRectObject box;
    fill.m_clrFill = 0;  // differs from the checker: the board path runs too
    for (CCgObject* o : std::initializer_list<CCgObject*>{&rect, &ellipse, &fill, &box})
        EXPECT_EQ(o->MakeBitmap(measureOnly, 0, 0), 1) << o->GetRuntimeClass()->m_lpszClassName;
}

}  // namespace
