/*
 * Turns playlist source texts and packed time codes into paths, names, durations and an answer on
 * availability. Paths, names and string resources come through the host frame in g_hostFrame, and
 * without one these calls return empty text. IsItemSourceAvailable joins the parts: it resolves
 * the path, tests the file or the configured row, and for clips also consults the table of
 * unplayable media. MarkMediaUnplayable fills that table, and an entry lapses once its file
 * changes on disk. The table and the test seam each have their own mutex.
 */
#include "Cuefolio/helpers/ListHelpers.h"

#include "Corestead/frame/CCommonFunctions.h"
#include "Corestead/frame/CDCBaseOutFrame.h"
#include "Corestead/playlist/ItemInfo.h"
#include "PlatformOs/FileTime.h"
#include "PlatformOs/Paths.h"
#include "PlatformOs/TextCodec.h"

#include <QDateTime>
#include <QFileInfo>
#include <QRegularExpression>

#include <log4cplus/logger.h>
#include <log4cplus/loggingmacros.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <map>
#include <mutex>

namespace {

log4cplus::Logger Logger()
{
    return log4cplus::Logger::getInstance("playout.cuefolio");
}

// Both pointers are borrowed: nothing here deletes them, so the owner must keep the object alive
// until it has stored another value or nullptr and no caller still uses the old one.
std::atomic<CDCBaseOutFrame*> g_hostFrame{nullptr};
std::atomic<const platform::IWallClock*> g_wallClock{nullptr};

// The test seam is set before threads ask and reset after; the mutex only keeps a reset during a
// stray call from tearing the function object.
std::mutex g_checkMutex;
playout::SourceAvailabilityCheck g_availabilityCheck;

// The decimal number in a source text ("Switcher\3" -> 3), 0 when it holds none.
unsigned int SourceNumber(const QString& path)
{
    // Only the first run of digits counts, so "A2\5" gives 2. A text without digits leads callers
    // to row 0, while a number that overflows becomes ~0u and fails their range test.
    static const QRegularExpression digits(QStringLiteral("[0-9]+"));
    const QRegularExpressionMatch match = digits.match(path);
    if (!match.hasMatch())
        return 0;
    bool ok = false;
    const unsigned int n = match.captured(0).toUInt(&ok);
    return ok ? n : ~0u;  // a number too long for 32 bits names no row
}

bool RegularFileExists(const QString& path)
{
    if (path.isEmpty())
        return false;
    const QFileInfo info(path);
    return info.exists() && info.isFile();
}

// What tells one version of a media file from the next: a copy that finishes or a replacement
// changes its size or its time of change.
struct FileIdentity {
    bool exists = false;
    qint64 size = 0;
    qint64 changedMs = 0;
    bool operator==(const FileIdentity&) const = default;
};

// A missing file gives the default value, so a path marked while its file was absent stays marked
// until the file appears.
FileIdentity IdentityOf(const QString& path)
{
    const QFileInfo info(path);
    if (!info.exists())
        return {};
    return {true, info.size(), info.lastModified().toMSecsSinceEpoch()};
}

// Real path -> the file as it was when it could not be opened, with the order of marking.
std::mutex g_unplayableMutex;
std::map<QString, std::pair<FileIdentity, std::uint64_t>> g_unplayable;
std::uint64_t g_unplayableSerial = 0;
// Mirrors whether g_unplayable holds entries, which lets callers skip the lock and the disk access
// while nothing is marked. It is written only under g_unplayableMutex, so it stays in step with
// the map.
std::atomic<bool> g_anyUnplayable{false};

// Whether the real path is marked and unchanged since; a changed file is forgotten.
bool StillUnplayable(const QString& physical)
{
    if (!g_anyUnplayable.load(std::memory_order_relaxed) || physical.isEmpty())
        return false;
    std::lock_guard lock(g_unplayableMutex);
    const auto it = g_unplayable.find(physical);
    if (it == g_unplayable.end())
        return false;
    // The file is examined again on each call. If its size went from 100 to 200 bytes since
    // marking, the identities differ, the entry is erased and the mark no longer blocks the clip.
    if (IdentityOf(physical) == it->second.first)
        return true;
    g_unplayable.erase(it);
    g_anyUnplayable = !g_unplayable.empty();
    return false;
}

}  // namespace

namespace playout {

void SetHostFrame(CDCBaseOutFrame* frame) noexcept
{
    g_hostFrame.store(frame);
}

CDCBaseOutFrame* GetHostFrame() noexcept
{
    return g_hostFrame.load();
}

void SetSourceAvailabilityCheck(SourceAvailabilityCheck check)
{
    std::lock_guard lock(g_checkMutex);
    g_availabilityCheck = std::move(check);
}

void SetWallClock(const platform::IWallClock* clock) noexcept
{
    g_wallClock.store(clock);
}

const platform::IWallClock& GetWallClock() noexcept
{
    const platform::IWallClock* clock = g_wallClock.load();
    return clock != nullptr ? *clock : platform::SystemWallClock::Instance();
}

}  // namespace playout

QString LoadHostString(unsigned int id)
{
    CDCBaseOutFrame* host = playout::GetHostFrame();
    return host != nullptr ? host->LoadStringW(id) : QString();
}

void WriteInfoLog(std::uint32_t number, const QString& tag, const QString& text)
{
    if (CDCBaseOutFrame* host = playout::GetHostFrame())
        host->LogWriteInfoW(number, tag, text);
}

// The result is the length the converted text needs with its terminator, capped at size, and not
// the count of bytes written. With size 4, "Hello" returns 4; "Hi" in a 10-byte buffer returns 3.
// Text that cannot be converted leaves an empty string and returns 1, while 0 means the buffer was
// unusable.
int WideToAnsiBuffer(const QString& text, char* buffer, int size)
{
    if (buffer == nullptr || size < 1)
        return 0;
    const std::string ansi = platform::ToAnsi(text).value_or(std::string());
    const std::string_view cut = platform::CutAnsiOnCharBoundary(ansi, static_cast<std::size_t>(size - 1));
    std::memcpy(buffer, cut.data(), cut.size());
    buffer[cut.size()] = '\0';
    const std::size_t converted = ansi.size() + 1;
    return static_cast<int>(std::min<std::size_t>(static_cast<std::size_t>(size), converted));
}

std::uint32_t TimeCodeDurationMs(std::uint32_t end, std::uint32_t start, unsigned int fps)
{
    const int rate = fps > 1000u ? 0 : static_cast<int>(fps);  // no source runs faster; treat as "no frames"
    // The 40 ms go onto the end before the comparison, so equal codes give 40 and not 0. An end
    // that is still earlier than the start gives 0 instead of wrapping around to a huge unsigned
    // value.
    const std::uint32_t e = TimeCodeToMs(end, rate) + 40u;
    const std::uint32_t b = TimeCodeToMs(start, rate);
    return e < b ? 0u : e - b;
}

std::uint32_t SubtractTimeCode(std::uint32_t tc, std::uint32_t base, int fps)
{
    // A base of zero, or one with its top bit set, counts as no base, and tc comes back unchanged.
    // This test comes first, so it holds even when fps is 0.
    if (static_cast<std::int32_t>(base) <= 0)
        return tc;
    if (fps <= 0 || tc < base)
        return 0;
    const std::uint32_t a = TimeCodeToMs(tc, fps);
    const std::uint32_t b = TimeCodeToMs(base, fps);
    return MsToTimeCode(a >= b ? a - b : 0u, fps);  // a frame byte beyond the rate can invert them
}

std::uint32_t GetLocalTimeOfDayMs()
{
    const std::int64_t ticks = playout::GetWallClock().NowLocal().ticks;
    // Local file time counts from a local midnight, so the remainder of a day is the time of day.
    const std::int64_t ms = ticks / 10'000;
    const std::int64_t day = static_cast<std::int64_t>(playout::kDayMs);
    // Adding a day before the second remainder keeps negative ticks in range: -1 ms stays -1 after
    // the first remainder and then becomes day - 1, the last millisecond of a day.
    return static_cast<std::uint32_t>(((ms % day) + day) % day);
}

void SplitMilliseconds(std::uint32_t ms, int* days, int* hours, int* minutes, int* seconds)
{
    // For 90,061,000 ms this gives 1 day, then 90,061 s % 86,400 = 3,661 s, which is 01:01:01.
    // Null pointers are skipped, so a caller can ask for some parts only.
    const std::uint32_t d = ms / playout::kDayMs;
    std::uint32_t s = ms / 1000u;
    if (d > 0)
        s %= 86'400u;
    if (days)
        *days = static_cast<int>(d);
    if (hours)
        *hours = static_cast<int>(s / 3600u);
    if (minutes)
        *minutes = static_cast<int>(s / 60u % 60u);
    if (seconds)
        *seconds = static_cast<int>(s % 60u);
}

std::uint32_t WrapToOneDay(std::uint32_t ms)
{
    return ms >= playout::kDayMs ? ms % playout::kDayMs : ms;
}

QString FormatClockTime(std::uint32_t ms, int* days)
{
    int d = 0, h = 0, m = 0, s = 0;
    SplitMilliseconds(ms, &d, &h, &m, &s);
    if (days)
        *days = d;
    return QString::asprintf("%02d:%02d:%02d", h, m, s);
}

// Hours are not wrapped at a day, unlike in FormatClockTime: 90,000,000 ms prints 25:00:00. With
// units, hours and minutes are each left out when zero but seconds stay, so 3,605,000 ms shows 01
// and 05 with their unit texts, and 0 ms still shows 00.
QString FormatDuration(int withUnits, std::uint32_t ms)
{
    const std::uint32_t totalSeconds = ms / 1000u;
    const std::uint32_t totalMinutes = totalSeconds / 60u;
    const int hours = static_cast<int>(totalMinutes / 60u);
    const int minutes = static_cast<int>(totalMinutes % 60u);
    const int seconds = static_cast<int>(totalSeconds - totalMinutes * 60u);
    if (!withUnits)
        return QString::asprintf("%02d:%02d:%02d", hours, minutes, seconds);
    auto part = [](int value, unsigned int unitText) {
        return QString::asprintf("%02d", value) + LoadHostString(unitText);
    };
    QString text;
    if (hours != 0)
        text += part(hours, 17063);
    if (minutes != 0)
        text += part(minutes, 17064);
    text += part(seconds, 17065);
    return text;
}

QString GetMediaPhysicalPath(const QString& logicalPath)
{
    CDCBaseOutFrame* host = playout::GetHostFrame();
    if (host == nullptr)
        return {};
    // Three shapes arrive here: "\a.mxf" gains the root, "a.mxf" gains root and separator, and
    // "Disk\a.mxf" already names its root and passes unchanged.
    QString path = logicalPath;
    const qsizetype slash = path.indexOf(QLatin1Char('\\'));
    if (slash == 0)
        path.prepend(QStringLiteral("MediaMain"));
    else if (slash < 0)
        // A bare file name lies in the main media folder; the separator keeps "a.mxf" from turning
        // into the unknown root "MediaMaina.mxf", which would mark every such item missing.
        path.prepend(QStringLiteral("MediaMain\\"));
    return CCommonFunctions(host).GetPathFromLogicalPath(path);
}

QString GetPhysicalPath(const QString& logicalPath)
{
    CDCBaseOutFrame* host = playout::GetHostFrame();
    if (host == nullptr || logicalPath.size() <= 2)
        return {};
    return CCommonFunctions(host).GetPathFromLogicalPath(logicalPath);
}

QString GetListFilePath(const QString& name)
{
    CDCBaseOutFrame* host = playout::GetHostFrame();
    if (host == nullptr)
        return {};
    // Next-list names come from list files and from the editing station's link: a name that could
    // leave the list folder never becomes a path.
    if (name.isEmpty() || name.contains(QLatin1Char('/')) || name.contains(QLatin1Char('\\')) ||
        name == QLatin1String(".") || name == QLatin1String("..")) {
        LOG4CPLUS_WARN(Logger(), "refused the list file name \"" << name.toStdString()
                                                                 << "\": only a plain file name is accepted");
        return {};
    }
    QString folder;
    {
        std::lock_guard lock(host->m_csConfig);
        folder = host->m_strCuefolioDir;
    }
    if (folder.isEmpty())
        return {};
    return platform::JoinPath(folder, name);
}

QString GetSwitcherSourceName(unsigned int row)
{
    CDCBaseOutFrame* host = playout::GetHostFrame();
    if (host == nullptr || row > 7u)
        return {};
    QString name;
    {
        std::lock_guard lock(host->m_csConfig);
        name = host->m_switcherRows[row].name;
    }
    return LoadHostString(17040) + name;
}

QString GetCaptureSourceName(unsigned int row)
{
    CDCBaseOutFrame* host = playout::GetHostFrame();
    if (host == nullptr || row > 3u)
        return {};
    QString name;
    {
        std::lock_guard lock(host->m_csConfig);
        name = host->m_captureSourceRows[row].name;
    }
    return LoadHostString(17039) + name;
}

int IsItemSourceAvailable(int mediatype, const QString& path)
{
    {
        // An installed check replaces the file and row tests and needs no host frame. It runs with
        // g_checkMutex held, so it must not call IsItemSourceAvailable or
        // SetSourceAvailabilityCheck, which lock the same mutex. A clip it accepts can still be
        // refused by an unplayable mark.
        std::lock_guard lock(g_checkMutex);
        if (g_availabilityCheck) {
            if (!g_availabilityCheck(mediatype, path))
                return 0;
            return mediatype == playout::kMediaTypeClip && playout::IsMediaMarkedUnplayable(path) ? 0 : 1;
        }
    }
    CDCBaseOutFrame* host = playout::GetHostFrame();
    if (host == nullptr)
        return 0;
    switch (mediatype) {
    case playout::kMediaTypeClip: {
        const QString physical = GetMediaPhysicalPath(path);
        return RegularFileExists(physical) && !StillUnplayable(physical) ? 1 : 0;
    }
    case playout::kMediaTypeSwitcher: {
        const unsigned int n = SourceNumber(path);
        if (n > 7u)
            return 0;
        std::lock_guard lock(host->m_csConfig);
        return host->m_switcherRows[n].enabled != 0 ? 1 : 0;
    }
    case playout::kMediaTypeListFile:
        return RegularFileExists(GetListFilePath(path)) ? 1 : 0;
    case playout::kMediaTypeCapture: {
        const unsigned int n = SourceNumber(path);
        if (n > 3u)
            return 0;
        std::lock_guard lock(host->m_csConfig);
        return host->m_captureSourceRows[n].enabled != 0 ? 1 : 0;
    }
    default:
        return 0;
    }
}

QString GetAudioChannelText(int audiochannel)
{
    switch (audiochannel) {
    case 0:
        return LoadHostString(17019);
    case 1:
        return LoadHostString(17020);
    case 2:
        return LoadHostString(17021);
    default:
        return LoadHostString(17018);
    }
}

namespace playout {

// Marking a path again replaces its identity and gives it a new serial, so it becomes the newest
// entry.
void MarkMediaUnplayable(const QString& logicalPath)
{
    const QString physical = GetMediaPhysicalPath(logicalPath);
    if (physical.isEmpty())
        return;
    const FileIdentity identity = IdentityOf(physical);
    std::lock_guard lock(g_unplayableMutex);
    g_unplayable[physical] = {identity, ++g_unplayableSerial};
    // The map is sorted by path and not by age, so the oldest mark is found by scanning for the
    // lowest serial.
    while (g_unplayable.size() > static_cast<std::size_t>(kMaxUnplayableMedia)) {
        auto oldest = g_unplayable.begin();
        for (auto it = g_unplayable.begin(); it != g_unplayable.end(); ++it)
            if (it->second.second < oldest->second.second)
                oldest = it;
        g_unplayable.erase(oldest);
    }
    g_anyUnplayable = true;
}

bool IsMediaMarkedUnplayable(const QString& logicalPath)
{
    if (!g_anyUnplayable.load(std::memory_order_relaxed))
        return false;
    return StillUnplayable(GetMediaPhysicalPath(logicalPath));
}

void ForgetUnplayableMedia()
{
    std::lock_guard lock(g_unplayableMutex);
    g_unplayable.clear();
    g_anyUnplayable = false;
}

}  // namespace playout
