// libFuzzer target: the payloads of the master/backup link after framing, as the partner machine
// sends them. The first byte chooses the reader:
//   0  the playlist store's replay of the master's messages on the backup
//   1  the role negotiation (consulter), fed messages, passes, clock steps and link changes
//   2  the play clock and time-stamp exchange (the two time dealers, in every role)
// The rest is a run of records; each reader documents its own. No payload may crash, read past its
// length, overflow, or leave a state the next message cannot work on.
#include "Corestead/link/CNorvaleConsulter.h"
#include "Corestead/link/CPlaybackTimeDealer.h"
#include "Corestead/link/CTimeStampDealer.h"
#include "Corestead/playlist/BaseFrameMessages.h"
#include "Corestead/playlist/CCuefolioStorageObject.h"
#include "Corestead/playlist/IStorageHost.h"
#include "Corestead/queue/CNorvaleMsg.h"
#include "Corestead/queue/LinkState.h"
#include "Corestead/queue/NorvaleQueueSet.h"
#include "PlatformOs/Clock.h"
#include "PlatformOs/Event.h"
#include "PlatformOs/FileTime.h"

#include <QCoreApplication>

#include <log4cplus/initializer.h>
#include <log4cplus/logger.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

namespace {

// A playout machine's host that reads every notice's payload while the call runs, as the playlist
// plug-in does, so that ASan sees a payload that is gone or too short.
class FuzzHost final : public IStorageHost {
public:
    short SendMsg(const QString&, short id, long wParam, long) override
    {
        switch (id) {
        case BASEFRAME_UPDATE_ITEMINFO:
        case BASEFRAME_NEW_LIST:
        case BASEFRAME_SAVE_LIST: {
            const auto* record = reinterpret_cast<const SyncItemRecord*>(wParam);
            sink += static_cast<unsigned long>(record->op) + record->item.mediapath.size() +
                    static_cast<unsigned long>(record->item.index);
            break;
        }
        case BASEFRAME_UPDATE_ONAIR_ITEM:
        case BASEFRAME_PLAY:
        case BASEFRAME_PAUSE:
        case BASEFRAME_MARK: {
            SyncPlayMark mark;
            std::memcpy(&mark, reinterpret_cast<const void*>(wParam), sizeof mark);
            sink += static_cast<unsigned long>(mark.playId) + static_cast<unsigned long>(mark.timeCode);
            break;
        }
        case BASEFRAME_UPDATE_PLAY_STATUS: {
            const auto* args = reinterpret_cast<const SyncPlayStatusArgs*>(wParam);
            if (args->count < 0 || args->count > playout::kMaxPlayStatusPairs)
                std::abort();
            for (int i = 0; i < 2 * args->count; ++i)
                sink += static_cast<unsigned long>(args->pairs[i]);
            break;
        }
        case BASEFRAME_BACKUP_DATE: {
            platform::OleDate date;
            std::memcpy(static_cast<void*>(&date), reinterpret_cast<const void*>(wParam), sizeof date);
            break;
        }
        default:
            break;
        }
        return 1;
    }
    bool WriteLog(const QString&, int) override { return true; }
    int LogWriteInfoW(unsigned long, const QString&, const QString&) override { return 0; }
    int GetRunMode() const override { return 1; }
    QString GetChannelName() const override { return QStringLiteral("CH1"); }
    std::string GetIP() override { return "127.0.0.1"; }
    std::string GetPort() override { return "9000"; }
    QString LoadStringW(unsigned int) const override { return {}; }

    // Unsigned: the sums of values from the fuzzer may wrap, which is no fault of the code under test.
    unsigned long sink = 0;
};

// One backup store for the whole run: a store is started with threads, so making one per input
// would measure thread start-up rather than the replay.
struct Fixture {
    Fixture()
    {
        log4cplus::Logger::getRoot().setLogLevel(log4cplus::OFF_LOG_LEVEL);
        consult.event = &consultEvent;
        store = std::make_unique<CCuefolioStorageObject>(&host, &consult, nullptr, nullptr, wallClock);
        consult.Publish(CONSULT_RESULT_BACKUP);
        for (int i = 0; i < 10000 && store->GetConsultResult() != CONSULT_RESULT_BACKUP; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        if (store->GetConsultResult() != CONSULT_RESULT_BACKUP)
            std::abort();
    }
    log4cplus::Initializer logInit;
    FuzzHost host;
    platform::Event consultEvent{platform::ResetMode::Auto};
    LinkState consult;
    platform::ManualWallClock wallClock{*platform::LocalFileTimeFromCalendar({.year = 2016, .month = 3, .day = 1, .hour = 7, .minute = 10, .second = 30})};
    std::unique_ptr<CCuefolioStorageObject> store;  // last: destroyed first
};

Fixture& TheFixture()
{
    static Fixture fixture;
    return fixture;
}

// Records of the replay: type byte, two length bytes (little-endian), then the payload. A type byte
// below 32 is that message type; others keep their value.
void Replay(const std::uint8_t* data, std::size_t size)
{
    Fixture& f = TheFixture();
    f.store->ClearItems();
    std::size_t at = 0;
    while (at + 3 <= size) {
        const int type = data[at];
        std::size_t length = static_cast<std::size_t>(data[at + 1]) | (static_cast<std::size_t>(data[at + 2]) << 8);
        at += 3;
        length = std::min(length, size - at);
        CNorvaleMsg msg;
        msg.Set(type, data + at, static_cast<int>(length));
        at += length;
        f.store->ReplayMessage(msg);
        if (f.store->GetItemCount() < 0)
            std::abort();
    }
    // The list as replayed can always be read back.
    for (int i = 0, n = f.store->GetItemCount(); i < n; ++i)
        f.store->GetItem(i);
    f.store->GetListCrc();
}

// Records of the negotiation: one byte of kind, then
//   0-3  a message into the consult-in queue: type 25 + kind... (25 to 28), a length byte, payload
//   4    CONSULT_MSG_RESET_LIFE with a length byte and payload
//   5    a consult pass
//   6    the clock advances by the next byte times 100 ms
//   7    the link goes down or up (next byte's low bit)
//   8    a message of any type: a type byte, a length byte, payload
void Consult(const std::uint8_t* data, std::size_t size)
{
    playout::OwnedQueueSet queues;
    LinkState alive;
    LinkState result;
    alive.value = 1;
    platform::ManualSteadyClock clock;
    CNorvaleConsulter consulter(&alive, &result, clock, queues.Set(), playout::LinkDrive::Manual);
    std::size_t at = 0;
    const auto byte = [&]() -> int { return at < size ? data[at++] : 0; };
    while (at < size) {
        const int kind = byte() % 9;
        if (kind <= 4 || kind == 8) {
            const int type = kind == 8 ? byte() : CONSULT_MSG_LIFE + kind;
            std::size_t length = static_cast<std::size_t>(byte());
            length = std::min(length, size - at);
            playout::PostMsg(*queues.Set().consultIn, type, data + at, static_cast<int>(length));
            at += length;
        } else if (kind == 5) {
            consulter.ConsultPass();
        } else if (kind == 6) {
            clock.Advance(std::chrono::milliseconds(100 * byte()));
        } else {
            alive.Publish(byte() & 1);
        }
        const int published = result.Read();
        if (published < CONSULT_RESULT_NONE || published > CONSULT_RESULT_BACKUP)
            std::abort();
        if (consulter.GetState() == CONSULT_STATUS_STEADY) {
            // A settled machine is master or backup, and its partner the other.
            const int own = consulter.GetOwnResult();
            if (own != CONSULT_RESULT_HOST && own != CONSULT_RESULT_BACKUP)
                std::abort();
            if (published != own)
                std::abort();
        }
        // The queue toward the partner never grows past what a pass sends.
        if (queues.Set().consultOut->size() > 4096)
            queues.Set().consultOut->clear();
    }
}

// Records of the time exchange: one byte of kind, then
//   0  a role for both dealers (next byte % 4)
//   1  a play clock payload: length byte, payload
//   2  a time-stamp payload: length byte, payload
//   3  the backup's tick and the master's send tick, then every reader
//   4  the master's time stamp from four 32-bit values (16 bytes)
void TimeExchange(const std::uint8_t* data, std::size_t size)
{
    playout::OwnedQueueSet queues;
    platform::ManualWallClock clock{*platform::LocalFileTimeFromCalendar({.year = 2016, .month = 3, .day = 1, .hour = 7, .minute = 10, .second = 30})};
    CPlaybackTimeDealer playback(clock, queues.Set(), playout::LinkDrive::Manual);
    CTimeStampDealer timeStamp(queues.Set());
    std::size_t at = 0;
    const auto byte = [&]() -> int { return at < size ? data[at++] : 0; };
    while (at < size) {
        const int kind = byte() % 5;
        if (kind == 0) {
            const int role = byte() % 4;
            playback.SetConsultResult(role);
            timeStamp.SetConsultResult(role);
        } else if (kind == 1 || kind == 2) {
            std::size_t length = static_cast<std::size_t>(byte());
            length = std::min(length, size - at);
            // Copied so that ASan sees a read past the payload's end.
            std::vector<std::uint8_t> payload(data + at, data + at + length);
            at += length;
            if (kind == 1)
                playback.DealMsg(payload.data(), static_cast<int>(payload.size()));
            else
                timeStamp.DealMsg(payload.data(), static_cast<int>(payload.size()));
        } else if (kind == 3) {
            playback.BackupTick();
            playback.SendTick();
            playback.GetPlaybackTime();
            int playId = 0;
            timeStamp.GetTimeStamp(&playId);
            timeStamp.GetFrameCount();
            timeStamp.GetKind();
            timeStamp.GetThirdValue();
        } else {
            std::int32_t v[4] = {};
            const std::size_t n = std::min<std::size_t>(sizeof v, size - at);
            std::memcpy(v, data + at, n);
            at += n;
            timeStamp.SetTimeStamp(v[0], v[1], v[2], v[3]);
        }
        queues.Set().dataOut->clear();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    switch (data[0] % 3) {
    case 0:
        Replay(data + 1, size - 1);
        break;
    case 1:
        Consult(data + 1, size - 1);
        break;
    default:
        TimeExchange(data + 1, size - 1);
        break;
    }
    return 0;
}

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    static QCoreApplication app(*argc, *argv);
    TheFixture();
    return 0;
}
