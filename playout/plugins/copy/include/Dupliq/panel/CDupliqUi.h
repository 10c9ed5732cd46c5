#pragma once
// The panel's controller of one playout server: runs its copy engine, and its own progress thread
// that brings each progress record and the result to the view by queued calls carrying a copy of
// the record. Start, Stop, Check, Show*, ClearDisplay and Shutdown on the GUI thread; ProgressLoop
// on the progress thread.
#include "Dupliq/copy/CLoopThread.h"
#include "Dupliq/copy/CWaitEvent.h"
#include "Dupliq/copy/ILogicalCopy.h"

#include <QPointer>
#include <QString>

#include <atomic>
#include <memory>

class CDCBaseOutFrame;
class CDupliqGrid;
class DupliqView;
class QLabel;

class CDupliqUi {
public:
    CDupliqUi(DupliqView* view, CDCBaseOutFrame* frame, QString address, std::unique_ptr<ILogicalCopy> engine);
    virtual ~CDupliqUi();
    CDupliqUi(const CDupliqUi&) = delete;
    CDupliqUi& operator=(const CDupliqUi&) = delete;

    void Bind(QLabel* resultLabel, CDupliqGrid* grid);
    void SetListPath(const QString& path);
    // 0 when the copy runs; else the engine's refusal (also shown at once), or -1 when the progress
    // thread does not start.
    int Start();
    // Stops the copy and the progress thread, waiting for both.
    void Stop();
    // Stops, then shows "files to copy/total files" in row 0 (0/0 after a failed check); the code.
    int Check();
    int ProgressLoop(int parameter);
    void ShowProgress(const CopyProgressInfo& info);
    void ShowResult(int code);
    void ClearDisplay();
    void Shutdown();

    // Started and its result not yet shown (GUI thread).
    bool IsCopying() const { return m_bCopying; }
    // Which Start a queued message belongs to: a result of an earlier run is not this run's.
    int Generation() const { return m_nGeneration; }
    const QString& Address() const { return m_strAddress; }
    ILogicalCopy& Engine() { return *m_engine; }

private:
    void PostProgress(const CopyProgressInfo& info);
    void PostResult(int code);

    QString m_strAddress;
    DupliqView* m_pView;
    std::unique_ptr<ILogicalCopy> m_engine;
    CWaitEvent m_event;
    std::atomic<bool> m_bRunning{false};
    CopyProgressInfo m_snapshot;  // progress thread
    CDCBaseOutFrame* m_pFrame;
    QPointer<QLabel> m_pResultLabel;
    CDupliqGrid* m_pGrid = nullptr;
    bool m_bCopying = false;
    int m_nNewerOnHost = 0;
    std::atomic<int> m_nGeneration{0};
    CLoopThread<CDupliqUi> m_thread;  // last: stopped first
};
