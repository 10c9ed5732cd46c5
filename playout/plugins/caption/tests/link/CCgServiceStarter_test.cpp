// The starter's start of the render service program: a stand-in program (a shell script) records
// what it was started with, so each promise of a detached start is seen from the started side.
#include "Capsway/link/CCgServiceStarter.h"
#include "link/LinkTestSupport.h"

#include "AirvaneTest/TempDir.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>

using capsway_test::LogLines;

namespace {

// Writes, once started: its arguments, its parent, session and process ids, its blocked and
// ignored signals (hex masks of /proc) and its open descriptors, then renames the record into place.
constexpr const char* kRecorder = R"sh(#!/bin/sh
out="$(dirname "$0")/seen"
{
  echo "args $*"
  echo "pid $$"
  echo "ppid $(sed -n 's/^PPid:[[:space:]]*//p' /proc/$$/status)"
  echo "sid $(cut -d' ' -f6 /proc/$$/stat)"
  echo "blocked $(sed -n 's/^SigBlk:[[:space:]]*//p' /proc/$$/status)"
  echo "ignored $(sed -n 's/^SigIgn:[[:space:]]*//p' /proc/$$/status)"
  echo "fds $(ls /proc/$$/fd | tr '\n' ' ')"
} > "$out.part" && mv "$out.part" "$out"
)sh";

std::map<std::string, std::string> ReadRecord(const std::filesystem::path& path)
{
    std::map<std::string, std::string> record;
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        const auto space = line.find(' ');
        record[line.substr(0, space)] = space == std::string::npos ? std::string() : line.substr(space + 1);
    }
    return record;
}

bool SignalInMask(const std::string& hexMask, int signal)
{
    return ((std::stoull(hexMask, nullptr, 16) >> (signal - 1)) & 1U) != 0;
}

void WriteProgram(const std::filesystem::path& path, const std::string& text)
{
    std::ofstream(path) << text;
    ::chmod(path.c_str(), 0700);
}

}  // namespace

TEST(ServiceStarter, TheServiceRunsInItsOwnSessionWithNothingOfOursAndIsNobodysChildOfOurs)
{
    const airvane_test::TempDir dir;
    const auto program = dir / "Glyphhost";
    WriteProgram(program, kRecorder);
    capsway::CgServiceOptions options;
    options.program = QString::fromStdString(program.string());
    options.port1 = 12001;
    options.port2 = 12002;
    options.namePrefix = QStringLiteral("StarterTest");
    LogLines log;
    capsway::CCgServiceStarter starter(options, log.Fn());

    // What a playout program has when it starts the service: a descriptor without close-on-exec
    // (a socket it listens on, say), a signal it blocks and one it ignores.
    const int inherited = ::open("/dev/null", O_RDONLY);
    ASSERT_GE(inherited, 0);
    const int high = ::dup2(inherited, 57);
    ASSERT_EQ(high, 57);
    sigset_t usr1;
    sigemptyset(&usr1);
    sigaddset(&usr1, SIGUSR1);
    sigset_t previousMask;
    pthread_sigmask(SIG_BLOCK, &usr1, &previousMask);
    const auto previousPipe = std::signal(SIGPIPE, SIG_IGN);

    const bool started = starter.StartDetached();

    pthread_sigmask(SIG_SETMASK, &previousMask, nullptr);
    std::signal(SIGPIPE, previousPipe);
    ::close(high);
    ::close(inherited);
    ASSERT_TRUE(started) << log.Lines().join('\n').toStdString();
    EXPECT_TRUE(log.Lines().filter(QStringLiteral("字幕服务已启动")).size() == 1);

    const auto seen = dir / "seen";
    for (int i = 0; i < 2000 && !std::filesystem::exists(seen); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_TRUE(std::filesystem::exists(seen)) << "the program did not run";
    auto record = ReadRecord(seen);
    EXPECT_EQ(record["args"], "--port1 12001 --port2 12002 --name-prefix StarterTest");
    EXPECT_EQ(record["sid"], record["pid"]) << "leads a session of its own";
    EXPECT_NE(record["ppid"], std::to_string(::getpid())) << "not a child of ours: nothing of ours must reap it";
    EXPECT_FALSE(SignalInMask(record["blocked"], SIGUSR1)) << record["blocked"];
    EXPECT_FALSE(SignalInMask(record["ignored"], SIGPIPE)) << record["ignored"];
    std::istringstream fds(record["fds"]);
    for (std::string fd; fds >> fd;)
        EXPECT_NE(fd, "57") << "our descriptor reached the service: " << record["fds"];
}

// A program that is there and executable but cannot be started is a failed start, with the
// system's reason in the log; a missing program likewise.
TEST(ServiceStarter, AProgramThatCannotStartIsAFailedStartWithItsReason)
{
    const airvane_test::TempDir dir;
    const auto program = dir / "Glyphhost";
    WriteProgram(program, std::string("\x7f" "ELF not really", 14));
    capsway::CgServiceOptions options;
    options.program = QString::fromStdString(program.string());
    LogLines log;
    capsway::CCgServiceStarter starter(options, log.Fn());
    EXPECT_FALSE(starter.StartDetached());
    ASSERT_FALSE(log.Lines().isEmpty());
    EXPECT_TRUE(log.Lines().last().startsWith(QStringLiteral("E 字幕服务启动不成功："))) << log.Lines().join('\n').toStdString();
    EXPECT_NE(log.Lines().last().indexOf(QString::fromLocal8Bit(std::strerror(ENOEXEC))), -1)
        << log.Lines().join('\n').toStdString();

    capsway::CgServiceOptions missing;
    missing.program = QString::fromStdString((dir / "none").string());
    capsway::CCgServiceStarter nothing(missing, log.Fn());
    EXPECT_FALSE(nothing.StartDetached());
}
