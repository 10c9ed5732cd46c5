#include "Cuefolio/engine/CEngineWorker.h"

#include <QCoreApplication>
#include <QThread>

#include <log4cplus/logger.h>
#include <log4cplus/loggingmacros.h>

#include <atomic>
#include <cstring>
#include <exception>

#include <pthread.h>
#include <sched.h>
#include <time.h>

namespace playout {
namespace {

log4cplus::Logger Logger()
{
    return log4cplus::Logger::getInstance("playout.cuefolio.engine");
}

thread_local std::stop_token t_currentStop;

bool OnGuiThread()
{
    QCoreApplication* app = QCoreApplication::instance();
    return app != nullptr && QThread::currentThread() == app->thread();
}

// A worker that paces output (the time code) wakes late behind busy threads under normal
// scheduling. It asks for SCHED_FIFO at its modest priority, below the card's frame clock so the
// frames come first; nothing is pinned. Only root or CAP_SYS_NICE get it; the outcome is logged
// once per process.
void RequestRealTimeScheduling(const QString& name, int priority)
{
    sched_param param{};
    param.sched_priority = priority;
    const int rc = pthread_setschedparam(pthread_self(), SCHED_FIFO, &param);
    static std::atomic<bool> logged{false};
    if (logged.exchange(true))
        return;
    if (rc == 0)
        LOG4CPLUS_INFO(Logger(), "[engine " << name.toStdString() << "] real-time scheduling SCHED_FIFO priority " << priority);
    else
        LOG4CPLUS_INFO(Logger(), "[engine " << name.toStdString() << "] normal scheduling (SCHED_FIFO refused: "
                                     << std::strerror(rc) << "; needs root or CAP_SYS_NICE)");
}

}  // namespace

CEngineWorker::CEngineWorker(Options options, Pass pass)
    : m_options(std::move(options)),
      m_pass(std::move(pass)),
      m_event(std::make_unique<platform::Event>(m_options.mode, m_options.initiallySet))
{
}

CEngineWorker::~CEngineWorker()
{
    Stop();
}

bool CEngineWorker::Start()
{
    std::lock_guard guard(m_startStop);
    if (m_run.load())
        return true;
    m_run = true;
    m_entered = false;
    try {
        m_thread = std::jthread([this](std::stop_token stop) { Body(stop); });
    } catch (const std::exception& e) {
        m_run = false;
        LOG4CPLUS_ERROR(Logger(), "[engine " << m_options.name.toStdString() << "] thread start failed: " << e.what());
        return false;
    }
    // Running means known to the pacer: a stepped pacer must not move time before it counts us.
    std::unique_lock lock(m_finishMutex);
    m_finishCv.wait(lock, [this] { return m_entered.load(); });
    return true;
}

bool CEngineWorker::Stop()
{
    std::lock_guard guard(m_startStop);
    if (!m_thread.joinable()) {
        m_run = false;
        return true;
    }
    if (m_thread.get_id() == std::this_thread::get_id()) {
        LOG4CPLUS_ERROR(Logger(), "[engine " << m_options.name.toStdString() << "] a worker cannot stop itself");
        return false;
    }
    m_run = false;
    m_thread.request_stop();
    m_event->Set();
    if (OnGuiThread()) {
        // A worker may be waiting for the GUI thread (a question to the operator): keep delivering
        // its queued events while waiting for the worker to finish.
        while (!m_finished.load()) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            std::unique_lock lock(m_finishMutex);
            m_finishCv.wait_for(lock, std::chrono::milliseconds(20), [this] { return m_finished.load(); });
        }
    }
    m_thread.join();
    m_thread = std::jthread();
    m_finished = false;
    // A restarted worker finds its event as a new one would be, except for the workers whose
    // event carries state across a restart.
    if (!m_options.keepEventOnStop) {
        if (m_options.initiallySet)
            m_event->Set();
        else
            m_event->Reset();
    }
    return true;
}

void CEngineWorker::Set()
{
    m_event->Set();
    if (m_options.kickable)
        Kick();
}

void CEngineWorker::Kick()
{
    std::lock_guard lock(m_kickMutex);
    m_kick.request_stop();
}

bool CEngineWorker::KickableSleep(std::chrono::milliseconds pace, std::stop_token stop)
{
    std::stop_source kick;
    {
        std::lock_guard lock(m_kickMutex);
        kick = m_kick;  // shares the state: no allocation
    }
    {
        // The worker's stop ends the pause too.
        std::stop_callback onStop(stop, [&kick] { kick.request_stop(); });
        m_pacer->Sleep(pace, kick.get_token());
    }
    {
        // A kick seen is spent before the next pass, so a kick during that pass ends the next pause.
        std::lock_guard lock(m_kickMutex);
        if (m_kick.stop_requested())
            m_kick = std::stop_source();
    }
    return !stop.stop_requested();
}

std::optional<clockid_t> CEngineWorker::CpuClock()
{
    std::lock_guard guard(m_startStop);
    if (!m_thread.joinable())
        return std::nullopt;
    clockid_t clock{};
    if (pthread_getcpuclockid(m_thread.native_handle(), &clock) != 0)
        return std::nullopt;
    return clock;
}

std::stop_token CEngineWorker::CurrentStopToken()
{
    return t_currentStop;
}

void CEngineWorker::Body(std::stop_token stop)
{
    t_currentStop = stop;
    if (m_options.realTimePriority > 0)
        RequestRealTimeScheduling(m_options.name, m_options.realTimePriority);
    m_pacer->WorkerStarted();
    {
        std::lock_guard lock(m_finishMutex);
        m_entered = true;
    }
    m_finishCv.notify_all();
    try {
        if (m_options.firstDelay.count() > 0)
            m_pacer->Sleep(m_options.firstDelay, stop);
        while (m_run.load() && !stop.stop_requested()) {
            if (!m_pacer->WaitEvent(*m_event, stop) || !m_run.load()) {
                if (m_options.passAfterStop)
                    m_pass(stop);
                break;
            }
            if (m_options.kickable) {
                // The pass that follows sees whatever a kick given so far was for: a Set that woke
                // this wait must not end the pause after it too.
                std::lock_guard lock(m_kickMutex);
                if (m_kick.stop_requested())
                    m_kick = std::stop_source();
            }
            m_pass(stop);
            const std::chrono::milliseconds pace = m_options.paceOf ? m_options.paceOf() : m_options.pace;
            if (pace.count() > 0 && !(m_options.kickable ? KickableSleep(pace, stop) : m_pacer->Sleep(pace, stop)))
                break;
        }
    } catch (const std::exception& e) {
        LOG4CPLUS_ERROR(Logger(), "[engine " << m_options.name.toStdString() << "] worker ended: " << e.what());
    } catch (...) {
        LOG4CPLUS_ERROR(Logger(), "[engine " << m_options.name.toStdString() << "] worker ended by an unknown error");
    }
    m_pacer->WorkerStopped();
    {
        std::lock_guard lock(m_finishMutex);
        m_finished = true;
    }
    m_finishCv.notify_all();
}

}  // namespace playout
