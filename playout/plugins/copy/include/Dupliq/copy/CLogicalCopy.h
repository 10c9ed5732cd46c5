#pragma once
// The copy engine of one playout server: builds the set of files of the current list (the list
// file, then each item's media and caption files), works out what the server lacks and copies it
// on its own thread, publishing a progress record after every step and always ending with a result
// (see ILogicalCopy.h for the codes).
//
// Threads: SetListPath, SetProgressEvent, StartCopy, CheckCopy, StopCopy and Abort on the panel's
// thread; the copy thread runs CopyOneFile and the progress routine; GetProgress and GetResult from
// the panel's progress thread. The record and the result are handed over under m_lock; every stop
// waits for the copy thread.
#include "Dupliq/copy/CLoopThread.h"
#include "Dupliq/copy/CShareFinder.h"
#include "Dupliq/copy/CopyProgressStep.h"
#include "Dupliq/copy/ILogicalCopy.h"

#include "PlatformOs/Clock.h"

#include <QString>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <set>
#include <vector>

class CDCBaseOutFrame;

namespace platform::shares {
class IShareClient;
}

class CLogicalCopy final : public ILogicalCopy {
public:
    // The real engine: SMB with the account of Dupliq.cred beside Airvane.cfg.
    CLogicalCopy(CDCBaseOutFrame* frame, const QString& host);
    // On another client and clock (tests, benchmarks).
    CLogicalCopy(CDCBaseOutFrame* frame, const QString& host, std::shared_ptr<platform::shares::IShareClient> client,
                 const platform::ISteadyClock& clock = platform::SystemSteadyClock::Instance());
    ~CLogicalCopy() override;
    CLogicalCopy(const CLogicalCopy&) = delete;
    CLogicalCopy& operator=(const CLogicalCopy&) = delete;

    int SetListPath(const QString& path) override;
    int SetProgressEvent(CWaitEvent* event) override;
    int StartCopy() override;
    int CheckCopy(CopyProgressInfo& info) override;
    int StopCopy() override;
    int GetProgress(CopyProgressInfo& info) override;
    int GetResult() override;
    void ClearResult() override;
    void Abort() override;

    // The copy thread's work function: one file per call; 0 asks for the next call.
    int CopyOneFile(int parameter);
    // True while a stop is asked for or no copy runs (tests wait for a stop with it).
    bool IsStopping() const { return m_nStop.load() != 0; }
    // The copy's progress routine (copy thread).
    void OnProgress(std::int64_t total, std::int64_t transferred);

    // The file set of the current list into `set` (0, 2 or 6); public for tests.
    int BuildFileSet(std::vector<QString>& set);

private:
    int GetCopyInfo(CopyProgressInfo& info, const std::vector<QString>& set, std::set<QString>* newer);
    void Finish(int result);  // records the result, then wakes the progress thread
    void Publish(const CopyProgressInfo& info);
    void LogNewerOnHost(const QString& local, const QString& remote, std::int64_t localTime, std::int64_t hostTime);

    CDCBaseOutFrame* m_pFrame;
    QString m_strHost;
    const platform::ISteadyClock& m_clock;
    std::atomic<int> m_nStop{1};  // 1 stopped, 0 copying; the copy's cancel flag
    dupliq::ProgressClockState m_progressState;  // copy thread
    std::vector<QString> m_fileSet;  // local paths still to handle, in list order
    std::set<QString> m_newerCounted;
    CopyProgressInfo m_work;  // the copy thread's record (the panel thread's before it starts)
    CShareFinder m_shares;
    QString m_strListPath;

    mutable std::mutex m_lock;  // guards the three below
    CopyProgressInfo m_progress;
    CWaitEvent* m_pEvent = nullptr;
    int m_nResult = 0;

    CLoopThread<CLogicalCopy> m_thread;  // last: stopped before the members it uses go
};
