/*
 * Checks the registry that finds plug-ins by name, passes them messages and events, and unloads
 * them. Dispatch leads to the plug-in's _DocProc, and UnloadAll clears entries from the last
 * registered to the first, waiting up to a limit for calls still running. Exceptions from plug-ins
 * end in the error sink instead of reaching the sender. FakePlug records what it receives, and its
 * onMessage hook lets a test block, throw or call back into the registry from inside a message.
 */
#include "Corestead/frame/CPlugInRegistry.h"

#include <QEvent>
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <stdexcept>
#include <thread>

using namespace std::chrono_literals;

namespace {

// The counters and the unloaded flag are atomic because the unload tests run _DocProc on one
// thread and set the flag on another. The last-message fields are plain, and only a
// single-threaded test reads them.
class FakePlug : public CDCBaseInFrame {
public:
    explicit FakePlug(const char* name) { SetInfo(0, QString::fromLatin1(name), QString(), nullptr, nullptr); }
    int _DocProc(int id, long wParam, long lParam) override
    {
        // Tested on entry and again after onMessage, so a call that was already running when the
        // unload happened is counted too. A call that starts after the unload counts twice, which
        // does no harm as the test compares with zero.
        if (unloaded)
            ++callsAfterUnload;
        ++calls;
        lastId = id;
        lastW = wParam;
        lastL = lParam;
        if (onMessage)
            onMessage(id);
        if (unloaded)
            ++callsAfterUnload;
        return 0;
    }
    std::function<void(int)> onMessage;
    std::atomic<int> calls{0};
    std::atomic<int> callsAfterUnload{0};
    std::atomic<bool> unloaded{false};
    int lastId = 0;
    long lastW = 0;
    long lastL = 0;
};

// The registry hands back the base pointer; the cast holds because these tests register nothing
// but FakePlug objects.
void MarkUnloaded(const QString&, CDCBaseInFrame* plugin)
{
    static_cast<FakePlug*>(plugin)->unloaded = true;
}

}  // namespace

TEST(CPlugInRegistry, RoutesByExactNameAndNeverCreatesEntries)
{
    CPlugInRegistry registry;
    FakePlug cuefolio("Cuefolio.dll");
    registry.Add(&cuefolio);

    EXPECT_TRUE(registry.Dispatch(QStringLiteral("Cuefolio.dll"), -5, 7, -9));
    EXPECT_EQ(cuefolio.calls, 1);
    EXPECT_EQ(cuefolio.lastId, -5);
    EXPECT_EQ(cuefolio.lastW, 7);
    EXPECT_EQ(cuefolio.lastL, -9);

    // A different letter case, another suffix, a trailing space and an empty name must all miss.
    for (const char* other : {"cuefolio.dll", "Cuefolio.so", "Cuefolio.dll ", ""})
        EXPECT_FALSE(registry.Dispatch(QString::fromLatin1(other), 1, 0, 0)) << other;
    EXPECT_EQ(registry.Find(QStringLiteral("Capsway.dll")), nullptr);
    EXPECT_FALSE(registry.Contains(QStringLiteral("Capsway.dll")));  // a failed lookup leaves no entry
    EXPECT_FALSE(registry.Dispatch(QStringLiteral("Capsway.dll"), 1, 0, 0));
    EXPECT_EQ(cuefolio.calls, 1);
    EXPECT_EQ(registry.Keys(), QStringList{QStringLiteral("Cuefolio.dll")});
}

TEST(CPlugInRegistry, ALaterPlugInOfTheSameNameTakesTheEntry)
{
    CPlugInRegistry registry;
    FakePlug first("Peekfeed.dll"), second("Peekfeed.dll");
    registry.Add(&first);
    registry.Add(&second);
    EXPECT_EQ(registry.Keys().size(), 1);
    EXPECT_EQ(registry.Find(QStringLiteral("Peekfeed.dll")), &second);
    registry.Dispatch(QStringLiteral("Peekfeed.dll"), 1, 0, 0);
    EXPECT_EQ(first.calls, 0);
    EXPECT_EQ(second.calls, 1);

    // Withdrawing the later one gives the entry back to the earlier one.
    registry.Withdraw(&second);
    // The earlier plug-in was hidden, not forgotten, so the registry has to remember more than one
    // plug-in for a name.
    EXPECT_EQ(registry.Find(QStringLiteral("Peekfeed.dll")), &first);
    registry.Withdraw(&first);
    EXPECT_FALSE(registry.Contains(QStringLiteral("Peekfeed.dll")));
}

TEST(CPlugInRegistry, UnloadsTheLastRegisteredFirstAndKeepsTheKeys)
{
    CPlugInRegistry registry;
    FakePlug cliprack("Cliprack.dll"), peekair("Peekair.dll"), cuefolio("Cuefolio.dll");
    registry.Add(&cliprack);
    registry.Add(&peekair);
    registry.Add(&cuefolio);
    QStringList order;
    registry.UnloadAll(
        [&](const QString& name, CDCBaseInFrame* plugin) {
            // The entry is already cleared while its plug-in unloads.
            EXPECT_EQ(registry.Find(name), nullptr);
            order.append(name);
            MarkUnloaded(name, plugin);
        },
        1s);
    // The extra parentheses keep the macro from splitting its arguments at the commas inside the
    // braces.
    EXPECT_EQ(order, (QStringList{QStringLiteral("Cuefolio.dll"), QStringLiteral("Peekair.dll"), QStringLiteral("Cliprack.dll")}));
    EXPECT_EQ(registry.Keys().size(), 3);
    // Clearing an entry removes the plug-in but not its name: three keys remain while nothing is
    // registered.
    EXPECT_TRUE(registry.Registered().empty());
    EXPECT_TRUE(registry.Dispatch(QStringLiteral("Peekair.dll"), 1, 0, 0));  // a cleared entry: TRUE, nothing called
    EXPECT_EQ(peekair.calls, 0);
    registry.UnloadAll([&](const QString& name, CDCBaseInFrame*) { order.append(name); }, 1s);
    EXPECT_EQ(order.size(), 3);  // nothing is unloaded twice
}

TEST(CPlugInRegistry, UnloadWaitsForCallsInProgress)
{
    CPlugInRegistry registry;
    FakePlug engine("Cuefolio.dll");
    std::atomic<bool> inside{false};
    std::atomic<bool> release{false};
    // Reports that the message has started, then holds it open until the test sets release.
    engine.onMessage = [&](int) {
        inside = true;
        while (!release)
            std::this_thread::sleep_for(1ms);
    };
    registry.Add(&engine);
    std::jthread sender([&] { registry.Dispatch(QStringLiteral("Cuefolio.dll"), 1, 0, 0); });
    // Without this wait the unload could run before the message begins, and the test would prove
    // nothing.
    while (!inside)
        std::this_thread::sleep_for(1ms);

    std::atomic<bool> unloadDone{false};
    // The 30 s limit is far above the 50 ms the message is held, so a wait cut short by the limit
    // cannot pass for a finished message.
    std::jthread unloader([&] {
        registry.UnloadAll([&](const QString& n, CDCBaseInFrame* p) { MarkUnloaded(n, p); }, 30s);
        unloadDone = true;
    });
    std::this_thread::sleep_for(50ms);
    EXPECT_FALSE(unloadDone);  // still waiting for the message to finish
    release = true;
    unloader.join();
    EXPECT_TRUE(unloadDone);
    // _DocProc looks at the flag once more after onMessage returns, so a count above zero would
    // mean the plug-in was unloaded under a running call.
    EXPECT_EQ(engine.callsAfterUnload, 0);
}

TEST(CPlugInRegistry, UnloadFromInsideAMessageDoesNotWaitForItself)
{
    CPlugInRegistry registry;
    FakePlug engine("Cuefolio.dll");
    int unloaded = 0;
    // The unload runs on the thread that is still inside Dispatch. Waiting for that call would use
    // up the whole 30 s, which the 10 s bound below would show.
    engine.onMessage = [&](int) { registry.UnloadAll([&](const QString&, CDCBaseInFrame*) { ++unloaded; }, 30s); };
    registry.Add(&engine);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_TRUE(registry.Dispatch(QStringLiteral("Cuefolio.dll"), 1, 0, 0));
    EXPECT_LT(std::chrono::steady_clock::now() - start, 10s);
    EXPECT_EQ(unloaded, 1);
}

TEST(CPlugInRegistry, AStuckMessageDelaysUnloadOnlyUpToTheLimit)
{
    CPlugInRegistry registry;
    QStringList errors;
    registry.SetErrorSink([&](const QString&, const QString& text) { errors.append(text); });
    FakePlug stuck("Dupliq.dll");
    std::atomic<bool> inside{false}, release{false};
    stuck.onMessage = [&](int) {
        inside = true;
        while (!release)
            std::this_thread::sleep_for(1ms);
    };
    registry.Add(&stuck);
    std::jthread sender([&] { registry.Dispatch(QStringLiteral("Dupliq.dll"), 1, 0, 0); });
    while (!inside)
        std::this_thread::sleep_for(1ms);
    int unloaded = 0;
    // The message is still blocked when the 50 ms run out, so the unload goes ahead and one error
    // naming the plug-in is reported.
    registry.UnloadAll([&](const QString&, CDCBaseInFrame*) { ++unloaded; }, 50ms);
    // Must come before the ASSERT below, which can leave the test early: the sender thread is
    // joined on the way out and would otherwise never finish.
    release = true;
    EXPECT_EQ(unloaded, 1);
    ASSERT_EQ(errors.size(), 1);
    EXPECT_TRUE(errors[0].contains(QStringLiteral("Dupliq.dll")));
}

TEST(CPlugInRegistry, AThrowingReceiverIsReportedAndTheSendStillSucceeds)
{
    CPlugInRegistry registry;
    QStringList errors;
    registry.SetErrorSink([&](const QString& tag, const QString& text) { errors.append(tag + u' ' + text); });
    FakePlug faulty("Capsway.dll");
    // One message throws a standard exception, whose text must reach the sink, and the other
    // throws an int, which has no text to report.
    faulty.onMessage = [](int id) {
        if (id == 1)
            throw std::runtime_error("render service gone");
        throw 42;
    };
    registry.Add(&faulty);
    EXPECT_TRUE(registry.Dispatch(QStringLiteral("Capsway.dll"), 1, 0, 0));
    EXPECT_TRUE(registry.Dispatch(QStringLiteral("Capsway.dll"), 2, 0, 0));
    ASSERT_EQ(errors.size(), 2);
    EXPECT_TRUE(errors[0].contains(QStringLiteral("render service gone")));
    EXPECT_TRUE(errors[1].contains(QStringLiteral("unknown exception")));
    // The entry is usable afterwards: the failed calls are not counted as running.
    registry.UnloadAll([](const QString&, CDCBaseInFrame*) {}, 1s);
}

namespace {
// Global because the filters are plain functions without captures; the test clears it before each
// event.
std::vector<int> g_offers;
// Returns 1 for a key press, which consumes the event, and 0 for other events, which lets the next
// filter see them.
int FirstFilter(QObject*, QEvent* event)
{
    g_offers.push_back(1);
    return event->type() == QEvent::KeyPress ? 1 : 0;
}
int SecondFilter(QObject*, QEvent*)
{
    g_offers.push_back(2);
    return 0;
}
int ThrowingFilter(QObject*, QEvent*)
{
    throw std::runtime_error("filter broke");
}
}  // namespace

TEST(CPlugInRegistry, OffersEventsInRegistrationOrderUntilOneConsumes)
{
    CPlugInRegistry registry;
    QStringList errors;
    registry.SetErrorSink([&](const QString&, const QString& text) { errors.append(text); });
    // Registration order, not name order, decides: "Zeta" registers first.
    FakePlug zeta("Zeta.dll"), alpha("Alpha.dll"), broken("Broken.dll"), none("None.dll");
    // Registered first so that it is asked before the others; its exception must not keep them
    // from getting the event.
    registry.Add(&broken, &ThrowingFilter);
    registry.Add(&zeta, &FirstFilter);
    registry.Add(&none);
    registry.Add(&alpha, &SecondFilter);

    g_offers.clear();
    QEvent key(QEvent::KeyPress);
    EXPECT_TRUE(registry.OfferEvent(nullptr, &key));
    // Zeta consumes the key press, so Alpha is not asked.
    EXPECT_EQ(g_offers, (std::vector<int>{1}));

    g_offers.clear();
    QEvent move(QEvent::MouseMove);
    EXPECT_FALSE(registry.OfferEvent(nullptr, &move));
    EXPECT_EQ(g_offers, (std::vector<int>{1, 2}));
    EXPECT_EQ(errors.size(), 2);  // the broken filter is reported and skipped each time

    registry.UnloadAll([](const QString&, CDCBaseInFrame*) {}, 1s);
    g_offers.clear();
    EXPECT_FALSE(registry.OfferEvent(nullptr, &key));  // unloaded plug-ins see nothing
    EXPECT_TRUE(g_offers.empty());
}
