/*
 * Checks how two machines agree on one master and one backup by comparing how long each has been
 * running. The scenario table feeds one consulter with scripted partner messages, pass by pass,
 * and compares what it sends, its state and its published result. The pair tests join two
 * consulters by carrying the output of each to the input of the other. In both, a stepped clock
 * supplies the lives, and a pass does nothing until it is called. The final test lets the
 * consulter run on its own thread.
 */
#include "Corestead/link/CNorvaleConsulter.h"
#include "Corestead/queue/LinkState.h"
#include "PlatformOs/Event.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <string>
#include <vector>

using namespace std::chrono_literals;

namespace {

struct Msg {
    int type = 0;
    std::string bytes;
    friend bool operator==(const Msg&, const Msg&) = default;
};

void PrintTo(const Msg& m, std::ostream* os)
{
    *os << "{" << m.type << ":";
    for (unsigned char c : m.bytes)
        *os << ' ' << static_cast<int>(c);
    *os << "}";
}

// Writes the lowest bytes of v, low byte first: LE(60000, 4) gives 60 EA 00 00. Lives are sent in
// 8 bytes, results and confirmations in 4.
std::string LE(std::uint64_t v, int bytes)
{
    std::string s;
    for (int i = 0; i < bytes; ++i, v >>= 8)
        s.push_back(static_cast<char>(v & 0xFF));
    return s;
}

Msg Life(std::uint64_t ms) { return {CONSULT_MSG_LIFE, LE(ms, 8)}; }
// In these payloads 2 stands for the master's role and 3 for the backup's. A result tells the role
// its sender has worked out for itself, so the two sides fit when one says 2 and the other 3.
Msg Result(int r) { return {CONSULT_MSG_RESULT, LE(static_cast<std::uint32_t>(r), 4)}; }
Msg Host() { return {CONSULT_MSG_HOST, LE(2, 4)}; }
Msg Backup() { return {CONSULT_MSG_BACKUP, LE(3, 4)}; }
Msg Reset(std::uint64_t life) { return {CONSULT_MSG_RESET_LIFE, LE(life, 8)}; }

std::vector<Msg> Drain(CNorvaleQueue& q)
{
    std::vector<Msg> out;
    CNorvaleMsg m;
    while (q.pop_front(m))
        out.push_back({m.m_nType, std::string(reinterpret_cast<const char*>(m.m_data.data()),
                                              static_cast<std::size_t>(m.m_nLength))});
    return out;
}

// One consult pass: time passes, the link-alive value is what it is, the partner's messages arrive;
// then what the consulter sent, its state and the published result.
struct Step {
    std::int64_t advanceMs;
    int alive;
    std::vector<Msg> fromPeer;
    // Compared in order and in full: a message too many, one missing or two swapped fails the
    // step.
    std::vector<Msg> sent;
    int state;
    // 0 while the link is down and 1 during a first negotiation, then 2 for master or 3 for
    // backup. When a steady machine consults again with the link still up, its former role stays
    // published meanwhile.
    int published;
};

struct Scenario {
    const char* name;
    std::vector<Step> steps;
    std::uint64_t lifeAfter;  // the consulter's life at the end
};

void PrintTo(const Scenario& s, std::ostream* os)
{
    *os << s.name;
}

// S4 lasts one pass in these tables. The confirmation has been exchanged by then, but the role is
// published on the next pass, the one that reaches S5.
constexpr int S0 = CONSULT_STATUS_IDLE, S1 = CONSULT_STATUS_WAIT_FOR_LIFE, S2 = CONSULT_STATUS_WAIT_FOR_RESULT,
              S3 = CONSULT_STATUS_CONFIRM, S4 = CONSULT_STATUS_COMPLETE, S5 = CONSULT_STATUS_STEADY;

// Steps that take a consulter with a 60 s life to a steady master against a partner of 1 s.
std::vector<Step> ToSteadyMaster()
{
    // The life is a snapshot: 60000 is sent again in the second and third pass although the clock
    // has moved on to 60200. It is the longer one against 1000, so this side answers Result(2),
    // and the partner's Result(3) agrees with that.
    return {
        {60000, 1, {}, {Life(60000)}, S1, 1},
        {100, 1, {Life(1000)}, {Life(60000)}, S2, 1},
        {100, 1, {Result(3)}, {Life(60000), Result(2)}, S3, 1},
        {100, 1, {Backup()}, {Host()}, S4, 1},
        {100, 1, {}, {}, S5, 2},
    };
}

std::vector<Step> ToSteadyBackup()
{
    // The mirror image of the master's steps: 1000 against 60000 yields Result(3), and the
    // partner's Host is answered with Backup.
    return {
        {1000, 1, {}, {Life(1000)}, S1, 1},
        {100, 1, {Life(60000)}, {Life(1000)}, S2, 1},
        {100, 1, {Result(2)}, {Life(1000), Result(3)}, S3, 1},
        {100, 1, {Host()}, {Backup()}, S4, 1},
        {100, 1, {}, {}, S5, 3},
    };
}

// Takes the first list by value, so the caller's steps stay as they are. The added steps go on
// with the same consulter and clock, which is why their lives build on the time already passed.
std::vector<Step> Then(std::vector<Step> first, const std::vector<Step>& more)
{
    first.insert(first.end(), more.begin(), more.end());
    return first;
}

class ConsultScenarios : public ::testing::TestWithParam<Scenario> {};

TEST_P(ConsultScenarios, FollowTheNegotiation)
{
    playout::OwnedQueueSet owned;
    const auto q = owned.Set();
    platform::ManualSteadyClock clock;
    LinkState alive, result;
    platform::Event resultEvent;
    result.event = &resultEvent;
    CNorvaleConsulter consulter(&alive, &result, clock, q, playout::LinkDrive::Manual);
    int n = 0;
    for (const Step& step : GetParam().steps) {
        SCOPED_TRACE("step " + std::to_string(++n));
        clock.Advance(std::chrono::milliseconds(step.advanceMs));
        // The value is set before the pass because the consulter looks at it there; with manual
        // drive no event is needed to wake it.
        alive.value = step.alive;
        for (const Msg& m : step.fromPeer)
            playout::PostMsg(*q.consultIn, m.type, m.bytes.data(), static_cast<int>(m.bytes.size()));
        consulter.ConsultPass();
        // Draining also clears the queue for the next step, so each step sees the messages of its
        // own pass alone.
        EXPECT_EQ(Drain(*q.consultOut), step.sent);
        EXPECT_EQ(consulter.GetState(), step.state);
        EXPECT_EQ(result.Read(), step.published);
    }
    // Unlike the snapshot in the messages, this life follows the clock. LongerLifeWins ends at
    // 60000 + 4 * 100 = 60400.
    EXPECT_EQ(consulter.GetLife(), GetParam().lifeAfter);
}

// A restart takes its new snapshot in the pass that fails. In EqualLivesRestart that pass runs at
// 5100, so the next one, at 5200, sends 5100. In ResetBeforeLifeTakesAFreshSnapshot the life
// behind the reset is not lost: the third pass receives nothing new and still reaches S2.
// MasterHandsOverOnZeroReset starts its life again at 60500, sends 0 one pass later and ends at
// 100. LinkLossEndsTheRole keeps the life running, but the Life(3) that came while the link was
// down does not help the new negotiation, which stays in S1.
INSTANTIATE_TEST_SUITE_P(
    Table, ConsultScenarios,
    ::testing::Values(
        Scenario{"LongerLifeWins", ToSteadyMaster(), 60400},
        Scenario{"ShorterLifeIsBackup", ToSteadyBackup(), 1400},
        Scenario{"LinkDownPublishesNothingButZero",
                 {{100, 0, {}, {}, S0, 0}, {100, 0, {Life(5)}, {}, S0, 0}}, 200},
        // Equal lives make both machines backups: both see two equal results and consult again,
        // announcing the fresh start with a reset carrying the new snapshot.
        Scenario{"EqualLivesRestart",
                 {{5000, 1, {}, {Life(5000)}, S1, 1},
                  {0, 1, {Life(5000)}, {Life(5000)}, S2, 1},
                  {100, 1, {Result(3)}, {Life(5000), Result(3)}, S1, 1},
                  {100, 1, {}, {Reset(5100), Life(5100)}, S1, 1},
                  // The reset is announced with every pass until a life arrives.
                  {100, 1, {Life(4000)}, {Reset(5100), Life(5100)}, S2, 1},
                  {100, 1, {Result(3)}, {Life(5100), Result(2)}, S3, 1}},
                 5400},
        Scenario{"NonsenseResultRestarts",
                 {{5000, 1, {}, {Life(5000)}, S1, 1},
                  {100, 1, {Life(10)}, {Life(5000)}, S2, 1},
                  {100, 1, {Result(7)}, {Life(5000), Result(2)}, S1, 1}},
                 5200},
        // Both claim the master's role in the confirmation: consult again.
        Scenario{"ConfirmMismatchRestarts",
                 {{5000, 1, {}, {Life(5000)}, S1, 1},
                  {100, 1, {Life(10)}, {Life(5000)}, S2, 1},
                  {100, 1, {Result(3)}, {Life(5000), Result(2)}, S3, 1},
                  {100, 1, {Host()}, {Host()}, S1, 1},
                  {100, 1, {}, {Reset(5300), Life(5300)}, S1, 1}},
                 5400},
        // A reset from the partner during the confirmation completes with the result reached.
        Scenario{"ResetDuringConfirmCompletes",
                 {{5000, 1, {}, {Life(5000)}, S1, 1},
                  {100, 1, {Life(10)}, {Life(5000)}, S2, 1},
                  {100, 1, {Result(3)}, {Life(5000), Result(2)}, S3, 1},
                  {100, 1, {Reset(0)}, {Host()}, S4, 1},
                  {100, 1, {}, {}, S5, 2}},
                 5400},
        Scenario{"ResetBeforeLifeTakesAFreshSnapshot",
                 {{5000, 1, {}, {Life(5000)}, S1, 1},
                  {100, 1, {Reset(77), Life(10)}, {Life(5000)}, S1, 1},
                  {100, 1, {}, {Life(5100)}, S2, 1}},
                 5200},
        Scenario{"ShortMessagesAreIgnored",
                 {{5000, 1, {}, {Life(5000)}, S1, 1},
                  {100, 1, {{CONSULT_MSG_LIFE, "abcd"}}, {Life(5000)}, S1, 1},
                  {100, 1, {Life(10)}, {Life(5000)}, S2, 1},
                  {100, 1, {{CONSULT_MSG_RESULT, "\x03"}}, {Life(5000), Result(2)}, S2, 1}},
                 5300},
        // Role switch, master side: the backup's zero reset drops this machine's life to 0.
        Scenario{"MasterHandsOverOnZeroReset",
                 Then(ToSteadyMaster(), {{100, 1, {Reset(0)}, {}, S1, 2}, {100, 1, {}, {Life(0)}, S1, 2}}), 100},
        // Role switch, backup side: the master's zero reset is echoed, and both consult again.
        Scenario{"BackupEchoesZeroReset",
                 Then(ToSteadyBackup(), {{100, 1, {Reset(0)}, {Reset(0)}, S1, 3}, {100, 1, {}, {Life(1500)}, S1, 3}}),
                 1600},
        Scenario{"NonZeroResetInSteadyOnlyConsultsAgain",
                 Then(ToSteadyMaster(), {{100, 1, {Reset(5)}, {}, S1, 2}, {100, 1, {}, {Life(60500)}, S1, 2}}), 60600},
        Scenario{"LinkLossEndsTheRole",
                 Then(ToSteadyMaster(), {{100, 0, {Life(3)}, {}, S0, 0}, {100, 1, {}, {Life(60600)}, S1, 1}}),
                 60600}),
    [](const ::testing::TestParamInfo<Scenario>& info) { return std::string(info.param.name); });

// Two consulters whose queues are wired to each other, as the link wires two machines.
class ConsultPair {
public:
    // A life runs from construction. The clock is moved between building a and b, so a is older by
    // the given time, and b has to be a pointer because it cannot be built with the other members.
    ConsultPair(std::int64_t bStartsAfterMs)
        : a(&aliveA, &resultA, clock, qa.Set(), playout::LinkDrive::Manual)
    {
        clock.Advance(std::chrono::milliseconds(bStartsAfterMs));
        b = std::make_unique<CNorvaleConsulter>(&aliveB, &resultB, clock, qb.Set(), playout::LinkDrive::Manual);
        aliveA.value = aliveB.value = 1;
    }
    // One pass each, a millisecond apart (two machines never sample at the same instant).
    void Pass()
    {
        // What a sends reaches b within the same call, while b's answer waits for a's next pass.
        // The two clock steps add up to 100 ms a call.
        a.ConsultPass();
        Carry(*qa.Set().consultOut, *qb.Set().consultIn);
        clock.Advance(1ms);
        b->ConsultPass();
        Carry(*qb.Set().consultOut, *qa.Set().consultIn);
        clock.Advance(99ms);
    }
    // Returns the number of the first pass after which both roles hold at once, or -1 when the
    // limit is used up. Callers must therefore check that the result is above 0.
    int PassesUntil(int roleA, int roleB, int limit)
    {
        for (int n = 1; n <= limit; ++n) {
            Pass();
            if (resultA.Read() == roleA && resultB.Read() == roleB)
                return n;
        }
        return -1;
    }
    static void Carry(CNorvaleQueue& from, CNorvaleQueue& to)
    {
        CNorvaleMsg m;
        while (from.pop_front(m))
            playout::PostMsg(to, m.m_nType, m.m_data.data(), m.m_nLength);
    }

    // The clock, queues and states come before the consulters because a is initialised with them,
    // and because they must still exist while a and b are destroyed.
    platform::ManualSteadyClock clock;
    playout::OwnedQueueSet qa, qb;
    LinkState aliveA, aliveB, resultA, resultB;
    CNorvaleConsulter a;
    std::unique_ptr<CNorvaleConsulter> b;
};

}  // namespace

TEST(ConsultPair, MachineStartedFirstBecomesMaster)
{
    ConsultPair pair(60000);
    EXPECT_GT(pair.PassesUntil(CONSULT_RESULT_HOST, CONSULT_RESULT_BACKUP, 10), 0);
    // Settled roles must also last: the further passes would show a pair that keeps negotiating.
    for (int i = 0; i < 20; ++i)
        pair.Pass();
    EXPECT_EQ(pair.resultA.Read(), CONSULT_RESULT_HOST);
    EXPECT_EQ(pair.resultB.Read(), CONSULT_RESULT_BACKUP);
}

TEST(ConsultPair, EqualLivesStillEndWithOneMasterAndOneBackup)
{
    ConsultPair pair(0);
    bool settled = false;
    for (int n = 0; n < 50 && !settled; ++n) {
        pair.Pass();
        const int a = pair.resultA.Read(), b = pair.resultB.Read();
        // Both lives start at the same clock time and differ by the millisecond between the
        // samples. The test does not fix who wins, so either way round counts as settled.
        settled = (a == CONSULT_RESULT_HOST && b == CONSULT_RESULT_BACKUP) ||
                  (a == CONSULT_RESULT_BACKUP && b == CONSULT_RESULT_HOST);
    }
    EXPECT_TRUE(settled);
}

TEST(ConsultPair, SwitchRequestedByTheMasterSwapsTheRoles)
{
    ConsultPair pair(60000);
    ASSERT_GT(pair.PassesUntil(CONSULT_RESULT_HOST, CONSULT_RESULT_BACKUP, 10), 0);
    // What the master's store sends on a switch (it reaches the partner on this machine's own connection).
    const std::string zeros(8, '\0');
    // The backup echoes this zero reset, the echo reaches the master on the next pass, and the
    // master's life drops to 0. Its partner is then the older one and wins the new negotiation.
    playout::PostMsg(*pair.qb.Set().consultIn, CONSULT_MSG_RESET_LIFE, zeros.data(), 8);
    const int passes = pair.PassesUntil(CONSULT_RESULT_BACKUP, CONSULT_RESULT_HOST, 20);
    EXPECT_GT(passes, 0);
    // The upper bound alone would accept the -1 of a switch that never happened, so the check
    // above it is needed as well.
    EXPECT_LE(passes, 8);
    // Eight passes make at most 800 ms. Without the restart the life would still be above 60000.
    EXPECT_LT(pair.a.GetLife(), 2000u);  // the former master started its life again
}

TEST(CNorvaleConsulter, OwnThreadPublishesFirstInitialAndStops)
{
    LinkState alive, result;
    platform::Event resultEvent;
    // A value that is not a result, so reading CONSULT_RESULT_NONE later proves that the thread
    // has published and not that the state was left untouched.
    result.value = 42;
    result.event = &resultEvent;
    {
        CNorvaleConsulter consulter(&alive, &result);
        EXPECT_TRUE(resultEvent.Wait(10s));
        EXPECT_EQ(result.Read(), CONSULT_RESULT_NONE);
        EXPECT_GE(consulter.GetLife(), 0u);
    }
}
