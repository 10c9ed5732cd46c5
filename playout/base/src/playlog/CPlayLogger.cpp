/*
 * Keeps the play log as one XML document per day and has two threads turn the day files into HTML.
 * AddItem writes entries on the caller's thread; the output thread makes today's view or the index
 * page on request and hands it to the host; the convert thread renders the day before and prunes
 * old files, once at start and again when woken. One parser holds one open day at a time, so
 * m_strCurXmlFile, m_nItemCount and m_strLogDir describe that shared document and change under
 * m_csLock. Host calls and the pass counters stay outside that lock.
 */
#include "Corestead/playlog/CPlayLogger.h"

#include "PlatformOs/Paths.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <log4cplus/logger.h>
#include <log4cplus/loggingmacros.h>

#include <algorithm>
#include <exception>

namespace {

log4cplus::Logger Logger()
{
    return log4cplus::Logger::getInstance("playout.base.playlog");
}

const QString kRootTag = QStringLiteral("PlayLogger");
const QString kLoggerName = QStringLiteral("Airvane Play Logger");

// Pads the entry number to at least four digits: 7 gives "PlayLogger.Item0007.".
QString ItemPrefix(int n)
{
    return QStringLiteral("PlayLogger.Item%1.").arg(n, 4, 10, QLatin1Char('0'));
}

// The folder of a path, with its trailing "/".
QString FolderOf(const QString& path)
{
    const qsizetype slash = path.lastIndexOf(u'/');
    return slash < 0 ? QString() : path.left(slash + 1);
}

std::string Utf8(const QString& text)
{
    return text.toStdString();
}

}  // namespace

// Members are initialised in declaration order, so the class must declare m_ownHost before
// m_pHost, which is read from it. The destructor joins the threads in its body, before m_ownHost
// is destroyed.
CPlayLogger::CPlayLogger(std::unique_ptr<IPlayLogHost> host, const platform::IWallClock& clock)
    : m_ownHost(std::move(host)), m_pHost(m_ownHost.get()), m_clock(clock)
{
    Start();
}

// The caller's host must outlive this object, because both threads call it until the destructor
// has joined them.
CPlayLogger::CPlayLogger(IPlayLogHost& host, const platform::IWallClock& clock) : m_pHost(&host), m_clock(clock)
{
    Start();
}

void CPlayLogger::Start()
{
    // Interface texts are read once: the threads then never call the host while they hold the lock.
    for (int i = 0; i < kColumnCount; ++i)
        m_arrColumnTitle.append(m_pHost->LoadText(kFirstColumnTitleText + static_cast<unsigned int>(i)));
    for (int i = 0; i < kBreakTypeCount; ++i)
        m_arrBreakTypeText.append(m_pHost->LoadText(kFirstBreakTypeText + static_cast<unsigned int>(i)));
    // Used by position: 0 goes before the number of days in the index, 1 is the index title, 2 the
    // title of a day view and the header of the index, 3 the footer, 4 the first menu heading.
    for (unsigned int id = kFirstPageText; id <= kFirstPageText + 4; ++id)
        m_arrPageText.append(m_pHost->LoadText(id));
    for (int mode = 0; mode <= 5; ++mode)
        m_arrPlayModeText.append(m_pHost->GetPlayModeName(mode));

    const QString folder = GetLogFolder();
    // The object starts without a root folder as well: AddItem and the threads ask for it again on
    // each use, so logging begins once the host returns an absolute root.
    if (folder.isEmpty()) {
        m_pHost->LogError(QStringLiteral("CPlayLogger::CPlayLogger"),
                          QStringLiteral("no root folder: the play log cannot be written"));
    } else {
        CreateFolderTree(folder);
        std::lock_guard lock(m_csLock);
        m_strLogDir = folder;
        ListLogFiles(folder, m_vecLogFiles);
    }

    // The threads start last: WriteIndexSkeleton reads the page texts without the lock, which
    // holds as long as the lists are complete by now and stay unchanged.
    m_hOutputThread = std::jthread([this] { OutputLogFileThreadEntry(); });
    m_hConvertThread = std::jthread([this] { ComvertLogToHtmlOnLastDay(); });
}

CPlayLogger::~CPlayLogger()
{
    // The flag falls before the events are set. The other way round, a thread could wake, still
    // read true and go back to waiting with nothing left to wake it.
    m_bRunning = false;
    m_hOutputEvent.Set();
    if (m_hOutputThread.joinable())
        m_hOutputThread.join();
    m_hConvertEvent.Set();
    if (m_hConvertThread.joinable())
        m_hConvertThread.join();
}

// Ends in "/", so callers append file names directly. A root that is not absolute gives an empty
// text, which callers test as "no folder".
QString CPlayLogger::GetLogFolder() const
{
    const QString root = m_pHost->GetRootFolder();
    if (!platform::IsAbsolutePath(root))
        return QString();
    return platform::JoinPath(platform::JoinPath(root, QStringLiteral("Log")), QStringLiteral("Playlog")) + u'/';
}

QString CPlayLogger::getCurDir() const
{
    return m_pHost->GetRootFolder();
}

// Uses m_strLogDir, so the caller must hold m_csLock and have set that folder first.
QString CPlayLogger::GetCurXmlFile() const
{
    return m_strLogDir + playout::PlayLogFileName(GetLogDateText(m_clock, 0));
}

// ---- Entries -------------------------------------------------------------------------------------

bool CPlayLogger::AddItem(SPlayLogItem item, bool bNew)
{
    static const QString kTag = QStringLiteral("CPlayLogger::AddItem");
    const QString folder = GetLogFolder();
    if (folder.isEmpty()) {
        LOG4CPLUS_WARN(Logger(), "no root folder: entry for " << Utf8(item.mediaPath) << " not logged");
        return false;
    }
    const int language = m_pHost->GetLanguage();
    // Fixed before the lock is taken, so an entry that waits for it across midnight still goes to
    // the day it was reported on.
    const QString todayPath = folder + playout::PlayLogFileName(GetLogDateText(m_clock, 0));

    // Failures are collected under the lock and reported after it: the host's log is called unlocked.
    QStringList errors;
    bool dayFileMissing = false;
    bool result = false;
    {
        std::lock_guard lock(m_csLock);
        bool loaded = false;
        bool counted = bNew;
        if (QFileInfo::exists(todayPath)) {
            loaded = FileLoad(todayPath);
            if (!loaded) {
                errors << QStringLiteral("the day file %1 cannot be read").arg(todayPath);
                // A damaged day file must not silence the log for the rest of the day: keep it
                // aside for inspection and start a new one for the entries still to come.
                if (bNew && SetUnreadableFileAside(todayPath)) {
                    errors << QStringLiteral("the unreadable day file was kept aside; a new one is started");
                    dayFileMissing = true;
                    loaded = Open(todayPath);
                }
            }
        } else {
            dayFileMissing = true;
            if (bNew) {
                // Open keeps a document already open under this path, so entries held only in
                // memory are continued and not replaced by an empty day.
                loaded = Open(todayPath);
            } else if (m_xmlParser.IsOpen() && m_strCurXmlFile == todayPath) {
                // Today's entries so far are only in memory (their saves failed): the entry to
                // close is the last of them, not one of yesterday's.
                loaded = true;
            } else {
                // The item started before midnight: its entry is in yesterday's file.
                loaded = FileLoad(folder + playout::PlayLogFileName(GetLogDateText(m_clock, 86400)));
                counted = false;
            }
        }
        if (!loaded) {
            errors << QStringLiteral("no day file for the entry of %1; it is not logged").arg(item.mediaPath);
            dayFileMissing = false;
        } else {
            // With 11 entries, a new item raises the count to 12 and fills Item0012; the closing
            // call leaves it at 12 and adds its break values to that same Item0012.
            if (counted)
                ++m_nItemCount;
            const QString prefix = ItemPrefix(m_nItemCount);
            if (bNew) {
                FileSetValue(prefix + QStringLiteral("ID"), QString::number(m_nItemCount));
                FileSetValue(prefix + QStringLiteral("Date"), playout::PlayLogDateText(item.date, language));
                FileSetValue(prefix + QStringLiteral("StartTime"), QString::number(item.startTime));
                FileSetValue(prefix + QStringLiteral("PlayTime"), QString::number(item.playTime));
                FileSetValue(prefix + QStringLiteral("PlayMode"), QString::number(item.playMode));
                FileSetValue(prefix + QStringLiteral("MediaPath"), playout::XmlSafeText(item.mediaPath));
                FileSetValue(prefix + QStringLiteral("MediaLength"), QString::number(item.mediaLength));
                FileSetValue(prefix + QStringLiteral("InPoint"), QString::number(item.inPoint));
                FileSetValue(prefix + QStringLiteral("AudioChannel"), playout::XmlSafeText(item.audioChannel));
                FileSetValue(QStringLiteral("PlayLogger.ItemCount"), QString::number(m_nItemCount));
                FileSetValue(prefix + QStringLiteral("BreakPoint"), QStringLiteral("0"));
                // An empty BreakType marks the entry as still playing; IsXmlListViewMatch relies
                // on it. Closing writes a number, even for type 0.
                FileSetValue(prefix + QStringLiteral("BreakType"), QString());
            } else {
                FileSetValue(prefix + QStringLiteral("BreakPoint"), QString::number(item.breakPoint));
                FileSetValue(prefix + QStringLiteral("BreakType"), QString::number(item.breakType));
            }
            // Saves to the open document's own path and not to todayPath: a closing call after
            // midnight works on yesterday's file. A failed save still returns true, because the
            // entry is in the document in memory.
            if (!FileSave(m_strCurXmlFile))
                errors << QStringLiteral("the day file %1 could not be saved; the entry is kept for the next save")
                              .arg(m_strCurXmlFile);
            result = true;
        }
    }
    for (const QString& error : errors)
        m_pHost->LogError(kTag, error);
    // A missing day file means that a new day has begun, which is the converter's signal to render
    // the day before and prune.
    if (dayFileMissing)
        m_hConvertEvent.Set();
    return result;
}

// Places a request and returns at once; true says nothing about the page. The mode is stored
// before the event, so the woken thread reads the new value. Two requests made before the thread
// reads it end as one, with the later mode.
bool CPlayLogger::OutputLogFileToday(unsigned int)
{
    m_nOutputMode = 0;
    m_hOutputEvent.Set();
    return true;
}

void CPlayLogger::OutputLogFileAll(unsigned int)
{
    m_nOutputMode = 1;
    m_hOutputEvent.Set();
}

// ---- Day document --------------------------------------------------------------------------------

bool CPlayLogger::FileLoad(const QString& path)
{
    // The document in memory wins over the file while the same day stays open; reading again would
    // drop entries whose save failed.
    if (m_xmlParser.IsOpen() && path == m_strCurXmlFile)
        return true;
    m_strCurXmlFile = path;
    m_strLogDir = FolderOf(path);
    // Another document may be open under the same path in the parser (a creation whose save
    // failed); the file on disk is what counts now.
    m_xmlParser.CloseXmlFile();
    if (!m_xmlParser.LoadXmlFile(path)) {
        m_strCurXmlFile.clear();  // the next call loads again
        return false;
    }
    QString count;
    FileGetValue(QStringLiteral("PlayLogger.ItemCount"), count);
    // Clamped because the count drives loops and entry numbers: "-3" or a text without digits
    // gives 0, too large a value gives kMaxEntriesPerDay.
    m_nItemCount = std::clamp(playout::ParseLogNumber(count), 0, kMaxEntriesPerDay);
    if (playout::ParseLogNumber(count) > kMaxEntriesPerDay)
        LOG4CPLUS_WARN(Logger(), "day file " << Utf8(path) << " claims " << Utf8(count) << " entries; "
                                             << kMaxEntriesPerDay << " are used");
    return true;
}

bool CPlayLogger::Open(const QString& path)
{
    if (m_xmlParser.IsOpen() && path == m_strCurXmlFile)
        return true;
    m_strCurXmlFile = path;
    m_strLogDir = FolderOf(path);
    m_nItemCount = 0;
    if (!m_xmlParser.CreateXmlFile(QString(), kRootTag)) {
        m_strCurXmlFile.clear();
        return false;
    }
    FileSetValue(QStringLiteral("PlayLogger.Name"), kLoggerName);
    FileSetValue(QStringLiteral("PlayLogger.Version"), m_strVersion);
    FileSetValue(QStringLiteral("PlayLogger.ItemCount"), QStringLiteral("0"));
    if (!FileSave(path)) {
        // Nothing was logged into it yet: the next entry tries to create the file again.
        m_strCurXmlFile.clear();
        return false;
    }
    return true;
}

// Can create a file: asking for the view of a missing day leaves an empty day file behind, which
// the output thread has to allow for.
bool CPlayLogger::OpenOrLoadXmlFile(const QString& path)
{
    return QFileInfo::exists(path) ? FileLoad(path) : Open(path);
}

bool CPlayLogger::FileSave(const QString& path)
{
    CreateFolderTree(FolderOf(path));
    return m_xmlParser.SaveXmlFile(path);
}

bool CPlayLogger::FileSetValue(const QString& key, const QString& value)
{
    return m_xmlParser.SetStringValue(key, value);
}

bool CPlayLogger::FileGetValue(const QString& key, QString& value)
{
    return m_xmlParser.GetStringValue(value, key);
}

// Today goes in front even if it has no file yet. That keeps position 1 for the day before, which
// the converter renders, and makes today count as one of the kept days. The caller holds m_csLock.
void CPlayLogger::InsertCurXmlToFilelist()
{
    const QString today = playout::PlayLogFileName(GetLogDateText(m_clock, 0));
    if (!m_vecLogFiles.empty() && m_vecLogFiles.front() == today)
        return;
    // Today's name heads the list exactly once, also when a later-dated file (a clock set back)
    // listed it further down.
    std::erase(m_vecLogFiles, today);
    m_vecLogFiles.insert(m_vecLogFiles.begin(), today);
}

// The seconds in the new name keep a second damaged file of the same day apart from the first.
// QFile::rename does not overwrite, so a name already taken ends in false and the file stays where
// it is.
bool CPlayLogger::SetUnreadableFileAside(const QString& path)
{
    // The new name does not end in ".xml", so listing and pruning leave the kept file alone.
    const QString aside = path + QStringLiteral(".unreadable-") +
                          QString::number(m_clock.NowLocal().ticks / platform::kFileTimeTicksPerSecond);
    if (!QFile::rename(path, aside)) {
        LOG4CPLUS_ERROR(Logger(), "cannot move the unreadable day file " << Utf8(path) << " aside");
        return false;
    }
    LOG4CPLUS_WARN(Logger(), "unreadable day file kept as " << Utf8(aside));
    return true;
}

// ---- Threads -------------------------------------------------------------------------------------

void CPlayLogger::OutputLogFileThreadEntry()
{
    static const QString kTag = QStringLiteral("CPlayLogger::OutputLogFileThreadEntry");
    while (m_bRunning) {
        m_hOutputEvent.Wait();
        if (!m_bRunning)
            break;
        // A request made while this pass runs leaves the event set, so it is served by the next pass.
        QString page;
        QString failure;
        bool dayFileMade = false;
        // An exception that leaves a thread's function ends the program; caught here, it becomes a
        // failure text and the thread goes on to its next request.
        try {
            const int mode = m_nOutputMode;
            const QString folder = GetLogFolder();
            if (folder.isEmpty()) {
                failure = QStringLiteral("no root folder: no play-log page to show");
            } else if (mode == 0) {
                // Held through the whole rendering, since the parser and the view members are
                // shared; AddItem waits that long. The index branch takes no lock here, as
                // ConvertAllXmlToHtmlViewF takes it itself.
                std::lock_guard lock(m_csLock);
                m_strLogDir = folder;
                // Has to be asked before the lines below, which create the file when it is
                // missing.
                dayFileMade = !QFileInfo::exists(folder + playout::PlayLogFileName(GetLogDateText(m_clock, 0)));
                const QString today = GetCurXmlFile();
                QString view;
                if (IsXmlListViewMatch(today, view, true)) {
                    m_strCurViewFile = view;
                    page = view;
                } else {
                    page = ConvertXmlToViewFile(today);
                }
                if (page.isEmpty())
                    failure = QStringLiteral("today's play-log view could not be written");
            } else {
                page = ConvertAllXmlToHtmlViewF();
                if (page.isEmpty())
                    failure = QStringLiteral("the play-log index page could not be written");
            }
        } catch (const std::exception& e) {
            failure = QStringLiteral("play-log page failed: ") + QString::fromUtf8(e.what());
        } catch (...) {
            failure = QStringLiteral("play-log page failed with an unknown error");
        }
        // Today's day file made here is the day's first: the day's first entry will find it and not
        // wake the converter, so the earlier day's view is made now.
        if (dayFileMade)
            m_hConvertEvent.Set();
        if (!page.isEmpty())
            m_pHost->BrowseHtmlFile(page);
        if (!failure.isEmpty())
            m_pHost->LogError(kTag, failure);
        // Counted after the host calls, so a waiter that sees the new count knows the page was
        // already handed over or the failure reported.
        CountPass(m_nOutputPasses);
    }
}

void CPlayLogger::ComvertLogToHtmlOnLastDay()
{
    static const QString kTag = QStringLiteral("CPlayLogger::ComvertLogToHtmlOnLastDay");
    while (m_bRunning) {
        // Cleared at the start of the pass and not at its end: a signal that comes during the pass
        // stays set and brings another one.
        m_hConvertEvent.Reset();
        QString failure;
        try {
            const QString folder = GetLogFolder();
            if (!folder.isEmpty()) {
                std::lock_guard lock(m_csLock);
                m_strLogDir = folder;
                ListLogFiles(folder, m_vecLogFiles);
                InsertCurXmlToFilelist();
                if (m_vecLogFiles.size() >= 2) {
                    const QString earlier = folder + m_vecLogFiles[1];
                    QString view;
                    if (!IsXmlListViewMatch(earlier, view, true) && ConvertXmlToViewFile(earlier).isEmpty())
                        failure = QStringLiteral("the view of %1 could not be written").arg(earlier);
                }
                // The list runs from newest to oldest, so the names from position kKeptDayFiles on
                // are past the limit.
                for (std::size_t i = kKeptDayFiles; i < m_vecLogFiles.size(); ++i) {
                    const QString day = folder + m_vecLogFiles[i];
                    // Left open, a pruned day would pass for loaded in FileLoad and Open, and a
                    // later save would write it again.
                    if (day == m_strCurXmlFile) {
                        m_xmlParser.CloseXmlFile();
                        m_strCurXmlFile.clear();
                    }
                    QFile::remove(day);
                    QFile::remove(GetViewFilePath(day));
                    LOG4CPLUS_INFO(Logger(), "play-log day file " << Utf8(m_vecLogFiles[i]) << " pruned");
                }
                if (m_vecLogFiles.size() > static_cast<std::size_t>(kKeptDayFiles))
                    m_vecLogFiles.resize(kKeptDayFiles);
            }
        } catch (const std::exception& e) {
            failure = QStringLiteral("play-log pass failed: ") + QString::fromUtf8(e.what());
        } catch (...) {
            failure = QStringLiteral("play-log pass failed with an unknown error");
        }
        if (!failure.isEmpty())
            m_pHost->LogError(kTag, failure);
        CountPass(m_nConvertPasses);
        // Tested here too because the Reset above can swallow the destructor's signal; waiting now
        // would then block the join for good.
        if (!m_bRunning)
            break;
        m_hConvertEvent.Wait();
    }
}

// One condition variable serves both counters, so all waiters are woken and each checks its own
// number. The lock is separate from m_csLock, so a waiter does not hold up logging.
void CPlayLogger::CountPass(std::uint64_t& counter)
{
    {
        std::lock_guard lock(m_passLock);
        ++counter;
    }
    m_passChanged.notify_all();
}

// Counts are totals since construction. After reading 4, a caller waits for 5; if 5 is already
// reached, the wait returns true at once. A pass that was running when 4 was read counts as the
// fifth, even if it began before the caller's request.
bool CPlayLogger::WaitForPasses(const std::uint64_t& counter, std::uint64_t count,
                                std::chrono::milliseconds timeout) const
{
    std::unique_lock lock(m_passLock);
    return m_passChanged.wait_for(lock, timeout, [&] { return counter >= count; });
}

std::uint64_t CPlayLogger::GetOutputPassCount() const
{
    std::lock_guard lock(m_passLock);
    return m_nOutputPasses;
}

std::uint64_t CPlayLogger::GetConvertPassCount() const
{
    std::lock_guard lock(m_passLock);
    return m_nConvertPasses;
}

bool CPlayLogger::WaitForOutputPasses(std::uint64_t count, std::chrono::milliseconds timeout) const
{
    return WaitForPasses(m_nOutputPasses, count, timeout);
}

// The pass made at thread start is number 1.
bool CPlayLogger::WaitForConvertPasses(std::uint64_t count, std::chrono::milliseconds timeout) const
{
    return WaitForPasses(m_nConvertPasses, count, timeout);
}
