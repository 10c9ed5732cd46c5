/*
 * Writes a dump when the process gets a fatal signal, and turns dumps into readable traces when
 * the program next starts. DumpInfo prepares the folder, name prefix, clock offset and signal
 * stack in globals, because CrashHandler may use only async-signal-safe calls and cannot allocate.
 * The handler writes a text header, the process's memory map and raw frame addresses, then passes
 * the signal to the previous handler. DecodeNewDumps reads those sections back, so the markers and
 * field names must match on both sides. A .trace file beside a dump marks it as decoded.
 */
#include "Airvane/CrashDump.h"

#include "Airvane/AirvaneVersion.h"

#include <boost/stacktrace/frame.hpp>
#include <boost/stacktrace/safe_dump_to.hpp>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QTimeZone>

#include <atomic>
#include <csignal>
#include <cstring>
#include <ctime>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <log4cplus/logger.h>
#include <log4cplus/loggingmacros.h>

namespace airvane {

namespace {

log4cplus::Logger Logger()
{
    return log4cplus::Logger::getInstance(LOG4CPLUS_TEXT("playout.crash"));
}

// g_previous uses the same index as this list, so installing, restoring and passing on a signal
// all depend on one order.
constexpr int kSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
constexpr std::size_t kSignalCount = std::size(kSignals);
constexpr std::size_t kMaxFrames = 128;
// Big enough for the handler's own frames and the unwinder, also under the sanitizers.
constexpr std::size_t kAltStackSize = 256 * 1024;

// Everything the handler reads is prepared before it can run and never freed while installed.
char g_folder[1024];
char g_prefix[256];
// Seconds to add to UTC, stored ahead of time because looking up the time zone is not allowed in a
// signal handler.
std::atomic<long> g_utcOffset{0};
std::atomic<bool> g_installed{false};
struct sigaction g_previous[kSignalCount];
stack_t g_previousStack;
alignas(16) unsigned char g_altStack[kAltStackSize];

// ---- async-signal-safe helpers -------------------------------------------------------------------

void WriteAll(int fd, const char* data, std::size_t size)
{
    // One write may take only part of the data, so the loop goes on from where it stopped. An
    // interrupted call is repeated; with another error the rest is dropped, as a crashing process
    // can do no more.
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return;
        }
        data += n;
        size -= static_cast<std::size_t>(n);
    }
}

void WriteText(int fd, const char* text)
{
    WriteAll(fd, text, std::strlen(text));
}

// Unsigned number in base 10 or 16, at least `width` digits.
std::size_t FormatNumber(char* out, std::uint64_t value, unsigned base, int width)
{
    char digits[32];
    int n = 0;
    // The digits come out lowest first and are reversed below. The do loop gives zero one digit,
    // and 7 with width 2 becomes "07". No terminating zero is written, so callers use the returned
    // length.
    do {
        const unsigned d = static_cast<unsigned>(value % base);
        digits[n++] = static_cast<char>(d < 10 ? '0' + d : 'a' + d - 10);
        value /= base;
    } while (value != 0 && n < 31);
    while (n < width && n < 31)
        digits[n++] = '0';
    for (int i = 0; i < n; ++i)
        out[i] = digits[n - 1 - i];
    return static_cast<std::size_t>(n);
}

void WriteField(int fd, const char* name, std::uint64_t value, unsigned base)
{
    // Besides the name a line needs at most 22 bytes: a space, 20 decimal digits and the line end.
    // Names must therefore stay within 42 bytes.
    char line[64];
    std::size_t len = 0;
    const std::size_t nameLen = std::strlen(name);
    std::memcpy(line, name, nameLen);
    len = nameLen;
    line[len++] = ' ';
    if (base == 16) {
        line[len++] = '0';
        line[len++] = 'x';
    }
    len += FormatNumber(line + len, value, base, 1);
    line[len++] = '\n';
    WriteAll(fd, line, len);
}

void CopyMaps(int fd)
{
    // Modules load at different addresses in each run, so the frame addresses mean nothing later
    // without this map. It is copied through a stack buffer to avoid allocating.
    const int maps = ::open("/proc/self/maps", O_RDONLY | O_CLOEXEC);
    if (maps < 0)
        return;
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(maps, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        WriteAll(fd, buffer, static_cast<std::size_t>(n));
    }
    ::close(maps);
}

void CrashHandler(int sig, siginfo_t* info, void*)
{
    // The interrupted code may be between a failed call and its look at errno, so the value is put
    // back before the handler ends.
    const int savedErrno = errno;
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    const CivilTime t = CivilFromSeconds(static_cast<std::int64_t>(now.tv_sec) + g_utcOffset.load());
    const long pid = static_cast<long>(::getpid());
    const long tid = static_cast<long>(::syscall(SYS_gettid));

    // Large enough for the longest name: up to 1023 bytes of folder, 255 of prefix and a tail of
    // fewer than 96. Enlarging g_folder or g_prefix means enlarging this too.
    char path[1400];
    int fd = -1;
    // O_EXCL and O_NOFOLLOW make the open fail rather than write over an existing file or through
    // a link, and the trace then goes to standard error. Mode 0600 keeps the dump readable by its
    // owner only.
    if (FormatDumpName(path, sizeof path, g_folder, g_prefix, t, pid, tid) != 0)
        fd = ::open(path, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    const bool toFile = fd >= 0;
    if (!toFile) {
        // No file: the trace goes where someone may still read it, and nothing will name a file.
        fd = STDERR_FILENO;
        WriteText(fd, "Airvane crashed; no dump file could be written. Trace follows.\n");
    }

    WriteText(fd, "AIRVANE-DUMP 1\n");
    WriteField(fd, "signal", static_cast<std::uint64_t>(sig), 10);
    // Codes can be negative. Going through unsigned keeps them to 32 bits, so -6 is written as
    // 4294967290 and not as a 64-bit number.
    WriteField(fd, "code", static_cast<std::uint64_t>(static_cast<unsigned>(info ? info->si_code : 0)), 10);
    WriteField(fd, "address", reinterpret_cast<std::uintptr_t>(info ? info->si_addr : nullptr), 16);
    WriteField(fd, "pid", static_cast<std::uint64_t>(pid), 10);
    WriteField(fd, "tid", static_cast<std::uint64_t>(tid), 10);
    WriteText(fd, "maps\n");
    CopyMaps(fd);

    void* frames[kMaxFrames];
    // The result counts frames, not bytes, hence the multiplication by the pointer size below.
    const std::size_t count =
        boost::stacktrace::safe_dump_to(0, static_cast<void*>(frames), sizeof frames);
    if (toFile) {
        // The file gets the raw pointers, which DecodeNewDumps reads back as 64-bit values.
        // Standard error gets hex, since there a person reads them.
        WriteText(fd, "frames\n");
        WriteAll(fd, reinterpret_cast<const char*>(frames), count * sizeof(void*));
        ::close(fd);
    } else {
        WriteText(fd, "frames (hex)\n");
        for (std::size_t i = 0; i < count; ++i)
            WriteField(fd, "#", reinterpret_cast<std::uintptr_t>(frames[i]), 16);
    }

    // The previous handler (usually the default: end with a core where allowed) gets the signal.
    for (std::size_t i = 0; i < kSignalCount; ++i) {
        // Only this signal goes back to its former handler; the others still lead here.
        if (kSignals[i] == sig)
            ::sigaction(sig, &g_previous[i], nullptr);
    }
    // The signal is blocked while its handler runs, so the raise below stays pending and reaches
    // the restored handler once this function returns.
    errno = savedErrno;
    ::raise(sig);
}

}  // namespace

// ---- names -------------------------------------------------------------------------------------------

QString GetProductVersion()
{
    return QString::fromLatin1(kProductVersion);
}

std::string BuildNumberOf(const std::string& revision)
{
    // A revision range such as "41:45" gives "45"; one without a colon is used whole.
    const auto colon = revision.find(':');
    return colon == std::string::npos ? revision : revision.substr(colon + 1);
}

std::string DumpPrefix(const std::string& version, const std::string& buildNumber)
{
    return "Airvane-" + version + "-svn" + buildNumber;
}

// The returned folder ends with a slash in each case, because FormatDumpName joins folder and
// prefix with nothing between. If DumpFile neither exists as a folder nor can be created, the root
// itself is used.
std::string ChooseDumpFolder(const std::string& root)
{
    std::string base = root.empty() ? std::string("/") : root;
    if (base.back() != '/')
        base += '/';
    const std::string dumps = base + "DumpFile";
    struct stat st {};
    if ((::stat(dumps.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) || ::mkdir(dumps.c_str(), 0700) == 0)
        return dumps + '/';
    LOG4CPLUS_WARN(Logger(), "crash dumps go to " << base.c_str() << ": " << dumps.c_str() << " is no folder");
    return base;
}

// Does the calendar arithmetic by hand because the handler cannot call the C library's local time
// functions. The caller adds the UTC offset first, so the result is local time.
CivilTime CivilFromSeconds(std::int64_t seconds)
{
    std::int64_t days = seconds / 86400;
    std::int64_t rest = seconds % 86400;
    // Division rounds toward zero, so times before the epoch need a step back: -1 gives day 0 and
    // rest -1, corrected to day -1 and rest 86399, which is 23:59:59.
    if (rest < 0) {
        rest += 86400;
        --days;
    }
    // Days to civil date (proleptic Gregorian), valid far beyond any crash.
    days += 719468;
    // The shifted day count starts on 1 March of year 0, which puts the leap day at the end of
    // each counted year. An era is 400 years or 146097 days; January and February count as months
    // 10 and 11, so they get one year added at the end.
    const std::int64_t era = (days >= 0 ? days : days - 146096) / 146097;
    const std::int64_t doe = days - era * 146097;
    const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const std::int64_t mp = (5 * doy + 2) / 153;
    const std::int64_t d = doy - (153 * mp + 2) / 5 + 1;
    const std::int64_t m = mp < 10 ? mp + 3 : mp - 9;
    const std::int64_t y = yoe + era * 400 + (m <= 2 ? 1 : 0);
    return {static_cast<int>(y),          static_cast<int>(m),               static_cast<int>(d),
            static_cast<int>(rest / 3600), static_cast<int>(rest % 3600 / 60), static_cast<int>(rest % 60)};
}

// Called from the handler, so it uses only the caller's buffer and the stack. Returns the length
// without the terminating zero, or 0 with the buffer untouched when the name does not fit. Fixed
// widths make names with the same prefix sort by time.
std::size_t FormatDumpName(char* out, std::size_t capacity, const char* folder, const char* prefix,
                           const CivilTime& t, long pid, long tid)
{
    char tail[96];
    std::size_t n = 0;
    tail[n++] = '-';
    n += FormatNumber(tail + n, static_cast<std::uint64_t>(t.year < 0 ? 0 : t.year), 10, 4);
    n += FormatNumber(tail + n, static_cast<std::uint64_t>(t.month), 10, 2);
    n += FormatNumber(tail + n, static_cast<std::uint64_t>(t.day), 10, 2);
    tail[n++] = '-';
    n += FormatNumber(tail + n, static_cast<std::uint64_t>(t.hour), 10, 2);
    n += FormatNumber(tail + n, static_cast<std::uint64_t>(t.minute), 10, 2);
    n += FormatNumber(tail + n, static_cast<std::uint64_t>(t.second), 10, 2);
    tail[n++] = '-';
    n += FormatNumber(tail + n, static_cast<std::uint64_t>(pid < 0 ? 0 : pid), 10, 1);
    tail[n++] = '-';
    n += FormatNumber(tail + n, static_cast<std::uint64_t>(tid < 0 ? 0 : tid), 10, 1);
    std::memcpy(tail + n, ".dmp", 4);
    n += 4;
    const std::size_t folderLen = std::strlen(folder);
    const std::size_t prefixLen = std::strlen(prefix);
    const std::size_t total = folderLen + prefixLen + n;
    if (total + 1 > capacity)
        return 0;
    std::memcpy(out, folder, folderLen);
    std::memcpy(out + folderLen, prefix, prefixLen);
    std::memcpy(out + folderLen + prefixLen, tail, n);
    out[total] = '\0';
    return total;
}

// ---- installation --------------------------------------------------------------------------------

DumpInfo::DumpInfo(const QString& rootDir, const std::string& version, const std::string& revision)
    : m_folder(ChooseDumpFolder(QFile::encodeName(rootDir).toStdString())),
      m_prefix(DumpPrefix(version, BuildNumberOf(revision.empty() ? std::string(kSourceRevision) : revision)))
{
    // The handlers and globals exist once per process, so only the first live object installs
    // them. The cleared folder tells the destructor of an inactive object to leave the other one's
    // handlers alone.
    if (g_installed.exchange(true)) {
        LOG4CPLUS_WARN(Logger(), "a crash handler is installed already; this one stays inactive");
        m_folder.clear();
        return;
    }
    if (m_folder.size() >= sizeof g_folder || m_prefix.size() >= sizeof g_prefix) {
        LOG4CPLUS_ERROR(Logger(), "crash dump folder or name too long; dumps go to standard error");
        g_folder[0] = '\0';
        g_prefix[0] = '\0';
    } else {
        std::memcpy(g_folder, m_folder.c_str(), m_folder.size() + 1);
        std::memcpy(g_prefix, m_prefix.c_str(), m_prefix.size() + 1);
    }
    UpdateUtcOffset();
    // Load the unwinder now: its first use may allocate, which the handler must not.
    void* warm[2];
    (void)boost::stacktrace::safe_dump_to(0, static_cast<void*>(warm), sizeof warm);

    // A stack overflow leaves no room on the normal stack, so the handler gets its own through
    // SA_ONSTACK. The registration counts for the calling thread only, so the object should be
    // destroyed on the thread that created it.
    stack_t stack{};
    stack.ss_sp = g_altStack;
    stack.ss_size = sizeof g_altStack;
    ::sigaltstack(&stack, &g_previousStack);
    struct sigaction action {};
    action.sa_sigaction = &CrashHandler;
    action.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigemptyset(&action.sa_mask);
    // Comes last, as a signal may arrive right after the first call and the handler reads the
    // folder, prefix and offset at once.
    for (std::size_t i = 0; i < kSignalCount; ++i)
        ::sigaction(kSignals[i], &action, &g_previous[i]);
    LOG4CPLUS_INFO(Logger(), "crash dumps go to " << m_folder.c_str() << m_prefix.c_str() << "-*.dmp");
}

DumpInfo::~DumpInfo()
{
    if (m_folder.empty())
        return;
    // Handlers go before their stack, and the flag is cleared last so that no new object can
    // install itself halfway through.
    for (std::size_t i = 0; i < kSignalCount; ++i)
        ::sigaction(kSignals[i], &g_previous[i], nullptr);
    ::sigaltstack(&g_previousStack, nullptr);
    g_installed = false;
}

void DumpInfo::UpdateUtcOffset()
{
    // The handler uses the value from the latest call, so a change of the clock's offset shows in
    // dump names only after this runs again.
    g_utcOffset = QDateTime::currentDateTime().offsetFromUtc();
}

// ---- decoding at the next start ------------------------------------------------------------------

namespace {

struct Mapping {
    std::uint64_t start = 0, end = 0, offset = 0;
    QString path;
};

std::vector<Mapping> ParseMaps(const QByteArray& text)
{
    std::vector<Mapping> maps;
    for (const QByteArray& line : text.split('\n')) {
        const QList<QByteArray> f = line.simplified().split(' ');
        // A line holds range, permissions, offset, device and inode; the path is a sixth field
        // that anonymous memory lacks.
        if (f.size() < 5)
            continue;
        const QList<QByteArray> range = f[0].split('-');
        if (range.size() != 2)
            continue;
        Mapping m;
        bool ok1 = false, ok2 = false, ok3 = false;
        m.start = range[0].toULongLong(&ok1, 16);
        m.end = range[1].toULongLong(&ok2, 16);
        m.offset = f[2].toULongLong(&ok3, 16);
        if (!ok1 || !ok2 || !ok3)
            continue;
        // Taken from the original line, because simplified() and split() would break up a path
        // that contains spaces.
        if (f.size() >= 6)
            m.path = QString::fromUtf8(line.mid(line.indexOf(f[5])));
        maps.push_back(m);
    }
    return maps;
}

const Mapping* Find(const std::vector<Mapping>& maps, std::uint64_t address)
{
    for (const Mapping& m : maps) {
        if (address >= m.start && address < m.end)
            return &m;
    }
    return nullptr;
}

// The function name of a module offset, looked up where this process has the same module loaded.
std::string NameHere(const std::vector<Mapping>& here, const QString& path, std::uint64_t fileOffset)
{
    // The load address differs between runs but the offset in the file does not. If the crashed
    // run had offset 0x1234 and this process maps offset 0x1000 at 0x7000, the address to look up
    // is 0x7234.
    for (const Mapping& m : here) {
        if (m.path == path && fileOffset >= m.offset && fileOffset < m.offset + (m.end - m.start)) {
            const auto address = m.start + (fileOffset - m.offset);
            return boost::stacktrace::frame(reinterpret_cast<boost::stacktrace::frame::native_frame_ptr_t>(address))
                .name();
        }
    }
    return {};
}

}  // namespace

std::vector<DumpReport> DecodeNewDumps(const QString& folder)
{
    std::vector<DumpReport> reports;
    QFile hereFile(QStringLiteral("/proc/self/maps"));
    // If the own map cannot be read the list is empty, and traces are still written, only without
    // function names.
    const std::vector<Mapping> here =
        hereFile.open(QIODevice::ReadOnly) ? ParseMaps(hereFile.readAll()) : std::vector<Mapping>{};
    const QDir dir(folder);
    for (const QFileInfo& info : dir.entryInfoList({QStringLiteral("*.dmp")}, QDir::Files, QDir::Name)) {
        const QString tracePath = info.absolutePath() + '/' + info.completeBaseName() + QStringLiteral(".trace");
        if (QFileInfo::exists(tracePath))
            continue;
        QFile dump(info.absoluteFilePath());
        if (!dump.open(QIODevice::ReadOnly)) {
            LOG4CPLUS_WARN(Logger(), "cannot read crash dump " << info.absoluteFilePath().toStdString());
            continue;
        }
        const QByteArray data = dump.read(64 * 1024 * 1024);
        QByteArray header;
        QByteArray maps;
        QByteArray frames;
        const qsizetype mapsAt = data.indexOf("\nmaps\n");
        const qsizetype framesAt = data.lastIndexOf("\nframes\n");
        header = data.left(mapsAt < 0 ? data.size() : mapsAt);
        // 6 and 8 are the lengths of the two markers with their line ends. Without a frames marker
        // all that follows the maps marker is taken as map text.
        if (mapsAt >= 0)
            maps = data.mid(mapsAt + 6, framesAt > mapsAt ? framesAt - mapsAt - 6 : -1);
        if (framesAt >= 0)
            frames = data.mid(framesAt + 8);

        std::uint64_t signal = 0, code = 0, address = 0;
        for (const QByteArray& line : header.split('\n')) {
            const QList<QByteArray> kv = line.split(' ');
            if (kv.size() != 2)
                continue;
            if (kv[0] == "signal")
                signal = kv[1].toULongLong();
            else if (kv[0] == "code")
                code = kv[1].toULongLong();
            else if (kv[0] == "address")
                address = kv[1].toULongLong(nullptr, 16);
        }
        const std::vector<Mapping> crashed = ParseMaps(maps);
        QString trace;
        trace += QStringLiteral("dump %1\nsignal %2 code %3 address 0x%4\n")
                     .arg(info.fileName())
                     .arg(signal)
                     .arg(code)
                     .arg(address, 0, 16);
        if (mapsAt < 0 || framesAt < 0)
            trace += QStringLiteral("the dump is incomplete: %1\n")
                         .arg(mapsAt < 0 ? QStringLiteral("no maps") : QStringLiteral("no frames"));
        QString module;
        // The module that holds the faulting address comes first. A null pointer lies in no
        // mapping, so then the frames below decide.
        if (const Mapping* m = Find(crashed, address); m && !m->path.isEmpty())
            module = m->path;
        const std::size_t count = static_cast<std::size_t>(frames.size()) / sizeof(std::uint64_t);
        // The handler's own frames come first, then the C library's signal return, then what crashed
        // (for an abort, behind the C library's abort and raise).
        bool pastTrampoline = false;
        for (std::size_t i = 0; i < count; ++i) {
            std::uint64_t pc = 0;
            // The frames start at an arbitrary byte of the file, so each value is copied out
            // rather than read through a possibly misaligned pointer.
            std::memcpy(&pc, frames.constData() + i * sizeof pc, sizeof pc);
            const Mapping* m = Find(crashed, pc);
            QString line = QStringLiteral("#%1 0x%2").arg(i).arg(pc, 0, 16);
            if (m) {
                const std::uint64_t fileOffset = pc - m->start + m->offset;
                line += QStringLiteral(" %1+0x%2")
                            .arg(m->path.isEmpty() ? QStringLiteral("?") : m->path)
                            .arg(fileOffset, 0, 16);
                const std::string name = NameHere(here, m->path, fileOffset);
                if (!name.empty())
                    line += ' ' + QString::fromStdString(name);
                const bool libc = QFileInfo(m->path).fileName().startsWith(QStringLiteral("libc."));
                // Frame 0 belongs to the dumping code and does not count. After a later C library
                // frame, the first frame in a named module outside that library is taken as the
                // crashed one.
                if (libc && i > 0)
                    pastTrampoline = true;
                else if (pastTrampoline && module.isEmpty() && !m->path.isEmpty())
                    module = m->path;
            }
            trace += line + '\n';
        }
        if (module.isEmpty())
            module = QStringLiteral("?");
        DumpReport report;
        report.moduleLine = QStringLiteral("%1 0x%2 , 0x%3 , 0x%4")
                                .arg(module)
                                .arg(signal, 0, 16)
                                .arg(code, 0, 16)
                                .arg(address, 0, 16);
        trace.insert(0, report.moduleLine + '\n');
        report.dumpPath = info.absoluteFilePath();
        report.tracePath = tracePath;
        QSaveFile out(tracePath);
        // QSaveFile puts the file in place only on commit, so a failed write leaves no .trace and
        // the dump is tried again at the next start. Such a dump is not reported now either.
        if (!out.open(QIODevice::WriteOnly) || out.write(trace.toUtf8()) < 0 || !out.commit()) {
            LOG4CPLUS_ERROR(Logger(), "cannot write crash trace " << tracePath.toStdString());
            continue;
        }
        LOG4CPLUS_ERROR(Logger(), "the last run crashed: " << report.moduleLine.toStdString() << "; dump "
                                                           << report.dumpPath.toStdString());
        reports.push_back(report);
    }
    return reports;
}

QString DumpMessage(const DumpReport& report)
{
    // Passing both strings in one arg call keeps a percent sign in a path from being taken as a
    // placeholder. The module line must stay first, since ShowDumpNotice cuts the status bar text
    // at the first line end.
    return QStringLiteral("%1\n\n  程序发生异常已退出，请将下面的文件\n\n%2\n\n  发给作者以便解决这个问题.")
        .arg(report.moduleLine, report.dumpPath)
        .left(1024);
}

}  // namespace airvane
