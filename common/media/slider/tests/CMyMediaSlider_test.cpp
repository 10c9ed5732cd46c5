// The time slider and the time text: mapping, hit testing, setters, drags, labels and painting.
#include "Scrubline/CMyMediaSlider.h"
#include "Scrubline/CScrublineApp.h"
#include "Scrubline/CStaticText.h"
#include "Scrubline/ColorRef.h"

#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// The worked example: 600 pixels for 3000 units (ratio 5), in 500, out 2500, play 1000 - pixels
// 100, 500 and 200.
void WorkedExample(CMyMediaSlider& s)
{
    s.resize(600, 30);
    s.SetRealRange(600);
    s.SetLogicRange(3000);
    s.SetInPos(500);
    s.SetOutPos(2500);
    s.SetPlayPos(1000);
}

TEST(MediaSlider, StartsAsTheControlDoes)
{
    CMyMediaSlider s;
    EXPECT_EQ(s.GetInpos(), 0u);
    EXPECT_EQ(s.GetOutpos(), 3000u);
    EXPECT_EQ(s.GetPlayPos(), 1000u);
    EXPECT_EQ(s.GetLogicRange(), 3000u);
    EXPECT_FLOAT_EQ(s.GetRatio(), 1.0f);
    EXPECT_EQ(s.GetZoom(), 0);  // no labels until the parent sets it
    EXPECT_EQ(s.DraggedHandle(), CMyMediaSlider::kNoHandle);
    for (int i = 0; i < 3; ++i)
        EXPECT_FALSE(s.HandleImage(i).isNull()) << "handle " << i;
    EXPECT_EQ(s.HandleImage(0).size(), QSize(8, 24));
    EXPECT_EQ(s.HandleImage(2).size(), QSize(16, 16));
    // In 0 and out at the end: no band even when asked for, until a point moves off an end.
    s.DrawInOutSlider(true);
    EXPECT_FALSE(s.ShowsInOutBand());
    s.SetInPos(1);
    EXPECT_TRUE(s.ShowsInOutBand());
    EXPECT_TRUE(CScrublineApp().InitInstance());
}

struct HitCase {
    int x;
    int expected;
    const char* why;
};

TEST(MediaSlider, HitTestingFollowsTheHandlesPixels)
{
    CMyMediaSlider s;
    WorkedExample(s);
    EXPECT_EQ(s.PixelOf(500), 100);
    EXPECT_EQ(s.PixelOf(2500), 500);
    EXPECT_EQ(s.PixelOf(1000), 200);
    EXPECT_EQ(s.PositionOf(101), 505u);
    const HitCase cases[] = {
        {192, CMyMediaSlider::kPlayHandle, "play catches 8 pixels to its left"},
        {207, CMyMediaSlider::kPlayHandle, "and 7 to its right"},
        {208, CMyMediaSlider::kNoHandle, "the right edge is open"},
        {96, CMyMediaSlider::kInHandle, "in catches 4 pixels either side"},
        {104, CMyMediaSlider::kInHandle, ""},
        {105, CMyMediaSlider::kNoHandle, ""},
        {496, CMyMediaSlider::kNoHandle, "out's left edge is open"},
        {497, CMyMediaSlider::kOutHandle, ""},
        {504, CMyMediaSlider::kOutHandle, ""},
        {505, CMyMediaSlider::kNoHandle, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(s.HitTest(c.x), c.expected) << "pixel " << c.x << ": " << c.why;
    // Overlapping handles: play wins over in, in over out.
    s.SetInPos(1000);
    EXPECT_EQ(s.HitTest(200), CMyMediaSlider::kPlayHandle);
    s.SetPlayPos(0);
    s.SetOutPos(1010);
    EXPECT_EQ(s.HitTest(201), CMyMediaSlider::kInHandle);
}

TEST(MediaSlider, SettersClampAndKeepInBeforeOut)
{
    CMyMediaSlider s;
    s.SetOutPos(2000);
    s.SetInPos(3100);  // beyond the range: the end, and out (now below in) goes to the end
    EXPECT_EQ(s.GetInpos(), 3000u);
    EXPECT_EQ(s.GetOutpos(), 3000u);
    s.SetInPos(1500);
    s.SetOutPos(1000);  // below in: in goes to 0
    EXPECT_EQ(s.GetOutpos(), 1000u);
    EXPECT_EQ(s.GetInpos(), 0u);
    s.SetPlayPos(5000);
    EXPECT_EQ(s.GetPlayPos(), 3000u);
    s.SetRealRange(0);  // stored as 1
    EXPECT_EQ(s.GetRealRange(), 1u);
    EXPECT_FLOAT_EQ(s.GetRatio(), 3000.0f);
    // A shorter scale brings the handles onto it.
    s.SetInPos(800);
    s.SetOutPos(2900);
    s.SetPlayPos(2500);
    s.SetLogicRange(1200);
    EXPECT_EQ(s.GetInpos(), 800u);
    EXPECT_EQ(s.GetOutpos(), 1200u);
    EXPECT_EQ(s.GetPlayPos(), 1200u);
}

struct TimeCase {
    std::int64_t zoom;
    unsigned pos;
    const char* text;
};

TEST(MediaSlider, LabelsAreTimeCodesAtTheZoom)
{
    CMyMediaSlider s;
    EXPECT_EQ(s.GetMediaTimeStr(312), QString());  // no zoom yet: no label (and no division by 0)
    const TimeCase cases[] = {
        {400000, 312, "00:00:12:12"},      // 25 frames/s
        {400000, 90000, "01:00:00:00"},
        {333667, 30, "00:00:01:00"},       // 29.97: 30 units are 1.001 s
        {10000000, 3725, "01:02:05:00"},   // one second a unit
    };
    for (const auto& c : cases) {
        s.SetZoom(c.zoom);
        EXPECT_EQ(s.GetMediaTimeStr(c.pos), QString::fromLatin1(c.text)) << c.zoom << " " << c.pos;
    }
}

TEST(MediaSlider, PremultiplicationTruncates)
{
    QImage img(2, 1, QImage::Format_ARGB32);
    img.setPixel(0, 0, qRgba(255, 187, 1, 128));
    img.setPixel(1, 0, qRgba(200, 100, 50, 0));
    const QImage out = PremultiplyAlpha(img);
    ASSERT_EQ(out.format(), QImage::Format_ARGB32_Premultiplied);
    const QRgb a = reinterpret_cast<const QRgb*>(out.constScanLine(0))[0];
    const QRgb b = reinterpret_cast<const QRgb*>(out.constScanLine(0))[1];
    EXPECT_EQ(qRed(a), 128);   // 255 * 128 / 255
    EXPECT_EQ(qGreen(a), 93);  // 187 * 128 / 255 = 93.86
    EXPECT_EQ(qBlue(a), 0);    // 1 * 128 / 255
    EXPECT_EQ(qAlpha(a), 128);
    EXPECT_EQ(b, 0u);
}

TEST(MediaSlider, DragsMoveTheHandleAndNotifyTheParent)
{
    CMyMediaSlider s;
    WorkedExample(s);
    s.show();
    QSignalSpy seeks(&s, &CMyMediaSlider::scrubSeek);
    QSignalSpy drags(&s, &CMyMediaSlider::scrubDrag);

    // The in handle dragged past out throws out to the end of the scale.
    QTest::mousePress(&s, Qt::LeftButton, {}, QPoint(98, 10));
    EXPECT_EQ(s.DraggedHandle(), CMyMediaSlider::kInHandle);
    QTest::mouseMove(&s, QPoint(300, 10));
    EXPECT_EQ(s.GetInpos(), 1500u);
    QTest::mouseMove(&s, QPoint(550, 10));
    EXPECT_EQ(s.GetInpos(), 2750u);
    EXPECT_EQ(s.GetOutpos(), 3000u);
    QTest::mouseMove(&s, QPoint(700, 10));  // off the scale: nothing changes, nothing is sent
    EXPECT_EQ(s.GetInpos(), 2750u);
    QTest::mouseRelease(&s, Qt::LeftButton, {}, QPoint(700, 10));
    ASSERT_EQ(seeks.count(), 2);
    EXPECT_EQ(seeks.at(0).at(0).toInt(), CMyMediaSlider::kInHandle);
    EXPECT_EQ(drags.count(), 1);
    EXPECT_EQ(s.DraggedHandle(), CMyMediaSlider::kNoHandle);

    // The out handle dragged before in throws in to 0.
    s.SetInPos(1000);
    s.SetOutPos(2000);
    s.SetPlayPos(2500);
    QTest::mousePress(&s, Qt::LeftButton, {}, QPoint(401, 10));
    EXPECT_EQ(s.DraggedHandle(), CMyMediaSlider::kOutHandle);
    QTest::mouseMove(&s, QPoint(100, 10));
    EXPECT_EQ(s.GetOutpos(), 500u);
    EXPECT_EQ(s.GetInpos(), 0u);
    QTest::mouseRelease(&s, Qt::LeftButton, {}, QPoint(100, 10));
    EXPECT_EQ(seeks.last().at(0).toInt(), CMyMediaSlider::kOutHandle);
    EXPECT_EQ(drags.count(), 2);

    // A click on no handle sends nothing on release.
    QTest::mousePress(&s, Qt::LeftButton, {}, QPoint(300, 10));
    QTest::mouseMove(&s, QPoint(310, 10));
    QTest::mouseRelease(&s, Qt::LeftButton, {}, QPoint(310, 10));
    EXPECT_EQ(drags.count(), 2);
    EXPECT_EQ(seeks.count(), 3);
}

TEST(MediaSlider, PaintsBandScaleAndHandles)
{
    CMyMediaSlider s;
    WorkedExample(s);
    s.SetFont(10, QStringLiteral("DejaVu Sans"));
    const QImage before = s.grab().toImage();  // zoom 0: paints without labels
    s.SetZoom(400000);
    const QImage img = s.grab().toImage();
    ASSERT_EQ(img.size(), QSize(600, 30));
    EXPECT_EQ(QColor(img.pixel(50, 5)), scrubline::FromColorRef(0x373737));   // outside the band
    EXPECT_EQ(QColor(img.pixel(300, 12)), scrubline::FromColorRef(0x505050));  // inside it
    EXPECT_EQ(QColor(img.pixel(70, 29)), scrubline::FromColorRef(0x969696));   // a long tick at 70
    EXPECT_EQ(QColor(img.pixel(70, 23)), scrubline::FromColorRef(0x969696));
    EXPECT_NE(QColor(img.pixel(70, 22)), scrubline::FromColorRef(0x969696));
    EXPECT_EQ(QColor(img.pixel(100, 20)), QColor(255, 187, 0));  // the in handle's line, column 4 of 8
    EXPECT_NE(before, img);  // the labels
}

TEST(StaticText, PaintsItsTextInAmberOnGrey)
{
    CStaticText t;
    EXPECT_EQ(t.GetText(), QStringLiteral("00:00:00.00"));
    EXPECT_EQ(t.GetTextColor(), 0x00BBFFu);
    EXPECT_EQ(t.GetBackColor(), 0x464646u);
    EXPECT_EQ(scrubline::FromColorRef(0x00BBFF), QColor(255, 187, 0));
    t.resize(120, 24);
    t.SetFont(16, QStringLiteral("DejaVu Sans"));
    t.SetText(QStringLiteral("00:01:02:03"));
    const QImage img = t.grab().toImage();
    EXPECT_EQ(QColor(img.pixel(2, 2)), QColor(0x46, 0x46, 0x46));
    bool amber = false;
    for (int y = 0; y < img.height() && !amber; ++y)
        for (int x = 12; x < img.width() && !amber; ++x)
            amber = QColor(img.pixel(x, y)) == QColor(255, 187, 0);
    EXPECT_TRUE(amber);
}

}  // namespace
