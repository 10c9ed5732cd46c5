#pragma once
// Rows of the host frame's configuration mirror.
#include <QString>

// One capture channel of the card (configuration keys CaptureCardNumberN ... CaptureAudioSourceN).
struct CaptureChannel {
    int cardNumber = 0;
    int videoChannel = 0;
    int audioChannel = 0;
    int videoSource = 0;
    int audioSource = 0;
};

// One row of the video router's controller (SwitcherController, children "SC1" ... "SC8").
struct SwitcherRow {
    int enabled = 0;
    QString name;
    int input = 0;
    int output = 0;
};

// One capture-source row (CaptureSourceController, children "CSC1" ... "CSC4").
struct CaptureSourceRow {
    int enabled = 0;
    QString name;
    int channel = 0;      // index into the frame's capture channels
    int videoSource = 0;
    int audioSource = 0;
};
