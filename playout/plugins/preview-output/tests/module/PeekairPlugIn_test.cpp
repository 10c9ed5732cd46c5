// The real plugin/Peekair.so loaded by a host frame on the stepped software card: the picture and the
// level the card delivers, the engine's reports, the commands to the playlist, the hotkeys, unload.
// The plug-in carries its own copy of its classes: the test reaches its widgets by name, through
// Qt's properties and the shared libraries' classes (slider, time texts), never by its types.

#include "Corestead/frame/CDCBaseInFrame.h"
#include "Corestead/frame/CDCBaseOutFrame.h"
#include "Corestead/playlist/BaseFrameMessages.h"
#include "Corestead/playlist/PlayoutMessages.h"
#include "Scrubline/CMyMediaSlider.h"
#include "Scrubline/CStaticText.h"
#include "TestClips.h"
#include "Vexmira/VexmiraTest.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>

#include <deque>
#include <dlfcn.h>
#include <mutex>

namespace {

// A host that records what goes to "Cuefolio.dll", the information lines and the questions, and
// answers questions from a queue (OK when empty); everything else is routed as the program does.
class Host : public CDCBaseOutFrame {
public:
    using CDCBaseOutFrame::CDCBaseOutFrame;
    ~Host() override
    {
        // The plug-ins leave the card before its channel closes, as at the program's exit.
        CDCBaseOutFrame::UnLoad();
        if (m_hProgramChannel != nullptr)
            m_card.CloseProgramChannel(m_hProgramChannel);
    }
    // Messages for the playlist end here, recorded under the lock as id and wParam; everything
    // else takes the base class's route, which is how Send reaches the plug-in under test. The
    // lock lets Sent take its copy while another thread records.
    short SendMsg(const QString& target, short id, long wParam, long lParam) override
    {
        if (target != kCuefolioSysName)
            return CDCBaseOutFrame::SendMsg(target, id, wParam, lParam);
        std::lock_guard lock(m_lock);
        sent.push_back({id, wParam});
        return 1;
    }
    int LogWriteInfoW(std::uint32_t, const QString& tag, const QString& text) override
    {
        std::lock_guard lock(m_lock);
        lines << tag + QLatin1Char('|') + text;
        return 0;
    }
    // Each question is kept as caption|text|type. The queued answers are taken front first: 1 is
    // OK, the value the plug-in compares with its kOk, and 2 is Cancel; with an empty queue the
    // answer is 1.
    long OnMessageBox(const QString& caption, const QString& text, unsigned int type) override
    {
        boxes << QStringLiteral("%1|%2|%3").arg(caption, text).arg(type);
        if (answers.empty())
            return 1;
        const long answer = answers.front();
        answers.pop_front();
        return answer;
    }
    std::vector<std::pair<short, long>> Sent()
    {
        std::lock_guard lock(m_lock);
        return sent;
    }
    std::mutex m_lock;
    std::vector<std::pair<short, long>> sent;
    QStringList lines;
    QStringList boxes;
    std::deque<long> answers;
};

// Lists the arguments of the preview calls recorded so far, comma-joined and in order: "1,1" is a
// call that hands over both targets, "0,0" one that takes them away. Reading does not empty the
// record, so a test sees its earlier entries again. The buffer holds 4096 calls of whatever kind.
std::vector<std::string> PreviewCalls()
{
    std::vector<NV_RECORDED_CALL> calls(4096);
    uint32_t count = 0;
    VexmiraTest_GetRecordedCalls(calls.data(), static_cast<uint32_t>(calls.size()), &count);
    std::vector<std::string> out;
    for (uint32_t i = 0; i < count; ++i) {
        if (std::string(calls[i].pszFunction) != "Norvale_PLAY_SetPlaybackPreview")
            continue;
        std::string args;
        for (uint32_t a = 0; a < calls[i].nArgCount; ++a)
            args += std::to_string(calls[i].nArgs[a]) + (a + 1 < calls[i].nArgCount ? "," : "");
        out.push_back(args);
    }
    return out;
}

class PeekairPlugIn : public ::testing::Test {
protected:
    // Builds a program directory of its own for each test, with the plug-in, a configuration and
    // the language file, then resets the software card and sets it to the stepped clock, so that
    // pictures go by when a test calls VexmiraTest_AdvanceFrames.
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        ASSERT_TRUE(QDir(m_dir.path()).mkpath(QStringLiteral("plugin")));
        ASSERT_TRUE(QFile::copy(QString::fromUtf8(PEEKAIR_PLUGIN_FILE), m_dir.path() + QStringLiteral("/plugin/Peekair.so")));
        QFile cfg(m_dir.path() + QStringLiteral("/Airvane.cfg"));
        ASSERT_TRUE(cfg.open(QIODevice::WriteOnly));
        cfg.write("<Airvane>\n<PlayoutAudioVolumn value=\"200\"/>\n</Airvane>\n");
        cfg.close();
        ASSERT_TRUE(QFile::copy(QStringLiteral(AIRVANE_SOURCE_DIR "/data/Lexipan.lang"), m_dir.path() + QStringLiteral("/Lexipan.lang")));
        ASSERT_EQ(VexmiraTest_Reset(), NV_OK);
        ASSERT_EQ(VexmiraTest_SetClockMode(NV_CLOCK_STEPPED), NV_OK);
    }
    void TearDown() override
    {
        // The host goes first: its destructor still unloads the plug-ins and closes the channel on
        // the card that the next line resets.
        host.reset();
        VexmiraTest_Reset();
    }

    // A host on the stepped card with the output preview loaded.
    void Load(int runMode = 1, int videoMode = NV_MODE_1080I50, bool pauseNotify = true, bool shortcuts = true)
    {
        host = std::make_unique<Host>(m_dir.path());
        // Set before LoadPlugIn: the view reads run mode and video mode once, in OnInitialUpdate.
        // The two flags are read again at each use, so a test may change them later.
        host->m_nRunMode = runMode;
        host->m_nVideoMode = videoMode;
        host->m_bPlayPauseNotify = pauseNotify;
        host->m_bEnableShortcutKey = shortcuts;
        MEIDA_PROGRAM_INFO info{};
        info.nVideoMode = static_cast<uint32_t>(videoMode);
        info.nVideoChannel = 3;
        info.nAudioChannel = 2;
        void* handle = nullptr;
        // The channel must be open and its handle stored before the plug-in loads, since the view
        // gives the card its preview targets for that handle during Load.
        ASSERT_EQ(host->m_card.OpenProgramChannel(info, handle), 0);
        host->m_hProgramChannel = handle;
        ASSERT_EQ(Norvale_PLAY_EnableVideoPlayback(1, handle), NV_OK);
        plugin = host->LoadPlugIn(kPeekairSysName, 200, QStringLiteral("Output"));
        ASSERT_NE(plugin, nullptr);
        view = host->findChild<QWidget*>(QStringLiteral("PeekairView"));
        ASSERT_NE(view, nullptr);
        view->resize(640, 400);
    }
    void Send(short id, long wParam)
    {
        host->SendMsg(kPeekairSysName, id, wParam, 0);
        // The reports are queued by the gate; without this the expectations would run before the
        // view has seen them.
        QCoreApplication::processEvents();
    }
    void Position(std::uint32_t packed)
    {
        // A local is enough, as the plug-in copies the position out before Send returns.
        PlayPositionInfo info{packed, 0};
        Send(CUEFOLIO_PLAY_TIMECODE, reinterpret_cast<long>(&info));
    }
    QString Text(const char* id) { return host->findChild<CStaticText*>(QString::fromUtf8(id))->GetText(); }
    void Trigger(unsigned command)
    {
        auto* action = view->findChild<QAction*>(QString::number(command));
        ASSERT_NE(action, nullptr) << command;
        action->trigger();
    }
    // Calls the exported key hook in the loaded module itself, not through the host's event
    // handling. The result is 1 for a consumed key, 0 for one passed on and -1 when the export is
    // not found.
    int Key(QObject* receiver, int key)
    {
        using Hook = int (*)(QObject*, QEvent*);
        auto hook = reinterpret_cast<Hook>(dlsym(plugin->GetInstance(), kDllPreTranslateMessageExport));
        EXPECT_NE(hook, nullptr);
        QKeyEvent event(QEvent::KeyPress, key, Qt::NoModifier, QString());
        return hook != nullptr ? hook(receiver, &event) : -1;
    }

    QTemporaryDir m_dir;
    std::unique_ptr<Host> host;
    CDCBaseInFrame* plugin = nullptr;
    QWidget* view = nullptr;
    CMyMediaSlider* Slider() { return view->findChild<CMyMediaSlider*>(); }
    QWidget* Child(const char* name) { return view->findChild<QWidget*>(QString::fromUtf8(name)); }
    int Image() { return view->property("playButtonImage").toInt(); }
};

// Follows one clip from the card to the widgets and checks that UnLoad cuts the path at both ends:
// the card gets its off record, and the engine's reports no longer arrive.
TEST_F(PeekairPlugIn, ShowsTheAiringClipAndItsToneAndLeavesTheCardOnUnload)
{
    showpipe_test::ClipRecipe recipe = vexmira_test::CardClip(30);
    recipe.sound = true;  // while picture i lasts: left 1000 + 100 i, right -1000 - 100 i
    const auto clip = std::filesystem::path(m_dir.path().toStdString()) / "tone.mkv";
    vexmira_test::WriteClip(clip, recipe);
    Load();
    void* ch = host->m_hProgramChannel;
    EXPECT_EQ(PreviewCalls(), std::vector<std::string>{"1,1"}) << "picture and level targets given";
    EXPECT_TRUE(view->property("previewOn").toBool());
    uint32_t id = 0;
    ASSERT_EQ(Norvale_PLAY_MediaNextOpenEx(vexmira_test::Wide(clip).c_str(), ch, &id), NV_OK);
    ASSERT_EQ(Norvale_PLAY_MediaSwitch(ch), NV_OK);
    ASSERT_EQ(VexmiraTest_AdvanceFrames(ch, 8), NV_OK);  // clip pictures 0 .. 7
    QCoreApplication::processEvents();
    const QImage shown = Child("3008")->property("shownFrame").value<QImage>();
    ASSERT_EQ(shown.size(), QSize(480, 270));
    EXPECT_EQ(showpipe_test::MarkedBits(shown.constBits(), shown.width(), shown.height(),
                                        static_cast<int>(shown.bytesPerLine()), 0, 0, shown.width(), shown.height()),
              7);
    // Picture 7 has 1000 + 7 * 100 = 1700 on the left and -1700 on the right; on a scale of 255
    // for 32767 both come to 13, the meter showing size without sign.
    EXPECT_EQ(Child("3007")->property("shownLeft").toInt(), 1700 * 255 / 32767);  // picture 7
    EXPECT_EQ(Child("3007")->property("shownRight").toInt(), 1700 * 255 / 32767);

    host->UnLoad();
    EXPECT_EQ(PreviewCalls(), (std::vector<std::string>{"1,1", "0,0"})) << "off before anything else goes";
    EXPECT_TRUE(host->lines.contains(QStringLiteral("Peekair.dll|退出成功")));
    const auto shownBefore = Child("3008")->property("deliveredPictures").toLongLong();
    ASSERT_EQ(VexmiraTest_AdvanceFrames(ch, 3), NV_OK);
    EXPECT_EQ(Child("3008")->property("deliveredPictures").toLongLong(), shownBefore);
    // Reports after UnLoad reach nobody.
    Position(0x00000105);
    // 0x00000105 would read 00:00:01.05 had the report arrived; the text still shows its starting
    // value.
    EXPECT_EQ(Text("3018"), QStringLiteral("00:00:00.00"));
    host.reset();  // the view goes with its frame, cleanly
}

// Here the view's own destructor has to close the gate and send the off record. The frame holds
// the view in a QPointer, which is null by the time UnLoad runs, so the record stays at two calls.
TEST_F(PeekairPlugIn, AViewDestroyedBeforeUnloadLeavesTheCardFirst)
{
    Load();
    void* ch = host->m_hProgramChannel;
    ASSERT_EQ(VexmiraTest_AdvanceFrames(ch, 2), NV_OK);
    delete view;  // its pane went without UnLoad
    EXPECT_EQ(PreviewCalls(), (std::vector<std::string>{"1,1", "0,0"}));
    ASSERT_EQ(VexmiraTest_AdvanceFrames(ch, 3), NV_OK);  // the card calls nothing that has gone
    Position(0x00000105);                                // nor does the engine reach it
    host->UnLoad();
    EXPECT_EQ(PreviewCalls().size(), 2u) << "nothing left to turn off";
}

// One row of the report table: the messages sent to a freshly loaded preview in the given video
// mode, and what the texts, slider and play/stop picture must show afterwards.
struct DocCase {
    const char* name;
    int videoMode;
    std::vector<std::pair<short, long>> messages;  // 1001's value is the position
    const char* elapsed;
    const char* length;
    unsigned range;
    unsigned position;
    int image;
    bool transport;
    bool slider;
};

class PeekairReports : public PeekairPlugIn, public ::testing::WithParamInterface<DocCase> {};

TEST_P(PeekairReports, BecomeTextsSliderAndButtons)
{
    const DocCase& c = GetParam();
    Load(1, c.videoMode);
    for (const auto& [id, value] : c.messages) {
        // -1 marks a time-code report sent with wParam 0; _DocProc takes that as a null payload
        // and posts nothing, so no text or slider changes.
        if (id == CUEFOLIO_PLAY_TIMECODE && value == -1)
            Send(id, 0);  // a report without its payload
        else if (id == CUEFOLIO_PLAY_TIMECODE)
            Position(static_cast<std::uint32_t>(value));
        else
            Send(id, value);
    }
    EXPECT_EQ(Text("3018"), QString::fromUtf8(c.elapsed));
    EXPECT_EQ(Text("3019"), QString::fromUtf8(c.length));
    EXPECT_EQ(Slider()->GetLogicRange(), c.range);
    EXPECT_EQ(Slider()->GetPlayPos(), c.position);
    EXPECT_EQ(Image(), c.image);
    EXPECT_EQ(view->property("transportEnabled").toBool(), c.transport);
    EXPECT_EQ(Slider()->isEnabled(), c.slider);
}

constexpr short kState = CUEFOLIO_PLAY_STATE, kStop = CUEFOLIO_PLAY_STOPPED, kMachine = CUEFOLIO_MACHINE_STATE,
                kTc = CUEFOLIO_PLAY_TIMECODE;

// The length 0x00000A05 is 10 s 5 frames: 10 * 25 + 5 = 255 frames, or 305 at thirty a second.
// Position 0x0000011C is 1 s 28 frames, frame 58 there. The 3000 of the first row is the slider's
// range before any item has set one. Rows without kMachine run as the master, the state a fresh
// view starts in.
INSTANTIATE_TEST_SUITE_P(
    Table, PeekairReports,
    ::testing::Values(
        DocCase{"Loaded", NV_MODE_1080I50, {}, "00:00:00.00", "00:00:00.00", 3000, 0, 2, false, false},
        DocCase{"NewItem", NV_MODE_1080I50, {{kState, 0x00000A05}}, "00:00:00.00", "00:00:10.05", 255, 0, 7, true, false},
        DocCase{"Position", NV_MODE_1080I50, {{kState, 0x00000A05}, {kTc, 0x00000203}}, "00:00:02.03", "00:00:10.05", 255, 53, 7, true, false},
        // 29.97: thirty frames a second, so frame 28 is no later second.
        DocCase{"PositionAt2997", NV_MODE_1080I5994, {{kState, 0x00000A05}, {kTc, 0x0000011C}}, "00:00:01.28", "00:00:10.05", 305, 58, 7, true, false},
        DocCase{"Stopped", NV_MODE_1080I50, {{kState, 0x00000A05}, {kStop, 0}}, "00:00:00.00", "00:00:10.05", 255, 0, 2, true, true},
        // A resume report: the master's own button already changed; the backup follows it.
        DocCase{"ResumeOnMaster", NV_MODE_1080I50, {{kState, 0x00000A05}, {kStop, 0}, {kState, 0}}, "00:00:00.00", "00:00:10.05", 255, 0, 2, true, true},
        DocCase{"ResumeOnBackup", NV_MODE_1080I50, {{kMachine, 0}, {kState, 0x00000A05}, {kStop, 0}, {kState, 0}}, "00:00:00.00", "00:00:10.05", 255, 0, 7, true, false},
        DocCase{"NoPayload", NV_MODE_1080I50, {{kState, 0x00000A05}, {kTc, -1}}, "00:00:00.00", "00:00:10.05", 255, 0, 7, true, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(PeekairPlugIn, CommandsGoToThePlaylistAsTheMachineAllows)
{
    // The backup sends only the emergency switch.
    Load(1);
    Send(kMachine, 0);
    // The item enables the transport buttons and the stop allows steps, so the machine state alone
    // is what holds the commands back.
    Send(kState, 0x00000A05);
    Send(kStop, 0);
    for (unsigned command : {32771u, 32781u, 32772u, 32782u, 32780u, 32779u})
        Trigger(command);
    EXPECT_EQ(host->Sent(), (std::vector<std::pair<short, long>>{{PEEKAIR_EMERGENCY_SWITCH, 0}}));

    // The master: steps within the item only.
    host->sent.clear();
    Send(kMachine, 1);
    Trigger(32781);                               // back from the first second: nothing
    Trigger(32782);                               // 1 s
    // Frame 229 is 9 s 4 frames, in the last second that counts in an item of 10: forward would be
    // second 10 and is refused, back gives 204, packed as 0x00000804.
    Slider()->SetPlayPos(9 * 25 + 4);       // in the last whole second
    Trigger(32782);                               // nothing
    Trigger(32781);                               // 8 s 4 f
    Trigger(32771);                               // first frame
    Trigger(32780);                               // next
    EXPECT_EQ(host->Sent(), (std::vector<std::pair<short, long>>{
                                {PEEKAIR_SEEK, 0x00000100}, {PEEKAIR_SEEK, 0x00000804}, {PEEKAIR_SEEK, 0}, {PEEKAIR_PLAY_NEXT, 0}}));
    // FirstFrame moves the slider to 0 but leaves the time text to the next position report, so
    // the text of the last step stays.
    EXPECT_EQ(Text("3018"), QStringLiteral("00:00:08.04"));
    EXPECT_EQ(Slider()->GetPlayPos(), 0u);
}

TEST_F(PeekairPlugIn, PausingOnAPlayoutMachineAsksFirst)
{
    struct Case {
        int runMode;
        std::deque<long> answers;
        std::vector<std::pair<short, long>> sent;
        int boxes;
        int image;
    };
    // In the last row the queued 2 would cancel the pause if a question were asked; the pause goes
    // out, so none was.
    const Case cases[] = {
        {1, {2}, {}, 1, 7},                          // Cancel: nothing changes
        {1, {1}, {{PEEKAIR_PAUSE, 0}}, 1, 2},        // OK
        {0, {2}, {{PEEKAIR_PAUSE, 0}}, 0, 2},        // an editing station asks nothing
    };
    for (const auto& c : cases) {
        Load(c.runMode);
        host->answers = c.answers;
        Send(kState, 0x00000A05);  // playing
        Trigger(32772);
        EXPECT_EQ(host->Sent(), c.sent) << c.runMode;
        EXPECT_EQ(static_cast<int>(host->boxes.size()), c.boxes) << c.runMode;
        EXPECT_EQ(Image(), c.image) << c.runMode;
        if (c.boxes == 1) {
            EXPECT_EQ(host->boxes[0], QStringLiteral("确定暂停播出吗?|Output|1")) << "text 18009 as the title, the caption as the text";
        }
        // Without this the next Load would construct its host before the assignment destroys the
        // old one, and two hosts would exist at once.
        host.reset();
    }
}

TEST_F(PeekairPlugIn, HotkeysActOnlyWhereTextIsNotBeingTyped)
{
    Load(1);
    // The stop report leaves the preview paused, so Space sends PEEKAIR_PLAY and does not reach
    // the pause question.
    Send(kState, 0x00000A05);
    Send(kStop, 0);
    QWidget window;
    auto* line = new QLineEdit(&window);
    auto* button = new QPushButton(&window);
    struct Case {
        const char* name;
        QObject* receiver;
        bool modal;
        bool flag;
        bool acted;
    };
    const Case cases[] = {
        {"button", button, false, true, true},    {"line edit", line, false, true, false},
        {"under a dialog", button, true, true, false}, {"flag off", button, false, false, false},
    };
    for (const auto& c : cases) {
        host->m_bEnableShortcutKey = c.flag;
        host->sent.clear();
        int next = -1, space = -1;
        const auto press = [&] {
            next = Key(c.receiver, Qt::Key_S);
            space = Key(c.receiver, Qt::Key_Space);
        };
        if (c.modal) {
            QDialog dialog;
            // exec blocks until the dialog closes, so the keys are pressed from a timer inside its
            // event loop, while it is the active modal dialog; reject then lets exec return.
            QTimer::singleShot(0, &dialog, [&] {
                press();
                dialog.reject();
            });
            dialog.exec();
        } else {
            press();
        }
        EXPECT_EQ(next, 0) << c.name << ": S is never consumed";
        EXPECT_EQ(space, c.acted ? 1 : 0) << c.name;
        const auto expected = c.acted ? std::vector<std::pair<short, long>>{{PEEKAIR_PLAY_NEXT, 0}, {PEEKAIR_PLAY, 0}}
                                      : std::vector<std::pair<short, long>>{};
        EXPECT_EQ(host->Sent(), expected) << c.name;
        // Space left the preview playing; the stop report puts it back, so a later acting case
        // would again send PEEKAIR_PLAY.
        if (c.acted)
            Send(kStop, 0);
    }
}

TEST_F(PeekairPlugIn, TheVolumeButtonOpensThePopupFromTheKeptChannel)
{
    Load(1);
    view->show();
    Trigger(32778);
    QWidget* popup = view->findChild<QWidget*>(QStringLiteral("3032"));
    ASSERT_NE(popup, nullptr);
    EXPECT_TRUE(popup->isVisible());
    EXPECT_TRUE(popup->windowFlags().testFlag(Qt::Popup));
    // The second click only hides the popup. It is deleted at the next opening or with the view,
    // so the pointer is still valid for the check.
    Trigger(32778);
    EXPECT_FALSE(popup->isVisible());
    NV_AUDIO_STATE audio{};
    ASSERT_EQ(VexmiraTest_GetAudioState(host->m_hProgramChannel, &audio), NV_OK);
    // The 200 is the value SetUp wrote to Airvane.cfg, still in force after the popup has opened
    // and closed.
    EXPECT_EQ(audio.nVolume, 200u);
    EXPECT_EQ(audio.nAudioChannel, 3u);
}

}  // namespace
