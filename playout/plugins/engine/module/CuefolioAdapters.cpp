/*
 * Answers the playlist controller's requests to its host: texts, log lines, message boxes, path
 * lookups and messages go on to the host frame or to the list helpers. Calls may come from the
 * controller's worker threads, so a message box is moved to the GUI thread while the caller waits.
 * RunSteps works the other way round: called on the GUI thread, it gives the steps to a worker and
 * keeps painting.
 */
#include "CuefolioAdapters.h"

#include "Corestead/frame/CDCBaseOutFrame.h"
#include "Cuefolio/helpers/ListHelpers.h"
#include "Cuefolio/view/CCuefolioView.h"

#include <QCoreApplication>
#include <QProgressDialog>
#include <QThread>

#include <thread>

namespace playout {

namespace {
bool OnGuiThread()
{
    auto* app = QCoreApplication::instance();
    return app != nullptr && QThread::currentThread() == app->thread();
}
}  // namespace

void EditHost::SetView(CCuefolioView* view)
{
    std::lock_guard lock(m_viewLock);
    m_view = view;
}

QString EditHost::LoadText(unsigned int id)
{
    return LoadHostString(id);
}

int EditHost::GetLanguage()
{
    std::lock_guard lock(m_host.m_csConfig);
    return m_host.m_nLanguage;
}

void EditHost::LogInfo(std::uint32_t number, const QString& tag, const QString& text)
{
    m_host.LogWriteInfoW(number, tag, text);
}

void EditHost::WriteTheNotifyinfo(const QString& text)
{
    m_host.WriteTheNotifyinfo(text);
}

void EditHost::SetProgramText(int index, const QString& text)
{
    std::lock_guard lock(m_host.m_csConfig);
    // An index outside the array is dropped.
    if (index >= 0 && index < static_cast<int>(m_host.m_strProgramText.size()))
        m_host.m_strProgramText[static_cast<std::size_t>(index)] = text;
}

long EditHost::OnMessageBox(const QString& caption, const QString& text, unsigned int type)
{
    if (OnGuiThread())
        return m_host.OnMessageBox(caption, text, type);
    // Captured by reference, which holds because the blocking call returns only after the box is
    // answered. A GUI thread that waited for this thread without handling events would hang both;
    // CFaceObj::StopWorker pumps events for that reason.
    long answer = 0;
    QMetaObject::invokeMethod(&m_host, [&] { answer = m_host.OnMessageBox(caption, text, type); },
                              Qt::BlockingQueuedConnection);
    return answer;
}

void EditHost::SendMsg(const QString& target, short id, const void* wParam, long lParam)
{
    m_host.SendMsg(target, id, reinterpret_cast<long>(wParam), lParam);
}

QString EditHost::GetMediaPhysicalPath(const QString& logical)
{
    return ::GetMediaPhysicalPath(logical);
}

QString EditHost::GetPhysicalPath(const QString& logical)
{
    return ::GetPhysicalPath(logical);
}

int EditHost::IsItemSourceAvailable(int mediatype, const QString& path)
{
    return ::IsItemSourceAvailable(mediatype, path);
}

// The logical roots of live sources, as the file browser names them.
QString EditHost::GetSwitcherRootName()
{
    return QStringLiteral("Switcher");
}

QString EditHost::GetCaptureRootName()
{
    return QStringLiteral("Capture");
}

QString EditHost::GetProgramFolder()
{
    return QCoreApplication::applicationDirPath();
}

void EditHost::EnableUndoButton(bool enable)
{
    std::lock_guard lock(m_viewLock);
    if (m_view != nullptr)
        m_view->EnableUndo(enable);
}

bool EditHost::RunSteps(int count, const std::function<bool(int)>& step)
{
    // Off the GUI thread there is no dialog: the steps run here one by one and the first failure
    // ends them.
    if (!OnGuiThread()) {
        for (int i = 0; i < count; ++i)
            if (!step(i))
                return false;
        return true;
    }
    // Hundreds of clips take a while to probe: the GUI keeps painting and the operator may cancel.
    QProgressDialog progress(LoadHostString(17140), LoadHostString(17148), 0, count);
    progress.setWindowModality(Qt::ApplicationModal);
    progress.setMinimumDuration(300);
    // The worker counts done and sets failed; the GUI loop sets cancelled, which takes effect
    // before the next step, as a running step is not interrupted.
    std::atomic<int> done{0};
    std::atomic<bool> failed{false}, cancelled{false}, finished{false};
    std::jthread worker([&] {
        for (int i = 0; i < count && !cancelled.load(); ++i) {
            if (!step(i)) {
                failed = true;
                break;
            }
            ++done;
        }
        finished = true;
    });
    while (!finished.load()) {
        progress.setValue(done.load());
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        if (progress.wasCanceled())
            cancelled = true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    worker.join();
    // With 200 files, a cancel at 120 stops the worker soon after and gives false; so does a
    // cancel noticed once the last step has run.
    return !failed.load() && !cancelled.load() && done.load() == count;
}

}  // namespace playout
