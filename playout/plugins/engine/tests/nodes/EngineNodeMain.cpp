// One whole playout machine in its own process, as far as the playlist engine needs one: a host frame
// (offscreen) started as a playout machine with its link objects and playlist store, the engine on the
// software card's stepped clock, the store's notices routed to the engine by the plug-in's dispatcher,
// and a switcher driver whose serial port records what it is told. The card, the play clock of the
// store and its play-time dealer and the engine's workers move together, 40 ms per frame, only when
// told to; connections, heartbeat and role negotiation run in real time. The master/backup tests
// start two of these and drive them over stdin; each command gets one reply line on stdout.
//
//   CuefolioEngineNode --local ADDRESS --peer ADDRESS --port PORT --folder DIR --media DIR
//                      --clock TICKS --input N
//
// Prints "ready" once the frame is up and its link listens. Commands:
//   life | role | clock | state | list | routes | inplay | outlog | quit
//   load PATH | play | step N | logs TEXT | loglines TEXT
#include "CuefolioTesting/SteppedEnginePacer.h"

#include "Corestead/control/PlayControlRecords.h"
#include "Corestead/frame/CDCBaseOutFrame.h"
#include "Corestead/frame/FrameStartupHooks.h"
#include "Corestead/link/CImpulseDealer.h"
#include "Corestead/link/CNorvaleConsulter.h"
#include "Corestead/link/CNorvaleDispatcher.h"
#include "Corestead/link/CNorvaleSynchronizer.h"
#include "Corestead/link/CPlaybackTimeDealer.h"
#include "Corestead/link/CTcpServer.h"
#include "Corestead/link/CTimeStampDealer.h"
#include "Corestead/log/CLogger.h"
#include "Corestead/playlist/BaseFrameMessages.h"
#include "Corestead/playlist/CCuefolioStorageObject.h"
#include "Corestead/playlist/IStorageHost.h"
#include "Corestead/switcher/SwitcherFactory.h"
#include "Corestead/switcher/SwitcherPort.h"
#include "Cuefolio/engine/CQXLogicControl.h"
#include "Cuefolio/entry/CCuefolioDispatcher.h"
#include "Cuefolio/helpers/ListHelpers.h"
#include "PlatformOs/FileTime.h"
#include "Vexmira/VexmiraTest.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QMetaObject>

#include <log4cplus/configurator.h>
#include <log4cplus/helpers/loglog.h>
#include <log4cplus/initializer.h>
#include <log4cplus/logger.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <iostream>
#include <map>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

using namespace std::chrono_literals;

namespace {

// What the output log names when no clip is on air (soleids start at 0).
constexpr int kNothing = -100;

std::int64_t SteadyNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// What the switcher driver wrote: every command opens the port once, so the opens count the routes.
struct RouteRecord {
    std::mutex lock;
    int routes = 0;
    std::int64_t lastNs = 0;
};

class RecordingPort final : public playout::ISwitcherPort {
public:
    explicit RecordingPort(std::shared_ptr<RouteRecord> record) : m_record(std::move(record)) {}
    std::error_code Open(const std::string&) override
    {
        std::lock_guard lock(m_record->lock);
        ++m_record->routes;
        m_record->lastNs = SteadyNs();
        return {};
    }
    std::error_code Setup(const playout::SerialSettings&) override { return {}; }
    std::error_code Write(std::uint8_t) override { return {}; }
    void Close() override {}

private:
    std::shared_ptr<RouteRecord> m_record;
};

// The host frame: the store's notices for the playlist go to the dispatcher, as the plug-in's
// _DocProc takes them; information lines are kept so the tests can ask for them.
class NodeFrame final : public CDCBaseOutFrame {
public:
    using CDCBaseOutFrame::CDCBaseOutFrame;
    std::atomic<playout::CCuefolioDispatcher*> dispatcher{nullptr};

    short SendMsg(const QString& target, short id, long wParam, long lParam) override
    {
        if (target == kCuefolioSysName)
            if (playout::CCuefolioDispatcher* d = dispatcher.load())
                d->DocProc(id, wParam, lParam);
        return 1;
    }
    int LogWriteInfoW(std::uint32_t, const QString& tag, const QString& text) override
    {
        std::lock_guard lock(m_linesLock);
        m_lines.push_back(tag + QLatin1Char('|') + text);
        return 1;
    }
    int CountLines(const QString& part)
    {
        std::lock_guard lock(m_linesLock);
        int n = 0;
        for (const QString& line : m_lines)
            n += line.contains(part) ? 1 : 0;
        return n;
    }
    QString Lines(const QString& part)
    {
        std::lock_guard lock(m_linesLock);
        QStringList out;
        for (const QString& line : m_lines)
            if (line.contains(part))
                out << line;
        return out.join(QStringLiteral(" || "));
    }
    bool ShutDown() override { return true; }  // never powers the test machine off

    // The store notes every on-air record it handles: the master's sends (while it is the master) and
    // the records the backup replays. Counting both lets a test wait until the backup has every one.
    bool WriteLog(const QString& text, enumLogLevel level) override
    {
        if (text.startsWith(QStringLiteral("SetInPlay")) && m_pStorage != nullptr) {
            if (m_pStorage->GetConsultResult() == CONSULT_RESULT_HOST)
                ++inPlaySent;
            else
                ++inPlaySeen;
        }
        return CDCBaseOutFrame::WriteLog(text, level);
    }
    std::atomic<int> inPlaySent{0};
    std::atomic<int> inPlaySeen{0};

private:
    std::mutex m_linesLock;
    std::vector<QString> m_lines;
};

// The playlist store's view of the frame, for the store this machine makes on its stepped clock.
class NodeStorageHost final : public IStorageHost {
public:
    NodeFrame* frame = nullptr;
    short SendMsg(const QString& target, short id, long wParam, long lParam) override
    {
        return frame->SendMsg(target, id, wParam, lParam);
    }
    bool WriteLog(const QString& text, int level) override
    {
        return frame->WriteLog(text, static_cast<enumLogLevel>(CLogger::RoundLogLevel(level)));
    }
    int LogWriteInfoW(unsigned long number, const QString& tag, const QString& text) override
    {
        return frame->LogWriteInfoW(static_cast<std::uint32_t>(number), tag, text);
    }
    int GetRunMode() const override { return 1; }
    QString GetChannelName() const override { return QStringLiteral("CH1"); }
    std::string GetIP() override { return frame->GetIP(); }
    std::string GetPort() override { return frame->GetPort(); }
    QString LoadStringW(unsigned int) const override { return QString(); }
};

// The dispatcher's faces: the engine's part as the plug-in wires it; no editor, grid or view here.
class NodeTargets final : public playout::IDispatchHost,
                          public playout::IDispatchEngine,
                          public playout::IDispatchEditor,
                          public playout::IDispatchGrid {
public:
    NodeTargets(NodeFrame& host, CQXLogicControl& engine) : m_host(host), m_engine(engine) {}

    void LogInfo(std::uint32_t number, const QString& tag, const QString& text) override
    {
        m_host.LogWriteInfoW(number, tag, text);
    }
    QString GetListFolder() override
    {
        std::lock_guard lock(m_host.m_csConfig);
        return m_host.m_strCuefolioDir;
    }
    int GetLanguage() override { return 0; }
    bool GetShutDownFlag() override { return false; }

    int GetConsultState() const override
    {
        std::lock_guard lock(m_host.m_consultResult.lock);
        return m_host.m_consultResult.value;
    }
    int CheckCountDown(int compute, int start) override { return m_engine.CheckCountDown(compute, start); }
    void SetLoopPlay(long loop) override { m_engine.SetLoopPlay(loop != 0 ? 1 : 0); }
    void DealPeekairMsg(int code, long value) override { m_engine.DealPeekairMsg(code, static_cast<std::uint32_t>(value)); }
    void DealBaseFrameMsg(const SyncItemRecord& record) override { m_engine.DealBaseFrameMsg(&record); }
    void SetPlayProgram(const SyncPlayMark& mark) override { m_engine.SetPlayProgram(&mark); }
    void SetBackupWaitItem(long row) override { m_engine.SetBackupWaitItem(static_cast<int>(row)); }
    void UpdateBackupPlayState(const SyncPlayStatusArgs& update) override { m_engine.UpdateBackupPlayState(&update); }
    void SaveCuefolio(const QString& path) override { m_engine.SaveCuefolio(path); }
    void SetPeerBackup(int value) override
    {
        m_engine.m_nPeerBackup = value;
        m_engine.WakeConsultPass();
    }
    void RestoreOnAirSource(long senderState) override { m_engine.OnPeerExit(static_cast<int>(senderState)); }
    void SetBackupDate(const platform::OleDate& date) override { m_engine.SetBackupDate(&date); }
    void HostMachineShutDown(long senderState) override { m_engine.OnPeerAutoShutDown(static_cast<int>(senderState)); }
    void DealBaseFrameSeekMsg(int code, const SyncPlayMark* mark) override { m_engine.DealBaseFrameSeekMsg(code, mark); }
    void PlayProgramFromBegin() override { m_engine.PlayProgramFromBegin(); }
    void ReportWaitingInfo() override { m_engine.ReportWaitingInfo(); }
    QString GetCurrentListPath() override { return QString(); }

    void DropMediaFiles(const FileInsertRecord&) override {}
    void DropCgFile(const FileDropList&) override {}
    void AddMediaFile(const FileDropList&) override {}
    void InsertMediaFiles(const FileInsertRecord&) override {}
    void ReplaceMediaFile(const FileInsertRecord&) override {}
    void ApplyPreviewClip(const ClipRangeInfo&) override {}
    void ClearList() override {}
    void QueuePlayEmergencyList(const QString&) override {}
    void QueueReturnNormalList() override {}

    void OnDragOver(const ScreenPoint&) override {}
    void OnDragRow(const ScreenPoint&) override {}
    void ShowOnAirRow() override {}
    void ClearRows() override {}
    bool LoadListFile(const QString&, int) override { return false; }
    void SetCurrentListPath(const QString&) override {}
    std::vector<QStringList> GetExportRows() override { return {}; }

private:
    NodeFrame& m_host;
    CQXLogicControl& m_engine;
};

std::string Argument(int argc, char** argv, const std::string& name)
{
    for (int i = 1; i + 1 < argc; ++i)
        if (name == argv[i])
            return argv[i + 1];
    return {};
}

template <typename T>
playout::HookOwned<T> Owned(std::unique_ptr<T> object)
{
    return playout::HookOwned<T>(object.release(), [](T* p) { delete p; });
}

// The machine once started: frame, engine and the bookkeeping of which card clip is which item.
class Node {
public:
    Node(NodeFrame& frame, CQXLogicControl& engine, engine_test::SteppedEnginePacer& pacer,
         platform::ManualWallClock& wall, std::shared_ptr<RouteRecord> routes, CPlaybackTimeDealer& playTime)
        : m_frame(frame), m_engine(engine), m_pacer(pacer), m_wall(wall), m_routes(std::move(routes)),
          m_playTime(playTime)
    {
    }

    std::string Handle(const std::string& line, bool* quit)
    {
        std::istringstream in(line);
        std::string command;
        in >> command;
        std::ostringstream reply;
        if (command == "life") {
            reply << "life " << (m_frame.m_pConsulter != nullptr ? m_frame.m_pConsulter->GetLife() : 0);
        } else if (command == "role") {
            reply << "role " << m_frame.m_pStorage->GetConsultResult() << ' ' << m_engine.m_nConsultState.load();
        } else if (command == "clock") {
            reply << "clock " << m_wall.NowLocal().ticks;
        } else if (command == "state") {
            int position[2] = {-1, 0};
            m_engine.GetOnAirPosition(position);
            reply << "state " << m_engine.m_nConsultState.load() << ' ' << m_engine.m_nOnAirIndex.load() << ' '
                  << m_engine.m_nWaitIndex.load() << ' ' << m_engine.GetItemCount() << ' ' << position[1];
        } else if (command == "list") {
            std::vector<ItemInfo> items;
            m_engine.GetListData(items);
            reply << "list " << items.size();
            for (const ItemInfo& item : items)
                reply << ' ' << item.soleid << ':' << item.playstate;
        } else if (command == "inplay") {
            reply << "inplay " << m_frame.inPlaySent.load() << ' ' << m_frame.inPlaySeen.load();
        } else if (command == "routes") {
            std::lock_guard lock(m_routes->lock);
            reply << "routes " << m_routes->routes << ' ' << m_routes->lastNs;
        } else if (command == "load") {
            std::string path;
            std::getline(in >> std::ws, path);
            reply << "ok " << m_engine.LoadCuefolio(QString::fromStdString(path), 0, 0);
        } else if (command == "play") {
            m_engine.PlayProgramFromBegin();
            reply << "ok " << (m_pacer.WaitIdle() ? 1 : 0);
        } else if (command == "step") {
            int frames = 1;
            in >> frames;
            reply << Step(std::max(frames, 1));
        } else if (command == "outlog") {
            reply << OutputLog();
        } else if (command == "logs") {
            std::string text;
            std::getline(in >> std::ws, text);
            reply << "logs " << m_frame.CountLines(QString::fromStdString(text));
        } else if (command == "loglines") {
            std::string text;
            std::getline(in >> std::ws, text);
            reply << "loglines " << m_frame.Lines(QString::fromStdString(text)).toStdString();
        } else if (command == "quit") {
            *quit = true;
            return "bye";
        } else {
            reply << "unknown " << command;
        }
        return reply.str();
    }

private:
    void* Channel() const { return m_frame.m_card.GetProgramChannelHandle(); }

    // Which item each card clip belongs to, read from the engine's opened and switched pairs.
    void NoteClips()
    {
        int soleid = 0, mediaId = 0;
        {
            std::lock_guard lock(m_engine.m_csOpened);
            soleid = m_engine.m_nOpenedSoleId;
            mediaId = m_engine.m_nOpenedMediaId;
        }
        if (mediaId != 0)
            m_clips[static_cast<std::uint32_t>(mediaId)] = soleid;
        {
            std::lock_guard lock(m_engine.m_csSwitched);
            soleid = m_engine.m_nSwitchedSoleId;
            mediaId = m_engine.m_nSwitchedMediaId;
        }
        if (mediaId > 0)
            m_clips[static_cast<std::uint32_t>(mediaId)] = soleid;
    }

    int SoleIdOf(std::uint32_t mediaId) const
    {
        if (mediaId == 0)
            return kNothing;
        const auto it = m_clips.find(mediaId);
        return it == m_clips.end() ? -1 : it->second;
    }

    std::string Step(int frames)
    {
        bool idle = true;
        for (int i = 0; i < frames; ++i) {
            NoteClips();
            VexmiraTest_AdvanceFrames(Channel(), 1);
            if (++m_frames % 5 == 0) {
                if (m_playTime.GetRole() == CONSULT_RESULT_HOST)
                    m_playTime.SendTick();
                else if (m_playTime.GetRole() == CONSULT_RESULT_BACKUP)
                    m_playTime.BackupTick();
            }
            idle = m_pacer.Advance(40ms) && idle;
            NoteClips();
        }
        NV_OUTPUT_ENTRY last{};
        std::vector<NV_OUTPUT_ENTRY> log(4096);
        std::uint32_t count = 0;
        if (VexmiraTest_GetOutputLog(Channel(), log.data(), static_cast<std::uint32_t>(log.size()), &count) == 0 &&
            count > 0)
            last = log[count - 1];
        std::ostringstream out;
        out << "step " << (idle ? 1 : 0) << ' ' << last.nTick << ' ' << SoleIdOf(last.nMediaId) << ' ' << last.nFrame;
        return out.str();
    }

    // Every tick the card still remembers: "tick:item:frame" (item -100: nothing on air, -1: unknown).
    std::string OutputLog()
    {
        std::vector<NV_OUTPUT_ENTRY> log(4096);
        std::uint32_t count = 0;
        std::ostringstream out;
        out << "outlog";
        if (VexmiraTest_GetOutputLog(Channel(), log.data(), static_cast<std::uint32_t>(log.size()), &count) != 0)
            return out.str();
        for (std::uint32_t i = 0; i < count; ++i)
            out << ' ' << log[i].nTick << ':' << SoleIdOf(log[i].nMediaId) << ':' << log[i].nFrame;
        return out.str();
    }

    NodeFrame& m_frame;
    CQXLogicControl& m_engine;
    engine_test::SteppedEnginePacer& m_pacer;
    platform::ManualWallClock& m_wall;
    std::shared_ptr<RouteRecord> m_routes;
    CPlaybackTimeDealer& m_playTime;
    std::int64_t m_frames = 0;
    std::map<std::uint32_t, int> m_clips;  // card media id -> item soleid
};

}  // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    log4cplus::Initializer logInit;
    // Log lines go to stderr: stdout carries the replies.
    log4cplus::BasicConfigurator logConfig(log4cplus::Logger::getDefaultHierarchy(), true);
    logConfig.configure();
    log4cplus::helpers::LogLog::getLogLog()->setQuietMode(true);  // its own notes would reach stdout
    log4cplus::Logger::getRoot().setLogLevel(std::getenv("CUEFOLIO_NODE_DEBUG") != nullptr ? log4cplus::DEBUG_LOG_LEVEL
                                                                                           : log4cplus::ERROR_LOG_LEVEL);
    QApplication app(argc, argv);

    const QString folder = QString::fromStdString(Argument(argc, argv, "--folder"));
    const QString media = QString::fromStdString(Argument(argc, argv, "--media"));
    playout::NorvaleLinkSettings settings;
    settings.localAddress = Argument(argc, argv, "--local");
    settings.listenAddress = settings.localAddress;
    settings.peerAddress = Argument(argc, argv, "--peer");
    settings.port = Argument(argc, argv, "--port");
    const std::int64_t clockStart = std::strtoll(Argument(argc, argv, "--clock").c_str(), nullptr, 10);
    const int input = std::atoi(Argument(argc, argv, "--input").c_str());
    if (folder.isEmpty() || settings.localAddress.empty() || settings.peerAddress.empty() || settings.port.empty() ||
        clockStart <= 0) {
        std::cout << "usage" << std::endl;
        return 2;
    }
    QDir(folder).mkpath(QStringLiteral("Cuefolio"));
    QDir(folder).mkpath(QStringLiteral("Switcher"));
    QFile::copy(QStringLiteral(AIRVANE_SOURCE_DIR "/data/Switcher/NV0804HD.ini"),
                folder + QStringLiteral("/Switcher/NV0804HD.ini"));

    platform::ManualWallClock wall(platform::LocalFileTime{clockStart});
    engine_test::SteppedEnginePacer pacer;
    pacer.AttachWallClock(&wall);
    VexmiraTest_SetClockMode(NV_CLOCK_STEPPED);

    int exitCode = 0;
    NodeStorageHost storageHost;  // outlives the frame and the store it serves
    {
        NodeFrame frame(folder);
        storageHost.frame = &frame;
        {
            std::lock_guard lock(frame.m_csConfig);
            frame.m_nRunMode = 1;
            frame.m_strRootDir = folder;
            frame.m_strCuefolioDir = folder + QStringLiteral("/Cuefolio");
            frame.m_strMediaDir = media;
            frame.m_strPlayServer2Ip = settings.peerAddress;
            frame.m_strPlayServer2Port = settings.port;
            frame.m_strSwitcherModule = QStringLiteral("NV0804HD");
            frame.m_nComNumber = 1;
            frame.m_nPlayoutCardNumber = 0;
            frame.m_nPlayoutVideoChannel = 3;  // the software card's first program output
            frame.m_nPlayoutAudioChannel = 2;
            frame.m_nCaptureChannelNumber = 255;
            frame.m_nPlayoutSwitchInput = input;
            frame.m_nPlayoutSwitchOutput = 1;
        }
        playout::FrameStartupHooks hooks;
        // The link on this machine's own loopback address: two machines share one host here.
        hooks.createLinkObjects = [settings](CDCBaseOutFrame& f) {
            playout::LinkObjects objects;
            objects.consulter = Owned(std::make_unique<CNorvaleConsulter>(&f.m_linkStates[3], &f.m_consultResult));
            objects.impulseDealer =
                Owned(std::make_unique<CImpulseDealer>(&f.m_linkStates[0], &f.m_linkStates[1], &f.m_linkStates[3]));
            objects.dispatcher = Owned(std::make_unique<CNorvaleDispatcher>());
            auto synchronizer = std::make_unique<CNorvaleSynchronizer>(settings, &f.m_linkStates[0], &f.m_linkStates[1]);
            CNorvaleSynchronizer* link = synchronizer.get();
            objects.synchronizer = Owned(std::move(synchronizer));
            objects.ip = [link] { return link->GetIP(); };
            objects.port = [link] { return link->GetPort(); };
            return objects;
        };
        hooks.createPlayControl = [](CDCBaseOutFrame&) { return std::unique_ptr<IPlayControlServer>(); };
        hooks.sleep = [](std::chrono::milliseconds d) { std::this_thread::sleep_for(d); };
        frame.SetStartupHooks(std::move(hooks));
        if (frame.Initial() != 1 || frame.m_pStorage == nullptr || frame.m_card.GetProgramChannelHandle() == nullptr) {
            std::cout << "initialfailed" << std::endl;
            return 3;
        }
        // The store as start-up makes it, but with its play clock and its play-time dealer on the
        // wall clock that moves with the card; the one start-up made runs on the system's.
        // Its play-time dealer's 200 ms period (the master's send, the backup's kept clock) is
        // driven by the frames too, one period every five.
        frame.m_pStorage.reset();
        auto playTime = std::make_unique<CPlaybackTimeDealer>(wall, playout::ProcessQueueSet(), playout::LinkDrive::Manual);
        CPlaybackTimeDealer* const playTimeDealer = playTime.get();
        frame.m_pStorage = std::make_unique<CCuefolioStorageObject>(&storageHost, &frame.m_consultResult,
                                                                    std::move(playTime),
                                                                    std::make_unique<CTimeStampDealer>(), wall);
        // The driver of the configured model, on a port that records instead of a serial line.
        auto routes = std::make_shared<RouteRecord>();
        playout::SwitcherEnvironment switcherEnv;
        switcherEnv.tableFolder = folder + QStringLiteral("/Switcher");
        switcherEnv.portFactory = [routes] { return std::make_unique<RecordingPort>(routes); };
        switcherEnv.sleeper = [](std::chrono::milliseconds) {};
        {
            std::shared_ptr<CSwitcher> driver =
                playout::CreateSwitcherForModel(QStringLiteral("NV0804HD"), 1, std::move(switcherEnv));
            std::lock_guard lock(frame.m_csConfig);
            frame.m_pSwitcher = std::move(driver);
        }

        playout::SetHostFrame(&frame);
        playout::EngineEnvironment env;
        env.steadyClock = &pacer.SteadyClock();
        env.wallClock = &wall;
        env.pacer = &pacer;
        auto engine = std::make_unique<CQXLogicControl>(env);
        engine->SetWorkPaths(folder, folder + QStringLiteral("/Cuefolio"));
        NodeTargets targets(frame, *engine);
        playout::CCuefolioDispatcher dispatcher(playout::DispatchTargets{&targets, &targets, &targets, &targets});
        frame.dispatcher = &dispatcher;
        engine->InitHandle(nullptr);
        pacer.WaitIdle();

        const auto deadline = std::chrono::steady_clock::now() + 5s;
        while ((frame.m_pSynchronizer == nullptr || !frame.m_pSynchronizer->GetServer().IsListening()) &&
               std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(10ms);
        if (frame.m_pSynchronizer == nullptr || !frame.m_pSynchronizer->GetServer().IsListening()) {
            std::cout << "bindfailed" << std::endl;
            exitCode = 3;
        } else {
            Node node(frame, *engine, pacer, wall, routes, *playTimeDealer);
            std::cout << "ready" << std::endl;
            // Commands run on a thread of their own, so that the GUI thread stays free for whatever the
            // frame queues to it while the engine works.
            std::thread reader([&] {
                std::string line;
                bool quit = false;
                while (!quit && std::getline(std::cin, line)) {
                    const std::string reply = node.Handle(line, &quit);
                    if (!quit)
                        std::cout << reply << std::endl;
                }
                QMetaObject::invokeMethod(&app, [] { QApplication::quit(); }, Qt::QueuedConnection);
            });
            app.exec();
            reader.join();
        }
        frame.dispatcher = nullptr;
        engine->LogicUnload();
        engine.reset();
        playout::SetHostFrame(nullptr);
        frame.m_pStorage.reset();  // before the frame, while everything it calls still exists
    }
    if (exitCode == 0)
        std::cout << "bye" << std::endl;
    return exitCode;
}
