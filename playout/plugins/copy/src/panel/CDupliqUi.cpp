/*
 * Runs a copy engine and carries its progress to the panel. The engine is given m_event, and
 * ProgressLoop waits on it in its own thread, takes a snapshot and queues it to the view, since
 * widgets may be touched only in the GUI thread. ShowProgress and ShowResult then fill the grid
 * and the label. Each queued message carries m_nGeneration, which Start and Check raise, so
 * messages from an earlier run can be told apart.
 */
#include "Dupliq/panel/CDupliqUi.h"

#include "Dupliq/copy/DebugTrace.h"
#include "Dupliq/panel/CDupliqGrid.h"
#include "Dupliq/panel/DupliqView.h"

#include "Corestead/frame/CDCBaseOutFrame.h"

#include <QLabel>
#include <QMetaObject>

namespace {
// The progress thread looks at its running flag at least this often, so nothing can keep it waiting.
constexpr int kProgressWaitMs = 250;
}

CDupliqUi::CDupliqUi(DupliqView* view, CDCBaseOutFrame* frame, QString address, std::unique_ptr<ILogicalCopy> engine)
    : m_strAddress(std::move(address)), m_pView(view), m_engine(std::move(engine)), m_pFrame(frame)
{
}

CDupliqUi::~CDupliqUi()
{
    Shutdown();
}

void CDupliqUi::Bind(QLabel* resultLabel, CDupliqGrid* grid)
{
    m_pResultLabel = resultLabel;
    m_pGrid = grid;
}

void CDupliqUi::SetListPath(const QString& path)
{
    m_engine->SetListPath(path);
}

// The values are captured by copy at posting time, because m_snapshot and m_nGeneration may have
// moved on when the queued call runs.
void CDupliqUi::PostProgress(const CopyProgressInfo& info)
{
    DupliqView* view = m_pView;
    const int generation = m_nGeneration;
    QMetaObject::invokeMethod(
        view, [view, self = this, info, generation] { view->OnCopyProgress(self, info, generation); },
        Qt::QueuedConnection);
}

void CDupliqUi::PostResult(int code)
{
    DupliqView* view = m_pView;
    const int generation = m_nGeneration;
    QMetaObject::invokeMethod(
        view, [view, self = this, code, generation] { view->OnCopyResult(self, code, generation); },
        Qt::QueuedConnection);
}

int CDupliqUi::Start()
{
    // Closes the event of the previous run, without which Create would return 2.
    Stop();
    ++m_nGeneration;
    m_nNewerOnHost = 0;
    if (m_event.Create() != 0) {
        DebugTrace("create event failed \n");
        PostResult(kCopyResultNoFiles);
        return kCopyResultNoFiles;
    }
    m_engine->SetProgressEvent(&m_event);
    if (const int code = m_engine->StartCopy(); code != 0) {
        DebugTrace("logical copy thread start failed \n");
        PostResult(code);
        return code;
    }
    // Must be set before the thread starts, or the first ProgressLoop pass could see false and
    // return 2.
    m_bRunning = true;
    if (m_thread.Start(this, &CDupliqUi::ProgressLoop, 0) != 0) {
        m_bRunning = false;
        DebugTrace("Thread start failed \n");
        return -1;
    }
    m_bCopying = true;
    return 0;
}

void CDupliqUi::Stop()
{
    m_engine->ClearResult();
    m_engine->StopCopy();
    m_bRunning = false;  // before the last wake-up: the progress thread then ends
    m_event.Set();
    m_thread.Stop();
    // The engine lets go of the event before it is closed, and the thread that waits on it has
    // ended by then.
    m_engine->SetProgressEvent(nullptr);
    m_event.Close();
    m_bCopying = false;
}

int CDupliqUi::Check()
{
    Stop();
    ++m_nGeneration;
    CopyProgressInfo info;
    const int code = m_engine->CheckCopy(info);
    if (code != 0) {
        DebugTrace("check file result  ==%d\n", code);
        info = {};
    }
    if (m_pGrid != nullptr)
        m_pGrid->Model().SetFileCount(info.filesToCopy, info.totalFiles);
    return code;
}

// Does one pass per call and returns 2 once m_bRunning is found cleared. A timeout during a run
// gives 0.
int CDupliqUi::ProgressLoop(int)
{
    if (!m_bRunning)
        return 2;
    if (m_event.WaitAndReset(kProgressWaitMs) != 0)
        return m_bRunning ? 0 : 2;
    m_engine->GetProgress(m_snapshot);
    // Posted ahead of the result, so that m_nNewerOnHost can be up to date when ShowResult builds
    // its text.
    PostProgress(m_snapshot);
    const int code = m_engine->GetResult();
    if (code != 0 && code != kCopyResultDone) {
        m_bRunning = false;
        PostResult(code);
    } else if (code == kCopyResultDone) {
        PostResult(code);  // the thread stays, parked, until the next Stop or Start
    }
    return 0;
}

void CDupliqUi::ShowProgress(const CopyProgressInfo& info)
{
    m_nNewerOnHost = info.newerOnHost;
    if (m_pGrid != nullptr)
        m_pGrid->Model().SetRecord(info);
}

void CDupliqUi::ShowResult(int code)
{
    m_bCopying = false;
    if (m_pResultLabel == nullptr || m_pFrame == nullptr)
        return;
    m_pResultLabel->setText(dupliq::CopyResultText(code, m_nNewerOnHost, [this](unsigned int id) {
        return m_pFrame->LoadStringW(id);
    }));
}

void CDupliqUi::ClearDisplay()
{
    if (m_pResultLabel != nullptr)
        m_pResultLabel->clear();
    if (m_pGrid != nullptr)
        m_pGrid->Model().Clear();
}

// Called by the destructor, so the thread ends while m_event and m_engine, which ProgressLoop
// uses, still exist.
void CDupliqUi::Shutdown()
{
    m_engine->Abort();
    m_bRunning = false;
    m_event.Set();
    m_thread.Stop();
    m_engine->SetProgressEvent(nullptr);
}
