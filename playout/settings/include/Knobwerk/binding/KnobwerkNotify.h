#pragma once
// What the settings library's pieces tell each other: the notifications a page model posts to the
// settings dialog, the reasons a setting's notify callback is called with, and the three library
// flags that the dialog turns into the host frame's settings events.
//
// Threads: the GUI thread of the modal settings dialog only.

// The dialog's notification (a queued call on the dialog, delivered in posting order): code, value.
inline constexpr int WM_KNOBWERK_NOTIFY = 2026;
inline constexpr int KNOBWERK_NOTIFY_LOOP_PLAY = 0;          // loop play changed; value: the new loop value
inline constexpr int KNOBWERK_NOTIFY_FOLDERS_CHANGED = 1;    // folders changed; value passed on
inline constexpr int KNOBWERK_NOTIFY_ENABLE_APPLY = 1001;
inline constexpr int KNOBWERK_NOTIFY_DISABLE_APPLY = 1002;
inline constexpr int KNOBWERK_NOTIFY_REFRESH_FOLDERS = 1011;  // the folders page reads its rows again

// Why a notify callback runs.
inline constexpr int KNOBWERK_REASON_INIT = 0;
inline constexpr int KNOBWERK_REASON_APPLY = 2;
inline constexpr int KNOBWERK_REASON_OK = 3;
inline constexpr int KNOBWERK_REASON_CANCEL = 4;

// Raised by a callback that saved a setting the program reads only at start; OK shows the restart
// notice once and clears it.
extern bool g_bNeedRestart;
// Raised by a callback that pushed switch routing, switcher model, serial port or emergency source
// into the host frame; the dialog signals the first settings event and clears it.
extern bool g_bSwitchSettingsChanged;
// Raised by a callback that pushed switcher-controller or capture-source rows into the host frame;
// the dialog signals the third settings event and clears it.
extern bool g_bControllerSettingsChanged;
