// The service program itself, started offscreen on free ports with its own folder and name prefix,
// driven by the test client as the caption plug-in will drive it, and stopped with SIGTERM.
#include "Glyphhost/CGlyphhostChannels.h"
#include "Glyphhost/CGlyphhostTestClient.h"
#include "Glyphhost/CgCommandPack.h"
#include "Glyphhost/Logo_Update_Param.h"
#include "GlyphhostTesting/GlyphhostProcess.h"

#include "Figmora/FontAtrribute.h"
#include "Figmora/wr_share_memory.h"
#include "PlatformOs/SharedMemory.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace glyphhost;
using glyphhost_testing::ServiceProcess;
using namespace std::chrono_literals;

namespace {

const QString kProgram = glyphhost_testing::ServiceProgram();

std::string TestPrefix()
{
    return "ghprog" + std::to_string(::getpid()) + ::testing::UnitTest::GetInstance()->current_test_info()->name() + "_";
}

// An opaque box logo of width x height at (x, y).
void BuildBox(_DATA_PACK_INFO& pack, int channel, int id, int x, int y, int width, int height)
{
    FontAtrribute attr;
    attr.SetDefault();
    attr.edgeColor = std::uint32_t(width);
    attr.edgeAlpha = height;
    attr.bkColor = 0xFF00FF00u;
    Logo_Update_Param box;
    box.id = id;
    box.type = 10;
    box.operation = 1;
    box.visible = 1;
    box.x = x;
    box.y = y;
    box.SetAttributes(attr);
    BuildUpdateCgLogo(pack, channel, box);
}

// Opaque pixels inside and outside the rectangle.
std::pair<int, int> OpaqueCounts(const CGlyphhostTestClient::Page& page, int width, int x0, int y0, int w, int h)
{
    int inside = 0;
    int outside = 0;
    for (std::size_t i = 0; i < page.pixels.size(); ++i) {
        const int x = int(i % std::size_t(width));
        const int y = int(i / std::size_t(width));
        const bool in = x >= x0 && x < x0 + w && y >= y0 && y < y0 + h;
        if ((page.pixels[i] >> 24) == 0xFF)
            (in ? inside : outside) += 1;
    }
    return {inside, outside};
}

class ServiceProgram : public ::testing::Test {
protected:
    QTemporaryDir m_dir;
    ServiceProcess m_service{m_dir.path(), TestPrefix()};
};

// A service held at its descriptor limit: the sanitizer build's type check reads the process's
// memory through a pipe when its cache misses, and with no descriptor left it reports a sound
// object as having an invalid type. The service's code is built to run on past that check, and
// every other test halts on it; here that one report is let through (and looked for in the errors
// afterwards), and any other fails the test.
QProcessEnvironment WithoutDescriptors()
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("UBSAN_OPTIONS"), QStringLiteral("print_stacktrace=0:halt_on_error=0"));
    return environment;
}

// The sanitizer reports in `errors` that are not the type check's failure to read memory.
std::vector<std::string> ReportsOtherThanUnreadableTypes(const QByteArray& errors)
{
    std::vector<std::string> others;
    const QList<QByteArray> lines = errors.split('\n');
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (!lines[i].contains("runtime error:") && !lines[i].contains("ERROR: AddressSanitizer"))
            continue;
        const bool unreadableType = lines[i].contains("runtime error:") && i + 2 < lines.size() &&
                                    lines[i + 1].contains("object has invalid vptr") &&
                                    lines[i + 2].contains("<memory cannot be printed>");
        if (!unreadableType)
            others.push_back(lines[i].toStdString());
    }
    return others;
}

class ServiceProgramAtItsLimit : public ::testing::Test {
protected:
    QTemporaryDir m_dir;
    ServiceProcess m_service{m_dir.path(), TestPrefix(), WithoutDescriptors()};
};

TEST_F(ServiceProgram, ALogoAppearsInPagesThatCountUpAndStopRemovesTheChannel)
{
    const int port = m_service.WaitListening();
    ASSERT_GT(port, 0);
    CGlyphhostTestClient client(m_service.Prefix());
    ASSERT_TRUE(client.Connect(port));
    ASSERT_EQ(client.Start(), 0);
    ASSERT_EQ(client.SetCgMode(320, 240), 0);
    ASSERT_EQ(client.Command([&](auto& p) { BuildBox(p, 0, 1, 40, 30, 50, 20); }), 0);

    std::uint32_t previous = 0;
    for (int i = 0; i < 10; ++i) {
        const auto page = client.TakePage(5s);
        ASSERT_TRUE(page) << "page " << i;
        if (i > 0) {
            EXPECT_EQ(page->seq, previous + 1) << "each page answered, none dropped";
        }
        previous = page->seq;
        EXPECT_EQ(OpaqueCounts(*page, 320, 40, 30, 50, 20), std::make_pair(50 * 20, 0));
    }

    ASSERT_EQ(client.Command([](auto& p) { BuildShowLogo(p, 0, 1, 0); }), 0);
    bool empty = false;
    for (int i = 0; i < 10 && !empty; ++i)
        if (const auto page = client.TakePage(2s))
            empty = OpaqueCounts(*page, 320, 0, 0, 0, 0) == std::make_pair(0, 0);
    EXPECT_TRUE(empty) << "a hidden logo leaves the page empty";

    ASSERT_EQ(client.Command([](auto& p) { BuildCommand(p, CG_SERVER_STOP, 0); }), 0);
    EXPECT_EQ(client.Command([](auto& p) { BuildShowLogo(p, 0, 1, 1); }), -1) << "STOP closes the connection";
    const std::string block = wr_share_memory::BlockName(FrameBlockBaseName(m_service.Prefix(), 0).toStdString(), 0);
    EXPECT_FALSE(platform::SharedMemory::Exists(block)) << "STOP removes the channel's blocks";

    EXPECT_EQ(m_service.Terminate(), 0);
    EXPECT_FALSE(platform::SharedMemory::Exists(ReadEventName(m_service.Prefix(), 0))) << "exit removes the events";
}

// A picture logo is drawn from the file the command names; a missing file is refused.
TEST_F(ServiceProgram, APictureLogoShowsThePicturesPixels)
{
    const QString picture = m_dir.filePath(QStringLiteral("logo.png"));
    QImage image(50, 20, QImage::Format_ARGB32);
    image.fill(0xFFFF0000u);
    ASSERT_TRUE(image.save(picture, "PNG"));
    const int port = m_service.WaitListening();
    ASSERT_GT(port, 0);
    CGlyphhostTestClient client(m_service.Prefix());
    ASSERT_TRUE(client.Connect(port));
    ASSERT_EQ(client.Start(), 0);
    ASSERT_EQ(client.SetCgMode(320, 240), 0);
    const auto pictureLogo = [](const QString& path) {
        return [path](_DATA_PACK_INFO& pack) {
            FontAtrribute attr;
            attr.SetDefault();
            Logo_Update_Param logo;
            logo.id = 2;
            logo.type = 4;
            logo.operation = 1;
            logo.visible = 1;
            logo.x = 40;
            logo.y = 30;
            logo.SetText(path);
            logo.SetAttributes(attr);
            BuildUpdateCgLogo(pack, 0, logo);
        };
    };
    EXPECT_EQ(client.Command(pictureLogo(m_dir.filePath(QStringLiteral("none.png")))), 1) << "a missing picture";
    ASSERT_EQ(client.Command(pictureLogo(picture)), 0);

    bool shown = false;
    for (int i = 0; i < 20 && !shown; ++i) {
        const auto page = client.TakePage(5s);
        ASSERT_TRUE(page) << "page " << i;
        shown = OpaqueCounts(*page, 320, 40, 30, 50, 20) == std::make_pair(50 * 20, 0) &&
                page->pixels[std::size_t(30 * 320 + 40)] == 0xFFFF0000u;
    }
    EXPECT_TRUE(shown) << "the picture's red pixels, and only they, are on the page";
    EXPECT_EQ(m_service.Terminate(), 0);
}

TEST_F(ServiceProgram, ANinthClientIsRefusedUntilAChannelIsFreed)
{
    const int port = m_service.WaitListening();
    ASSERT_GT(port, 0);
    std::vector<std::unique_ptr<CGlyphhostTestClient>> clients;
    for (int i = 0; i < kGlyphhostChannels; ++i) {
        clients.push_back(std::make_unique<CGlyphhostTestClient>(m_service.Prefix()));
        ASSERT_TRUE(clients.back()->Connect(port));
        ASSERT_EQ(clients.back()->Start(), i);
    }
    CGlyphhostTestClient ninth(m_service.Prefix());
    ASSERT_TRUE(ninth.Connect(port));
    EXPECT_EQ(ninth.Start(), std::nullopt);

    clients[3]->Close();  // the connection is lost: its channel is released
    std::optional<int> channel;
    for (int i = 0; i < 50 && !channel; ++i) {
        channel = ninth.Start();
        if (!channel)
            std::this_thread::sleep_for(100ms);
    }
    EXPECT_EQ(channel, 3) << "a closed client's channel serves the next one";
    EXPECT_EQ(m_service.Terminate(), 0);
    clients[0]->Link().SetReplyTimeout(2s);
    EXPECT_EQ(clients[0]->Command([](auto& p) { BuildShowLogo(p, 0, 1, 1); }), -1)
        << "Exit closed the bound clients' connections";
    for (int i = 0; i < kGlyphhostChannels; ++i)
        EXPECT_FALSE(platform::SharedMemory::Exists(
            wr_share_memory::BlockName(FrameBlockBaseName(m_service.Prefix(), i).toStdString(), 0)))
            << "Exit removed channel " << i << "'s block";
}

std::size_t OpenDescriptors(qint64 pid)
{
    std::error_code ec;
    std::size_t count = 0;
    for (std::filesystem::directory_iterator it("/proc/" + std::to_string(pid) + "/fd", ec), end; !ec && it != end;
         it.increment(ec))
        ++count;
    return count;
}

// CPU time the process has used, in clock ticks (for the record only: tests do not assert on time).
long long CpuTicks(qint64 pid)
{
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    std::istringstream fields(text.substr(text.rfind(')') + 2));
    std::string field;
    long long ticks = 0;
    for (int i = 3; i <= 15 && fields >> field; ++i)
        if (i == 14 || i == 15)
            ticks += std::stoll(field);
    return ticks;
}

// 300 connections at a descriptor limit the service reaches: it takes what it can and waits
// between failed accepts instead of spinning on the connection left in the backlog (which took a
// core and wrote 1.6 million log lines in 20 s), logs the failure once, and serves again once
// descriptors are free.
TEST_F(ServiceProgramAtItsLimit, ThreeHundredConnectionsAtALowDescriptorLimitLogOnceAndServeAfterwards)
{
    const int port = m_service.WaitListening();
    ASSERT_GT(port, 0);
    const qint64 pid = m_service.Process().processId();
    rlimit before{};
    ASSERT_EQ(::prlimit(pid_t(pid), RLIMIT_NOFILE, nullptr, &before), 0);
    rlimit low = before;
    low.rlim_cur = rlim_t(OpenDescriptors(pid) + 6);
    ASSERT_EQ(::prlimit(pid_t(pid), RLIMIT_NOFILE, &low, nullptr), 0);

    const long long cpuBefore = CpuTicks(pid);
    std::vector<int> flood;
    for (int i = 0; i < 300; ++i) {
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        ASSERT_GE(fd, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(std::uint16_t(port));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ASSERT_EQ(::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0) << i;
        flood.push_back(fd);
    }
    std::this_thread::sleep_for(2s);  // time enough for a spin to show; the checks count, not time
    RecordProperty("cpu_ticks_during_flood", std::to_string(CpuTicks(pid) - cpuBefore));

    QFile log(m_dir.filePath(QStringLiteral("Log/Glyphhost.log")));
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    const QByteArray lines = log.readAll();
    EXPECT_EQ(lines.count("accept failed"), 1) << lines.right(2000).constData();

    // The limit goes back first: the sanitizer build's runtime needs descriptors of its own to
    // check the types the closed connections' reads meet.
    ASSERT_EQ(::prlimit(pid_t(pid), RLIMIT_NOFILE, &before, nullptr), 0);
    for (int fd : flood)
        ::close(fd);
    // The closed callers still wait in the backlog and are taken and dropped first; the next real
    // client is served within a few tries.
    std::optional<int> channel;
    for (int i = 0; i < 50 && !channel; ++i) {
        CGlyphhostTestClient client(m_service.Prefix());
        if (client.Connect(port))
            channel = client.Start();
        if (!channel)
            std::this_thread::sleep_for(200ms);
    }
    EXPECT_EQ(channel, 0) << "the service serves again";
    EXPECT_EQ(m_service.Terminate(), 0);
    const QByteArray errors = m_service.Process().readAllStandardError();
    EXPECT_EQ(ReportsOtherThanUnreadableTypes(errors), std::vector<std::string>{}) << errors.right(4000).constData();
    if (HasFailure()) {
        QFile after(m_dir.filePath(QStringLiteral("Log/Glyphhost.log")));
        after.open(QIODevice::ReadOnly);
        ADD_FAILURE() << "service log:\n" << after.readAll().right(6000).constData() << "\nstderr:\n"
                      << errors.right(4000).constData();
    }
}

TEST_F(ServiceProgram, AClientThatStopsAnsweringDoesNotSlowAnother)
{
    const int port = m_service.WaitListening();
    ASSERT_GT(port, 0);
    CGlyphhostTestClient silent(m_service.Prefix());
    CGlyphhostTestClient reader(m_service.Prefix());
    ASSERT_TRUE(silent.Connect(port));
    ASSERT_TRUE(reader.Connect(port));
    ASSERT_EQ(silent.Start(), 0);
    ASSERT_EQ(reader.Start(), 1);
    ASSERT_EQ(silent.SetCgMode(320, 240), 0);
    ASSERT_EQ(silent.Command([](auto& p) { BuildBox(p, 0, 1, 0, 0, 10, 10); }), 0);
    ASSERT_EQ(reader.Command([](auto& p) { BuildBox(p, 1, 1, 0, 0, 10, 10); }), 0);

    // The reader's pages keep coming while the silent client's page waits unanswered in its block.
    // How fast they come is the machine's: that a silent client's wait never holds another channel
    // up at all is shown in the channel table's own test, where that wait lasts an hour.
    for (int page = 0; page < 20; ++page)
        ASSERT_TRUE(reader.TakePage(10s)) << "page " << page << " of the answering client";
    EXPECT_EQ(m_service.Terminate(), 0);
}

TEST_F(ServiceProgram, AStartAfterACrashTakesOverTheDeadRunsObjects)
{
    const int port = m_service.WaitListening();
    ASSERT_GT(port, 0);
    {
        CGlyphhostTestClient client(m_service.Prefix());
        ASSERT_TRUE(client.Connect(port));
        ASSERT_EQ(client.Start(), 0);
        ASSERT_EQ(client.Command([](auto& p) { BuildBox(p, 0, 1, 0, 0, 10, 10); }), 0);
        ASSERT_TRUE(client.WaitReadEvent(5s)) << "a page waits unanswered in the block";
        m_service.Process().kill();  // SIGKILL: blocks, events and the lock file stay behind
        ASSERT_TRUE(m_service.Process().waitForFinished(10000));
        client.Link().SetReplyTimeout(2s);
        EXPECT_EQ(client.Command([](auto& p) { BuildShowLogo(p, 0, 1, 0); }), -1) << "the call fails, not hangs";
    }
    ServiceProcess again(m_dir.path(), m_service.Prefix());
    const int newPort = again.WaitListening();
    ASSERT_GT(newPort, 0) << "the dead run's lock does not keep the service out";
    CGlyphhostTestClient client(m_service.Prefix());
    ASSERT_TRUE(client.Connect(newPort));
    ASSERT_EQ(client.Start(), 0);
    ASSERT_EQ(client.SetCgMode(320, 240), 0);
    ASSERT_EQ(client.Command([](auto& p) { BuildBox(p, 0, 1, 5, 5, 10, 10); }), 0);
    const auto page = client.TakePage(5s);
    ASSERT_TRUE(page) << "the taken-over block carries pages again";
    EXPECT_EQ(page->seq, 1u);
    EXPECT_EQ(OpaqueCounts(*page, 320, 5, 5, 10, 10), std::make_pair(100, 0));
    EXPECT_EQ(again.Terminate(), 0);
}

// The day's service log of the folder.
QString ServiceLog(const QString& folder)
{
    QString text;
    const QDir log(QDir(folder).filePath(QStringLiteral("Log")));
    for (const QString& name : log.entryList({QStringLiteral("Glyphhost.log*")}, QDir::Files)) {
        QFile file(log.filePath(name));
        if (file.open(QIODevice::ReadOnly))
            text += QString::fromUtf8(file.readAll());
    }
    return text;
}

// A second service for the same folder says why it stops, on standard error and in the log, and
// ends with an exit code of its own (it used to end with 0 and no word in the log).
TEST_F(ServiceProgram, ASecondInstanceSaysWhyAndLeavesAtOnce)
{
    ASSERT_GT(m_service.WaitListening(), 0);
    QProcess second;
    second.start(kProgram, {QStringLiteral("--port1"), QStringLiteral("0"), QStringLiteral("--port2"), QStringLiteral("0"),
                            QStringLiteral("--folder"), m_dir.path()});
    ASSERT_TRUE(second.waitForFinished(20000));
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.exitCode(), 3);
    EXPECT_FALSE(second.readAllStandardOutput().contains("listening")) << "the second one never served";
    EXPECT_TRUE(second.readAllStandardError().contains("another service"));
    EXPECT_TRUE(ServiceLog(m_dir.path()).contains(QStringLiteral("another service"))) << ServiceLog(m_dir.path()).toStdString();
    EXPECT_EQ(m_service.Terminate(), 0);
    EXPECT_TRUE(ServiceLog(m_dir.path()).contains(QStringLiteral("Exit: the service stops"))) << "the exit is logged";

    ServiceProcess again(m_dir.path(), m_service.Prefix());
    EXPECT_GT(again.WaitListening(), 0) << "the folder serves again once the first has gone";
    EXPECT_EQ(again.Terminate(), 0);
}

// Asking for the options needs no display: without one the program used to abort before it read them.
TEST(ServiceProgramOptions, HelpAndBadOptionsNeedNoDisplay)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    environment.remove(QStringLiteral("DISPLAY"));
    environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
    const auto run = [&](const QStringList& arguments) {
        auto program = std::make_unique<QProcess>();
        program->setProcessEnvironment(environment);
        program->start(kProgram, arguments);
        EXPECT_TRUE(program->waitForFinished(20000));
        return program;
    };
    const auto help = run({QStringLiteral("--help")});
    EXPECT_EQ(help->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(help->exitCode(), 0);
    const QByteArray text = help->readAllStandardOutput();
    EXPECT_TRUE(text.contains("Usage: Glyphhost")) << text.toStdString();
    EXPECT_TRUE(text.contains("--folder")) << text.toStdString();
    const auto bad = run({QStringLiteral("--no-such-option")});
    EXPECT_EQ(bad->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(bad->exitCode(), 2);
    EXPECT_TRUE(bad->readAllStandardError().contains("no-such-option"));
}

}  // namespace
