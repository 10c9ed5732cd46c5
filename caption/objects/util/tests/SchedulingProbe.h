// What the scheduling tests ask of the kernel: whether this process may run a thread real-time,
// and the priority the kernel gives a thread right now.
#pragma once

#include <pthread.h>
#include <sched.h>
#include <sys/types.h>

#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>

namespace figmora_test {

// Asked on a thread of its own, so the caller keeps its scheduling.
inline bool MayUseRealTime()
{
    bool granted = false;
    std::thread probe([&granted] {
        sched_param param{};
        param.sched_priority = 1;
        granted = pthread_setschedparam(pthread_self(), SCHED_FIFO, &param) == 0;
    });
    probe.join();
    return granted;
}

// The effective priority the kernel gives a thread of this process (its "prio" in /proc): below 0
// for a real-time thread or one that inherits a real-time waiter's priority.
inline int EffectivePriority(pid_t tid)
{
    std::ifstream stat("/proc/self/task/" + std::to_string(tid) + "/stat");
    const std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    // The fields after the command name, which is in parentheses: state is field 3, prio 18.
    std::istringstream fields(text.substr(text.rfind(')') + 2));
    std::string field;
    for (int i = 3; i <= 18 && fields >> field; ++i) {
    }
    return std::stoi(field);
}

}  // namespace figmora_test
