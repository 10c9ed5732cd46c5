#pragma once
// The time code of the item on air, sent by the master whenever the engine reports one. The
// playlist store owns one in playout mode. Calls come from the store's consult watcher, its data
// worker and its callers (under the store's send lock).
#include <QString>

class ITimeStampDealer {
public:
    virtual ~ITimeStampDealer() = default;
    virtual void SetConsultResult(int role) = 0;
    // Prefix of the dealer's debug lines (the channel name).
    virtual void SetDebugPrefix(const QString& prefix) = 0;
    // A received time-stamp payload; the dealer checks its length. false when refused.
    virtual bool DealMsg(const void* payload, int length) = 0;
    // Master side: queue a time stamp for the backup.
    virtual void SetTimeStamp(int timeCode, int kind, int c, int playId) = 0;
    // The last time stamp received: its time code, and its play id in *playId (-1 and 0 before any).
    virtual int GetTimeStamp(int* playId) = 0;
};
