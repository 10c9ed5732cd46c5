/*
 * Moves a position through a trimmed clip, one channel frame per Tick, in whole clip frames plus
 * an integer remainder, so no rounding error builds up. Load, Trim and GoOnAir set the position
 * and cue the picture source to match; Tick only counts and reports which frame to show.
 */
#include "playback/Deck.h"

#include <algorithm>
#include <utility>

namespace vexmira {

void CDeck::Load(DeckClip clip)
{
    *this = CDeck{};
    m_clip = std::move(clip);
    m_state = DeckState::Ready;
    m_in = 0;
    m_out = m_clip.facts.frames;
    m_position = 0;
    CueSource();
}

void CDeck::Unload()
{
    *this = CDeck{};
}

void CDeck::CueSource() const
{
    if (m_clip.source)
        m_clip.source->Cue(m_position);
}

// With a 250-frame clip, (50, 0) and (50, 300) both give [50, 250). Equal start and end are
// accepted and make an empty range. The checks come before any assignment, so a refusal changes
// nothing.
bool CDeck::Trim(std::int64_t start, std::int64_t end)
{
    if (m_state == DeckState::Empty)
        return false;
    const std::int64_t length = m_clip.facts.frames;
    if (end == 0 || end > length)
        end = length;
    if (start < 0 || start > end)
        return false;
    m_in = start;
    m_out = end;
    m_position = start;
    m_carry = 0;
    CueSource();
    return true;
}

void CDeck::GoOnAir(bool holdFirstFrame)
{
    m_position = m_in;
    m_carry = 0;
    m_firstFramePending = true;
    m_state = holdFirstFrame ? DeckState::Paused : DeckState::Playing;
    CueSource();
}

bool CDeck::Play()
{
    if (m_state == DeckState::Empty)
        return false;
    if (m_state == DeckState::Paused)
        m_state = DeckState::Playing;
    return true;
}

void CDeck::Pause()
{
    if (m_state == DeckState::Playing)
        m_state = DeckState::Paused;
}

bool CDeck::Seek(std::int64_t start, std::int64_t end)
{
    const DeckState before = m_state;
    if (!Trim(start, end))
        return false;
    // The frame at the new position goes out on the next tick before counting moves on.
    m_firstFramePending = true;
    m_state = before == DeckState::Ended ? DeckState::Paused : before;
    return true;
}

CDeck::TickResult CDeck::Tick(FrameRate channelRate, bool frozen)
{
    TickResult result;
    // The remainder is measured in a unit that depends on the channel rate, so it means nothing at
    // a new one.
    if (!(channelRate == m_channelRate)) {
        m_channelRate = channelRate;
        m_carry = 0;
    }
    if (m_state != DeckState::Playing) {
        // A held deck shows this frame now, so after Play the next tick counts on at once.
        m_firstFramePending = false;
        result.frameShown = m_position >= m_out && m_out > m_in ? m_out - 1 : m_position;
        return result;
    }
    if (m_firstFramePending) {
        m_firstFramePending = false;
    } else if (!frozen) {
        // clip frames per channel frame = (cn / cd) / (hn / hd) = cn * hd / (cd * hn)
        const FrameRate clip = m_clip.facts.rate;
        // A 25 fps clip on a 30000/1001 channel adds 25025 per tick against a unit of 30000: the
        // first tick stays on its frame, the second reaches 50050, moves one frame and keeps
        // 20050.
        m_carry += clip.num * channelRate.den;
        const std::int64_t unit = clip.den * channelRate.num;
        m_position += m_carry / unit;
        m_carry %= unit;
    }
    if (m_position >= m_out && !frozen) {
        m_position = m_out;
        m_state = DeckState::Ended;
        result.ended = true;
        result.frameShown = m_out > m_in ? m_out - 1 : m_in;
        return result;
    }
    result.frameShown = m_position;
    return result;
}

void CDeck::Shorten(std::int64_t frames)
{
    if (m_state == DeckState::Empty || frames >= m_out)
        return;
    m_out = std::max(frames, m_in);
}

// In the example of Tick, one counted tick from frame 0 gives 1601 at 48 kHz (1601.6 cut down).
// The product needs 128 bits: at 30000/1001 for both rates, frame 100,000 already exceeds 64.
std::int64_t CDeck::SoundPosition(int sampleRate) const
{
    const FrameRate clip = m_clip.facts.rate.IsValid() ? m_clip.facts.rate : FrameRate{25, 1};
    // (position + carry / (clipDen * channelNum)) clip frames, in seconds * sampleRate.
    const __int128 unit = static_cast<__int128>(clip.den) * m_channelRate.num;
    const __int128 scaled = (static_cast<__int128>(m_position) * unit + m_carry) * clip.den * sampleRate;
    return static_cast<std::int64_t>(scaled / (unit * clip.num));
}

}  // namespace vexmira
