#pragma once
// The time and status strip without its widgets: records, timer ticks and the play clock go in;
// label texts, the timed name's visibility and the progress bar's position come out. The view
// (ClockrunView) applies what comes out to its labels and bar.
//
// Threads: one thread, the view's (the GUI thread). Records from the engine's workers reach it
// through the plug-in frame's queued hand-over, never directly.
#include "Corestead/control/PlayControlRecords.h"
#include "PlatformOs/FileTime.h"

#include <QString>

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>

class IProcessMonitor;

namespace playout::clockrun {

// The log function of the view and its labels: number, tag, text. Every caller passes the number 2.
using LogFunction = std::function<void(std::uint32_t number, const QString& tag, const QString& text)>;

inline constexpr std::uint32_t kLogNumber = 2;

// The texts and picture of one interface language (the host frame's value: 0 simplified Chinese,
// 1 traditional Chinese, any other English).
struct StripLanguage {
    std::array<QString, 7> weekdays;  // 0 Sunday to 6 Saturday
    QString moreThan;                 // the countdown from 72 hours on: moreThan + "72" + hours
    QString hours;
    int backgroundId = 2013;          // the background picture's resource number
    int barX = 299;                   // the progress bar's left edge
};
StripLanguage LanguageTexts(int language);

// The whole frames per second a channel's video mode counts in its time codes (30 at 29.97, 25,
// 50, 60 at 59.94, 24 at 23.98); 25 for a mode the card does not know.
int NominalFramesPerSecond(int videoMode);

// What the strip shows. Start values are the start texts of the on-air, waiting and timed labels.
struct StripTexts {
    QString date;
    QString weekday;
    QString time;
    QString onAirNumber = QStringLiteral("000");
    QString onAirTimeCode = QStringLiteral("00:00:00");
    QString onAirFrames = QStringLiteral("00");
    QString waitingNumber = QStringLiteral("000");
    QString waitingName;
    QString timedNumber = QStringLiteral("000");
    QString timedCountdown = QStringLiteral("00:00:00");
    QString timedName;
    bool timedNameVisible = false;
    double barPosition = 0;  // 0 to 1, never NaN
};

class ClockrunPresenter {
public:
    // `monitor` may be null (every resource query then counts as failed); `log` may be empty.
    ClockrunPresenter(int language, int framesPerSecond, IProcessMonitor* monitor, LogFunction log);

    // Date, weekday and time of the computer's clock, before the first tick.
    void StartTexts(const platform::LocalCalendarTime& computerClock);

    // One timer tick: the play clock's date, weekday and time (left as they are when the clock could
    // not be read), the timed countdown step, and every 600th tick the resource line.
    void OnTimer(const std::optional<platform::LocalCalendarTime>& playClock);
    // When to tick next, given the play clock's millisecond within its second: just after the next
    // second begins, so that the time label neither skips nor repeats a second.
    static std::chrono::milliseconds NextTickDelay(int millisecondOfSecond);

    void SetCurrentProgramInfo(const ProgramInfo& info);
    void SetWaitProgramInfo(const ProgramInfo& info);
    void SetTimingProgramInfo(const ProgramInfo& info);
    void UpdateTimingCountDown();

    // hours x 3600 + minutes x 60 + seconds + frames / frames per second, the frame part at most 1.
    double TimeCodeToSeconds(std::uint32_t timeCode) const;
    // The name of a day number (0 Sunday); a number outside 0 to 6 counts as Sunday.
    QString WeekdayName(int day) const;

    const StripTexts& Texts() const noexcept { return m_texts; }
    const StripLanguage& Language() const noexcept { return m_language; }
    int TickCounter() const noexcept { return m_tickCounter; }
    std::int64_t TimedCount() const noexcept { return m_timedCount; }

    // Ticks between two resource lines: ten minutes of the one-second timer.
    static constexpr int kResourceTicks = 600;
    // How far past the second's start a tick is armed: enough that a timer firing a little early
    // still lands in the new second.
    static constexpr std::chrono::milliseconds kTickMargin{20};

private:
    void LogResources();
    void Log(const QString& tag, const QString& text) const;

    StripLanguage m_language;
    int m_framesPerSecond;
    IProcessMonitor* m_monitor;
    LogFunction m_log;
    StripTexts m_texts;
    int m_tickCounter = 0;            // 0 to 599
    std::int64_t m_timedCount = 0;    // seconds left until the next timed item, never below 0
    QString m_timedName;
    int m_timedNumber = 0;
    bool m_countdownShown = false;
};

}  // namespace playout::clockrun
