// The input preview's tables and its status poller on a host frame over the recording card library:
// which input it asks, in which argument order, what it logs module-wide, and that closing does not
// wait out its pause.
#include "Peekfeed/CStatusPoller.h"
#include "Peekfeed/PeekfeedRules.h"

#include "Corestead/frame/CDCBaseOutFrame.h"
#include "CoresteadTest/RecordingCardLibrary.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <thread>

using playout::fakes::CardCall;
using playout::fakes::Num;
using playout::fakes::RecordingCardLibrary;

namespace {

// Besides the listed codes, the pairs cover the gaps: ids 900 and 0 fall back to channel 0, source
// codes 3, 6 and 32 to "SDI", and mode 77 to the same name as mode 30. The nullopt entry expects
// an empty text.
TEST(PeekfeedRules, ChannelsSourcesAndStandards)
{
    const std::pair<long, int> channels[] = {{500, 0}, {600, 1}, {700, 2}, {800, 3}, {900, 0}, {0, 0}};
    for (const auto& [id, index] : channels)
        EXPECT_EQ(peekfeed::CaptureIndex(id), index) << id;
    const std::pair<int, const char*> sources[] = {{0, "CVBS"}, {3, "SDI"}, {4, "SDI"}, {6, "SDI"},
                                                  {16, "CSBS 2"}, {17, "SDI 2"}, {18, "ASI 2"}, {32, "SDI"}};
    for (const auto& [code, name] : sources)
        EXPECT_EQ(peekfeed::SourceName(code), QString::fromUtf8(name)) << code;
    const std::pair<std::optional<unsigned>, const char*> standards[] = {
        {0u, "NTSC"}, {1u, "PAL"}, {30u, "1920*1080i 50hz"}, {31u, "1920*1080i 59.94hz"},
        {34u, "1920*1080p 50hz"}, {77u, "1920*1080i 50hz"}, {std::nullopt, ""}};
    for (const auto& [mode, name] : standards)
        EXPECT_EQ(peekfeed::StandardName(mode), QString::fromUtf8(name));
}

// Collects log lines in place of the host's own logging. The lists are locked because a started
// poller logs from its own thread.
class LogHost : public CDCBaseOutFrame {
public:
    using CDCBaseOutFrame::CDCBaseOutFrame;
    int LogWriteInfoW(std::uint32_t, const QString& tag, const QString& text) override
    {
        std::lock_guard lock(m_lock);
        lines << tag + QLatin1Char('|') + text;
        return 0;
    }
    int LogWriteWarningW(std::uint32_t, const QString&, const QString& text) override
    {
        std::lock_guard lock(m_lock);
        warnings << text;
        return 0;
    }
    std::mutex m_lock;
    QStringList lines;
    QStringList warnings;
};

struct PollerFixture : ::testing::Test {
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        host = std::make_unique<LogHost>(dir.path(), library);
        // Card 2, video channel 5 and source code 16. Card and channel differ from each other and
        // from the poller's index 1, so a swapped argument or a wrong channel entry shows up in
        // the expectations.
        host->m_captureChannels[1] = CaptureChannel{2, 5, 1, 16, 0};
        host->m_strRelayProgramName = QStringLiteral("Relay A");
        // The log state is static and outlives each test, so without this a second test would not
        // see an initial-state line.
        peekfeed::ResetStatusLog();
    }
    QTemporaryDir dir;
    std::shared_ptr<RecordingCardLibrary> library = std::make_shared<RecordingCardLibrary>();
    // Declared last and so destroyed first, before the temporary folder it was given.
    std::unique_ptr<LogHost> host;
};

// Calls Pass directly, so no thread runs and the empty delivery callback is not used. The out
// value 31 comes back as the video mode and is expected as "1920*1080i 59.94hz".
TEST_F(PollerFixture, AsksItsOwnInputInTheWrappersOrder)
{
    library->SetOutValue(31);
    library->SetResult("SYS_GetVideoInputStatus", 0);
    peekfeed::CStatusPoller poller(*host, 1, {});
    const peekfeed::PollTexts texts = poller.Pass();
    const auto calls = library->Calls();
    // ASSERT and not EXPECT, because the lines below index into the list.
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].function, "SYS_GetVideoInputStatus");
    EXPECT_EQ(calls[0].args[0], Num(2)) << "card";
    EXPECT_EQ(calls[0].args[2], Num(5)) << "video channel";
    // Here the out parameter comes first and the card second, while the status call has the card
    // first and the out parameter between card and channel.
    EXPECT_EQ(calls[1].function, "SYS_GetVideoMode");
    EXPECT_EQ(calls[1].args[1], Num(2)) << "card";
    EXPECT_EQ(calls[1].args[2], Num(5)) << "video channel";
    EXPECT_EQ(texts.programme, QStringLiteral("Relay A"));
    EXPECT_EQ(texts.source, QStringLiteral("CSBS 2"));
    EXPECT_EQ(texts.standard, QStringLiteral("1920*1080i 59.94hz"));

    // A mode that cannot be read shows no standard (never "NTSC") and is logged once.
    library->SetResult("SYS_GetVideoMode", 5);
    EXPECT_EQ(poller.Pass().standard, QString());
    EXPECT_EQ(poller.Pass().standard, QString());
    // Two failed reads give one warning. The flag behind it lasts for the process, so an earlier
    // test in the same run that made this read fail would use up the warning.
    EXPECT_EQ(host->warnings.size(), 1);
}

// Six passes by two pollers on one input give three lines. The first logs the initial locked
// state, the third the change to 0 and the fifth the change back to 1; the second, fourth and
// sixth find the state already recorded, whichever poller recorded it.
TEST_F(PollerFixture, TheModuleLogsTheFirstStateAndEachChangeOnce)
{
    peekfeed::CStatusPoller first(*host, 1, {});
    peekfeed::CStatusPoller second(*host, 1, {});
    const auto pass = [&](peekfeed::CStatusPoller& poller, unsigned status) {
        library->SetOutValue(status);
        poller.Pass();
    };
    pass(first, 1);
    pass(second, 1);
    pass(first, 0);
    pass(second, 0);
    pass(first, 1);
    pass(first, 1);
    EXPECT_EQ(host->lines, (QStringList{QStringLiteral("初始状态|已锁定"), QStringLiteral("状态变化|未锁定"),
                                        QStringLiteral("状态变化|已锁定")}));
}

TEST_F(PollerFixture, ClosingWakesASleepingPoller)
{
    // The pause injected: an hour, ended only by the stop token.
    std::mutex mutex;
    // Declared before the poller, so mutex and condition variable are still there when the
    // poller's destructor joins the thread.
    std::condition_variable_any cv;
    std::atomic<bool> sleeping{false};
    peekfeed::CStatusPoller poller(*host, 1, {}, [&](std::stop_token stop, std::chrono::milliseconds) {
        std::unique_lock lock(mutex);
        sleeping = true;
        // The predicate stays false, so a notification alone does not end the pause. A stop
        // requested before the wait begins ends it at once.
        cv.wait_for(lock, stop, std::chrono::hours(1), [] { return false; });
        return !stop.stop_requested();
    });
    poller.Start();
    // Waiting for the pause makes the count below certain: a stop during the first pass would
    // leave Passes at 0.
    while (!sleeping.load())
        std::this_thread::yield();
    poller.Stop();  // returns: the pause ended with the stop
    // The single pass was counted before its pause began, and the stop kept a second one from
    // starting.
    EXPECT_EQ(poller.Passes(), 1);
}

}  // namespace
