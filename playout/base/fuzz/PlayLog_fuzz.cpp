// libFuzzer target: play-log day files ("CuefolioLog_<y>-<m>-<d>.xml") as they lie in the log
// folder, damaged, edited or left by another version. The input is today's file and, the same
// bytes, yesterday's. A logger is started on them (its converter writes yesterday's view), closes
// the entry that ran over midnight, adds a new one, and writes today's view. Whatever the files
// hold, nothing crashes, the new entry is logged, and today's view is written.
#include "Corestead/playlog/CPlayLogger.h"
#include "Corestead/playlog/IPlayLogHost.h"
#include "Corestead/playlog/PlayLogFormats.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <log4cplus/initializer.h>
#include <log4cplus/logger.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

using namespace std::chrono_literals;

namespace {

class FuzzHost final : public IPlayLogHost {
public:
    explicit FuzzHost(QString root) : m_root(std::move(root)) {}
    QString GetRootFolder() const override { return m_root; }
    int GetLanguage() const override { return 2; }
    QString LoadText(unsigned int id) const override { return QString::number(id); }
    QString GetPlayModeName(int mode) const override
    {
        return mode >= 0 && mode < 6 ? QStringLiteral("mode %1").arg(mode) : QString();
    }
    void LogInfo(const QString&, const QString&) override {}
    void LogError(const QString& tag, const QString& text) override
    {
        // AIRVANE_FUZZ_VERBOSE=1 shows the logger's complaints when a finding is replayed.
        if (std::getenv("AIRVANE_FUZZ_VERBOSE") != nullptr)
            std::fprintf(stderr, "%s: %s\n", qPrintable(tag), qPrintable(text));
    }
    void BrowseHtmlFile(const QString&) override {}

private:
    QString m_root;
};

struct Fixture {
    Fixture()
    {
        log4cplus::Logger::getRoot().setLogLevel(log4cplus::OFF_LOG_LEVEL);
        folder = dir.path() + QStringLiteral("/Log/Playlog/");
    }
    log4cplus::Initializer logInit;
    // Saves are synced to disk; in memory they cost far less, and the fuzzer runs many more inputs.
    QTemporaryDir dir{QDir("/dev/shm").exists() ? QStringLiteral("/dev/shm/airvane-fuzz-XXXXXX") : QDir::tempPath() + QStringLiteral("/airvane-fuzz-XXXXXX")};
    QString folder;
    platform::ManualWallClock clock{*platform::LocalFileTimeFromCalendar({.year = 2016, .month = 3, .day = 1, .hour = 2, .minute = 0, .second = 30})};
};

Fixture& TheFixture()
{
    static Fixture fixture;
    return fixture;
}

void Write(const QString& path, const std::uint8_t* data, std::size_t size)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        std::abort();
    file.write(reinterpret_cast<const char*>(data), static_cast<qint64>(size));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    Fixture& f = TheFixture();
    QDir(f.folder).removeRecursively();
    QDir().mkpath(f.folder);
    const QString today = f.folder + playout::PlayLogFileName(QStringLiteral("2016-3-1"));
    const QString yesterday = f.folder + playout::PlayLogFileName(QStringLiteral("2016-2-29"));
    Write(today, data, size);
    Write(yesterday, data, size);

    FuzzHost host(f.dir.path());
    {
        CPlayLogger logger(host, f.clock);
        if (!logger.WaitForConvertPasses(1, 60s))
            std::abort();

        SPlayLogItem closing;
        closing.breakPoint = 0x00010203;
        closing.breakType = 9;
        logger.AddItem(closing, false);

        SPlayLogItem entry;
        entry.mediaPath = QStringLiteral("MediaMain\\news\\a.mxf");
        entry.date = f.clock.NowLocal();
        entry.startTime = 7'230'000;
        entry.mediaLength = 0x00001000;
        if (!logger.AddItem(entry, true))
            std::abort();  // a damaged day file never silences the log

        const std::uint64_t before = logger.GetOutputPassCount();
        logger.OutputLogFileToday(0);
        if (!logger.WaitForOutputPasses(before + 1, 60s))
            std::abort();
        if (!QFileInfo::exists(GetViewFilePath(today)))
            std::abort();
    }
    return 0;
}

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    static QCoreApplication app(*argc, *argv);
    TheFixture();
    return 0;
}
