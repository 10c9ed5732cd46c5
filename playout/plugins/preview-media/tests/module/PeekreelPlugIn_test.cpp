// The real plugin/Peekreel.so loaded by a host frame, its player on a scripted graph whose position,
// state and seeks the test drives and reads, the view's timers run by hand: opening, the out point,
// the commands and what the playlist gets, crossing handles, coalesced seeks; once on the real
// decoder. The plug-in carries its own copy of its classes: the test reaches its view through Qt
// (properties, invokable methods, actions by command id) and the shared libraries' classes.
#include "Corestead/frame/CDCBaseInFrame.h"
#include "Corestead/frame/CDCBaseOutFrame.h"
#include "Corestead/playlist/BaseFrameMessages.h"
#include "Corestead/playlist/PlayoutMessages.h"
#include "Reelwick/CMediaFilePlay.h"
#include "Scrubline/CMyMediaSlider.h"
#include "Scrubline/CStaticText.h"
#include "TestClips.h"

#include <QAction>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <deque>
#include <dlfcn.h>
#include <memory>
#include <thread>

namespace {

// State shared by a test and the graph inside the player: the test sets what the graph answers and
// reads what it was asked. Both hold it by shared_ptr, so it can still be read once the player and
// its graph are gone.
struct Script {
    tagMEDIAFILEINFO info{};
    bool openOk = true;
    std::vector<QString> opened;
    std::vector<std::pair<MediaTimeCode, MediaTimeCode>> seeks;
    std::vector<std::string> calls;  // Run, Pause
    // Moves only when a test sets it; neither Run nor Seek advances it, so a test decides exactly
    // which frame the view finds.
    std::int64_t positionHns = 0;
    unsigned state = kGraphPaused;
    bool open = false;
};

// Lives in the unnamed namespace, where argument-dependent lookup from gtest's templates does not
// find it; the tests therefore write EXPECT_TRUE(a == b) instead of EXPECT_EQ.
bool operator==(const MediaTimeCode& a, const MediaTimeCode& b)
{
    return a.hours == b.hours && a.minutes == b.minutes && a.seconds == b.seconds && a.frames == b.frames;
}

// Stands in for the decoder: opens, seeks, Run and Pause are recorded in the script, and the
// remaining calls succeed or do nothing. It has no thread or clock of its own.
struct ScriptedGraph final : IPreviewGraph {
    explicit ScriptedGraph(std::shared_ptr<Script> s) : s(std::move(s)) {}
    bool Initial() override { return true; }
    bool Uninitial() override { return true; }
    void SetGraphWorkMode(unsigned) override {}
    void SetIfTransformFrameRate(int) override {}
    bool OpenFile(const QString& path) override
    {
        s->opened.push_back(path);
        // A refused open also leaves the graph closed, so GetFileInformation fails afterwards,
        // even if another file was open before.
        s->open = s->openOk;
        return s->openOk;
    }
    bool CloseFile() override
    {
        s->open = false;
        return true;
    }
    bool GetFileInformation(tagMEDIAFILEINFO* info) override
    {
        if (!s->open)
            return false;
        *info = s->info;
        return true;
    }
    bool Run() override
    {
        s->calls.push_back("Run");
        s->state = kGraphRunning;
        return true;
    }
    bool Pause() override
    {
        s->calls.push_back("Pause");
        s->state = kGraphPaused;
        return true;
    }
    bool Stop() override { return true; }
    bool Seek(const MediaTimeCode* start, const MediaTimeCode* stop) override
    {
        // Copies both time codes, so the record outlives the caller's variables; start and stop
        // must not be null here.
        s->seeks.emplace_back(*start, *stop);
        return true;
    }
    bool SeekForward(const MediaTimeCode*) override { return true; }
    bool Peek(MediaTimeCode*, MediaTimeCode*) override { return true; }
    bool GetOpenStatus() override { return s->open; }
    bool GetState(unsigned& state) override
    {
        state = s->state;
        return true;
    }
    bool SetPlaybackRate(double) override { return true; }
    bool GetPlayTimePosition(std::int64_t& hns) override
    {
        hns = s->positionHns;
        return true;
    }
    bool SetAudioVolumn(unsigned) override { return true; }
    void SetVideoCallBack(void*, MediaSampleCallBack, unsigned) override {}
    void SetAudioCallBack(void*, MediaSampleCallBack, unsigned) override {}
    void SetIfStopRenderSample(int) override {}
    void GetIfRenderingVideoSample(int& r) override { r = 0; }
    void GetIfRenderingAudioSample(int& r) override { r = 0; }
    std::shared_ptr<Script> s;
};

// The host frame with its outward ends caught: playlist messages, log lines and message boxes land
// in lists, while plug-in loading and other messages keep the base class's behaviour.
class Host : public CDCBaseOutFrame {
public:
    using CDCBaseOutFrame::CDCBaseOutFrame;
    short SendMsg(const QString& target, short id, long wParam, long lParam) override
    {
        // Messages to other targets must still go through the base class, since Open reaches the
        // plug-in by this same method.
        if (target != kCuefolioSysName)
            return CDCBaseOutFrame::SendMsg(target, id, wParam, lParam);
        // wParam carries the address of a ClipRangeInfo. It is copied during the call, so the list
        // does not depend on how long the sender keeps its clip.
        if (id == PEEKREEL_ADD_CLIP && wParam != 0)
            clips.push_back(*reinterpret_cast<const ClipRangeInfo*>(wParam));
        return 1;
    }
    int LogWriteInfoW(std::uint32_t, const QString& tag, const QString& text) override
    {
        lines << tag + QLatin1Char('|') + text;
        return 0;
    }
    // Records the box as caption, text and type and answers 1 at once; no dialog opens that would
    // block the test.
    long OnMessageBox(const QString& caption, const QString& text, unsigned int type) override
    {
        boxes << QStringLiteral("%1|%2|%3").arg(caption, text).arg(type);
        return 1;
    }
    std::vector<ClipRangeInfo> clips;
    QStringList lines;
    QStringList boxes;
};

MediaTimeCode Tc(unsigned h, unsigned m, unsigned s, unsigned f)
{
    return MediaTimeCode{h, m, s, f};
}

// Gives each test its own host directory, loaded plug-in and script. A test normally calls
// UseScriptedPlayer first and then Open; left out, the clip goes to the plug-in's own player, as
// the last test wants.
class PeekreelPlugIn : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        ASSERT_TRUE(QDir(m_dir.path()).mkpath(QStringLiteral("plugin")));
        // The plug-in and the language file have to be in the directory before the host is built
        // on it and loads the plug-in. A failed ASSERT in SetUp keeps the test body from running.
        ASSERT_TRUE(QFile::copy(QString::fromUtf8(PEEKREEL_PLUGIN_FILE), m_dir.path() + QStringLiteral("/plugin/Peekreel.so")));
        ASSERT_TRUE(QFile::copy(QStringLiteral(AIRVANE_SOURCE_DIR "/data/Lexipan.lang"), m_dir.path() + QStringLiteral("/Lexipan.lang")));
        host = std::make_unique<Host>(m_dir.path());
        plugin = host->LoadPlugIn(kPeekreelSysName, 300, QStringLiteral("Media"));
        ASSERT_NE(plugin, nullptr);
        view = host->findChild<QWidget*>(QStringLiteral("PeekreelView"));
        ASSERT_NE(view, nullptr);
        view->resize(690, 414);
        // 10 s at 400,000 units a frame gives the length of 250 that the tests expect as the end
        // of the file.
        script->info.seconds = 10;  // 250 frames at 25
        script->info.frameDuration = 400'000;
        script->info.width = 64;
        script->info.height = 36;
    }
    // Takes the host down while the temporary directory and the script still exist.
    void TearDown() override { host.reset(); }

    // The view's player on the scripted graph.
    void UseScriptedPlayer()
    {
        // The factory captures a copy of the shared_ptr, so whichever graph the player creates
        // reports to this test's script. The pointer travels as void* because the view is reached
        // only through its meta-object.
        auto* player = new CMediaFilePlay([s = script] { return std::make_unique<ScriptedGraph>(s); });
        ASSERT_TRUE(QMetaObject::invokeMethod(view, "UsePlayer", Q_ARG(void*, player)));
    }
    // Sends a clip the way the playlist does; in and out are packed time codes, not frame numbers.
    // The clip is a local whose address is sent, and it lives until the events have been
    // processed, so work queued by the message is done before the caller checks the view.
    void Open(const QString& path, std::uint32_t in, std::uint32_t out)
    {
        PreviewClipInfo clip;
        clip.mediaPath = path;
        clip.inPoint = in;
        clip.outPoint = out;
        host->SendMsg(kPeekreelSysName, CUEFOLIO_PREVIEW_CLIP, reinterpret_cast<long>(&clip), 0);
        QCoreApplication::processEvents();
    }
    // Actions carry their command id as object name. The id has to exist, as the result of
    // findChild is used unchecked.
    void Trigger(unsigned command) { view->findChild<QAction*>(QString::number(command))->trigger(); }
    // A property the view does not have reads as 0, so a misspelt name would satisfy a comparison
    // with 0.
    unsigned Prop(const char* name) { return view->property(name).toUInt(); }
    QString Position() { return view->findChild<CStaticText*>(QStringLiteral("3001"))->GetText(); }
    CMyMediaSlider* Slider() { return view->findChild<CMyMediaSlider*>(); }

    QTemporaryDir m_dir;
    std::unique_ptr<Host> host;
    CDCBaseInFrame* plugin = nullptr;
    QWidget* view = nullptr;
    std::shared_ptr<Script> script = std::make_shared<Script>();
};

TEST_F(PeekreelPlugIn, OpensAClipWithItsPointsOrTheWholeFile)
{
    UseScriptedPlayer();
    struct Case {
        std::uint32_t in, out;
        unsigned inFrames, outFrames;
        const char* shown;
        MediaTimeCode start, stop;
    };
    // Points are given packed and expected in frames: 0x00000105 is 1 s 5 f, 25 + 5 = 30, and
    // 0x00000210 is 2 s 16 f, 50 + 16 = 66. With an in point of 0 the picture sought and the time
    // shown are frame 1, while playPosition stays 0.
    const Case cases[] = {
        {0x00000105, 0x00000210, 30, 66, "00:00:01.05", Tc(0, 0, 1, 5), Tc(0, 0, 2, 16)},
        {0x00000105, 0x00000105, 0, 250, "00:00:00.01", Tc(0, 0, 0, 1), Tc(0, 0, 10, 0)},  // equal: the whole file
        {0, 0x00000200, 0, 50, "00:00:00.01", Tc(0, 0, 0, 1), Tc(0, 0, 2, 0)},              // from the start: frame 1
    };
    for (const auto& c : cases) {
        // All cases run on one view, so each also shows that a new clip replaces the points of the
        // one before; clearing the list leaves just this case's seek to count.
        script->seeks.clear();
        Open(QStringLiteral("MediaMain\\a.mxf"), c.in, c.out);
        EXPECT_EQ(Prop("inPoint"), c.inFrames) << c.in;
        EXPECT_EQ(Prop("outPoint"), c.outFrames) << c.in;
        EXPECT_EQ(Prop("playPosition"), c.inFrames);
        EXPECT_EQ(Prop("length"), 250u);
        EXPECT_EQ(Position(), QString::fromUtf8(c.shown));
        ASSERT_EQ(script->seeks.size(), 1u);
        EXPECT_TRUE(script->seeks[0].first == c.start) << c.in;
        EXPECT_TRUE(script->seeks[0].second == c.stop) << c.in;
        EXPECT_EQ(Slider()->GetInpos(), c.inFrames);
        EXPECT_EQ(Slider()->GetOutpos(), c.outFrames);
        EXPECT_TRUE(view->property("transportEnabled").toBool());
    }
    // The last case ends at frame 50, yet this text reads ten seconds: it shows the file's length
    // and not the out point.
    EXPECT_EQ(view->findChild<CStaticText*>(QStringLiteral("3002"))->GetText(), QStringLiteral("00:00:10.00"));
}

TEST_F(PeekreelPlugIn, AFailedOpenKeepsTheClipItsPathAndItsPoints)
{
    UseScriptedPlayer();
    Open(QStringLiteral("MediaMain\\a.mxf"), 0x00000105, 0x00000210);
    // Stays false for the rest of the test, so the reopening of a.mxf is refused as well. The list
    // of opened paths shows that it was attempted, and the two refusals together raise a single
    // message box.
    script->openOk = false;
    Open(QStringLiteral("MediaMain\\missing.mxf"), 0x00000000, 0x00000300);
    EXPECT_EQ(view->property("mediaPath").toString(), QStringLiteral("MediaMain\\a.mxf"));
    EXPECT_EQ(Prop("inPoint"), 30u);
    EXPECT_EQ(Prop("outPoint"), 66u);
    EXPECT_EQ(host->boxes.size(), 1);
    // Opening closed the player's file: it has the earlier one open again.
    EXPECT_EQ(script->opened, (std::vector<QString>{QStringLiteral("MediaMain\\a.mxf"), QStringLiteral("MediaMain\\missing.mxf"),
                                                    QStringLiteral("MediaMain\\a.mxf")}));
    Trigger(32779);  // replace: the clip and the points that belong together
    ASSERT_EQ(host->clips.size(), 1u);
    EXPECT_EQ(host->clips[0].mediaPath, QStringLiteral("MediaMain\\a.mxf"));
    // The points are held as frames 30 and 66 and have to come back as the same packed values that
    // were sent in.
    EXPECT_EQ(host->clips[0].inPoint, 0x00000105u);
    EXPECT_EQ(host->clips[0].outPoint, 0x00000210u);
}

TEST_F(PeekreelPlugIn, PlayingStopsAtTheOutPointAndReturnsToTheIn)
{
    UseScriptedPlayer();
    Open(QStringLiteral("a.mxf"), 0x00000105, 0x00000210);  // 30 .. 66
    // 32772 is the play command; button image 11 goes with playing and 5 with paused.
    Trigger(32772);
    EXPECT_EQ(view->property("playMode").toInt(), 1);
    EXPECT_EQ(view->property("playButtonImage").toInt(), 11);
    script->positionHns = 50 * 400'000;
    // Stands for one tick of the view's timer. View and test share a thread, so the call runs
    // directly and its effects can be checked on the next line.
    QMetaObject::invokeMethod(view, "RefreshPosition");
    EXPECT_EQ(Prop("playPosition"), 50u) << "running before the out point: only shown";
    EXPECT_EQ(script->calls.back(), "Run");
    // Drops the seek made by opening, so the one counted below is the return to the in point.
    script->seeks.clear();
    // Reaching the out point exactly is enough to stop; the position need not pass it.
    script->positionHns = 66 * 400'000;
    QMetaObject::invokeMethod(view, "RefreshPosition");
    EXPECT_EQ(script->calls.back(), "Pause");
    // The script still reports frame 66, so the 30 comes from the view's own return to the in
    // point and not from the graph's position.
    EXPECT_EQ(Prop("playPosition"), 30u);
    ASSERT_EQ(script->seeks.size(), 1u);
    EXPECT_TRUE(script->seeks[0].first == Tc(0, 0, 1, 5));
    EXPECT_EQ(Position(), QStringLiteral("00:00:01.05"));
    EXPECT_EQ(view->property("playButtonImage").toInt(), 5);
}

TEST_F(PeekreelPlugIn, CommandsAtTheEndsAndWhatThePlaylistGets)
{
    UseScriptedPlayer();
    Open(QStringLiteral("MediaMain\\a.mxf"), 0, 0);  // the whole file: 0 .. 250
    script->seeks.clear();
    // The boundary commands are checked by the number of seeks: one that has nowhere to go must
    // not add any.
    Trigger(32781);  // a step back at 0: nothing
    EXPECT_TRUE(script->seeks.empty());
    Trigger(32787);  // to an out point at the file's end: its last picture
    ASSERT_EQ(script->seeks.size(), 1u);
    // The out point is exclusive. Frame 250 has no picture, so the seek and the text use 249,
    // which is 9 s 24 f, while playPosition keeps 250 and so blocks the step forward below.
    EXPECT_TRUE(script->seeks[0].first == Tc(0, 0, 9, 24));
    EXPECT_EQ(Position(), QStringLiteral("00:00:09.24"));
    EXPECT_EQ(Prop("playPosition"), 250u);
    Trigger(32782);  // a step forward at the range's end: nothing
    EXPECT_EQ(script->seeks.size(), 1u);

    // Replace pauses a playing preview, insert after does not.
    Trigger(32786);  // to the in point
    Trigger(32772);  // play
    // Forgets the Run just made, so only what the two playlist commands do to the player is left
    // to see.
    script->calls.clear();
    Trigger(32780);
    EXPECT_TRUE(script->calls.empty()) << "insert after leaves it playing";
    Trigger(32779);
    EXPECT_EQ(script->calls, std::vector<std::string>{"Pause"});
    ASSERT_EQ(host->clips.size(), 2u);
    // Clips arrive in the order of the commands: mode 1 is insert after, mode 0 is replace.
    EXPECT_EQ(host->clips[0].mode, 1);
    EXPECT_EQ(host->clips[1].mode, 0);
    for (const auto& clip : host->clips) {
        EXPECT_EQ(clip.mediaPath, QStringLiteral("MediaMain\\a.mxf"));
        EXPECT_EQ(clip.inPoint, 0u);
        // A clip opened without points is sent with its real end, frame 250 or 10 s, 0x0A in the
        // seconds byte.
        EXPECT_EQ(clip.outPoint, 0x00000A00u);
    }
}

TEST_F(PeekreelPlugIn, CrossingHandlesNeverSendAnInPointAfterTheOut)
{
    UseScriptedPlayer();
    Open(QStringLiteral("a.mxf"), 0, 0);
    // Imitates a user's drag: SetPlayPos places the handle, and the signal emitted by hand tells
    // the view about it.
    const auto playAt = [&](unsigned frame) {
        Slider()->SetPlayPos(frame);
        emit Slider()->scrubSeek(CMyMediaSlider::kPlayHandle);
    };
    playAt(100);
    Trigger(32777);  // out 100
    playAt(200);
    // In 200 would lie after out 100, so the out point goes to the file's end and the range
    // becomes 200 to 250. Frame 200 is 8 s, hence 0x00000800 in the clip sent.
    Trigger(32776);  // in 200, after the out: the slider's out handle goes to the end
    EXPECT_EQ(Prop("inPoint"), 200u);
    EXPECT_EQ(Prop("outPoint"), 250u);
    Trigger(32779);
    ASSERT_EQ(host->clips.size(), 1u);
    EXPECT_EQ(host->clips[0].inPoint, 0x00000800u);
    EXPECT_EQ(host->clips[0].outPoint, 0x00000A00u);
    playAt(50);
    // The mirrored case: out 50 lies before in 200, so the in point falls back to 0 and the range
    // becomes 0 to 50.
    Trigger(32777);  // out 50, before the in: the slider's in handle goes to 0
    EXPECT_EQ(Prop("inPoint"), 0u);
    EXPECT_EQ(Prop("outPoint"), 50u);
}

TEST_F(PeekreelPlugIn, DragTargetsDuringASeekAreServedOnceWithTheLast)
{
    UseScriptedPlayer();
    Open(QStringLiteral("a.mxf"), 0, 0);
    // Opening has already sought once, and that must not hold back the first drag target.
    script->seeks.clear();
    for (unsigned frame : {10u, 20u, 30u, 40u}) {
        Slider()->SetPlayPos(frame);
        emit Slider()->scrubSeek(CMyMediaSlider::kPlayHandle);
    }
    ASSERT_EQ(script->seeks.size(), 1u) << "the first at once, the others wait";
    EXPECT_TRUE(script->seeks[0].first == Tc(0, 0, 0, 10));
    // Plays the part of the view's seek timer. Frames 20 and 30 were overtaken by 40 and are never
    // sought; 40 is 1 s 15 f.
    QMetaObject::invokeMethod(view, "ServeSeek");
    ASSERT_EQ(script->seeks.size(), 2u);
    EXPECT_TRUE(script->seeks[1].first == Tc(0, 0, 1, 15));  // frame 40
    // With no target waiting, a further tick must not repeat the last seek.
    QMetaObject::invokeMethod(view, "ServeSeek");
    EXPECT_EQ(script->seeks.size(), 2u) << "nothing more asked";
    EXPECT_EQ(Position(), QStringLiteral("00:00:01.15"));
}

TEST_F(PeekreelPlugIn, HotkeysActWhereTextIsNotBeingTypedAndStepOnce)
{
    UseScriptedPlayer();
    Open(QStringLiteral("a.mxf"), 0, 0);
    using Hook = int (*)(QObject*, QEvent*);
    // The hook is looked up in the loaded library by its exported name. The cast is unchecked, so
    // Hook has to match the export's signature.
    auto hook = reinterpret_cast<Hook>(dlsym(plugin->GetInstance(), kDllPreTranslateMessageExport));
    ASSERT_NE(hook, nullptr);
    // Calls the hook alone and does not deliver the key to the receiver. The result says whether
    // the key was consumed; 0 lets it travel on.
    const auto press = [&](QObject* receiver, int key) {
        QKeyEvent event(QEvent::KeyPress, key, Qt::NoModifier, QString());
        return hook(receiver, &event);
    };
    QWidget window;
    auto* line = new QLineEdit(&window);
    auto* button = new QPushButton(&window);
    Slider()->SetPlayPos(60);
    emit Slider()->scrubSeek(CMyMediaSlider::kPlayHandle);
    EXPECT_EQ(press(line, Qt::Key_I), 0);
    EXPECT_EQ(Prop("inPoint"), 0u) << "typed into a text entry";
    EXPECT_EQ(press(button, Qt::Key_I), 0) << "acts, never consumed";
    EXPECT_EQ(Prop("inPoint"), 60u);
    // A Right aimed at the view passes the hook and reaches the view: one step.
    script->seeks.clear();
    // The script does not follow seeks, so its position is brought to frame 60 by hand to agree
    // with the play handle.
    script->positionHns = 60 * 400'000;
    EXPECT_EQ(press(view, Qt::Key_Right), 0);
    // Delivers the key to the view itself. Had the hook stepped as well, there would be two seeks
    // and the position would be 62 instead of 61.
    QTest::keyClick(view, Qt::Key_Right);
    EXPECT_EQ(script->seeks.size(), 1u);
    EXPECT_EQ(Prop("playPosition"), 61u);
}

TEST_F(PeekreelPlugIn, UnloadClosesThePlayerWithItsThreeLines)
{
    UseScriptedPlayer();
    Open(QStringLiteral("a.mxf"), 0, 0);
    // The order of the lines matters: entering the exit handler, the thread ended, then Reelwick
    // released. Only lines tagged Peekreel.dll are compared, so other log output does not disturb
    // the check.
    host->UnLoad();
    EXPECT_EQ(host->lines.filter(QStringLiteral("Peekreel.dll|")), (QStringList{QStringLiteral("Peekreel.dll|进入退出处理函数"), QStringLiteral("Peekreel.dll|线程退出成功"),
                                        QStringLiteral("Peekreel.dll|Reelwick释放完成")}));
    Open(QStringLiteral("b.mxf"), 0, 0);  // after UnLoad: nobody opens it
    // Still counts a.mxf alone. The check reads the script, which the test owns, and does not
    // touch the view after UnLoad.
    EXPECT_EQ(script->opened.size(), 1u);
}

TEST_F(PeekreelPlugIn, OnTheRealDecoderTheInPointsPictureShows)
{
    const std::filesystem::path clip = std::filesystem::path(m_dir.path().toStdString()) / "clip.mkv";
    // Each picture carries its frame number as a mark that can be read back from the pixels, so
    // the test can tell which frame is on screen.
    vexmira_test::WriteVideoClip(clip, 50, 25, 1);
    host->resize(1280, 900);
    host->show();  // the pane lays the view out
    QCoreApplication::processEvents();
    Open(QString::fromStdString(clip.string()), 0x00000105, 0x00000200);  // in at frame 30
    ASSERT_EQ(Prop("inPoint"), 30u);
    QWidget* video = view->findChild<QWidget*>(QStringLiteral("3008"));
    ASSERT_NE(video, nullptr);
    // Polls until the wanted mark is on screen or 30 s have passed, and returns the last mark
    // read, so a failure reports the frame that was shown instead.
    const auto waitForMark = [&](int wanted) {
        int mark = -1;
        QDeadlineTimer deadline(30000);
        while (mark != wanted && !deadline.hasExpired()) {
            // Events have to be pumped here, as timers and painting run on this thread; the sleep
            // leaves the decoder time to work.
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            // The mark reader takes raw bytes and a stride, so the pixel format is fixed first.
            const QImage shown = video->grab().toImage().convertToFormat(QImage::Format_ARGB32);
            // The 16:9 picture as large as fits, centred.
            QSize fit(16, 9);
            // The reader needs the picture without its borders: a 640 x 400 grab holds 640 x 360,
            // starting 20 rows down.
            fit.scale(shown.size(), Qt::KeepAspectRatio);
            const QRect picture(QPoint((shown.width() - fit.width()) / 2, (shown.height() - fit.height()) / 2), fit);
            mark = showpipe_test::MarkedBits(shown.constBits(), shown.width(), shown.height(),
                                             static_cast<int>(shown.bytesPerLine()), picture.x(), picture.y(),
                                             picture.width(), picture.height());
        }
        return mark;
    };
    EXPECT_EQ(waitForMark(30), 30);
    // A drag of the play handle let go at frame 40: the player is positioned there and shows it.
    Slider()->SetPlayPos(40);
    // Here the view's timers fire by themselves while waitForMark processes events, so ServeSeek
    // is not called by hand.
    emit Slider()->scrubSeek(CMyMediaSlider::kPlayHandle);
    emit Slider()->scrubDrag();
    EXPECT_EQ(waitForMark(40), 40);
}

}  // namespace
