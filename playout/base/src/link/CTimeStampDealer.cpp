/*
 * Carries the current time code from the sending side of the link to the backup. SetTimeStamp
 * normalises a code, packs it with three further integers and posts it to the outgoing queue;
 * DealMsg unpacks such a payload and stores it for the getters. The role decides which half is
 * active: a backup sends nothing, and any other role checks incoming messages but does not store
 * them. One lock guards the stored values and the log prefix, so the getters can be called while
 * messages arrive.
 */
#include "Corestead/link/CTimeStampDealer.h"

#include "Corestead/queue/LinkState.h"
#include "LinkLog.h"

#include <array>
#include <cstdio>

namespace playout {

// The code holds hours, minutes, seconds and frames as plain binary bytes, hours highest. At rate
// 25, 0x01020304 is 1 h 2 min 3 s and 4 frames: 3723 * 25 + 4 = 93079. Bytes over their usual
// range are not refused; they simply add to the sum.
std::int64_t PackedTimeCodeToFrames(std::uint32_t timeCode, int rate)
{
    const std::int64_t hours = (timeCode >> 24) & 0xFF;
    const std::int64_t minutes = (timeCode >> 16) & 0xFF;
    const std::int64_t seconds = (timeCode >> 8) & 0xFF;
    const std::int64_t frames = timeCode & 0xFF;
    return (hours * 3600 + minutes * 60 + seconds) * rate + frames;
}

// Undoes PackedTimeCodeToFrames by taking out whole hours, minutes and seconds in turn. At rate
// 25, 93079 leaves 3079 after 1 hour, 79 after 2 minutes and 4 after 3 seconds, giving 0x01020304.
std::uint32_t FramesToPackedTimeCode(std::int64_t frames, int rate)
{
    // Also keeps a rate of 0 from reaching the divisions below.
    if (frames < 0 || rate <= 0)
        return 0;
    const std::int64_t perHour = 3600LL * rate;
    const std::int64_t hours = frames / perHour;
    std::int64_t rest = frames % perHour;
    const std::int64_t minutes = rest / (60LL * rate);
    rest %= 60LL * rate;
    const std::int64_t seconds = rest / rate;
    const std::int64_t frame = rest % rate;
    // Hours wrap at 256 to stay in their byte. Minutes and seconds are below 60 here, and the
    // frame fits its byte as long as the rate is at most 256.
    return (static_cast<std::uint32_t>(hours & 0xFF) << 24) | (static_cast<std::uint32_t>(minutes) << 16) |
           (static_cast<std::uint32_t>(seconds) << 8) | static_cast<std::uint32_t>(frame);
}

}  // namespace playout

namespace {
// Puts four bytes together lowest first, so neither the machine's byte order nor the alignment of
// p matters. The bytes 04 03 02 01 give 0x01020304; p must have four readable bytes.
std::int32_t ReadInt32(const std::uint8_t* p)
{
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
                                     (static_cast<std::uint32_t>(p[2]) << 16) |
                                     (static_cast<std::uint32_t>(p[3]) << 24));
}
// Writes the byte order that ReadInt32 expects; both ends of the link depend on the two staying in
// step.
void PutInt32(std::uint8_t* p, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i) {
        p[i] = static_cast<std::uint8_t>(v);
        v >>= 8;
    }
}
std::string Hex(std::uint32_t v)
{
    std::array<char, 16> text{};
    std::snprintf(text.data(), text.size(), "%x", v);
    return text.data();
}
std::string Fixed(double v)
{
    std::array<char, 64> text{};
    std::snprintf(text.data(), text.size(), "%f", v);
    return text.data();
}
}  // namespace

CTimeStampDealer::CTimeStampDealer(playout::NorvaleQueueSet queues) : m_queues(queues) {}

// Values stored by DealMsg are left as they are when the role changes.
void CTimeStampDealer::SetConsultResult(int role)
{
    Stop();
    m_role = role;
}

void CTimeStampDealer::Stop()
{
    // Nothing runs on its own.
}

void CTimeStampDealer::SetDebugPrefix(const QString& prefix)
{
    std::lock_guard lock(m_lock);
    m_prefix = prefix;
}

void CTimeStampDealer::SetTimeStamp(int timeCode, int kind, int c, int playId)
{
    if (m_role == CONSULT_RESULT_BACKUP)
        return;
    const int rate = playout::TimeStampRate(kind);
    const std::int64_t frames = playout::PackedTimeCodeToFrames(static_cast<std::uint32_t>(timeCode), rate);
    // Going to frames and back carries excess frames over: at rate 25, 0x0000001E (30 frames)
    // becomes 0x00000105, 1 second and 5 frames.
    const std::uint32_t normalised = playout::FramesToPackedTimeCode(frames, rate);
    std::array<std::uint8_t, kTimeStampPayloadSize> payload{};
    PutInt32(payload.data(), normalised);
    PutInt32(payload.data() + 4, static_cast<std::uint32_t>(kind));
    PutInt32(payload.data() + 8, static_cast<std::uint32_t>(c));
    PutInt32(payload.data() + 12, static_cast<std::uint32_t>(playId));
    std::size_t queued = 0;
    // Without an outgoing queue nothing is sent, and the trace below reports a queue size of 0.
    if (m_queues.dataOut != nullptr) {
        playout::PostMsg(*m_queues.dataOut, SYNC_OP_TIMESTAMP, payload.data(), static_cast<int>(payload.size()));
        queued = m_queues.dataOut->size();
    }
    QString prefix;
    {
        // Only the copy is made under the lock, so the getters do not wait for the log output.
        std::lock_guard lock(m_lock);
        prefix = m_prefix;
    }
    LOG4CPLUS_TRACE(playout::link::Debug(), prefix.toStdString() << " Airvane-CTimeStampDealer-SetTimeStamp ,发送时码,"
                                                                  << Hex(normalised) << ", Frame," << Fixed(static_cast<double>(frames))
                                                                  << " ,QueSize," << queued);
}

// Returns false only for a missing or short payload. Bytes beyond the expected size are ignored.
bool CTimeStampDealer::DealMsg(const void* payload, int length)
{
    // All four values are read, so the whole payload must be there.
    if (payload == nullptr || length < kTimeStampPayloadSize) {
        LOG4CPLUS_WARN(playout::link::Log(), "time stamp message of " << length << " bytes refused; it has "
                                                                      << kTimeStampPayloadSize);
        return false;
    }
    // A well-formed message counts as handled even though this role has no use for it.
    if (m_role != CONSULT_RESULT_BACKUP)
        return true;
    // The offsets must match the order in which SetTimeStamp packs the values.
    const auto* p = static_cast<const std::uint8_t*>(payload);
    const auto timeCode = static_cast<std::uint32_t>(ReadInt32(p));
    const int kind = ReadInt32(p + 4);
    const int third = ReadInt32(p + 8);
    const int playId = ReadInt32(p + 12);
    const double frames =
        static_cast<double>(playout::PackedTimeCodeToFrames(timeCode, playout::TimeStampRate(kind)));
    // All values change under one lock, so no getter sees a message half stored.
    std::lock_guard lock(m_lock);
    LOG4CPLUS_TRACE(playout::link::Debug(), m_prefix.toStdString() << " Airvane-CTimeStampDealer-DealMsg ,处理时码,"
                                                                   << Hex(timeCode) << ", Frame," << Fixed(frames));
    m_timeCode = timeCode;
    m_kind = kind;
    m_third = third;
    m_playId = playId;
    m_frameCount = frames;
    return true;
}

// The code and the play id are read under the same lock and so come from the same message.
// Separate getter calls may span two messages.
int CTimeStampDealer::GetTimeStamp(int* playId)
{
    std::lock_guard lock(m_lock);
    if (playId != nullptr)
        *playId = m_playId;
    return static_cast<int>(m_timeCode);
}

double CTimeStampDealer::GetFrameCount()
{
    std::lock_guard lock(m_lock);
    return m_frameCount;
}

int CTimeStampDealer::GetKind()
{
    std::lock_guard lock(m_lock);
    return m_kind;
}

int CTimeStampDealer::GetThirdValue()
{
    std::lock_guard lock(m_lock);
    return m_third;
}
