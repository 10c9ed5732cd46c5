// The application-wide fan-out of keys, mouse and commands to the plug-ins' filters.
#include "Airvane/CPlugInFilterChain.h"
#include "Corestead/frame/CCommandEvent.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QWindow>
#include <gtest/gtest.h>

#include <vector>

namespace {

using namespace airvane;

// Fake filters: each records its number and consumes when its number is in `g_consumers`.
std::vector<int> g_calls;
std::vector<int> g_consumers;

template <int N>
int Filter(QObject*, QEvent*)
{
    g_calls.push_back(N);
    return std::find(g_consumers.begin(), g_consumers.end(), N) != g_consumers.end() ? 1 : 0;
}

// One distinct filter per table row (rows 2 to 5, the input previews, share one library).
std::array<DllPreTranslateMessageFn, kPlugInLibraryCount> AllFilters()
{
    return {&Filter<1>, &Filter<2>, &Filter<3>, &Filter<3>, &Filter<3>, &Filter<3>,
            &Filter<7>, &Filter<8>, &Filter<9>, &Filter<10>, nullptr,   &Filter<12>};
}

class FilterChain : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_calls.clear();
        g_consumers.clear();
    }
};

TEST_F(FilterChain, OffersInFanOutOrderEachLibraryOnceNeverTheMediaCopy)
{
    CPlugInFilterChain chain(AllFilters());
    QKeyEvent key(QEvent::KeyPress, Qt::Key_F5, Qt::NoModifier);
    EXPECT_FALSE(chain.Offer(nullptr, &key));
    // File browser (row 9), playout preview (2), input previews once (3), media preview (1),
    // captions (7), playlist (8), settings (12); the media copy (10) never.
    EXPECT_EQ(g_calls, (std::vector<int>{9, 2, 3, 1, 7, 8, 12}));
}

TEST_F(FilterChain, FirstConsumerEndsTheOffer)
{
    CPlugInFilterChain chain(AllFilters());
    g_consumers = {8};  // the playlist takes the key: the settings library never sees it
    QKeyEvent key(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier);
    EXPECT_TRUE(chain.Offer(nullptr, &key));
    EXPECT_EQ(g_calls, (std::vector<int>{9, 2, 3, 1, 7, 8}));
}

TEST_F(FilterChain, MissingLibrariesAreSkipped)
{
    std::array<DllPreTranslateMessageFn, kPlugInLibraryCount> filters{};
    filters[7] = &Filter<8>;  // only the playlist plug-in is installed
    CPlugInFilterChain chain(filters);
    QKeyEvent key(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier);
    EXPECT_FALSE(chain.Offer(nullptr, &key));
    EXPECT_EQ(g_calls, (std::vector<int>{8}));
}

TEST_F(FilterChain, EveryActivityRestartsTheWatchdogConsumedOrNot)
{
    int resets = 0;
    CAirvaneEventFilter filter(CPlugInFilterChain(AllFilters()), [&] { ++resets; });
    QWindow window;

    // An unconsumed mouse move: the watchdog restarts, the event goes on to the window.
    QMouseEvent move(QEvent::MouseMove, QPointF(3, 4), QPointF(3, 4), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    EXPECT_FALSE(filter.eventFilter(&window, &move));
    EXPECT_EQ(resets, 1);
    EXPECT_EQ(g_calls.size(), 7u);

    g_calls.clear();
    g_consumers = {2};
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(3, 4), QPointF(3, 4), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    EXPECT_TRUE(filter.eventFilter(&window, &press));
    EXPECT_EQ(resets, 2);
    EXPECT_EQ(g_calls, (std::vector<int>{9, 2}));

    // Commands reach the frame (no window) and take part too.
    g_calls.clear();
    g_consumers.clear();
    QObject frame;
    CCommandEvent command(10106);
    EXPECT_FALSE(filter.eventFilter(&frame, &command));
    EXPECT_EQ(resets, 3);
    EXPECT_EQ(g_calls.size(), 7u);

    // The same key passed on to a widget is not offered a second time, and other events never are.
    g_calls.clear();
    QKeyEvent key(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier);
    EXPECT_FALSE(filter.eventFilter(&frame, &key));
    QEvent paint(QEvent::Paint);
    EXPECT_FALSE(filter.eventFilter(&window, &paint));
    EXPECT_TRUE(g_calls.empty());
    EXPECT_EQ(resets, 3);
}

TEST_F(FilterChain, ConsumedLeftPressClosesAnOpenPopUpMenu)
{
    g_consumers = {8};
    CAirvaneEventFilter filter(CPlugInFilterChain(AllFilters()), {});
    QMenu menu;
    menu.addAction(QStringLiteral("entry"));
    menu.popup(QPoint(10, 10));
    QCoreApplication::processEvents();
    ASSERT_EQ(QApplication::activePopupWidget(), &menu);
    QWindow window;
    // A right press the playlist takes leaves the menu open; a left press closes it.
    QMouseEvent right(QEvent::MouseButtonPress, QPointF(1, 1), QPointF(1, 1), Qt::RightButton, Qt::RightButton,
                      Qt::NoModifier);
    EXPECT_TRUE(filter.eventFilter(&window, &right));
    EXPECT_TRUE(menu.isVisible());
    QMouseEvent left(QEvent::MouseButtonPress, QPointF(1, 1), QPointF(1, 1), Qt::LeftButton, Qt::LeftButton,
                     Qt::NoModifier);
    EXPECT_TRUE(filter.eventFilter(&window, &left));
    EXPECT_FALSE(menu.isVisible());
}

}  // namespace
