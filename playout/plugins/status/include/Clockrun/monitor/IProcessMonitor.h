#pragma once
// What the time and status strip asks of a process monitor: each query returns true when it
// delivered its value, and false (writing nothing) when it could not. The strip logs 0 for a
// failed query. CProcessMonitor is the real one; tests give a fake.
#include <cstdint>

class IProcessMonitor {
public:
    virtual ~IProcessMonitor() = default;
    virtual bool GetCpuPercent(int* percent) = 0;
    // In this order, all in bytes: peak working set, working set, quota peak paged pool, quota paged
    // pool, quota peak non-paged pool, quota non-paged pool, page-file usage.
    virtual bool GetMemoryInfo(std::uint64_t* peakWorkingSet, std::uint64_t* workingSet,
                               std::uint64_t* quotaPeakPagedPool, std::uint64_t* quotaPagedPool,
                               std::uint64_t* quotaPeakNonPagedPool, std::uint64_t* quotaNonPagedPool,
                               std::uint64_t* pagefileUsage) = 0;
    virtual bool GetHandleCount(int* count) = 0;
    virtual bool GetThreadCount(int* count) = 0;
    virtual bool GetGdiObjectCount(int* count) = 0;
};
