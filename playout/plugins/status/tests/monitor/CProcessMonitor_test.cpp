// The process monitor over fixture files laid out like /proc (stat, status, fd/), and once over
// this very process.
#include "Clockrun/monitor/CProcessMonitor.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <unistd.h>

#include <string>
#include <thread>
#include <vector>

using namespace std::chrono_literals;

namespace {

constexpr pid_t kPid = 4242;

// A stat line with the given utime and stime (fields 14 and 15) behind a name with blanks and ")".
std::string StatLine(unsigned utime, unsigned stime, const char* name = "Air (vane) 1")
{
    return std::to_string(kPid) + " (" + name + ") S 1 4242 4242 0 -1 4194560 100 0 0 0 " + std::to_string(utime) +
           " " + std::to_string(stime) + " 0 0 20 0 17 0 12345 1000000 500 18446744073709551615\n";
}

const char* const kStatus =
    "Name:\tAirvane\n"
    "State:\tS (sleeping)\n"
    "VmPeak:\t  900000 kB\n"
    "VmSize:\t  800000 kB\n"
    "VmHWM:\t  123456 kB\n"
    "VmRSS:\t  100000 kB\n"
    "VmData:\t  654321 kB\n"
    "Threads:\t23\n";

class MonitorFixture : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(m_root.isValid()); }

    QString ProcessFolder(pid_t pid = kPid) const { return m_root.path() + QStringLiteral("/%1").arg(pid); }

    void Write(const QString& name, const std::string& content, pid_t pid = kPid)
    {
        ASSERT_TRUE(QDir().mkpath(ProcessFolder(pid) + QStringLiteral("/fd")));
        QFile file(ProcessFolder(pid) + QLatin1Char('/') + name);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(content.data(), static_cast<qint64>(content.size()));
    }

    void MakeProcess(unsigned utime = 100, unsigned stime = 50, const char* status = kStatus, int fds = 3)
    {
        Write(QStringLiteral("stat"), StatLine(utime, stime));
        Write(QStringLiteral("status"), status);
        for (int fd = 0; fd < fds; ++fd)
            Write(QStringLiteral("fd/%1").arg(fd), "");
    }

    CProcessMonitor::Options Options(int processors = 2)
    {
        CProcessMonitor::Options options;
        options.procRoot = m_root.path().toStdString();
        options.clock = &m_clock;
        options.clockTicksPerSecond = 100;
        options.processors = processors;
        return options;
    }

    QTemporaryDir m_root;
    platform::ManualSteadyClock m_clock{1000ms};
};

TEST_F(MonitorFixture, ReadsTheCountersFromTheProcessFiles)
{
    MakeProcess(100, 50, kStatus, 5);
    CProcessMonitor monitor(kPid, Options());
    ASSERT_TRUE(monitor.IsOpen());

    std::uint64_t v[7];
    std::fill(std::begin(v), std::end(v), 77);
    ASSERT_TRUE(monitor.GetMemoryInfo(&v[0], &v[1], &v[2], &v[3], &v[4], &v[5], &v[6]));
    EXPECT_EQ(v[0], 123456ull * 1024);  // peak working set: VmHWM
    EXPECT_EQ(v[1], 100000ull * 1024);  // working set: VmRSS
    EXPECT_EQ(v[2], 0u);                // no pools on this kernel
    EXPECT_EQ(v[3], 0u);
    EXPECT_EQ(v[4], 0u);
    EXPECT_EQ(v[5], 0u);
    EXPECT_EQ(v[6], 654321ull * 1024);  // page-file usage: VmData

    int handles = -1, threads = -1, gdi = -1;
    ASSERT_TRUE(monitor.GetHandleCount(&handles));
    EXPECT_EQ(handles, 5);
    ASSERT_TRUE(monitor.GetThreadCount(&threads));
    EXPECT_EQ(threads, 23);
    EXPECT_FALSE(monitor.GetGdiObjectCount(&gdi));  // no such objects here
    EXPECT_EQ(gdi, -1);
}

TEST_F(MonitorFixture, ACounterTheStatusLacksReadsZero)
{
    MakeProcess(1, 1, "Name:\tkworker\nThreads:\t1\n");
    CProcessMonitor monitor(kPid, Options());
    std::uint64_t v[7];
    ASSERT_TRUE(monitor.GetMemoryInfo(&v[0], &v[1], &v[2], &v[3], &v[4], &v[5], &v[6]));
    for (std::uint64_t value : v)
        EXPECT_EQ(value, 0u);
}

TEST_F(MonitorFixture, AProcessThatCannotBeOpenedAnswersOnlyTheThreadCount)
{
    CProcessMonitor monitor(kPid, Options());  // nothing there yet
    EXPECT_FALSE(monitor.IsOpen());
    int value = -1;
    std::uint64_t v[7] = {};
    EXPECT_FALSE(monitor.GetCpuPercent(&value));
    EXPECT_FALSE(monitor.GetMemoryInfo(&v[0], &v[1], &v[2], &v[3], &v[4], &v[5], &v[6]));
    EXPECT_FALSE(monitor.GetHandleCount(&value));
    EXPECT_FALSE(monitor.GetGdiObjectCount(&value));
    EXPECT_FALSE(monitor.GetThreadCount(&value));  // not there at all
    EXPECT_EQ(value, -1);

    // The thread count looks the process up each time, without the opened folder.
    MakeProcess();
    EXPECT_TRUE(monitor.GetThreadCount(&value));
    EXPECT_EQ(value, 23);
    EXPECT_FALSE(monitor.GetHandleCount(&value));
}

TEST_F(MonitorFixture, TheThreadCountFailsOnceTheProcessIsGone)
{
    MakeProcess();
    CProcessMonitor monitor(kPid, Options());
    int threads = 0;
    ASSERT_TRUE(monitor.GetThreadCount(&threads));
    ASSERT_TRUE(QDir(ProcessFolder()).removeRecursively());
    threads = -1;
    EXPECT_FALSE(monitor.GetThreadCount(&threads));
    EXPECT_EQ(threads, -1);
}

TEST_F(MonitorFixture, CpuShareOverTheIntervalAndNotMoreOftenThanEvery140Ms)
{
    MakeProcess(100, 50);  // 1,500 ms of CPU at the first sample
    CProcessMonitor monitor(kPid, Options(2));
    int percent = -1;
    ASSERT_TRUE(monitor.GetCpuPercent(&percent));  // within 140 ms of the first sample
    EXPECT_EQ(percent, 0);

    // 200 ms later with 300 ms more CPU on two processors: 300 x 100 / 200 / 2 = 75.
    m_clock.Advance(200ms);
    Write(QStringLiteral("stat"), StatLine(120, 60));
    ASSERT_TRUE(monitor.GetCpuPercent(&percent));
    EXPECT_EQ(percent, 75);

    // 100 ms later: too soon, the last value again however busy the process was.
    m_clock.Advance(100ms);
    Write(QStringLiteral("stat"), StatLine(200, 60));
    ASSERT_TRUE(monitor.GetCpuPercent(&percent));
    EXPECT_EQ(percent, 75);

    // 140 ms after the last computation: the 800 ms of CPU since that one, over those 140 ms.
    m_clock.Advance(40ms);
    ASSERT_TRUE(monitor.GetCpuPercent(&percent));
    EXPECT_EQ(percent, 800 * 100 / 140 / 2);
}

struct StatCase {
    const char* what;
    std::string line;
    bool readable;
};

class MonitorStat : public MonitorFixture, public ::testing::WithParamInterface<StatCase> {};

TEST_P(MonitorStat, ParsesOnlyWellFormedLines)
{
    MakeProcess();
    CProcessMonitor monitor(kPid, Options(1));
    m_clock.Advance(1000ms);
    Write(QStringLiteral("stat"), GetParam().line);
    int percent = -1;
    EXPECT_EQ(monitor.GetCpuPercent(&percent), GetParam().readable);
}

INSTANTIATE_TEST_SUITE_P(
    Lines, MonitorStat,
    ::testing::Values(StatCase{"plain", StatLine(300, 50, "Airvane"), true},
                      StatCase{"name with blanks and parentheses", StatLine(300, 50, ") (x) ("), true},
                      StatCase{"cut short", std::to_string(kPid) + " (Airvane) S 1 2 3", false},
                      StatCase{"no name", "4242 S 1 2 3 4 5 6 7 8 9 10 11 12 13\n", false},
                      StatCase{"letters for numbers", std::to_string(kPid) +
                                                        " (a) S 1 1 1 0 -1 0 0 0 0 0 x y 0 0 20 0 1 0\n",
                               false},
                      StatCase{"empty", "", false}),
    [](const auto& info) {
        std::string name = info.param.what;
        for (char& ch : name)
            if (ch == ' ')
                ch = '_';
        return name;
    });

// The real /proc: this process is there, with at least this thread and the standard streams.
TEST(ProcessMonitorSelf, ReadsThisProcess)
{
    CProcessMonitor monitor(::getpid());
    ASSERT_TRUE(monitor.IsOpen());
    int threads = 0, handles = 0, percent = -1;
    std::thread helper([&] { ASSERT_TRUE(monitor.GetThreadCount(&threads)); });
    helper.join();
    EXPECT_GE(threads, 2);
    ASSERT_TRUE(monitor.GetHandleCount(&handles));
    EXPECT_GE(handles, 3);
    std::uint64_t v[7] = {};
    ASSERT_TRUE(monitor.GetMemoryInfo(&v[0], &v[1], &v[2], &v[3], &v[4], &v[5], &v[6]));
    EXPECT_GT(v[1], 0u);
    EXPECT_GE(v[0], v[1]);
    ASSERT_TRUE(monitor.GetCpuPercent(&percent));
    EXPECT_GE(percent, 0);
}

// Reading the descriptors of this very process does not count the one the reading itself opens.
TEST(ProcessMonitorSelf, HandleCountFollowsOpenDescriptors)
{
    CProcessMonitor monitor(::getpid());
    int before = 0, after = 0;
    ASSERT_TRUE(monitor.GetHandleCount(&before));
    const int extra = ::dup(0);
    ASSERT_GE(extra, 0);
    ASSERT_TRUE(monitor.GetHandleCount(&after));
    ::close(extra);
    EXPECT_EQ(after, before + 1);
}

}  // namespace
