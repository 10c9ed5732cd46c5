#pragma once
// The clock caption layer without its window: the display window around the full and half hours,
// the layer descriptor, the apply (create or update, then save), and the once-a-second window
// check that shows or hides the layer only when the answer changes. The clock dialog owns one,
// holds the two 1,000 ms timers and calls Tick from them; everything runs on the GUI thread.
#include "Capsway/settings/LayerSettings.h"
#include "Capsway/settings/LayerSettingsIo.h"
#include "Glyphhost/Logo_Update_Param.h"

#include <QString>

#include <array>

class ICgRenderLink;

namespace platform {
class IWallClock;
}

namespace capsway {

// Display modes of the clock.
enum ClockMode : int {
    kClockAlways = 0,
    kClockHalfHours = 1,  // around every full and half hour
    kClockFullHours = 2,  // around every full hour
};

// Which of the dialog's timers runs: timer 1 checks the half-hour window, timer 2 the full-hour one.
enum class ClockTimer { None = 0, HalfHour = 1, FullHour = 2 };

// Outcome of the last window check: 0 none, 1 half-hour mode shown, 2 half-hour mode hidden,
// 3 full-hour mode shown, 4 full-hour mode hidden.
enum ClockWindowState : int {
    kWindowNone = 0,
    kWindowHalfShown = 1,
    kWindowHalfHidden = 2,
    kWindowFullShown = 3,
    kWindowFullHidden = 4,
};

// The formats of the format list, in list order; the render service draws the text it gets.
inline constexpr std::array<const char*, 5> kClockFormats = {
    "hh:MM:ss", "yyyy-mm-dd", "hh:MM", "yyyy-mm-dd hh:MM:ss", "yyyy-mm-dd hh:MM:ss.ms"};

// Whether the clock is on air at that minute and second of the local time: always in mode 0;
// from hh:59:30 to hh:00:29 in mode 2 (and any other mode), and also from hh:29:30 to hh:30:29 in
// mode 1.
bool ClockWindowVisible(int mode, int minute, int second);

// A stored display mode the dialog cannot show (anything but 0, 1, 2) is "always": the dialog
// shows "always" for it, so the clock must air that way too.
int NormalisedClockMode(int mode);

class ClockLayer {
public:
    static constexpr int kLogoId = 4;
    static constexpr int kLogoType = 3;  // time

    // The link, the wall clock and the settings writer are not owned and must outlive the layer.
    ClockLayer(ICgRenderLink& link, const platform::IWallClock& clock, LayerSettingsIo& settings);

    // The dialog's own flags, as the operator (or the settings load) set them.
    void SetShow(bool show) { m_show = show; }
    bool Show() const { return m_show; }
    void SetMode(int mode) { m_mode = NormalisedClockMode(mode); }
    int Mode() const { return m_mode; }

    // Apply: hides (show flag off; only a layer that was sent) or creates/updates the layer with
    // the window's answer as its visibility and arms the timer of the display mode, then saves
    // the values (show flag and mode from this layer). `faceName` is the font list's shown name.
    SettingsSaveReport UpdateLogo(const ClockSettings& values, const QString& faceName);
    // One tick of the running timer: with the show flag on and the layer sent, shows or hides the
    // layer when the window's answer differs from the last tick's.
    void Tick();
    // Shows or hides a layer that was sent; nothing otherwise.
    void ShowLayer(bool visible);
    // Stops the window checks (unload).
    void StopTimers() { m_timer = ClockTimer::None; }

    ClockTimer ArmedTimer() const { return m_timer; }
    int Created() const { return m_created; }
    int WindowState() const { return m_windowState; }

    // The descriptor of an update: logo 4, type 3, the format's text, the shown size as height.
    static Logo_Update_Param BuildDescriptor(const ClockSettings& values, const QString& faceName, int operation,
                                             bool visible);

private:
    // Kills the timers, answers the window for now and starts the timer of the mode.
    bool ArmModeTimer();
    void SendShow(bool visible);

    ICgRenderLink& m_link;
    const platform::IWallClock& m_clock;
    LayerSettingsIo& m_settings;
    bool m_show = true;
    int m_mode = kClockAlways;
    int m_created = 0;  // 0 never sent, else the last operation (1 create, 2 update)
    int m_windowState = kWindowNone;
    ClockTimer m_timer = ClockTimer::None;
};

}  // namespace capsway
