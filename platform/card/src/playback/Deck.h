#pragma once
// One media deck: the clip it holds, its trim, its play state and its position. Plain state with no
// lock and no thread; the program channel owns two decks and guards them with its own lock. The frame
// clock moves the on-air deck one channel frame at a time through Tick().
//
// Positions are frames of the clip counted from its start, at the clip's own rate; a clip at another
// rate than the channel's advances by the exact ratio of the two rates, so its time code follows real
// time. Out points are exclusive: a clip trimmed to [in, out) shows frames in .. out-1 and ends when
// its position reaches out.
#include "clock/FrameRate.h"
#include "playback/FrameSource.h"
#include "playback/MediaProbe.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>

namespace vexmira {

enum class DeckState {
    Invalid = 0,
    Empty,    // no clip
    Ready,    // loaded on the next deck, not on air
    Playing,
    Paused,
    Ended,    // reached its out point
};

struct DeckClip {
    std::uint32_t mediaId = 0;
    std::filesystem::path path;
    MediaFacts facts;
    std::shared_ptr<IFrameSource> source;  // its pictures; cued whenever the deck moves
    // The probe's open file while the clip's source is made (then dropped): its decoder takes it.
    std::shared_ptr<ProbedInput> probed;
};

class CDeck {
public:
    // Loads a clip onto an idle deck: Ready, trimmed to the whole clip, at frame 0.
    void Load(DeckClip clip);
    void Unload();

    bool HasClip() const noexcept { return m_state != DeckState::Empty; }
    DeckState State() const noexcept { return m_state; }
    const DeckClip& Clip() const noexcept { return m_clip; }
    std::int64_t Position() const noexcept { return m_position; }
    std::int64_t InPoint() const noexcept { return m_in; }
    std::int64_t OutPoint() const noexcept { return m_out; }
    int NominalFps() const noexcept { return m_clip.facts.rate.NominalFps(); }

    // Sets [start, end) in clip frames and moves to start. end 0 means the clip's end; an end past the
    // clip is cut to it. False (nothing changed) when start is after end or past the clip.
    bool Trim(std::int64_t start, std::int64_t end);

    // Puts this deck on air (after a switch): at its in point, playing or holding its first frame.
    void GoOnAir(bool holdFirstFrame);
    bool Play();   // Paused -> Playing; false when the deck is empty
    void Pause();  // Playing -> Paused
    // Moves an on-air clip to `start` with out point `end` (as Trim); Ended becomes Paused.
    bool Seek(std::int64_t start, std::int64_t end);

    struct TickResult {
        bool ended = false;            // reached its out point on this tick
        std::int64_t frameShown = 0;   // the clip frame that went out on this tick
    };
    // One channel frame of an on-air deck. `frozen` holds the position (a stuck clip).
    TickResult Tick(FrameRate channelRate, bool frozen);

    // The clip holds only `frames` pictures after all (decoding found its end early): the out point
    // moves back to it, so the deck ends there.
    void Shorten(std::int64_t frames);

    // Where the deck is in the clip's sound, as a sample index at `sampleRate` from the clip's start:
    // the position with the fraction of a clip frame carried between channel frames.
    std::int64_t SoundPosition(int sampleRate) const;

    PictureSettings picture;
    double rate = 1.0;               // recorded only: decks play at normal speed
    std::uint32_t dvdAudioIndex = 0;
    std::uint32_t dvdSubPictureIndex = 0;
    std::uint32_t demultiplexer = 0;

private:
    DeckClip m_clip;
    DeckState m_state = DeckState::Empty;
    std::int64_t m_in = 0;
    std::int64_t m_out = 0;
    std::int64_t m_position = 0;
    // Clip-frame fraction carried between channel frames, in units of 1 / (clipDen * channelNum).
    std::int64_t m_carry = 0;
    bool m_firstFramePending = false;  // the frame at the in point has not gone out yet
    FrameRate m_channelRate{25, 1};    // of the last tick: the unit of m_carry

    void CueSource() const;
};

}  // namespace vexmira
