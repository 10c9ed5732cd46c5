// Waiting in tests for what another thread does: polled, with a give-up far beyond any stall of a
// loaded machine, so only a fault runs into it and nothing is judged on how fast it came.
#pragma once

#include <chrono>
#include <functional>
#include <thread>

namespace figmora_test {

inline constexpr std::chrono::seconds kGiveUp{30};

// Polls until `done` holds; false when it still does not after kGiveUp.
inline bool Eventually(const std::function<bool()>& done)
{
    const auto until = std::chrono::steady_clock::now() + kGiveUp;
    while (!done()) {
        if (std::chrono::steady_clock::now() > until)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

}  // namespace figmora_test
