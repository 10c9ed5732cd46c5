// The previews' shared rules: frames per second and time codes, the popup's place, the key rule, and
// the picture target handing the newest picture to the GUI thread.
#include "PeekCommon/CFrameSinkWidget.h"
#include "PeekCommon/CLevelSinkWidget.h"
#include "PeekCommon/PreviewRules.h"

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTimer>
#include <gtest/gtest.h>

#include <vector>

namespace {

// Runs each mode through the whole chain: mode to frame rate, packed code to frame count, and the
// count back to the packed code.
TEST(PreviewRules, TimeCodesCountTheChannelsOwnFrames)
{
    struct Case {
        int mode;
        int fps;
        std::uint32_t packed;
        std::uint32_t frames;
    };
    // The packed codes are hexadecimal, a byte for each part: 0x00000118 is second 1, frame 24, so
    // 1 * 25 + 24 = 49. Mode 999 stands for an unknown mode and must fall back to 25.
    const Case cases[] = {
        {NV_MODE_PAL, 25, 0x00000118, 49},             // 1 s 24 f
        {NV_MODE_1080I50, 25, 0x01000000, 90000},      // an hour
        {NV_MODE_NTSC, 30, 0x0000011C, 58},            // frame 28 of a 29.97 second: 30 a second
        {NV_MODE_1080I5994, 30, 0x00010019, 1825},     // frame 25 is no second of its own
        {NV_MODE_1080P50, 50, 0x00000131, 99},
        {NV_MODE_1080P2398, 24, 0x00000017, 23},
        {999, 25, 0x00000200, 50},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(peek::FramesPerSecond(c.mode), c.fps) << c.mode;
        EXPECT_EQ(peek::FrameCount(c.packed, c.fps), c.frames) << c.mode;
        // The way back gives the same code only because each frame part is below its rate; frame
        // 30 at 30 a second would come back as the next second.
        EXPECT_EQ(peek::Pack(peek::TimeCodeOfFrame(c.frames, c.fps)), c.packed) << c.mode;
    }
    // The last byte, 0x1D, must be printed in decimal, as 29.
    EXPECT_EQ(peek::TimeCodeText(peek::Unpack(0x0102031D)), QStringLiteral("01:02:03.29"));
}

TEST(PreviewRules, APopupOpensAboveItsButtonAndStaysOnTheScreen)
{
    struct Case {
        QRect anchor;
        QRect expected;
    };
    const QSize popup(40, 160);
    // In the second case the centred left edge would be 0 + 10 - 20 = -10, and in the third the
    // top would be 98 - 160 = -62; both become 0 while the size stays 40 x 160.
    const Case cases[] = {
        {QRect(300, 600, 45, 23), QRect(302, 438, 40, 160)},  // centred, bottom 2 px above the button
        {QRect(0, 600, 20, 23), QRect(0, 438, 40, 160)},      // left edge
        {QRect(300, 100, 45, 23), QRect(302, 0, 40, 160)},    // screen's top: whole, over the button
    };
    for (const auto& c : cases)
        EXPECT_EQ(peek::PopupRect(popup, c.anchor), c.expected) << c.anchor.x() << "," << c.anchor.y();
}

TEST(PreviewRules, TheRecordCarriesBothTargetsAndOffHasNone)
{
    NV_FRAME_SINK picture{};
    NV_LEVEL_SINK level{};
    const _PREVIDW_PARAM on = peek::MakePreviewRecord(&picture, &level, true);
    EXPECT_EQ(on.hWnd, &picture);
    EXPECT_EQ(on.hAudioWnd, &level);
    EXPECT_EQ(on.bShowVideo, 1u);
    EXPECT_EQ(on.bShowAudio, 1u);
    EXPECT_EQ(on.crFrame, 0x404040u);
    EXPECT_EQ(on.crBackground, 0x404040u);
    EXPECT_EQ(on.bAudioCardOutput, 1);
    const _PREVIDW_PARAM off = peek::PreviewOffRecord();
    EXPECT_EQ(off.hWnd, nullptr);
    EXPECT_EQ(off.hAudioWnd, nullptr);
    // The frame colour belongs to the filled record only; the off record sets just the background.
    EXPECT_EQ(off.crFrame, 0u);
    EXPECT_EQ(off.bAudioCardOutput, 0);
}

// The window is never shown, so none of its controls has the focus and each result in the table
// rests on the receiver alone.
TEST(PreviewRules, KeysGoToTextEntriesAndModalDialogs)
{
    QWidget window;
    auto* line = new QLineEdit(&window);
    auto* button = new QPushButton(&window);
    auto* spin = new QSpinBox(&window);
    auto* combo = new QComboBox(&window);
    auto* editable = new QComboBox(&window);
    editable->setEditable(true);
    auto* text = new QPlainTextEdit(&window);
    struct Case {
        QObject* receiver;
        bool blocked;
    };
    // The viewport is a plain child widget of the text edit, so it is found through its parent.
    // The two combo boxes differ only in being editable.
    const Case cases[] = {{line, true}, {spin, true}, {editable, true}, {text, true}, {text->viewport(), true},
                          {button, false}, {combo, false}, {&window, false}};
    for (const auto& c : cases)
        EXPECT_EQ(peek::HotkeysBlocked(c.receiver), c.blocked) << c.receiver->metaObject()->className();

    // Under a modal dialog every key is the dialog's.
    QDialog dialog;
    bool blocked = false;
    // exec() does not return until the dialog ends, so the check runs from a timer inside its
    // event loop. The button gave false in the table above, so true here can only come from the
    // open dialog. reject() then lets exec() return.
    QTimer::singleShot(0, &dialog, [&] {
        blocked = peek::HotkeysBlocked(button);
        dialog.reject();
    });
    dialog.exec();
    EXPECT_TRUE(blocked);
}

// The frame points into pixels and owns nothing: the vector must outlive it, and the next call
// with the same vector overwrites the picture. Every byte gets the same shade, so any colour
// channel can be checked against it.
NV_VIDEO_FRAME Frame(std::vector<std::uint8_t>& pixels, int w, int h, std::int64_t number, std::uint8_t shade)
{
    pixels.assign(static_cast<std::size_t>(w) * h * 4, shade);
    return NV_VIDEO_FRAME{pixels.data(), static_cast<std::uint32_t>(w), static_cast<std::uint32_t>(h),
                          static_cast<std::uint32_t>(w * 4), number, 0, 0};
}

TEST(FrameSinkWidget, ShowsTheNewestPictureAndCountsThoseItSkipped)
{
    CFrameSinkWidget widget;
    EXPECT_EQ(widget.ShownFrameNumber(), -1);
    std::vector<std::uint8_t> pixels;
    // Three pictures before the GUI thread runs: one repaint, the newest, two skipped.
    for (int i = 1; i <= 3; ++i) {
        const NV_VIDEO_FRAME f = Frame(pixels, 48, 27, i, static_cast<std::uint8_t>(i * 40));
        // Called on the test's own thread. The repaint is still queued, so nothing is taken before
        // processEvents and the pictures pile up as they would behind a busy GUI thread.
        CFrameSinkWidget::OnFrame(&f, widget.Sink()->pUser);
    }
    NV_VIDEO_FRAME bad = Frame(pixels, 48, 27, 9, 0);
    // A row of 48 pixels needs 192 bytes. The refusal comes before any counting, so the delivered
    // count stays at 3 and frame 9 is never shown.
    bad.nStride = 4;  // shorter than a row: refused
    CFrameSinkWidget::OnFrame(&bad, widget.Sink()->pUser);
    QCoreApplication::processEvents();
    EXPECT_EQ(widget.ShownFrameNumber(), 3);
    EXPECT_EQ(widget.ShownFrame().size(), QSize(48, 27));
    // The third picture's shade is 3 * 40 = 120, which shows that the pixels and the frame number
    // belong to the same picture.
    EXPECT_EQ(qBlue(widget.ShownFrame().pixel(10, 10)), 120);
    EXPECT_EQ(widget.DeliveredPictures(), 3);
    EXPECT_EQ(widget.DroppedPictures(), 2);
    EXPECT_EQ(widget.Sink()->pfnFrame, &CFrameSinkWidget::OnFrame);

    CLevelSinkWidget levels;
    // The 300 is cut to 255 when stored, but the second call replaces both levels before the
    // queued update reads them, so 40 and 200 are shown.
    CLevelSinkWidget::OnLevel(10, 300, levels.Sink()->pUser);
    CLevelSinkWidget::OnLevel(40, 200, levels.Sink()->pUser);
    QCoreApplication::processEvents();
    EXPECT_EQ(levels.ShownLeft(), 40u);
    EXPECT_EQ(levels.ShownRight(), 200u);
}

}  // namespace
