/*
 * Checks how shared-memory blocks are handed between a producer and a consumer through
 * wr_share_memory, within one process, between threads and across fork. A block moves in a cycle:
 * BeginWrite takes a free one, EndWrite marks it filled, BeginRead takes the filled one and
 * EndRead frees it again, with null meaning "not now". Two named events per block carry that
 * state, "_write" for filled and "_read" for free. Each test builds its names through TestBase,
 * declared ahead of the sets so that its cleanup runs after theirs. The parameterized cases cover
 * naming, refusal and cleanup, and the three tests at the end cover racing writers, a forked peer
 * and a killed creator.
 */
#include "Figmora/wr_share_memory.h"

#include <PlatformOs/NamedEvent.h>
#include <PlatformOs/SharedMemory.h>

#include <gtest/gtest.h>

#include <atomic>
#include <barrier>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

using platform::NamedEvent;
using platform::ResetMode;
using platform::SharedMemory;
using namespace std::chrono_literals;

namespace {

constexpr int kSize = 64 * 1024;

// A base name with this process's id, as the caption sets are named ("CgGenerate_Buffer#Name0");
// every name a set may make under it is removed when the test ends, whatever happened.
class TestBase {
public:
    // The process id keeps parallel runs of the binary apart, and the suffix keeps the tests
    // within one run apart.
    explicit TestBase(const std::string& what)
        : m_base("CgTest_Buffer#" + std::to_string(::getpid()) + "_" + what)
    {
    }
    ~TestBase()
    {
        // Covers block indices 0 to 3 with three names each, so a test that makes more than four
        // blocks must raise this bound. Most of these names are normally gone by now, so the
        // results of Remove are not looked at.
        for (int i = 0; i < 4; ++i) {
            const std::string block = wr_share_memory::BlockName(m_base, i);
            SharedMemory::Remove(block);
            SharedMemory::Remove(block + "_write");
            SharedMemory::Remove(block + "_read");
        }
    }
    const std::string& operator*() const { return m_base; }
    std::string Block(int i) const { return wr_share_memory::BlockName(m_base, i); }

private:
    std::string m_base;
};

// Gives 0 when the object does not exist, so comparing with 0600 checks both existence and
// permissions. It relies on Linux showing POSIX shared memory under /dev/shm.
mode_t ModeOf(const std::string& name)
{
    struct stat st {};
    if (::stat(("/dev/shm/" + name).c_str(), &st) != 0)
        return 0;
    // The mask drops the file type bits and keeps the permissions with setuid, setgid and sticky.
    return st.st_mode & 07777;
}

// False means either "not set" or "could not be opened"; a caller that must tell them apart has to
// check existence as well.
bool EventSet(const std::string& name)
{
    std::string error;
    auto event = NamedEvent::Open(name, ResetMode::Manual, error);
    return event && event->IsSet();
}

// Makes an object without going through the classes under test, so a case can set up sizes and
// modes they would not produce themselves.
void MakeRaw(const std::string& name, std::size_t size, mode_t mode)
{
    // O_EXCL makes the helper fail on a name that is already there instead of reusing an object
    // with another size or mode.
    const int fd = ::shm_open(("/" + name).c_str(), O_RDWR | O_CREAT | O_EXCL, 0600);
    ASSERT_GE(fd, 0) << name << ": " << std::strerror(errno);
    ASSERT_EQ(::ftruncate(fd, off_t(size)), 0);
    // The mode given to shm_open is cut by the umask, for example 0666 becomes 0644 under 022;
    // fchmod sets it exactly.
    ASSERT_EQ(::fchmod(fd, mode), 0);
    ::close(fd);
}

// Polls a transfer call the way the renderer does, but with a deadline instead of a count.
template <class F>
void* PollFor(F&& take, std::chrono::milliseconds limit = 10s)
{
    // The steady clock keeps the limit right when the wall clock is changed during the wait.
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
        if (void* view = take())
            return view;
        std::this_thread::sleep_for(50us);
    }
    return nullptr;
}

// The name serves both as the test's suffix and as part of its shared-memory names, so it must be
// unique in the list and use only characters gtest accepts.
struct EdgeCase {
    const char* name;
    std::function<void(const TestBase&)> run;
};

class WrShareMemoryEdges : public ::testing::TestWithParam<EdgeCase> {};

TEST_P(WrShareMemoryEdges, Behaves)
{
    const TestBase base(GetParam().name);
    GetParam().run(base);
}

INSTANTIATE_TEST_SUITE_P(Part, WrShareMemoryEdges, ::testing::Values(
    EdgeCase{"NamesAndInitialStates", [](const TestBase& base) {
        {
            // The inner scope destroys the creator before the names are looked up again below.
            wr_share_memory set;
            ASSERT_TRUE(set.Create(1, kSize, *base));
            EXPECT_EQ(set.GetBlockCount(), 1);
            EXPECT_EQ(set.GetSize(), kSize);
            for (const std::string name : {base.Block(0), base.Block(0) + "_write", base.Block(0) + "_read"})
                EXPECT_EQ(ModeOf(name), 0600u) << name << " exists, owner-only";
            EXPECT_FALSE(EventSet(base.Block(0) + "_write")) << "created not filled";
            EXPECT_TRUE(EventSet(base.Block(0) + "_read")) << "created free";
        }
        for (const std::string name : {base.Block(0), base.Block(0) + "_write", base.Block(0) + "_read"})
            EXPECT_FALSE(SharedMemory::Exists(name)) << name << " left behind by the creator";
    }},
    EdgeCase{"SecondBeginWriteNullUntilEndRead", [](const TestBase& base) {
        wr_share_memory set;
        ASSERT_TRUE(set.Create(1, kSize, *base));
        void* view = set.BeginWrite();
        ASSERT_NE(view, nullptr);
        // With a single block, the writer's own hold is enough to make a second take fail.
        EXPECT_EQ(set.BeginWrite(), nullptr);
        set.EndWrite(view);
        EXPECT_EQ(set.BeginWrite(), nullptr) << "filled is not free";
        EXPECT_EQ(set.BeginRead(), view);
        EXPECT_EQ(set.BeginWrite(), nullptr) << "being read is not free";
        set.EndRead(view);
        // The same address comes back because the set has one block and keeps it mapped through
        // the whole cycle.
        EXPECT_EQ(set.BeginWrite(), view);
    }},
    EdgeCase{"BeginReadBeforeEndWriteNull", [](const TestBase& base) {
        wr_share_memory set;
        ASSERT_TRUE(set.Create(1, kSize, *base));
        EXPECT_EQ(set.BeginRead(), nullptr);
        void* view = set.BeginWrite();
        ASSERT_NE(view, nullptr);
        EXPECT_EQ(set.BeginRead(), nullptr);
        set.EndWrite(nullptr);                    // unknown views change nothing
        // This address lies inside the block but is not its start, so it must not count as the
        // view handed out.
        set.EndWrite(static_cast<char*>(view) + 1);
        EXPECT_EQ(set.BeginRead(), nullptr);
        set.EndWrite(view);
        EXPECT_EQ(set.BeginRead(), view);
    }},
    EdgeCase{"HeldNameFailsAndKeepsTheHeldBlock", [](const TestBase& base) {
        wr_share_memory set;
        ASSERT_TRUE(set.Create(1, kSize, *base));
        EXPECT_FALSE(set.Create(1, kSize, *base));
        // Block 1 is free here while block 0 is held, so a refusal must cover the whole request
        // and not just the clashing part.
        EXPECT_FALSE(set.Create(2, kSize, *base));
        EXPECT_EQ(set.GetBlockCount(), 1);
        EXPECT_TRUE(SharedMemory::Exists(base.Block(0))) << "a refused Create must not remove the held block";
        EXPECT_FALSE(SharedMemory::Exists(base.Block(1))) << "nor leave one it made";
        EXPECT_NE(set.BeginWrite(), nullptr);
    }},
    EdgeCase{"OpenMissingIsFalseWithAnEmptyMap", [](const TestBase& base) {
        wr_share_memory set;
        EXPECT_FALSE(set.Open(*base, 1, kSize));
        EXPECT_EQ(set.GetBlockCount(), 0);
        EXPECT_EQ(set.GetSize(), 0);
        EXPECT_EQ(set.BeginWrite(), nullptr);
        EXPECT_EQ(set.BeginRead(), nullptr);
    }},
    EdgeCase{"CloseOnAnEmptyObject", [](const TestBase&) {
        wr_share_memory set;
        set.Close();
        set.Close();
        EXPECT_EQ(set.GetBlockCount(), 0);
    }},
    // Open once reported only the last block tried; every requested block must be there.
    EdgeCase{"OpenIsTrueOnlyWhenEveryBlockOpened", [](const TestBase& base) {
        wr_share_memory creator;
        ASSERT_TRUE(creator.Create(1, kSize, *base));
        wr_share_memory opener;
        EXPECT_FALSE(opener.Open(*base, 2, kSize));
        EXPECT_EQ(opener.GetBlockCount(), 1) << "the block that did open is kept";
        wr_share_memory again;
        EXPECT_TRUE(again.Open(*base, 1, kSize));
        EXPECT_TRUE(again.Open(*base, 1, kSize)) << "blocks already held count as opened";
        EXPECT_EQ(again.GetBlockCount(), 1);
    }},
    // Open once kept a block whose events were missing; a transfer then touched a null event.
    EdgeCase{"OpenWithoutAnEventKeepsNothing", [](const TestBase& base) {
        wr_share_memory creator;
        ASSERT_TRUE(creator.Create(1, kSize, *base));
        // The creator still holds its block; only the name an opener needs for the second event is
        // gone.
        ASSERT_TRUE(SharedMemory::Remove(base.Block(0) + "_read"));
        wr_share_memory opener;
        EXPECT_FALSE(opener.Open(*base, 1, kSize));
        EXPECT_EQ(opener.GetBlockCount(), 0);
        EXPECT_EQ(opener.BeginWrite(), nullptr);
    }},
    // A block shorter than asked would raise SIGBUS on the first access past its end.
    EdgeCase{"OpenOfAShorterBlockFails", [](const TestBase& base) {
        wr_share_memory creator;
        ASSERT_TRUE(creator.Create(1, 100, *base));
        wr_share_memory opener;
        EXPECT_FALSE(opener.Open(*base, 1, kSize));
        EXPECT_EQ(opener.GetBlockCount(), 0);
        // The refused Open left nothing behind in the object, so the same one can open with the
        // size the block really has.
        EXPECT_TRUE(opener.Open(*base, 1, 100));
    }},
    // What another local user could write must never be taken as ours.
    EdgeCase{"OpenAndCreateRefuseAWorldWritableBlock", [](const TestBase& base) {
        // Both events are made owner-only, which leaves the block's 0666 as the one mode open to
        // others.
        MakeRaw(base.Block(0), kSize, 0666);
        MakeRaw(base.Block(0) + "_write", 4, 0600);
        MakeRaw(base.Block(0) + "_read", 4, 0600);
        wr_share_memory opener;
        EXPECT_FALSE(opener.Open(*base, 1, kSize));
        EXPECT_EQ(opener.GetBlockCount(), 0);
        wr_share_memory creator;
        EXPECT_FALSE(creator.Create(1, kSize, *base));
        EXPECT_EQ(ModeOf(base.Block(0)), 0666u) << "refused, not silently replaced";
    }},
    // A failed Create once left its blocks in place, locking the channel out for good.
    EdgeCase{"FailedCreateRemovesWhatItMadeSoARetryWorks", [](const TestBase& base) {
        // Block 0 has nothing in its way, so the failure at block 1 shows whether the rest of the
        // set is undone.
        MakeRaw(base.Block(1) + "_read", 4, 0666);  // block 1 cannot be made
        wr_share_memory set;
        EXPECT_FALSE(set.Create(2, kSize, *base));
        EXPECT_EQ(set.GetBlockCount(), 0);
        EXPECT_FALSE(SharedMemory::Exists(base.Block(0)));
        EXPECT_FALSE(SharedMemory::Exists(base.Block(0) + "_read"));
        EXPECT_FALSE(SharedMemory::Exists(base.Block(1))) << "nor the failing block's own names";
        ASSERT_TRUE(SharedMemory::Remove(base.Block(1) + "_read"));
        EXPECT_TRUE(set.Create(2, kSize, *base));
        EXPECT_EQ(set.GetBlockCount(), 2);
    }},
    EdgeCase{"OpenerOnlyUnmaps", [](const TestBase& base) {
        wr_share_memory creator;
        ASSERT_TRUE(creator.Create(1, kSize, *base));
        {
            // The opener ends with this scope while the creator lives on, so names missing
            // afterwards would be the opener's doing.
            wr_share_memory opener;
            ASSERT_TRUE(opener.Open(*base, 1, kSize));
        }
        EXPECT_TRUE(SharedMemory::Exists(base.Block(0)));
        EXPECT_TRUE(SharedMemory::Exists(base.Block(0) + "_read"));
        creator.Close();
        EXPECT_FALSE(SharedMemory::Exists(base.Block(0)));
        EXPECT_FALSE(SharedMemory::Exists(base.Block(0) + "_write"));
    }}),
    [](const ::testing::TestParamInfo<EdgeCase>& info) { return std::string(info.param.name); });

// Two producers, each with its own object on the same block, as two processes would be: one
// exchange per take means at most one of them ever gets the block.
TEST(WrShareMemory, RacingWritersNeverBothWin)
{
    const TestBase base("race");
    wr_share_memory creator;
    ASSERT_TRUE(creator.Create(1, kSize, *base));
    // Views belong to the object that returned them: each mapping may have its own address, so a
    // block is ended through the same object that took it.
    wr_share_memory a, b;
    ASSERT_TRUE(a.Open(*base, 1, kSize));
    ASSERT_TRUE(b.Open(*base, 1, kSize));

    constexpr int kRounds = 5000;
    std::atomic<void*> taken[2] = {nullptr, nullptr};
    int both = 0, none = 0;
    // Three parties: the two writers and this thread, which meet twice per round.
    std::barrier sync(3);
    auto writer = [&](wr_share_memory& set, int who) {
        for (int i = 0; i < kRounds; ++i) {
            // The first meeting releases both writers at the same moment to make the takes
            // collide; the second publishes both results.
            sync.arrive_and_wait();
            taken[who] = set.BeginWrite();
            sync.arrive_and_wait();
        }
    };
    // std::thread copies its arguments, so std::ref is needed for the writers to work on a and b
    // themselves.
    std::thread ta(writer, std::ref(a), 0), tb(writer, std::ref(b), 1);
    for (int i = 0; i < kRounds; ++i) {
        sync.arrive_and_wait();
        // From here until the next round's first meeting the writers are parked at the barrier, so
        // this thread can use a and b without racing them.
        sync.arrive_and_wait();
        void* const viewA = taken[0].exchange(nullptr);
        void* const viewB = taken[1].exchange(nullptr);
        both += viewA && viewB;
        none += !viewA && !viewB;
        // The winner hands the block over and the consumer frees it for the next round.
        if (viewA)
            a.EndWrite(viewA);
        else if (viewB)
            b.EndWrite(viewB);
        // Without this release the block would stay filled, both takes would fail in the next
        // round and none would grow.
        if (void* view = creator.BeginRead())
            creator.EndRead(view);
    }
    ta.join();
    tb.join();
    // Zero here shows the take is exclusive; zero in none shows that a free block is never refused
    // to both writers.
    EXPECT_EQ(both, 0);
    EXPECT_EQ(none, 0);
}

// Writes the sequence into bytes 0 to 3, leaves 4 to 15 alone and derives the rest from index and
// sequence. For i = 16 and sequence 1000: 2096 + 7000 = 9096, shifted right by 3 is 1137, stored
// as 113. The size must be at least 4.
void FillPattern(unsigned char* view, std::int32_t sequence, std::size_t size)
{
    std::memcpy(view, &sequence, sizeof sequence);
    for (std::size_t i = 16; i < size; ++i)
        view[i] = static_cast<unsigned char>((i * 131u + std::uint32_t(sequence) * 7u) >> 3);
}

// Must use the same formula as FillPattern. The sequence is compared first, so a stale frame fails
// without a scan; a torn one fails at its first differing byte.
bool CheckPattern(const unsigned char* view, std::int32_t sequence, std::size_t size)
{
    std::int32_t got = 0;
    std::memcpy(&got, view, sizeof got);
    if (got != sequence)
        return false;
    for (std::size_t i = 16; i < size; ++i)
        if (view[i] != static_cast<unsigned char>((i * 131u + std::uint32_t(sequence) * 7u) >> 3))
            return false;
    return true;
}

TEST(WrShareMemory, ForkedPeerTransfersBothWays)
{
    // One set per direction, since a block carries data from its writer to its reader and the
    // reply needs a path of its own.
    const TestBase down("down"), up("up");
    constexpr int kFrames = 100;
    wr_share_memory toChild, fromChild;
    // Both sets are created before the fork, so their names exist by the time the child opens
    // them.
    ASSERT_TRUE(toChild.Create(1, kSize, *down));
    ASSERT_TRUE(fromChild.Create(1, kSize, *up));

    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The child opens the sets by name, as the caption plug-in does; it leaves by _exit so the
        // inherited creator objects never remove the parent's names.
        wr_share_memory in, out;
        // Failures in the child are reported through distinct exit codes, 2 to 5, which the parent
        // checks at the end.
        if (!in.Open(*down, 1, kSize) || !out.Open(*up, 1, kSize))
            ::_exit(2);
        for (int seq = 0; seq < kFrames; ++seq) {
            auto* view = static_cast<unsigned char*>(PollFor([&] { return in.BeginRead(); }));
            if (!view)
                ::_exit(3);
            if (!CheckPattern(view, seq, kSize))
                ::_exit(4);
            // Freed before the reply goes out, so the parent finds the block free when it starts
            // the next frame.
            in.EndRead(view);
            auto* reply = static_cast<unsigned char*>(PollFor([&] { return out.BeginWrite(); }));
            if (!reply)
                ::_exit(5);
            // Replies carry 1000 to 1099 and frames 0 to 99, so data from the wrong direction
            // cannot pass the check.
            FillPattern(reply, 1000 + seq, kSize);
            out.EndWrite(reply);
        }
        ::_exit(0);
    }
    // Runs in lockstep: the next frame is written only after the reply to this one was read.
    for (int seq = 0; seq < kFrames; ++seq) {
        auto* view = static_cast<unsigned char*>(PollFor([&] { return toChild.BeginWrite(); }));
        ASSERT_NE(view, nullptr) << "frame " << seq;
        FillPattern(view, seq, kSize);
        toChild.EndWrite(view);
        auto* reply = static_cast<unsigned char*>(PollFor([&] { return fromChild.BeginRead(); }));
        ASSERT_NE(reply, nullptr) << "reply " << seq;
        EXPECT_TRUE(CheckPattern(reply, 1000 + seq, kSize)) << "reply " << seq;
        fromChild.EndRead(reply);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // The exit code has a meaning only if the child exited by itself and was not ended by a
    // signal.
    EXPECT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST(WrShareMemory, CreateTakesOverFromAKilledCreator)
{
    const TestBase base("killed");
    int ready[2];
    // The pipe tells the parent when the child holds the block, which avoids guessing with a
    // sleep.
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::close(ready[0]);
        wr_share_memory set;
        if (!set.Create(1, kSize, *base))
            ::_exit(2);
        auto* view = static_cast<unsigned char*>(set.BeginWrite());  // killed while holding the block
        if (!view)
            ::_exit(3);
        // Marks the whole block, up to the last byte, which is read back after the takeover.
        std::memset(view, 0xC3, kSize);
        const char byte = 1;
        // Sent after the take and the fill, so receiving it proves that both are done.
        if (::write(ready[1], &byte, 1) != 1)
            ::_exit(4);
        for (;;)
            ::pause();
    }
    ::close(ready[1]);
    char byte = 0;
    // If the child exits early, read returns 0 instead of blocking, because the parent has closed
    // its own copy of the write end.
    const bool childReady = ::read(ready[0], &byte, 1) == 1;
    ::close(ready[0]);
    ::kill(child, SIGKILL);
    int status = 0;
    // The child is reaped before the readiness check, so a failed start does not leave a process
    // behind.
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(childReady);
    // SIGKILL cannot be handled, so no destructor ran in the child; an early _exit would fail
    // here.
    ASSERT_TRUE(WIFSIGNALED(status));
    ASSERT_TRUE(SharedMemory::Exists(base.Block(0))) << "a killed creator leaves its names";
    EXPECT_FALSE(EventSet(base.Block(0) + "_read")) << "and its block taken";

    {
        wr_share_memory set;
        // The names still exist, yet Create must succeed, unlike in the held-name case where the
        // creator is alive.
        ASSERT_TRUE(set.Create(1, kSize, *base));
        EXPECT_EQ(set.BeginRead(), nullptr) << "a taken-over block is not filled";
        auto* view = static_cast<unsigned char*>(set.BeginWrite());
        ASSERT_NE(view, nullptr) << "a taken-over block is free";
        // A newly made object would read as zero here, so 0xC3 shows it is the child's memory.
        EXPECT_EQ(view[kSize - 1], 0xC3) << "taking over attaches to the object left behind";
    }
    // The set that took over acts as creator and removes the names when it is destroyed.
    EXPECT_FALSE(SharedMemory::Exists(base.Block(0)));
}

}  // namespace
