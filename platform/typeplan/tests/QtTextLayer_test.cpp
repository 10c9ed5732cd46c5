/*
 * Checks the Qt text layer by drawing into images in memory and comparing pixels with a glyph
 * outline built separately from the same font. Antialiased edge pixels have no exact colour, so
 * the helpers classify a pixel only when a ring around its centre lies wholly on one side, and the
 * others go unchecked. Further tests cover the mapping of Windows face names, measuring, ink
 * bounds and several threads sharing one layer.
 */
#include "Typeplan/QtTextLayer.h"

#include <QFontDatabase>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPainterPathStroker>

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <thread>
#include <vector>

namespace {

using typeplan::FontSpec;
using typeplan::LayoutFormat;
using typeplan::OutlinePen;
using typeplan::QtTextLayer;

bool Installed(const QString& family)
{
    return QFontDatabase::families().contains(family);
}

FontSpec Font(const QString& face, int height)
{
    FontSpec spec;
    spec.face = face;
    spec.pixelHeight = height;
    return spec;
}

// Straight ARGB of a premultiplied image's pixel.
QRgb At(const QImage& image, int x, int y)
{
    // pixel() returns the stored value for this format: half-transparent red 0x80FF0000 is held as
    // 0x80800000 and has to be divided back before it is compared.
    return qUnpremultiply(image.pixel(x, y));
}

QImage Blank(int w, int h)
{
    QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
    // A new QImage has uninitialised pixels, while the tests take 0 to mean untouched.
    image.fill(0u);
    return image;
}

// The glyph outline as the layer lays it out, to classify pixels by where their centre lies.
QPainterPath GlyphAt(const QString& text, const FontSpec& spec, const QRect& layout, LayoutFormat format)
{
    const QFont font = typeplan::MakeQFont(spec);
    const QFontMetricsF metrics(font);
    QPainterPath path;
    // addText puts the baseline at the given point, so going down by the ascent brings the top of
    // the line to y 0.
    path.addText(QPointF(0, metrics.ascent()), font, text);
    const qreal advance = metrics.horizontalAdvance(text);
    // Dividing by 2.0 keeps half pixels. An advance of 48 in a 60 wide layout at x 20 starts at 20
    // + 6 = 26.
    const qreal x = format == LayoutFormat::CentreTop ? layout.x() + (layout.width() - advance) / 2.0 : layout.x();
    return path.translated(x, layout.y());
}

// True when every point within `radius` of the pixel centre (sampled on a ring) is inside `path`.
bool DeepInside(const QPainterPath& path, int x, int y, qreal radius)
{
    // Pixel (x, y) covers a unit square, so its centre is half a pixel further on both axes.
    const QPointF c(x + 0.5, y + 0.5);
    if (!path.contains(c))
        return false;
    // Sixteen steps of pi / 8 go once round the circle.
    for (int k = 0; k < 16; ++k) {
        const qreal a = k * M_PI / 8;
        if (!path.contains(c + QPointF(radius * std::cos(a), radius * std::sin(a))))
            return false;
    }
    return true;
}

// Not the negation of DeepInside: a pixel whose ring crosses the edge fails both, and that is how
// the tests leave antialiased pixels out.
bool DeepOutside(const QPainterPath& path, int x, int y, qreal radius)
{
    const QPointF c(x + 0.5, y + 0.5);
    if (path.contains(c))
        return false;
    for (int k = 0; k < 16; ++k) {
        const qreal a = k * M_PI / 8;
        if (path.contains(c + QPointF(radius * std::cos(a), radius * std::sin(a))))
            return false;
    }
    return true;
}

struct FaceCase {
    const char* windowsFace;
    const char* family;
    // A lower bound, as the test accepts a heavier result.
    int weight;
};

class FaceTable : public ::testing::TestWithParam<FaceCase> {};

TEST_P(FaceTable, ResolvesWindowsFacesToInstalledFonts)
{
    const FaceCase c = GetParam();
    if (!Installed(QString::fromUtf8(c.family)))
        GTEST_SKIP() << c.family << " is not installed here";
    const auto face = typeplan::ResolveFace(QString::fromUtf8(c.windowsFace));
    EXPECT_EQ(face.family, QString::fromUtf8(c.family));
    EXPECT_GE(face.weight, c.weight);
}

// Each row runs as a test of its own, so a missing font skips just the rows that name it.
INSTANTIATE_TEST_SUITE_P(Faces, FaceTable, ::testing::Values(
    FaceCase{"黑体", "Noto Sans CJK SC", 400},   // the default caption face: without the table, DejaVu (boxes)
    FaceCase{"微软雅黑", "Noto Sans CJK SC", 400},
    FaceCase{"宋体", "Noto Serif CJK SC", 400},
    FaceCase{"Arial Black", "DejaVu Sans", 700},  // a heavy face stays heavy
    FaceCase{"Arial", "DejaVu Sans", 400},
    FaceCase{"Times New Roman", "DejaVu Serif", 400}));

TEST(QtTextLayer, ChineseFaceHasChineseGlyphs)
{
    if (!Installed(QStringLiteral("Noto Sans CJK SC")))
        GTEST_SKIP() << "no CJK font installed";
    const QFont font = typeplan::MakeQFont(Font(QStringLiteral("黑体"), 30));
    const QFontMetricsF metrics(font);
    EXPECT_TRUE(metrics.inFont(QChar(0x56FD)));  // 国
    QtTextLayer layer;
    const QSizeF size = layer.MeasureString(QStringLiteral("国"), Font(QStringLiteral("黑体"), 30));
    EXPECT_NEAR(size.width(), 30.0, 1.0);  // a CJK character is one em wide
    EXPECT_GT(size.height(), 30.0);
}

TEST(QtTextLayer, OutlinedGlyphHasFillRingAndNothingOutside)
{
    QtTextLayer layer;
    const FontSpec spec = Font(QStringLiteral("黑体"), 48);
    const QRect layout(20, 10, 60, 70);
    const OutlinePen pen{0xFFFF0000u, 0xFF0000FFu, 3};  // opaque red text, blue ring
    QImage image = Blank(100, 100);
    {
        // The inner block ends the painter before the image is read.
        QPainter painter(&image);
        layer.DrawOutlined(painter, QStringLiteral("国"), spec, layout, LayoutFormat::CentreTop, pen);
    }
    const QPainterPath glyph = GlyphAt(QStringLiteral("国"), spec, layout, LayoutFormat::CentreTop);
    QPainterPathStroker stroker;
    // A stroke is centred on the outline, so a width of 6 reaches 3 pixels outwards; its inner
    // half falls under the fill.
    stroker.setWidth(2.0 * pen.thickness);
    stroker.setJoinStyle(Qt::RoundJoin);
    const QPainterPath ringArea = stroker.createStroke(glyph).united(glyph);
    int fills = 0, rings = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QRgb p = At(image, x, y);
            // The glyph is tested first because it is also part of ringArea. A pixel that fits
            // none of the three branches lies near an edge and is not checked.
            if (DeepInside(glyph, x, y, 1.0)) {
                ++fills;
                EXPECT_EQ(p, 0xFFFF0000u) << std::hex << p << std::dec << " at " << x << "," << y;
            } else if (DeepOutside(glyph, x, y, 1.0) && DeepInside(ringArea, x, y, 1.0)) {
                ++rings;
                EXPECT_EQ(p, 0xFF0000FFu) << x << "," << y;
            } else if (DeepOutside(ringArea, x, y, 1.0)) {
                EXPECT_EQ(qAlpha(p), 0) << x << "," << y;
            }
        }
    }
    // Guards against an empty pass: with no glyph path the loop would classify no fill or ring
    // pixel and report nothing wrong.
    EXPECT_GT(fills, 50);
    EXPECT_GT(rings, 50);
}

TEST(QtTextLayer, TranslucentFillDoesNotShowTheRingThrough)
{
    QtTextLayer layer;
    const FontSpec spec = Font(QStringLiteral("Arial"), 60);
    const QRect layout(0, 0, 80, 90);
    QImage image = Blank(80, 90);
    {
        QPainter painter(&image);
        // Half-transparent red with an opaque green ring: a ring left beneath the fill would show
        // as green along the inner 4 pixels of the strokes.
        layer.DrawOutlined(painter, QStringLiteral("H"), spec, layout, LayoutFormat::None, {0x80FF0000u, 0xFF00FF00u, 4});
    }
    const QPainterPath glyph = GlyphAt(QStringLiteral("H"), spec, layout, LayoutFormat::None);
    int fills = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (!DeepInside(glyph, x, y, 1.0))
                continue;
            ++fills;
            const QColor c = QColor::fromRgba(At(image, x, y));
            // Colours are stored premultiplied in 8 bits, so dividing the alpha back out may be
            // off by a step or two.
            EXPECT_NEAR(c.alpha(), 0x80, 1) << x << "," << y;
            EXPECT_NEAR(c.red(), 255, 2) << x << "," << y;
            EXPECT_EQ(c.green(), 0) << x << "," << y;  // no green ring mixed into the fill
        }
    }
    EXPECT_GT(fills, 50);
}

TEST(QtTextLayer, PathBoundsLieInsideTheLayoutOfEachCharacter)
{
    QtTextLayer layer;
    const FontSpec spec = Font(QStringLiteral("黑体"), 40);
    const QString text = QStringLiteral("国际新闻 News");
    for (QChar ch : text) {
        const QRect layout(100, 50, 60, 70);
        const QRect ink = layer.PathBounds(QString(ch), spec, layout, LayoutFormat::CentreTop);
        if (ch == QLatin1Char(' ')) {
            // A space has an advance but no ink, so empty bounds are the right answer for it.
            EXPECT_TRUE(ink.isEmpty());
            continue;
        }
        EXPECT_FALSE(ink.isEmpty()) << QString(ch).toStdString();  // a glyph, not nothing
        EXPECT_TRUE(layout.contains(ink)) << QString(ch).toStdString();
    }
}

TEST(QtTextLayer, GdiModeInksOpaqueAndLeavesTheRestUntouched)
{
    QtTextLayer layer;
    QImage image = Blank(120, 40);
    {
        QPainter painter(&image);
        // The colour's alpha byte is 0, yet the ink is expected opaque: this mode must not take
        // alpha from the colour.
        layer.DrawGdi(painter, QStringLiteral("Abc"), Font(QStringLiteral("Arial"), 24), QRect(0, 0, 120, 40), 0x0000FF00u);
    }
    int inked = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QRgb p = At(image, x, y);
            if (p == 0)
                continue;
            ++inked;
            // Partly covered edge pixels would fail here, so the glyphs have to be drawn without
            // antialiased transparency. The green value itself is left unchecked.
            EXPECT_EQ(qAlpha(p), 255);
            EXPECT_EQ(qRed(p), 0);
            EXPECT_EQ(qBlue(p), 0);
        }
    EXPECT_GT(inked, 20);
    EXPECT_EQ(image.pixel(119, 0), 0u);
}

TEST(QtTextLayer, WholeStringDrawingShapesArabic)
{
    QtTextLayer layer;
    const FontSpec spec = Font(QStringLiteral("Arial"), 30);
    // Beh joins on both sides, so three in a row take the initial, medial and final forms. A layer
    // that placed the letters one by one would measure both widths the same and fail.
    const QString beh = QString(QChar(0x0628));
    // Joined letters take their connecting forms, which are narrower than the isolated ones.
    const qreal joined = layer.MeasureString(beh + beh + beh, spec).width();
    const qreal isolated = 3 * layer.MeasureString(beh, spec).width();
    EXPECT_LT(joined, isolated);
}

TEST(QtTextLayer, ThreadsDrawingAtOnceGetTheSamePixels)
{
    QtTextLayer layer;
    const FontSpec spec = Font(QStringLiteral("黑体"), 36);
    // Each call has its own image and painter; the threads share only the layer and the font
    // description, which is what the test puts under load.
    const auto render = [&] {
        QImage image = Blank(200, 60);
        QPainter painter(&image);
        int x = 0;
        for (QChar ch : QStringLiteral("12:34:56")) {
            layer.DrawOutlined(painter, QString(ch), spec, QRect(x, 0, 24, 60), LayoutFormat::CentreTop,
                               {0xFFFFFFFFu, 0xFF000000u, 2});
            // Eight characters of 24 pixels take 192 of the 200 pixel width.
            x += 24;
        }
        // The painter must let go of the image before it is handed out.
        painter.end();
        return image;
    };
    const QImage reference = render();
    std::array<QImage, 4> results;
    {
        // Leaving the block joins the threads, so the results are complete before they are
        // compared.
        std::vector<std::jthread> threads;
        for (auto& result : results)
            threads.emplace_back([&] {
                // Only the last of the twenty renders is kept; the earlier ones make it likelier
                // that the threads overlap.
                for (int i = 0; i < 20; ++i)
                    result = render();
            });
    }
    for (const auto& result : results)
        EXPECT_EQ(result, reference);
}

}  // namespace
