/*
 * Exercises pane creation, locking, tab handling and view creation on real Qt widgets, so a
 * QApplication must exist before the tests run. Small descriptor classes stand for the outcomes of
 * view creation: a widget, an object that is no widget, and a class without a factory. Main
 * windows are locals of their tests and take their panes with them, which keeps the test that
 * needs no main window independent of the others.
 */
#include "Panes/CUIDockingBar.h"
#include "Panes/CUIDockingTabBar.h"
#include "Panes/CUITabWnd.h"
#include "Panes/PaneFunctions.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QLabel>
#include <QMainWindow>
#include <QTest>
#include <gtest/gtest.h>

#include <memory>

namespace {

// The factory returns the CRuntimeObject base, so this class also proves the cast across to
// QWidget.
class PaneView : public QWidget, public CRuntimeObject {
    AIRVANE_DECLARE_DYNCREATE(PaneView)
};
AIRVANE_IMPLEMENT_DYNCREATE(PaneView, CRuntimeObject)

class NotAWidget : public CRuntimeObject {
    // Its factory works, so creation gets as far as the widget cast and fails there.
    AIRVANE_DECLARE_DYNCREATE(NotAWidget)
};
AIRVANE_IMPLEMENT_DYNCREATE(NotAWidget, CRuntimeObject)

class AbstractView : public QWidget, public CRuntimeObject {
    // C++ could construct this class; it is the null factory in its descriptor that stops
    // CreateObject.
    AIRVANE_DECLARE_DYNAMIC(AbstractView)
};
AIRVANE_IMPLEMENT_DYNAMIC(AbstractView, CRuntimeObject)

bool AnyMainWindow()
{
    // Repeats the search made by bcgCreateDockBar, whose helper is local to its own source file.
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (qobject_cast<QMainWindow*>(widget) != nullptr)
            return true;
    return false;
}

}  // namespace

TEST(DockingPanes, CreatingAPaneWithoutAnyMainWindowFails)
{
    // With a main window alive the call below would find it and succeed, so this must hold first.
    ASSERT_FALSE(AnyMainWindow());
    auto bar = std::make_unique<CUIDockingBar>();
    EXPECT_EQ(bcgCreateDockBar(bar.get(), 1, QStringLiteral("x"), nullptr, nullptr, nullptr, 0, 0, 0, 1), 0);
    // The parent search fails before setParent is reached, so the pane stays unowned and the
    // unique_ptr still deletes it.
    EXPECT_EQ(bar->parent(), nullptr);
    EXPECT_EQ(bcgCreateDockBar(nullptr, 1, QStringLiteral("x"), nullptr, nullptr, nullptr, 0, 0, 0, 1), 0);
}

TEST(DockingPanes, StylesRectangleAndDocking)
{
    QMainWindow window;
    struct Case {
        long style;
        long extra;
        int dock;
        long expectedStyle;
    };
    unsigned int id = 500;
    // The cases cover a style of 0 replaced by the default, a given style kept as it is, and a
    // style without the visible bit: 0x40000000 | 8 = 0x40000008, which must leave the pane
    // hidden.
    for (const Case c : {Case{0, 4096, 1, PaneStyleDefault | 4096}, Case{PaneStyleChild | PaneStyleVisible, 0, 1, PaneStyleChild | PaneStyleVisible},
                         Case{PaneStyleChild, 8, 0, PaneStyleChild | 8}}) {
        auto* bar = new CUIDockingBar;  // owned by the window once created
        const QRect rect(5, 6, 200, 120);
        // The id is raised before use, so the panes get 501, 502 and 503 and names such as
        // "Pane_501". Docked cases pass no rectangle and take the 10 by 10 default.
        ASSERT_EQ(bcgCreateDockBar(bar, ++id, QStringLiteral("Pane"), &window, c.dock ? nullptr : &rect, nullptr,
                                   c.style, c.extra, 32, c.dock),
                  1);
        EXPECT_EQ(bar->GetPaneStyle(), c.expectedStyle);
        EXPECT_EQ(bar->GetPaneId(), id);
        EXPECT_EQ(bar->GetTabbedStyle(), 32u);
        EXPECT_EQ(bar->objectName(), QStringLiteral("Pane_%1").arg(id));
        EXPECT_EQ(bar->parent(), &window);
        EXPECT_EQ(bar->isFloating(), c.dock == 0);
        // A floating pane is only parented to the window, never added to its dock layout, so it
        // has no area.
        EXPECT_EQ(window.dockWidgetArea(bar), c.dock ? Qt::LeftDockWidgetArea : Qt::NoDockWidgetArea);
        EXPECT_EQ(bar->allowedAreas(), c.dock ? Qt::AllDockWidgetAreas : Qt::AllDockWidgetAreas);
        EXPECT_FALSE(bar->features().testFlag(QDockWidget::DockWidgetClosable));
        // The window is never shown, so isVisible would be false even for a docked pane with the
        // visible bit; isHidden reports the pane's own state.
        EXPECT_EQ(bar->isHidden(), (c.expectedStyle & PaneStyleVisible) == 0);
    }
    // Without a parent the first main window of the application is used.
    auto* bar = new CUIDockingBar;
    // A name set beforehand must survive, since saved layouts find panes by it; otherwise this one
    // would become "Pane_77".
    bar->setObjectName(QStringLiteral("Named"));
    ASSERT_EQ(bcgCreateDockBar(bar, 77, QStringLiteral("Auto"), nullptr, nullptr, nullptr, 0, 0, 0, 1), 1);
    EXPECT_EQ(bar->parent(), &window);
    EXPECT_EQ(bar->objectName(), QStringLiteral("Named"));
}

TEST(DockingPanes, LockingAndAttaching)
{
    CUIDockingBar bar;
    // The constructor unlocks the pane, so it is movable before any SetLock call.
    EXPECT_TRUE(bar.features().testFlag(QDockWidget::DockWidgetMovable));
    bar.SetLock(true);
    EXPECT_EQ(bar.features(), QDockWidget::NoDockWidgetFeatures);
    bar.SetLock(false);
    EXPECT_TRUE(bar.features().testFlag(QDockWidget::DockWidgetFloatable));
    EXPECT_EQ(bar.AttachWnd(nullptr), 0);
    // On the heap because setWidget gives the label to the pane, which deletes it.
    auto* label = new QLabel(QStringLiteral("view"));
    EXPECT_EQ(bar.AttachWnd(label), 1);
    EXPECT_EQ(bar.widget(), label);
    EXPECT_EQ(bar.DockToResentPos(), 0);
    EXPECT_EQ(bar.ScrollHorzAvailable(1), 0);
}

TEST(DockingPanes, TheTabWindowFillsItsPaneAsThePaneResizes)
{
    QMainWindow window;
    auto* pane = new CUIDockingTabBar;
    // Floating leaves the pane free to take the sizes set below; a docked pane would be sized by
    // the main window's layout.
    ASSERT_EQ(bcgCreateDockBar(pane, 9, QStringLiteral("Tabs"), &window, nullptr, nullptr, 0, 4096, 32, 0), 1);
    pane->show();
    pane->resize(300, 200);
    // Layout work may be posted as events, so it is processed before the tab window is measured.
    QApplication::processEvents();
    const QSize before = pane->GetTabWnd()->size();
    pane->resize(500, 420);
    QApplication::processEvents();
    const QSize after = pane->GetTabWnd()->size();
    // Comparing growth cancels the height of the title bar and any frame: 500 - 300 = 200 and 420
    // - 200 = 220.
    EXPECT_EQ(after - before, QSize(200, 220));
    EXPECT_EQ(pane->GetTabWnd()->parentWidget(), pane);
    EXPECT_EQ(pane->GetAttachedWnd(), pane->GetTabWnd());
}

TEST(DockingPanes, RightClickingAPaneShowsNoMenu)
{
    QMainWindow window;
    auto* pane = new CUIDockingTabBar;
    ASSERT_EQ(bcgCreateDockBar(pane, 10, QStringLiteral("Quiet"), &window, nullptr, nullptr, 0, 4096, 32, 1), 1);
    window.show();
    // A popup could only be missed or seen reliably once the window is really on screen.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(5, 5), pane->mapToGlobal(QPoint(5, 5)));
    QApplication::sendEvent(pane, &event);
    QApplication::processEvents();
    // QMainWindow has a built-in menu listing its panes; it would be the active popup here if the
    // click had travelled up to the window.
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
    EXPECT_EQ(pane->contextMenuPolicy(), Qt::PreventContextMenu);
}

TEST(DockingPanes, TabWindowAddsAndShowsTabs)
{
    CUITabWnd tabs;
    EXPECT_TRUE(tabs.tabBarAutoHide());
    EXPECT_TRUE(tabs.documentMode());
    EXPECT_FALSE(tabs.tabsClosable());
    EXPECT_EQ(tabs.palette().color(QPalette::Window), QColor(64, 64, 64));

    auto* first = new QLabel(QStringLiteral("1"));
    auto* second = new QLabel(QStringLiteral("2"));
    auto* front = new QLabel(QStringLiteral("0"));
    EXPECT_EQ(tabs.toAddTab(first, QStringLiteral("one"), static_cast<unsigned int>(-1), 1, 1), 1);
    // Index 3 is stored as tab data, whereas the -1 above stores none.
    EXPECT_EQ(tabs.toAddTab(second, QStringLiteral("two"), 3, 1, 1), 1);
    // With `append` 0 the tab goes in at index 0 and pushes the others back, giving the order
    // zero, one, two. Image 0 is a real index, not "none".
    EXPECT_EQ(tabs.toAddTab(front, QStringLiteral("zero"), 0, 0, 0), 1);
    EXPECT_EQ(tabs.toAddTab(nullptr, QStringLiteral("none"), 0, 0, 1), 0);
    ASSERT_EQ(tabs.count(), 3);
    EXPECT_EQ(tabs.widget(0), front);
    EXPECT_EQ(tabs.widget(2), second);

    // Hiding keeps the tab in place, so index 2 still refers to the same window afterwards.
    EXPECT_EQ(tabs.toShow(second, 0), 1);
    EXPECT_FALSE(tabs.isTabVisible(2));
    EXPECT_EQ(tabs.toShow(second, 1), 1);
    EXPECT_TRUE(tabs.isTabVisible(2));
    // A valid widget that was never added makes indexOf return -1, the same refusal as for null.
    QLabel stranger;
    EXPECT_EQ(tabs.toShow(&stranger, 0), 0);
    EXPECT_EQ(tabs.toShow(nullptr, 0), 0);
    // Confirms that the refused calls hid no tab.
    for (int i = 0; i < tabs.count(); ++i)
        EXPECT_TRUE(tabs.isTabVisible(i));
}

TEST(DockingPanes, CreateOnlyViewMakesAVisibleChild)
{
    QWidget parent;
    const QRect rect(1, 2, 30, 40);
    QWidget* view = CreateOnlyView(RUNTIME_CLASS(PaneView), &parent, &rect);
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->parentWidget(), &parent);
    EXPECT_EQ(view->geometry(), rect);
    // The parent is never shown, so only the view's own hidden state can be checked.
    EXPECT_FALSE(view->isHidden());
    QWidget* empty = CreateOnlyView(RUNTIME_CLASS(PaneView), &parent, nullptr);
    ASSERT_NE(empty, nullptr);
    // A null rectangle becomes QRect(), whose width and height are 0.
    EXPECT_TRUE(empty->geometry().isEmpty());

    // The three refusals come from different steps: no factory, a created object that is no widget
    // and is deleted, and no descriptor at all.
    EXPECT_EQ(CreateOnlyView(RUNTIME_CLASS(AbstractView), &parent, nullptr), nullptr);
    EXPECT_EQ(CreateOnlyView(RUNTIME_CLASS(NotAWidget), &parent, nullptr), nullptr);
    EXPECT_EQ(CreateOnlyView(nullptr, &parent, nullptr), nullptr);
}
