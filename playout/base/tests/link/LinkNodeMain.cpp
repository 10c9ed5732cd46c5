// One complete master/backup link node in its own process: the four link records, the consulter,
// the impulse dealer, the dispatcher, the synchroniser and the playlist store with both time
// dealers, on the process-wide queues, exactly as a playout machine builds them. The link tests
// start two of these and drive them over stdin; each command gets one reply line on stdout.
//
//   CoresteadLinkNode --local ADDRESS --peer ADDRESS --port PORT
//
// Prints "ready" once it listens ("bindfailed" and exit 3 when it cannot). Commands:
//   life | role | heartbeat | items | status | gettimestamp | playclock
//   insert TEXT | delete INDEX | resend | inplay ID TC | waitplay ID | pause ID TC
//   timestamp TC KIND C ID | switch | quit
#include "Corestead/playlist/BaseFrameMessages.h"
#include "Corestead/playlist/CCuefolioStorageObject.h"
#include "Corestead/link/CImpulseDealer.h"
#include "Corestead/link/CNorvaleConsulter.h"
#include "Corestead/link/CNorvaleDispatcher.h"
#include "Corestead/link/CNorvaleSynchronizer.h"
#include "Corestead/link/CPlaybackTimeDealer.h"
#include "Corestead/link/CTcpServer.h"
#include "Corestead/link/CTimeStampDealer.h"
#include "Corestead/playlist/IStorageHost.h"
#include "Corestead/queue/LinkState.h"
#include "Corestead/queue/NorvaleQueues.h"
#include "PlatformOs/Event.h"

#include <log4cplus/configurator.h>
#include <log4cplus/initializer.h>
#include <log4cplus/logger.h>

#include <chrono>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>

namespace {

// Records what the store tells the playlist plug-in on the backup.
class NodeHost final : public IStorageHost {
public:
    // Borrowed, not owned. It must be set before the store is built on this host, because GetIP
    // and GetPort go through it without a check, and the synchronizer must outlive the store.
    CNorvaleSynchronizer* synchronizer = nullptr;

    // wParam changes meaning with the id: for the on-air and pause notices it is the address of a
    // SyncPlayMark, for the waiting notice it is the number itself. The marks are copied here, so
    // the sender's object need not live beyond the call. Other ids are ignored and still return 1.
    short SendMsg(const QString&, short id, long wParam, long) override
    {
        // Status takes the same lock, so a notice count is never printed with the mark of a
        // different notice.
        std::lock_guard lock(m_lock);
        switch (id) {
        case BASEFRAME_UPDATE_ONAIR_ITEM:
            m_onAir = *reinterpret_cast<const SyncPlayMark*>(wParam);
            ++m_onAirNotices;
            break;
        case BASEFRAME_UPDATE_WAITING_ITEM:
            m_waiting = static_cast<int>(wParam);
            break;
        case BASEFRAME_PAUSE:
            m_paused = *reinterpret_cast<const SyncPlayMark*>(wParam);
            ++m_pauseNotices;
            break;
        default:
            break;
        }
        return 1;
    }
    bool WriteLog(const QString&, int) override { return true; }
    int LogWriteInfoW(unsigned long, const QString&, const QString&) override { return 0; }
    int GetRunMode() const override { return 1; }
    QString GetChannelName() const override { return QStringLiteral("CH1"); }
    std::string GetIP() override { return synchronizer->GetIP(); }
    std::string GetPort() override { return synchronizer->GetPort(); }
    QString LoadStringW(unsigned int) const override { return QString(); }

    // Gives one line of counts and last values. After a single on-air notice for play id 7 at time
    // code 250 and a waiting notice for 8 it begins "onair 1 7 250 waiting 8 pause 0".
    std::string Status()
    {
        std::lock_guard lock(m_lock);
        std::ostringstream out;
        out << "onair " << m_onAirNotices << ' ' << m_onAir.playId << ' ' << m_onAir.timeCode << " waiting " << m_waiting
            << " pause " << m_pauseNotices << ' ' << m_paused.playId << ' ' << m_paused.timeCode;
        return out.str();
    }

private:
    std::mutex m_lock;
    SyncPlayMark m_onAir, m_paused;
    // The counts let a test tell a repeated notice from an unchanged value. m_waiting starts at
    // -1, which differs from a waiting notice that carries 0.
    int m_onAirNotices = 0, m_pauseNotices = 0, m_waiting = -1;
};

// Returns the word after the first match of the name. The loop stops one short of the end, so a
// name in last place has no value and gives an empty string, the same as a missing name.
std::string Argument(int argc, char** argv, const std::string& name)
{
    for (int i = 1; i + 1 < argc; ++i)
        if (name == argv[i])
            return argv[i + 1];
    return {};
}

// Base 0 lets the text choose the number system: "16" and "0x10" both give 16, and "010" gives 8.
// A missing or non-numeric word gives 0.
int Number(std::istream& in)
{
    std::string text;
    in >> text;
    return static_cast<int>(std::strtol(text.c_str(), nullptr, 0));
}

}  // namespace

int main(int argc, char** argv)
{
    // Declared first so that it is destroyed last: its destructor shuts log4cplus down, and the
    // link objects may log until they are gone.
    log4cplus::Initializer logInit;
    // Log lines go to stderr: stdout carries the replies.
    log4cplus::BasicConfigurator logConfig(log4cplus::Logger::getDefaultHierarchy(), true);
    logConfig.configure();
    // The variable's presence is what counts; even an empty value switches debug logging on.
    log4cplus::Logger::getRoot().setLogLevel(std::getenv("CORESTEAD_NODE_DEBUG") != nullptr
                                                 ? log4cplus::DEBUG_LOG_LEVEL
                                                 : log4cplus::WARN_LOG_LEVEL);

    playout::NorvaleLinkSettings settings;
    settings.localAddress = Argument(argc, argv, "--local");
    // One address serves both directions: outgoing connections start from it and the server
    // listens on it.
    settings.listenAddress = settings.localAddress;
    settings.peerAddress = Argument(argc, argv, "--peer");
    settings.port = Argument(argc, argv, "--port");

    // Has to succeed before the link objects are built, since the events fetched below and the
    // queues are process-wide. On failure nothing has been built yet, so returning at once needs
    // no teardown.
    if (!Init_globals_for_modules_communication())
        return 2;
    // These records tie the objects below together by address: alive joins the consulter and the
    // impulse dealer, connection and timeout join the impulse dealer and the synchronizer, and
    // consult joins the consulter and the store. They live outside the inner block so that they
    // outlast all of those objects.
    LinkState connection, timeout, alive, consult;
    connection.event = playout::GetLinkEvent(playout::LinkEventId::Connection);
    timeout.event = playout::GetLinkEvent(playout::LinkEventId::TimeOut);
    alive.event = playout::GetLinkEvent(playout::LinkEventId::LinkAlive);
    consult.event = playout::GetLinkEvent(playout::LinkEventId::ConsultResult);

    int exitCode = 0;
    {
        auto consulter = std::make_unique<CNorvaleConsulter>(&alive, &consult);
        auto impulse = std::make_unique<CImpulseDealer>(&connection, &timeout, &alive);
        auto dispatcher = std::make_unique<CNorvaleDispatcher>();
        auto synchronizer = std::make_unique<CNorvaleSynchronizer>(settings, &connection, &timeout);
        NodeHost host;
        // Must come before the store is constructed, because the store may ask the host for its
        // address or port from then on.
        host.synchronizer = synchronizer.get();
        auto store = std::make_unique<CCuefolioStorageObject>(&host, &consult, std::make_unique<CPlaybackTimeDealer>(),
                                                              std::make_unique<CTimeStampDealer>());

        // Listening is polled for up to five seconds in steps of 10 ms. The steady clock keeps the
        // limit right when the wall clock is changed.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (!synchronizer->GetServer().IsListening() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        if (!synchronizer->GetServer().IsListening()) {
            std::cout << "bindfailed" << std::endl;
            // No early return here: the failed node goes through the same teardown as one that was
            // told to quit.
            exitCode = 3;
        } else {
            std::cout << "ready" << std::endl;
            std::string line;
            // End of input ends the loop as well, so a node whose controller closes the pipe shuts
            // down in order.
            while (std::getline(std::cin, line)) {
                std::istringstream in(line);
                std::string command;
                in >> command;
                std::ostringstream reply;
                if (command == "life") {
                    reply << "life " << consulter->GetLife();
                } else if (command == "role") {
                    reply << "role " << store->GetConsultResult();
                } else if (command == "heartbeat") {
                    // The role first: a role the heartbeat's time-out ended shows with that
                    // time-out already counted, as the dealer counts it before it says so.
                    const int role = store->GetConsultResult();
                    reply << "heartbeat " << role << ' ' << impulse->GetHeartbeatTimeouts();
                } else if (command == "items") {
                    reply << "items";
                    for (const ItemInfo& item : store->GetItems())
                        reply << ' ' << item.mediapath.toStdString();
                } else if (command == "status") {
                    reply << "status inplay " << store->GetInPlay() << ' ' << host.Status();
                } else if (command == "gettimestamp") {
                    // Zeroed first, so the reply has defined numbers even if GetTimeStamp writes
                    // nothing.
                    int rec[2] = {0, 0};
                    store->GetTimeStamp(rec);
                    reply << "timestamp " << rec[0] << ' ' << rec[1];
                } else if (command == "playclock") {
                    // Sends the stored playback time together with this node's current clock, so
                    // the caller can judge the distance between them from a single reply.
                    reply << "playclock " << store->GetPlaybackTime().ticks << ' ' << platform::LocalFileTimeNow().ticks;
                } else if (command == "insert") {
                    std::string text;
                    in >> text;
                    ItemInfo item;
                    // The current count as index appends the item: with three items present it
                    // goes in at index 3.
                    item.index = store->GetItemCount();
                    item.mediapath = QString::fromStdString(text);
                    reply << "ok " << store->InsertItem(item);
                } else if (command == "delete") {
                    reply << "ok " << store->DeleteItem(Number(in));
                } else if (command == "resend") {
                    reply << "ok " << store->ResetCuefolio();
                } else if (command == "inplay") {
                    // The id is read into a variable first because C++ does not fix the order in
                    // which function arguments are evaluated. For "inplay 7 250" this guarantees
                    // id 7 and time code 250; two Number calls in one argument list could swap
                    // them.
                    const int id = Number(in);
                    reply << "ok " << store->SetInPlay(id, Number(in));
                } else if (command == "waitplay") {
                    reply << "ok " << store->SetWaitPlay(Number(in));
                } else if (command == "pause") {
                    const int id = Number(in);
                    reply << "ok " << store->SyncPause(id, Number(in));
                } else if (command == "timestamp") {
                    const int tc = Number(in);
                    const int kind = Number(in);
                    const int c = Number(in);
                    // For "timestamp 100 1 2 7" the three variables hold 100, 1 and 2, and the
                    // last call reads 7. The reply confirms that the command ran and says nothing
                    // of its effect.
                    store->SetTimeStamp(tc, kind, c, Number(in));
                    reply << "ok 1";
                } else if (command == "switch") {
                    store->SwitchHottoBackup();
                    reply << "ok 1";
                } else if (command == "quit") {
                    // Leaves before the reply is printed. The answer to quit is the "bye" after
                    // the teardown.
                    break;
                } else {
                    // Even an unknown or empty line gets a reply, so the one-line-per-command
                    // rhythm holds and the caller does not fall out of step.
                    reply << "unknown " << command;
                }
                // endl flushes, which matters because stdout is normally a pipe here: a buffered
                // reply would leave the caller waiting.
                std::cout << reply.str() << std::endl;
            }
        }
        // The host frame's order: the store first, then the link objects.
        store.reset();
        // The explicit resets fix the order. Left to the end of the block, the synchronizer would
        // be destroyed before the dispatcher, the impulse dealer and the consulter.
        consulter.reset();
        impulse.reset();
        dispatcher.reset();
        synchronizer.reset();
    }
    // Comes after the block, when no link object is left to use the queues or events.
    Uninit_globals_for_modules_communication();
    // Printed after all teardown, so a caller that reads "bye" knows that the objects were
    // destroyed and the globals released.
    if (exitCode == 0)
        std::cout << "bye" << std::endl;
    return exitCode;
}
