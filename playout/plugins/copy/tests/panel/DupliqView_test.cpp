// The panel on fake engines: the button's state, the results on the server lines, the grid.
#include "Dupliq/panel/CDupliqGrid.h"
#include "Dupliq/panel/CDupliqUi.h"
#include "Dupliq/panel/DupliqView.h"

#include "Dupliq/copy/CWaitEvent.h"

#include "support/CopyTestSupport.h"

#include <QCoreApplication>
#include <QLabel>
#include <QAbstractItemModelTester>
#include <QPushButton>

#include <gtest/gtest.h>

#include <chrono>
#include <mutex>

namespace {

// An engine the test drives: what StartCopy answers, progress and result when told.
class FakeEngine final : public ILogicalCopy {
public:
    // What StartCopy returns; nonzero is a refusal. It is not stored as a result, so the view must
    // take a refusal's text from the return value, not from GetResult.
    int startCode = 0;
    int checkCode = 0;
    CopyProgressInfo checkInfo;
    QString listPath;
    int starts = 0, stops = 0;

    int SetListPath(const QString& path) override
    {
        listPath = path;
        return 0;
    }
    int SetProgressEvent(CWaitEvent* event) override
    {
        // The lock guards the event pointer, the progress and the result, which the view's side
        // reads while Publish may be writing them.
        std::lock_guard lock(m_lock);
        m_event = event;
        return 0;
    }
    int StartCopy() override
    {
        ++starts;
        return startCode;
    }
    int CheckCopy(CopyProgressInfo& info) override
    {
        // Filled in even when checkCode reports a failure, so a caller that ignored the code would
        // show these numbers.
        info = checkInfo;
        return checkCode;
    }
    int StopCopy() override
    {
        ++stops;
        std::lock_guard lock(m_lock);
        // Wakes whoever waits for progress, so that a stopped copy does not leave it waiting; null
        // until SetProgressEvent was called.
        if (m_event != nullptr)
            m_event->Set();
        return 0;
    }
    int GetProgress(CopyProgressInfo& info) override
    {
        std::lock_guard lock(m_lock);
        info = m_info;
        return 0;
    }
    int GetResult() override
    {
        std::lock_guard lock(m_lock);
        return m_result;
    }
    void ClearResult() override
    {
        std::lock_guard lock(m_lock);
        // 0 means that no result is there, the same value a plain progress Publish leaves.
        m_result = 0;
    }
    void Abort() override {}
    // The copy thread's side.
    void Publish(const CopyProgressInfo& info, int result = 0)
    {
        // Progress and result are stored before the event is set, so a reader woken by it finds
        // both. With the default result of 0 this is progress alone; any other value ends the
        // server's run.
        std::lock_guard lock(m_lock);
        m_info = info;
        m_result = result;
        if (m_event != nullptr)
            m_event->Set();
    }

private:
    std::mutex m_lock;
    // Not owned: the engine sets it but does not delete it.
    CWaitEvent* m_event = nullptr;
    CopyProgressInfo m_info;
    int m_result = 0;
};

// Runs the Qt event loop until the condition holds, since labels and grids may change through
// events that would otherwise wait for ever in this thread. The condition is tested first, so one
// already true returns at once. After 20 seconds the answer is false, and the test fails instead
// of hanging.
template <typename Pred>
bool SpinUntil(Pred pred)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!pred()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

class DupliqViewTest : public ::testing::Test {
protected:
    // Builds a view whose engines are fakes. When it returns, the factory has run for the servers
    // switched on, so m_engine1 and m_engine2 can be used; the pointer of a server that is off
    // stays as it was.
    std::unique_ptr<DupliqView> MakeView(bool server1, bool server2)
    {
        auto& host = m_station.Host();
        host.m_bIfCopyToServer1 = server1 ? 1 : 0;
        host.m_bIfCopyToServer2 = server2 ? 1 : 0;
        host.m_strPlayServer1Ip = "127.0.0.2";
        host.m_strPlayServer2Ip = "127.0.0.3";
        auto view = std::make_unique<DupliqView>();
        view->SetHostFrame(&host);
        view->SetEngineFactory([this](CDCBaseOutFrame*, const QString& h) {
            // The caller gets the ownership and the fixture keeps a bare pointer, chosen by
            // address. It is good only as long as the view lives.
            auto engine = std::make_unique<FakeEngine>();
            (h == QStringLiteral("127.0.0.2") ? m_engine1 : m_engine2) = engine.get();
            return engine;
        });
        CExpiredFileDeleter::Seams seams;
        // No address counts as this machine's own, so the outcome does not hang on the network of
        // the machine running the test.
        seams.localAddresses = [] { return std::vector<std::string>{}; };
        view->SetDeleterSeams(seams);
        // Comes after the host, the factory and the seams are set, so that the view starts with
        // the fakes and not with real engines.
        view->OnInitialUpdate();
        return view;
    }
    // Expected texts come from the host's own strings, so the tests compare ids and not wording.
    QString Text(unsigned int id) { return m_station.Host().LoadStringW(id); }

    copy_test::Station m_station;
    FakeEngine* m_engine1 = nullptr;
    FakeEngine* m_engine2 = nullptr;
};

}  // namespace

// With no server, or every server refusing, the button never turns to Stop (it used to, for ever).
TEST_F(DupliqViewTest, StartTurnsToStopOnlyWhenACopyStarted)
{
    struct Case {
        const char* why;
        bool s1, s2;
        int code1, code2;
        bool copying;
    };
    // A code of 0 for a server that is off has no effect. In "one of two starts" server 1 refuses
    // with 7 and server 2 answers 0, which is enough to turn the button to Stop.
    const Case cases[] = {
        {"no server", false, false, 0, 0, false},
        {"one server, refusing (has all)", true, false, 7, 0, false},
        {"server 2 alone, refusing (nothing)", false, true, 0, 6, false},
        {"both refusing", true, true, 7, 2, false},
        {"one of two starts", true, true, 7, 0, true},
        {"both start", true, true, 0, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        // The last pass's engines went with their view. Clearing the pointers keeps the null
        // checks below honest for a server that is off in this pass.
        m_engine1 = m_engine2 = nullptr;
        auto view = MakeView(c.s1, c.s2);
        EXPECT_EQ(view->Controller(1) != nullptr, c.s1);
        EXPECT_EQ(view->Controller(2) != nullptr, c.s2);
        if (m_engine1)
            m_engine1->startCode = c.code1;
        if (m_engine2)
            m_engine2->startCode = c.code2;
        view->StartButton()->click();
        EXPECT_EQ(view->IsIdle(), !c.copying);
        EXPECT_EQ(view->StartButton()->text(), Text(c.copying ? 13002 : 13001));
        // A refusal shows on its own line at once.
        if (c.s1 && c.code1 != 0) {
            // The text is set through the event loop, not within the click, so it has to be waited
            // for.
            ASSERT_TRUE(SpinUntil([&] { return !view->ResultLabel(1)->text().isEmpty(); }));
            EXPECT_EQ(view->ResultLabel(1)->text(), Text(c.code1 == 7 ? 13016 : 13024));
        }
        if (c.s2 && c.code2 != 0) {
            ASSERT_TRUE(SpinUntil([&] { return !view->ResultLabel(2)->text().isEmpty(); }));
            // Code 6 gives the text 13015, and the other refusal in the table for server 2, code
            // 2, gives 13024.
            EXPECT_EQ(view->ResultLabel(2)->text(), Text(c.code2 == 6 ? 13015 : 13024));
        }
        // In the copying cases no result is ever published, so it is Shutdown that ends the run
        // before the view is destroyed.
        view->Shutdown();
    }
}

// The view goes idle only when both servers finished: server 1's success no longer returns the
// button to Start while server 2 still copies (a press would then have aborted server 2's clip).
TEST_F(DupliqViewTest, IdleOnlyAfterEveryServerFinished)
{
    auto view = MakeView(true, true);
    // Watches the model's signals through all the updates below and aborts on an inconsistent one.
    // Declared after the view, it is destroyed before the model it watches.
    QAbstractItemModelTester check(&view->Grid(1)->Model(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    view->StartButton()->click();
    ASSERT_FALSE(view->IsIdle());
    CopyProgressInfo info;
    info.totalFiles = 4;
    info.filesToCopy = 3;
    info.currentFile = QStringLiteral("/media/a.mxf");
    info.currentSize = 2 * 1048576;
    info.currentCopied = 1048576;
    info.currentPercent = 50;
    info.totalBytes = 1048575;
    info.copiedBytes = 1000;
    // 33 does not match 1000 of 1048575 bytes on purpose: the grid must show the engine's
    // percentage and not work out its own.
    info.overallPercent = 33;
    info.remainingSeconds = 12;
    m_engine1->Publish(info);
    // Row 0 is waited for; the other rows are then read without a further wait, so one update has
    // to fill them all.
    ASSERT_TRUE(SpinUntil([&] { return view->Grid(1)->Model().Value(0) == QStringLiteral("3/4"); }));
    EXPECT_EQ(view->Grid(1)->Model().Value(1), QStringLiteral("/media/a.mxf"));
    EXPECT_EQ(view->Grid(1)->Model().Value(2), QStringLiteral("12 s"));
    EXPECT_EQ(view->Grid(1)->Model().Value(4), QStringLiteral("1 MB/2 MB"));
    EXPECT_EQ(view->Grid(1)->Model().Value(6), QStringLiteral("1000 B/1048575 B"));
    EXPECT_EQ(view->Grid(1)->Model().Percent(3), 50);
    EXPECT_EQ(view->Grid(1)->Model().Percent(5), 33);

    info.overallPercent = 100;
    info.newerOnHost = 1;
    // Result 1 ends server 1's run. The newer file adds a second part to its text, with the count
    // put in for "%d".
    m_engine1->Publish(info, 1);
    ASSERT_TRUE(SpinUntil([&] { return !view->ResultLabel(1)->text().isEmpty(); }));
    EXPECT_TRUE(view->ResultLabel(1)->text().startsWith(Text(13011)));
    EXPECT_TRUE(view->ResultLabel(1)->text().contains(Text(13025).replace(QStringLiteral("%d"), QStringLiteral("1"))));
    EXPECT_FALSE(view->IsIdle()) << "server 2 still copies";
    EXPECT_EQ(view->StartButton()->text(), Text(13002));

    // 212 is an error, and yet server 2 is finished by it: the view goes idle after a failure as
    // after a success.
    m_engine2->Publish({}, 100 + 112);
    ASSERT_TRUE(SpinUntil([&] { return view->IsIdle(); }));
    EXPECT_EQ(view->ResultLabel(2)->text(), Text(13038));
    EXPECT_EQ(view->StartButton()->text(), Text(13001));
}

TEST_F(DupliqViewTest, StopAndCheck)
{
    auto view = MakeView(true, true);
    view->StartButton()->click();
    ASSERT_FALSE(view->IsIdle());
    view->StartButton()->click();  // Stop
    // Tested without running the event loop: the stop is complete when the click returns.
    EXPECT_TRUE(view->IsIdle());
    EXPECT_GE(m_engine1->stops, 1);
    EXPECT_GE(m_engine2->stops, 1);
    EXPECT_EQ(view->StartButton()->text(), Text(13001));

    m_engine1->checkInfo.filesToCopy = 10;
    m_engine1->checkInfo.totalFiles = 10;
    // The check fails but still fills in 3 files. The grid must drop them and show "0/0", not
    // "0/3".
    m_engine2->checkCode = 2;
    m_engine2->checkInfo.totalFiles = 3;
    view->CheckButton()->click();
    EXPECT_EQ(view->Grid(1)->Model().Value(0), QStringLiteral("10/10"));
    EXPECT_EQ(view->Grid(2)->Model().Value(0), QStringLiteral("0/0"));  // a failed check
    EXPECT_TRUE(view->IsIdle());

    // List paths: only ".ply" reaches the engines; the previous one stays.
    EXPECT_EQ(view->SetListPath(QStringLiteral("/lists/day.ply")), 0);
    EXPECT_EQ(view->SetListPath(QStringLiteral("/lists/day.PLY")), 2);
    // Read after both calls, so a refused path that still reached the engines would be seen here.
    EXPECT_EQ(m_engine1->listPath, QStringLiteral("/lists/day.ply"));
    EXPECT_EQ(m_engine2->listPath, QStringLiteral("/lists/day.ply"));
}
