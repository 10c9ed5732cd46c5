#pragma once
// The whole playout program as one call, so that `main` stays a line and tests run the program
// in-process (offscreen) on a copy of a run folder.
#include "Airvane/CMainFrame.h"

#include <functional>
#include <string>
#include <vector>

namespace airvane {

struct AirvaneRunOptions {
    MainFrameOptions frame;
    QString editLockPath;                          // empty: CEditModeLock::DefaultPath()
    std::function<void(CMainFrame&)> onReady;      // once the window shows with its plug-ins
    std::vector<std::string>* leftoverThreads = nullptr;  // receives threads still alive at the end
};

// Exit codes: 0 after a close, 1 when start-up failed or was refused (after its message).
int RunAirvane(int argc, char** argv, AirvaneRunOptions options = {});

// Threads of this process (their ids), from /proc/self/task.
std::vector<int> ProcessThreads();

}  // namespace airvane
