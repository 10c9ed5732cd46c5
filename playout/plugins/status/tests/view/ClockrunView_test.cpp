// The strip's view without a host: its background pictures, its layout, and what it shows from the
// records and ticks it is given.
#include "Clockrun/monitor/IProcessMonitor.h"
#include "Clockrun/view/BackgroundPicture.h"
#include "Clockrun/view/ClockrunView.h"
#include "Clockrun/widgets/CDrawProgress.h"
#include "Clockrun/widgets/CStaticInformation.h"
#include "Corestead/card/PackedTimeCode.h"

#include <QApplication>

#include <gtest/gtest.h>

using playout::clockrun::LoadBackgroundPicture;
using playout::clockrun::PremultiplyPicture;

namespace {

// PremultiplyPicture scales each colour channel by alpha over 255 in whole numbers. Green 255 at
// alpha 100 gives exactly 100, and red 201 falls to 78.
TEST(ClockrunBackground, PremultipliesWithTheRemainderDropped)
{
    QImage straight(3, 1, QImage::Format_ARGB32);
    straight.setPixel(0, 0, qRgba(201, 255, 0, 100));  // 201 x 100 / 255 = 78.8: 78, where rounding gives 79
    straight.setPixel(1, 0, qRgba(40, 40, 40, 255));   // opaque: unchanged
    straight.setPixel(2, 0, qRgba(200, 10, 30, 0));    // transparent: nothing left
    const QImage result = PremultiplyPicture(straight);
    // A fatal check, because the cast below reads the row as 32-bit words and holds only for a
    // format of that size.
    ASSERT_EQ(result.format(), QImage::Format_ARGB32_Premultiplied);
    const auto* row = reinterpret_cast<const QRgb*>(result.constScanLine(0));
    EXPECT_EQ(row[0], qRgba(78, 100, 0, 100));
    EXPECT_EQ(row[1], qRgba(40, 40, 40, 255));
    EXPECT_EQ(row[2], qRgba(0, 0, 0, 0));
}

// One compiled-in picture and the width expected of it; the height, 113, is the same for each case
// and stays in the test body.
struct PictureCase {
    int id;
    int width;
};

class ClockrunPictures : public ::testing::TestWithParam<PictureCase> {};

// Compiled in, 113 high, four opaque panels behind the label groups on a transparent ground.
TEST_P(ClockrunPictures, AreCompiledInWithPanelsBehindTheLabels)
{
    const QImage picture = LoadBackgroundPicture(GetParam().id);
    // Stops here on a null picture, as the pixel reads below need real pixels.
    ASSERT_FALSE(picture.isNull());
    EXPECT_EQ(picture.size(), QSize(GetParam().width, 113));
    EXPECT_EQ(picture.format(), QImage::Format_ARGB32_Premultiplied);
    EXPECT_EQ(qAlpha(picture.pixel(0, 0)), 0);
    EXPECT_EQ(qAlpha(picture.pixel(GetParam().width - 1, 112)), 0);
    // The middle of each label group is opaque and dark.
    for (const QPoint at : {QPoint(150, 70), QPoint(450, 70), QPoint(850, 70), QPoint(1200, 70)}) {
        const QRgb p = picture.pixel(at);
        EXPECT_EQ(qAlpha(p), 255) << at.x();
        EXPECT_LT(qRed(p), 80) << at.x();
    }
    // Between the groups the view shows through.
    EXPECT_EQ(qAlpha(picture.pixel(640, 70)), 0);
    // Every edge pixel is premultiplied: no colour brighter than its alpha.
    bool premultiplied = true;
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x) {
            // For this format pixel() returns the stored word without dividing the alpha back out,
            // so the comparison sees the premultiplied channels themselves.
            const QRgb p = picture.pixel(x, y);
            // Collected into one flag so that a bad picture gives one failure, not one for each of
            // its roughly 154,000 pixels.
            premultiplied &= qRed(p) <= qAlpha(p) && qGreen(p) <= qAlpha(p) && qBlue(p) <= qAlpha(p);
        }
    EXPECT_TRUE(premultiplied);
}

// These are picture numbers. The view's labels use some of the same values, such as 2011 and 2012,
// for something else.
INSTANTIATE_TEST_SUITE_P(Languages, ClockrunPictures,
                         ::testing::Values(PictureCase{2011, 1364}, PictureCase{2012, 1361},
                                           PictureCase{2013, 1364}));

// 2010 lies just below the first picture number; an unknown number is answered with a null image.
TEST(ClockrunBackground, UnknownNumberGivesNoPicture)
{
    EXPECT_TRUE(LoadBackgroundPicture(2010).isNull());
}

// A monitor whose queries report failure and leave the output arguments unwritten, so the view
// test does not depend on real process figures.
class NoMonitor : public IProcessMonitor {
public:
    bool GetCpuPercent(int*) override { return false; }
    bool GetMemoryInfo(std::uint64_t*, std::uint64_t*, std::uint64_t*, std::uint64_t*, std::uint64_t*,
                       std::uint64_t*, std::uint64_t*) override
    {
        return false;
    }
    bool GetHandleCount(int*) override { return false; }
    bool GetThreadCount(int*) override { return false; }
    bool GetGdiObjectCount(int*) override { return false; }
};

// Builds a clock reading from calendar fields. The conversion's result is dereferenced without a
// check, so the fields must form a valid date and time.
platform::LocalFileTime At(int year, int month, int day, int hour, int minute, int second, int ms = 0)
{
    platform::LocalCalendarTime t;
    t.year = year;
    t.month = month;
    t.day = day;
    t.hour = hour;
    t.minute = minute;
    t.second = second;
    t.milliseconds = ms;
    return *platform::LocalFileTimeFromCalendar(t);
}

// The two clocks differ in date, weekday and time, so the labels reveal which one was read: the
// computer clock right after OnInitialUpdate, the play clock after the first OnTimer.
TEST(ClockrunViewAlone, LaysOutStartsAndShowsRecordsAndTicks)
{
    platform::ManualWallClock computer(At(2026, 3, 1, 8, 0, 0));  // a Sunday
    platform::ManualWallClock play(At(2026, 3, 2, 9, 30, 15, 400));
    ClockrunView view;
    view.SetComputerClock(&computer);
    // The view keeps a reference to `play` through this lambda. Both clocks are declared before
    // the view and so outlive it.
    view.SetPlayClock([&play] { return play.NowLocal(); });
    view.SetProcessMonitor(std::make_unique<NoMonitor>());
    view.OnInitialUpdate();

    EXPECT_EQ(view.Label(2000)->GetText(), QStringLiteral("2026-03-01"));
    EXPECT_EQ(view.Label(2005)->GetText(), QString::fromUtf8("星期日"));
    EXPECT_EQ(view.Label(2001)->GetText(), QStringLiteral("08:00:00"));
    EXPECT_EQ(view.Label(2007)->GetText(), QStringLiteral("000"));
    EXPECT_EQ(view.Label(2012)->GetText(), QStringLiteral("00:00:00"));
    EXPECT_EQ(view.Label(2002)->geometry(), QRect(410, 50, 140, 40));
    EXPECT_EQ(view.Label(2002)->GetTextColor(), QColor(118, 146, 60));
    EXPECT_EQ(view.Label(2014)->GetAlignment(), 1);
    EXPECT_EQ(view.ProgressBar()->geometry(), QRect(299, 103, 317, 1));
    EXPECT_EQ(view.Background().size(), QSize(1364, 113));
    view.resize(1400, 120);
    // isVisible() is true only once the parent is shown too, so the visibility checks have to come
    // after this.
    view.show();
    EXPECT_FALSE(view.Label(2011)->isVisible());
    EXPECT_FALSE(view.Label(2014)->isVisible());
    EXPECT_TRUE(view.Label(2012)->isVisible());

    ProgramInfo onAir;
    onAir.number = 3;
    onAir.timeCode = playout::PackTimeCode(1, 2, 3, 4);
    onAir.length = playout::PackTimeCode(2, 0, 0, 0);
    view.SetCurrentProgramInfo(onAir);
    EXPECT_EQ(view.Label(2002)->GetText(), QStringLiteral("01:02:03"));
    // The bar fills by the share of the length that timeCode does not cover: 3723.16 s of 7200 s
    // leaves 0.4829, and 317 x 0.4829 = 153.08 gives 153 pixels. Frames count here at 25 a second,
    // though the label drops them.
    EXPECT_EQ(view.ProgressBar()->FilledWidth(), static_cast<int>(317 * (1 - (3723 + 4 / 25.0) / 7200)));

    ProgramInfo timed;
    timed.number = 8;
    timed.name = QStringLiteral("Evening news");
    // Plain seconds here, unlike the packed length above: 90 is 1:30, and label 2012 reads
    // 00:01:29 after one tick.
    timed.length = 90;
    view.SetTimingProgramInfo(timed);
    EXPECT_FALSE(view.Label(2014)->isVisible()) << "shown from the next tick";
    // The tick is called directly, so the test need not wait for a real timer.
    view.OnTimer();
    EXPECT_EQ(view.Label(2000)->GetText(), QStringLiteral("2026-03-02"));
    EXPECT_EQ(view.Label(2005)->GetText(), QString::fromUtf8("星期一"));
    EXPECT_EQ(view.Label(2001)->GetText(), QStringLiteral("09:30:15"));
    EXPECT_EQ(view.Label(2012)->GetText(), QStringLiteral("00:01:29"));
    EXPECT_EQ(view.Label(2013)->GetText(), QStringLiteral("008"));
    EXPECT_TRUE(view.Label(2014)->isVisible());
    EXPECT_EQ(view.Label(2014)->GetText(), QStringLiteral("Evening news"));
}

}  // namespace
