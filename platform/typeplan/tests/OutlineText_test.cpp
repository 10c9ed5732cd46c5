/*
 * Checks OutlineText against a fake text layer that records each draw, so the expected rectangles
 * follow from plain arithmetic instead of installed fonts. One test draws twice on the same
 * painter with different pens and reads the records back in drawing order; the other expects false
 * and no recorded draw for a null painter, an empty text and a zero height.
 */
#include "Typeplan/FakeTextLayer.h"
#include "Typeplan/OutlineText.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

namespace {

using typeplan::FakeTextLayer;
using typeplan::LayoutFormat;
using typeplan::OutlineText;

TEST(OutlineText, DrawsThroughItsLayerWithThePenSetBeforehand)
{
    FakeTextLayer layer;
    QImage image(100, 60, QImage::Format_ARGB32_Premultiplied);
    image.fill(0u);
    QPainter painter(&image);

    OutlineText outlined(layer);
    outlined.TextOutline(0xC0FF0000u, 0xFF0000FFu, 3);
    EXPECT_TRUE(outlined.DrawString(&painter, QStringLiteral("黑体"), 0, 30, QStringLiteral("国"), QRect(10, 5, 40, 40),
                                    LayoutFormat::CentreTop));
    OutlineText plain(layer);
    plain.TextNoOutline(0xFF00FF00u);
    EXPECT_TRUE(plain.DrawString(&painter, QStringLiteral("Arial"), 0, 20, QStringLiteral("a"), QRect(0, 0, 40, 40),
                                 LayoutFormat::None));

    const auto calls = layer.Calls();
    // Stops the test when a draw is missing, since the indexing below would then read past the
    // end.
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].pen.text, 0xC0FF0000u);
    EXPECT_EQ(calls[0].pen.outline, 0xFF0000FFu);
    EXPECT_EQ(calls[0].pen.thickness, 3);
    EXPECT_EQ(calls[0].ink, QRect(15, 8, 30, 24));  // centred in the 40-wide layout, from H/10 below its top
    EXPECT_EQ(calls[1].pen.thickness, 0);
    // A code unit below 256 is 20 / 2 = 10 wide; the box starts 20 / 10 = 2 down.
    EXPECT_EQ(calls[1].ink, QRect(0, 2, 10, 16));
}

TEST(OutlineText, RefusesWhatCannotBeDrawn)
{
    FakeTextLayer layer;
    QImage image(10, 10, QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&image);
    OutlineText outlined(layer);
    outlined.TextNoOutline(0xFFFFFFFFu);
    const QRect layout(0, 0, 10, 10);
    EXPECT_FALSE(outlined.DrawString(nullptr, "x", 0, 30, "a", layout, LayoutFormat::None));
    EXPECT_FALSE(outlined.DrawString(&painter, "x", 0, 30, QString(), layout, LayoutFormat::None));
    EXPECT_FALSE(outlined.DrawString(&painter, "x", 0, 0, "a", layout, LayoutFormat::None));
    EXPECT_EQ(layer.draws.load(), 0);
}

}  // namespace
