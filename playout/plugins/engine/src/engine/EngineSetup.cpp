// Construction, set-up, work paths, the break-point file, the playlist link and unload.
#include "Cuefolio/engine/CQXLogicControl.h"

#include "Corestead/frame/CDCBaseOutFrame.h"
#include "Cuefolio/helpers/ListHelpers.h"
#include "PlatformOs/Clock.h"
#include "PlatformOs/FileTime.h"

#include <atomic>

namespace {

std::atomic<CQXLogicControl*> g_engine{nullptr};

}  // namespace

CQXLogicControl::CQXLogicControl(playout::EngineEnvironment environment) : m_env(environment)
{
    using playout::CEngineWorker;
    using platform::ResetMode;
    using namespace std::chrono_literals;
    auto make = [this](CEngineWorker::Options options, CEngineWorker::Pass pass) {
        auto worker = std::make_unique<CEngineWorker>(std::move(options), std::move(pass));
        worker->SetPacer(&Pacer());
        return worker;
    };
    m_timeCodeWorker = make({QStringLiteral("time code"), ResetMode::Manual, false, 20ms},
                            [this](std::stop_token) { TimeCodePass(); });
    m_forwardWorker = make({QStringLiteral("forward open"), ResetMode::Manual, false, 50ms, 0ms, true, true},
                           [this](std::stop_token) {
                               OpenForwardWaitFile();
                               AutoSaveList();
                           });
    m_nextWorker = make({QStringLiteral("next item"), ResetMode::Auto, false},
                        [this](std::stop_token) { PlayNextProgram(); });
    m_batWorker = make({QStringLiteral("save hook"), ResetMode::Auto, false},
                       [this](std::stop_token) { batFileThread(); });
    m_timingWorker = make({QStringLiteral("timed items"), ResetMode::Manual, true, 200ms, 0ms, false, true},
                          [this](std::stop_token) { TimingProgramControl(); });
    m_stuckWorker = make({QStringLiteral("stuck clip"), ResetMode::Manual, false, 100ms},
                         [this](std::stop_token) { StuckClipPass(); });
    m_consultWorker = make({QStringLiteral("consult"), ResetMode::Manual, true, 300ms, 5000ms},
                           [this](std::stop_token) { AdjustCousultResult(); });
    m_linkNotifyWorker = make({QStringLiteral("link notify"), ResetMode::Auto, false},
                              [this](std::stop_token) { LinkNotifyPass(); });
    g_engine.store(this);
}

CQXLogicControl::~CQXLogicControl()
{
    CQXLogicControl* self = this;
    g_engine.compare_exchange_strong(self, nullptr);
    // The workers go first: none of them may run while the list is cleared.
    m_linkNotifyWorker.reset();
    m_consultWorker.reset();
    m_stuckWorker.reset();
    m_timingWorker.reset();
    m_batWorker.reset();
    m_nextWorker.reset();
    m_forwardWorker.reset();
    m_timeCodeWorker.reset();
    ClearList();
}

CQXLogicControl* CQXLogicControl::GetInstance() noexcept
{
    return g_engine.load();
}

const platform::ISteadyClock& CQXLogicControl::SteadyClock() const
{
    return m_env.steadyClock != nullptr ? *m_env.steadyClock : platform::SystemSteadyClock::Instance();
}

const platform::IWallClock& CQXLogicControl::WallClock() const
{
    return m_env.wallClock != nullptr ? *m_env.wallClock : playout::GetWallClock();
}

playout::IEnginePacer& CQXLogicControl::Pacer() const
{
    return m_env.pacer != nullptr ? *m_env.pacer : playout::RealEnginePacer::Instance();
}
