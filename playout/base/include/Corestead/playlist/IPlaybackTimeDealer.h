#pragma once
// The play clock that the master sends the backup every 200 ms. The playlist store owns one in
// playout mode, gives it every published role and the received SYNC_OP_PLAYBACK_TIME payloads.
// Calls come from the store's consult watcher, its data worker and its callers (under the store's
// send lock).
#include "PlatformOs/FileTime.h"

class IPlaybackTimeDealer {
public:
    virtual ~IPlaybackTimeDealer() = default;
    // A newly published role (CONSULT_RESULT_*): the dealer starts or stops what that role needs.
    virtual void SetConsultResult(int role) = 0;
    // A received play-time payload; the dealer checks its length. false when refused.
    virtual bool DealMsg(const void* payload, int length) = 0;
    // The play clock: the master's time on the backup, the local time elsewhere.
    virtual platform::LocalFileTime GetPlaybackTime() = 0;
};
