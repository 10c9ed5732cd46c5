/*
 * Reads CPU share, memory, open descriptors and thread count of one process from the text files
 * under a proc root. The constructor opens the process's folder once and takes a first CPU sample;
 * later queries read through that open folder, except the thread count, which looks the process up
 * by number. Queries that read anything hold one lock, which also guards the CPU sample carried
 * from one GetCpuPercent call to the next. Failure is a false result, and a null output pointer is
 * skipped.
 */
#include "Clockrun/monitor/CProcessMonitor.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <charconv>
#include <cstring>
#include <string_view>

namespace {

// stat and status of a process are a few kilobytes; anything longer is not one of them.
constexpr std::size_t kMaxProcFileBytes = 64 * 1024;

// Gathers the content in chunks until read reports the end, so no file size is needed beforehand.
// On false the string may hold a partial file, so callers must test the result before using it.
bool ReadWhole(int fd, std::string* content)
{
    content->clear();
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0) {
            // A signal that interrupts the read is no failure; the same read is tried again.
            if (errno == EINTR)
                continue;
            return false;
        }
        if (n == 0)
            return true;
        content->append(buffer, static_cast<std::size_t>(n));
        // Tested after the append, so the string can pass the limit by at most one buffer before
        // the read is given up.
        if (content->size() > kMaxProcFileBytes)
            return false;
    }
}

// With a folder descriptor the name is resolved inside that folder; a negative one makes it an
// ordinary path.
bool ReadFileAt(int folder, const char* name, std::string* content)
{
    const int fd = folder >= 0 ? ::openat(folder, name, O_RDONLY | O_CLOEXEC) : ::open(name, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool ok = ReadWhole(fd, content);
    ::close(fd);
    return ok;
}

// The number after "<key>:" on its own line of a status file ("VmRSS:\t  1234 kB"); false when the
// line is missing or holds no number.
bool StatusValue(std::string_view status, std::string_view key, std::uint64_t* value)
{
    std::size_t at = 0;
    while (at < status.size()) {
        std::size_t end = status.find('\n', at);
        if (end == std::string_view::npos)
            end = status.size();
        const std::string_view line = status.substr(at, end - at);
        // The colon must follow the key directly, so a key that is only the start of a longer name
        // does not match. The size test comes first because it makes line[key.size()] a valid
        // index.
        if (line.size() > key.size() && line.substr(0, key.size()) == key && line[key.size()] == ':') {
            std::size_t digits = key.size() + 1;
            while (digits < line.size() && (line[digits] == ' ' || line[digits] == '\t'))
                ++digits;
            const char* first = line.data() + digits;
            const char* last = line.data() + line.size();
            const auto [ptr, ec] = std::from_chars(first, last, *value);
            // Parsing stops at the first character that is no digit, so "1234 kB" gives 1234. No
            // digits, or a number too large for 64 bits, gives false.
            return ec == std::errc() && ptr != first;
        }
        at = end + 1;
    }
    return false;
}

// utime and stime (clock ticks) from a stat line "pid (comm) state ppid ...": the name may hold
// blanks and parentheses, so the fields are counted from the last ")". utime is field 14 and stime
// field 15 of the line, the 12th and 13th after the name.
bool StatCpuTicks(std::string_view stat, std::uint64_t* ticks)
{
    const std::size_t close = stat.rfind(')');
    if (close == std::string_view::npos)
        return false;
    std::string_view rest = stat.substr(close + 1);
    std::uint64_t utime = 0, stime = 0;
    // Index 0 is the state, field 3 of the line, which puts utime (14) at index 11 and stime (15)
    // at index 12.
    for (int field = 0; field < 13; ++field) {
        const std::size_t start = rest.find_first_not_of(" \n");
        if (start == std::string_view::npos)
            return false;
        rest = rest.substr(start);
        // The last token has no blank after it; the minimum turns "not found" into the end of the
        // text.
        const std::size_t end = std::min(rest.find(' '), rest.size());
        const std::string_view token = rest.substr(0, end);
        if (field == 11 || field == 12) {
            std::uint64_t& into = field == 11 ? utime : stime;
            const auto [ptr, ec] = std::from_chars(token.data(), token.data() + token.size(), into);
            // The token must be a number to its last character, otherwise the whole line is
            // refused.
            if (ec != std::errc() || ptr != token.data() + token.size())
                return false;
        }
        rest = rest.substr(end);
    }
    *ticks = utime + stime;
    return true;
}

}  // namespace

CProcessMonitor::CProcessMonitor(pid_t processId) : CProcessMonitor(processId, Options{}) {}

// Options left null or not positive are replaced by the system's clock, tick rate and processor
// count.
CProcessMonitor::CProcessMonitor(pid_t processId, Options options)
    : m_processId(processId),
      m_procRoot(std::move(options.procRoot)),
      m_clock(options.clock != nullptr ? *options.clock : platform::SystemSteadyClock::Instance()),
      m_clockTicksPerSecond(options.clockTicksPerSecond > 0 ? options.clockTicksPerSecond : ::sysconf(_SC_CLK_TCK)),
      m_processors(options.processors > 0 ? options.processors : static_cast<int>(::sysconf(_SC_NPROCESSORS_ONLN)))
{
    // sysconf gives -1 when it has no answer. These fallbacks keep the divisors in ReadCpuTimeMs
    // and GetCpuPercent above zero.
    if (m_clockTicksPerSecond <= 0)
        m_clockTicksPerSecond = 100;
    if (m_processors <= 0)
        m_processors = 1;
    const std::string folder = m_procRoot + "/" + std::to_string(processId);
    // The open folder stays bound to this process: on Linux, reads through it fail once the
    // process has gone, even if its number is given out again.
    m_processFolder = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (m_processFolder < 0)
        return;
    // The starting sample, so the first percentage covers the time since construction.
    m_lastSampleTick = m_clock.Now();
    std::int64_t cpuMs = 0;
    if (ReadCpuTimeMs(&cpuMs))
        m_lastCpuTimeMs = cpuMs;
}

CProcessMonitor::~CProcessMonitor()
{
    if (m_processFolder >= 0)
        ::close(m_processFolder);
}

bool CProcessMonitor::ReadProcessFile(const char* name, std::string* content) const
{
    return m_processFolder >= 0 && ReadFileAt(m_processFolder, name, content);
}

// Multiplies before dividing to keep parts of a second: 250 ticks at 100 per second give 2500 ms.
bool CProcessMonitor::ReadCpuTimeMs(std::int64_t* cpuMs) const
{
    std::string stat;
    std::uint64_t ticks = 0;
    if (!ReadProcessFile("stat", &stat) || !StatCpuTicks(stat, &ticks))
        return false;
    *cpuMs = static_cast<std::int64_t>(ticks * 1000 / static_cast<std::uint64_t>(m_clockTicksPerSecond));
    return true;
}

// Average load since the last sample, as a share of all processors: 600 ms of CPU time within 1000
// ms on 4 processors is 60, divided by 4, so 15.
bool CProcessMonitor::GetCpuPercent(int* percent)
{
    std::lock_guard lock(m_lock);
    if (m_processFolder < 0)
        return false;
    const std::chrono::milliseconds now = m_clock.Now();
    const std::int64_t elapsed = (now - m_lastSampleTick).count();
    // A call that comes too soon gets the stored percentage and leaves the sample alone, so
    // frequent callers do not shorten the measured span.
    if (elapsed >= kMinCpuInterval.count()) {
        std::int64_t cpuMs = 0;
        // The old sample stays in place on failure; the next successful call then averages over
        // the longer span.
        if (!ReadCpuTimeMs(&cpuMs))
            return false;
        m_lastCpuPercent = static_cast<int>((cpuMs - m_lastCpuTimeMs) * 100 / elapsed / m_processors);
        m_lastSampleTick = now;
        m_lastCpuTimeMs = cpuMs;
    }
    if (percent != nullptr)
        *percent = m_lastCpuPercent;
    return true;
}

// Values are in bytes, so 1234 kB becomes 1263616. Without an open folder the outputs stay
// untouched, but a failed read of the status file sets them to 0.
bool CProcessMonitor::GetMemoryInfo(std::uint64_t* peakWorkingSet, std::uint64_t* workingSet,
                                    std::uint64_t* quotaPeakPagedPool, std::uint64_t* quotaPagedPool,
                                    std::uint64_t* quotaPeakNonPagedPool, std::uint64_t* quotaNonPagedPool,
                                    std::uint64_t* pagefileUsage)
{
    std::lock_guard lock(m_lock);
    if (m_processFolder < 0)
        return false;
    std::string status;
    const bool read = ReadProcessFile("status", &status);
    // A counter the file lacks (a kernel thread has no memory lines) reads 0, as a failed query does.
    const auto kiB = [&](std::string_view key) -> std::uint64_t {
        std::uint64_t value = 0;
        return read && StatusValue(status, key, &value) ? value * 1024 : 0;
    };
    // Same order as the outputs below. The four pool figures have no counterpart here and are 0.
    const std::uint64_t values[7] = {kiB("VmHWM"), kiB("VmRSS"), 0, 0, 0, 0, kiB("VmData")};
    std::uint64_t* outputs[7] = {peakWorkingSet,        workingSet,        quotaPeakPagedPool, quotaPagedPool,
                                 quotaPeakNonPagedPool, quotaNonPagedPool, pagefileUsage};
    for (int i = 0; i < 7; ++i)
        if (outputs[i] != nullptr)
            *outputs[i] = values[i];
    return read;
}

bool CProcessMonitor::GetHandleCount(int* count)
{
    std::lock_guard lock(m_lock);
    if (m_processFolder < 0)
        return false;
    const int fdFolder = ::openat(m_processFolder, "fd", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fdFolder < 0)
        return false;
    // On success the stream owns the descriptor and closedir closes it; only after a failure must
    // it be closed by hand.
    DIR* dir = ::fdopendir(fdFolder);
    if (dir == nullptr) {
        ::close(fdFolder);
        return false;
    }
    // Watching this very process, the folder being read shows up as one of its own descriptors.
    const bool self = m_processId == ::getpid();
    const std::string reading = std::to_string(::dirfd(dir));
    int entries = 0;
    while (const dirent* entry = ::readdir(dir)) {
        if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0)
            continue;
        if (self && reading == entry->d_name)
            continue;
        ++entries;
    }
    ::closedir(dir);
    if (count != nullptr)
        *count = entries;
    return true;
}

// Does not use the folder opened by the constructor, so it can answer even when that open failed.
bool CProcessMonitor::GetThreadCount(int* count)
{
    std::lock_guard lock(m_lock);
    // Looked up by number each time, like a walk over every process of the system.
    const std::string path = m_procRoot + "/" + std::to_string(m_processId) + "/status";
    std::string status;
    std::uint64_t threads = 0;
    if (!ReadFileAt(-1, path.c_str(), &status) || !StatusValue(status, "Threads", &threads))
        return false;
    if (count != nullptr)
        *count = static_cast<int>(threads);
    return true;
}

// No such count is available: the result is false and the output is not written, which the
// presenter logs as 0.
bool CProcessMonitor::GetGdiObjectCount(int* /*count*/)
{
    return false;
}
