#pragma once
// The resource monitor of one process (the playout program's own), read from /proc for the time and
// status strip's ten-minute resource line.
//
// What the counters mean here, where the names come from another system's process model:
//   CPU percent        utime + stime of <pid>/stat, in clock ticks turned into milliseconds, over the
//                      steady clock's interval since the last computation (at least 140 ms apart,
//                      else the last value), divided by the online processors
//   peak working set   VmHWM of <pid>/status (bytes)
//   working set        VmRSS
//   page-file usage    VmData (the committed private memory)
//   the four pools     0: the kernel has no per-process pool quotas
//   handles            the entries of <pid>/fd
//   threads            "Threads:" of <pid>/status
//   GDI objects        do not exist: that query always answers false
//
// "Opening the process" is opening the folder <proc root>/<pid>; later reads go through that folder,
// so they keep to the process that was opened even when its number is reused. When the open fails,
// every query but the thread count returns false and writes nothing; the thread count looks the
// process up afresh each time, and answers false once it is gone.
//
// Threads: every query takes the monitor's lock for its duration; any thread.
#include "Clockrun/monitor/IProcessMonitor.h"

#include "PlatformOs/Clock.h"

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <mutex>
#include <string>

class CProcessMonitor final : public IProcessMonitor {
public:
    struct Options {
        std::string procRoot = "/proc";  // tests give a folder of fixture files
        const platform::ISteadyClock* clock = nullptr;  // null: the system's steady clock
        long clockTicksPerSecond = 0;  // 0: sysconf(_SC_CLK_TCK)
        int processors = 0;            // 0: sysconf(_SC_NPROCESSORS_ONLN)
    };

    // Opens the process and, when that works, takes the first CPU sample.
    explicit CProcessMonitor(pid_t processId);
    CProcessMonitor(pid_t processId, Options options);
    ~CProcessMonitor() override;  // releases the process folder
    CProcessMonitor(const CProcessMonitor&) = delete;
    CProcessMonitor& operator=(const CProcessMonitor&) = delete;

    bool GetCpuPercent(int* percent) override;
    bool GetMemoryInfo(std::uint64_t* peakWorkingSet, std::uint64_t* workingSet, std::uint64_t* quotaPeakPagedPool,
                       std::uint64_t* quotaPagedPool, std::uint64_t* quotaPeakNonPagedPool,
                       std::uint64_t* quotaNonPagedPool, std::uint64_t* pagefileUsage) override;
    bool GetHandleCount(int* count) override;
    bool GetThreadCount(int* count) override;
    bool GetGdiObjectCount(int* count) override;

    bool IsOpen() const noexcept { return m_processFolder >= 0; }

    // The shortest interval over which a CPU share is computed; shorter ones return the last value.
    static constexpr std::chrono::milliseconds kMinCpuInterval{140};

private:
    // Kernel plus user time of the process in milliseconds; false when stat cannot be read.
    bool ReadCpuTimeMs(std::int64_t* cpuMs) const;
    bool ReadProcessFile(const char* name, std::string* content) const;

    const pid_t m_processId;
    const std::string m_procRoot;
    const platform::ISteadyClock& m_clock;
    long m_clockTicksPerSecond;
    int m_processors;
    std::mutex m_lock;  // guards everything below during a query
    int m_processFolder = -1;  // the opened <proc root>/<pid>; -1 when the open failed
    std::chrono::milliseconds m_lastSampleTick{0};
    int m_lastCpuPercent = 0;
    std::int64_t m_lastCpuTimeMs = 0;
};
