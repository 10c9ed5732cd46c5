/*
 * Copies a local file to a share under a temporary part name and gives it the final name only once
 * it is complete. ResumeOffset decides whether an earlier part file can be continued; the copy
 * loop then appends from there or starts from zero. After the close, the size is checked, the
 * local time is set and the part is renamed. A stopped or failed copy leaves its part file for the
 * next attempt.
 */
#include "PlatformShares/CopyToShare.h"

#include "PlatformShares/ShareErrors.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <vector>

namespace platform::shares {
namespace {

struct LocalFd {
    int fd = -1;
    ~LocalFd()
    {
        if (fd >= 0)
            ::close(fd);
    }
};

// Reads exactly `size` bytes at `offset`; false on an error or a short file.
bool ReadAt(int fd, char* buffer, std::int64_t size, std::int64_t offset)
{
    std::int64_t done = 0;
    while (done < size) {
        // pread takes its own offset, so the descriptor shared with the copy loop keeps no
        // position that could be disturbed.
        const ssize_t n = ::pread(fd, buffer + done, static_cast<std::size_t>(size - done), offset + done);
        if (n <= 0)
            return false;
        done += n;
    }
    return true;
}

// The size of the part file worth continuing, or 0 to start over.
std::int64_t ResumeOffset(IShareClient& client, const std::string& partUrl, int localFd, std::int64_t localSize,
                          std::int64_t localMTime)
{
    // A part older than the local file may hold earlier content, and one of the full size or more
    // has nothing left to append; both start over.
    ShareStat part;
    if (client.Stat(partUrl, part) != 0 || part.isDir || part.size <= 0 || part.size >= localSize ||
        part.mtime < localMTime)
        return 0;
    // Only the tail is compared. If kResumeCheckBytes were 1000, a part of 5000 bytes would be
    // checked from 4000 to 5000.
    const std::int64_t check = std::min(part.size, kResumeCheckBytes);
    const std::int64_t at = part.size - check;
    std::unique_ptr<IShareFile> file;
    if (client.Open(partUrl, OpenMode::Read, file) != 0 || file->Seek(at) != 0)
        return 0;
    std::vector<char> remote(static_cast<std::size_t>(check));
    std::int64_t done = 0;
    while (done < check) {
        const std::int64_t n = file->Read(remote.data() + done, check - done);
        if (n <= 0)
            return 0;
        done += n;
    }
    file->Close();
    std::vector<char> local(static_cast<std::size_t>(check));
    if (!ReadAt(localFd, local.data(), check, at) || std::memcmp(local.data(), remote.data(), local.size()) != 0)
        return 0;
    return part.size;
}

}  // namespace

int CopyFileToShare(IShareClient& client, const std::string& localPath, const std::string& remoteUrl,
                    const CopyProgressRoutine& routine, const std::atomic<int>* stop, const CopyOptions& options)
{
    const auto stopped = [stop] { return stop != nullptr && stop->load() != 0; };
    LocalFd local;
    local.fd = ::open(localPath.c_str(), O_RDONLY | O_CLOEXEC);
    if (local.fd < 0)
        return WinErrorFromErrno(errno);
    struct stat st {};
    if (::fstat(local.fd, &st) != 0)
        return WinErrorFromErrno(errno);
    if (!S_ISREG(st.st_mode))
        return kErrFileNotFound;
    // Size and time are fixed here; bytes added to the local file later are not copied.
    const std::int64_t total = st.st_size;
    const std::int64_t localMTime = st.st_mtime;
    if (options.unbuffered)
        ::posix_fadvise(local.fd, 0, 0, POSIX_FADV_SEQUENTIAL);

    const std::string partUrl = remoteUrl + kPartSuffix;
    if (routine)
        routine(total, 0);
    if (stopped())
        return kErrRequestAborted;

    std::int64_t offset = ResumeOffset(client, partUrl, local.fd, total, localMTime);
    std::unique_ptr<IShareFile> part;
    if (const int error = client.Open(partUrl, offset > 0 ? OpenMode::Append : OpenMode::Create, part); error != 0)
        return error;
    // With 6000 of 10000 bytes already there, the routine hears 0, then 6000, then each new offset
    // up to 10000.
    if (offset > 0 && routine)
        routine(total, offset);

    const std::int64_t chunk = std::max<std::int64_t>(options.chunkBytes, 4096);
    // Never larger than the file needs: a chunk setting of 100 is raised to 4096, yet a 10 byte
    // file gets a 10 byte buffer. An empty file skips the loop and still ends as an empty remote
    // file.
    std::vector<char> buffer(static_cast<std::size_t>(std::min(chunk, std::max<std::int64_t>(total, 1))));
    while (offset < total) {
        if (stopped()) {
            part->Close();
            return kErrRequestAborted;
        }
        const std::int64_t want = std::min<std::int64_t>(static_cast<std::int64_t>(buffer.size()), total - offset);
        const ssize_t n = ::pread(local.fd, buffer.data(), static_cast<std::size_t>(want), offset);
        if (n < 0) {
            // Saved first, since Close may overwrite errno.
            const int error = WinErrorFromErrno(errno);
            part->Close();
            return error;
        }
        if (n == 0) {  // the local file became shorter than it was when the copy began
            part->Close();
            return kErrHandleEof;
        }
        const std::int64_t written = part->Write(buffer.data(), n);
        if (written < 0) {
            part->Close();
            return static_cast<int>(-written);
        }
        if (options.unbuffered)
            ::posix_fadvise(local.fd, offset, n, POSIX_FADV_DONTNEED);
        offset += n;
        if (routine)
            routine(total, offset);
    }
    // The server may refuse data as late as the close, so the result must be known before the part
    // is accepted.
    if (const int error = part->Close(); error != 0)
        return error;

    ShareStat written;
    if (const int error = client.Stat(partUrl, written); error != 0)
        return error;
    if (written.size != total)
        return kErrWriteFault;
    // Set after the last write, which would move the time again, and before the rename, so the
    // final name appears with the right time.
    if (const int error = client.SetMTime(partUrl, localMTime); error != 0)
        return error;
    return client.Rename(partUrl, remoteUrl);
}

}  // namespace platform::shares
