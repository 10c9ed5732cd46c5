#pragma once
// The frame timer of an animation and the renderer its ticks go to.
//
// Each animation keeps the delegate that started its timer (the page renderer of its channel) and
// its ticks go only there: one channel starting an animation never takes the ticks of another's.
// A delegate that is deleted while an animation's timer is still due gets no tick: the animation
// holds a link the delegate's destructor cuts, not the delegate itself. Delete a delegate on the
// thread its animations' timers run on (the render service's command thread).
//
// The timer runs on the event loop of the thread that starts it (a QTimer); tests put a timer they
// step by hand in its place through the factory seam.
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>

class AnimationTimerDelegate {
public:
    AnimationTimerDelegate();
    virtual ~AnimationTimerDelegate();
    AnimationTimerDelegate(const AnimationTimerDelegate&) = delete;
    AnimationTimerDelegate& operator=(const AnimationTimerDelegate&) = delete;

    // One tick of the animation whose timer id this is (the renderer then calls its
    // MakeNextAnimationPic). Called on the timer's thread.
    virtual void OnAnimationTimer(unsigned int timerId) = 0;

    // What an animation holds of its delegate: null once the delegate is gone.
    struct Link {
        std::atomic<AnimationTimerDelegate*> target{nullptr};
    };
    std::weak_ptr<Link> GetLink() const { return m_link; }

private:
    std::shared_ptr<Link> m_link;
};

namespace figmora {

// A repeating timer. Start and Stop come from the thread the timer belongs to; onTick runs there.
class ICgAnimationTimer {
public:
    virtual ~ICgAnimationTimer() = default;
    // (Re)starts ticking every `interval`.
    virtual void Start(std::chrono::milliseconds interval, std::function<void()> onTick) = 0;
    virtual void Stop() = 0;
    virtual bool IsActive() const = 0;
};

using AnimationTimerFactory = std::function<std::unique_ptr<ICgAnimationTimer>()>;

// A QTimer on the calling thread's event loop (that thread must run one).
std::unique_ptr<ICgAnimationTimer> MakeQtAnimationTimer();

}  // namespace figmora
