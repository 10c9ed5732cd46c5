// The play-control server over loopback: real network-library clients (and raw sockets for peers of
// other addresses) speaking the packet format, a frame that records what reaches the playlist.
#include "Corestead/control/CPlayControlObject.h"

#include "CoresteadTest/RecordingCardLibrary.h"
#include "control/PlayControlTestSupport.h"

#include "AirvaneTest/TempDir.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

using namespace std::chrono_literals;
using playout::fakes::RecordingCardLibrary;

namespace {

using namespace playcontrol_test;

// ---- Fixture ----------------------------------------------------------------------------------

class PlayControlTest : public ::testing::Test {
protected:
    // Gives each test a configuration that admits 127.0.0.1. A test that needs other settings
    // writes the file again before it builds its frame.
    void SetUp() override { WriteConfig("<PlayControlAllow value=\"127.0.0.1\"/>"); }
    void TearDown() override
    {
        // The server's threads call into the frame: they stop before the frame goes.
        if (m_control != nullptr)
            m_control->StopServer();
        // Destroying the frame also destroys the control it owns, so m_control must not be used
        // after this line.
        m_frame.reset();
    }

    // Replaces the whole file, so the allow entry written by SetUp is gone unless extra repeats
    // it. The stored loop value starts at 0, which the loop tests build on: a first request with 1
    // counts as a change.
    void WriteConfig(const std::string& extra)
    {
        airvane_test::WriteFileBytes(m_dir / "Airvane.cfg", "<Airvane>\n<CuefolioLoop value=\"0\"/>\n" + extra + "\n</Airvane>\n");
    }

    // A frame with a play-control server of its own, not yet listening.
    void MakeFrame()
    {
        // The card is shared between the fixture and the frame, so a test can read the recorded
        // calls while the frame uses it.
        m_card = std::make_shared<RecordingCardLibrary>();
        // The frame gets the temporary directory as its path, the one in which WriteConfig has put
        // Airvane.cfg.
        m_frame = std::make_unique<ControlFrame>(QString::fromStdString(m_dir.Path().string()), m_card);
        auto control = std::make_unique<CPlayControlObject>(m_frame.get());
        // The raw pointer is taken before the move; afterwards the local unique_ptr is empty.
        m_control = control.get();
        m_frame->m_pPlayControl = std::move(control);
    }

    // Listens on 127.0.0.1 and a free port (another pick when one was taken meanwhile).
    void Start()
    {
        // A test that must prepare the frame first, for instance to set a hook or a flag before
        // the server's threads exist, calls MakeFrame itself; that frame is then kept.
        if (m_frame == nullptr)
            MakeFrame();
        // A port can be taken between the moment it is found free and the moment the server binds
        // it, so a failed start is tried again with a new pick. After five failures the loop just
        // ends, and the checks below report it.
        for (int attempt = 0; attempt < 5; ++attempt) {
            m_port = FreeLoopbackPort();
            if (m_control->SetPortAndIP(m_port, QStringLiteral("127.0.0.1")) == 1)
                break;
        }
        ASSERT_TRUE(m_control->IsListening());
        ASSERT_EQ(m_control->GetListenPort(), m_port);
    }

    // A client that connected and received its greeting (the waiting program and the loop state).
    std::unique_ptr<ControlClient> Connect(std::size_t messagesAlready = 0)
    {
        // Waiting for both greeting messages gives the tests a fixed starting point: what they
        // send afterwards comes behind the greeting in the client's list.
        auto client = std::make_unique<ControlClient>(m_port);
        // EXPECT rather than ASSERT, because the fatal form returns without a value and cannot be
        // used in a function that returns the client.
        EXPECT_TRUE(client->WaitConnected());
        EXPECT_TRUE(client->WaitMessages(messagesAlready + 2));
        return client;
    }

    // Declared first and therefore destroyed last: the directory outlives the frame that uses the
    // files in it.
    airvane_test::TempDir m_dir;
    std::shared_ptr<RecordingCardLibrary> m_card;
    std::unique_ptr<ControlFrame> m_frame;
    // TearDown calls through this pointer whenever it is not null, so a test that destroys the
    // control or the frame itself has to set it back to null.
    CPlayControlObject* m_control = nullptr;  // owned by the frame
    int m_port = 0;
};

// ---- Requests ---------------------------------------------------------------------------------

TEST_F(PlayControlTest, EachTransportRequestReachesThePlaylistWithItsIdAndThePeerIsLogged)
{
    // Pairs the request type a client sends with the id of the message the playlist must get for
    // it.
    struct Case {
        int request;
        short id;
    };
    const Case cases[] = {
        {PLAYCONTROL_REQ_FROM_BEGIN, PLAYCONTROL_PLAY_FROM_BEGIN},
        {PLAYCONTROL_REQ_PLAY, PLAYCONTROL_PLAY},
        {PLAYCONTROL_REQ_PAUSE, PLAYCONTROL_PAUSE},
        {PLAYCONTROL_REQ_EMERGENCY_PLAY, PLAYCONTROL_EMERGENCY_LIST_PLAY},
        {PLAYCONTROL_REQ_EMERGENCY_RETURN, PLAYCONTROL_EMERGENCY_LIST_RETURN},
    };
    Start();
    auto client = Connect();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.request);
        // Counted afresh for each request, since the lines of the earlier ones stay in the log.
        const int logsBefore = m_frame->CountLogs(QStringLiteral("from 127.0.0.1"));
        // No payload is looked at: an empty one and a stray one act alike.
        ASSERT_EQ(client->Send(c.request, {}), 1);
        // Waiting for the first message before sending the second keeps the two apart, so the
        // count of 2 below can only be reached through the stray payload.
        ASSERT_TRUE(m_frame->WaitSent(c.id));
        ASSERT_EQ(client->Send(c.request, {'x', 'y', 'z'}), 1);
        ASSERT_TRUE(m_frame->WaitSent(c.id, 2));
        // The log is read without a wait, which relies on the server logging the peer before it
        // passes the request on.
        EXPECT_EQ(m_frame->CountLogs(QStringLiteral("from 127.0.0.1")), logsBefore + 2);
    }
    // The whole history is checked, not just the awaited ids, so an extra or misplaced message
    // fails the test as well.
    std::vector<short> ids;
    for (const SentMessage& m : m_frame->Sent()) {
        EXPECT_EQ(m.target, kCuefolioSysName);
        EXPECT_EQ(m.wParam, 0);
        EXPECT_EQ(m.lParam, 0);
        ids.push_back(m.id);
    }
    // The list opens with the question for the waiting program, asked while the client was
    // greeted. Then each id comes twice, in the order of the cases. The numbers are written out so
    // that a changed constant shows up here instead of changing both sides of the comparison.
    EXPECT_EQ(ids, (std::vector<short>{PLAYCONTROL_GET_WAITING, 7040, 7040, 7044, 7044, 7045, 7045, 7041, 7041, 7042, 7042}));
}

// Clients repeat their loop state freely: the configuration file is rewritten only on a change.
TEST_F(PlayControlTest, ARepeatedLoopValueLeavesTheConfigurationFileAlone)
{
    Start();
    auto client = Connect();
    const auto cfg = m_dir / "Airvane.cfg";
    // Running total of loop messages. WaitSent is asked for this many, so it waits for the newest
    // one and is not satisfied by an earlier one.
    int sent = 0;
    // The file starts with 0, so this 1 is a change and must be saved.
    ASSERT_EQ(client->Send(PLAYCONTROL_LOOP_STATE, Le32(1)), 1);
    ASSERT_TRUE(m_frame->WaitSent(PLAYCONTROL_LOOP_PLAY, ++sent));
    ASSERT_TRUE(std::filesystem::exists(cfg));

    std::filesystem::remove(cfg);  // a rewrite would bring it back
    ASSERT_EQ(client->Send(PLAYCONTROL_LOOP_STATE, Le32(1)), 1);
    // The repeated value is still passed on to the playlist; it is just the saving that is
    // skipped.
    ASSERT_TRUE(m_frame->WaitSent(PLAYCONTROL_LOOP_PLAY, ++sent));
    EXPECT_FALSE(std::filesystem::exists(cfg));
    // A missing file could also come from an attempt to save that failed. No such log line means
    // that none was made and lost.
    EXPECT_EQ(m_frame->CountLogs(QStringLiteral("could not be saved")), 0);

    // Going from 1 back to 0 is a change again, so the removed file has to reappear with the new
    // value.
    ASSERT_EQ(client->Send(PLAYCONTROL_LOOP_STATE, Le32(0)), 1);
    ASSERT_TRUE(m_frame->WaitSent(PLAYCONTROL_LOOP_PLAY, ++sent));
    ASSERT_TRUE(std::filesystem::exists(cfg));
    EXPECT_NE(airvane_test::ReadFileBytes(cfg).find("<CuefolioLoop value=\"0\""), std::string::npos);
}

TEST_F(PlayControlTest, LoopRequestStoresTheValueAsSentAndPassesItOn)
{
    // The configuration keeps the number as sent, while the frame's flag holds just whether it is
    // nonzero: 5 and -1 both give true, 0 gives false.
    struct Case {
        std::int32_t value;
        bool flag;
    };
    Start();
    auto client = Connect();
    int sent = 0;
    // Each value differs from the one before it, starting from the 0 in the file, so each step has
    // to rewrite the configuration.
    for (const Case& c : {Case{5, true}, Case{0, false}, Case{-1, true}}) {
        SCOPED_TRACE(c.value);
        ASSERT_EQ(client->Send(PLAYCONTROL_LOOP_STATE, Le32(c.value)), 1);
        ASSERT_TRUE(m_frame->WaitSent(PLAYCONTROL_LOOP_PLAY, ++sent));
        const SentMessage last = m_frame->Sent().back();
        EXPECT_EQ(last.target, kCuefolioSysName);
        EXPECT_EQ(last.id, PLAYCONTROL_LOOP_PLAY);
        ASSERT_TRUE(last.pointedValue.has_value());
        // The playlist gets the number itself, 5 or -1, not the flag reduced to 1.
        EXPECT_EQ(*last.pointedValue, c.value);
        EXPECT_EQ(last.lParam, 0);
        {
            // The server's threads change the flag while handling requests, so the test reads it
            // under the frame's configuration lock.
            std::lock_guard lock(m_frame->m_csConfig);
            EXPECT_EQ(m_frame->m_bCuefolioLoop, c.flag);
        }
        EXPECT_EQ(m_frame->GetLongValue(QStringLiteral("CuefolioLoop"), QStringLiteral("value")), c.value);
        // Saved: the file on disk holds the value too.
        const std::string file = airvane_test::ReadFileBytes(m_dir / "Airvane.cfg");
        // The closing quote is part of the search text, so a 5 in the file is not confused with a
        // longer number such as 50.
        EXPECT_NE(file.find("<CuefolioLoop value=\"" + std::to_string(c.value) + "\""), std::string::npos) << file;
    }
}

TEST_F(PlayControlTest, ShortRequestsAreIgnoredWithALogLineAndNothingIsReadPastTheirEnd)
{
    // Called directly with buffers of exactly the request's size, so a read past the end is caught.
    struct Case {
        const char* name;
        int type;
        std::vector<char> payload;
    };
    // A loop request needs 4 bytes. A preview request needs 8: a 4-byte count and the first 4-byte
    // window number. The rows stop short of these, the last one by a single byte. The 3-byte loop
    // would read as 1 if the missing byte were taken as zero, so acting on it would show up as a
    // set flag.
    const Case cases[] = {
        {"loop without payload", PLAYCONTROL_LOOP_STATE, {}},
        {"loop of 3 bytes", PLAYCONTROL_LOOP_STATE, {1, 0, 0}},
        {"preview without payload", PLAYCONTROL_REQ_PREVIEW_WINDOWS, {}},
        {"preview with a count only", PLAYCONTROL_REQ_PREVIEW_WINDOWS, Le32(1)},
        {"preview of 7 bytes", PLAYCONTROL_REQ_PREVIEW_WINDOWS, {1, 0, 0, 0, 9, 0, 0}},
    };
    MakeFrame();
    // With a program channel set, a resolver that accepts any number and a listed local client,
    // nothing but the size of the payload is left to stop the preview requests.
    m_frame->m_card.SetProgramChannelHandle(reinterpret_cast<void*>(0x55));
    NV_FRAME_SINK sink{};
    m_control->SetPreviewWindowResolver([&sink](std::int32_t) { return &sink; });
    void* const handle = reinterpret_cast<void*>(0x1234);
    // The handle must be listed first, otherwise the requests would be dropped as those of an
    // unknown connection and the size checks would not be reached.
    ASSERT_TRUE(m_control->AddLinker(handle, QStringLiteral("127.0.0.1")));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int ignoredBefore = m_frame->CountLogs(QStringLiteral("ignored"));
        // An empty payload is passed as a null pointer with length 0, so the server has to look at
        // the length before it touches the data.
        std::unique_ptr<char[]> exact(c.payload.empty() ? nullptr : new char[c.payload.size()]);
        // memcpy must not be given a null pointer, even for zero bytes.
        if (!c.payload.empty())
            std::memcpy(exact.get(), c.payload.data(), c.payload.size());
        m_control->AnalyReceiveMsg(c.type, exact.get(), static_cast<int>(c.payload.size()), handle);
        // Exactly one line per request: a short request is reported, and reported once.
        EXPECT_EQ(m_frame->CountLogs(QStringLiteral("ignored")), ignoredBefore + 1);
    }
    // None of the possible effects may have happened: no message to the playlist, no call to the
    // card, no changed flag and no changed configuration value.
    EXPECT_TRUE(m_frame->Sent().empty());
    EXPECT_EQ(m_card->CallCount("PLAY_SetPlaybackPreview_Copy"), 0u);
    {
        std::lock_guard lock(m_frame->m_csConfig);
        EXPECT_FALSE(m_frame->m_bCuefolioLoop);
    }
    EXPECT_EQ(m_frame->GetLongValue(QStringLiteral("CuefolioLoop"), QStringLiteral("value")), 0);
    // The made-up channel handle is taken back before the frame is destroyed, so teardown does not
    // meet it.
    m_frame->m_card.SetProgramChannelHandle(nullptr);
}

TEST_F(PlayControlTest, ShortRequestOverTheWireLeavesTheServerServing)
{
    Start();
    auto client = Connect();
    ASSERT_EQ(client->Send(PLAYCONTROL_LOOP_STATE, {1, 0}), 1);
    ASSERT_EQ(client->Send(PLAYCONTROL_REQ_PREVIEW_WINDOWS, {}), 1);
    // This valid request marks the end of the two short ones. Requests of a client are handled in
    // order, so once it reaches the playlist both have been dealt with and the counts below can be
    // read without waiting.
    ASSERT_EQ(client->Send(PLAYCONTROL_REQ_PLAY, {}), 1);
    ASSERT_TRUE(m_frame->WaitSent(PLAYCONTROL_PLAY));
    EXPECT_EQ(m_frame->CountSent(PLAYCONTROL_LOOP_PLAY), 0);
    EXPECT_EQ(m_frame->CountLogs(QStringLiteral("ignored")), 2);
    // A malformed request costs the client nothing but that request: it stays connected and
    // listed.
    EXPECT_EQ(m_control->GetClientCount(), 1);
}

TEST_F(PlayControlTest, RequestsOfConnectionsTheServerNeverAcceptedAreIgnored)
{
    MakeFrame();
    // A made-up handle that was not passed to AddLinker, used purely as a key.
    void* const stranger = reinterpret_cast<void*>(0x999);
    for (int type : {PLAYCONTROL_REQ_FROM_BEGIN, PLAYCONTROL_REQ_PLAY, PLAYCONTROL_REQ_EMERGENCY_PLAY})
        m_control->AnalyReceiveMsg(type, nullptr, 0, stranger);
    // A complete, valid payload, so the unknown handle is the one reason left for ignoring it.
    const auto loop = Le32(1);
    m_control->AnalyReceiveMsg(PLAYCONTROL_LOOP_STATE, loop.data(), 4, stranger);
    m_control->AnalyReceiveMsg(PLAYCONTROL_REQ_PLAY, nullptr, 0, nullptr);
    EXPECT_TRUE(m_frame->Sent().empty());
    {
        std::lock_guard lock(m_frame->m_csConfig);
        EXPECT_FALSE(m_frame->m_bCuefolioLoop);
    }
    // A client that has left is still known for the requests it sent before it went.
    ASSERT_TRUE(m_control->AddLinker(stranger, QStringLiteral("127.0.0.1")));
    // The first removal succeeds and the second reports false, because the handle is no longer in
    // the list.
    ASSERT_TRUE(m_control->RemoveLinker(stranger));
    EXPECT_FALSE(m_control->RemoveLinker(stranger));
    // Requests are handled apart from connects and disconnects, so one can come up after its
    // sender was unlisted. It still counts, unlike those of a handle that was never listed.
    m_control->AnalyReceiveMsg(PLAYCONTROL_REQ_PAUSE, nullptr, 0, stranger);
    EXPECT_EQ(m_frame->CountSent(PLAYCONTROL_PAUSE), 1);
    EXPECT_FALSE(m_control->AddLinker(nullptr, QStringLiteral("127.0.0.1")));
    EXPECT_FALSE(m_control->RemoveLinker(nullptr));
}

// ---- Preview windows --------------------------------------------------------------------------

TEST_F(PlayControlTest, PreviewRequestOpensTheOutputCopyOnlyForALocalClientAndAKnownWindow)
{
    // Each row differs from a working request in one respect, such as the count, the window, the
    // resolver or the peer, so a failing row points at the rule that broke.
    struct Case {
        const char* name;
        const char* peer;
        std::vector<char> payload;
        bool withResolver;
        bool cardCalled;
    };
    const Case cases[] = {
        {"local client, known window", "127.0.0.1", Le32s({1, 77}), true, true},
        {"IPv6 loopback, further handles not read", "::1", Le32s({3, 77, 5, 6}), true, true},
        {"window count 0", "127.0.0.1", Le32s({0, 77}), true, false},
        {"negative window count", "127.0.0.1", Le32s({-2, 77}), true, false},
        {"window the program does not lend", "127.0.0.1", Le32s({1, 78}), true, false},
        {"no resolver: a number never becomes a pointer", "127.0.0.1", Le32s({1, 77}), false, false},
        {"client on another machine", "10.0.0.5", Le32s({1, 77}), true, false},
        {"IPv6 client on another machine", "fd00::5", Le32s({1, 77}), true, false},
    };
    MakeFrame();
    m_frame->m_card.SetProgramChannelHandle(reinterpret_cast<void*>(0x55));
    NV_FRAME_SINK sink{};
    // Each case gets a handle of its own. A removed handle stays known for late requests, so using
    // one again could mix the peer of an earlier case into a later one.
    std::uintptr_t next = 0x100;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_card->ClearCalls();
        // Collects the window numbers the server asks about, to show whether a lookup took place
        // at all and not just whether it failed.
        std::vector<std::int32_t> asked;
        if (c.withResolver)
            m_control->SetPreviewWindowResolver([&](std::int32_t window) {
                // Window 77 is the one the program lends. Any other number, such as 78, resolves
                // to null and must not reach the card.
                asked.push_back(window);
                return window == 77 ? &sink : nullptr;
            });
        else
            m_control->SetPreviewWindowResolver(nullptr);
        void* const handle = reinterpret_cast<void*>(next++);
        ASSERT_TRUE(m_control->AddLinker(handle, QString::fromLatin1(c.peer)));
        m_control->AnalyReceiveMsg(PLAYCONTROL_REQ_PREVIEW_WINDOWS, c.payload.data(), static_cast<int>(c.payload.size()), handle);
        // One call at most, even for the row that announces 3 windows: just the first handle is
        // used.
        ASSERT_EQ(m_card->CallCount("PLAY_SetPlaybackPreview_Copy"), c.cardCalled ? 1u : 0u);
        if (c.cardCalled) {
            const auto call = m_card->Calls().back();
            EXPECT_EQ(std::get<const void*>(call.args[0]), reinterpret_cast<void*>(0x55));
            // The recorder keeps the parameter block as raw bytes. Copying them into a local
            // structure allows the fields to be read whatever the alignment of the buffer.
            const auto& bytes = std::get<std::vector<unsigned char>>(call.args[1]);
            ASSERT_EQ(bytes.size(), sizeof(_PREVIDW_PARAM));
            _PREVIDW_PARAM param;
            std::memcpy(&param, bytes.data(), sizeof param);
            // The card receives the pointer returned by the resolver, not the 77 from the packet
            // turned into an address.
            EXPECT_EQ(param.hWnd, &sink);
            EXPECT_EQ(param.dwReserved, 0u);
            EXPECT_EQ(param.hAudioWnd, nullptr);
            EXPECT_EQ(param.bShowVideo, 1u);
            EXPECT_EQ(param.bShowAudio, 1u);
            EXPECT_EQ(param.nOffsetX, 0);
            EXPECT_EQ(param.nOffsetY, 0);
            EXPECT_EQ(param.crFrame, 0u);
            EXPECT_EQ(param.crBackground, 0x404040u);
            EXPECT_EQ(param.bAudioCardOutput, 0);
            // The line shows the count as it was sent, so the IPv6 row expects "WndNum:3,
            // WndHand[0] : 77" although one window is opened.
            EXPECT_TRUE(m_frame->WaitLog(QStringLiteral("WndNum:%1, WndHand[0] : 77").arg(playout::GetLittleEndian32(c.payload.data()))));
        }
        const bool remote = QString::fromLatin1(c.peer).startsWith(QStringLiteral("10.")) ||
                            QString::fromLatin1(c.peer).startsWith(QStringLiteral("fd00"));
        if (remote) {
            EXPECT_TRUE(asked.empty()) << "the window of a remote client is not even looked up";
        }
        // Unlists the client so that the next case starts with an empty list.
        ASSERT_TRUE(m_control->RemoveLinker(handle));
    }
    EXPECT_TRUE(m_frame->Sent().empty()) << "no preview request goes to the playlist";
    m_frame->m_card.SetProgramChannelHandle(nullptr);
}

TEST_F(PlayControlTest, PreviewWithWindowCountZeroOverTheWireDoesNothing)
{
    Start();
    NV_FRAME_SINK sink{};
    // The resolver runs on a thread of the server while the test reads the counter, hence the
    // atomic.
    std::atomic<int> asked{0};
    m_control->SetPreviewWindowResolver([&](std::int32_t) {
        ++asked;
        return &sink;
    });
    auto client = Connect();
    ASSERT_EQ(client->Send(PLAYCONTROL_REQ_PREVIEW_WINDOWS, Le32s({0, 77})), 1);
    ASSERT_EQ(client->Send(PLAYCONTROL_REQ_PAUSE, {}), 1);  // requests are handled in order
    ASSERT_TRUE(m_frame->WaitSent(PLAYCONTROL_PAUSE));
    EXPECT_EQ(asked.load(), 0);
    EXPECT_EQ(m_card->CallCount("PLAY_SetPlaybackPreview_Copy"), 0u);
    EXPECT_EQ(m_frame->CountLogs(QStringLiteral("WndNum")), 0);
    EXPECT_EQ(m_frame->Sent().size(), 2u);  // 7043 at the connection, then the pause
}

// ---- Clients: greeting, broadcasts, allow-list ------------------------------------------------

TEST_F(PlayControlTest, ANewClientHearsTheWaitingProgramAndTheLoopStateBeforeAnyOnAirRecord)
{
    WriteConfig("<PlayControlAllow value=\"127.0.0.1\"/>");
    MakeFrame();
    {
        // The flag is set directly, while the file still says 0. The greeting must therefore
        // report the frame's current state, which is the 1 expected below.
        std::lock_guard lock(m_frame->m_csConfig);
        m_frame->m_bCuefolioLoop = true;
    }
    // The engine's time-code thread sends an on-air record while the new client is being greeted.
    const playout::OnAirRecord onAir = playout::MakeOnAirRecord(ProgramInfo{7, QStringLiteral("Film"), 0, 0x01000000, 0}, 0x00000102);
    // The hook runs in the middle of a greeting, when the server asks for the waiting program, and
    // it waits for its thread to finish. SendPlayProgramInfo must therefore return while the
    // greeting is still open; if it waited for the end of the greeting, both would hang. It has to
    // be set before Start, as the server's threads call it.
    m_frame->onSend = [&](const SentMessage& m) {
        if (m.id == PLAYCONTROL_GET_WAITING)
            std::thread([&] { m_control->SendPlayProgramInfo(onAir.data()); }).join();
    };
    Start();
    auto client = Connect();
    // The record sent during the greeting follows it, before any later one.
    m_control->SendPlayProgramInfo(onAir.data());
    // Four messages: the two of the greeting, the record held back during it and the one sent just
    // now.
    ASSERT_TRUE(client->WaitMessages(4));
    const auto messages = client->Messages();
    ASSERT_EQ(client->Types(), (std::vector<int>{PLAYCONTROL_WAITING_INFO, PLAYCONTROL_LOOP_STATE, PLAYCONTROL_ONAIR_INFO,
                                                 PLAYCONTROL_ONAIR_INFO}));
    // Byte-exact payloads.
    const playout::WaitingRecord waiting = playout::MakeWaitingRecord(ProgramInfo{42, QStringLiteral("Evening news"), 0, 0, 0});
    EXPECT_EQ(messages[0].data, std::vector<char>(waiting.begin(), waiting.end()));
    EXPECT_EQ(messages[1].data, Le32(1));
    EXPECT_EQ(messages[2].data, std::vector<char>(onAir.begin(), onAir.end()));
    EXPECT_EQ(m_frame->CountSent(PLAYCONTROL_GET_WAITING), 1);
    EXPECT_TRUE(m_frame->WaitLog(QStringLiteral("client 127.0.0.1 connected")));
}

TEST_F(PlayControlTest, WithoutAnAnswerFromThePlaylistTheClientStillGetsTheLoopState)
{
    MakeFrame();
    m_frame->answerWaiting = false;
    Start();
    // Connect is not used here because it waits for two greeting messages, and without an answer
    // there is just one.
    auto client = std::make_unique<ControlClient>(m_port);
    ASSERT_TRUE(client->WaitMessages(1));
    EXPECT_EQ(client->Types(), std::vector<int>{PLAYCONTROL_LOOP_STATE});
    EXPECT_EQ(client->Messages()[0].data, Le32(0));
}

TEST_F(PlayControlTest, TwoClientsGetEveryRecordInOrder)
{
    Start();
    auto first = Connect();
    auto second = Connect();
    // The second one's greeting reached the first as well.
    ASSERT_TRUE(first->WaitMessages(4));
    EXPECT_EQ(m_control->GetClientCount(), 2);

    const playout::OnAirRecord onAir1 = playout::MakeOnAirRecord(ProgramInfo{1, QStringLiteral("One"), 0, 0x10, 0}, 0x01);
    const playout::OnAirRecord onAir2 = playout::MakeOnAirRecord(ProgramInfo{2, QStringLiteral("Two"), 0, 0x20, 0}, 0x02);
    const playout::WaitingRecord waiting = playout::MakeWaitingRecord(ProgramInfo{3, QString::fromUtf8("新闻"), 0, 0, 0});
    // Two routes are mixed on purpose: direct calls to the control and updates that go through the
    // frame. Both must end up in one common order for both clients.
    m_control->SendPlayProgramInfo(onAir1.data());
    m_frame->UpdateWaitProgramInfo(ProgramInfo{3, QString::fromUtf8("新闻"), 0, 0, 0});
    m_frame->UpdateLoopState(1);
    m_control->SendPlayProgramInfo(onAir2.data());
    m_control->SendLoopState(0);

    // The expected types and payloads run in parallel: entry i of one list belongs to entry i of
    // the other, in the order of the calls above.
    const std::vector<int> expectedTypes{PLAYCONTROL_ONAIR_INFO, PLAYCONTROL_WAITING_INFO, PLAYCONTROL_LOOP_STATE,
                                         PLAYCONTROL_ONAIR_INFO, PLAYCONTROL_LOOP_STATE};
    const std::vector<std::vector<char>> expectedData{std::vector<char>(onAir1.begin(), onAir1.end()),
                                                      std::vector<char>(waiting.begin(), waiting.end()), Le32(1),
                                                      std::vector<char>(onAir2.begin(), onAir2.end()), Le32(0)};
    for (auto* client : {first.get(), second.get()}) {
        // Skips what came before the records: 4 messages for the first client, 2 for the second.
        const std::size_t greeting = client == first.get() ? 4 : 2;
        ASSERT_TRUE(client->WaitMessages(greeting + expectedTypes.size()));
        const auto messages = client->Messages();
        // An exact count, so a record delivered twice fails the test even when the leading ones
        // match.
        ASSERT_EQ(messages.size(), greeting + expectedTypes.size());
        for (std::size_t i = 0; i < expectedTypes.size(); ++i) {
            EXPECT_EQ(messages[greeting + i].type, expectedTypes[i]) << i;
            EXPECT_EQ(messages[greeting + i].data, expectedData[i]) << i;
        }
    }
}

TEST_F(PlayControlTest, AllowListDecidesWhoIsServed)
{
    struct Case {
        const char* name;
        const char* setting;  // nullptr: no PlayControlAllow key
        const char* from;
        bool served;
        bool localServed;     // a client from 127.0.0.1 is served as well
    };
    // The rows also fix how the setting is read: commas and spaces both separate entries, a mapped
    // IPv6 address matches its plain IPv4 form, and a list without a usable entry admits nobody,
    // unlike a missing key, which admits the loopback default.
    const Case cases[] = {
        {"listed", "127.0.0.1", "127.0.0.1", true, true},
        {"not listed", "127.0.0.1", "127.0.0.2", false, true},
        {"every client", "*", "127.0.0.2", true, true},
        {"one of several", "10.0.0.9, 127.0.0.2 ::1", "127.0.0.2", true, false},
        {"default: this machine's loopback addresses only", nullptr, "127.0.0.3", false, true},
        {"default admits 127.0.0.1", nullptr, "127.0.0.1", true, true},
        {"IPv4 written as mapped IPv6", "::ffff:127.0.0.2", "127.0.0.2", true, false},
        {"nothing usable", "not-an-address", "127.0.0.1", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Written before the frame is built, and each case builds a new one, so no setting is
        // carried over from the row before.
        WriteConfig(c.setting == nullptr ? std::string() : std::string("<PlayControlAllow value=\"") + c.setting + "\"/>");
        MakeFrame();
        Start();
        auto peer = RawPeer::ConnectFrom(c.from, m_port);
        ASSERT_TRUE(peer);
        // A request right away: a refused peer's bytes are never read.
        ASSERT_TRUE(peer->SendMessage(PLAYCONTROL_REQ_EMERGENCY_PLAY, {}));
        if (c.served) {
            EXPECT_EQ(peer->NextMessageType(), PLAYCONTROL_WAITING_INFO);
            EXPECT_EQ(peer->NextMessageType(), PLAYCONTROL_LOOP_STATE);
            EXPECT_TRUE(m_frame->WaitSent(PLAYCONTROL_EMERGENCY_LIST_PLAY));
            EXPECT_TRUE(m_frame->WaitLog(QStringLiteral("from ") + QString::fromLatin1(c.from)));
            EXPECT_EQ(m_control->GetClientCount(), 1);
        } else {
            EXPECT_TRUE(peer->WaitClosed()) << "a refused peer is disconnected";
            EXPECT_TRUE(m_frame->WaitLog(QStringLiteral("client %1 refused").arg(QString::fromLatin1(c.from))));
            EXPECT_EQ(m_control->GetClientCount(), 0);
            // A refused peer is turned away before any greeting starts, so the playlist is not
            // even asked for the waiting program.
            EXPECT_EQ(m_frame->CountSent(PLAYCONTROL_GET_WAITING), 0);
            if (c.localServed) {
                // A served client afterwards: its request arrives, the refused one's never does.
                auto client = Connect();
                ASSERT_EQ(client->Send(PLAYCONTROL_REQ_PAUSE, {}), 1);
                ASSERT_TRUE(m_frame->WaitSent(PLAYCONTROL_PAUSE));
                EXPECT_EQ(m_frame->CountSent(PLAYCONTROL_EMERGENCY_LIST_PLAY), 0);
                EXPECT_EQ(m_frame->CountSent(PLAYCONTROL_GET_WAITING), 1) << "only the served client was greeted";
            }
        }
        peer.reset();
        // The same order as in TearDown: the server's threads end first, then the frame goes. The
        // pointer is cleared because it would otherwise refer to a destroyed control.
        m_control->StopServer();
        m_frame.reset();
        m_control = nullptr;
    }
}

// ---- Start, stop, threads ---------------------------------------------------------------------

TEST_F(PlayControlTest, PortBelowOneMeansTheDefaultPort)
{
    struct Case {
        int configured;
        int used;
    };
    MakeFrame();
    // 0, -1 and -7000 all fall back to 7000, so a negative number is not turned into its positive
    // counterpart. 1 is the lowest port taken as given.
    for (const Case& c : {Case{0, 7000}, Case{-1, 7000}, Case{-7000, 7000}, Case{1, 1}, Case{7100, 7100}}) {
        SCOPED_TRACE(c.configured);
        EXPECT_EQ(CPlayControlObject::ServerPortFor(c.configured), c.used);
        // An address that cannot be listened on: the port is chosen, nothing is bound, and the
        // failure is logged as the operator knows it.
        EXPECT_EQ(m_control->SetPortAndIP(c.configured, QStringLiteral("no-such-address")), 0);
        EXPECT_EQ(m_control->GetServerPort(), c.used);
        EXPECT_FALSE(m_control->IsListening());
    }
    // One failure line for each of the five ports tried.
    EXPECT_EQ(m_frame->CountLines(QString::fromUtf8("CPlayControlObject::SetPortAndIP\t服务器启动失败")), 5);
    // The text of a successful start is the beginning of the failure text. The count of 0 holds
    // because CountLines does not take the longer failure lines for it.
    EXPECT_EQ(m_frame->CountLines(QString::fromUtf8("CPlayControlObject::SetPortAndIP\t服务器启动")), 0);
}

// The frame's unload stops the server, which logs that once as any stop of it does.
TEST_F(PlayControlTest, TheFramesUnloadLogsTheStopAsTheServerDoes)
{
    Start();
    auto client = Connect();
    m_frame->UnLoad();
    EXPECT_FALSE(m_control->IsListening());
    // Once, although a client was connected and the frame, not the test, asked for the stop.
    EXPECT_EQ(m_frame->CountLines(QString::fromUtf8("CPlayControlObject::StopServer\t服务器断开所有连接")), 1);
    // The frame must not add a line of its own about the stop beside the one the server writes.
    EXPECT_EQ(m_frame->CountLogs(QString::fromUtf8("播控服务器")), 0);
}

TEST_F(PlayControlTest, StopServerDropsEveryClientAndTheServerCanStartAgain)
{
    Start();
    EXPECT_EQ(m_frame->CountLines(QString::fromUtf8("CPlayControlObject::SetPortAndIP\t服务器启动")), 1);
    auto first = Connect();
    auto second = Connect();
    ASSERT_EQ(m_control->GetClientCount(), 2);
    // The return value tells whether a listening server was stopped: true here, false for the
    // repeated call below.
    EXPECT_TRUE(m_control->StopServer());
    EXPECT_EQ(m_control->GetClientCount(), 0);
    EXPECT_FALSE(m_control->IsListening());
    EXPECT_TRUE(first->WaitDisconnected());
    EXPECT_TRUE(second->WaitDisconnected());
    EXPECT_FALSE(m_control->StopServer()) << "a second stop finds nothing listening";
    m_control->SendLoopState(1);  // to no one, harmlessly

    // The same port is used again, so the stop must have released it completely.
    ASSERT_EQ(m_control->SetPortAndIP(m_port, QStringLiteral("127.0.0.1")), 1);
    auto third = Connect();
    EXPECT_EQ(m_control->GetClientCount(), 1);

    // Starting a listening server again restarts it: the old clients go, new ones come.
    ASSERT_EQ(m_control->SetPortAndIP(m_port, QStringLiteral("127.0.0.1")), 1);
    EXPECT_TRUE(third->WaitDisconnected());
    auto fourth = Connect();
    EXPECT_EQ(m_control->GetClientCount(), 1);
    // Two lines: one from the explicit stop and one from the restart, which stops the running
    // server first. The second StopServer call found nothing to stop and logged nothing.
    EXPECT_EQ(m_frame->CountLines(QString::fromUtf8("CPlayControlObject::StopServer\t服务器断开所有连接")), 2);
}

// Counts the threads of this process. Linux keeps one entry per thread under /proc/self/task, so
// this works on that platform only.
int ThreadCount()
{
    int n = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/task"))
        ++n;
    return n;
}

TEST_F(PlayControlTest, DestructionWithClientsConnectedLeavesNoThreadRunning)
{
    MakeFrame();
    // Taken after the frame is built, so threads the frame may own are part of the baseline and
    // the difference comes from the server and its clients.
    const int before = ThreadCount();
    Start();
    {
        auto client = Connect();
        ASSERT_EQ(m_control->GetClientCount(), 1);
        EXPECT_GT(ThreadCount(), before);
        // The client goes on its own; the server is destroyed while it still lists a peer of its own.
    }
    auto raw = RawPeer::ConnectFrom("127.0.0.1", m_port);
    ASSERT_TRUE(raw);
    // Receiving the greeting proves that the server has accepted this peer, so the destruction
    // below really meets a connected client.
    EXPECT_EQ(raw->NextMessageType(), PLAYCONTROL_WAITING_INFO);
    m_frame->m_pPlayControl.reset();  // destroys the server without StopServer
    // TearDown would otherwise call StopServer on the destroyed object.
    m_control = nullptr;
    EXPECT_TRUE(raw->WaitClosed());
    // Polled, because an ended thread can remain visible under /proc for a moment after it was
    // joined.
    EXPECT_TRUE(Eventually([&] { return ThreadCount() == before; })) << ThreadCount() << " threads, " << before << " before";
}

}  // namespace

// ---- Limits -----------------------------------------------------------------------------------

// Hundreds of clients that connect and leave while they are being greeted: every one is unlisted
// again, none stays to receive the broadcasts.
TEST_F(PlayControlTest, ClientsLeavingWhileGreetedAreAllUnlisted)
{
    // The limit of 1000 lies well above the 300 connections, so none is turned away for want of a
    // place.
    WriteConfig("<PlayControlAllow value=\"127.0.0.1\"/>\n<PlayControlMaxClients value=\"1000\"/>");
    Start();
    constexpr int kClients = 300;
    std::atomic<int> connected{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([this, &connected] {
            // Four threads with 75 connections each, 300 in all. The peer returned by ConnectFrom
            // is a temporary, so its socket closes at the end of the condition.
            for (int i = 0; i < kClients / 4; ++i)
                if (RawPeer::ConnectFrom("127.0.0.1", m_port) != nullptr)  // closed at once
                    ++connected;
        });
    for (auto& t : threads)
        t.join();
    // Every connection is greeted (the server accepts them in its own time), then unlisted.
    const QString greeted = QStringLiteral("client 127.0.0.1 connected");
    // This wait must come before the one for an empty list. A count of 0 could otherwise be read
    // before the server had accepted anyone, and the test would pass without showing anything.
    EXPECT_TRUE(Eventually([&] { return m_frame->CountLogs(greeted) >= connected.load(); }))
        << m_frame->CountLogs(greeted) << " of " << connected.load();
    EXPECT_TRUE(Eventually([&] { return m_control->GetClientCount() == 0; })) << m_control->GetClientCount();
    // The server still serves.
    auto client = Connect();
    // Exactly 1: a client left over from the crowd would raise the count.
    EXPECT_EQ(m_control->GetClientCount(), 1);
}

// A client sending endless parts of one message is dropped once it passes the request bound,
// long before it has made the server hold much.
TEST_F(PlayControlTest, AClientSendingEndlessPartsIsDropped)
{
    Start();
    auto flood = RawPeer::ConnectFrom("127.0.0.1", m_port);
    ASSERT_NE(flood, nullptr);
    // The peer must be listed first, or the count of 0 checked at the end could be the one from
    // before it was accepted.
    ASSERT_TRUE(Eventually([&] { return m_control->GetClientCount() == 1; }));
    const std::vector<char> part(1000, 'x');
    std::size_t sentBytes = 0;
    // The loop ends as soon as a part cannot be sent, which is how the sender notices that it was
    // dropped. The bound of 10000 parts keeps the test finite should that not happen.
    for (int i = 0; i < 10000 && flood->SendPart(i, PLAYCONTROL_REQ_PLAY, part); ++i)
        sentBytes += part.size();
    EXPECT_TRUE(flood->WaitClosed());
    // All parts together would be 10000 times 1000, or 10,000,000 bytes. Reaching that sum means
    // that the loop ran to its end with the connection still open.
    EXPECT_LT(sentBytes, std::size_t{10000} * part.size()) << "never dropped";
    EXPECT_TRUE(Eventually([&] { return m_control->GetClientCount() == 0; }));
    // The parts carry the type of a play request, so handling even one of them as a whole message
    // would leave a PLAYCONTROL_PLAY here.
    for (const SentMessage& m : m_frame->Sent())
        EXPECT_NE(m.id, PLAYCONTROL_PLAY) << "a part of the flood was acted on";
}

// Clients beyond "PlayControlMaxClients" are refused at connect; the listed count never passes it.
TEST_F(PlayControlTest, ClientsBeyondTheConfiguredCountAreRefused)
{
    WriteConfig("<PlayControlAllow value=\"127.0.0.1\"/>\n<PlayControlMaxClients value=\"3\"/>");
    Start();
    std::vector<std::unique_ptr<ControlClient>> served;
    for (int i = 0; i < 3; ++i)
        served.push_back(Connect(0));
    EXPECT_EQ(m_control->GetClientCount(), 3);
    auto refused = RawPeer::ConnectFrom("127.0.0.1", m_port);
    // The connection itself succeeds, since the system completes it before the server decides. The
    // refusal shows as the close that follows.
    ASSERT_NE(refused, nullptr);
    EXPECT_TRUE(refused->WaitClosed());
    EXPECT_EQ(m_control->GetClientCount(), 3);
    // A place freed is a place for the next client.
    served.pop_back();
    // Destroying the client closes its connection, but the server learns of it on its own thread.
    // Connecting before the count has dropped to 2 could still be refused.
    ASSERT_TRUE(Eventually([&] { return m_control->GetClientCount() == 2; }));
    auto next = Connect(0);
    EXPECT_EQ(m_control->GetClientCount(), 3);
}

