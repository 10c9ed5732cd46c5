/*
 * Puts a clock layer on air and, in the two timed modes, shows it only around the hour or half
 * hour. UpdateLogo takes the settings, corrects the mode, arms the timer state, fills the link's
 * staging area, sends the command and saves. Tick must then be called regularly: it compares the
 * current time with the window and sends a show or hide command when the window state differs from
 * the remembered one. m_created gates the show commands, so none goes out for a layer that was not
 * yet created.
 */
#include "Capsway/layers/ClockLayer.h"

#include "Capsway/link/ICgRenderLink.h"
#include "PlatformOs/FileTime.h"

#include <log4cplus/logger.h>
#include <log4cplus/loggingmacros.h>

namespace capsway {

namespace {

log4cplus::Logger Logger() { return log4cplus::Logger::getInstance("playout.caption.clock"); }

// One minute centred on the hour: 59:30 through 00:29 is inside, 59:29 and 00:30 are outside.
bool InFullHourWindow(int minute, int second) { return (minute == 59 && second >= 30) || (minute == 0 && second < 30); }

// The half-hour window adds 29:30 through 30:29 to the full-hour one, so this mode shows the clock
// twice an hour.
bool InHalfHourWindow(int minute, int second)
{
    return InFullHourWindow(minute, second) || (minute == 29 && second >= 30) || (minute == 30 && second < 30);
}

// The size list holds "1" .. "100" and the edge-width list "0" .. "10": the shown number of an
// index. No selection shows no number.
int ShownSize(int index) { return index < 0 ? 0 : index + 1; }
int ShownEdgeWidth(int index) { return index < 0 ? 0 : index; }

}  // namespace

bool ClockWindowVisible(int mode, int minute, int second)
{
    if (mode == kClockAlways)
        return true;
    if (mode == kClockHalfHours)
        return InHalfHourWindow(minute, second);
    // Any mode other than the two above is treated as full hours here, so callers normalise the
    // mode first. At 29:45 the half-hour mode is visible and this one is not.
    return InFullHourWindow(minute, second);
}

int NormalisedClockMode(int mode)
{
    if (mode == kClockAlways || mode == kClockHalfHours || mode == kClockFullHours)
        return mode;
    LOG4CPLUS_WARN(Logger(), "[clock] display mode " << mode << " is not one of 0, 1, 2; the clock airs always");
    return kClockAlways;
}

ClockLayer::ClockLayer(ICgRenderLink& link, const platform::IWallClock& clock, LayerSettingsIo& settings)
    : m_link(link), m_clock(clock), m_settings(settings)
{
}

Logo_Update_Param ClockLayer::BuildDescriptor(const ClockSettings& values, const QString& faceName, int operation,
                                              bool visible)
{
    Logo_Update_Param layer;
    layer.id = kLogoId;
    layer.type = kLogoType;
    layer.operation = operation;
    layer.visible = visible ? 1 : 0;
    layer.x = values.x;
    layer.y = values.y;
    // An index outside the format table, such as -1 for no selection, leaves the layer's text as
    // constructed instead of reading past the table.
    if (values.format >= 0 && values.format < static_cast<int>(kClockFormats.size()))
        layer.SetText(QString::fromLatin1(kClockFormats[static_cast<std::size_t>(values.format)]));
    FontAtrribute attributes;
    attributes.font.lfHeight = ShownSize(values.fontSize);
    attributes.font.SetFaceName(faceName);
    attributes.textColor = values.textColour;
    attributes.textAlpha = values.textAlpha;
    attributes.edgeColor = values.edgeColour;
    attributes.edgeAlpha = values.edgeAlpha;
    attributes.edgeWidth = ShownEdgeWidth(values.edgeWidth);
    attributes.bkColor = 0;
    attributes.bkAlpha = 0;
    attributes.itemInterval = 0;
    attributes.speed = 0;
    attributes.repeat = 1;
    layer.SetAttributes(attributes);
    return layer;
}

SettingsSaveReport ClockLayer::UpdateLogo(const ClockSettings& values, const QString& faceName)
{
    // Tick works from these stored copies, so they are refreshed before any branch returns.
    m_show = values.show;
    m_mode = NormalisedClockMode(values.mode);
    ClockSettings saved = values;
    // The corrected mode goes into the copy, so the descriptor and the saved settings agree with
    // what Tick uses.
    saved.mode = m_mode;
    if (!m_show) {
        if (m_created != 0)
            SendShow(false);
        return m_settings.SaveClockSettings(saved);
    }
    // Operation 1 creates the layer and 2 updates it. m_created keeps the last operation, and any
    // nonzero value means that later applies are updates.
    const int operation = m_created != 0 ? 2 : 1;
    m_created = operation;
    // Visibility is settled before the descriptor is built, so an apply outside the window sends
    // the layer hidden, without waiting for a tick.
    const bool visible = ArmModeTimer();
    m_link.LayerStaging() = BuildDescriptor(saved, faceName, operation, visible);
    m_link.SendCommand(kCmdUpdateCgLogo);
    return m_settings.SaveClockSettings(saved);
}

bool ClockLayer::ArmModeTimer()
{
    m_timer = ClockTimer::None;
    if (m_mode == kClockAlways) {
        m_windowState = kWindowNone;
        return true;
    }
    const auto now = platform::CalendarFromLocalFileTime(m_clock.NowLocal());
    // If the time cannot be converted, 0:00 stands in. That lies inside both windows, so the clock
    // starts visible.
    const int minute = now ? now->minute : 0;
    const int second = now ? now->second : 0;
    m_timer = m_mode == kClockHalfHours ? ClockTimer::HalfHour : ClockTimer::FullHour;
    return ClockWindowVisible(m_mode, minute, second);
}

void ClockLayer::Tick()
{
    if (m_timer == ClockTimer::None || !m_show || m_created == 0)
        return;
    const auto now = platform::CalendarFromLocalFileTime(m_clock.NowLocal());
    // Without a readable time the window state is kept, and the next tick tries again.
    if (!now)
        return;
    const bool halfHours = m_timer == ClockTimer::HalfHour;
    const bool inside = halfHours ? InHalfHourWindow(now->minute, now->second)
                                  : InFullHourWindow(now->minute, now->second);
    const int state = halfHours ? (inside ? kWindowHalfShown : kWindowHalfHidden)
                                : (inside ? kWindowFullShown : kWindowFullHidden);
    // Commands go out on a change of state, not on every tick inside the same window.
    if (state == m_windowState)
        return;
    SendShow(inside);
    m_windowState = state;
}

// Leaves m_windowState alone, so a visibility set here lasts until Tick next sees a different
// window state.
void ClockLayer::ShowLayer(bool visible)
{
    if (m_created != 0)
        SendShow(visible);
}

void ClockLayer::SendShow(bool visible)
{
    m_link.SetShowStaging(kLogoId, visible ? 1 : 0);
    m_link.SendCommand(kCmdShowLogo);
}

}  // namespace capsway
