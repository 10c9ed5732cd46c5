#pragma once
// The eight process-wide message queues of the master/backup link and the four link events.
//
//   queue        filled by                                   emptied by
//   received     both connections' readers                   dispatcher thread 1
//   outgoing     dispatcher threads 2 to 4                   router
//   consult in   dispatcher thread 1 (types 25 to 29)        consulter
//   consult out  consulter                                   dispatcher thread 2
//   impulse in   dispatcher thread 1 (types 0 and 10000)     impulse dealer
//   impulse out  impulse dealer                              dispatcher thread 3
//   data in      dispatcher thread 1 (types 3 to 24, 30)     playlist store's data worker
//   data out     playlist store, play-time and time-stamp    dispatcher thread 4
//                dealers
//
// The queues live for the whole process; any thread may use them. The events exist between
// Init_globals_for_modules_communication and Uninit_globals_for_modules_communication; whoever
// waits on one must be stopped before the tear-down.
#include "Corestead/queue/CNorvaleMsg.h"
#include "Corestead/queue/safe_vector.h"

namespace platform {
class Event;
}

using CNorvaleQueue = safe_vector<CNorvaleMsg>;

// Clears everything first (as Uninit), then creates the four auto-reset, unsignalled link events.
// false when an event cannot be created.
bool Init_globals_for_modules_communication();
// Destroys the four events and clears all eight queues.
void Uninit_globals_for_modules_communication();

// Queues a received frame's message: type, length and a copy of the payload. false (nothing queued)
// for a payload longer than playout::kNorvaleMaxQueuedPayload, a negative length, null data with a
// length, or an exhausted pool.
bool PostReceivedMsg(int type, const void* payload, int length);

namespace playout {

CNorvaleQueue& ReceivedQueue();
CNorvaleQueue& OutgoingQueue();
CNorvaleQueue& ConsultInQueue();
CNorvaleQueue& ConsultOutQueue();
CNorvaleQueue& ImpulseInQueue();
CNorvaleQueue& ImpulseOutQueue();
CNorvaleQueue& DataInQueue();
CNorvaleQueue& DataOutQueue();

// The link events in the order Init creates them; the host frame hands them to its link state
// records (connection, time-out, link alive, consult result).
enum class LinkEventId { Connection = 0, TimeOut = 1, LinkAlive = 2, ConsultResult = 3 };
// null before Init and after Uninit.
platform::Event* GetLinkEvent(LinkEventId id);

// Takes a message from the queue's pool, sets type, length and payload and appends it. Same
// refusals as PostReceivedMsg, each returning false with nothing queued.
bool PostMsg(CNorvaleQueue& queue, int type, const void* payload, int length);

}  // namespace playout
