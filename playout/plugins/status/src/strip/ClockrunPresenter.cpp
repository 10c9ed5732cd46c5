/*
 * Turns clock readings and playlist records into the texts and bar position of the strip, without
 * touching a widget. On-air and waiting records change their texts at once; a timed record is only
 * stored, and OnTimer counts it down by one per call. OnTimer therefore has to run once a second,
 * and NextTickDelay gives the wait that achieves this. Every kResourceTicks calls it also logs the
 * process figures from the monitor, which may be null but must otherwise outlive the presenter.
 */
#include "Clockrun/strip/ClockrunPresenter.h"

#include "Clockrun/monitor/IProcessMonitor.h"
#include "Corestead/card/PackedTimeCode.h"
#include "Vexmira/Vexmira.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace playout::clockrun {

namespace {

// Pads to two digits but never cuts: 7 gives "07" and 100 stays "100".
QString Two(std::int64_t value)
{
    return QStringLiteral("%1").arg(value, 2, 10, QLatin1Char('0'));
}

QString Three(int value)
{
    return QStringLiteral("%1").arg(value, 3, 10, QLatin1Char('0'));
}

QString DateText(const platform::LocalCalendarTime& t)
{
    return QStringLiteral("%1-%2-%3").arg(t.year, 4, 10, QLatin1Char('0')).arg(Two(t.month), Two(t.day));
}

QString TimeText(const platform::LocalCalendarTime& t)
{
    return QStringLiteral("%1:%2:%3").arg(Two(t.hour), Two(t.minute), Two(t.second));
}

}  // namespace

StripLanguage LanguageTexts(int language)
{
    StripLanguage texts;
    if (language == 0 || language == 1) {
        // The list starts with Sunday because WeekdayName uses the day number, 0 to 6, as its
        // index.
        texts.weekdays = {QString::fromUtf8("星期日"), QString::fromUtf8("星期一"), QString::fromUtf8("星期二"),
                          QString::fromUtf8("星期三"), QString::fromUtf8("星期四"), QString::fromUtf8("星期五"),
                          QString::fromUtf8("星期六")};
    } else {
        texts.weekdays = {QStringLiteral("Sunday"),   QStringLiteral("Monday"), QStringLiteral("Tuesday"),
                          QStringLiteral("Wednesday"), QStringLiteral("Thursday"), QStringLiteral("Friday"),
                          QStringLiteral("Saturday")};
    }
    switch (language) {
    case 0:
        texts.moreThan = QString::fromUtf8("大于");
        texts.hours = QString::fromUtf8("小时");
        texts.backgroundId = 2011;
        break;
    case 1:
        texts.moreThan = QString::fromUtf8("大於");
        texts.hours = QString::fromUtf8("小時");
        texts.backgroundId = 2012;
        texts.barX = 295;  // its picture is three pixels narrower
        break;
    default:
        // The background id and bar position keep the initial values of StripLanguage here.
        texts.moreThan = QStringLiteral("GT");
        texts.hours = QStringLiteral("h");
        break;
    }
    return texts;
}

// Whole frames counted per second of time code, so fractional rates are rounded up (29.97 to 30,
// 59.94 to 60, 23.98 to 24) and interlaced modes count frames, not fields. An unknown mode, such
// as the -1 the view passes without a host, gives 25.
int NominalFramesPerSecond(int videoMode)
{
    switch (videoMode) {
    case NV_MODE_NTSC:
    case NV_MODE_1080I5994:
    case NV_MODE_1080P2997:
    case NV_MODE_1080P30:
    case NV_MODE_1080I60:
        return 30;
    case NV_MODE_1080P50:
        return 50;
    case NV_MODE_1080P5994:
        return 60;
    case NV_MODE_1080P24:
    case NV_MODE_1080P2398:
        return 24;
    case NV_MODE_PAL:
    case NV_MODE_1080I50:
    case NV_MODE_1080P25:
    default:
        return 25;
    }
}

// A rate of 0 or less becomes 25, so TimeCodeToSeconds never divides by zero.
ClockrunPresenter::ClockrunPresenter(int language, int framesPerSecond, IProcessMonitor* monitor, LogFunction log)
    : m_language(LanguageTexts(language)),
      m_framesPerSecond(framesPerSecond > 0 ? framesPerSecond : 25),
      m_monitor(monitor),
      m_log(std::move(log))
{
}

void ClockrunPresenter::Log(const QString& tag, const QString& text) const
{
    if (m_log)
        m_log(kLogNumber, tag, text);
}

QString ClockrunPresenter::WeekdayName(int day) const
{
    // A day out of range is shown as entry 0 rather than indexing outside the list.
    if (day < 0 || day > 6)
        day = 0;
    return m_language.weekdays[static_cast<std::size_t>(day)];
}

void ClockrunPresenter::StartTexts(const platform::LocalCalendarTime& computerClock)
{
    m_texts.date = DateText(computerClock);
    m_texts.weekday = WeekdayName(computerClock.dayOfWeek);
    m_texts.time = TimeText(computerClock);
}

// Without a reading the clock texts stay as they are, but the countdown and the log counter still
// advance.
void ClockrunPresenter::OnTimer(const std::optional<platform::LocalCalendarTime>& playClock)
{
    if (playClock) {
        m_texts.date = DateText(*playClock);
        m_texts.weekday = WeekdayName(playClock->dayOfWeek);
        m_texts.time = TimeText(*playClock);
    }
    UpdateTimingCountDown();
    if (++m_tickCounter % kResourceTicks == 0) {
        m_tickCounter = 0;
        LogResources();
    }
}

// Aims just past the next full second: a reading of 250 gives 750 ms plus the margin. The margin
// keeps a slightly early timer from showing the old second again. Clamping keeps the wait positive
// for any input.
std::chrono::milliseconds ClockrunPresenter::NextTickDelay(int millisecondOfSecond)
{
    const int ms = std::clamp(millisecondOfSecond, 0, 999);
    return std::chrono::milliseconds(1000 - ms) + kTickMargin;
}

void ClockrunPresenter::LogResources()
{
    int cpu = 0, handles = 0, threads = 0, gdi = 0;
    std::uint64_t peak = 0, working = 0, pool[4] = {}, pagefile = 0;
    if (m_monitor != nullptr) {
        // Each figure is set back to 0 after a failure, since the query may have written to it
        // before failing.
        if (!m_monitor->GetCpuPercent(&cpu))
            cpu = 0;
        // The pool figures are fetched because the call has places for them; they are not logged.
        if (!m_monitor->GetMemoryInfo(&peak, &working, &pool[0], &pool[1], &pool[2], &pool[3], &pagefile))
            peak = working = pagefile = 0;
        if (!m_monitor->GetHandleCount(&handles))
            handles = 0;
        if (!m_monitor->GetThreadCount(&threads))
            threads = 0;
        if (!m_monitor->GetGdiObjectCount(&gdi))
            gdi = 0;
    }
    Log(QStringLiteral("ClockrunView::OnTimer"),
        QString::fromUtf8("Cpu Percent: %1/100, 句柄数: %2, 线程数: %3, GDI对象数: %4, 峰值工作集大小: %5 kB, "
                          "工作集大小: %6 kB, 提交内存大小: %7 kB")
            .arg(cpu)
            .arg(handles)
            .arg(threads)
            .arg(gdi)
            .arg(peak / 1024)
            .arg(working / 1024)
            .arg(pagefile / 1024));
}

double ClockrunPresenter::TimeCodeToSeconds(std::uint32_t timeCode) const
{
    const TimeCodeFields f = UnpackTimeCode(timeCode);
    // The frame part is capped at one second, so frame 30 at 25 per second adds 1.0, not 1.2. A
    // regular 00:01:10:12 at that rate gives 70.48.
    const double frames = std::min(1.0, static_cast<double>(f.frames) / m_framesPerSecond);
    return f.hours * 3600.0 + f.minutes * 60.0 + f.seconds + frames;
}

// The time code is taken as the time left, so the bar grows as it falls: 15 s left of 60 s give a
// ratio of 0.25 and a position of 0.75.
void ClockrunPresenter::SetCurrentProgramInfo(const ProgramInfo& info)
{
    const TimeCodeFields f = UnpackTimeCode(info.timeCode);
    m_texts.onAirNumber = Three(info.number);
    m_texts.onAirTimeCode = QStringLiteral("%1:%2:%3").arg(Two(f.hours), Two(f.minutes), Two(f.seconds));
    m_texts.onAirFrames = Two(f.frames);

    const double remain = TimeCodeToSeconds(info.timeCode);
    const double total = TimeCodeToSeconds(info.length);
    // A length of 0 gives no usable share: infinite with time left (logged below), none without.
    double ratio = std::numeric_limits<double>::quiet_NaN();
    if (total > 0)
        ratio = remain / total;
    else if (remain > 0)
        ratio = std::numeric_limits<double>::infinity();
    // A NaN ratio fails this comparison, so nothing left of a length of 0 is not logged.
    if (ratio > 1) {
        Log(QStringLiteral("ClockrunView::SetCurrentProgramInfo()"),
            QString::asprintf("ulTimeCode: 0x%08x, ulProgramLength: 0x%08x, dRemain: %.15f, dTotal: %.15f",
                              info.timeCode, info.length, remain, total));
    }
    // A time code beyond the length, or a length of 0, shows an empty bar rather than none at all.
    const double position = 1 - ratio;
    // NaN needs its own test because clamp would let it through; an infinite ratio becomes minus
    // infinity and is clamped to 0.
    m_texts.barPosition = std::isnan(position) ? 0 : std::clamp(position, 0.0, 1.0);
}

void ClockrunPresenter::SetWaitProgramInfo(const ProgramInfo& info)
{
    m_texts.waitingNumber = Three(info.number);
    m_texts.waitingName = info.name;
}

// For a timed record the length is a plain number of seconds, not a packed time code. It is kept
// signed so that counting down from 0 gives -1 instead of wrapping round.
void ClockrunPresenter::SetTimingProgramInfo(const ProgramInfo& info)
{
    m_timedCount = info.length < 1 ? 0 : static_cast<std::int64_t>(info.length);
    m_timedName = info.name;
    m_timedNumber = info.number;
}

void ClockrunPresenter::UpdateTimingCountDown()
{
    // Counts before showing, so a record of 10 seconds first appears as 00:00:09.
    --m_timedCount;
    if (m_timedCount < 1) {
        m_texts.timedNumber = QStringLiteral("000");
        m_texts.timedNameVisible = false;
        m_timedCount = 0;
        // The zero countdown is written once, when a running one ends; if none was shown, the text
        // is left alone.
        if (m_countdownShown) {
            m_texts.timedCountdown = QStringLiteral("00:00:00");
            m_countdownShown = false;
        }
        return;
    }
    m_texts.timedNameVisible = true;
    const std::int64_t days = m_timedCount / 86400;
    // 259199 seconds still show as 71:59:59; from 259200 on, three full days, only the "more than
    // 72 hours" text appears.
    if (days < 3) {
        m_texts.timedCountdown = QStringLiteral("%1:%2:%3")
                                     .arg(Two(m_timedCount / 3600), Two(m_timedCount % 3600 / 60), Two(m_timedCount % 60));
    } else {
        m_texts.timedCountdown = m_language.moreThan + QStringLiteral("72") + m_language.hours;
    }
    m_texts.timedNumber = Three(m_timedNumber);
    m_texts.timedName = m_timedName;
    m_countdownShown = true;
}

}  // namespace playout::clockrun
