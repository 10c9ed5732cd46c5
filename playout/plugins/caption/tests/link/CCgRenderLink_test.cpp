// The render service link on a recording transport and the recording card: what each command
// sends and what its reply does, sizes, mosaics, content lists, and what happens when the service
// goes away or refuses the link a channel.
#include "Capsway/link/CCgRenderLink.h"
#include "LinkTestSupport.h"

#include "Corestead/card/CNVCard.h"
#include "CoresteadTest/RecordingCardLibrary.h"
#include "Figmora/ContentListBlock.h"
#include "Figmora/FontAtrribute.h"

#include <gtest/gtest.h>

#include <span>

using namespace capsway_test;
using namespace glyphhost;
using namespace capsway;
using ferrylink::GetI32;

namespace {

// Drives a CCgRenderLink against two recorders: a scripted service behind the transport, and a
// card whose library notes its calls. A test stages data on the link, sends a command by index,
// then reads back the packs in service->sent, the connection events, the card calls and the log.
// The first command connects and sends START by itself, so expected code lists begin with it.
// Staged values stay on the link between commands, and the link remembers what was on air so that
// it can replay it after a lost connection.
int CardHandleMarker;

// Member order matters here. prefix comes before objects, and library before card, because the
// later one is built from the earlier. link comes last and so is destroyed first, while the card
// and log it was given still exist.
class RenderLink : public ::testing::Test {
protected:
    void SetUp() override
    {
        library->SetDefaultResult(0);
        // Just the address of the marker serves as a handle. It needs to be non-null, because
        // Start refuses a null card handle.
        card.SetProgramChannelHandle(&CardHandleMarker);
        auto transport = std::make_unique<RecordingTransport>(service);
        // Taken before the move, since the link owns the transport afterwards. The pointer is good
        // for as long as the link keeps that transport.
        transportView = transport.get();
        link = std::make_unique<CCgRenderLink>(std::move(transport));
        link->SetCard(&card, &CardHandleMarker);
        link->SetLog(log.Fn());
        // The same prefix names the shared objects in the fixture, so the link and the test's
        // objects for channel 2 meet in the same block.
        link->SetNamePrefix(prefix);
        link->SetServerAddress(QString(), 0, 0);
    }

    // The mosaic calls the card got, as (count, b, c).
    std::vector<std::array<std::int64_t, 3>> MosaicCalls() const
    {
        // Keeps call order, which the tests rely on to see the clear come before the new areas.
        // Arguments 0 and 3 are left out, and std::get throws if an argument has another type than
        // the one asked for.
        std::vector<std::array<std::int64_t, 3>> calls;
        for (const auto& call : library->Calls())
            if (call.function == "PLAY_SetMosaicRectangles")
                calls.push_back({std::get<std::int64_t>(call.args[1]), std::get<std::int64_t>(call.args[2]),
                                 std::get<std::int64_t>(call.args[4])});
        return calls;
    }

    // Needs at least one sent pack, as back() on an empty container is undefined. Read what you
    // need from the reference before sending again.
    const _DATA_PACK_INFO& LastSent() const { return service->sent.back(); }

    std::string prefix = UniquePrefix("CapswayLink");
    ServiceChannelObjects objects{prefix, 2};
    std::shared_ptr<ScriptedService> service = std::make_shared<ScriptedService>();
    std::shared_ptr<playout::fakes::RecordingCardLibrary> library =
        std::make_shared<playout::fakes::RecordingCardLibrary>();
    CNVCard card{library};
    LogLines log;
    RecordingTransport* transportView = nullptr;
    std::unique_ptr<CCgRenderLink> link;
};

// One row per command index: what goes out, and what the reply (status 0) or a failed transfer does.
struct CommandCase {
    const char* name;
    int index;
    int code;
    int totalLength;
    // Empty means that the loop compares nothing, either because there is no payload or because it
    // is not made of integers, as with the path.
    std::vector<std::int32_t> payloadInts;  // the payload's leading int32 fields
    const char* failureLine;                 // logged when the transfer fails; null: none
};

class RenderLinkCommands : public RenderLink, public ::testing::WithParamInterface<CommandCase> {};

// Sends the same index twice, first on a working transfer and then on a failing one, so a row
// covers both the pack layout and the way the link drops its connection.
TEST_P(RenderLinkCommands, SendsThePackAndLogsAFailedTransfer)
{
    const CommandCase& c = GetParam();
    // Everything is staged whatever the row, so each index finds its own data: ShowLogo sends {7,
    // 1}, DeleteLogo sends {9}, and UpdateCgLogo starts with id 4 and type 3.
    link->SetShowStaging(7, 1);
    link->SetDeleteStaging(9);
    link->LayerStaging().id = 4;
    link->LayerStaging().type = 3;
    // The Chinese characters make the later comparison check the conversion to the ANSI field and
    // back, which plain ASCII would not.
    ASSERT_TRUE(link->SetPackagePath(QStringLiteral("/cg/新闻.cg")));
    ASSERT_EQ(link->SendCommand(c.index), 0);
    ASSERT_EQ(service->Codes().front(), CG_SERVER_START);
    const _DATA_PACK_INFO& pack = LastSent();
    EXPECT_EQ(GetI32(pack, kOffsetCommand), c.code);
    EXPECT_EQ(GetI32(pack, kOffsetTotalLength), c.totalLength);
    EXPECT_EQ(GetI32(pack, kOffsetChannel), 2) << "every command names the channel START gave";
    for (std::size_t i = 0; i < c.payloadInts.size(); ++i)
        EXPECT_EQ(GetI32(pack, kHeaderSize + 4 * i), c.payloadInts[i]) << "payload field " << i;
    if (c.index == kCmdOpenCgFile) {
        EXPECT_EQ(ReadAnsiField(Payload(pack).first(kCgPathBytes)), QStringLiteral("/cg/新闻.cg"));
    }
    if (c.index == kCmdUpdateCgLogo) {
        EXPECT_EQ(GetI32(pack, kHeaderSize + 4), 3);
    }
    EXPECT_EQ(link->LastReplyStatus(), 0);

    // The same command on a transfer that fails: the transport's code, the line, a closed link.
    service->failTransfers = 1;
    EXPECT_EQ(link->SendCommand(c.index), 2);
    // The earlier success left 0 here, so -1 shows that a failed transfer resets the status
    // instead of leaving the old reply's value standing.
    EXPECT_EQ(link->LastReplyStatus(), -1);
    // A null line skips the check. It does not assert that the log stayed quiet.
    if (c.failureLine) {
        EXPECT_TRUE(log.Has(QString::fromUtf8(c.failureLine))) << log.Lines().join('\n').toStdString();
    }
    EXPECT_FALSE(link->IsConnected()) << "a failed transfer ends the connection";
    // In the recorded events, -2 stands for a close and -1 for a connection attempt.
    EXPECT_EQ(service->events.back(), -2);
}

// SetCgMode expects 720 by 576 because no video mode was set first, so the link's starting size
// goes out. The names become test name suffixes, so they must be unique and free of spaces.
INSTANTIATE_TEST_SUITE_P(
    Indexes, RenderLinkCommands,
    ::testing::Values(
        CommandCase{"ClearScreen", kCmdClearScreen, CG_SERVER_CLEARCGSCREEN, 24, {}, "W 清屏命令后"},
        CommandCase{"SetCgMode", kCmdSetCgMode, CG_SERVER_SETCGMODE, 36, {720, 576, 1}, "E CG_SETCGMODE 数据传输失败"},
        CommandCase{"OpenCgFile", kCmdOpenCgFile, CG_SERVER_OPENCGFILE, 284, {}, "W CG_OPENCGFILE  数据传输失败"},
        CommandCase{"ClearCgFile", kCmdClearCgFile, CG_SERVER_CLEARCGFILE, 24, {}, "W CG_CLEARCGFILE  数据传输失败"},
        CommandCase{"UpdateCgLogo", kCmdUpdateCgLogo, CG_SERVER_UPDATECGLOGO, 2248, {4}, "W CG_UPDATECGLOGO  数据传输失败"},
        CommandCase{"DeleteLogo", kCmdDeleteLogo, CG_SERVER_DELETELOGO, 28, {9}, "W CG_DELETELOGO  数据传输失败"},
        CommandCase{"ShowLogo", kCmdShowLogo, CG_SERVER_SHOWLOGO, 32, {7, 1}, "W CG_SHOWLOGO  数据传输失败"},
        CommandCase{"ClearLogo", kCmdClearLogo, CG_SERVER_CLEARLOGO, 24, {}, nullptr}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(RenderLink, UnusedIndexSendsNothingAndStopClosesTheLink)
{
    EXPECT_EQ(link->SendCommand(2), 0);
    EXPECT_EQ(service->Codes(), (std::vector<int>{CG_SERVER_START})) << "index 2 connects and sends nothing";
    EXPECT_EQ(link->SendCommand(7), 1) << "moving a layer is not offered";
    link->SendStop();
    EXPECT_EQ(service->Codes().back(), CG_SERVER_STOP);
    EXPECT_EQ(GetI32(LastSent(), kOffsetTotalLength), 24);
    EXPECT_FALSE(link->IsConnected()) << "the service closes the connection while it stops the channel";
}

// The count of 0 is the clear. It is expected on the card whether the transfer works or not, so it
// must not depend on the reply.
TEST_F(RenderLink, ClearingAndOpeningAPackageClearTheCardsMosaicAroundTheTransfer)
{
    ASSERT_EQ(link->SendCommand(kCmdClearCgFile), 0);
    EXPECT_EQ(MosaicCalls(), (std::vector<std::array<std::int64_t, 3>>{{0, 0, 0}}));
    // A failed open still leaves the mosaic cleared: the old page's areas must not stay.
    library->ClearCalls();
    service->failTransfers = 1;
    EXPECT_NE(link->SendCommand(kCmdOpenCgFile), 0);
    EXPECT_EQ(MosaicCalls(), (std::vector<std::array<std::int64_t, 3>>{{0, 0, 0}}));
}

// Mosaic areas of the opened package: counts 1 to 100 reach the card (a page may hold 100, and the
// card takes 100); 0 and a count no page has leave it cleared.
struct MosaicCase {
    int count;
    std::vector<std::array<std::int64_t, 3>> calls;
    bool refusedLine;
};
class RenderLinkMosaics : public RenderLink, public ::testing::WithParamInterface<MosaicCase> {};

TEST_P(RenderLinkMosaics, AppliesTheRepliedAreas)
{
    service->mosaicCount = GetParam().count;
    ASSERT_TRUE(link->SetPackagePath(QStringLiteral("/cg/a.cg")));
    ASSERT_EQ(link->SendCommand(kCmdOpenCgFile), 0);
    EXPECT_EQ(MosaicCalls(), GetParam().calls);
    bool refused = false;
    // Matches the start of the line, so the wording after it may change without breaking the test.
    for (const QString& line : log.Lines())
        refused = refused || line.startsWith(QStringLiteral("W mosaic table refused"));
    EXPECT_EQ(refused, GetParam().refusedLine);
}

INSTANTIATE_TEST_SUITE_P(Counts, RenderLinkMosaics,
                         ::testing::Values(MosaicCase{0, {{0, 0, 0}}, false}, MosaicCase{1, {{0, 0, 0}, {1, 0, 1}}, false},
                                           MosaicCase{99, {{0, 0, 0}, {99, 0, 1}}, false},
                                           MosaicCase{100, {{0, 0, 0}, {100, 0, 1}}, false},
                                           MosaicCase{101, {{0, 0, 0}}, true}));

// Separates a refused reply from a failed transfer. With a refusal the pack did cross, so the
// connection stays open and SendCommand returns 0; the status tells the caller that the service
// said no.
TEST_F(RenderLink, ARefusedReplyKeepsTheSizeAndSkipsTheAfterEffects)
{
    // Mode 35 would mean 1920 by 1080, so finding 720 by 576 afterwards shows that the refused
    // size was not taken over.
    library->SetOutValue(35);
    service->refuse = {CG_SERVER_SETCGMODE, CG_SERVER_OPENCGFILE};
    service->mosaicCount = 3;
    link->SetVideoMode(3, 0);
    EXPECT_EQ(link->LastReplyStatus(), 1);
    EXPECT_EQ(link->CurrentWidth(), 720);
    EXPECT_EQ(link->CurrentHeight(), 576);
    EXPECT_EQ(link->GetFrameBytes(), 0) << "the pump never copies a size the service refused";
    ASSERT_TRUE(link->SetPackagePath(QStringLiteral("/cg/a.cg")));
    EXPECT_EQ(link->SendCommand(kCmdOpenCgFile), 0) << "transferred, whatever the status";
    // The service offered 3 areas, but the refused status keeps them from the card. What remains
    // is the clear made for the open.
    EXPECT_EQ(MosaicCalls(), (std::vector<std::array<std::int64_t, 3>>{{0, 0, 0}}));
    EXPECT_TRUE(link->IsConnected());
}

// The card's video mode picks the canvas the service is asked for.
struct ModeCase {
    unsigned mode;
    int width;
    int height;
};
class RenderLinkVideoModes : public RenderLink, public ::testing::WithParamInterface<ModeCase> {};

// The arguments to SetVideoMode are the same for each row; the canvas follows the mode value the
// card library hands back. For mode 30 that is 1920 by 1080, and a frame of 1920 * 1080 * 4 =
// 8294400 bytes.
TEST_P(RenderLinkVideoModes, AsksForTheCanvasOfTheMode)
{
    library->SetOutValue(GetParam().mode);
    link->SetVideoMode(3, 0);
    const _DATA_PACK_INFO& pack = LastSent();
    ASSERT_EQ(GetI32(pack, kOffsetCommand), CG_SERVER_SETCGMODE);
    EXPECT_EQ(GetI32(pack, kHeaderSize), GetParam().width);
    EXPECT_EQ(GetI32(pack, kHeaderSize + 4), GetParam().height);
    EXPECT_EQ(GetI32(pack, kHeaderSize + 8), kCgPacingClient) << "the card's frames pace the channel";
    EXPECT_EQ(link->CurrentWidth(), GetParam().width);
    EXPECT_EQ(link->GetFrameBytes(), GetParam().width * GetParam().height * 4);
    EXPECT_TRUE(log.Has(QStringLiteral("I Norvale_SYS_GetVideoMode:%1").arg(GetParam().mode)));
    EXPECT_TRUE(log.Has(QStringLiteral("I Set CgMode Succes：%1,%2").arg(GetParam().width).arg(GetParam().height)));
}

// Rows sit on the edges of the ranges: 29 and 30, then 44 and 45, are the neighbours where the
// canvas changes. Mode 0 is the row with 480 lines.
INSTANTIATE_TEST_SUITE_P(Modes, RenderLinkVideoModes,
                         ::testing::Values(ModeCase{0, 720, 480}, ModeCase{1, 720, 576}, ModeCase{29, 720, 576},
                                           ModeCase{30, 1920, 1080}, ModeCase{35, 1920, 1080}, ModeCase{44, 1920, 1080},
                                           ModeCase{45, 720, 576}));

TEST_F(RenderLink, WithoutPacingTheSizeGoesInThe32BytePack)
{
    link->SetClientPacing(false);
    library->SetOutValue(1);
    link->SetVideoMode(3, 0);
    // Without the pacing field the payload is width and height alone: 24 + 2 * 4 = 32, against 36
    // with it.
    EXPECT_EQ(GetI32(LastSent(), kOffsetTotalLength), 32);
}

// Here START crosses but its reply carries status 1. The channel number 0 in that reply must not
// be adopted, so GetChannel stays -1 and the waiting ShowLogo is dropped with result 1.
TEST_F(RenderLink, ARefusedStartClosesTheConnectionAndNothingGoesToChannelZero)
{
    service->startStatus = 1;
    service->channel = 0;
    EXPECT_EQ(link->SendCommand(kCmdShowLogo), 1);
    EXPECT_EQ(service->Codes(), (std::vector<int>{CG_SERVER_START}));
    EXPECT_EQ(service->events.back(), -2) << "the connection is closed";
    EXPECT_FALSE(link->IsConnected());
    EXPECT_EQ(link->GetChannel(), -1);
    EXPECT_EQ(link->LastReplyStatus(), -1);
}

TEST_F(RenderLink, ConnectsToLoopbackThreeTimesAtMost)
{
    // The host is replaced by loopback, with a warning in the log, but the port in the last
    // argument is kept.
    link->SetServerAddress(QStringLiteral("10.1.2.3"), 0, 12345);
    // Three failures are scripted, one for each attempt the link makes before it gives up.
    service->startResults = {5, 5, 5};
    EXPECT_EQ(link->SendCommand(kCmdShowLogo), 1);
    EXPECT_EQ(std::count(service->events.begin(), service->events.end(), -1), 3);
    EXPECT_TRUE(service->sent.empty());
    EXPECT_EQ(transportView->lastIp, "127.0.0.1") << "pages cross in local shared memory";
    EXPECT_EQ(transportView->lastPort, 12345);
    EXPECT_TRUE(log.Has(QStringLiteral("I 服务器连接失败，IP:127.0.0.1,Port:12345")));
    EXPECT_TRUE(log.Has(QStringLiteral("W 字幕服务地址 10.1.2.3 不用：页面经本机共享内存传递，连接 127.0.0.1")));
}

// StartDetached counts the call and reports success but leaves running as it was, so the test
// decides when the service counts as dead.
class FakeServiceProcess final : public capsway::ICgServiceProcess {
public:
    bool IsRunning() const override { return running; }
    bool StartDetached() override
    {
        ++starts;
        return true;
    }
    bool running = true;
    int starts = 0;
};

// Builds up on-air state, breaks the connection, then checks the packs of the reconnection one by
// one. Layers must come back in their latest wanted state, not as first sent, and before the
// command that caused the reconnection.
TEST_F(RenderLink, ALostServiceIsReconnectedAndWhatWasOnAirReplayedInOrder)
{
    FakeServiceProcess process;
    link->SetServiceProcess(&process);
    library->SetOutValue(30);
    link->SetVideoMode(3, 0);

    // Station logo (id 1), then a crawl with its list (id 4), the logo hidden, a package open.
    link->LayerStaging() = Logo_Update_Param{};
    link->LayerStaging().id = 1;
    link->LayerStaging().type = 4;
    link->LayerStaging().operation = 1;
    link->LayerStaging().visible = 1;
    link->LayerStaging().SetText(QStringLiteral("/cg/logo.tga"));
    ASSERT_EQ(link->SendCommand(kCmdUpdateCgLogo), 0);
    Obj_TimeControl list;
    list.AddItem({0, 3, 0, -1, 0, QStringLiteral("今日新闻")});
    // The list has to be in the block before the update that flags it, because the link refuses to
    // send a flagged update with no list written.
    ASSERT_EQ(link->WriteContentList(list), capsway::ContentListWrite::Written);
    link->LayerStaging() = Logo_Update_Param{};
    link->LayerStaging().id = 4;
    link->LayerStaging().type = 1;
    link->LayerStaging().operation = 1;
    link->LayerStaging().visible = 1;
    link->LayerStaging().attributes[FontAtrribute::kOffsetContentList] = 1;
    ASSERT_EQ(link->SendCommand(kCmdUpdateCgLogo), 0);
    // Reading empties the block, so the list found there after the reconnection can only come from
    // the link's own copy.
    objects.lists.EndRead(objects.lists.BeginRead());  // the service took the list with the update
    link->SetShowStaging(1, 0);
    ASSERT_EQ(link->SendCommand(kCmdShowLogo), 0);
    ASSERT_TRUE(link->SetPackagePath(QStringLiteral("/cg/news.cg")));
    ASSERT_EQ(link->SendCommand(kCmdOpenCgFile), 0);

    // The service goes: the next command fails and the service is found dead.
    service->failTransfers = 1;
    process.running = false;
    // This hide does not reach the service, yet it must be remembered: the replayed crawl is
    // expected with visible 0.
    link->SetShowStaging(4, 0);
    EXPECT_NE(link->SendCommand(kCmdShowLogo), 0);
    EXPECT_FALSE(link->IsConnected());
    // Emptied so that the indexes below count from the reconnection: 0 is START, 1 the size, 2 the
    // logo, 3 the crawl, 4 the package and 5 the new command.
    service->sent.clear();
    library->ClearCalls();

    // The next command reconnects, restarting the service, and restores the page before it goes.
    link->SetShowStaging(4, 1);
    ASSERT_EQ(link->SendCommand(kCmdShowLogo), 0);
    EXPECT_EQ(process.starts, 1) << "a dead service is started again";
    EXPECT_EQ(service->Codes(), (std::vector<int>{CG_SERVER_START, CG_SERVER_SETCGMODE, CG_SERVER_UPDATECGLOGO,
                                                  CG_SERVER_UPDATECGLOGO, CG_SERVER_OPENCGFILE, CG_SERVER_SHOWLOGO}));
    // Decodes the whole layer from the pack at that index. It dereferences the result unchecked,
    // so use it for UPDATECGLOGO packs, here 2 and 3.
    const auto param = [&](std::size_t i) { return *Logo_Update_Param::FromBytes(Payload(service->sent[i])); };
    EXPECT_EQ(GetI32(service->sent[1], kHeaderSize), 1920);
    EXPECT_EQ(param(2).id, 1);
    EXPECT_EQ(param(2).operation, 1) << "the new channel has no layers: each is created again";
    EXPECT_EQ(param(2).visible, 0) << "the logo was hidden";
    EXPECT_EQ(param(2).attributes[FontAtrribute::kOffsetContentList], 0);
    EXPECT_EQ(param(3).id, 4);
    EXPECT_EQ(param(3).operation, 1);
    EXPECT_EQ(param(3).visible, 0) << "the failed hide is still wanted";
    EXPECT_EQ(param(3).attributes[FontAtrribute::kOffsetContentList], 1);
    // The crawl's list waits in the block for its replayed create.
    void* view = objects.lists.BeginRead();
    ASSERT_NE(view, nullptr);
    Obj_TimeControl replayed;
    ASSERT_TRUE(figmora::ReadContentListBlock(std::span(static_cast<const std::uint8_t*>(view), 2097152), replayed).Ok());
    EXPECT_EQ(replayed, list);
    EXPECT_EQ(ReadAnsiField(Payload(service->sent[4]).first(kCgPathBytes)), QStringLiteral("/cg/news.cg"));
    // The replay brought the crawl back hidden, and this last pack then shows it, so the new
    // command wins over the older hide.
    EXPECT_EQ(GetI32(service->sent[5], kHeaderSize + 4), 1);
}

TEST_F(RenderLink, RetriesEveryTwoSecondsWhileStartedAndDisconnected)
{
    // Start uses up the three scripted failures, so the attempt made by RetryConnect succeeds.
    // Calling it directly spares the test from waiting for the timer.
    service->startResults = {5, 5, 5};
    // Start returns 1 although no connection was made: it reports that the link is started, and
    // the retry takes care of the rest.
    ASSERT_EQ(link->Start(), 1);
    EXPECT_FALSE(link->IsConnected());
    EXPECT_TRUE(link->IsRetrying()) << "a service still starting is found later";
    link->RetryConnect();
    EXPECT_TRUE(link->IsConnected());
    EXPECT_FALSE(link->IsRetrying());
    link->Stop();
    EXPECT_FALSE(link->IsRetrying());
}

TEST_F(RenderLink, StartNeedsACardHandle)
{
    link->SetCard(&card, nullptr);
    EXPECT_EQ(link->Start(), 0);
    EXPECT_TRUE(service->events.empty()) << "nothing connects without a card";
}

TEST_F(RenderLink, ContentListsGoIntoTheBlockOnlyWhole)
{
    Obj_TimeControl list;
    EXPECT_EQ(link->WriteContentList(list), capsway::ContentListWrite::NoBlock) << "no channel yet";
    // Index 2 connects without sending a command of its own, which gives the link its channel and
    // with it the block.
    ASSERT_EQ(link->SendCommand(2), 0);

    list.AddItem({0, 1, 0, 1, 0, QStringLiteral("一")});
    ASSERT_EQ(link->WriteContentList(list), capsway::ContentListWrite::Written);
    // The update that was to carry it fails; the block still holds the unread list. The next
    // write takes it back and writes over it, rather than failing or leaving the old one.
    service->failTransfers = 1;
    link->LayerStaging().attributes[FontAtrribute::kOffsetContentList] = 1;
    EXPECT_NE(link->SendCommand(kCmdUpdateCgLogo), 0);
    ASSERT_EQ(link->SendCommand(2), 0);
    Obj_TimeControl second;
    second.AddItem({0, 1, 0, 1, 0, QStringLiteral("二")});
    // The reconnection's replay wrote the first list again: it too is taken back.
    ASSERT_EQ(link->WriteContentList(second), capsway::ContentListWrite::Written);
    void* view = objects.lists.BeginRead();
    ASSERT_NE(view, nullptr);
    Obj_TimeControl inBlock;
    ASSERT_TRUE(figmora::ReadContentListBlock(std::span(static_cast<const std::uint8_t*>(view), 2097152), inBlock).Ok());
    EXPECT_EQ(inBlock, second);
    objects.lists.EndRead(view);

    // A list beyond the block is refused whole.
    Obj_TimeControl huge;
    // Even at two bytes a character this is 2200000 bytes, more than the 2097152 of the block.
    huge.AddItem({0, 0, 0, 1, 0, QString(1100000, QChar(u'长'))});
    EXPECT_EQ(link->WriteContentList(huge), capsway::ContentListWrite::TooBig);
}

// Connects first, so the lone START in the codes shows that the update itself was held back, not
// that the connection failed.
TEST_F(RenderLink, AnUpdateFlaggedWithoutAListWrittenIsNotSent)
{
    ASSERT_EQ(link->SendCommand(2), 0);
    link->LayerStaging().attributes[FontAtrribute::kOffsetContentList] = 1;
    EXPECT_NE(link->SendCommand(kCmdUpdateCgLogo), 0);
    EXPECT_EQ(service->Codes(), (std::vector<int>{CG_SERVER_START})) << "the service would read a stale list";
}

TEST_F(RenderLink, APackagePathThatDoesNotFitIsRefused)
{
    // The field holds 260 bytes including the NUL, so 259 single-byte characters are the longest
    // path that fits. The limit counts encoded bytes, not characters.
    EXPECT_TRUE(link->SetPackagePath(QString(259, QChar('a'))));
    EXPECT_FALSE(link->SetPackagePath(QString(260, QChar('a'))));
    EXPECT_FALSE(link->SetPackagePath(QString(130, QChar(u'新'))));  // 260 bytes of GBK, no room for the NUL
}

}  // namespace
