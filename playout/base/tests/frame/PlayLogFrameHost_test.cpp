/*
 * Runs a play logger inside a real output frame and follows one entry from AddItem to the day's
 * XML file and on to an HTML page handed to the desktop. The frame supplies the root folder and
 * the display texts, so both are set before it adopts the logger. A URL handler catches the page,
 * and the wall clock is fixed to the entry's day.
 */
#include "Corestead/frame/PlayLogFrameHost.h"

#include "Corestead/card/PackedTimeCode.h"
#include "Corestead/frame/CDCBaseOutFrame.h"
#include "Corestead/playlog/CPlayLogger.h"

#include "AirvaneTest/TempDir.h"

#include <QDesktopServices>
#include <QTest>
#include <QUrl>
#include <gtest/gtest.h>

#include <filesystem>

using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

constexpr auto kLong = 30s;  // generous: the threads are slow only under the sanitizers

platform::LocalFileTime Local(int year, int month, int day, int hour = 0)
{
    return *platform::LocalFileTimeFromCalendar({.year = year, .month = month, .day = day, .hour = hour});
}

QString Q(const fs::path& path)
{
    return QString::fromStdString(path.string());
}

SPlayLogItem Entry(const QString& path, int startMs, int mode = 3)
{
    SPlayLogItem item;
    // Out minus in equals mediaLength: (0, 1, 2, 0) less (0, 0, 2, 0) leaves (0, 1, 0, 0).
    item.inPoint = static_cast<std::int32_t>(playout::PackTimeCode(0, 0, 2, 0));
    item.outPoint = static_cast<std::int32_t>(playout::PackTimeCode(0, 1, 2, 0));
    item.frameRate = 25;
    item.startTime = startMs;
    // One frame later at 25 frames per second: 1000 / 25 = 40, so a start of 1000 plays at 1040.
    item.playTime = startMs + 40;
    item.mediaLength = static_cast<std::int32_t>(playout::PackTimeCode(0, 1, 0, 0));
    item.date = Local(2024, 3, 5, 10);
    item.playMode = mode;
    item.mediaPath = path;
    item.audioChannel = QStringLiteral("Stereo");
    return item;
}

}  // namespace

namespace {
class PageCatcher : public QObject {
    Q_OBJECT
public:
    QList<QUrl> urls;
public slots:
    // QDesktopServices calls this by name, so it has to stay a slot known to the meta-object
    // system.
    void Open(const QUrl& url) { urls.append(url); }
};
}  // namespace

TEST(PlayLoggerInFrame, WritesUnderTheRootFolderAndShowsPagesThroughTheDesktop)
{
    airvane_test::TempDir dir;
    fs::copy_file(fs::path(AIRVANE_SOURCE_DIR) / "data" / "Lexipen.lang", dir / "Lexipen.lang");
    airvane_test::WriteFileBytes(dir / "Airvane.cfg", "<Airvane><Language value=\"2\"/></Airvane>");
    auto frame = std::make_unique<CDCBaseOutFrame>(Q(dir.Path()));
    ASSERT_TRUE(frame->LoadLanguage(2));
    {
        std::lock_guard lock(frame->m_csConfig);
        frame->m_nLanguage = 2;
        frame->m_strRootDir = Q(dir / "root");
    }
    PageCatcher catcher;
    QDesktopServices::setUrlHandler(QStringLiteral("file"), &catcher, "Open");

    // Declared after frame, the clock would be destroyed before it at the end of the scope; the
    // explicit frame reset below ends the logger while the clock and the catcher still exist.
    platform::ManualWallClock clock(Local(2024, 3, 5, 10));
    frame->AdoptPlayLogger(std::make_unique<CPlayLogger>(std::make_unique<playout::PlayLogFrameHost>(frame.get()), clock));
    CPlayLogger& logger = *frame->m_pPlayLogger;
    ASSERT_TRUE(logger.WaitForConvertPasses(1, kLong));
    EXPECT_EQ(logger.GetLogFolder(), Q(dir / "root" / "Log" / "Playlog") + u'/');
    ASSERT_TRUE(logger.AddItem(Entry(QStringLiteral("MediaMain\\a.mxf"), 1000, 3), true));
    const fs::path day = dir / "root" / "Log" / "Playlog" / "CuefolioLog_2024-3-5.xml";
    EXPECT_TRUE(fs::exists(day));

    EXPECT_TRUE(logger.OutputLogFileToday(2));
    // qWaitFor processes events while it waits, so a request queued for this thread can still
    // reach the catcher.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !catcher.urls.isEmpty(); }, 30000));
    ASSERT_EQ(catcher.urls.size(), 1);
    const fs::path view = dir / "root" / "Log" / "Playlog" / "CuefolioLog_2024-3-5.html";
    EXPECT_EQ(catcher.urls[0].toLocalFile(), Q(view));
    const std::string bytes = airvane_test::ReadFileBytes(view);
    EXPECT_NE(bytes.find(">Start Time<"), std::string::npos);  // the frame's own texts
    EXPECT_NE(bytes.find(">Sequential<"), std::string::npos);
    EXPECT_NE(bytes.find(">Not closed<"), std::string::npos);

    // The frame deletes its logger, threads and all, before its own members go.
    frame.reset();
    // The registration refers to a local object, so it has to end before the catcher does.
    QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
}

#include "PlayLogFrameHost_test.moc"
