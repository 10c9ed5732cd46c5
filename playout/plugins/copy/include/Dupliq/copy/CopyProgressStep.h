#pragma once
// The progress arithmetic of the copy engine, apart from threads and files so that it can be
// checked step by step on a stepped clock.
#include "Dupliq/copy/CopyProgressInfo.h"

#include <cstdint>

namespace dupliq {

struct ProgressClockState {
    std::int64_t fileStartMs = 0;      // clock reading at the current file's first call
    std::int64_t lastTransferred = 0;  // bytes of the current file at the previous call
    std::int64_t cumulativeBytes = 0;  // bytes of this run, all files
};

// One call of the copy's progress routine for the current file (`total` its size, `transferred`
// its bytes done) at clock reading `nowMs`. Updates `info` and answers whether it is to be
// published: the first call of a file (0 bytes) only starts its clock; a call within the same
// millisecond publishes only a completed file, without a new estimate. The rate is measured over
// the current file; a rate of 0 keeps the previous estimate. Remaining bytes never drop below 0 and
// the overall percent stays below 100 (100 comes with the result "all copied").
bool StepCopyProgress(ProgressClockState& state, CopyProgressInfo& info, std::int64_t total,
                      std::int64_t transferred, std::int64_t nowMs);

}  // namespace dupliq
