// The caption panel over recording layer dialogs and a link on the recording transport: the rows,
// the layout, the start-up push and shutdown in their order, the package path rule, and the
// playlist's messages on their way from the sender's thread.
#include "Capsway/link/CCgRenderLink.h"
#include "Capsway/view/CCapswayView.h"
#include "Capsway/view/CapswayMessageRouter.h"
#include "link/LinkTestSupport.h"

#include "Corestead/card/CNVCard.h"
#include "Corestead/playlist/PlayoutMessages.h"
#include "CoresteadTest/RecordingCardLibrary.h"

#include <QCoreApplication>
#include <QListWidget>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <mutex>
#include <thread>

using namespace capsway;
using namespace capsway_test;

namespace {

// Runs a real caption view and render link with recorders at both ends: fake dialogs above, a
// scripted service below the link. The dialogs, the view's log and the link's log all append to
// one list of strings, so a test can check order across them, while what goes over the transport
// lands in the service's own record. Entries start with "view:", "link:" or a layer name from the
// table here, whose order has to follow the layer enum because the enum value is the index. The
// layout and message tests need no view and stand outside the fixture.
const char* Name(CaptionLayer layer)
{
    static const char* names[] = {"logo", "clock", "corner1", "corner2", "countdown",
                                  "stext", "crawl1", "crawl2", "roll1", "roll2"};
    return names[int(layer)];
}

// Stands in for a layer's dialog and writes the calls it gets as "<layer>:<call>", for example
// "clock:StopTimers". Widget and Mode leave no entry, so querying them does not disturb an
// expected list.
class RecordingDialog final : public ICapswayLayerDialog {
public:
    // The widget is a raw pointer because its Qt parent deletes it; this class must not. The list
    // is held by reference, so it has to outlive the dialog.
    RecordingDialog(CaptionLayer layer, QWidget* parent, std::vector<std::string>& calls)
        : m_layer(layer), m_widget(new QWidget(parent)), m_calls(calls)
    {
    }
    QWidget* Widget() override { return m_widget; }
    void UpdateLogo() override { Record("UpdateLogo"); }
    // A fixed answer, and the same number the start-up test expects in "clock:SetMode 2".
    int Mode() const override { return 2; }
    void SetMode(int mode) override { Record("SetMode " + std::to_string(mode)); }
    void StopTimers() override { Record("StopTimers"); }
    void SetProgramName(const QString& name) override { Record("SetProgramName " + name.toStdString()); }
    void UpdateCountDown(bool start, int seconds) override
    {
        // std::to_string turns the bool into 1 or 0, so a start with 120 seconds reads
        // "UpdateCountDown 1 120".
        Record("UpdateCountDown " + std::to_string(start) + " " + std::to_string(seconds));
    }

private:
    void Record(const std::string& call) { m_calls.push_back(std::string(Name(m_layer)) + ":" + call); }
    CaptionLayer m_layer;
    QWidget* m_widget;
    std::vector<std::string>& m_calls;
};

// Only the address is used, as a non-null handle: the card's program channel and the link's
// SetCard get the same one.
int CardMarker;

// Builds a fresh view for each test, with the link not yet started; a test that needs the pump
// thread calls StartRenderLink itself.
class CaptionView : public ::testing::Test {
protected:
    void SetUp() override
    {
        library->SetDefaultResult(0);
        card.SetProgramChannelHandle(&CardMarker);
        // The transport shares the service with the fixture, so tests can still read its events
        // and sent messages after the link has moved into the view.
        auto link = std::make_unique<CCgRenderLink>(std::make_unique<RecordingTransport>(service));
        link->SetCard(&card, &CardMarker);
        link->SetNamePrefix(prefix);
        // The link logs from the pump's thread too (any thread may log).
        link->SetLog([this](LinkLogLevel, const QString& text) {
            // Guards the list against the pump thread. A test that reads the list while the pump
            // runs has to take this lock too.
            std::lock_guard lock(linkLogMutex);
            calls.push_back("link:" + text.toStdString());
        });
        CCapswayView::Deps deps;
        // The link is handed over here, so everything set on it directly has to come before this
        // line.
        deps.link = std::move(link);
        deps.dialogs = [this](CaptionLayer layer, CapswayViewServices&, QWidget* parent) {
            return std::make_unique<RecordingDialog>(layer, parent, calls);
        };
        deps.log = [this](const QString& text) { calls.push_back("view:" + text.toStdString()); };
        view = std::make_unique<CCapswayView>(std::move(deps), nullptr);
        view->OnInitialUpdate();
        // Drops whatever creation and the initial update recorded, so expected lists hold only
        // what the test itself causes.
        calls.clear();
    }

    // Picks the entries that begin with the given text, in call order; a match further into the
    // entry does not count.
    std::vector<std::string> CallsOf(const std::string& prefixText) const
    {
        std::vector<std::string> out;
        for (const auto& c : calls)
            if (c.rfind(prefixText, 0) == 0)
                out.push_back(c);
        return out;
    }

    // Declared before the channel objects because their initialiser reads it; SetUp gives the link
    // the same prefix.
    std::string prefix = UniquePrefix("CapswayView");
    ServiceChannelObjects objects{prefix, 2};
    std::shared_ptr<ScriptedService> service = std::make_shared<ScriptedService>();
    std::shared_ptr<playout::fakes::RecordingCardLibrary> library = std::make_shared<playout::fakes::RecordingCardLibrary>();
    CNVCard card{library};
    std::mutex linkLogMutex;
    std::vector<std::string> calls;
    // Declared last so that it is destroyed first: the dialogs and log callbacks it holds refer to
    // the list, the mutex and the card above.
    std::unique_ptr<CCapswayView> view;
};

TEST_F(CaptionView, ShowsTheStationLogoUntilARowIsPickedAndRowsOutsideOneToNineShowItToo)
{
    EXPECT_EQ(view->LayerList()->count(), 10);
    EXPECT_EQ(view->LayerList()->currentRow(), -1) << "no row selected at start";
    EXPECT_FALSE(view->LayerDialog(CaptionLayer::StationLogo)->isHidden());
    const struct {
        int row;
        CaptionLayer shown;
    } cases[] = {{4, CaptionLayer::CountDown}, {9, CaptionLayer::Roll2}, {0, CaptionLayer::StationLogo},
                 {10, CaptionLayer::StationLogo}, {-1, CaptionLayer::StationLogo}};
    for (const auto& c : cases) {
        // Hides the page of the current row first, since the loop calls ShowLayerDialog directly
        // and never changes the list's selection.
        view->ShowLayerDialog(view->CurrentLayerRow(), false);
        view->ShowLayerDialog(c.row, true);
        // Goes through every layer, so a second page left showing fails as well as a missing one.
        // isHidden reads the widget's own flag and works without a window on screen, where
        // isVisible would be false throughout.
        for (int layer = 0; layer < kCaptionLayerCount; ++layer)
            EXPECT_EQ(view->LayerDialog(CaptionLayer(layer))->isHidden(), CaptionLayer(layer) != c.shown)
                << "row " << c.row << " layer " << layer;
        view->ShowLayerDialog(c.row, false);
    }
    // Picking a row in the list switches the page.
    view->ShowLayerDialog(0, true);
    // Moves the selection from none to row 4, so the station logo shown just above has to give way
    // to the countdown.
    view->LayerList()->setCurrentRow(4);
    EXPECT_TRUE(view->LayerDialog(CaptionLayer::StationLogo)->isHidden());
    EXPECT_FALSE(view->LayerDialog(CaptionLayer::CountDown)->isHidden());
    EXPECT_EQ(view->LayerList()->item(0)->sizeHint().height(), 20);
}

TEST(CaptionViewLayout, KeepsOneDialogWidthAtTheRightAndTheListAtLeastItsPlaceholder)
{
    const QRect list(0, 0, 84, 366);
    // The placeholders lie 3 pixels apart (84 to 87), but the expected results put the dialogs
    // directly at the list's right edge.
    const QRect dialogs(87, 0, 431, 364);
    // The switch lies at 431 + 84 / 2 = 473. A client 474 wide leaves the list 474 - 431 = 43; at
    // 473 the list takes 84 and the dialogs end at 84 + 431 = 515, 42 past the edge.
    const struct {
        const char* name;
        QRect client;
        CapswayLayout expected;
    } cases[] = {
        // Wide: the list gets all but one dialog width.
        {"wide", QRect(0, 0, 800, 500), {QRect(0, 0, 369, 500), QRect(369, 0, 431, 500)}},
        // Just over a dialog and half a list: still wide.
        {"edge", QRect(0, 0, 431 + 42 + 1, 500), {QRect(0, 0, 43, 500), QRect(43, 0, 431, 500)}},
        // Narrow: the list keeps its width and the dialogs reach past the right edge.
        {"narrow", QRect(0, 0, 431 + 42, 500), {QRect(0, 0, 84, 500), QRect(84, 0, 431, 500)}},
        // Low: both keep their placeholders' heights.
        {"low", QRect(0, 0, 300, 200), {QRect(0, 0, 84, 366), QRect(84, 0, 431, 364)}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ComputeLayout(c.client, list, dialogs), c.expected) << c.name;
}

TEST_F(CaptionView, PushesTheLayersAtStartUpInOrderAndLeavesCrawl2AndTheRollsAlone)
{
    view->UpdateAllLayers();
    // Compares the whole list, so an extra call or log line fails too. The countdown comes last,
    // although its row stands before the soft text and crawl rows.
    EXPECT_EQ(calls, (std::vector<std::string>{"logo:UpdateLogo", "clock:UpdateLogo", "clock:SetMode 2",
                                               "corner1:UpdateLogo", "corner2:UpdateLogo", "stext:UpdateLogo",
                                               "crawl1:UpdateLogo", "countdown:UpdateLogo"}));
}

TEST_F(CaptionView, ShutsDownInOrderAndStartsTheLinkOnce)
{
    EXPECT_EQ(view->StartRenderLink(), 1);
    EXPECT_EQ(view->StartRenderLink(), 1) << "a second start answers at once";
    EXPECT_EQ(std::count(service->events.begin(), service->events.end(), -1), 1) << "connected once";
    // The pump, on its own thread, says once that it has no card frame event (no card is named
    // here); wait for that line, after which nothing but this thread writes the record until the
    // pump has stopped.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // Polls under the lock but sleeps outside it, so the pump can get in to write its line. On a
    // timeout the assertion leaves the test instead of looping on.
    for (;;) {
        {
            std::lock_guard lock(linkLogMutex);
            if (std::any_of(calls.begin(), calls.end(), [](const std::string& c) { return c.find("no card frame event") != std::string::npos; }))
                break;
        }
        ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "the pump never started";
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // Clears the connect and start-up entries, so both records hold the shutdown alone.
    service->events.clear();
    calls.clear();
    view->Shutdown();
    EXPECT_EQ(service->events, (std::vector<int>{glyphhost::CG_SERVER_STOP, -2, -2}));
    std::vector<std::string> order;
    // Keeps three milestones and skips other lines: the timers stop before the read thread ends,
    // and the view reports success after both.
    for (const auto& c : calls)
        if (c == "clock:StopTimers" || c == "link:Exit ReadThread Success" || c == "view:Exit success")
            order.push_back(c);
    EXPECT_EQ(order, (std::vector<std::string>{"clock:StopTimers", "link:Exit ReadThread Success", "view:Exit success"}));
    EXPECT_FALSE(view->IsLinkStarted());
}

TEST_F(CaptionView, OpensAWholePackagePathAndRefusesOneThatDoesNotFit)
{
    // One slash and 258 letters make 259 single-byte characters, which with the NUL take 260
    // bytes; the path with "x" added below would need 261.
    const QString fits = QStringLiteral("/") + QString(258, QChar('p'));  // 259 bytes and the NUL
    EXPECT_TRUE(view->OpenCaptionFile(fits));
    // Has to be an assertion that ends the test, because back() on an empty list is undefined.
    ASSERT_FALSE(service->sent.empty());
    EXPECT_EQ(glyphhost::ReadAnsiField(glyphhost::Payload(service->sent.back()).first(glyphhost::kCgPathBytes)), fits);
    service->sent.clear();
    EXPECT_FALSE(view->OpenCaptionFile(fits + QStringLiteral("x")));
    // The same text was accepted above, so the cut flag alone causes this refusal.
    EXPECT_FALSE(view->OpenCaptionFile(fits, /*cut=*/true)) << "a path cut on its way names another file";
    EXPECT_TRUE(service->sent.empty());
    EXPECT_EQ(CallsOf("view:字幕包路径超出").size(), 2u);
}

// The playlist's messages, routed from another thread as the engine sends them.
class RecordingTarget final : public QObject, public ICapswayMessageTarget {
public:
    void OnProgramName(const CapswayText& t) override { calls.push_back("name " + std::string(t.bytes.data()) + Cut(t)); }
    void OnOpenCgFile(const CapswayText& t) override
    {
        // Records the length instead of the text. strlen relies on the NUL in the copied bytes, so
        // a source of 260 bytes without one shows up as "open 259 cut".
        calls.push_back("open " + std::to_string(std::strlen(t.bytes.data())) + Cut(t));
    }
    void OnClearCgFile() override { calls.push_back("clear"); }
    void OnCountDown(long seconds, long start) override
    {
        calls.push_back("countdown " + std::to_string(seconds) + " " + std::to_string(start));
    }
    static std::string Cut(const CapswayText& t) { return t.cut ? " cut" : ""; }
    std::vector<std::string> calls;
};

TEST(CaptionMessages, ReachThePanelAsCopiesOnItsThread)
{
    std::string path259(259, 'a');
    std::vector<char> path260(260, 'b');  // no NUL anywhere
    int seconds = 120;
    const struct {
        int id;
        // The payload's type depends on the message: text for open and item start, a pointer to an
        // int of seconds for the countdown start.
        const void* payload;
        std::vector<std::string> reached;
    } cases[] = {
        {CUEFOLIO_OPEN_CGFILE, path259.c_str(), {"open 259"}},
        {CUEFOLIO_OPEN_CGFILE, path260.data(), {"open 259 cut"}},
        {CUEFOLIO_OPEN_CGFILE, nullptr, {}},
        {CUEFOLIO_CLEAR_CGFILE, nullptr, {"clear"}},
        {CUEFOLIO_ITEM_START, "/media/news.mxf", {"name /media/news.mxf"}},
        {CUEFOLIO_ITEM_START, nullptr, {}},  // sent before every switch: the name stays
        {CUEFOLIO_COUNTDOWN_START, &seconds, {"countdown 120 1"}},
        {CUEFOLIO_COUNTDOWN_START, nullptr, {}},
        {CUEFOLIO_COUNTDOWN_END, nullptr, {"countdown 0 0"}},
        {9999, nullptr, {}},
    };
    for (const auto& c : cases) {
        RecordingTarget target;
        CapswayMessageRouter router;
        // Before the panel is ready (the host calls _DocProc while Load still runs): nothing.
        std::thread([&] { router.Route(c.id, reinterpret_cast<long>(c.payload), 0); }).join();
        // The target goes in twice, once as the QObject and once as the message interface.
        router.SetTarget(&target, &target);
        // Joining at once ends the sender before the checks, so the target's list needs no lock.
        // The pointer travels in a long, which must be as wide as a pointer.
        std::thread([&] { router.Route(c.id, reinterpret_cast<long>(c.payload), 0); }).join();
        EXPECT_TRUE(target.calls.empty()) << "handled on the panel's thread only";
        QCoreApplication::processEvents();
        // Also shows that the message routed before the target was set was dropped, not kept:
        // otherwise an entry would appear twice.
        EXPECT_EQ(target.calls, c.reached) << "message " << c.id;
    }
}

}  // namespace
