// Clips leaving a deck are closed on the reaper's thread: never on the thread that let go of them
// (which holds the channel's lock, or is the frame clock), and never while an output frame still
// holds them (the delivery thread would then close it).
#include "playback/SourceReaper.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <thread>
#include <vector>

using vexmira::CSourceReaper;
using vexmira::IFrameSource;

namespace {

constexpr auto kLimit = std::chrono::seconds(30);  // bound for waits on the reaper; never reached

// A source whose close says on which thread it ran, and may be held up until the test lets it go.
class RecordingSource final : public IFrameSource {
public:
    RecordingSource(std::promise<std::thread::id>& closedOn, std::shared_future<void> mayClose)
        : m_closedOn(closedOn), m_mayClose(std::move(mayClose))
    {
    }
    ~RecordingSource() override
    {
        m_mayClose.wait_for(kLimit);  // a decoder that takes long to stop
        m_closedOn.set_value(std::this_thread::get_id());
    }
    void Cue(std::int64_t) override {}
    vexmira::DrawnPicture Draw(std::int64_t, vexmira::BgraImage&) override { return {}; }

private:
    std::promise<std::thread::id>& m_closedOn;
    std::shared_future<void> m_mayClose;
};

TEST(SourceReaper, ClosesOnItsOwnThreadWithoutKeepingTheCallerWaiting)
{
    std::promise<std::thread::id> closedOn;
    std::promise<void> mayClose;
    auto closed = closedOn.get_future();
    CSourceReaper reaper;
    std::shared_ptr<IFrameSource> source = std::make_shared<RecordingSource>(closedOn, mayClose.get_future().share());
    ASSERT_TRUE(reaper.Retire(source));
    EXPECT_EQ(source, nullptr) << "the reaper holds it now";
    // Retire came back while the close is still held up: the caller never waited for it.
    EXPECT_NE(closed.wait_for(std::chrono::seconds(0)), std::future_status::ready);
    mayClose.set_value();
    ASSERT_EQ(closed.wait_for(kLimit), std::future_status::ready);
    EXPECT_NE(closed.get(), std::this_thread::get_id());
}

TEST(SourceReaper, WaitsForTheLastOtherHolderAndStillClosesItItself)
{
    std::promise<std::thread::id> closedOn;
    std::promise<void> mayClose;
    mayClose.set_value();
    auto closed = closedOn.get_future();
    CSourceReaper reaper;
    std::shared_ptr<IFrameSource> source = std::make_shared<RecordingSource>(closedOn, mayClose.get_future().share());
    std::shared_ptr<IFrameSource> outputFrame = source;  // an output frame on its way to delivery
    ASSERT_TRUE(reaper.Retire(source));
    // The frame is delivered on another thread, which lets go of the clip: that thread must not be
    // the one that closes it.
    std::thread::id deliveryThread;
    std::thread delivery([&] {
        deliveryThread = std::this_thread::get_id();
        outputFrame.reset();
    });
    delivery.join();
    ASSERT_EQ(closed.wait_for(kLimit), std::future_status::ready);
    const std::thread::id closer = closed.get();
    EXPECT_NE(closer, deliveryThread);
    EXPECT_NE(closer, std::this_thread::get_id());
}

TEST(SourceReaper, AFullQueueLeavesTheSourceWithTheCaller)
{
    std::promise<void> mayClose;
    const auto gate = mayClose.get_future().share();
    std::vector<std::promise<std::thread::id>> closedOn(CSourceReaper::kCapacity + 1);
    std::vector<std::shared_ptr<IFrameSource>> heldElsewhere;  // keeps the reaper from closing any
    CSourceReaper reaper;
    for (std::size_t i = 0; i < CSourceReaper::kCapacity; ++i) {
        std::shared_ptr<IFrameSource> source = std::make_shared<RecordingSource>(closedOn[i], gate);
        heldElsewhere.push_back(source);
        ASSERT_TRUE(reaper.Retire(source)) << i;
    }
    std::shared_ptr<IFrameSource> extra = std::make_shared<RecordingSource>(closedOn.back(), gate);
    EXPECT_FALSE(reaper.Retire(extra));
    EXPECT_NE(extra, nullptr) << "left with the caller, not lost";
    mayClose.set_value();
    extra.reset();
    heldElsewhere.clear();  // the reaper closes the rest; its destructor lets go of any left
}

}  // namespace
