// The frame pump on the software card with a stepped clock, fed by a producer in this process that
// does what the render service does: fills the rendered-page block, sets the read event, and waits
// for the back event.
#include "Capsway/link/CCaptionPump.h"
#include "LinkTestSupport.h"

#include "Corestead/card/CNVCard.h"
#include "CoresteadTest/RecordingCardLibrary.h"
#include "Vexmira/VexmiraTest.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <thread>

using namespace capsway_test;
using namespace std::chrono_literals;

namespace {

// Runs the caption frame pump against the software card, with a Producer standing in for the
// render service. Page writes a numbered, single-colour page into the shared block and sets the
// read event; the pump hands the page to the card and sets the back event, which Answered waits
// for. The card's clock moves only when Advance is called, so a test can hold the card on one
// frame and see whether the pump waits. The first page of a channel is answered but not aired, so
// most tests send one page to get past it. The tests with a recording card library check the exact
// calls instead of the picture.
constexpr unsigned kPlayoutVideo = 3;
constexpr unsigned kPlayoutAudio = 2;
// With four bytes per pixel a page is 720 x 576 x 4 = 1,658,880 bytes, the frame size the fixture
// starts with.
constexpr int kWidth = 720;
constexpr int kHeight = 576;

// Polls, because the pump works on its own thread and its effects show up at no fixed moment. The
// steady clock keeps the deadline unaffected by changes of the system time.
template <typename Predicate>
bool Eventually(Predicate predicate, std::chrono::milliseconds timeout = 10s)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!predicate()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(1ms);
    }
    return true;
}

// The service's side of one channel.
class Producer {
public:
    explicit Producer(const std::string& prefix, int channel = 0)
    {
        std::string error;
        // Auto-reset and not signalled at first: each Set lets one Wait through, so one wake
        // matches one page and one answer.
        read = platform::NamedEvent::Create(glyphhost::ReadEventName(prefix, channel), platform::ResetMode::Auto, false, error);
        back = platform::NamedEvent::Create(glyphhost::BackEventName(prefix, channel), platform::ResetMode::Auto, false, error);
        blockName = glyphhost::FrameBlockBaseName(prefix, channel).toStdString();
        // The size comes from the pump's own constant so both sides agree on the block. It has to
        // exist before the pump gets the channel and opens it by name.
        frames.Create(1, capsway::CCaptionPump::kFrameBlockBytes, blockName);
        pump = std::make_shared<capsway::CgPumpChannel>();
        pump->number = channel;
        // Opened by name instead of sharing the producer's objects, so the pump has its own
        // handles, as a client in another process would.
        pump->readEvent = std::shared_ptr<platform::NamedEvent>(platform::NamedEvent::Open(read->Name(), platform::ResetMode::Auto, error));
        pump->backEvent = std::shared_ptr<platform::NamedEvent>(platform::NamedEvent::Open(back->Name(), platform::ResetMode::Auto, error));
        pump->frameBlockName = blockName;
    }
    ~Producer()
    {
        // Takes the names away. A test's local producer goes before TearDown stops the pump, which
        // is why the channel and its events are held by shared_ptr.
        platform::NamedEvent::Remove(read->Name());
        platform::NamedEvent::Remove(back->Name());
    }

    // Writes page seq, every pixel `colour`, and wakes the client; false when the block is busy.
    bool Page(std::uint32_t seq, std::uint32_t colour)
    {
        void* view = frames.BeginWrite();
        if (!view)
            return false;
        auto* bytes = static_cast<std::uint8_t*>(view);
        std::memcpy(bytes, &seq, 4);
        // The page has a 16-byte head whose first four bytes are the sequence number; the pixels
        // follow the head.
        auto* pixels = reinterpret_cast<std::uint32_t*>(bytes + 16);
        std::fill(pixels, pixels + kWidth * kHeight, colour);
        // The block has to be released before the read event is set, otherwise the woken pump
        // could find it still held by the writer.
        frames.EndWrite(view);
        read->Set();
        return true;
    }
    // Uses up the answer, since the event resets itself. Call it once per page, or a left-over
    // answer would be taken for that of the next page.
    bool Answered(std::chrono::milliseconds wait = 10s) { return back->Wait(wait); }

    std::unique_ptr<platform::NamedEvent> read;
    std::unique_ptr<platform::NamedEvent> back;
    std::string blockName;
    wr_share_memory frames;
    std::shared_ptr<capsway::CgPumpChannel> pump;
};

class CaptionPump : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(VexmiraTest_Reset(), NV_OK);
        // With the stepped clock no frame passes by itself, so "not yet aired" lasts until a test
        // calls Advance.
        ASSERT_EQ(VexmiraTest_SetClockMode(NV_CLOCK_STEPPED), NV_OK);
        ASSERT_EQ(card.GetTotalCardInfo(), 0);
        unsigned mode = 0;
        ASSERT_EQ(card.GetVideoMode(&mode, 0, kPlayoutVideo), 0);
        void* handle = nullptr;
        ASSERT_EQ(card.OpenProgramChannel(playout::MakeProgramInfo(mode, 0, kPlayoutVideo, kPlayoutAudio), handle), 0);
        // Names the card before the pump is started, so these tests run paced from the start
        // unless they change the number.
        pump.SetCardNumber(0);
    }
    void TearDown() override
    {
        // The pump has to stop first, because its thread may still be using the program channel
        // that is closed next.
        pump.Stop();
        card.CloseProgramChannel(card.GetProgramChannelHandle());
        EXPECT_EQ(VexmiraTest_Reset(), NV_OK);
    }

    // Without a pixel buffer only the counters are fetched. With one, room is made for the largest
    // frame, 1920 x 1080 x 4 bytes, and it is zeroed so that pixels never written read as 0.
    NV_CAPTION_STATE CaptionState(std::vector<std::uint8_t>* pixels = nullptr)
    {
        NV_CAPTION_STATE state{};
        if (pixels)
            pixels->assign(std::size_t(1920) * 1080 * 4, 0);
        VexmiraTest_GetCaptionFrame(card.GetProgramChannelHandle(), pixels ? pixels->data() : nullptr,
                                    pixels ? std::uint32_t(pixels->size()) : 0, &state);
        return state;
    }
    // One pixel is enough to recognise a page, because Page fills the whole picture with one
    // colour.
    std::uint32_t FirstCaptionPixel()
    {
        std::vector<std::uint8_t> pixels;
        CaptionState(&pixels);
        std::uint32_t p = 0;
        std::memcpy(&p, pixels.data(), 4);
        return p;
    }
    // A failing ASSERT in this helper ends only the helper; the calling test is marked as failed
    // but runs on.
    void Advance() { ASSERT_EQ(VexmiraTest_AdvanceFrames(card.GetProgramChannelHandle(), 1), NV_OK); }

    std::string prefix = UniquePrefix("CapswayPump");
    CNVCard card;
    // The pump is built with this, the card and the log, so all three have to stay declared above
    // it: they are then constructed before it and destroyed after it.
    std::atomic<int> frameBytes{kWidth * kHeight * 4};
    LogLines log;
    capsway::CCaptionPump pump{&card, frameBytes, log.Fn()};
};

TEST_F(CaptionPump, AirsOnePagePerCardFrameAfterDroppingTheFirst)
{
    Producer producer(prefix);
    ASSERT_TRUE(pump.Start());
    pump.SetChannel(producer.pump);

    ASSERT_TRUE(producer.Page(1, 0xFF000001u));
    ASSERT_TRUE(producer.Answered()) << "the first page is taken and answered";
    EXPECT_EQ(CaptionState().nLatchedFrames, 0u) << "the block may hold an earlier client's page: not aired";

    // Each round airs two pages. For seq 2, page 2 is latched at once, page 102 waits in the block
    // until Advance, and the second Advance frees the card for page 3. The numbers jump back and
    // forth, but a jump does not keep a page off the air.
    for (std::uint32_t seq = 2; seq <= 6; ++seq) {
        const std::uint64_t latched = CaptionState().nLatchedFrames;
        ASSERT_TRUE(producer.Page(seq, 0xFF000000u | seq));
        ASSERT_TRUE(producer.Answered());
        ASSERT_TRUE(Eventually([&] { return CaptionState().nLatchedFrames == latched + 1; }));
        EXPECT_EQ(FirstCaptionPixel(), 0xFF000000u | seq);
        // The next page is already there, but the card has not aired this one yet: it waits.
        ASSERT_TRUE(producer.Page(seq + 100, 0xFF00FF00u));
        // Nothing signals that a page is being held back, so a short wait without an answer is the
        // evidence.
        EXPECT_FALSE(producer.Answered(50ms)) << "no page goes over one not yet aired";
        EXPECT_EQ(CaptionState().nLatchedFrames, latched + 1);
        Advance();
        // The frame went out: the waiting page is taken now (and is the next one to check).
        ASSERT_TRUE(producer.Answered());
        ASSERT_TRUE(Eventually([&] { return CaptionState().nLatchedFrames == latched + 2; }));
        Advance();
    }
    // Five rounds of two pages each make 10; page 1 is counted under firstDropped only.
    EXPECT_EQ(pump.Stats().aired, 10u);
    EXPECT_EQ(pump.Stats().firstDropped, 1u);
}

// The link's own order: it starts the pump, then learns the video mode and names the card. Until
// then pages go as they come; from the first page after it, one page per card frame. A pump that
// read the number once at its start stayed unpaced for good and aired every page the service
// could make, each step of a stepped card then showing the moving text many frames on.
TEST_F(CaptionPump, ACardNamedAfterTheStartPacesThePagesFromThenOn)
{
    // Takes back the card number given in SetUp, so the pump starts with no card named.
    pump.SetCardNumber(-1);
    Producer producer(prefix);
    ASSERT_TRUE(pump.Start());
    pump.SetChannel(producer.pump);
    ASSERT_TRUE(producer.Page(1, 1));
    ASSERT_TRUE(producer.Answered());
    ASSERT_TRUE(producer.Page(2, 0xFF000002u));
    ASSERT_TRUE(producer.Answered()) << "no card yet: the page goes as it comes";
    ASSERT_TRUE(Eventually([&] { return CaptionState().nLatchedFrames == 1; }));
    EXPECT_TRUE(log.Has(QStringLiteral(
        "I frame pump: no card frame event yet (no card named); pages go to the card as they come")));

    pump.SetCardNumber(0);
    // Page 2 went out without a frame to wait for, so page 3 is still taken at once. From page 4
    // on each one has to wait for an Advance.
    ASSERT_TRUE(producer.Page(3, 0xFF000003u));
    ASSERT_TRUE(producer.Answered());
    ASSERT_TRUE(Eventually([&] { return CaptionState().nLatchedFrames == 2; }));
    for (std::uint32_t seq = 4; seq <= 6; ++seq) {
        const std::uint64_t latched = CaptionState().nLatchedFrames;
        ASSERT_TRUE(producer.Page(seq, 0xFF000000u | seq));
        // The page before this one is still on the card, so this one must stay unanswered until
        // the Advance below.
        EXPECT_FALSE(producer.Answered(50ms)) << "page " << seq << " went over one the card has not aired";
        EXPECT_EQ(CaptionState().nLatchedFrames, latched);
        Advance();
        ASSERT_TRUE(producer.Answered());
        ASSERT_TRUE(Eventually([&] { return CaptionState().nLatchedFrames == latched + 1; }));
        EXPECT_EQ(FirstCaptionPixel(), 0xFF000000u | seq);
    }
    EXPECT_TRUE(log.Has(QStringLiteral("I frame pump: paced by the frames of card 0")));
}

TEST_F(CaptionPump, AWakeWithoutAPageIsNotAnswered)
{
    Producer producer(prefix);
    ASSERT_TRUE(pump.Start());
    pump.SetChannel(producer.pump);
    producer.read->Set();
    // Waits until the wake has really been handled; otherwise the missing answer below would prove
    // nothing.
    ASSERT_TRUE(Eventually([&] { return pump.Stats().idleWakes == 1; }));
    EXPECT_FALSE(producer.Answered(50ms)) << "the service's clock counts pages taken, not wakes";
}

TEST_F(CaptionPump, LogsAGapAndStillAirsThePage)
{
    Producer producer(prefix);
    ASSERT_TRUE(pump.Start());
    pump.SetChannel(producer.pump);
    // Page 6 is dropped as the first, page 7 airs, and page 9 follows with 8 missing: one gap,
    // reported as 7,9. Two latched frames are therefore pages 7 and 9.
    ASSERT_TRUE(producer.Page(6, 1));
    ASSERT_TRUE(producer.Answered());
    ASSERT_TRUE(producer.Page(7, 2));
    ASSERT_TRUE(producer.Answered());
    // Lets page 7 go out; without it the paced pump would hold page 9 back and the answer would
    // not come.
    Advance();
    ASSERT_TRUE(producer.Page(9, 0xFF000009u));
    ASSERT_TRUE(producer.Answered());
    ASSERT_TRUE(Eventually([&] { return CaptionState().nLatchedFrames == 2; }));
    EXPECT_EQ(FirstCaptionPixel(), 0xFF000009u);
    EXPECT_TRUE(log.Has(QStringLiteral("E 序号不连续：7,9")));
    EXPECT_EQ(pump.Stats().gaps, 1u);
}

TEST_F(CaptionPump, SequenceWrapIsNoGap)
{
    Producer producer(prefix);
    ASSERT_TRUE(pump.Start());
    pump.SetChannel(producer.pump);
    ASSERT_TRUE(producer.Page(1, 1));
    ASSERT_TRUE(producer.Answered());
    // The dropped page 1 is not used as a predecessor, or the jump to 0xFFFFFFFE would count as a
    // gap. After that 0xFFFFFFFF + 1 is 0 in 32 unsigned bits, so 0 is the expected next number.
    for (std::uint32_t seq : {0xFFFFFFFEu, 0xFFFFFFFFu, 0u, 1u}) {
        ASSERT_TRUE(producer.Page(seq, 5));
        ASSERT_TRUE(producer.Answered());
        Advance();
    }
    EXPECT_EQ(pump.Stats().gaps, 0u) << "sequence numbers are unsigned: the wrap is the next page";
}

TEST_F(CaptionPump, WithoutAnAcceptedSizeThePagesAreTakenAndTheCardStillTold)
{
    // A size of 0 stands for no accepted size: the card call is still made and latches a frame,
    // but with no bytes, so the pixel below stays 0.
    frameBytes = 0;
    Producer producer(prefix);
    ASSERT_TRUE(pump.Start());
    pump.SetChannel(producer.pump);
    ASSERT_TRUE(producer.Page(1, 7));
    ASSERT_TRUE(producer.Answered());
    ASSERT_TRUE(producer.Page(2, 0xFFFFFFFFu));
    ASSERT_TRUE(producer.Answered());
    ASSERT_TRUE(Eventually([&] { return CaptionState().nLatchedFrames == 1; }));
    EXPECT_EQ(FirstCaptionPixel(), 0u) << "nothing copied";
}

TEST_F(CaptionPump, FollowsANewChannelAndDropsItsFirstPage)
{
    Producer first(prefix, 0);
    Producer second(prefix, 3);
    ASSERT_TRUE(pump.Start());
    pump.SetChannel(first.pump);
    ASSERT_TRUE(first.Page(1, 1));
    ASSERT_TRUE(first.Answered());
    ASSERT_TRUE(first.Page(2, 2));
    ASSERT_TRUE(first.Answered());
    // Airs page 2 so that the card is free when page 51 arrives; page 50 is dropped and never
    // reaches it.
    Advance();
    pump.SetChannel(nullptr);  // the service went away
    pump.SetChannel(second.pump);
    ASSERT_TRUE(second.Page(50, 0xFF000050u));
    ASSERT_TRUE(second.Answered());
    ASSERT_TRUE(second.Page(51, 0xFF000051u));
    ASSERT_TRUE(second.Answered());
    ASSERT_TRUE(Eventually([&] { return CaptionState().nLatchedFrames == 2; }));
    EXPECT_EQ(FirstCaptionPixel(), 0xFF000051u);
    // Pages 1 and 50, one per channel. Pages 2 and 51 are the two latched frames, and the jump
    // between them is not a gap.
    EXPECT_EQ(pump.Stats().firstDropped, 2u);
    EXPECT_EQ(pump.Stats().gaps, 0u) << "a new channel's numbers start their own row";
}

TEST_F(CaptionPump, StopsWhileIdleWithOrWithoutAChannel)
{
    ASSERT_TRUE(pump.Start());
    pump.Stop();  // waiting for a channel
    EXPECT_FALSE(pump.IsRunning());
    Producer producer(prefix);
    // A stopped pump can be started again on the same object.
    ASSERT_TRUE(pump.Start());
    pump.SetChannel(producer.pump);
    ASSERT_TRUE(producer.Page(1, 1));
    ASSERT_TRUE(producer.Answered());
    ASSERT_TRUE(producer.Page(2, 2));
    ASSERT_TRUE(producer.Answered());
    // Page 2 was handed over and no frame has passed since, so Stop has to break a wait that the
    // stepped clock would never end.
    pump.Stop();  // waiting for the card's frame
    EXPECT_FALSE(pump.IsRunning());
}

TEST(CaptionPumpWithoutBuffer, GivesThePageBackAndAnswersWhenTheCardRefusesIt)
{
    auto library = std::make_shared<playout::fakes::RecordingCardLibrary>();
    library->SetDefaultResult(0);
    // Only the call that hands a page to the card fails; all other card calls return 0.
    library->SetResult("PLAY_UpdateOneCgFrameFrom", 5);
    CNVCard card(library);
    int marker = 0;
    // Any address other than null will do as a handle here, since the recording library has no
    // card behind it.
    card.SetProgramChannelHandle(&marker);
    std::atomic<int> bytes{kWidth * kHeight * 4};
    LogLines log;
    capsway::CCaptionPump pump(&card, bytes, log.Fn());
    Producer producer(UniquePrefix("CapswayPumpNoBuffer"));
    // No card number is set, so pages are not paced and the answers below need no Advance.
    ASSERT_TRUE(pump.Start());
    pump.SetChannel(producer.pump);
    ASSERT_TRUE(producer.Page(1, 1));
    ASSERT_TRUE(producer.Answered());
    ASSERT_TRUE(producer.Page(2, 2));
    ASSERT_TRUE(producer.Answered());
    ASSERT_TRUE(producer.Page(3, 3)) << "the block was given back";
    ASSERT_TRUE(producer.Answered());
    pump.Stop();
    EXPECT_EQ(library->CallCount("PLAY_UpdateOneCgFrameFrom"), 2u) << "the first page is never offered";
    EXPECT_EQ(library->CallCount("PLAY_UpdateOneCgFrame"), 0u);
    // Pages 2 and 3 were both refused. A refusal counts here and not under aired, and it must not
    // stop the answer or keep the block locked.
    EXPECT_EQ(pump.Stats().noBuffer, 2u);
    EXPECT_EQ(pump.Stats().aired, 0u);
}

// What the card is told to read from the block: the frame byte count, never more than the block
// holds after its 16-byte head nor the card's 1920 x 1080 x 4, never negative.
TEST(CaptionPumpByteCount, TheCardIsNeverAskedToReadPastTheBlockOrItsBuffer)
{
    struct Case {
        int frameBytes;
        std::int64_t told;
    };
    // The full frame is 1920 x 1080 x 4 = 8,294,400 bytes. A count of 8,294,416 or of twice the
    // frame is told as 8,294,400, smaller sizes pass unchanged, and -5 becomes 0.
    for (const Case c : {Case{0, 0}, Case{kWidth * kHeight * 4, kWidth * kHeight * 4}, Case{1920 * 1080 * 4, 1920 * 1080 * 4},
                         Case{1920 * 1080 * 4 + 16, 1920 * 1080 * 4}, Case{2 * 1920 * 1080 * 4, 1920 * 1080 * 4}, Case{-5, 0}}) {
        SCOPED_TRACE(c.frameBytes);
        auto library = std::make_shared<playout::fakes::RecordingCardLibrary>();
        library->SetDefaultResult(0);
        CNVCard card(library);
        int marker = 0;
        card.SetProgramChannelHandle(&marker);
        std::atomic<int> bytes{c.frameBytes};
        // A pump without a log function is allowed; this test has no use for the lines.
        capsway::CCaptionPump pump(&card, bytes, nullptr);
        Producer producer(UniquePrefix("CapswayPumpBytes"));
        ASSERT_TRUE(pump.Start());
        pump.SetChannel(producer.pump);
        ASSERT_TRUE(producer.Page(1, 1));
        ASSERT_TRUE(producer.Answered());
        ASSERT_TRUE(producer.Page(2, 2));
        ASSERT_TRUE(producer.Answered());
        // Stopping first means the pump thread adds no more calls while the list is read.
        pump.Stop();
        std::vector<playout::fakes::CardCall> updates;
        for (const auto& call : library->Calls())
            if (call.function == "PLAY_UpdateOneCgFrameFrom")
                updates.push_back(call);
        // Two pages give one call, because the first is dropped. The byte count is the second of
        // the three arguments.
        ASSERT_EQ(updates.size(), 1u);
        ASSERT_EQ(updates[0].args.size(), 3u);
        EXPECT_EQ(updates[0].args[1], playout::fakes::Num(c.told));
    }
}

TEST(CaptionPumpWithoutCard, EndsWithOneLine)
{
    auto library = std::make_shared<playout::fakes::RecordingCardLibrary>();
    // No program channel handle is set on this card, and the pump has to notice that.
    CNVCard card(library);
    std::atomic<int> bytes{0};
    LogLines log;
    capsway::CCaptionPump pump(&card, bytes, log.Fn());
    Producer producer(UniquePrefix("CapswayPumpNoCard"));
    ASSERT_TRUE(pump.Start());
    pump.SetChannel(producer.pump);
    // The very first page already leads to the error line, so the handle is checked before the
    // rule of dropping the first page can hide the problem. No answer is expected here.
    ASSERT_TRUE(producer.Page(1, 1));
    ASSERT_TRUE(Eventually([&] { return log.Has(QStringLiteral("E 板卡句柄为空")); }));
    pump.Stop();
}

}  // namespace

namespace {

// A frame byte count beyond the block and the card's buffer (a size never accepted, or a wrong one)
// copies no more than both hold: the sanitizer stops any byte past either.
TEST_F(CaptionPump, NeverCopiesPastTheBlockOrTheCardBuffer)
{
    // Twice the largest frame, 16,588,800 bytes. Unlike the byte count test above, this goes
    // through the software card, so the copy really takes place and page 2 still has to arrive.
    frameBytes = 2 * 1920 * 1080 * 4;
    Producer producer(prefix);
    ASSERT_TRUE(pump.Start());
    pump.SetChannel(producer.pump);
    ASSERT_TRUE(producer.Page(1, 1));
    ASSERT_TRUE(producer.Answered());
    ASSERT_TRUE(producer.Page(2, 0xFF000002u));
    ASSERT_TRUE(producer.Answered());
    ASSERT_TRUE(Eventually([&] { return CaptionState().nLatchedFrames == 1; }));
    EXPECT_EQ(FirstCaptionPixel(), 0xFF000002u);
}

}  // namespace
