// The program output window on the software card's stepped clock: it follows only a card configured
// for a window, shows the newest frame scaled with its aspect, and leaves the card when told.
#include "Airvane/CProgramOutputWindow.h"

#include "AirvaneTest/TempDir.h"
#include "Vexmira/Vexmira.h"
#include "Vexmira/VexmiraTest.h"

#include <QApplication>
#include <QImage>

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

namespace {

constexpr int kWidth = 720;  // PAL: small pictures, quick under the sanitizers
constexpr int kHeight = 576;

class ProgramOutputWindow : public ::testing::Test {
protected:
    void Open(const std::string& output)
    {
        const auto ini = temp / "Vexmira.ini";
        std::ofstream(ini) << "[Card1]\nType=0x6000\nVideoMode=1\nChannel1=in video 0 0\nChannel2=out video 3 0\n"
                              "Channel3=out audio 2 0\nProgramOutput="
                           << output << "\n";
        ASSERT_EQ(VexmiraTest_Reset(), NV_OK);
        ASSERT_EQ(VexmiraTest_LoadInventory(ini.c_str()), NV_OK);
        ASSERT_EQ(VexmiraTest_SetClockMode(NV_CLOCK_STEPPED), NV_OK);
        MEIDA_PROGRAM_INFO info{};
        info.nVideoMode = NV_MODE_PAL;
        info.nVideoChannel = 3;
        info.nAudioChannel = 2;
        ASSERT_EQ(Norvale_PLAY_OpenProgramChannel(info, &ch), NV_OK);
        ASSERT_EQ(Norvale_PLAY_EnableVideoPlayback(1, ch), NV_OK);
    }
    void TearDown() override
    {
        window.reset();
        EXPECT_EQ(VexmiraTest_Reset(), NV_OK);
    }

    // The output shows this colour while nothing is on air.
    void Background(uint32_t bgra)
    {
        std::vector<uint32_t> picture(static_cast<size_t>(kWidth) * kHeight, bgra);
        ASSERT_EQ(Norvale_PLAY_SetBackgroundPicture(picture.data(), ch), NV_OK);
    }
    void Advance(uint32_t frames) { ASSERT_EQ(VexmiraTest_AdvanceFrames(ch, frames), NV_OK); }
    int64_t Ticks()
    {
        NV_CLOCK_STATS stats{};
        EXPECT_EQ(VexmiraTest_GetClockStats(ch, &stats), NV_OK);
        return stats.nTicks;
    }

    airvane_test::TempDir temp;
    void* ch = nullptr;
    std::unique_ptr<CProgramOutputWindow> window;
};

TEST_F(ProgramOutputWindow, OpensOnlyForACardConfiguredWithAWindow)
{
    Open("off");
    EXPECT_EQ(CProgramOutputWindow::OpenIfConfigured(ch), nullptr);
    int stranger = 0;
    EXPECT_EQ(CProgramOutputWindow::OpenIfConfigured(&stranger), nullptr);
    EXPECT_EQ(CProgramOutputWindow::OpenIfConfigured(nullptr), nullptr);

    Open("window");
    window = CProgramOutputWindow::OpenIfConfigured(ch);
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->isVisible());
    EXPECT_TRUE(window->isWindow());
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Airvane - program output"));
    EXPECT_TRUE(window->IsAttached());
}

TEST_F(ProgramOutputWindow, ShowsTheNewestFrameScaledWithItsAspect)
{
    Open("window");
    window = CProgramOutputWindow::OpenIfConfigured(ch);
    ASSERT_NE(window, nullptr);
    window->resize(400, 400);  // taller than 5:4: black bars above and below

    Background(0xffff0000u);  // red: 0xAARRGGBB, B G R A in memory
    Advance(1);
    QApplication::processEvents();
    EXPECT_EQ(window->ShownFrameNumber(), Ticks());
    QImage grab = window->grab().toImage();
    EXPECT_EQ(QColor(grab.pixel(200, 200)), QColor(Qt::red));
    EXPECT_EQ(QColor(grab.pixel(200, 5)), QColor(Qt::black));    // 400 x 320 picture from line 40
    EXPECT_EQ(QColor(grab.pixel(200, 395)), QColor(Qt::black));

    // Several frames before the GUI thread runs: only the newest is shown.
    Background(0xff0000ffu);  // blue
    Advance(4);
    QApplication::processEvents();
    EXPECT_EQ(window->ShownFrameNumber(), Ticks());
    // Scaled once, on the card's thread, to the size the picture takes in the window.
    EXPECT_EQ(window->ShownFrame().size(), QSize(400, 320));
    grab = window->grab().toImage();
    EXPECT_EQ(QColor(grab.pixel(200, 200)), QColor(Qt::blue));
}

TEST_F(ProgramOutputWindow, AfterDetachOrCloseTheCardNoLongerFeedsIt)
{
    Open("window");
    window = CProgramOutputWindow::OpenIfConfigured(ch);
    ASSERT_NE(window, nullptr);
    Advance(2);
    QApplication::processEvents();
    const int64_t shown = window->ShownFrameNumber();
    ASSERT_GE(shown, 0);

    window->Detach();
    EXPECT_FALSE(window->IsAttached());
    Advance(3);
    QApplication::processEvents();
    EXPECT_EQ(window->ShownFrameNumber(), shown);

    ASSERT_TRUE(window->Attach());
    Advance(1);
    QApplication::processEvents();
    EXPECT_EQ(window->ShownFrameNumber(), Ticks());
    window->close();  // the operator closes it
    EXPECT_FALSE(window->IsAttached());
    Advance(2);
    QApplication::processEvents();
    EXPECT_EQ(window->ShownFrameNumber(), Ticks() - 2);

    // A repaint still queued when the window goes is dropped with it.
    ASSERT_TRUE(window->Attach());
    Advance(1);
    window.reset();
    QApplication::processEvents();
}

}  // namespace
