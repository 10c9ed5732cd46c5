/*
 * Runs the command dispatcher on built packs against a fake channel table and compares the reply
 * fields, the calls made and the log lines with what is expected. The fake table and its renderers
 * append to one shared call list, so a case fixes the order of steps across both. Most cases are
 * rows of a table fed to a single test body, which binds channel 2, builds the pack, stamps the
 * sender's key and dispatches once. Two further tests look at what a row cannot hold: the mosaic
 * table written over the payload and the font attributes handed to the renderer.
 */
#include "Glyphhost/CCgCommandDispatcher.h"
#include "Glyphhost/CgCommandPack.h"
#include "Glyphhost/Logo_Update_Param.h"

#include <gtest/gtest.h>

#include <future>
#include <string>
#include <vector>

using namespace glyphhost;
using ferrylink::GetI32;
using ferrylink::PutI32;

namespace {

// Both keys must be nonzero and differ from each other: a key of 0 reads as a free channel, and
// the refusal rows rest on 5 not matching 9.
constexpr std::int32_t kKey = 5;       // the connection the pack comes from
constexpr std::int32_t kOtherKey = 9;  // another client's connection

// Eight channels and their renderers, recording every call in one sequence. Each renderer call
// checks that the service lock is held, from another thread as a real rival would.
class FakeChannels final : public ICgChannelTable {
public:
    // Each renderer knows its channel number and puts it before the call, as in "2:ShowLogo 7 1",
    // so a command sent to the wrong channel's renderer shows up as a mismatch.
    class FakeRenderer final : public ICgPageRenderer {
    public:
        FakeRenderer(FakeChannels& owner, int channel) : m_owner(owner), m_channel(channel) {}
        void SetMaxPageSize(int w, int h) override { Record("SetMaxPageSize " + N(w) + " " + N(h)); }
        int StopCgScreen() override { return Record("StopCgScreen"); }
        int OpenCgFile(const QString& path) override { return Record("OpenCgFile " + path.toStdString()); }
        // This getter and GetOpenError bypass Record, so the open rows list just OpenCgFile and
        // these two reads do not count towards unlockedCalls.
        figmora::MosaicTable GetMosaicTable() const override { return m_owner.mosaics; }
        QString GetOpenError() const override { return m_owner.openError; }
        int StopCgFile() override { return Record("StopCgFile"); }
        int UpdateCGLogo(int id, int type, int op, int visible, QPoint pt, int fly, const QString& text,
                         const FontAtrribute& attr, const Logo_Ext_Param& ext) override
        {
            // The attributes are kept whole beside the recorded text, for the test that compares
            // them byte by byte after the dispatch.
            m_owner.lastAttributes = attr;
            return Record("UpdateCGLogo " + N(id) + " " + N(type) + " " + N(op) + " " + N(visible) + " " + N(pt.x()) +
                          "," + N(pt.y()) + " " + N(fly) + " '" + text.toStdString() + "' " + N(ext.startTime) + "-" +
                          N(ext.endTime));
        }
        int MoveLogo(int id, int kind) override { return Record("MoveLogo " + N(id) + " " + N(kind)); }
        int DeleteLogo(int id) override { return Record("DeleteLogo " + N(id)); }
        int ShowLogo(int id, int visible) override { return Record("ShowLogo " + N(id) + " " + N(visible)); }
        int ClearLogo() override { return Record("ClearLogo"); }

    private:
        static std::string N(int v) { return std::to_string(v); }
        int Record(const std::string& call)
        {
            // The probe needs its own thread because try_lock on a std::mutex the calling thread
            // already holds is undefined behaviour. get() waits for the answer, so the probe is
            // over before the call is recorded. A lock it did obtain is released at once;
            // otherwise the next command would block on it for good.
            const bool free = std::async(std::launch::async, [this] {
                                  const bool got = m_owner.lock.try_lock();
                                  if (got)
                                      m_owner.lock.unlock();
                                  return got;
                              }).get();
            // A missing lock is counted here and not asserted, so the command runs to its end and
            // the test body reports it along with the other differences.
            if (free)
                ++m_owner.unlockedCalls;
            m_owner.calls.push_back(std::to_string(m_channel) + ":" + call);
            // One preset code answers every recorded renderer call. The MoveLogo row sets it to 3
            // and expects 3 back as the reply status.
            return m_owner.result;
        }
        // The reference stays valid because the owner holds a std::mutex and so can be neither
        // copied nor moved.
        FakeChannels& m_owner;
        int m_channel;
    };

    FakeChannels()
    {
        // The index in the vector is the channel number, which Renderer relies on when it looks
        // one up.
        for (int i = 0; i < kCgChannelCount; ++i)
            renderers.emplace_back(std::make_unique<FakeRenderer>(*this, i));
    }

    // Binds the lowest free channel. In the Start row channel 0 holds key 9, so key 5 goes to
    // channel 1 and the reply value is 1.
    std::optional<int> AllocCgChannel(std::int32_t key) override
    {
        // Recorded before the search, so an attempt on a full table still leaves "alloc 5" in the
        // list although nothing is bound.
        calls.push_back("alloc " + std::to_string(key));
        for (int i = 0; i < kCgChannelCount; ++i)
            if (keys[i] == 0) {
                keys[i] = key;
                return i;
            }
        return std::nullopt;
    }
    void FreeCgChannel(int channel) override
    {
        calls.push_back("free " + std::to_string(channel));
        // Clearing the key is what makes the channel free again for both GetChannelKey and
        // AllocCgChannel.
        keys[channel] = 0;
    }
    // Lookups are not recorded, since the dispatcher may scan all channels for a key and the rows
    // would fill with noise. at() throws on a number outside the array, so a dispatcher that
    // looked up channel 8 or -1 before its range check would fail the test.
    std::int32_t GetChannelKey(int channel) const override { return keys.at(channel); }
    void SetBackEvent(int channel) override { calls.push_back("back " + std::to_string(channel)); }
    ICgPageRenderer& Renderer(int channel) override { return *renderers.at(channel); }
    void SetCanvasSize(int w, int h) override { calls.push_back("canvas " + std::to_string(w) + "x" + std::to_string(h)); }
    void SetClientPaced(int channel, bool paced) override
    {
        calls.push_back("paced " + std::to_string(channel) + " " + (paced ? "1" : "0"));
    }

    // Value-initialised to zeros, so all channels start out free.
    std::array<std::int32_t, kCgChannelCount> keys{};
    std::vector<std::unique_ptr<FakeRenderer>> renderers;
    std::vector<std::string> calls;
    int result = 0;
    int unlockedCalls = 0;
    figmora::MosaicTable mosaics;
    // Empty stands for a successful open; a row that sets it expects a second log line with this
    // reason.
    QString openError;
    FontAtrribute lastAttributes;
    // The same mutex is given to the dispatcher as its service lock, which is what lets Record see
    // whether the dispatcher holds it.
    std::mutex lock;
};

// Who holds channel 2 when the pack arrives from connection 5: the sender, connection 9 or nobody.
enum class Binding { Invalid = 0, Ours, Others, Free };

// One row of the table: how the world and the pack are set up, then what must come out. Rows are
// filled by position, so a new field belongs at the end with a default; one put in the middle
// would shift the values of the existing rows.
struct DispatchCase {
    const char* name;
    // Runs before the test stamps the key, so a key written here would be overwritten.
    std::function<void(_DATA_PACK_INFO&)> build;
    Binding binding;        // of the channel the pack names (channel 2 unless the case says)
    int rendererResult;
    // The field at 16 carries the channel on the way in and the value on the way out. Where the
    // dispatcher writes no reply, the number sent remains: Stop of channel 2 and the unknown code
    // both expect 2.
    std::int32_t value;     // reply value expected at 16
    std::int32_t status;    // reply status expected at 20
    // The exact sequence expected. An empty list says the command was turned away, or answered,
    // before it changed or drove anything.
    std::vector<std::string> calls;
    std::vector<std::string> logs;
    // Runs after channel 2 is bound and may override that binding, as the row with all channels
    // taken does by filling the keys with 9.
    std::function<void(FakeChannels&)> arrange = nullptr;
};

// A logo for the update rows. The fly range and the font attributes are left unset; the rows
// expect the former as the 0 after "10,20" in the recorded call.
Logo_Update_Param Logo(int id, int type)
{
    Logo_Update_Param p;
    p.id = id;
    p.type = type;
    p.operation = 1;
    p.visible = 1;
    p.x = 10;
    p.y = 20;
    p.SetText(QStringLiteral("Hi"));
    // The two times differ so that a swap on the way into Logo_Ext_Param would show: the rows
    // expect "3600-7200".
    p.startTime = 3600;
    p.endTime = 7200;
    return p;
}

// Holds no state; each case builds its own channels, dispatcher and pack in the test body, so no
// row depends on another.
class Dispatch : public ::testing::TestWithParam<DispatchCase> {};

TEST_P(Dispatch, RepliesLogsAndCallsAsTheTableSays)
{
    const DispatchCase& c = GetParam();
    FakeChannels channels;
    channels.result = c.rendererResult;
    // Gives 5 for Ours and 9 for Others; the remaining values give 0, a free channel.
    const std::int32_t bound = c.binding == Binding::Ours ? kKey : c.binding == Binding::Others ? kOtherKey : 0;
    channels.keys[2] = bound;
    if (c.arrange)
        c.arrange(channels);
    std::vector<std::string> logs;
    CCgCommandDispatcher dispatcher(channels, channels.lock,
                                    [&](const QString& text) { logs.push_back(text.toStdString()); });
    _DATA_PACK_INFO pack;
    c.build(pack);
    // Stamped after the build so that all rows come from connection 5, whichever builder made the
    // pack.
    PutI32(pack, kOffsetKey, kKey);
    // Copied after the last change to the pack, so a later difference can come from the dispatcher
    // alone.
    const _DATA_PACK_INFO sent = pack;

    dispatcher.OnCgCommand(pack);

    EXPECT_EQ(GetI32(pack, kOffsetChannel), c.value);
    EXPECT_EQ(GetI32(pack, kOffsetStatus), c.status);
    // Comparing whole vectors checks order and number as well as content: an extra wake, or a wake
    // after the renderer call, fails the row.
    EXPECT_EQ(channels.calls, c.calls);
    EXPECT_EQ(logs, c.logs);
    EXPECT_EQ(channels.unlockedCalls, 0) << "a renderer was called without the service lock";
    if (GetI32(pack, kOffsetCommand) != CG_SERVER_OPENCGFILE) {
        // The comparison starts behind the 24-byte header and runs to the end of the data area, so
        // it also catches writes beyond the pack's total length.
        EXPECT_TRUE(std::equal(pack.data.begin() + 24, pack.data.end(), sent.data.begin() + 24))
            << "only the open-package reply changes the payload";
    }
}

// Shows logo 7 on channel 2. Rows share it when they differ just in who holds the channel or in
// the renderer's result.
const auto kShow = [](auto& p) { BuildShowLogo(p, 2, 7, 1); };

// The lambda at the end turns each row's name into part of the test name, so names must be unique
// and hold no spaces or punctuation. The length rows sit on the edge: an update needs 24 header
// bytes plus 2224 of payload, 2248 in all, and 2247 is refused.
INSTANTIATE_TEST_SUITE_P(
    Commands, Dispatch,
    ::testing::Values(
        DispatchCase{"ShowLogo", kShow, Binding::Ours, 0, 0, 0,
                     {"back 2", "2:ShowLogo 7 1"}, {"Receive Command: CG_SERVER_SHOWLOGO, ID: 7"}},
        // The renderer's failure code is the status, the log line is the same.
        DispatchCase{"ShowLogoOfUnknownId", kShow, Binding::Ours, 1, 0, 1,
                     {"back 2", "2:ShowLogo 7 1"}, {"Receive Command: CG_SERVER_SHOWLOGO, ID: 7"}},
        DispatchCase{"ChannelAboveRange", [](auto& p) { BuildShowLogo(p, 8, 7, 1); }, Binding::Ours, 0, 0, 1, {},
                     {"CG channel number error! 8"}},
        DispatchCase{"NegativeChannel", [](auto& p) { BuildShowLogo(p, -1, 7, 1); }, Binding::Ours, 0, 0, 1, {},
                     {"CG channel number error! -1"}},
        // Mend: another client's channel is not ours to drive.
        DispatchCase{"AnotherClientsChannel", kShow, Binding::Others, 0, 0, 1, {},
                     {"Command 2504 refused: CG channel 2 is not bound to connection 5"}},
        // Mend: a client refused at start goes on with channel 0, which must not be served.
        DispatchCase{"FreeChannel", [](auto& p) { BuildShowLogo(p, 0, 7, 1); }, Binding::Ours, 0, 0, 1, {},
                     {"Command 2504 refused: CG channel 0 is not bound to connection 5"}},
        // The pack goes back unchanged; mend: the code and its sender are logged, not dropped unseen.
        DispatchCase{"UnknownCode", [](auto& p) { BuildShowLogo(p, 2, 7, 1); PutI32(p, kOffsetCommand, 9999); },
                     Binding::Ours, 0, 2, 0, {}, {"Unknown command 9999 on CG channel 2 from connection 5 ignored"}},
        DispatchCase{"UnknownCodeOutOfRange", [](auto& p) { BuildCommand(p, CG_SERVER_START, 9); PutI32(p, kOffsetCommand, 9999); },
                     Binding::Ours, 0, 0, 1, {}, {"CG channel number error! 9"}},
        DispatchCase{"Start", [](auto& p) { BuildCommand(p, CG_SERVER_START, 0); }, Binding::Free, 0, 1, 0,
                     {"alloc 5"}, {"Receive Command: CG_SERVER_START"},
                     [](FakeChannels& f) { f.keys[0] = kOtherKey; }},
        DispatchCase{"StartWithEveryChannelTaken", [](auto& p) { BuildCommand(p, CG_SERVER_START, 0); }, Binding::Others,
                     0, 0, 1, {"alloc 5"}, {"Receive Command: CG_SERVER_START"},
                     [](FakeChannels& f) { f.keys.fill(kOtherKey); }},
        // Mend: a second start answers the channel the connection holds; it binds no more.
        DispatchCase{"SecondStart", [](auto& p) { BuildCommand(p, CG_SERVER_START, 0); }, Binding::Ours, 0, 2, 0, {},
                     {"Receive Command: CG_SERVER_START"}},
        DispatchCase{"StartOutOfRange", [](auto& p) { BuildCommand(p, CG_SERVER_START, 9); }, Binding::Free, 0, 0, 1,
                     {}, {"CG channel number error! 9"}},
        // Stop writes no reply fields: the channel field stays as sent.
        DispatchCase{"Stop", [](auto& p) { BuildCommand(p, CG_SERVER_STOP, 2); }, Binding::Ours, 0, 2, 0,
                     {"free 2", "back 2"}, {"Receive Command: CG_SERVER_STOP"}},
        DispatchCase{"StopOfAnotherClientsChannel", [](auto& p) { BuildCommand(p, CG_SERVER_STOP, 2); }, Binding::Others,
                     0, 0, 1, {}, {"Command 2304 refused: CG channel 2 is not bound to connection 5"}},
        // Mend: the lost connection's own channel is freed and woken, not channel 0.
        DispatchCase{"NetworkLost", [](auto& p) { BuildCommand(p, NETWORK_LOST, 0); }, Binding::Ours, 0, 0, 0,
                     {"free 2", "back 2"}, {"Receive Command:  NETWORK_LOST"},
                     [](FakeChannels& f) { f.keys[0] = kOtherKey; }},
        DispatchCase{"NetworkLostOfAnUnboundKey", [](auto& p) { BuildCommand(p, NETWORK_LOST, 0); }, Binding::Others, 0,
                     0, 0, {}, {"Receive Command:  NETWORK_LOST"}},
        DispatchCase{"SetCgMode", [](auto& p) { BuildSetCgMode(p, 2, 1920, 1080); }, Binding::Ours, 0, 0, 0,
                     {"canvas 1920x1080", "back 2", "2:SetMaxPageSize 1920 1080", "paced 2 0"},
                     {"Receive Command: CG_SERVER_SETCGMODE m_nWidth = 1920,m_nHeight = 1080"}},
        // The 36-byte form: the client's answers pace the channel, set while its generator is stopped.
        DispatchCase{"SetCgModePacedByTheClient", [](auto& p) { BuildSetCgMode(p, 2, 1920, 1080, kCgPacingClient); },
                     Binding::Ours, 0, 0, 0, {"canvas 1920x1080", "back 2", "2:SetMaxPageSize 1920 1080", "paced 2 1"},
                     {"Receive Command: CG_SERVER_SETCGMODE m_nWidth = 1920,m_nHeight = 1080, paced by the client"}},
        // Only a pack long enough carries the field: a 32-byte pack with a 1 behind it keeps the service's clock.
        DispatchCase{"SetCgModeShortPackKeepsTheServiceClock",
                     [](auto& p) {
                         // Without a pacing argument the builder makes the short form, whose total
                         // length stops at 32.
                         BuildSetCgMode(p, 2, 1920, 1080);
                         // Offset 24 + 8 = 32 is the first byte past that length. The value there
                         // asks for client pacing, so the expected "paced 2 0" proves that the
                         // length decides and not the stray bytes.
                         PutI32(p, kHeaderSize + 8, kCgPacingClient);
                     },
                     Binding::Ours, 0, 0, 0, {"canvas 1920x1080", "back 2", "2:SetMaxPageSize 1920 1080", "paced 2 0"},
                     {"Receive Command: CG_SERVER_SETCGMODE m_nWidth = 1920,m_nHeight = 1080"}},
        // Mend: a canvas beyond the rendered-page block would overrun it.
        DispatchCase{"SetCgModeTooWide", [](auto& p) { BuildSetCgMode(p, 2, 1921, 1080); }, Binding::Ours, 0, 0, 1, {},
                     {"CG_SERVER_SETCGMODE refused: 1921 x 1080 is outside 1..1920 x 1..1080"}},
        DispatchCase{"SetCgModeTooHigh", [](auto& p) { BuildSetCgMode(p, 2, 720, 1081); }, Binding::Ours, 0, 0, 1, {},
                     {"CG_SERVER_SETCGMODE refused: 720 x 1081 is outside 1..1920 x 1..1080"}},
        DispatchCase{"SetCgModeEmpty", [](auto& p) { BuildSetCgMode(p, 2, 0, 576); }, Binding::Ours, 0, 0, 1, {},
                     {"CG_SERVER_SETCGMODE refused: 0 x 576 is outside 1..1920 x 1..1080"}},
        DispatchCase{"SetCgModeNegative", [](auto& p) { BuildSetCgMode(p, 2, -720, -576); }, Binding::Ours, 0, 0, 1, {},
                     {"CG_SERVER_SETCGMODE refused: -720 x -576 is outside 1..1920 x 1..1080"}},
        DispatchCase{"UpdateCgLogo", [](auto& p) { BuildUpdateCgLogo(p, 2, Logo(1, 4)); }, Binding::Ours, 0, 0, 0,
                     {"back 2", "2:UpdateCGLogo 1 4 1 1 10,20 0 'Hi' 3600-7200"},
                     {"Before - CG_SERVER_UPDATECGLOGO", "Receive Command: CG_SERVER_UPDATECGLOGO, ID: 1, Type: Picture"}},
        DispatchCase{"UpdateCgLogoOfANamelessType", [](auto& p) { BuildUpdateCgLogo(p, 2, Logo(3, 10)); }, Binding::Ours,
                     0, 0, 0, {"back 2", "2:UpdateCGLogo 3 10 1 1 10,20 0 'Hi' 3600-7200"},
                     {"Before - CG_SERVER_UPDATECGLOGO", "Receive Command: CG_SERVER_UPDATECGLOGO, ID: 3"}},
        DispatchCase{"UpdateCgLogoFails", [](auto& p) { BuildUpdateCgLogo(p, 2, Logo(1, 14)); }, Binding::Ours, 1, 0, 1,
                     {"back 2", "2:UpdateCGLogo 1 14 1 1 10,20 0 'Hi' 3600-7200"},
                     {"Before - CG_SERVER_UPDATECGLOGO", "Receive Command: CG_SERVER_UPDATECGLOGO - failed!!!"}},
        // Mend: a length short of the payload, or beyond the area, reaches no renderer.
        DispatchCase{"UpdateCgLogoShortOfItsPayload",
                     [](auto& p) { BuildUpdateCgLogo(p, 2, Logo(1, 4)); PutI32(p, kOffsetTotalLength, 2247); },
                     Binding::Ours, 0, 0, 1, {}, {"Command 2501 refused: total length 2247, the command needs 2248"}},
        DispatchCase{"LengthBeyondTheArea", [](auto& p) { BuildShowLogo(p, 2, 7, 1); PutI32(p, kOffsetTotalLength, 4113); },
                     Binding::Ours, 0, 0, 1, {}, {"Command 2504 refused: total length 4113, the command needs 32"}},
        DispatchCase{"LengthBelowTheHeader", [](auto& p) { BuildCommand(p, CG_SERVER_CLEARLOGO, 2); PutI32(p, kOffsetTotalLength, -1); },
                     Binding::Ours, 0, 0, 1, {}, {"Command 2505 refused: total length -1, the command needs 24"}},
        DispatchCase{"MoveLogo", [](auto& p) { BuildMoveLogo(p, 2, 6, 4); }, Binding::Ours, 3, 0, 3,
                     {"back 2", "2:MoveLogo 6 4"}, {"Receive Command: CG_SERVER_MOVELOGO, ID: 6"}},
        DispatchCase{"DeleteLogo", [](auto& p) { BuildDeleteLogo(p, 2, 101); }, Binding::Ours, 1, 0, 1,
                     {"back 2", "2:DeleteLogo 101"}, {"Receive Command: CG_SERVER_DELETELOGO, ID: 101"}},
        DispatchCase{"ClearLogo", [](auto& p) { BuildCommand(p, CG_SERVER_CLEARLOGO, 2); }, Binding::Ours, 0, 0, 0,
                     {"back 2", "2:ClearLogo"}, {"Receive Command: CG_SERVER_CLEARLOGO"}},
        DispatchCase{"ClearCgFile", [](auto& p) { BuildCommand(p, CG_SERVER_CLEARCGFILE, 2); }, Binding::Ours, 0, 0, 0,
                     {"back 2", "2:StopCgFile"}, {"Receive Command: CG_SERVER_CLEARCGFILE"}},
        DispatchCase{"ClearCgScreen", [](auto& p) { BuildCommand(p, CG_SERVER_CLEARCGSCREEN, 2); }, Binding::Ours, 4, 0,
                     4, {"back 2", "2:StopCgScreen"}, {"Receive Command: CG_SERVER_CLEARCGSCREEN"}},
        DispatchCase{"OpenCgFile", [](auto& p) { BuildOpenCgFile(p, 2, QString::fromUtf8("/cg/新闻.cg")); },
                     Binding::Ours, 0, 0, 0, {"back 2", "2:OpenCgFile /cg/新闻.cg"},
                     {"Receive Command: CG_SERVER_OPENCGFILE:\r\n/cg/新闻.cg"}},
        // The caption plug-in expects status 0 also for a package the renderer refused; mend: the
        // refusal and its reason reach the log, since the reply cannot tell.
        DispatchCase{"OpenCgFileRefused", [](auto& p) { BuildOpenCgFile(p, 2, QStringLiteral("/cg/huge.cg")); },
                     Binding::Ours, 0, 0, 0, {"back 2", "2:OpenCgFile /cg/huge.cg"},
                     {"Receive Command: CG_SERVER_OPENCGFILE:\r\n/cg/huge.cg",
                      "CG_SERVER_OPENCGFILE refused, the page is empty: the page holds more than 1000 objects"},
                     [](FakeChannels& f) { f.openError = QStringLiteral("the page holds more than 1000 objects"); }}),
    [](const auto& info) { return std::string(info.param.name); });

// The table reply is written over the path from byte 24 on, while the header keeps the length of
// the request. A client therefore has to read the table by its own size.
TEST(DispatchOpenCgFile, ReplacesThePayloadWithTheMosaicTableBeyondTheTotalLength)
{
    FakeChannels channels;
    channels.keys[1] = kKey;
    channels.mosaics.Add({10, 20, 30, 40, 8});
    channels.mosaics.Add({1, 2, 3, 4, 16});
    // A null log function is allowed; the dispatcher tests it before each call.
    CCgCommandDispatcher dispatcher(channels, channels.lock, nullptr);
    _DATA_PACK_INFO pack;
    BuildOpenCgFile(pack, 1, QStringLiteral("/cg/a.cg"));
    PutI32(pack, kOffsetKey, kKey);
    dispatcher.OnCgCommand(pack);
    // The 24-byte header plus the 260 payload bytes of the request, the same as before the
    // dispatch.
    EXPECT_EQ(GetI32(pack, kOffsetTotalLength), 284) << "the total length is not updated";
    const auto table = channels.mosaics.ToBytes();
    EXPECT_TRUE(std::equal(table.begin(), table.end(), pack.data.begin() + 24));
    figmora::MosaicTable read;
    // Reads the reply back as a client would. ASSERT stops here on a failed read, so the count
    // below is not taken from a half-filled table.
    ASSERT_TRUE(figmora::MosaicTable::FromBytes(std::span(pack.data).subspan(24), read));
    EXPECT_EQ(read.m_nMosaicCount, 2);
}

// Logo() sets no attributes, so the pack carries them as zeros, and the dispatcher must hand on
// the defaults that Attributes() puts in their place.
TEST(DispatchUpdateCgLogo, AllZeroAttributesReachTheRendererAsTheDefaults)
{
    FakeChannels channels;
    channels.keys[0] = kKey;
    CCgCommandDispatcher dispatcher(channels, channels.lock, nullptr);
    _DATA_PACK_INFO pack;
    BuildUpdateCgLogo(pack, 0, Logo(1, 8));
    PutI32(pack, kOffsetKey, kKey);
    dispatcher.OnCgCommand(pack);
    FontAtrribute defaults;
    defaults.SetDefault();
    EXPECT_EQ(channels.lastAttributes.ToBytes(), defaults.ToBytes());
    // Literal values, because the comparison above would still hold if SetDefault itself changed.
    EXPECT_EQ(channels.lastAttributes.edgeWidth, 3);
    EXPECT_EQ(channels.lastAttributes.textColor, 0x645E24u);
}

}  // namespace
