#pragma once
// What the playout engine needs from the objects around it that are built elsewhere: the edit
// controller that owns it and the playlist link to the editing station. The engine reaches them
// only through these faces, so the plug-in adapts its objects and the tests hand in recorders.
// The time sources of the engine come together in EngineEnvironment.
//
// Threads: the engine calls these from its workers, the GUI thread and the store's threads; an
// implementation guards its own data. Payloads are valid only during the call.
#include "Corestead/playlist/ItemInfo.h"

#include <QString>

#include <string>
#include <vector>

namespace platform {
class ISteadyClock;
class IWallClock;
}  // namespace platform

namespace playout {

class IEnginePacer;

// The edit controller that owns the engine.
class IEngineOwner {
public:
    virtual ~IEngineOwner() = default;
    // Queues a list load on the controller's command thread (empty path: the default list).
    virtual void QueueLoadList(const QString& path, int flag) = 0;
    // Every list change: the change code, the whole list (flat items first), the row, the list path
    // and the count. Runs under the engine's list lock.
    virtual void SynLogicData(int code, const std::vector<ItemInfo>& items, int row, const QString& path,
                              int count) = 0;
    // The controller's pending command code (51 while a list from the link is applied, -1 none).
    virtual void SetPendingCommand(int code) = 0;
};

// One peer of the playlist link.
struct LinkPeer {
    int port = 0;
    std::string address;  // empty: any (the server side)
};

// The playlist link between the editing station and the playout machines.
class IEngineLink {
public:
    virtual ~IEngineLink() = default;
    // role 1 server (playout machine), 2 client (editing station).
    virtual bool InitLink(int role, const std::vector<LinkPeer>& peers) = 0;
    virtual bool StartLinkThread() = 0;
    virtual void StopLinkThread() = 0;
    virtual void StopServer() = 0;
    virtual void DisConnect() = 0;
    virtual int GetRole() const = 0;
    // A copy of the list received last, taken under the link's item lock.
    virtual std::vector<ItemInfo> GetReceivedItems() = 0;
    // The taken list's date, name and next id (once per list), applied once the engine accepts the
    // list and before its change reaches the controller, grid and view (they must see the new name,
    // or Save would write the received list over the old file).
    virtual void ApplyReceivedHeader() {}
    // LINK_ENGINE_NOTIFY with the 4-byte result to the connection the list came from.
    virtual bool SendEngineNotify(int result) = 0;
};

// The time sources of the engine. Null members take the real ones. The play clock itself is the
// store's GetPlaybackTime (tests give the store a manual wall clock).
struct EngineEnvironment {
    const platform::ISteadyClock* steadyClock = nullptr;  // re-seek spacing, tick differences
    const platform::IWallClock* wallClock = nullptr;      // local time of day (auto-save spacing)
    IEnginePacer* pacer = nullptr;                        // every pause of every worker
};

}  // namespace playout
