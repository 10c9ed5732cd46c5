#pragma once
// Free functions shared by the playlist grid, the editing controller, the playout engine and the
// group model: interface texts, time-code and millisecond arithmetic, display texts of times, the
// paths of media, caption and list files, and the names and availability of live sources.
//
// They keep no state except the module-wide host frame pointer (set by the plug-in's Load, cleared
// by its UnLoad), the media files found unplayable, and two seams for tests: the source
// availability check and the wall clock. Without
// a host frame they answer with empty texts or 0 (FALSE) and never fail otherwise.
//
// Threads: any thread. The host's switcher and capture rows are read under its m_csConfig, because
// the settings pages rewrite them on the GUI thread while the engine asks from its workers.
//
// Time codes are packed (hours << 24 | minutes << 16 | seconds << 8 | frames); TimeCodeToMs and
// MsToTimeCode are the base library's (Corestead/card/PackedTimeCode.h). Milliseconds are unsigned
// 32-bit; a day is kDayMs.
#include "Corestead/card/PackedTimeCode.h"

#include <QString>

#include <cstdint>
#include <functional>

class CDCBaseOutFrame;

namespace platform {
class IWallClock;
}

namespace playout {

inline constexpr std::uint32_t kDayMs = 86'400'000u;

// The host frame of the plug-in; null while the plug-in is not loaded.
void SetHostFrame(CDCBaseOutFrame* frame) noexcept;
CDCBaseOutFrame* GetHostFrame() noexcept;

// Replaces IsItemSourceAvailable's answer (tests, benchmarks); an empty function restores the real
// check. Set it before any thread asks, and reset it when done.
using SourceAvailabilityCheck = std::function<int(int mediatype, const QString& path)>;
void SetSourceAvailabilityCheck(SourceAvailabilityCheck check);

// The clock behind GetLocalTimeOfDayMs and the undo steps' times; null restores the system clock.
// The clock must outlive its use.
void SetWallClock(const platform::IWallClock* clock) noexcept;
const platform::IWallClock& GetWallClock() noexcept;

}  // namespace playout

// ---- Texts and logging --------------------------------------------------------------------------
// The host's interface text `id`; empty without a host frame.
QString LoadHostString(unsigned int id);
// The host's information log line; nothing without a host frame.
void WriteInfoLog(std::uint32_t number, const QString& tag, const QString& text);
// The text in the ANSI code page (GBK), at most size - 1 bytes (never half a character) and a 0
// byte. Answers the smaller of size and the converted length with its 0. 0 for size below 1 or a
// null buffer (nothing written).
int WideToAnsiBuffer(const QString& text, char* buffer, int size);

// ---- Time codes and milliseconds ----------------------------------------------------------------
// From start to end including one frame counted as 40 ms at every rate: every schedule of the list
// (grid times, timed items, count-downs) is built on this length. 0 when end lies before start.
std::uint32_t TimeCodeDurationMs(std::uint32_t end, std::uint32_t start, unsigned int fps);
// tc - base as a time code: tc itself when base is 0 or less (signed), 0 when fps is 0 or less or
// tc lies below base.
std::uint32_t SubtractTimeCode(std::uint32_t tc, std::uint32_t base, int fps);
// Milliseconds since local midnight, by the wall clock.
std::uint32_t GetLocalTimeOfDayMs();
// The whole days apart, and the hours (below 24), minutes and seconds of the time within the day.
// Null pointers are skipped.
void SplitMilliseconds(std::uint32_t ms, int* days, int* hours, int* minutes, int* seconds);
// ms modulo one day.
std::uint32_t WrapToOneDay(std::uint32_t ms);
// "hh:mm:ss" of the time within the day; the whole days go to `days` (may be null).
QString FormatClockTime(std::uint32_t ms, int* days);
// "hh:mm:ss" (hours not wrapped), or with units (texts 17063, 17064, 17065), a zero hour part and a
// zero minute part left out.
QString FormatDuration(int withUnits, std::uint32_t ms);

// ---- Paths and sources --------------------------------------------------------------------------
// The real path of a media item: a path without a root folder ("a.mxf", "\a.mxf") is taken under
// "MediaMain". Empty without a host frame or for a path the resolver refuses.
QString GetMediaPhysicalPath(const QString& logicalPath);
// The real path of a caption package or another logical path; empty for 2 characters or fewer.
QString GetPhysicalPath(const QString& logicalPath);
// RootDirectory + "Cuefolio" + name, as a real path. The name comes from list files and the link,
// so only a plain file name is accepted: one with "/" or "\", or "." or "..", gives an empty path
// and a log line.
QString GetListFilePath(const QString& name);
// Text 17040 / 17039 and the name of switcher row 0-7 / capture row 0-3; empty beyond.
QString GetSwitcherSourceName(unsigned int row);
QString GetCaptureSourceName(unsigned int row);
// Whether an item's source can be played now: 0 media file exists, 1 switcher row enabled,
// 2 list file exists, 3 capture row enabled; 0 for any other type and without a host frame. A
// media file marked unplayable (below) counts as missing until it changes.
int IsItemSourceAvailable(int mediatype, const QString& path);

namespace playout {
// A media file the card could not open when its item was due (a text file, an empty file, random
// bytes under a clip's name): remembered by its real path with its size and time of change, so that
// every later choice of an item passes it over (the grid shows it as missing) until the file is
// replaced or finishes copying. At most kMaxUnplayableMedia files are kept (the oldest go first).
inline constexpr int kMaxUnplayableMedia = 1024;
void MarkMediaUnplayable(const QString& logicalPath);
bool IsMediaMarkedUnplayable(const QString& logicalPath);
void ForgetUnplayableMedia();
}  // namespace playout
// Texts 17019, 17020, 17021 for 0, 1, 2; 17018 for any other value.
QString GetAudioChannelText(int audiochannel);
