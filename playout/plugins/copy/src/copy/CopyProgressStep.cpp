/*
 * Turns the byte count of the current file into percentages, a total across files and an estimate
 * of the remaining time.
 */
#include "Dupliq/copy/CopyProgressStep.h"

#include <algorithm>

namespace dupliq {

bool StepCopyProgress(ProgressClockState& state, CopyProgressInfo& info, std::int64_t total,
                      std::int64_t transferred, std::int64_t nowMs)
{
    // A zero count opens a file: clock and last count restart, while cumulativeBytes carries on
    // across files.
    if (transferred == 0) {
        state.fileStartMs = nowMs;
        state.lastTransferred = 0;
        return false;
    }
    info.currentSize = total;
    info.currentCopied = transferred;
    info.currentPercent = total > 0 ? static_cast<std::int32_t>(transferred * 100 / total) : 0;
    state.cumulativeBytes += transferred - state.lastTransferred;
    state.lastTransferred = transferred;
    info.copiedBytes = state.cumulativeBytes;
    // A local file that grew after the count must not drive the estimate below nothing.
    info.remainingBytes = std::max<std::int64_t>(0, info.totalBytes - state.cumulativeBytes);
    info.overallPercent =
        info.totalBytes > 0
            ? static_cast<std::int32_t>(std::min<std::int64_t>(99, state.cumulativeBytes * 100 / info.totalBytes))
            : 0;
    const std::int64_t elapsed = nowMs - state.fileStartMs;
    if (elapsed <= 0)
        return transferred >= total;
    // This is the average since the file began: 2048000 bytes in 1000 ms give 2000, and 4096000
    // remaining bytes then take 2 s. A rate that rounds to 0 leaves the former estimate in place.
    const std::uint64_t rate =
        static_cast<std::uint64_t>(transferred) * 1000 / (static_cast<std::uint64_t>(elapsed) * 1024);  // KiB/s
    if (rate > 0)
        info.remainingSeconds =
            static_cast<std::int32_t>(static_cast<std::uint64_t>(info.remainingBytes) / (rate * 1024));
    return true;
}

}  // namespace dupliq
