/*
 * Runs animation ticks on a Qt timer and gives each tick receiver a shared link whose target turns
 * null when the receiver is destroyed.
 */
#include "Figmora/AnimationTimer.h"

#include <QTimer>

AnimationTimerDelegate::AnimationTimerDelegate() : m_link(std::make_shared<Link>())
{
    m_link->target = this;
}

AnimationTimerDelegate::~AnimationTimerDelegate()
{
    // The link can outlive this object while a tick holds it, so the tick must find null here.
    m_link->target = nullptr;
}

namespace figmora {

namespace {

class QtAnimationTimer final : public ICgAnimationTimer {
public:
    void Start(std::chrono::milliseconds interval, std::function<void()> onTick) override
    {
        // A new timer drops the previous callback and belongs to the calling thread, which needs a
        // Qt event loop to tick.
        m_timer = std::make_unique<QTimer>();
        QObject::connect(m_timer.get(), &QTimer::timeout, [tick = std::move(onTick)] { tick(); });
        m_timer->start(interval);
    }
    void Stop() override
    {
        if (m_timer)
            m_timer->stop();
    }
    bool IsActive() const override { return m_timer && m_timer->isActive(); }

private:
    std::unique_ptr<QTimer> m_timer;
};

}  // namespace

std::unique_ptr<ICgAnimationTimer> MakeQtAnimationTimer()
{
    return std::make_unique<QtAnimationTimer>();
}

}  // namespace figmora
