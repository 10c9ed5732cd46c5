/*
 * Exercises shared memory and named events through real system objects. The memory tests make an
 * object with Create or directly with shm_open, then check its origin, mode and contents, or the
 * refusal and its message. The event tests put several handles on one name, race two takers for
 * one signal and let a forked child answer its parent. Tests that make objects declare a Names
 * object first: locals are destroyed in reverse order, so the handles go before the names are
 * removed.
 */
#include "PlatformOs/NamedEvent.h"
#include "PlatformOs/SharedMemory.h"

#include <gtest/gtest.h>

#include <atomic>
#include <barrier>
#include <cstring>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace platform;
using namespace std::chrono_literals;

namespace {

// Every name carries the process id, so parallel shards never meet, and is removed at the end
// of the test whatever happened.
class Names {
public:
    // Records the name before anything is made under it, so the destructor also covers a test that
    // stops at a failed ASSERT. Names handed to events are removed through SharedMemory::Remove
    // too.
    std::string operator()(const std::string& what)
    {
        std::string name = "airvane_test_" + std::to_string(::getpid()) + "_" + what;
        m_names.push_back(name);
        return name;
    }
    ~Names()
    {
        for (const auto& name : m_names)
            SharedMemory::Remove(name);
    }

private:
    std::vector<std::string> m_names;
};

// Reads the mode from the file behind the object; the mask drops the file type and leaves the
// permission bits. A failed stat is reported and yields 0 from the zeroed struct.
mode_t ModeOf(const std::string& name)
{
    struct stat st {};
    EXPECT_EQ(::stat(("/dev/shm/" + name).c_str(), &st), 0) << name;
    return st.st_mode & 07777;
}

// An object made the way a careless or hostile process would, outside our layer.
void MakeRaw(const std::string& name, std::size_t size, mode_t mode)
{
    // O_EXCL makes a name already in use fail here instead of quietly reusing an object of unknown
    // size and mode.
    const int fd = ::shm_open(("/" + name).c_str(), O_RDWR | O_CREAT | O_EXCL, 0600);
    ASSERT_GE(fd, 0) << std::strerror(errno);
    ASSERT_EQ(::ftruncate(fd, off_t(size)), 0);
    // The mode is set afterwards because shm_open applies the umask: under 022 a requested 0666
    // would end up as 0644.
    ASSERT_EQ(::fchmod(fd, mode), 0);
    ::close(fd);
}

TEST(SharedMemory, CreatedOwnerOnlyWhateverTheUmaskAndSeenByOpen)
{
    Names names;
    const std::string name = names("create#0_0");  // '#' as in the caption block names
    // With an empty umask nothing is stripped from the mode, so the 0600 seen below must come from
    // Create itself.
    const mode_t old = ::umask(0);
    std::string error;
    auto created = SharedMemory::Create(name, 10'000, error);
    ::umask(old);
    ASSERT_TRUE(created) << error;
    EXPECT_EQ(created->GetOrigin(), SharedMemory::Origin::Created);
    EXPECT_EQ(created->Size(), 10'000u);
    EXPECT_EQ(ModeOf(name), 0600u);
    auto* bytes = static_cast<unsigned char*>(created->Data());
    EXPECT_EQ(bytes[0], 0);
    EXPECT_EQ(bytes[9'999], 0);
    bytes[0] = 0x5A;
    bytes[9'999] = 0xA5;

    auto opened = SharedMemory::Open(name, 10'000, error);
    ASSERT_TRUE(opened) << error;
    EXPECT_EQ(opened->GetOrigin(), SharedMemory::Origin::Opened);
    EXPECT_EQ(static_cast<unsigned char*>(opened->Data())[9'999], 0xA5);
    // Two separate mappings of one object: the addresses differ, yet the byte written through the
    // first was just read through the second.
    EXPECT_NE(opened->Data(), created->Data());

    EXPECT_TRUE(SharedMemory::Remove(name));
    EXPECT_FALSE(SharedMemory::Exists(name));
    EXPECT_EQ(static_cast<unsigned char*>(opened->Data())[0], 0x5A) << "mappings outlive the name";
    EXPECT_FALSE(SharedMemory::Remove(name));
}

TEST(SharedMemory, CreateTakesOverALeftoverOfOursOrRemakesIt)
{
    Names names;
    const std::string name = names("leftover");
    std::string error;
    {
        auto first = SharedMemory::Create(name, 4096, error);
        ASSERT_TRUE(first) << error;
        std::memset(first->Data(), 0x77, 4096);
    }  // unmapped, name left behind as by a crash
    auto same = SharedMemory::Create(name, 4096, error);
    ASSERT_TRUE(same) << error;
    EXPECT_EQ(same->GetOrigin(), SharedMemory::Origin::TookOver);
    EXPECT_EQ(static_cast<unsigned char*>(same->Data())[4095], 0x77) << "taking over attaches to the same object";
    same.reset();

    auto other = SharedMemory::Create(name, 8192, error);
    ASSERT_TRUE(other) << error;
    // The leftover has 4096 bytes and 8192 are asked for, so a new object replaces it and byte 0
    // reads 0, not 0x77.
    EXPECT_EQ(other->GetOrigin(), SharedMemory::Origin::Remade);
    EXPECT_EQ(static_cast<unsigned char*>(other->Data())[0], 0);
    EXPECT_EQ(ModeOf(name), 0600u);
}

TEST(SharedMemory, RefusesWhatOthersCouldReachOrWhatIsTooShort)
{
    // made and mode describe the object MakeRaw leaves behind, asked the size then requested.
    // Access for group or others rules out both calls, even 0640, which lets the group only read.
    // Among the 0600 objects, too few bytes stop Open alone, and surplus bytes stop neither.
    struct Case { const char* what; std::size_t made; mode_t mode; std::size_t asked; bool openOk; bool createOk; };
    // createOk for a short 0600 object: it is ours, so Create remakes it at the asked size.
    for (const Case& c : {Case{"world", 4096, 0666, 4096, false, false},
                          Case{"group", 4096, 0640, 4096, false, false},
                          Case{"short", 100, 0600, 4096, false, true},
                          Case{"longer", 8192, 0600, 4096, true, true}}) {
        Names names;
        const std::string name = names(c.what);
        MakeRaw(name, c.made, c.mode);
        std::string error;
        auto opened = SharedMemory::Open(name, c.asked, error);
        EXPECT_EQ(opened != nullptr, c.openOk) << c.what << ": " << error;
        if (!c.openOk) {
            EXPECT_NE(error.find(name), std::string::npos) << "the refusal names the object: " << error;
        }
        if (!c.openOk && c.mode != 0600) {
            EXPECT_NE(error.find("owned by"), std::string::npos) << error;
        }
        opened.reset();
        error.clear();
        auto created = SharedMemory::Create(name, c.asked, error);
        EXPECT_EQ(created != nullptr, c.createOk) << c.what << ": " << error;
        if (!c.createOk) {
            // An unchanged mode shows that the object was not remade, since a remade one would
            // have 0600.
            EXPECT_EQ(ModeOf(name), c.mode) << "a refused object is left alone";
        }
    }
    std::string error;
    // The temporary Names lives until the end of the full expression, so its clean-up runs after
    // Open has returned.
    EXPECT_FALSE(SharedMemory::Open(Names()("missing"), 16, error));
    EXPECT_NE(error.find("does not exist"), std::string::npos);
    EXPECT_FALSE(SharedMemory::Create("a/b", 16, error));
    EXPECT_FALSE(SharedMemory::Create("", 16, error));
}

TEST(SharedMemory, RefusesAnObjectOfAnotherOwner)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to give an object to another user";
    Names names;
    const std::string name = names("foreign");
    MakeRaw(name, 4096, 0600);
    // Size and mode would pass on their own, so the owner is the only ground left for refusal.
    ASSERT_EQ(::chown(("/dev/shm/" + name).c_str(), 65534, 65534), 0);
    std::string error;
    EXPECT_FALSE(SharedMemory::Open(name, 4096, error));
    EXPECT_NE(error.find("owned by"), std::string::npos) << error;
    EXPECT_FALSE(SharedMemory::Create(name, 4096, error));
    EXPECT_TRUE(SharedMemory::Exists(name)) << "another user's object is not removed";
}

TEST(NamedEvent, SignalSemantics)
{
    Names names;
    std::string error;
    // Starts as true so that the check below proves Create wrote false into it.
    bool existed = true;
    auto automatic = NamedEvent::Create(names("auto"), ResetMode::Auto, false, error, &existed);
    ASSERT_TRUE(automatic) << error;
    EXPECT_FALSE(existed);
    EXPECT_FALSE(automatic->Wait(0ms));
    automatic->Set();
    automatic->Set();  // twice is one signal
    EXPECT_TRUE(automatic->Wait(0ms));
    EXPECT_FALSE(automatic->Wait(20ms));

    auto manual = NamedEvent::Create(names("manual"), ResetMode::Manual, true, error);
    ASSERT_TRUE(manual) << error;
    EXPECT_TRUE(manual->Wait(0ms));
    EXPECT_TRUE(manual->Wait(0ms)) << "a manual event stays set";
    // TryTake clears even a manual event, unlike Wait: the first call wins and the second finds
    // nothing.
    EXPECT_TRUE(manual->TryTake());
    EXPECT_FALSE(manual->TryTake());
    EXPECT_FALSE(manual->IsSet());

    // Creating an existing name opens it with its state; the initial state is for new names.
    manual->Set();
    auto again = NamedEvent::Create(manual->Name(), ResetMode::Manual, false, error, &existed);
    ASSERT_TRUE(again) << error;
    EXPECT_TRUE(existed);
    EXPECT_TRUE(again->IsSet());
    // Reset through one handle and read through the other: the state belongs to the name, not to
    // the handle.
    again->Reset();
    EXPECT_FALSE(manual->IsSet());

    EXPECT_FALSE(NamedEvent::Open(names("nobody"), ResetMode::Auto, error));
}

TEST(NamedEvent, RacingTakersNeverBothWin)
{
    Names names;
    std::string error;
    auto event = NamedEvent::Create(names("race"), ResetMode::Manual, false, error);
    ASSERT_TRUE(event) << error;
    // Two takers with their own handles on the name, as two processes would hold it.
    auto a = NamedEvent::Open(event->Name(), ResetMode::Manual, error);
    auto b = NamedEvent::Open(event->Name(), ResetMode::Manual, error);
    ASSERT_TRUE(a && b) << error;
    constexpr int kRounds = 5000;
    bool won[2] = {false, false};
    // Three parties: both takers and this thread. The first meeting of a round lets the takers go
    // once the event is set; the second holds this thread until both have stored their results.
    // That order is also what lets won be plain bools.
    std::barrier sync(3);
    auto taker = [&](NamedEvent& handle, int who) {
        for (int i = 0; i < kRounds; ++i) {
            sync.arrive_and_wait();
            won[who] = handle.TryTake();
            sync.arrive_and_wait();
        }
    };
    std::thread ta(taker, std::ref(*a), 0), tb(taker, std::ref(*b), 1);
    int both = 0, none = 0;
    for (int i = 0; i < kRounds; ++i) {
        event->Set();
        sync.arrive_and_wait();
        sync.arrive_and_wait();
        // One Set must give exactly one winner: both counts a signal taken twice, none a signal
        // nobody got.
        both += won[0] && won[1];
        none += !won[0] && !won[1];
    }
    ta.join();
    tb.join();
    EXPECT_EQ(both, 0);
    EXPECT_EQ(none, 0);
}

TEST(NamedEvent, WakesAWaiterInAnotherProcessAndTimesOutWithoutOne)
{
    Names names;
    std::string error;
    auto ping = NamedEvent::Create(names("ping"), ResetMode::Auto, false, error);
    auto pong = NamedEvent::Create(names("pong"), ResetMode::Auto, false, error);
    ASSERT_TRUE(ping && pong) << error;
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    // The child leaves only through _exit, which runs no destructors, so its copy of names cannot
    // remove objects the parent still uses. Exit code 2 means an event did not open, 3 that a ping
    // timed out.
    if (child == 0) {
        std::string e;
        auto p = NamedEvent::Open(ping->Name(), ResetMode::Auto, e);
        auto q = NamedEvent::Open(pong->Name(), ResetMode::Auto, e);
        if (!p || !q)
            ::_exit(2);
        for (int i = 0; i < 50; ++i) {
            if (!p->Wait(5000ms))
                ::_exit(3);
            q->Set();
        }
        ::_exit(0);  // dies without a word: the parent's next wait must still end
    }
    for (int i = 0; i < 50; ++i) {
        // Each ping waits for its pong before the next one, because two Sets without a wait
        // between them would merge into one signal and leave the child a round short.
        ping->Set();
        EXPECT_TRUE(pong->Wait(5000ms)) << "round " << i;
    }
    int status = 0;
    // Reaping the child first makes sure the last wait runs with no peer alive.
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_FALSE(pong->Wait(50ms)) << "a dead peer leaves only the time-out";
}

}  // namespace
