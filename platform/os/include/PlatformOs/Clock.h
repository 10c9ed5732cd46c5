#pragma once
// Clocks: a monotonic millisecond tick with 32-bit wrap-around, as the playout code compares ticks,
// and a steady clock interface that tests can drive.
#include <atomic>
#include <chrono>
#include <cstdint>

namespace platform {

// Milliseconds since an arbitrary start, wrapping at 2^32 (about 49.7 days).
std::uint32_t TickCount();

// Milliseconds from `earlier` to `later`, correct across one wrap of the 32-bit tick.
constexpr std::uint32_t TickElapsed(std::uint32_t later, std::uint32_t earlier) noexcept
{
    return later - earlier;  // unsigned arithmetic wraps exactly as the tick does
}

// A steady clock. Now() never goes backwards. Implementations are thread-safe.
class ISteadyClock {
public:
    virtual ~ISteadyClock() = default;
    virtual std::chrono::milliseconds Now() const = 0;
    // The 32-bit wrap-around tick of this clock.
    std::uint32_t Tick() const { return static_cast<std::uint32_t>(Now().count()); }
};

// The real monotonic clock.
class SystemSteadyClock final : public ISteadyClock {
public:
    std::chrono::milliseconds Now() const override;
    // One shared instance for code that is not given a clock.
    static SystemSteadyClock& Instance();
};

// A clock that moves only when a test advances it.
class ManualSteadyClock final : public ISteadyClock {
public:
    explicit ManualSteadyClock(std::chrono::milliseconds start = std::chrono::milliseconds(0)) : m_now(start.count()) {}
    std::chrono::milliseconds Now() const override { return std::chrono::milliseconds(m_now.load()); }
    void Advance(std::chrono::milliseconds by) { m_now += by.count(); }
    void Set(std::chrono::milliseconds to) { m_now = to.count(); }

private:
    std::atomic<std::int64_t> m_now;
};

}  // namespace platform
