// The link and its service start against the real render service, started by the starter as the
// plug-in starts it, with free ports and a name prefix of its own, in a folder of its own (a copy
// of the program, so its lock is the test's). Pages go through the frame pump onto the software
// card, stepped frame by frame; the service is then killed and found again.
#include "Capsway/link/CCgRenderLink.h"
#include "Capsway/link/CCgServiceStarter.h"
#include "link/LinkTestSupport.h"

#include "AirvaneTest/TempDir.h"
#include "Corestead/card/CNVCard.h"
#include "Figmora/FontAtrribute.h"
#include "GlyphhostTesting/GlyphhostProcess.h"
#include "PlatformOs/SharedMemory.h"
#include "Vexmira/VexmiraTest.h"


#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <csignal>
#include <filesystem>
#include <netinet/in.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

using namespace capsway_test;
using namespace capsway;
using glyphhost_testing::ProcessGone;
using glyphhost_testing::SharedNamesWith;
using namespace std::chrono_literals;

namespace {

constexpr unsigned kPlayoutVideo = 3;
constexpr unsigned kPlayoutAudio = 2;

int FreePort()
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    socklen_t length = sizeof address;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    ::close(fd);
    return ntohs(address.sin_port);
}

template <typename Predicate>
bool Eventually(Predicate predicate, std::chrono::milliseconds timeout = 20s,
                std::chrono::milliseconds poll = 5ms)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!predicate()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(poll);
    }
    return true;
}

class ServiceLink : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The run folder's layout: plugin/ and Glyphos/ side by side; the libraries stay in the build.
        std::filesystem::create_directories(temp / "plugin");
        ASSERT_TRUE(glyphhost_testing::InstallServiceProgram(QString::fromStdString(temp.Path().string())));
        options.program = capsway::ServiceProgramFor(QString::fromStdString((temp / "plugin" / "Capsway.so").string()));
        options.port1 = FreePort();
        options.port2 = FreePort();
        options.namePrefix = QString::fromStdString(prefix);

        ASSERT_EQ(VexmiraTest_Reset(), NV_OK);
        ASSERT_EQ(VexmiraTest_SetClockMode(NV_CLOCK_STEPPED), NV_OK);
        ASSERT_EQ(card.GetTotalCardInfo(), 0);
        unsigned mode = 0;
        ASSERT_EQ(card.GetVideoMode(&mode, 0, kPlayoutVideo), 0);
        void* handle = nullptr;
        ASSERT_EQ(card.OpenProgramChannel(playout::MakeProgramInfo(mode, 0, kPlayoutVideo, kPlayoutAudio), handle), 0);
    }

    void TearDown() override
    {
        if (link)
            link->Stop();
        link.reset();
        if (starter) {
            if (const auto pid = starter->LockHolder()) {
                ::kill(pid_t(*pid), SIGTERM);
                EXPECT_TRUE(Eventually([&] { return ProcessGone(*pid); }));
            }
        }
        EXPECT_TRUE(Eventually([&] { return SharedNamesWith(prefix).empty(); }, 10s))
            << "left: " << (SharedNamesWith(prefix).empty() ? "" : SharedNamesWith(prefix).front());
        card.CloseProgramChannel(card.GetProgramChannelHandle());
        VexmiraTest_Reset();
    }

    NV_CAPTION_STATE Caption(std::vector<std::uint8_t>* pixels = nullptr)
    {
        NV_CAPTION_STATE state{};
        if (pixels)
            pixels->assign(std::size_t(1920) * 1080 * 4, 0);
        VexmiraTest_GetCaptionFrame(card.GetProgramChannelHandle(), pixels ? pixels->data() : nullptr,
                                    pixels ? std::uint32_t(pixels->size()) : 0, &state);
        return state;
    }

    // Steps the card one frame at a time until a page with the box is on the caption buffer.
    bool BoxOnAir()
    {
        for (int frame = 0; frame < 400; ++frame) {
            const std::uint64_t latched = Caption().nLatchedFrames;
            if (VexmiraTest_AdvanceFrames(card.GetProgramChannelHandle(), 1) != NV_OK)
                return false;
            if (!Eventually([&] { return Caption().nLatchedFrames > latched; }, 2s))
                continue;
            std::vector<std::uint8_t> pixels;
            const NV_CAPTION_STATE state = Caption(&pixels);
            // The box: opaque at (40, 30), 20 x 10; clear elsewhere.
            const std::size_t at = (std::size_t(35) * state.nWidth + 45) * 4;
            const std::size_t outside = (std::size_t(5) * state.nWidth + 5) * 4;
            if (pixels[at + 3] == 0xFF && pixels[outside + 3] == 0)
                return true;
        }
        return false;
    }

    void SendBox()
    {
        FontAtrribute attr;
        attr.SetDefault();
        attr.edgeColor = 20;
        attr.edgeAlpha = 10;
        attr.bkColor = 0xFF00FF00u;
        Logo_Update_Param& box = link->LayerStaging();
        box = Logo_Update_Param{};
        box.id = 1;
        box.type = 10;
        box.operation = 1;
        box.visible = 1;
        box.x = 40;
        box.y = 30;
        box.SetAttributes(attr);
        ASSERT_EQ(link->SendCommand(kCmdUpdateCgLogo), 0);
        ASSERT_EQ(link->LastReplyStatus(), 0);
    }

    airvane_test::TempDir temp;
    std::string prefix = UniquePrefix("CapswaySvc");
    capsway::CgServiceOptions options;
    CNVCard card;
    LogLines log;
    std::unique_ptr<capsway::CCgServiceStarter> starter;
    std::unique_ptr<CCgRenderLink> link;
};

TEST_F(ServiceLink, StartsTheServiceOnceAirsPagesAndComesBackAfterItIsKilled)
{
    starter = std::make_unique<capsway::CCgServiceStarter>(options, log.Fn());
    EXPECT_FALSE(starter->IsRunning());
    ASSERT_TRUE(starter->EnsureRunning()) << log.Lines().join('\n').toStdString();
    const auto pid = starter->LockHolder();
    ASSERT_TRUE(pid);
    // While its lock is held, nothing starts a second one.
    capsway::CCgServiceStarter again(options, log.Fn());
    ASSERT_TRUE(again.EnsureRunning());
    EXPECT_EQ(again.LockHolder(), pid);
    EXPECT_EQ(log.Lines().filter(QStringLiteral("字幕服务已启动")).size(), 1) << "started once";

    link = std::make_unique<CCgRenderLink>();
    link->SetCard(&card, card.GetProgramChannelHandle());
    link->SetLog(log.Fn());
    link->SetNamePrefix(prefix);
    link->SetServiceProcess(starter.get());
    link->SetServerAddress(QStringLiteral("127.0.0.1"), options.port1, options.port2);
    ASSERT_EQ(link->Start(), 1);
    ASSERT_TRUE(link->IsConnected()) << log.Lines().join('\n').toStdString();
    link->SetVideoMode(int(kPlayoutVideo), 0);
    ASSERT_EQ(link->GetFrameBytes(), link->CurrentWidth() * link->CurrentHeight() * 4) << "the service took the size";
    SendBox();
    ASSERT_TRUE(BoxOnAir()) << log.Lines().join('\n').toStdString();

    // The service dies. The next command finds it gone, starts it again and replays the box.
    ::kill(pid_t(*pid), SIGKILL);
    ASSERT_TRUE(Eventually([&] { return ProcessGone(*pid); }));
    link->SetShowStaging(1, 1);
    link->SendCommand(kCmdShowLogo);
    ASSERT_TRUE(Eventually([&] {
        link->RetryConnect();
        return link->IsConnected();
    }, 30s, 200ms)) << log.Lines().join('\n').toStdString();
    const auto second = starter->LockHolder();
    ASSERT_TRUE(second);
    EXPECT_NE(*second, *pid);
    ASSERT_TRUE(BoxOnAir()) << "the replayed box airs from the new service";
}

}  // namespace
