#pragma once
// The scheduling of the threads that must keep a page on air on time. A thread that wakes for a
// deadline under normal scheduling waits behind every busy thread on its processor for a scheduler
// slice; on a loaded machine that lost whole frames. These threads ask for SCHED_FIFO below the
// card's frame clock (10) and the caption plug-in's pump (9), which take the pages; nothing is
// pinned. Only root, CAP_SYS_NICE or an RLIMIT_RTPRIO allowance get it; anything else keeps
// normal scheduling. The outcome is logged once per process for each kind of thread.
namespace figmora {

// The page generation thread of each channel.
inline constexpr int kPageGenerationPriority = 8;
// A moving text's compose thread, which the generation thread takes a strip from every field:
// late, the text stands still for that field.
inline constexpr int kMovingTextComposePriority = 7;
// A moving text's segment thread, which renders the pieces of text the compose thread slides over
// a few segments ahead.
inline constexpr int kMovingTextSegmentPriority = 6;
// An animation's frame worker, which decodes the next frame between two ticks (40 ms apart): late,
// the frame on air stays for one more tick. It runs for most of a tick, so it stands below the
// moving text's threads, whose work is short and due every field.
inline constexpr int kAnimationDecodePriority = 5;

// Asks SCHED_FIFO at priority for the calling thread; true when granted. what names the kind of
// thread in the one log line ("page generation").
bool RequestCaptionRealTime(int priority, const char* what);

}  // namespace figmora
