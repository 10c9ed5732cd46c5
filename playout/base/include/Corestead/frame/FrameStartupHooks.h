#pragma once
// What the host frame's start-up creates through hooks: the objects of the as-run play logger, the
// master/backup link and the play-control server, and the pause between steps that wait for the card.
// A hook left empty gives the real object made from the configuration (and a real sleep); tests and
// host programs set a hook to put something else in its place.
#include <QString>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

class CDCBaseOutFrame;
class CImpulseDealer;
class CNorvaleConsulter;
class CNorvaleDispatcher;
class CNorvaleSynchronizer;
class CPlayLogger;
class IPlayControlServer;

namespace playout {

// An object owned by the frame whose type the frame does not see; the deleter comes from its library.
template <typename T>
using HookOwned = std::unique_ptr<T, void (*)(T*)>;

template <typename T>
HookOwned<T> NoObject()
{
    return HookOwned<T>(nullptr, nullptr);
}

// The master/backup link objects of a playout machine, made in the order consulter, heartbeat,
// dispatcher, synchroniser, and the queries the frame answers from them.
struct LinkObjects {
    HookOwned<CNorvaleConsulter> consulter = NoObject<CNorvaleConsulter>();
    HookOwned<CImpulseDealer> impulseDealer = NoObject<CImpulseDealer>();
    HookOwned<CNorvaleDispatcher> dispatcher = NoObject<CNorvaleDispatcher>();
    HookOwned<CNorvaleSynchronizer> synchronizer = NoObject<CNorvaleSynchronizer>();
    std::function<std::string()> ip;      // the synchroniser's local address
    std::function<std::string()> port;    // the synchroniser's port
};

struct FrameStartupHooks {
    std::function<HookOwned<CPlayLogger>(CDCBaseOutFrame&)> createPlayLogger;
    // Called with the four link state records already set up.
    std::function<LinkObjects(CDCBaseOutFrame&)> createLinkObjects;
    // Returns a server that already listens (the frame only sends to it and stops it).
    std::function<std::unique_ptr<IPlayControlServer>(CDCBaseOutFrame&)> createPlayControl;
    // The pauses the card needs (relays settling, the output switching back); empty: a real sleep.
    std::function<void(std::chrono::milliseconds)> sleep;
};

}  // namespace playout
