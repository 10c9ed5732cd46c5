// The host frame's start-up on the software card, its playout facade, the playlist watchdog, the
// play-control notifications and the release order of what start-up created.
#include "Corestead/frame/CDCBaseOutFrame.h"

#include "Corestead/playlist/BaseFrameMessages.h"
#include "Corestead/playlist/CCuefolioStorageObject.h"
#include "Corestead/switcher/CSwitcher.h"
#include "Corestead/card/ICardLibrary.h"
#include "Panes/MessageBox.h"
#include "Corestead/queue/NorvaleQueues.h"
#include "Corestead/control/PlayControlRecords.h"
#include "Corestead/control/CPlayControlObject.h"
#include "CoresteadTest/RecordingCardLibrary.h"
#include "Corestead/link/CImpulseDealer.h"
#include "Corestead/link/CNorvaleConsulter.h"
#include "Corestead/link/CNorvaleDispatcher.h"
#include "Corestead/link/CNorvaleSynchronizer.h"
#include "Corestead/link/CTcpServer.h"
#include "link/LinkNodeProcess.h"
#include "link/LinkTestSupport.h"
#include "control/PlayControlTestSupport.h"
#include "PlatformOs/TextCodec.h"
#include "Vexmira/VexmiraTest.h"

#include "AirvaneTest/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <functional>
#include <mutex>
#include <semaphore>
#include <thread>
#include <vector>

using namespace std::chrono_literals;
using playout::fakes::RecordingCardLibrary;

namespace {

struct Message {
    QString target;
    short id;
};

// The host program's frame in miniature: records message boxes and messages to the plug-ins.
class StartupFrame : public CDCBaseOutFrame {
public:
    using CDCBaseOutFrame::CDCBaseOutFrame;

    short SendMsg(const QString& target, short id, long wParam, long lParam) override
    {
        if (onSend)
            onSend(id);
        {
            std::lock_guard lock(m_lock);
            messages.push_back({target, id});
        }
        return CDCBaseOutFrame::SendMsg(target, id, wParam, lParam);
    }
    long OnMessageBox(const QString&, const QString& text, unsigned int) override
    {
        std::lock_guard lock(m_lock);
        boxes.append(text);
        return IDOK;
    }
    int CountSent(short id)
    {
        std::lock_guard lock(m_lock);
        int n = 0;
        for (const Message& m : messages)
            n += m.id == id && m.target == QStringLiteral("Cuefolio.dll") ? 1 : 0;
        return n;
    }
    QStringList Boxes()
    {
        std::lock_guard lock(m_lock);
        return boxes;
    }

    std::function<void(short)> onSend;
    std::mutex m_lock;
    std::vector<Message> messages;
    QStringList boxes;
};

// A play-control server that keeps what the frame sends.
class FakePlayControl final : public IPlayControlServer {
public:
    explicit FakePlayControl(std::vector<std::string>* releaseLog = nullptr) : m_releaseLog(releaseLog) {}
    ~FakePlayControl() override
    {
        if (m_releaseLog != nullptr)
            m_releaseLog->push_back("playcontrol");
    }
    void SendPlayProgramInfo(const char* data) override { onAir.emplace_back(data, data + playout::kOnAirRecordBytes); }
    void SendWaitProgramInfo(const char* data) override { waiting.emplace_back(data, data + playout::kWaitingRecordBytes); }
    void SendLoopState(int loop) override { loops.push_back(loop); }
    bool StopServer() override
    {
        ++stops;
        return true;
    }

    std::vector<std::string> onAir;
    std::vector<std::string> waiting;
    std::vector<int> loops;
    int stops = 0;

private:
    std::vector<std::string>* m_releaseLog;
};

struct ConfigValues {
    int runMode = 3;
    int cardNumber = 0;
    int videoChannel = 3;
    int captureChannel = 255;
};

class FrameStartupTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(VexmiraTest_Reset(), 0);
        for (const char* name : {"Lexipan.lang", "Lexipat.lang", "Lexipen.lang"})
            std::filesystem::copy_file(std::filesystem::path(AIRVANE_SOURCE_DIR) / "data" / name, m_dir / name,
                                       std::filesystem::copy_options::overwrite_existing);
        WriteConfig({});
    }
    void TearDown() override { VexmiraTest_Reset(); }

    QString Folder() const { return QString::fromStdString(m_dir.Path().string()); }

    void WriteConfig(const ConfigValues& v, const std::string& extra = {})
    {
        std::string cfg = "<Airvane>\n";
        auto add = [&](const char* key, const std::string& value) {
            cfg += std::string("<") + key + " value=\"" + value + "\"/>\n";
        };
        add("RunMode", std::to_string(v.runMode));
        add("RootDirectory", (m_dir / "root").string());
        add("PlayoutCardNumber1", std::to_string(v.cardNumber));
        add("PlayoutVideoChannel1", std::to_string(v.videoChannel));
        add("PlayoutAudioChannel1", "2");
        add("PlayoutAudioVolumn", "200");
        add("CaptureChannelNumber", std::to_string(v.captureChannel));
        for (int i = 1; i <= 4; ++i) {
            const std::string n = std::to_string(i);
            static const int kVideo[] = {0, 1, 2, 4};
            add(("CaptureCardNumber" + n).c_str(), "0");
            add(("CaptureVideoChannel" + n).c_str(), std::to_string(kVideo[i - 1]));
            add(("CaptureAudioChannel" + n).c_str(), std::to_string(i == 4 ? 3 : i - 1));
            add(("CaptureVideoSource" + n).c_str(), "4");
            add(("CaptureAudioSource" + n).c_str(), "1");
        }
        add("SwitcherModule", "Others");
        add("ComNumber", "1");
        // Start-up serves play-control clients unless a hook replaces the server: never on the
        // product's port in a test.
        m_playControlPort = playcontrol_test::FreeLoopbackPort();
        add("PlayControlPort", std::to_string(m_playControlPort));
        cfg += "<SwitcherController>\n<SC1 enabled=\"1\" name=\"a\" input=\"2\" output=\"1\"/>\n"
               "<SC2 enabled=\"0\" name=\"b\" input=\"3\" output=\"1\"/>\n</SwitcherController>\n";
        cfg += "<CaptureSourceController>\n<CSC1 enabled=\"1\" name=\"c1\" channel=\"0\" video=\"4\" audio=\"1\"/>\n"
               "<CSC2 enabled=\"1\" name=\"c2\" channel=\"1\" video=\"0\" audio=\"2\"/>\n"
               "<CSC3 enabled=\"0\" name=\"c3\" channel=\"2\" video=\"4\" audio=\"1\"/>\n</CaptureSourceController>\n";
        cfg += extra;
        cfg += "</Airvane>\n";
        airvane_test::WriteFileBytes(m_dir / "Airvane.cfg", cfg);
    }

    static bool AProgramChannelCanOpen()
    {
        MEIDA_PROGRAM_INFO info{};
        info.nVideoMode = 30;
        info.nVideoChannel = 3;
        info.nAudioChannel = 2;
        void* handle = nullptr;
        if (Norvale_PLAY_OpenProgramChannel(info, &handle) != 0)
            return false;
        Norvale_PLAY_CloseProgramChannel(handle);
        return true;
    }

    airvane_test::TempDir m_dir;
    int m_playControlPort = 0;
};

// ---- Initial ------------------------------------------------------------------------------------

enum class CardSetup { SoftwareCard, NoCard, ChannelTaken };

struct InitialCase {
    const char* name;
    CardSetup card;
    ConfigValues config;
    int expectedResult;
    int expectedBoxText;  // index into m_strText, -1 for no box
    bool channelOpen;
    bool watchdog;
    int consultResult;
};

class InitialOutcome : public FrameStartupTest, public ::testing::WithParamInterface<InitialCase> {};

TEST_P(InitialOutcome, EndsAsTheCardAndTheRunModeSay)
{
    const InitialCase& c = GetParam();
    WriteConfig(c.config);
    std::shared_ptr<playout::ICardLibrary> library;
    if (c.card == CardSetup::NoCard) {
        auto fake = std::make_shared<RecordingCardLibrary>();
        fake->SetCardList(VXTOTEL_PROPERTY{});
        library = fake;
    }
    void* taken = nullptr;
    if (c.card == CardSetup::ChannelTaken) {
        MEIDA_PROGRAM_INFO info{};
        info.nVideoMode = 30;
        info.nVideoChannel = 3;
        info.nAudioChannel = 2;
        ASSERT_EQ(Norvale_PLAY_OpenProgramChannel(info, &taken), 0);
    }
    {
        StartupFrame frame(Folder(), library);
        auto control = std::make_unique<FakePlayControl>();
        playout::FrameStartupHooks hooks;
        hooks.sleep = [](std::chrono::milliseconds) {};
        hooks.createPlayControl = [](CDCBaseOutFrame&) { return std::make_unique<FakePlayControl>(); };
        frame.SetStartupHooks(std::move(hooks));
        frame.SetCuefolioTimerPacer([](std::stop_token stop) {
            std::this_thread::sleep_for(1ms);
            return !stop.stop_requested();
        });

        EXPECT_EQ(frame.Initial(), c.expectedResult);
        if (c.expectedBoxText >= 0) {
            ASSERT_FALSE(frame.m_strText[static_cast<std::size_t>(c.expectedBoxText)].isEmpty());
            EXPECT_EQ(frame.Boxes(), QStringList{frame.m_strText[static_cast<std::size_t>(c.expectedBoxText)]});
        } else {
            EXPECT_TRUE(frame.Boxes().isEmpty()) << frame.Boxes().join(u';').toStdString();
        }
        EXPECT_EQ(frame.m_hProgramChannel != nullptr, c.channelOpen);
        EXPECT_EQ(frame.m_card.GetProgramChannelHandle(), frame.m_hProgramChannel);
        EXPECT_EQ(frame.m_hEndOfFileEvent != nullptr, c.channelOpen);
        EXPECT_EQ(frame.IsCuefolioTimerThreadRunning(), c.watchdog);
        if (c.expectedResult == 1) {
            EXPECT_NE(frame.m_pStorage, nullptr);
            EXPECT_NE(frame.m_pSwitcher, nullptr);
            EXPECT_NE(frame.m_pPlayControl, nullptr);
            EXPECT_NE(frame.m_pLogger, nullptr);
            EXPECT_EQ(frame.m_consultResult.Read(), c.consultResult);
            EXPECT_EQ(frame.m_consultResult.event, playout::GetLinkEvent(playout::LinkEventId::ConsultResult));
            EXPECT_TRUE(std::filesystem::exists(m_dir / "root" / "Log" / "Airvane.log"));
        } else {
            EXPECT_EQ(frame.m_pStorage, nullptr);
            EXPECT_EQ(frame.m_pPlayControl, nullptr);
        }
        // Only a playout machine that got as far as the watchdog makes the master/backup link.
        EXPECT_EQ(frame.m_pConsulter != nullptr, c.watchdog);
        EXPECT_EQ(frame.m_pSynchronizer != nullptr, c.watchdog);
    }
    if (taken != nullptr) {
        EXPECT_EQ(Norvale_PLAY_CloseProgramChannel(taken), 0);
    }
    // Nothing of the frame's is left open on the card.
    EXPECT_TRUE(AProgramChannelCanOpen());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, InitialOutcome,
    ::testing::Values(
        InitialCase{"NoCard", CardSetup::NoCard, {}, -1, 16, false, false, 0},
        InitialCase{"VideoModeUnreadable", CardSetup::SoftwareCard, {3, 0, 7, 255}, -1, 15, false, false, 0},
        InitialCase{"ChannelNotOpened", CardSetup::ChannelTaken, {}, 1, 15, false, true, 0},
        InitialCase{"EditMachine", CardSetup::SoftwareCard, {0, 0, 3, 255}, 1, -1, true, false, 100},
        InitialCase{"EditStation2", CardSetup::SoftwareCard, {2, 0, 3, 255}, 1, -1, true, false, 100},
        InitialCase{"PlayoutMachine", CardSetup::SoftwareCard, {3, 0, 3, 255}, 1, -1, true, true, 0},
        InitialCase{"PlayoutWithTransportStream", CardSetup::SoftwareCard, {1, 0, 3, 255}, 1, -1, true, true, 0},
        InitialCase{"CardNumberPastTheListMeansTheLastCard", CardSetup::SoftwareCard, {3, 5, 3, 255}, 1, -1, true, true, 0},
        InitialCase{"NegativeCardNumberMeansTheLastCard", CardSetup::SoftwareCard, {3, -1, 3, 255}, 1, -1, true, true, 0},
        InitialCase{"WithCaptureChannel", CardSetup::SoftwareCard, {3, 0, 3, 1}, 1, -1, true, true, 0}),
    [](const ::testing::TestParamInfo<InitialCase>& info) { return std::string(info.param.name); });

TEST_F(FrameStartupTest, InitialSetsTheCardUpInTheStatedOrder)
{
    WriteConfig({3, 7, 3, 0});
    auto fake = std::make_shared<RecordingCardLibrary>();
    VXTOTEL_PROPERTY cards{};
    cards.nCardCount = 2;
    cards.cards[1].nCardType = 16;
    fake->SetCardList(cards);
    fake->SetOpenHandle(reinterpret_cast<void*>(0x1234));
    fake->SetOutValue(9);  // every source read differs from the configured ones
    {
        StartupFrame frame(Folder(), fake);
        playout::FrameStartupHooks hooks;
        std::vector<std::chrono::milliseconds> pauses;
        hooks.sleep = [&](std::chrono::milliseconds d) { pauses.push_back(d); };
        frame.SetStartupHooks(std::move(hooks));
        ASSERT_EQ(frame.Initial(), 1);
        EXPECT_EQ(frame.m_nPlayoutCardNumber, 7);  // the setting itself stays
        EXPECT_EQ(frame.m_bVirtualCard, 1);       // the last card is virtual
        EXPECT_EQ(frame.m_nVideoMode, 9);
        EXPECT_EQ(pauses, std::vector<std::chrono::milliseconds>{1000ms});

        std::vector<std::string> relays;
        std::vector<std::string> calls = fake->Functions();
        for (const auto& call : fake->Calls())
            if (call.function == "SYS_SetVideoRelayMode")
                relays.push_back(std::to_string(std::get<std::int64_t>(call.args[2])));
        EXPECT_EQ(relays, (std::vector<std::string>{"10", "11", "12", "0", "1", "20", "21", "10", "11", "12", "0", "1", "20", "21"}));
        auto position = [&](const std::string& f) {
            return std::find(calls.begin(), calls.end(), f) - calls.begin();
        };
        EXPECT_LT(position("SYS_SetVideoRelayMode"), position("SYS_GetVideoMode"));
        EXPECT_LT(position("SYS_GetVideoMode"), position("PLAY_OpenProgramChannel"));
        EXPECT_LT(position("PLAY_OpenProgramChannel"), position("PLAY_InitialEndOfFilePlaybackEvent"));
        EXPECT_LT(position("PLAY_InitialEndOfFilePlaybackEvent"), position("SYS_GetVideoSource"));
        EXPECT_LT(position("SYS_GetVideoSource"), position("PLAY_SetAudioVolumn"));
        EXPECT_LT(position("PLAY_SetAudioVolumn"), position("PLAY_SetSourceEventCallback"));
        EXPECT_EQ(fake->CallCount("PLAY_GetTsConfig"), 0u);  // RunMode 3 leaves the transport stream alone
        EXPECT_EQ(fake->CallCount("PLAY_DisableWindowRatioAutoAdjust"), 3u);
        // Capture channel 0 is selected, so overlay 288 follows the first capture-source row.
        EXPECT_EQ(frame.m_nCurCaptureSourceRow, 0);
        frame.StopCuefolioTimer();
        frame.UnLoad();
        EXPECT_EQ(frame.m_card.CloseProgramChannel(frame.m_hProgramChannel), 0);
    }
}

TEST_F(FrameStartupTest, TransportStreamFailuresEndInitialWithTheCardsCode)
{
    struct Case {
        const char* function;
        const char* text;
    };
    for (const Case& c : {Case{"PLAY_GetTsConfig", "Failded->GetConfigTS"}, Case{"PLAY_SetTsConfig", "Failded->SetConfigTS"}}) {
        WriteConfig({1, 0, 3, 255});
        auto fake = std::make_shared<RecordingCardLibrary>();
        VXTOTEL_PROPERTY cards{};
        cards.nCardCount = 1;
        fake->SetCardList(cards);
        fake->SetResult(c.function, 5);
        StartupFrame frame(Folder(), fake);
        EXPECT_EQ(frame.Initial(), 5) << c.function;
        EXPECT_EQ(frame.Boxes(), QStringList{QString::fromLatin1(c.text)});
        EXPECT_EQ(fake->CallCount("PLAY_OpenProgramChannel"), 0u);
    }
}

// ---- Full start-up and shutdown -------------------------------------------------------------------

std::vector<std::string> g_released;

TEST_F(FrameStartupTest, FullStartUpAndShutdownReleaseEverythingInOrder)
{
    g_released.clear();
    std::vector<std::string> released;
    {
        StartupFrame frame(Folder());
        playout::FrameStartupHooks hooks;
        hooks.sleep = [](std::chrono::milliseconds) {};
        static int logger = 0, consulter = 0, impulse = 0, dispatcher = 0, synchronizer = 0;
        hooks.createPlayLogger = [](CDCBaseOutFrame&) {
            return playout::HookOwned<CPlayLogger>(reinterpret_cast<CPlayLogger*>(&logger),
                                                   [](CPlayLogger*) { g_released.push_back("playlogger"); });
        };
        hooks.createLinkObjects = [](CDCBaseOutFrame& f) {
            // The link records are set up before the link objects are made.
            EXPECT_EQ(f.m_linkStates[0].event, playout::GetLinkEvent(playout::LinkEventId::Connection));
            EXPECT_EQ(f.m_linkStates[1].event, playout::GetLinkEvent(playout::LinkEventId::TimeOut));
            EXPECT_EQ(f.m_linkStates[3].event, playout::GetLinkEvent(playout::LinkEventId::LinkAlive));
            playout::LinkObjects link;
            link.consulter = playout::HookOwned<CNorvaleConsulter>(reinterpret_cast<CNorvaleConsulter*>(&consulter),
                                                                   [](CNorvaleConsulter*) { g_released.push_back("consulter"); });
            link.impulseDealer = playout::HookOwned<CImpulseDealer>(reinterpret_cast<CImpulseDealer*>(&impulse),
                                                                    [](CImpulseDealer*) { g_released.push_back("impulse"); });
            link.dispatcher = playout::HookOwned<CNorvaleDispatcher>(reinterpret_cast<CNorvaleDispatcher*>(&dispatcher),
                                                                     [](CNorvaleDispatcher*) {
                                                                         // The queues' events still exist.
                                                                         EXPECT_NE(playout::GetLinkEvent(playout::LinkEventId::Connection), nullptr);
                                                                         g_released.push_back("dispatcher");
                                                                     });
            link.synchronizer = playout::HookOwned<CNorvaleSynchronizer>(
                reinterpret_cast<CNorvaleSynchronizer*>(&synchronizer), [](CNorvaleSynchronizer*) { g_released.push_back("synchronizer"); });
            link.ip = [] { return std::string("10.0.0.2"); };
            link.port = [] { return std::string("6100"); };
            return link;
        };
        hooks.createPlayControl = [](CDCBaseOutFrame&) { return std::make_unique<FakePlayControl>(&g_released); };
        frame.SetStartupHooks(std::move(hooks));

        ASSERT_EQ(frame.Initial(), 1);
        EXPECT_NE(frame.m_pPlayLogger, nullptr);
        EXPECT_NE(frame.m_pSynchronizer, nullptr);
        EXPECT_EQ(frame.GetIP(), "10.0.0.2");
        EXPECT_EQ(frame.GetPort(), "6100");
        EXPECT_EQ(frame.GetDelay(), 0);
        EXPECT_TRUE(frame.IsCuefolioTimerThreadRunning());
        EXPECT_TRUE(frame.m_pStorage->InsertItem(*std::make_unique<ItemInfo>()));

        // The host program's shutdown: the watchdog, the plug-ins (and the play-control server), the channel.
        frame.StopCuefolioTimer();
        EXPECT_FALSE(frame.IsCuefolioTimerThreadRunning());
        frame.UnLoad();
        EXPECT_EQ(static_cast<FakePlayControl*>(frame.m_pPlayControl.get())->stops, 1);
        EXPECT_EQ(frame.m_card.CloseProgramChannel(frame.m_hProgramChannel), 0);
        EXPECT_EQ(frame.m_card.GetProgramChannelHandle(), nullptr);
    }
    EXPECT_EQ(g_released, (std::vector<std::string>{"playlogger", "consulter", "impulse", "dispatcher", "synchronizer",
                                                    "playcontrol"}));
    EXPECT_EQ(playout::GetLinkEvent(playout::LinkEventId::Connection), nullptr);
    EXPECT_TRUE(AProgramChannelCanOpen());
}

TEST_F(FrameStartupTest, AFrameDestroyedWithoutTheHostsShutdownStopsItsThreadsAndClosesTheChannel)
{
    {
        StartupFrame frame(Folder());
        playout::FrameStartupHooks hooks;
        hooks.sleep = [](std::chrono::milliseconds) {};
        frame.SetStartupHooks(std::move(hooks));
        ASSERT_EQ(frame.Initial(), 1);
        EXPECT_TRUE(frame.IsCuefolioTimerThreadRunning());
    }
    EXPECT_TRUE(AProgramChannelCanOpen());
}

std::size_t ThreadCount()
{
    std::size_t count = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/task"))
        ++count;
    return count;
}

TEST_F(FrameStartupTest, WithoutHooksThePlayoutMachineMakesItsRealLinkAndStopsEveryThreadAtTheEnd)
{
    const unsigned short port = link_test::FreePort({"127.0.0.1"});
    ASSERT_NE(port, 0);
    WriteConfig({}, "<SynchPort value=\"" + std::to_string(port) + "\"/>\n<PlayServer2Ip value=\"127.0.0.2\"/>\n");
    const std::size_t threadsBefore = ThreadCount();
    {
        StartupFrame frame(Folder());
        playout::FrameStartupHooks hooks;
        hooks.sleep = [](std::chrono::milliseconds) {};
        frame.SetStartupHooks(std::move(hooks));
        ASSERT_EQ(frame.Initial(), 1);
        ASSERT_NE(frame.m_pConsulter, nullptr);
        ASSERT_NE(frame.m_pImpulseDealer, nullptr);
        ASSERT_NE(frame.m_pDispatcher, nullptr);
        ASSERT_NE(frame.m_pSynchronizer, nullptr);
        EXPECT_EQ(frame.GetPort(), std::to_string(port));
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!frame.m_pSynchronizer->GetServer().IsListening() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        EXPECT_TRUE(frame.m_pSynchronizer->GetServer().IsListening());
        ItemInfo item;
        EXPECT_TRUE(frame.m_pStorage->InsertItem(item));
    }
    // Nothing the start-up made outlives the frame: the link's, the watchdog's and the card's threads
    // are joined, the queues are gone and the channel is free again.
    EXPECT_EQ(ThreadCount(), threadsBefore);
    EXPECT_EQ(playout::GetLinkEvent(playout::LinkEventId::Connection), nullptr);
    EXPECT_TRUE(AProgramChannelCanOpen());
}

// The store that start-up makes carries the play clock and the on-air time code to the partner: a
// link node process started after the frame becomes the backup and learns both from it.
TEST_F(FrameStartupTest, AMasterStartedThroughInitialSendsItsPlayClockAndTimeStampsToTheBackup)
{
    const unsigned short port = link_test::FreePort({"127.0.0.2", "127.0.0.3"});
    ASSERT_NE(port, 0);
    WriteConfig({1}, "<SynchPort value=\"" + std::to_string(port) + "\"/>\n<PlayServer2Ip value=\"127.0.0.3\"/>\n");
    StartupFrame frame(Folder());
    playout::FrameStartupHooks hooks;
    hooks.sleep = [](std::chrono::milliseconds) {};
    // Both machines run on this one: the frame's link binds its own loopback address, as the node's
    // does; everything else is what start-up makes by itself.
    hooks.createLinkObjects = [port](CDCBaseOutFrame& f) {
        const playout::NorvaleLinkSettings settings = link_test::Settings("127.0.0.2", "127.0.0.3", port);
        playout::LinkObjects objects;
        auto own = [](auto object) {
            using T = typename decltype(object)::element_type;
            return playout::HookOwned<T>(object.release(), [](T* p) { delete p; });
        };
        objects.consulter = own(std::make_unique<CNorvaleConsulter>(&f.m_linkStates[3], &f.m_consultResult));
        objects.impulseDealer =
            own(std::make_unique<CImpulseDealer>(&f.m_linkStates[0], &f.m_linkStates[1], &f.m_linkStates[3]));
        objects.dispatcher = own(std::make_unique<CNorvaleDispatcher>());
        auto synchronizer = std::make_unique<CNorvaleSynchronizer>(settings, &f.m_linkStates[0], &f.m_linkStates[1]);
        CNorvaleSynchronizer* link = synchronizer.get();
        objects.synchronizer = own(std::move(synchronizer));
        objects.ip = [link] { return link->GetIP(); };
        objects.port = [link] { return link->GetPort(); };
        return objects;
    };
    frame.SetStartupHooks(std::move(hooks));
    ASSERT_EQ(frame.Initial(), 1);
    ASSERT_NE(frame.m_pSynchronizer, nullptr);
    ASSERT_TRUE(link_test::WaitFor([&] { return frame.m_pSynchronizer->GetServer().IsListening(); }));
    // The frame has run longer, so it becomes the master.
    std::this_thread::sleep_for(200ms);
    link_test::NodeProcess node("127.0.0.3", "127.0.0.2", port);
    ASSERT_TRUE(node.Ready()) << node.FirstLine();
    ASSERT_TRUE(link_test::WaitFor([&] { return frame.m_pStorage->GetConsultResult() == 2 && node.Role() == 3; }))
        << "frame " << frame.m_pStorage->GetConsultResult() << ", node " << node.Role();

    frame.m_pStorage->SetTimeStamp(0x0a00001b, 1, 1, 2);
    EXPECT_TRUE(link_test::WaitFor([&] { return node.Ask("gettimestamp") == "timestamp 2 167772418"; }))
        << node.Ask("gettimestamp");
    std::string clock;
    EXPECT_TRUE(link_test::WaitFor([&] {
        clock = node.Ask("playclock");
        std::istringstream in(clock);
        std::string word;
        std::int64_t played = 0, now = 0;
        in >> word >> played >> now;
        return std::llabs(played - now) < 10'000'000;
    })) << clock;
    EXPECT_EQ(node.Quit(), 0);
}

TEST_F(FrameStartupTest, WithoutAHookStartUpServesPlayControlClientsOnTheConfiguredPort)
{
    WriteConfig({0, 0, 3, 255}, "<CuefolioLoop value=\"1\"/>\n");
    {
        StartupFrame frame(Folder());
        playout::FrameStartupHooks hooks;
        hooks.sleep = [](std::chrono::milliseconds) {};
        frame.SetStartupHooks(std::move(hooks));
        ASSERT_EQ(frame.Initial(), 1);
        auto* server = dynamic_cast<CPlayControlObject*>(frame.m_pPlayControl.get());
        ASSERT_NE(server, nullptr);
        ASSERT_TRUE(server->IsListening()) << "port " << m_playControlPort << " was taken meanwhile";
        EXPECT_EQ(server->GetListenPort(), m_playControlPort);
        // The allow-list in force is the configuration's default: this machine only.
        EXPECT_EQ(server->GetAllowList(), (std::vector<QString>{QStringLiteral("127.0.0.1"), QStringLiteral("::1")}));

        playcontrol_test::ControlClient client(m_playControlPort);
        ASSERT_TRUE(client.WaitMessages(1));
        EXPECT_EQ(client.Types(), std::vector<int>{PLAYCONTROL_LOOP_STATE});
        EXPECT_EQ(client.Messages()[0].data, playcontrol_test::Le32(1));
        // The playlist was asked for the waiting program (it is not loaded here, so nothing answers).
        EXPECT_TRUE(playcontrol_test::Eventually([&] {
            std::lock_guard lock(frame.m_lock);
            return std::count_if(frame.messages.begin(), frame.messages.end(), [](const Message& m) {
                       return m.id == PLAYCONTROL_GET_WAITING && m.target == kCuefolioSysName;
                   }) == 1;
        }));
        frame.UpdateLoopState(0);
        ASSERT_TRUE(client.WaitMessages(2));
        EXPECT_EQ(client.Messages()[1].data, playcontrol_test::Le32(0));

        // The host's shutdown stops it; the client hears the end.
        frame.UnLoad();
        EXPECT_FALSE(server->IsListening());
        EXPECT_TRUE(client.WaitDisconnected());
        EXPECT_EQ(frame.m_card.CloseProgramChannel(frame.m_hProgramChannel), 0);
    }
    EXPECT_TRUE(AProgramChannelCanOpen());
}

// ---- Facade ---------------------------------------------------------------------------------------

class FacadeTest : public FrameStartupTest {
protected:
    void SetUp() override
    {
        FrameStartupTest::SetUp();
        m_fake = std::make_shared<RecordingCardLibrary>();
        m_frame = std::make_unique<StartupFrame>(Folder(), m_fake);
        m_frame->m_card.SetProgramChannelHandle(reinterpret_cast<void*>(0x55));
        playout::FrameStartupHooks hooks;
        hooks.sleep = [this](std::chrono::milliseconds d) { m_pauses.push_back(d); };
        m_frame->SetStartupHooks(std::move(hooks));
    }
    void TearDown() override
    {
        m_frame->m_card.SetProgramChannelHandle(nullptr);
        m_frame.reset();
        FrameStartupTest::TearDown();
    }
    std::shared_ptr<RecordingCardLibrary> m_fake;
    std::unique_ptr<StartupFrame> m_frame;
    std::vector<std::chrono::milliseconds> m_pauses;
};

TEST_F(FacadeTest, CaptureSourceRowsAreCheckedBeforeAnythingChanges)
{
    struct Case {
        unsigned row;
        int expected;
        std::size_t cardCalls;
    };
    // Row 2 is disabled, row 7 and a huge row are outside the table.
    for (const Case& c : {Case{2, 0, 0}, Case{7, 0, 0}, Case{0xFFFFFFFFu, 0, 0}}) {
        m_fake->ClearCalls();
        const auto before = m_frame->m_captureChannels;
        EXPECT_EQ(m_frame->CaptureSourceControl(c.row), c.expected) << c.row;
        EXPECT_EQ(m_fake->Calls().size(), c.cardCalls) << c.row;
        EXPECT_EQ(m_frame->m_nCurCaptureSourceRow, 255);
        EXPECT_EQ(before[1].videoSource, m_frame->m_captureChannels[1].videoSource);
    }
    // Row 1 selects capture channel 1 with video 0 and audio 2.
    m_fake->ClearCalls();
    EXPECT_EQ(m_frame->CaptureSourceControl(1), 1);
    EXPECT_EQ(m_fake->Functions(), (std::vector<std::string>{"SYS_SetVideoSource", "SYS_SetAudioSource", "PLAY_SetVideoOverlayMode"}));
    EXPECT_EQ(m_fake->Calls()[2].args[0], playout::fakes::Num(33));
    EXPECT_EQ(m_frame->m_captureChannels[1].videoSource, 0);
    EXPECT_EQ(m_frame->m_captureChannels[1].audioSource, 2);
    EXPECT_EQ(m_frame->m_nCaptureChannelNumber, 1);
    EXPECT_EQ(m_frame->m_curCapture.audioSource, 2);
    // The current row again: 1 without a card call.
    m_fake->ClearCalls();
    EXPECT_EQ(m_frame->CaptureSourceControl(1), 1);
    EXPECT_TRUE(m_fake->Calls().empty());
}

TEST_F(FacadeTest, EmergencySourceByType)
{
    struct Case {
        int type;
        int index;
        int expected;
        int overlay;  // -1: none
    };
    for (const Case& c : {Case{2, 0, 0, -1}, Case{1, 0, 1, 288}, Case{1, -1, 0, -1}, Case{0, 1, 1, -1}}) {
        m_frame->m_nCurCaptureSourceRow = 255;
        m_frame->m_nEmergencySourceType = c.type;
        m_frame->m_nEmergencySourceIndex = c.index;
        m_fake->ClearCalls();
        EXPECT_EQ(m_frame->EmergencySourceSwitch(), c.expected) << c.type << "/" << c.index;
        const auto calls = m_fake->Calls();
        if (c.overlay < 0) {
            EXPECT_EQ(m_fake->CallCount("PLAY_SetVideoOverlayMode"), 0u);
        } else {
            ASSERT_FALSE(calls.empty());
            EXPECT_EQ(calls.back().function, "PLAY_SetAudioPlayBackMode");
            EXPECT_EQ(m_fake->CallCount("PLAY_MediaStop"), 1u);
        }
        if (c.type == 2) {
            EXPECT_TRUE(calls.empty());
        }
    }
}

TEST_F(FacadeTest, SwitcherRowsOutsideTheTableOrDisabledSwitchNothing)
{
    EXPECT_EQ(m_frame->SwitcherControl(8), 0);
    EXPECT_EQ(m_frame->SwitcherControl(1), 0);  // disabled
    EXPECT_EQ(m_frame->SwitcherControl(0), 1);  // no driver yet: nothing sent, still applied
}

TEST_F(FacadeTest, PlayoutMediaWaitsThenPutsTheOutputBackOnTheDeck)
{
    EXPECT_EQ(m_frame->PlayoutMedia(), 1);
    EXPECT_EQ(m_pauses, std::vector<std::chrono::milliseconds>{200ms});
    EXPECT_EQ(m_fake->Functions(), (std::vector<std::string>{"PLAY_SetVideoOverlayMode", "PLAY_SetAudioPlayBackMode"}));
    EXPECT_EQ(m_fake->Calls()[0].args[0], playout::fakes::Num(18));
    EXPECT_EQ(m_fake->Calls()[1].args[0], playout::fakes::Num(1));
}

TEST_F(FacadeTest, ReplacingTheSwitcherKeepsADriverInUseAlive)
{
    m_frame->CreateSwitcher();
    std::shared_ptr<CSwitcher> inUse;
    {
        std::lock_guard lock(m_frame->m_csConfig);
        inUse = m_frame->m_pSwitcher;
    }
    ASSERT_NE(inUse, nullptr);
    {
        std::lock_guard lock(m_frame->m_csConfig);
        m_frame->m_nComNumber = 4;
    }
    m_frame->UpdateConfig();
    EXPECT_NE(m_frame->m_pSwitcher, inUse);
    EXPECT_EQ(m_frame->m_pSwitcher->GetComNumber(), 4);
    EXPECT_EQ(inUse->GetComNumber(), 1);  // still a live object
    // The same settings again keep the driver.
    const auto current = m_frame->m_pSwitcher;
    m_frame->UpdateConfig();
    EXPECT_EQ(m_frame->m_pSwitcher, current);
}

TEST(FrameVideoMode, SizesByMode)
{
    struct Case {
        int mode, width, height;
    };
    airvane_test::TempDir dir;
    CDCBaseOutFrame frame(QString::fromStdString(dir.Path().string()), std::make_shared<RecordingCardLibrary>());
    for (const Case& c : {Case{0, 720, 480}, Case{1, 720, 576}, Case{2, 1920, 1080}, Case{31, 1920, 1080}}) {
        frame.m_nVideoMode = c.mode;
        int w = 0, h = 0;
        frame.GetVideoMode(w, h);
        EXPECT_EQ(w, c.width) << c.mode;
        EXPECT_EQ(h, c.height) << c.mode;
    }
}

// ---- Watchdog -------------------------------------------------------------------------------------

TEST_F(FacadeTest, WatchdogTellsThePlaylistOnceAfterTheLimitIsPassed)
{
    m_frame->ResetCuefolioTimer(30000);
    for (int step = 1; step <= 150; ++step)
        m_frame->IncreaseCuefolioTimer();  // 30000 ms: not yet passed
    EXPECT_EQ(m_frame->CountSent(BASEFRAME_REFRESH_LIST), 0);
    EXPECT_FALSE(m_frame->IsCuefolioTimerTimeout());
    m_frame->IncreaseCuefolioTimer();  // 30200 ms
    EXPECT_EQ(m_frame->CountSent(BASEFRAME_REFRESH_LIST), 1);
    EXPECT_TRUE(m_frame->IsCuefolioTimerTimeout());
    for (int step = 0; step < 500; ++step)
        m_frame->IncreaseCuefolioTimer();
    EXPECT_EQ(m_frame->CountSent(BASEFRAME_REFRESH_LIST), 1);
    EXPECT_EQ(m_frame->GetCuefolioTimer(), 30200u);
    // Input re-arms it.
    m_frame->ResetCuefolioTimer(400);
    for (int step = 0; step < 3; ++step)
        m_frame->IncreaseCuefolioTimer();
    EXPECT_EQ(m_frame->CountSent(BASEFRAME_REFRESH_LIST), 2);
}

TEST_F(FacadeTest, WatchdogSendsWithoutHoldingItsLock)
{
    // The playlist's handling may wait for the GUI thread, which resets the watchdog on every input.
    std::atomic<bool> lockWasFree{false};
    m_frame->onSend = [&](short id) {
        if (id != BASEFRAME_REFRESH_LIST)
            return;
        std::thread gui([&] {
            if (m_frame->m_csCuefolioTimer.try_lock()) {
                lockWasFree = true;
                m_frame->m_csCuefolioTimer.unlock();
            }
        });
        gui.join();
    };
    m_frame->ResetCuefolioTimer(0);
    m_frame->IncreaseCuefolioTimer();
    EXPECT_TRUE(lockWasFree.load());
    m_frame->onSend = nullptr;
}

TEST_F(FacadeTest, WatchdogThreadRunsOnTheDrivenPaceAndStopsBeforeARestart)
{
    std::counting_semaphore<1000> steps(0);
    std::atomic<int> active{0};
    std::atomic<int> maxActive{0};
    m_frame->SetCuefolioTimerPacer([&](std::stop_token stop) {
        const int now = ++active;
        int seen = maxActive.load();
        while (now > seen && !maxActive.compare_exchange_weak(seen, now)) {
        }
        bool go = false;
        while (!stop.stop_requested() && !(go = steps.try_acquire_for(5ms))) {
        }
        --active;
        return go;
    });
    // Construction values: limit 10000 ms, so the 51st step (10200 ms) tells the playlist.
    m_frame->StartCuefolioTimer();
    steps.release(50);
    for (int wait = 0; wait < 2000 && m_frame->CountSent(BASEFRAME_REFRESH_LIST) == 0; ++wait)
        std::this_thread::sleep_for(5ms);
    EXPECT_EQ(m_frame->CountSent(BASEFRAME_REFRESH_LIST), 1);
    EXPECT_EQ(m_frame->GetCuefolioTimer(), 10200u);

    m_frame->StartCuefolioTimer();  // restarting stops and waits for the first thread
    m_frame->StartCuefolioTimer();
    EXPECT_EQ(maxActive.load(), 1);
    m_frame->StopCuefolioTimer();
    EXPECT_FALSE(m_frame->IsCuefolioTimerThreadRunning());
    EXPECT_EQ(active.load(), 0);
    m_frame->StopCuefolioTimer();  // twice is harmless
    EXPECT_EQ(m_frame->Uninitial(), 1);
}

// ---- Play-control notifications -------------------------------------------------------------------

TEST_F(FacadeTest, OnAirRecordsGoOutAtMostOnceASecond)
{
    struct Case {
        std::vector<int> gaps;  // ms before each call after the first
        std::size_t sends;
    };
    for (const Case& c : {Case{{500}, 1}, Case{{1001}, 2}, Case{{1000}, 1}, Case{{600, 600}, 2}, Case{{0, 2000, 999}, 2}}) {
        platform::ManualSteadyClock clock(std::chrono::milliseconds(0xFFFFFF00));  // across the 32-bit wrap
        StartupFrame frame(Folder(), m_fake);
        frame.SetSteadyClock(clock);
        auto server = std::make_unique<FakePlayControl>();
        FakePlayControl* sink = server.get();
        frame.m_pPlayControl = std::move(server);
        ProgramInfo info{7, QStringLiteral("News"), 0, 0x00010000, 0};
        frame.UpdatePlayProgramInfo(info, 1);
        for (int gap : c.gaps) {
            clock.Advance(std::chrono::milliseconds(gap));
            frame.UpdatePlayProgramInfo(info, 1);
        }
        EXPECT_EQ(sink->onAir.size(), c.sends);
    }
}

TEST_F(FacadeTest, NotificationsCarryTheByteExactRecords)
{
    EXPECT_NO_FATAL_FAILURE(m_frame->UpdateLoopState(1));  // no server: nothing happens
    auto server = std::make_unique<FakePlayControl>();
    FakePlayControl* sink = server.get();
    m_frame->m_pPlayControl = std::move(server);

    // 200 Chinese characters are 400 GBK bytes: the field keeps 127 whole characters (254 bytes).
    QString longName;
    for (int i = 0; i < 200; ++i)
        longName += QString::fromUtf8("节");
    ProgramInfo info{-2, longName, 0x01020304, 0x00102030, 3};
    m_frame->UpdatePlayProgramInfo(info, 0x0A0B0C0D);
    m_frame->UpdateWaitProgramInfo(ProgramInfo{5, QString::fromUtf8("新闻"), 0, 0, 0});
    m_frame->UpdateLoopState(5);

    ASSERT_EQ(sink->onAir.size(), 1u);
    const std::string& onAir = sink->onAir[0];
    ASSERT_EQ(onAir.size(), 268u);
    EXPECT_EQ(onAir.substr(0, 4), std::string("\xFE\xFF\xFF\xFF", 4));
    const std::string name = platform::ToAnsi(longName).value();
    EXPECT_EQ(onAir.substr(4, 254), name.substr(0, 254));
    EXPECT_EQ(onAir.substr(258, 2), std::string(2, '\0'));
    EXPECT_EQ(onAir.substr(260, 4), std::string("\x0D\x0C\x0B\x0A", 4));
    EXPECT_EQ(onAir.substr(264, 4), std::string("\x30\x20\x10\x00", 4));

    ASSERT_EQ(sink->waiting.size(), 1u);
    const std::string& waiting = sink->waiting[0];
    ASSERT_EQ(waiting.size(), 260u);
    EXPECT_EQ(waiting.substr(0, 4), std::string("\x05\x00\x00\x00", 4));
    EXPECT_EQ(waiting.substr(4, 5), std::string("\xD0\xC2\xCE\xC5\x00", 5));
    EXPECT_EQ(waiting.substr(9), std::string(251, '\0'));
    EXPECT_EQ(sink->loops, std::vector<int>{5});
}

TEST_F(FrameStartupTest, PlayControlAllowListDefaultsToLoopback)
{
    {
        StartupFrame frame(Folder(), std::make_shared<RecordingCardLibrary>());
        EXPECT_EQ(frame.GetPlayControlAllowList(), (QStringList{QStringLiteral("127.0.0.1"), QStringLiteral("::1")}));
    }
    WriteConfig({}, "<PlayControlAllow value=\"10.0.0.5, 10.0.0.6 *\"/>\n");
    StartupFrame frame(Folder(), std::make_shared<RecordingCardLibrary>());
    EXPECT_EQ(frame.GetPlayControlAllowList(),
              (QStringList{QStringLiteral("10.0.0.5"), QStringLiteral("10.0.0.6"), QStringLiteral("*")}));
}

TEST_F(FrameStartupTest, SwitcherTablesComeFromTheFramesOwnFolder)
{
    // The fixture's configuration names the table-driven model "Others".
    std::filesystem::create_directories(m_dir / "Switcher");
    airvane_test::WriteFileBytes(m_dir / "Switcher" / "Others.ini",
                                 "[IniVersion]\nVersion=1\n[SerialInfo]\nBaudRate=9600\nByteSize=8\nParity=0\n"
                                 "StopBits=0\nDelayTime=0\n[SwitcherInfo]\nSwitcherType=0\nInputChannelNum=8\n"
                                 "OutputChannelNum=4\n[Command]\nCmd0000=AA\n");
    StartupFrame frame(Folder(), std::make_shared<RecordingCardLibrary>());
    ASSERT_EQ(frame.CreateSwitcher(), 1);
    SwitcherInfo info;
    ASSERT_EQ(frame.m_pSwitcher->GetSwitcherInfo(info), 0);
    EXPECT_EQ(info.nInputCount, 8);
    EXPECT_EQ(info.nOutputCount, 4);
}

TEST_F(FrameStartupTest, SerialDeviceOverridesReachTheSwitcher)
{
    WriteConfig({}, "<SerialDevices><Port number=\"1\" device=\"/dev/ttyUSB3\"/><Port number=\"x\" device=\"/dev/a\"/>"
                    "<Port number=\"2\" device=\"relative\"/></SerialDevices>\n");
    StartupFrame frame(Folder(), std::make_shared<RecordingCardLibrary>());
    EXPECT_EQ(frame.GetSerialDeviceOverrides(), (playout::SerialDeviceMap{{1, "/dev/ttyUSB3"}}));
    EXPECT_EQ(frame.CreateSwitcher(), 1);
    ASSERT_NE(frame.m_pSwitcher, nullptr);
    EXPECT_EQ(frame.m_pSwitcher->GetComNumber(), 1);
}

}  // namespace
