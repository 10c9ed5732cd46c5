// Two playout machines, each a process of its own on its own loopback address (EngineNodeMain.cpp):
// the master plays a list and the backup follows it frame for frame; when the master dies the backup
// takes the output and goes on with the list without missing a switch. Both cards run on stepped
// clocks that the test moves together; the link between the machines runs in real time.
#include "CuefolioTesting/EngineFixture.h"
#include "TestClips.h"
#include "link/LinkTestSupport.h"

#include "Corestead/card/PackedTimeCode.h"
#include "Corestead/playlist/CCuefolioStorageObject.h"
#include "Corestead/playlist/IPlaybackTimeDealer.h"
#include "Corestead/playlist/ITimeStampDealer.h"
#include "Corestead/queue/NorvaleQueues.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <iostream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

using namespace std::chrono_literals;
using link_test::WaitFor;

namespace {

// Failover bounds: the link's heartbeat time-out and one negotiation period (as the link tests
// bound them), the engine's 300 ms consult pass, and room for a loaded test machine.
constexpr auto kHeartbeatTimeout = 2000ms;
constexpr auto kNegotiationPeriod = 100ms;
constexpr auto kConsultPass = 300ms;
constexpr auto kSchedulingSlack = 1500ms;
constexpr auto kFrame = 40ms;
constexpr int kFps = 25;
constexpr std::int64_t kNothing = -100;  // the machines' name for "no clip on air"
constexpr int kShortFrames = 25;   // 1 s clips
constexpr int kLongFrames = 400;   // 16 s: long enough to kill the master 10 s before its end
constexpr int kShortItems = 16;    // before the timed item
constexpr int kConsultStartFrames = 135;  // the engine's consult pass starts after 5 s
constexpr int kNegotiationFrames = 500;   // 20 s at real-time pace

std::int64_t SteadyNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// One machine process, driven line by line; killed on destruction if it still runs.
class Machine {
public:
    Machine(const char* local, const char* peer, unsigned short port, const QString& folder, const QString& media,
            std::int64_t clockTicks, int input)
    {
        int in[2], out[2];
        if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0)
            return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, in[0], 0);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        std::vector<std::string> args = {CUEFOLIO_ENGINE_NODE,         "--local",  local,
                                         "--peer",                     peer,       "--port",
                                         std::to_string(port),         "--folder", folder.toStdString(),
                                         "--media",                    media.toStdString(), "--clock",
                                         std::to_string(clockTicks),   "--input",  std::to_string(input)};
        std::vector<char*> argv;
        for (auto& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        if (posix_spawn(&m_pid, CUEFOLIO_ENGINE_NODE, &actions, nullptr, argv.data(), environ) != 0)
            m_pid = -1;
        posix_spawn_file_actions_destroy(&actions);
        ::close(in[0]);
        ::close(out[1]);
        m_in = in[1];
        m_out = out[0];
        m_first = ReadLine(30s).value_or("(nothing)");
    }
    ~Machine()
    {
        if (m_pid > 0 && !m_exited) {
            ::kill(m_pid, SIGKILL);
            int status = 0;
            ::waitpid(m_pid, &status, 0);
        }
        ::close(m_in);
        ::close(m_out);
    }
    Machine(const Machine&) = delete;
    Machine& operator=(const Machine&) = delete;

    bool Ready() const { return m_first == "ready"; }
    const std::string& FirstLine() const { return m_first; }

    bool Send(const std::string& command)
    {
        const std::string line = command + "\n";
        return ::write(m_in, line.data(), line.size()) == static_cast<ssize_t>(line.size());
    }
    std::string Reply() { return ReadLine(30s).value_or("(no reply)"); }
    std::string Ask(const std::string& command) { return Send(command) ? Reply() : "(not sent)"; }

    // The reply's numbers after its first word.
    std::vector<std::int64_t> Numbers(const std::string& command)
    {
        std::istringstream reply(Ask(command));
        std::string word;
        reply >> word;
        std::vector<std::int64_t> values;
        std::int64_t v = 0;
        while (reply >> v)
            values.push_back(v);
        return values;
    }
    std::int64_t Number(const std::string& command, std::size_t index = 0)
    {
        const auto values = Numbers(command);
        return index < values.size() ? values[index] : -1;
    }

    void Kill()
    {
        ::kill(m_pid, SIGKILL);
        int status = 0;
        ::waitpid(m_pid, &status, 0);
        m_exited = true;
    }
    int Quit()
    {
        EXPECT_EQ(Ask("quit"), "bye");
        const auto deadline = std::chrono::steady_clock::now() + 30s;
        while (std::chrono::steady_clock::now() < deadline) {
            int status = 0;
            if (::waitpid(m_pid, &status, WNOHANG) == m_pid) {
                m_exited = true;
                return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            }
            std::this_thread::sleep_for(10ms);
        }
        return -1;
    }

private:
    std::optional<std::string> ReadLine(std::chrono::milliseconds timeout)
    {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        for (;;) {
            const auto newline = m_buffer.find('\n');
            if (newline != std::string::npos) {
                std::string line = m_buffer.substr(0, newline);
                m_buffer.erase(0, newline + 1);
                if (line.rfind("log4cplus:", 0) == 0)
                    continue;  // the logging library's own notes
                return line;
            }
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0)
                return std::nullopt;
            pollfd p{m_out, POLLIN, 0};
            if (::poll(&p, 1, static_cast<int>(left.count())) <= 0)
                return std::nullopt;
            char chunk[65536];
            const ssize_t n = ::read(m_out, chunk, sizeof chunk);
            if (n <= 0)
                return std::nullopt;
            m_buffer.append(chunk, static_cast<std::size_t>(n));
        }
    }

    pid_t m_pid = -1;
    int m_in = -1;
    int m_out = -1;
    bool m_exited = false;
    std::string m_buffer;
    std::string m_first;
};

// What one frame put on air: the item (soleid, 0 nothing) and the clip's frame.
struct Shown {
    std::int64_t tick = -1;
    std::int64_t item = 0;
    std::int64_t frame = 0;
    bool operator==(const Shown&) const = default;
};

Shown ParseStep(const std::string& reply)
{
    std::istringstream in(reply);
    std::string word;
    int idle = 0;
    Shown s;
    in >> word >> idle >> s.tick >> s.item >> s.frame;
    return s;
}

std::vector<Shown> ParseOutLog(const std::string& reply)
{
    std::istringstream in(reply);
    std::string word;
    in >> word;
    std::vector<Shown> out;
    while (in >> word) {
        Shown s;
        char c1 = 0, c2 = 0;
        std::istringstream e(word);
        e >> s.tick >> c1 >> s.item >> c2 >> s.frame;
        out.push_back(s);
    }
    return out;
}

// The items as they aired: soleid, first tick, frames shown.
struct Aired {
    std::int64_t item;
    std::int64_t firstTick;
    std::int64_t frames;
};

std::vector<Aired> AiredItems(const std::vector<Shown>& log)
{
    std::vector<Aired> aired;
    for (const Shown& s : log) {
        if (s.item == kNothing)
            continue;
        if (aired.empty() || aired.back().item != s.item)
            aired.push_back({s.item, s.tick, 0});
        ++aired.back().frames;
    }
    return aired;
}

std::vector<std::int64_t> ListSoleIds(const std::string& list)
{
    std::istringstream in(list);
    std::string word;
    std::int64_t count = 0;
    in >> word >> count;
    std::vector<std::int64_t> ids;
    while (in >> word)
        ids.push_back(std::stoll(word.substr(0, word.find(':'))));
    return ids;
}

class MasterAndBackup : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        s_dir = std::make_unique<QTemporaryDir>();
        const std::filesystem::path media = std::filesystem::path(s_dir->path().toStdString()) / "media";
        std::filesystem::create_directories(media);
        vexmira_test::WriteVideoClip(media / "short.mkv", kShortFrames, kFps, 1);
        vexmira_test::WriteVideoClip(media / "long.mkv", kLongFrames, kFps, 1);
    }
    static void TearDownTestSuite() { s_dir.reset(); }

    void SetUp() override
    {
        port = link_test::FreePort({"127.0.0.2", "127.0.0.3"});
        ASSERT_NE(port, 0);
        ASSERT_TRUE(m_dir.isValid());
        m_start = engine_test::LocalTime(2026, 3, 2, 10, 0, 0).ticks;
    }

    QString Media() const { return s_dir->path() + QStringLiteral("/media"); }

    std::unique_ptr<Machine> Start(const char* local, const char* peer, std::int64_t clock, int input)
    {
        const QString folder = m_dir.path() + QLatin1Char('/') + QString::fromLatin1(local);
        auto m = std::make_unique<Machine>(local, peer, port, folder, Media(), clock, input);
        EXPECT_TRUE(m->Ready()) << m->FirstLine();
        return m;
    }

    // Some twenty items: short clips, a timed item cutting into the last of them `timedAfterMs` after
    // the clock reading `clockTicks`, one more short clip, the long clip and a last short clip.
    QString WriteList(std::int64_t clockTicks, std::int64_t timedAfterMs)
    {
        EXPECT_TRUE(Init_globals_for_modules_communication());
        const QString path = m_dir.path() + QStringLiteral("/Day.ply");
        {
            CCuefolioStorageObject store(nullptr, nullptr);
            const std::int64_t msOfDay = (clockTicks / 10'000) % 86'400'000;
            int soleid = 1;
            auto add = [&](const char* file, int frames, int playmode, std::int32_t start) {
                ItemInfo item = engine_test::MakeItem(soleid++, playmode, 1000, start);
                item.mediapath = QStringLiteral("MediaMain\\") + QString::fromLatin1(file);
                item.totallen = static_cast<std::int32_t>(playout::PackTimeCode(0, 0, frames / kFps, frames % kFps));
                item.outpoint = item.totallen;
                item.index = store.GetItemCount();
                store.InsertItem(item);
            };
            for (int i = 0; i < kShortItems; ++i)
                add("short.mkv", kShortFrames, PLAYMODE_SEQUENCE, 0);
            add("short.mkv", kShortFrames, PLAYMODE_TIMED, static_cast<std::int32_t>(msOfDay + timedAfterMs));
            add("short.mkv", kShortFrames, PLAYMODE_SEQUENCE, 0);
            add("long.mkv", kLongFrames, PLAYMODE_SEQUENCE, 0);
            add("short.mkv", kShortFrames, PLAYMODE_SEQUENCE, 0);
            store.SetBaseDate(platform::OleDate::FromLocalFileTime(platform::LocalFileTime{clockTicks}).DateOnly());
            EXPECT_TRUE(store.SaveFile(path));
        }
        Uninit_globals_for_modules_communication();
        return path;
    }

    // One frame on both machines at once.
    std::pair<Shown, Shown> StepBoth(Machine& a, Machine& b)
    {
        a.Send("step 1");
        b.Send("step 1");
        return {ParseStep(a.Reply()), ParseStep(b.Reply())};
    }

    // Steps both at real-time pace (the link negotiates in real time) until `done` holds, at most
    // `frames`; true when it did. With `master` and `backup` given, an on-air record the master sent
    // while the other machine is its backup is applied there before the next frame: the cards move
    // only when the test steps them, and stepping on while the backup opens the item would put it
    // behind by as many frames as a loaded test machine takes to deliver the record, a measure of
    // the test machine's load rather than of the program (Mirror waits the same way).
    bool StepBothUntil(Machine& a, Machine& b, int frames, const std::function<bool()>& done,
                       Machine* master = nullptr, Machine* backup = nullptr)
    {
        const auto start = std::chrono::steady_clock::now();
        std::int64_t sent = master != nullptr ? master->Number("inplay", 0) : 0;
        for (int i = 1; i <= frames; ++i) {
            if (done())
                return true;
            if (master != nullptr && backup != nullptr) {
                const std::int64_t now = master->Number("inplay", 0);
                if (now > sent && backup->Number("role", 1) == 3)
                    WaitFor([&] { return Mirrored(*master, *backup, false); }, 10s);
                sent = now;
            }
            std::this_thread::sleep_until(start + i * kFrame);
            StepBoth(a, b);
        }
        return done();
    }

    // The backup has applied the master's last step: it replayed every on-air record the master sent,
    // and holds the same on-air row (and, with `waiting`, the same waiting row) and as many rows. The
    // waiting row is compared only where nothing is about to start: in the last half second before a
    // timed item each machine makes it the waiting item on its own play clock, and the backup's clock
    // follows the master's only to within the play-time dealer's period.
    static bool Mirrored(Machine& master, Machine& backup, bool waiting = true)
    {
        if (backup.Number("inplay", 1) < master.Number("inplay", 0))
            return false;
        const auto m = master.Numbers("state");
        const auto b = backup.Numbers("state");
        return m.size() >= 4 && b.size() >= 4 && m[1] == b[1] && (!waiting || m[2] == b[2]) && m[3] == b[3];
    }

    // Plays `frames` frames on both, giving the backup time to apply each mirrored step, and checks
    // that every frame shows the same item (and, when `exact`, the same clip frame) on both outputs.
    // Returns the largest difference of clip frames seen on one item.
    std::int64_t Mirror(Machine& master, Machine& backup, int frames, bool exact = true)
    {
        std::int64_t worst = 0;
        int mismatches = 0;
        for (int i = 0; i < frames; ++i) {
            const auto [m, b] = StepBoth(master, backup);
            if (m.item != b.item || (exact && m.frame != b.frame)) {
                if (++mismatches <= 5)
                    ADD_FAILURE() << "tick " << m.tick << ": master shows item " << m.item << " frame " << m.frame
                                  << ", backup item " << b.item << " frame " << b.frame;
            }
            if (m.item == b.item)
                worst = std::max<std::int64_t>(worst, std::llabs(m.frame - b.frame));
            if (!WaitFor([&] { return Mirrored(master, backup, false); }, 10s)) {
                ADD_FAILURE() << "tick " << m.tick << ": the backup did not follow: " << master.Ask("state") << " / "
                              << backup.Ask("state");
                break;
            }
            if (mismatches > 5)
                break;
        }
        return worst;
    }

    unsigned short port = 0;
    std::int64_t m_start = 0;
    QTemporaryDir m_dir;
    static std::unique_ptr<QTemporaryDir> s_dir;
};

std::unique_ptr<QTemporaryDir> MasterAndBackup::s_dir;

TEST_F(MasterAndBackup, TheBackupMirrorsEveryFrameAndTakesOverOnThePlannedFrame)
{
    // The master starts alone and plays; the backup joins while it plays.
    auto a = Start("127.0.0.2", "127.0.0.3", m_start, 1);
    ASSERT_TRUE(a->Ready());
    ASSERT_TRUE(WaitFor([&] { return a->Number("life") >= 1000; }));
    for (int i = 0; i < kConsultStartFrames; ++i)
        a->Ask("step 1");
    const std::int64_t clock = a->Number("clock");
    // The timed item cuts into the sixteenth clip: after 15 clips of 26 frames and 10 frames more.
    const QString list = WriteList(clock, (15 * (kShortFrames + 1) + 10) * 40);
    ASSERT_EQ(a->Ask("load " + list.toStdString()), "ok 1");
    ASSERT_EQ(a->Ask("play"), "ok 1");
    for (int i = 0; i < 30; ++i)
        a->Ask("step 1");
    const std::string masterList = a->Ask("list");
    const std::vector<std::int64_t> rows = ListSoleIds(masterList);
    ASSERT_EQ(rows.size(), static_cast<std::size_t>(kShortItems + 4)) << masterList;

    auto b = Start("127.0.0.3", "127.0.0.2", a->Number("clock"), 2);
    ASSERT_TRUE(b->Ready());
    ASSERT_TRUE(StepBothUntil(
        *a, *b, kNegotiationFrames,
        [&] {
            return a->Number("role", 1) == 2 && b->Number("role", 1) == 3 && Mirrored(*a, *b) &&
                   a->Ask("list") == b->Ask("list");
        },
        a.get(), b.get()))
        << a->Ask("role") << " / " << b->Ask("role") << "\n" << a->Ask("list") << "\n" << b->Ask("list");
    EXPECT_EQ(b->Number("routes"), 0) << "a backup never routes the output to itself";

    // A backup that joins during an item opens it at the position the master last read from its deck
    // and starts it on its next frame; the link's delay comes on top. It shows the same item, a few
    // frames behind, until the master's next switch, which it follows on the same frame.
    const std::int64_t joinedRow = a->Number("state", 1);
    std::int64_t joinOffset = 0;
    while (a->Number("state", 1) == joinedRow && !HasFailure())
        joinOffset = std::max(joinOffset, Mirror(*a, *b, 1, false));
    EXPECT_LE(joinOffset, 5) << "frames behind the master after joining during an item";

    // Frame by frame through the rest of the short clips, the timed item and into the long clip.
    const std::int64_t longItem = rows[static_cast<std::size_t>(kShortItems + 2)];
    std::int64_t mirrorOffset = 0;
    for (int guard = 0; guard < 1000; ++guard) {
        mirrorOffset = std::max(mirrorOffset, Mirror(*a, *b, 1));
        if (a->Number("state", 1) == kShortItems + 2)
            break;
        if (HasFailure())
            break;
    }
    ASSERT_FALSE(HasFailure());
    mirrorOffset = std::max(mirrorOffset, Mirror(*a, *b, 3 * kFps));  // 3 s into the long clip
    EXPECT_EQ(a->Ask("list"), b->Ask("list")) << "rows, soleids and play states";
    ASSERT_TRUE(Mirrored(*a, *b));

    // The timed item went out on the frame it was planned for (the backup showed the same frames):
    // 15 clips of 25 frames, each with the frame the schedule adds, and 10 frames more after the
    // list's first frame.
    {
        const std::vector<Aired> master = AiredItems(ParseOutLog(a->Ask("outlog")));
        const auto first = std::find_if(master.begin(), master.end(), [&](const Aired& x) { return x.item == rows[0]; });
        const auto timed = std::find_if(master.begin(), master.end(), [&](const Aired& x) {
            return x.item == rows[static_cast<std::size_t>(kShortItems)];
        });
        ASSERT_NE(first, master.end());
        ASSERT_NE(timed, master.end());
        EXPECT_EQ(timed->firstTick - first->firstTick, 15 * (kShortFrames + 1) + 10);
    }

    // The master dies 13 s before the long clip ends; the backup goes on at real-time pace.
    const std::int64_t routesBefore = b->Number("routes");
    const std::int64_t killedNs = SteadyNs();
    a->Kill();
    const auto killed = std::chrono::steady_clock::now();
    std::vector<Shown> afterKill;
    std::int64_t routedNs = 0;
    std::int64_t routedTick = -1;
    const int remaining = kLongFrames - 3 * kFps + 10;
    for (int i = 1; i <= remaining; ++i) {
        std::this_thread::sleep_until(killed + i * kFrame);
        afterKill.push_back(ParseStep(b->Ask("step 1")));
        if (routedNs == 0) {
            const auto routes = b->Numbers("routes");
            if (routes.size() == 2 && routes[0] > routesBefore) {
                routedNs = routes[1];
                routedTick = afterKill.back().tick;
            }
        }
    }
    ASSERT_NE(routedNs, 0) << "the backup never routed the output to itself";
    const auto failover = std::chrono::milliseconds((routedNs - killedNs) / 1'000'000);
    EXPECT_LE(failover, kHeartbeatTimeout + kNegotiationPeriod + kConsultPass + kSchedulingSlack);
    EXPECT_NE(b->Number("role", 1), 3) << "still the backup";

    // The next item's first frame goes out on the frame the list planned for it.
    const std::vector<Aired> aired = AiredItems(ParseOutLog(b->Ask("outlog")));
    const auto longAired = std::find_if(aired.begin(), aired.end(), [&](const Aired& x) { return x.item == longItem; });
    ASSERT_NE(longAired, aired.end());
    ASSERT_NE(longAired + 1, aired.end()) << "the item after the long clip never aired";
    const std::int64_t planned = longAired->firstTick + kLongFrames + 1;
    const std::int64_t takeOverOffset = (longAired + 1)->firstTick - planned;
    EXPECT_EQ((longAired + 1)->item, rows.back());
    EXPECT_EQ(takeOverOffset, 0) << "first tick " << (longAired + 1)->firstTick << ", planned " << planned;
    std::cout << "[ offsets  ] joining during an item: " << joinOffset << " frames; mirroring: " << mirrorOffset
              << " frames; after take-over: " << takeOverOffset
              << " frames (next item planned at tick " << planned << "); output routed "
              << failover.count() << " ms after the kill, at tick " << routedTick << std::endl;
    RecordProperty("join_offset_frames", static_cast<int>(joinOffset));
    RecordProperty("mirror_offset_frames", static_cast<int>(mirrorOffset));
    RecordProperty("takeover_offset_frames", static_cast<int>(takeOverOffset));
    RecordProperty("failover_ms", static_cast<int>(failover.count()));
    EXPECT_EQ(b->Quit(), 0);
}

TEST_F(MasterAndBackup, AClipThatEndsWhileStillBackupIsFollowedAtTheTakeOver)
{
    // Both machines are up before the list is loaded.
    auto a = Start("127.0.0.2", "127.0.0.3", m_start, 1);
    ASSERT_TRUE(a->Ready());
    ASSERT_TRUE(WaitFor([&] { return a->Number("life") >= 1000; }));
    auto b = Start("127.0.0.3", "127.0.0.2", m_start, 2);
    ASSERT_TRUE(b->Ready());
    // The roles, and the master's resend to the backup that announced itself.
    ASSERT_TRUE(StepBothUntil(*a, *b, kNegotiationFrames, [&] {
        return a->Number("role", 1) == 2 && b->Number("role", 1) == 3 &&
               a->Number("logs ResetCuefolio()命令后") >= 1;
    })) << a->Ask("role") << " / " << b->Ask("role");
    const QString list = WriteList(a->Number("clock"), 3'600'000);  // the timed item an hour away
    ASSERT_EQ(a->Ask("load " + list.toStdString()), "ok 1");
    ASSERT_EQ(a->Ask("play"), "ok 1");
    ASSERT_TRUE(WaitFor([&] { return Mirrored(*a, *b) && a->Ask("list") == b->Ask("list"); }))
        << a->Ask("list") << "\n" << b->Ask("list");
    const std::vector<std::int64_t> rows = ListSoleIds(a->Ask("list"));
    ASSERT_GE(rows.size(), 3u);

    // Both show the second clip's last frame. The backup's card moves one frame on alone: its clip
    // ends there, while it is still the backup, and the master, a frame before the same end, dies.
    // (Killed, its connections close at once: the backup learns of it within a few frames and the
    // engine's next consult pass, so only this order makes the end come first every time.)
    std::int64_t offset = 0;
    while (a->Number("state", 1) < 1 && !HasFailure())
        offset = std::max(offset, Mirror(*a, *b, 1));
    offset = std::max(offset, Mirror(*a, *b, kShortFrames - 1));
    ASSERT_FALSE(HasFailure());
    ASSERT_EQ(a->Number("state", 1), 1);
    const std::int64_t routesBefore = b->Number("routes");
    const std::int64_t endsHeldBefore = b->Number("logs 备播，暂停时码");
    const Shown ended = ParseStep(b->Ask("step 1"));
    EXPECT_EQ(ended.frame, kShortFrames - 1) << "the last frame, held";
    // The card tells the engine of the end as its clip runs out, on a frame after the last one
    // shown: the backup alone moves on until it has taken the end (and holds it for the take-over)
    // before the master dies. Killed first, a take-over quicker than the end's delivery would meet
    // the end as the master's ordinary one, and this test would measure the test machine's load
    // instead of the take-over's re-trigger.
    for (int i = 0; i < 5 && !WaitFor([&] { return b->Number("logs 备播，暂停时码") > endsHeldBefore; }, 500ms); ++i)
        EXPECT_EQ(ParseStep(b->Ask("step 1")).frame, kShortFrames - 1) << "the last frame, held";
    ASSERT_GT(b->Number("logs 备播，暂停时码"), endsHeldBefore) << "the backup never heard its clip end";
    EXPECT_EQ(b->Number("role", 1), 3);
    EXPECT_EQ(b->Number("state", 1), 1) << "a backup does not switch by itself";
    const std::int64_t killedNs = SteadyNs();
    a->Kill();
    const auto killed = std::chrono::steady_clock::now();
    std::int64_t routedTick = -1;
    std::int64_t routedNs = 0;
    for (int i = 1; i <= 4 * kFps && routedTick < 0; ++i) {
        std::this_thread::sleep_until(killed + i * kFrame);
        const Shown shown = ParseStep(b->Ask("step 1"));
        const auto routes = b->Numbers("routes");
        if (routes.size() == 2 && routes[0] > routesBefore) {
            routedTick = shown.tick;
            routedNs = routes[1];
        }
    }
    ASSERT_GE(routedTick, 0) << "the backup never took the output";
    const auto failover = std::chrono::milliseconds((routedNs - killedNs) / 1'000'000);
    EXPECT_LE(failover, kHeartbeatTimeout + kNegotiationPeriod + kConsultPass + kSchedulingSlack);
    // Three more frames: the next item follows at once.
    for (int i = 0; i < 3; ++i)
        b->Ask("step 1");
    const std::vector<Aired> aired = AiredItems(ParseOutLog(b->Ask("outlog")));
    const auto next = std::find_if(aired.begin(), aired.end(), [&](const Aired& x) { return x.item == rows[2]; });
    ASSERT_NE(next, aired.end()) << "the item after the ended clip never aired";
    EXPECT_LE(next->firstTick, routedTick + 2) << "routed at tick " << routedTick;
    EXPECT_EQ(b->Number("logs 已经接受到结束事件，重新触发"), 1);
    std::cout << "[ offsets  ] mirroring: " << offset << " frames; the clip ended as backup at tick " << ended.tick
              << ", output routed " << failover.count() << " ms after the kill at tick " << routedTick
              << ", next item from tick " << next->firstTick << std::endl;
    EXPECT_EQ(b->Quit(), 0);
}

}  // namespace
