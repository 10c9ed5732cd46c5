#pragma once
// Base of the objects that run a part of the master/backup link for one role: the heartbeat
// (CImpulseDealer) and the play-time and time-stamp exchange (CPlaybackTimeDealer,
// CTimeStampDealer). Each dealer keeps its own role; nothing is shared between dealers.
class CNorvaleDealer {
public:
    virtual ~CNorvaleDealer() = default;
    // A new consult result (CONSULT_RESULT_*): the dealer stops what it ran and starts what the role
    // needs. The impulse dealer starts its heartbeat here.
    virtual void SetConsultResult(int role) = 0;
    // Ends whatever the dealer runs.
    virtual void Stop() = 0;
};
