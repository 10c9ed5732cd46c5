// The strip's two owner-drawn controls, offscreen: what they paint and how often.
#include "Clockrun/widgets/CDrawProgress.h"
#include "Clockrun/widgets/CStaticInformation.h"

#include <QApplication>
#include <QFontMetrics>
#include <QImage>
#include <QTest>

#include <gtest/gtest.h>

#include <thread>

using playout::clockrun::FitText;
using playout::clockrun::FittedText;

namespace {

// Handling one event can post another, as showing a widget leads to a paint, so several rounds are
// run. Qt merges update requests that are pending together, which lets the tests expect one paint
// for each change.
void Settle()
{
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
}

// Ten pixels a character, except "W" (twenty): widths tests can reckon with.
int FakeWidth(const QString& text)
{
    int width = 0;
    // A surrogate pair counts its ten pixels on the high half and nothing on the low one. A prefix
    // ending between the halves therefore measures the same as one with the whole pair, and width
    // alone cannot show the cut.
    for (QChar ch : text)
        width += ch == u'W' ? 20 : (ch.isLowSurrogate() ? 0 : 10);
    return width;
}

// One call of FitText: `what` also becomes the test's name, and `expected` holds the text to draw
// and its x position in the label.
struct FitCase {
    const char* what;
    QString text;
    int labelWidth;
    FittedText expected;
};

class LabelFit : public ::testing::TestWithParam<FitCase> {};

TEST_P(LabelFit, LongestPrefixFromTheLeftOrCentred)
{
    const FitCase& c = GetParam();
    EXPECT_EQ(FitText(c.text, c.labelWidth, FakeWidth), c.expected);
}

// Text that fits is centred: 30 px in 50 leaves (50 - 30) / 2 = 10. In the wide case ABCD takes 40
// and W would make 60, over 55, so the prefix ends there although E alone would still have fitted.
INSTANTIATE_TEST_SUITE_P(
    Texts, LabelFit,
    ::testing::Values(
        FitCase{"80 px text in a 50 px label", QStringLiteral("ABCDEFGH"), 50, {QStringLiteral("ABCDE"), 0}},
        FitCase{"30 px text centred in 50 px", QStringLiteral("ABC"), 50, {QStringLiteral("ABC"), 10}},
        FitCase{"exactly as wide", QStringLiteral("ABCDE"), 50, {QStringLiteral("ABCDE"), 0}},
        // the prefix stops at the first character that no longer fits, even if a narrower one follows
        FitCase{"wide character", QStringLiteral("ABCDWEF"), 55, {QStringLiteral("ABCD"), 0}},
        FitCase{"nothing fits", QStringLiteral("WW"), 15, {QString(), 0}},
        // a character outside the basic plane is never cut in half
        FitCase{"surrogate pair", QStringLiteral("AB") + QString::fromUcs4(U"\U0001F4FA") + QStringLiteral("CD"), 25,
                {QStringLiteral("AB"), 0}},
        FitCase{"surrogate pair fits", QStringLiteral("AB") + QString::fromUcs4(U"\U0001F4FA") + QStringLiteral("CD"),
                30, {QStringLiteral("AB") + QString::fromUcs4(U"\U0001F4FA"), 0}}),
    [](const auto& info) {
        // GoogleTest accepts only letters, digits and underscores in these names, and they must be
        // unique within the suite. "exactly as wide" becomes "exactly_as_wide".
        std::string name = info.param.what;
        for (char& ch : name)
            if (!std::isalnum(static_cast<unsigned char>(ch)))
                ch = '_';
        return name;
    });

TEST(StaticInformation, AnEqualTextOrColourPaintsNothing)
{
    CStaticInformation label;
    label.resize(120, 30);
    label.show();
    Settle();
    label.SetText(QStringLiteral("12:00:01"));
    Settle();
    // The baseline is taken after the first text has been painted, so only later calls can raise
    // the count.
    const int painted = label.PaintCount();
    label.SetText(QStringLiteral("12:00:01"));
    label.SetTextColor(QColor(255, 255, 255));  // the start colour
    Settle();
    EXPECT_EQ(label.PaintCount(), painted);
    label.SetText(QStringLiteral("12:00:02"));
    Settle();
    EXPECT_EQ(label.PaintCount(), painted + 1);
    EXPECT_EQ(label.DrawnText(), QStringLiteral("12:00:02"));
}

// The engine's threads must go through the GUI thread: a widget set from another thread would race
// with its own painting, so the call is refused and logged.
TEST(StaticInformation, ACallFromAnotherThreadIsRefused)
{
    CStaticInformation label;
    CDrawProgress bar;
    QStringList lines;
    // Only the label gets a log callback, so the single line expected below is the label's; the
    // bar's refusal shows in its unchanged position.
    label.SetLogCallback([&lines](std::uint32_t, const QString& tag, const QString& text) { lines << tag + u'|' + text; });
    std::thread other([&] {
        label.SetText(QStringLiteral("late"));
        bar.SetPos(0.7);
    });
    // Joined before the checks, so the other thread has finished with the label, the bar and
    // `lines` when they are read.
    other.join();
    EXPECT_TRUE(label.GetText().isEmpty());
    EXPECT_DOUBLE_EQ(bar.GetPos(), 0);
    EXPECT_EQ(lines, QStringList{QStringLiteral("CStaticInformation::SetText|called off the window thread; ignored")});
}

TEST(StaticInformation, FittedLabelDrawsThePrefixOrTheCentredText)
{
    CStaticInformation label;
    label.SetAlignment(1);
    // Fixed widths make the result independent of the installed fonts: 80 px is cut to ABCDE, 30
    // px is centred at x 10.
    label.SetMeasurer([](const QString& text, const QFont&) { return FakeWidth(text); });
    label.resize(50, 20);
    label.show();
    label.SetText(QStringLiteral("ABCDEFGH"));
    Settle();
    EXPECT_EQ(label.DrawnText(), QStringLiteral("ABCDE"));
    EXPECT_EQ(label.DrawnAt().x(), 0);
    label.SetText(QStringLiteral("ABC"));
    Settle();
    EXPECT_EQ(label.DrawnText(), QStringLiteral("ABC"));
    EXPECT_EQ(label.DrawnAt().x(), 10);
    // The measurer supplies widths only, so the vertical centring is reckoned from the real font's
    // height.
    EXPECT_EQ(label.DrawnAt().y(), (20 - QFontMetrics(label.GetFont()).height()) / 2);
}

TEST(StaticInformation, AlignmentAboveOneCountsAsZero)
{
    CStaticInformation label;
    // Set to 1 first, so that the 0 below must come from the second call and not from the start
    // value.
    label.SetAlignment(1);
    label.SetAlignment(2);
    EXPECT_EQ(label.GetAlignment(), 0);
}

// The font's cell (ascent plus descent) is the label's height, so the text fills the label and the
// strip's widest text, the time code, keeps to its label.
TEST(StaticInformation, FontFollowsTheLabelsHeight)
{
    CStaticInformation label;
    // The label is never shown and no events are run, so GetFont must match the new height
    // directly after resize.
    for (const int height : {18, 40}) {
        label.resize(140, height);
        const QFontMetrics metrics(label.GetFont());
        EXPECT_LE(metrics.height(), height);
        // One pixel of slack, since a font size may not hit the height exactly.
        EXPECT_GE(metrics.height(), height - 1);
        EXPECT_EQ(label.GetFont().weight(), QFont::Light);
    }
    EXPECT_LE(QFontMetrics(label.GetFont()).horizontalAdvance(QStringLiteral("00:00:00")), 140);
}

TEST(StaticInformation, PaintsTextOverItsBackground)
{
    CStaticInformation label;
    label.resize(60, 30);
    label.SetTextColor(QColor(200, 0, 0));
    label.SetText(QStringLiteral("888"));
    // grab() renders the widget without showing it.
    const QImage picture = label.grab().toImage();
    EXPECT_EQ(QColor(picture.pixel(59, 29)), QColor(40, 40, 40));
    bool red = false;
    for (int y = 0; y < picture.height() && !red; ++y)
        for (int x = 0; x < picture.width() && !red; ++x)
            red = qRed(picture.pixel(x, y)) > 150 && qGreen(picture.pixel(x, y)) < 60;
    EXPECT_TRUE(red) << "the text is drawn in its colour";
}

TEST(DrawProgress, FillsTheShareOfItsWidthAndIgnoresTinySteps)
{
    CDrawProgress bar;
    bar.SetColors(QColor(40, 40, 40), QColor(0, 150, 0));
    bar.resize(317, 1);
    bar.show();
    Settle();
    bar.SetPos(0.5);
    Settle();
    // 317 x 0.5 = 158.5, cut to 158: columns 0 to 157 are filled and 158 is the first empty one.
    EXPECT_EQ(bar.FilledWidth(), 158);
    const QImage picture = bar.grab().toImage();
    EXPECT_EQ(QColor(picture.pixel(157, 0)), QColor(0, 150, 0));
    EXPECT_EQ(QColor(picture.pixel(158, 0)), QColor(40, 40, 40));
    // grab() runs the paint event as well, so the count is read after it.
    const int painted = bar.PaintCount();

    // A step of 0.0000005 is dropped entirely: nothing is painted and the stored position stays
    // 0.5.
    bar.SetPos(0.5000005);
    bar.SetColors(QColor(40, 40, 40), QColor(0, 150, 0));
    Settle();
    EXPECT_EQ(bar.PaintCount(), painted);
    EXPECT_DOUBLE_EQ(bar.GetPos(), 0.5);
    bar.SetPos(0.6);
    Settle();
    EXPECT_EQ(bar.PaintCount(), painted + 1);
}

}  // namespace
