#pragma once
// What the play-control server needs of the program that hosts it: the diagnostic log, the
// allow-list setting, a way to pass requests to the playlist plug-in, the loop-play setting and the
// card's output preview copy. The host frame is one; tests may give their own.
//
// Threads: called from the network library's message, I/O and destroyer threads, never with a lock
// of the server held. None of them may call back into the server.
#include "Vexmira/Vexmira.h"

#include <QString>
#include <QStringList>

#include <cstdint>

class IPlayControlHost {
public:
    virtual ~IPlayControlHost() = default;

    virtual void PlayControlLogInfo(const QString& tag, const QString& text) = 0;
    virtual void PlayControlLogWarning(const QString& tag, const QString& text) = 0;
    // The "PlayControlAllow" setting: addresses, "*" for every client; loopback only when unset.
    virtual QStringList GetPlayControlAllowList() const = 0;
    // The "PlayControlMaxClients" setting: how many clients may be connected at once.
    virtual int GetPlayControlMaxClients() const = 0;
    // Passes a message to the playlist plug-in on the calling thread.
    virtual void SendToPlaylist(short id, long wParam, long lParam) = 0;
    // The loop-play flag ("CuefolioLoop").
    virtual bool GetCuefolioLoop() = 0;
    // Stores the loop value as a client sent it and saves the configuration when it changed; false
    // when the save failed.
    virtual bool SetCuefolioLoop(std::int32_t loop) = 0;
    // Opens a copy of the card's output preview; the card's result code (0 on success).
    virtual int SetPlaybackPreviewCopy(const _PREVIDW_PARAM& param) = 0;
};
