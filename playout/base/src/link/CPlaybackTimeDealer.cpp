/*
 * Keeps the play clock of a backup in step with the host. The host posts a counter and its local
 * time to the data output queue at each period; the backup advances a kept clock by its own period
 * and replaces it when a received time differs by more than the limit. SetConsultResult picks the
 * role and with it which worker runs; without own threads, SendTick and BackupTick must be called
 * from outside.
 */
#include "Corestead/link/CPlaybackTimeDealer.h"

#include "Corestead/queue/LinkState.h"
#include "LinkLog.h"
#include "PeriodicWorker.h"

#include <array>

namespace {
// More drift than this between the backup's kept clock and the master's sets the kept clock.
constexpr std::int64_t kMaxDriftTicks = 5'000'000;  // 0.5 s

std::int64_t ReadInt64(const std::uint8_t* p)
{
    std::uint64_t v = 0;
    for (int i = 7; i >= 0; --i)
        v = (v << 8) | p[i];
    return static_cast<std::int64_t>(v);
}
std::int32_t ReadInt32(const std::uint8_t* p)
{
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
                                     (static_cast<std::uint32_t>(p[2]) << 16) |
                                     (static_cast<std::uint32_t>(p[3]) << 24));
}
// Writes the lowest byte first, the order ReadInt32 and ReadInt64 expect.
void PutLittleEndian(std::uint8_t* p, std::uint64_t v, int bytes)
{
    for (int i = 0; i < bytes; ++i) {
        p[i] = static_cast<std::uint8_t>(v);
        v >>= 8;
    }
}
}  // namespace

struct CPlaybackTimeDealer::Threads {
    playout::link::PeriodicWorker sender;
    playout::link::PeriodicWorker ticker;
};

CPlaybackTimeDealer::CPlaybackTimeDealer(const platform::IWallClock& clock, playout::NorvaleQueueSet queues,
                                         playout::LinkDrive drive, std::chrono::milliseconds period)
    : m_clock(clock), m_queues(queues), m_period(period)
{
    if (drive == playout::LinkDrive::OwnThreads)
        m_threads = std::make_unique<Threads>();
}

CPlaybackTimeDealer::~CPlaybackTimeDealer()
{
    Stop();
}

void CPlaybackTimeDealer::SetConsultResult(int role)
{
    // Both workers stop before the role changes, so no tick of the old role runs under the new
    // one, and the kept clock starts again from zero.
    Stop();
    m_role = role;
    if (!m_threads)
        return;
    if (role == CONSULT_RESULT_BACKUP)
        m_threads->ticker.Start("play clock", m_period, [this] {
            BackupTick();
            return true;
        });
    else if (role == CONSULT_RESULT_HOST)
        m_threads->sender.Start("play clock sender", m_period, [this] { return SendTick(); });
}

void CPlaybackTimeDealer::Stop()
{
    if (m_threads) {
        m_threads->ticker.Stop();
        m_threads->sender.Stop();
    }
    // From zero, the first real time received lies far beyond the drift limit and sets the clock
    // at once.
    m_keptClock = 0;
    m_offset = 0;
}

bool CPlaybackTimeDealer::SendTick()
{
    const int role = m_role;
    if (role == CONSULT_RESULT_BACKUP)
        return false;
    // The counter also advances when the role is not host or the queue is absent, though nothing
    // is posted then.
    const std::int32_t counter = ++m_sendCounter;
    const platform::LocalFileTime now = m_clock.NowLocal();
    if (role == CONSULT_RESULT_HOST && m_queues.dataOut != nullptr) {
        std::array<std::uint8_t, kPlaybackTimePayloadSize> payload{};
        PutLittleEndian(payload.data(), static_cast<std::uint32_t>(counter), 4);
        PutLittleEndian(payload.data() + 4, static_cast<std::uint64_t>(now.ticks), 8);
        playout::PostMsg(*m_queues.dataOut, SYNC_OP_PLAYBACK_TIME, payload.data(), static_cast<int>(payload.size()));
    }
    return true;
}

void CPlaybackTimeDealer::BackupTick()
{
    // A tick is 100 ns, so a period of 100 ms adds 1,000,000 ticks.
    if (m_role == CONSULT_RESULT_BACKUP)
        m_keptClock += std::chrono::duration_cast<std::chrono::milliseconds>(m_period).count() *
                       platform::kFileTimeTicksPerMillisecond;
}

bool CPlaybackTimeDealer::DealMsg(const void* payload, int length)
{
    // Both values are read, so the whole payload must be there; a short message from the peer would
    // otherwise be read past its end.
    if (payload == nullptr || length < kPlaybackTimePayloadSize) {
        LOG4CPLUS_WARN(playout::link::Log(), "play clock message of " << length << " bytes refused; it has "
                                                                      << kPlaybackTimePayloadSize);
        return false;
    }
    // Only a backup follows the received time; another role accepts a well-sized message and
    // ignores it.
    if (m_role != CONSULT_RESULT_BACKUP)
        return true;
    const auto* p = static_cast<const std::uint8_t*>(payload);
    const std::int32_t counter = ReadInt32(p);
    const std::int64_t received = ReadInt64(p + 4);
    if (!platform::CalendarFromLocalFileTime(platform::LocalFileTime{received})) {
        LOG4CPLUS_WARN(playout::link::Log(), "play clock message " << counter << " refused: " << received
                                                                   << " is no time of day");
        return false;
    }
    const std::int64_t kept = m_keptClock;
    // Unsigned subtraction of the smaller from the larger cannot overflow, even for values of
    // opposite sign.
    const auto u = [](std::int64_t v) { return static_cast<std::uint64_t>(v); };
    const std::uint64_t drift = received >= kept ? u(received) - u(kept) : u(kept) - u(received);
    // Small differences are left alone so that the clock does not jump with each message: a drift
    // of 5,000,000 ticks keeps it, 5,000,001 sets it.
    if (drift > static_cast<std::uint64_t>(kMaxDriftTicks)) {
        m_keptClock = received;
        m_offset = static_cast<std::int64_t>(u(received) - u(m_clock.NowLocal().ticks));
        LOG4CPLUS_TRACE(playout::link::Debug(), "Airvane - CPlaybackTimeDealer - DealMsg " << counter
                                                                                         << " play clock set to the master's");
    }
    return true;
}

platform::LocalFileTime CPlaybackTimeDealer::GetPlaybackTime()
{
    // A backup answers from its kept clock, which counts up from zero until the first accepted
    // message sets it.
    if (m_role == CONSULT_RESULT_BACKUP)
        return platform::LocalFileTime{m_keptClock.load()};
    return platform::LocalFileTime{static_cast<std::int64_t>(static_cast<std::uint64_t>(m_clock.NowLocal().ticks) +
                                                             static_cast<std::uint64_t>(m_offset.load()))};
}
