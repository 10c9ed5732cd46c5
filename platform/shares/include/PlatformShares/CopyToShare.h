#pragma once
// The media copy's file copy to a host share. A playout server must never air a clip that is cut
// short, so the host's file is only ever replaced whole:
//  - the bytes go to "<name>.dupliq-part" beside the target;
//  - its size is checked against the local file, its modification time set to the local file's
//    (so a later check knows the host's copy is this version of the clip), then it is renamed over
//    the target (a rename on the server replaces the old file in one step);
//  - a stop or a failure leaves only the part file, never a short target. The next copy of the same
//    file continues the part when it is shorter than the local file, not older than it, and its last
//    1 MiB equals the local bytes at that place; otherwise it starts over.
// The progress routine is called with 0 bytes before the first chunk and after every chunk with the
// bytes of the file done so far; the stop flag is read before every chunk (4 MiB).
#include "PlatformShares/IShareClient.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>

namespace platform::shares {

inline constexpr char kPartSuffix[] = ".dupliq-part";
inline constexpr std::int64_t kCopyChunkBytes = 4 * 1024 * 1024;
inline constexpr std::int64_t kResumeCheckBytes = 1024 * 1024;

// (file size, bytes of it done)
using CopyProgressRoutine = std::function<void(std::int64_t total, std::int64_t transferred)>;

struct CopyOptions {
    bool unbuffered = false;  // drop the local file's pages from the cache as they are sent
    std::int64_t chunkBytes = kCopyChunkBytes;
};

// 0, or an error number: kErrRequestAborted when the flag was set (nonzero), kErrFileNotFound when
// the local file is missing, the server's refusal otherwise.
int CopyFileToShare(IShareClient& client, const std::string& localPath, const std::string& remoteUrl,
                    const CopyProgressRoutine& routine, const std::atomic<int>* stop, const CopyOptions& options = {});

}  // namespace platform::shares
