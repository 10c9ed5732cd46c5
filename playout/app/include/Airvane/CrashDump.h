#pragma once
// Crash dumps of the playout program. While a DumpInfo lives, SIGSEGV, SIGBUS, SIGFPE, SIGILL and
// SIGABRT (where std::terminate ends) run a handler on an alternate stack that writes one file
// "<DumpFile>/Airvane-<version>-svn<build>-YYYYMMDD-HHMMSS-<pid>-<tid>.dmp" (mode 0600, never over
// an existing file): the signal, its code and fault address, a copy of /proc/self/maps and the raw
// stack frames; then the signal is raised again with the previous handler. When no file can be
// written the same goes to standard error. The next start decodes each new dump into a readable
// trace beside it (DecodeNewDumps) and tells the operator which file to send.
//
// The handler makes async-signal-safe calls only: everything it needs (folder, prefix, UTC offset) is
// prepared beforehand. Threads: construct, UpdateUtcOffset and destroy on the GUI thread; the
// alternate stack serves that thread (a stack overflow elsewhere ends without a dump).
#include <QString>
#include <QStringList>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace airvane {

// The product version of this program (empty when the build carries none).
QString GetProductVersion();
// The build number: the part of a revision text after its ":" ("3855:3856" gives "3856").
std::string BuildNumberOf(const std::string& revision);
// "Airvane-" + version + "-svn" + build number.
std::string DumpPrefix(const std::string& version, const std::string& buildNumber);
// `root`/DumpFile/ when it is or can be made a folder, else `root`/ itself.
std::string ChooseDumpFolder(const std::string& root);

struct CivilTime {
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
};
// Seconds since 1970 (already shifted to local time) to a calendar date; async-signal-safe.
CivilTime CivilFromSeconds(std::int64_t seconds);
// folder + prefix + "-%04d%02d%02d-%02d%02d%02d-%ld-%ld.dmp" into `out` (NUL-terminated); the
// length, or 0 when it does not fit. Async-signal-safe.
std::size_t FormatDumpName(char* out, std::size_t capacity, const char* folder, const char* prefix,
                           const CivilTime& time, long pid, long tid);

class DumpInfo {
public:
    // Installs the handler; `version` empty gives "Airvane--svn<build>".
    explicit DumpInfo(const QString& rootDir, const std::string& version = GetProductVersion().toStdString(),
                      const std::string& revision = "");
    ~DumpInfo();  // restores the previous handlers and alternate stack
    DumpInfo(const DumpInfo&) = delete;
    DumpInfo& operator=(const DumpInfo&) = delete;

    // Keeps the local-time offset the handler adds to the clock current (daylight saving); GUI thread.
    static void UpdateUtcOffset();

    const std::string& Folder() const { return m_folder; }
    const std::string& Prefix() const { return m_prefix; }

private:
    std::string m_folder;
    std::string m_prefix;
};

// One decoded dump: the module line ("<module> 0x<signal> , 0x<code> , 0x<address>") and the dump.
struct DumpReport {
    QString moduleLine;
    QString dumpPath;
    QString tracePath;
};
// Decodes every ".dmp" in `folder` that has no ".trace" beside it yet; a damaged dump still gets a
// trace saying what could be read. Files are written through a temporary file and a rename.
std::vector<DumpReport> DecodeNewDumps(const QString& folder);
// The operator's message for one decoded dump.
QString DumpMessage(const DumpReport& report);

}  // namespace airvane
