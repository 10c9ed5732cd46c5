#pragma once
// The as-run play log: every item that goes on air gets an entry in the day file of the local
// calendar day, "CuefolioLog_<y>-<m>-<d>.xml" in "<root folder>/Log/Playlog/". The engine writes a
// new entry when an item starts and closes it with its break point and break type when the item
// ends. Each day file has an HTML view beside it ("...html"), and "Index.html" lists the day views
// beside a frame that shows one. The folder keeps today's file and the 89 newest other day files
// with their views; older ones are deleted. Files in the folder that are not day files are never
// listed, converted or deleted.
//
// Day file (UTF-8 XML, root PlayLogger, element order as below):
//   Name "Airvane Play Logger", Version "V1.1", ItemCount n,
//   Item0001 ... Item<n>: ID, Date, StartTime, PlayTime, PlayMode, MediaPath, MediaLength, InPoint,
//   AudioChannel, BreakPoint ("0" until closed), BreakType (empty until closed).
//
// Threads: the owner constructs and destroys it (the host frame, on the user-interface thread).
// AddItem from any thread (the engine's); the two output requests from any thread (the menu). It
// owns two threads: the export thread writes today's view or the index page on request and shows
// it; the converter thread makes one pass at start and one whenever a new day file was needed: it
// writes the view of the newest earlier day and prunes the folder. m_csLock guards the day document
// and the members listed under it; the host is never called while it is held.
#include "Corestead/playlog/IPlayLogHost.h"
#include "Corestead/config/CXmlParser.h"
#include "Corestead/playlog/PlayLogFormats.h"
#include "PlatformOs/Event.h"
#include "PlatformOs/FileTime.h"

#include <QString>
#include <QStringList>

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <stop_token>
#include <thread>
#include <vector>

class QSaveFile;

// One as-run record as the engine hands it over. Time codes are packed (hh<<24|mm<<16|ss<<8|ff).
struct SPlayLogItem {
    std::int32_t inPoint = 0;        // written as "InPoint"
    std::int32_t outPoint = 0;       // the engine's; not written
    std::int32_t breakPoint = 0;     // written as "BreakPoint" when the entry is closed
    std::int32_t frameRate = 0;      // the engine's; not written
    std::int32_t startTime = 0;      // milliseconds since midnight, "StartTime"
    std::int32_t playTime = 0;       // milliseconds since midnight, "PlayTime"
    std::int32_t mediaLength = 0;    // "MediaLength"
    std::int32_t playedLength = 0;   // the engine's; not written
    platform::LocalFileTime date;    // the play clock's local date and time, "Date"
    std::int32_t playMode = 0;       // "PlayMode"
    QString mediaPath;               // "MediaPath"
    std::int32_t breakType = 0;      // "BreakType" when the entry is closed
    QString audioChannel;            // "AudioChannel"
};

class CPlayLogger {
public:
    static constexpr int kColumnCount = 12;
    // Day files kept, today's included.
    static constexpr int kKeptDayFiles = 90;
    // Break types with a name: 0 to 10 as the engine closes entries, 11 when the engine unloads, 12
    // for an item skipped because its clip could not be opened.
    static constexpr int kBreakTypeCount = 13;
    // Interface texts: column titles 10111 to 10122, page texts 10123 to 10127, break-type names
    // 10130 to 10140, 10141 (type 11) and 10142 (type 12).
    static constexpr unsigned int kFirstColumnTitleText = 10111;
    static constexpr unsigned int kFirstPageText = 10123;
    static constexpr unsigned int kFirstBreakTypeText = 10130;
    // A day file claiming more entries than this is damaged; only this many are shown.
    static constexpr int kMaxEntriesPerDay = 100000;

    // A logger that owns its host (the host frame's adapter, playout::PlayLogFrameHost). The clock
    // gives "today" (tests drive it).
    explicit CPlayLogger(std::unique_ptr<IPlayLogHost> host,
                         const platform::IWallClock& clock = platform::SystemWallClock::Instance());
    // A logger for any host; the host and the clock must outlive it.
    explicit CPlayLogger(IPlayLogHost& host,
                         const platform::IWallClock& clock = platform::SystemWallClock::Instance());
    // Stops and joins both threads (a running pass finishes first).
    ~CPlayLogger();
    CPlayLogger(const CPlayLogger&) = delete;
    CPlayLogger& operator=(const CPlayLogger&) = delete;

    // bNew: a new entry in today's file. Otherwise the break point and break type of the last entry
    // of today's file, or of yesterday's when today has none yet (an item that ran over midnight).
    // FALSE when the day file can be neither loaded nor created (logged); a failed save is logged
    // and the entry kept in memory for the next save, but still TRUE.
    bool AddItem(SPlayLogItem item, bool bNew);
    // Asks the export thread to write today's view and show it; TRUE at once. The argument is unused.
    bool OutputLogFileToday(unsigned int unused);
    // Asks the export thread to build the index page and show it. The argument is unused.
    void OutputLogFileAll(unsigned int unused);

    // The play-log folder with a trailing "/", or empty when the host has no absolute root folder.
    QString GetLogFolder() const;

    // Finished passes of the two threads; diagnostics and tests wait on them.
    std::uint64_t GetOutputPassCount() const;
    std::uint64_t GetConvertPassCount() const;
    // True once at least `count` passes finished, false when the time-out passed first.
    bool WaitForOutputPasses(std::uint64_t count, std::chrono::milliseconds timeout) const;
    bool WaitForConvertPasses(std::uint64_t count, std::chrono::milliseconds timeout) const;

private:
    void Start();

    // ---- Day document (m_csLock held) ----
    bool FileLoad(const QString& path);
    bool Open(const QString& path);
    bool OpenOrLoadXmlFile(const QString& path);
    bool FileSave(const QString& path);
    bool FileSetValue(const QString& key, const QString& value);
    bool FileGetValue(const QString& key, QString& value);
    QString getCurDir() const;
    QString GetCurXmlFile() const;
    void InsertCurXmlToFilelist();
    // Moves an unreadable day file aside so that a new one can take its name; true when moved.
    bool SetUnreadableFileAside(const QString& path);

    // ---- Views and the index page (m_csLock held unless stated) ----
    QString ConvertXmlToViewFile(const QString& path);
    bool IsXmlListViewMatch(const QString& path, QString& view, bool full);
    // Takes m_csLock itself for the pass over the day files.
    QString ConvertAllXmlToHtmlViewF();
    bool LogFileBegin();
    bool HtmlFileBegin();
    bool SetSingleHtmlItem(const PlayLogItemType& cell);
    bool WriteIndexSkeleton(const QString& indexPath) const;
    QString BreakTypeText(int breakType) const;

    // ---- Threads ----
    void OutputLogFileThreadEntry();
    void ComvertLogToHtmlOnLastDay();
    void CountPass(std::uint64_t& counter);
    bool WaitForPasses(const std::uint64_t& counter, std::uint64_t count, std::chrono::milliseconds timeout) const;

    std::unique_ptr<IPlayLogHost> m_ownHost;  // when the logger owns its host
    IPlayLogHost* m_pHost = nullptr;
    const platform::IWallClock& m_clock;

    // Fixed at construction.
    const QString m_strVersion = QStringLiteral("V1.1");
    QStringList m_arrColumnTitle;             // 12 column titles
    QStringList m_arrBreakTypeText;           // names of break types 0 to 11
    QStringList m_arrPageText;                // texts 10123 to 10127
    QStringList m_arrPlayModeText;            // names of play modes 0 to 5
    static constexpr std::array<int, kColumnCount> m_nColumnWidth = {6, 10, 10, 15, 15, 60, 25, 15, 15, 15, 15, 20};
    static constexpr int m_nTotalWidth = 221;

    std::mutex m_csLock;
    int m_nItemCount = 0;                     // entries of the current document
    CXmlParser m_xmlParser;                   // the current day document
    QString m_strLogDir;                      // folder of the current document, with "/"
    QString m_strCurXmlFile;                  // path of the current document; empty: none
    QString m_strCurViewFile;                 // path of the last view written or found current
    QString m_strViewFile;                    // path of the view being written
    std::vector<QString> m_vecLogFiles;       // day-file names, newest first
    std::unique_ptr<QSaveFile> m_viewFile;    // the view being written; replaces the old on commit

    std::atomic<bool> m_bRunning{true};
    std::atomic<int> m_nOutputMode{0};        // 0 today's view, 1 the index page
    platform::Event m_hOutputEvent{platform::ResetMode::Auto};
    platform::Event m_hConvertEvent{platform::ResetMode::Auto};

    mutable std::mutex m_passLock;
    mutable std::condition_variable m_passChanged;
    std::uint64_t m_nOutputPasses = 0;        // guarded by m_passLock
    std::uint64_t m_nConvertPasses = 0;       // guarded by m_passLock

    // Last members: stopped and joined (explicitly, in order) before anything they use goes.
    std::jthread m_hOutputThread;
    std::jthread m_hConvertThread;
};
