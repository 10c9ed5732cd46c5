// The object tree on a recording host: the edit view's codes build the page node and the object
// nodes, and the designer's selection, right-click and delete reach the host with the node's own
// object id and kind, whatever the labels say.
#include "Branchly/view/BranchlyWndView.h"
#include "Branchly/view/CBranchlyWnd.h"

#include "Lexicon/Lexicon.h"
#include "Panekit/PanelBus.h"
#include "PanekitTesting/RecordingHost.h"

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QMenu>
#include <QTest>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

using namespace branchly;
using panekit_testing::HostCall;
using panekit_testing::RecordingHost;

namespace {

// Each line is a number, a tab and the text. Text 8000 ends in a space because PageNodeText
// appends the number directly: "Page " and page 0 give "Page 1".
const char kEnglishTexts[] = "8000\tPage \n1011\tPicture\n1013\tClock\n1014\tText\n1015\tCrawl\n"
                             "1018\tRectangle\n1019\tEllipse\n31015\tDelete\n";
// Two kinds with one label: the label cannot tell them apart.
const char kRepeatedTexts[] = "8000\tPage \n1014\tText\n1018\tShape\n1019\tShape\n31015\tDelete\n";

// One step of a sequence: a code and the fields of the record sent with it, in the order code,
// kind, id, name, page. What is left out is zero or empty, so {DOC_TREE_REMOVE_NODE, 0, 1} removes
// id 1.
struct Code {
    Code(int c, int k = 0, std::uint32_t i = 0, QString n = QString(), int p = 0)
        : code(c), kind(k), id(i), name(std::move(n)), page(p)
    {
    }
    int code;
    int kind;
    std::uint32_t id;
    QString name;
    int page;
};

// Built through RecordFromNode, so names are cut and terminated just as in the records the tree
// hands out.
CgObjInfo Record(const Code& c)
{
    ObjectNode node;
    node.kind = c.kind;
    node.id = c.id;
    node.name = c.name;
    node.page = c.page;
    return RecordFromNode(node);
}

// What the host was handed: the operation and the record's fields.
struct Handed {
    QString op;
    std::uint32_t id;
    int kind;
    QString name;
    // Comparing whole vectors rests on this: operation, id, kind and name must all match, and in
    // the same order.
    bool operator==(const Handed&) const = default;
};

// Gives readable records when a comparison fails. It has to stay in the namespace of Handed, where
// gtest's lookup by argument finds it.
std::ostream& operator<<(std::ostream& out, const Handed& h)
{
    return out << h.op.toStdString() << "(" << h.id << ", kind " << h.kind << ", \"" << h.name.toStdString() << "\")";
}

// Holds a recording host and a panel. A test calls Start once, drives the panel with Send, and
// reads in handed what came back to the host; onHanded lets it answer a call while that call is
// still running.
class BranchlyPanel : public ::testing::Test {
protected:
    void Start(const char* table)
    {
        if (table)
            host.SetLanguageTable(std::make_shared<const platform::Lexicon>(
                platform::Lexicon::Parse(QString::fromUtf8(table), QStringLiteral("test"))));
        // Set before Load, so no selection or delete can be missed. Other host calls are left out
        // of the list.
        host.observer = [this](const HostCall& call) {
            if (call.op != QLatin1String("SetSelectTreeviewNode") && call.op != QLatin1String("DeleteSelectTreeviewNode"))
                return;
            // The record is a local of the view's calling method and ends with the call, so its
            // fields are copied into handed.
            auto* info = reinterpret_cast<CgObjInfo*>(call.value);
            const ObjectNode node = NodeFromRecord(*info);
            handed.push_back({call.op, node.id, node.kind, node.name});
            // Runs after the entry is stored, so anything the answer causes is listed behind the
            // call it answers.
            if (onHanded)
                onHanded(call.op, *info);
        };
        panel.SetInfo(0, QStringLiteral("Branchly.dll"), QStringLiteral("Objects"), nullptr, nullptr);
        // 0 is also the result of a failed Load here, so the check for the view below is the one
        // that counts.
        ASSERT_EQ(panel.Load(&host), 0);
        ASSERT_NE(panel.View(), nullptr);
        host.resize(900, 700);
        host.show();
        // Right-clicks are aimed with visualItemRect, which needs a tree that is shown and laid
        // out.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
    }

    void Send(const Code& c)
    {
        // Lives on this stack only until _DocProc returns, which also checks that the panel keeps
        // no pointer to it. A clear goes out with no record at all.
        CgObjInfo info = Record(c);
        panel._DocProc(c.code, c.code == DOC_TREE_CLEAR ? 0 : reinterpret_cast<long>(&info));
    }

    QTreeWidget& Tree() { return *panel.View()->Tree(); }

    // The page node's text, then each object node as "text #id kind".
    QStringList Dump()
    {
        QStringList lines;
        for (int i = 0; i < Tree().topLevelItemCount(); ++i) {
            QTreeWidgetItem* page = Tree().topLevelItem(i);
            lines << page->text(0);
            for (int j = 0; j < page->childCount(); ++j) {
                const std::optional<ObjectNode> node = BranchlyWndView::NodeOf(page->child(j));
                // Id and kind come from the item's data and the text from its label, so one line
                // checks both. NodeOf may be read without a test, as every child of the page node
                // was made by AddNode.
                lines << QStringLiteral("%1 #%2 k%3").arg(page->child(j)->text(0)).arg(node->id).arg(node->kind);
            }
        }
        return lines;
    }

    QTreeWidgetItem* NodeWithId(std::uint32_t id)
    {
        QTreeWidgetItem* page = panel.View()->PageNode();
        // Without a page node the loop never starts and the result is null.
        for (int j = 0; page && j < page->childCount(); ++j)
            if (BranchlyWndView::NodeOf(page->child(j))->id == id)
                return page->child(j);
        return nullptr;
    }

    void RightClick(const QPoint& viewportPos)
    {
        QWidget* viewport = Tree().viewport();
        // Only the context menu event is sent, with no mouse press before it, so the tree's
        // current item stays where it was.
        QContextMenuEvent event(QContextMenuEvent::Mouse, viewportPos, viewport->mapToGlobal(viewportPos));
        QApplication::sendEvent(viewport, &event);
    }

    RecordingHost host;
    CBranchlyWnd panel;
    std::vector<Handed> handed;
    std::function<void(const QString&, CgObjInfo&)> onHanded;
};

TEST_F(BranchlyPanel, CodeSequencesBuildTheNodes)
{
    const QString nineteen = QStringLiteral("ABCDEFGHIJKLMNOPQRS");
    struct Case {
        const char* what;
        std::vector<Code> codes;
        QStringList nodes;
    };
    // Two cases traced: "renamed] box of boxes" is cut after ten characters, the space and the b
    // included, and keeps kind 12 although the update sent 0. With id 7 twice, the update and the
    // remove both hit the first node, so "second" with kind 8 is left.
    const std::vector<Case> cases = {
        {"first add after a clear numbers the page from the record's page 0",
         {{DOC_TREE_ADD_NODE, 1, 5, "Title"}, {DOC_TREE_CLEAR}, {DOC_TREE_ADD_NODE, 5, 6, "Ticker"}},
         {"Page 1", "[Crawl] Ticker #6 k5"}},
        {"a name of 19 characters is cut to 10 and \"...\", one of 10 stays whole",
         {{DOC_TREE_ADD_NODE, 1, 1, nineteen}, {DOC_TREE_ADD_NODE, 8, 2, "ABCDEFGHIJ"}},
         {"Page 1", "[Text] ABCDEFGHIJ... #1 k1", "[Picture] ABCDEFGHIJ #2 k8"}},
        {"removing the last object removes the page node; the next add makes it again",
         {{DOC_TREE_ADD_NODE, 1, 1, "a"}, {DOC_TREE_REMOVE_NODE, 0, 1}, {DOC_TREE_ADD_NODE, 3, 2, "clock", 1}},
         {"Page 2", "[Clock] clock #2 k3"}},
        {"removing the last object alone leaves an empty tree",
         {{DOC_TREE_ADD_NODE, 1, 1, "a"}, {DOC_TREE_REMOVE_NODE, 0, 1}},
         {}},
        {"update and select of an unknown id change nothing",
         {{DOC_TREE_ADD_NODE, 1, 1, "a"}, {DOC_TREE_UPDATE_NODE, 1, 9, "zzz"}, {DOC_TREE_SELECT_NODE, 1, 9},
          {DOC_TREE_REMOVE_NODE, 0, 9}},
         {"Page 1", "[Text] a #1 k1"}},
        {"an update renames and keeps the node's own kind",
         {{DOC_TREE_ADD_NODE, 12, 1, "box"}, {DOC_TREE_UPDATE_NODE, 0, 1, "renamed] box of boxes"}},
         {"Page 1", "[Rectangle] renamed] b... #1 k12"}},
        {"the same id twice: the first node wins for update and remove",
         {{DOC_TREE_ADD_NODE, 1, 7, "first"}, {DOC_TREE_ADD_NODE, 8, 7, "second"}, {DOC_TREE_UPDATE_NODE, 1, 7, "third"},
          {DOC_TREE_REMOVE_NODE, 0, 7}},
         {"Page 1", "[Picture] second #7 k8"}},
        {"clear and codes on an empty tree do nothing",
         {{DOC_TREE_CLEAR}, {DOC_TREE_REMOVE_NODE, 0, 1}, {DOC_TREE_UPDATE_NODE, 1, 1, "x"}},
         {}},
    };
    Start(kEnglishTexts);
    for (const Case& c : cases) {
        // The cases share one panel, so each begins by emptying the tree the previous one left.
        Send({DOC_TREE_CLEAR});
        for (const Code& code : c.codes)
            Send(code);
        EXPECT_EQ(Dump(), c.nodes) << c.what;
        // No expected nodes means no page node either, and so no font to ask for.
        if (!c.nodes.isEmpty()) {
            EXPECT_TRUE(panel.View()->PageNode()->font(0).bold()) << c.what;
        }
    }
}

TEST_F(BranchlyPanel, SelectRightClickAndDeleteHandTheNodesOwnIdAndKind)
{
    struct Case {
        const char* what;
        const char* table;
    };
    // The same records are expected with each table: labels that are empty or alike must not
    // change what the host receives.
    const Case cases[] = {
        {"with the English table", kEnglishTexts},
        {"without any table: every label is empty", nullptr},
        {"with two kinds sharing one label", kRepeatedTexts},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case on a fresh host and panel.
        handed.clear();
        onHanded = nullptr;
        // The fixture's own host and panel stay unused here; only handed is shared. The host is
        // declared first, so the panel is destroyed before it.
        RecordingHost freshHost;
        CBranchlyWnd freshPanel;
        // A failed ASSERT returns from this lambda only, so the loop still goes on to the next
        // table.
        auto run = [&](RecordingHost& h, CBranchlyWnd& p) {
            if (c.table)
                h.SetLanguageTable(std::make_shared<const platform::Lexicon>(
                    platform::Lexicon::Parse(QString::fromUtf8(c.table), QStringLiteral("test"))));
            h.observer = [&](const HostCall& call) {
                if (call.op != QLatin1String("SetSelectTreeviewNode") && call.op != QLatin1String("DeleteSelectTreeviewNode"))
                    return;
                auto* info = reinterpret_cast<CgObjInfo*>(call.value);
                const ObjectNode node = NodeFromRecord(*info);
                handed.push_back({call.op, node.id, node.kind, node.name});
                // The edit view answers a delete by removing the object's node during the call.
                if (call.op == QLatin1String("DeleteSelectTreeviewNode")) {
                    CgObjInfo removed = *info;
                    // Re-enters the panel while OnDeleteCommand is still inside its call to the
                    // host.
                    p._DocProc(DOC_TREE_REMOVE_NODE, reinterpret_cast<long>(&removed));
                }
            };
            p.SetInfo(0, QStringLiteral("Branchly.dll"), QStringLiteral("Objects"), nullptr, nullptr);
            ASSERT_EQ(p.Load(&h), 0);
            h.resize(900, 700);
            h.show();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(&h));
            QTreeWidget& tree = *p.View()->Tree();
            auto send = [&](const Code& code) {
                CgObjInfo info = Record(code);
                p._DocProc(code.code, reinterpret_cast<long>(&info));
            };

            // Each add selects its node, and that selection reaches the host.
            send({DOC_TREE_ADD_NODE, 12, 21, "a]b"});
            // With the English table this shows as "[Ellipse] [x] y", a label that could not be
            // split back into kind and name reliably.
            send({DOC_TREE_ADD_NODE, 11, 22, "[x] y"});
            send({DOC_TREE_ADD_NODE, 1, 23, "t"});
            EXPECT_EQ(handed, (std::vector<Handed>{{"SetSelectTreeviewNode", 21, 12, "a]b"},
                                                   {"SetSelectTreeviewNode", 22, 11, "[x] y"},
                                                   {"SetSelectTreeviewNode", 23, 1, "t"}}));

            // The edit view echoing the selection it was asked for changes nothing and asks nothing.
            handed.clear();
            // Id 23 is already current from its own add, so Qt signals no change.
            send({DOC_TREE_SELECT_NODE, 1, 23});
            EXPECT_TRUE(handed.empty());

            // The designer selects the rectangle.
            QTreeWidgetItem* page = p.View()->PageNode();
            ASSERT_NE(page, nullptr);
            ASSERT_EQ(page->childCount(), 3);
            // Setting the current item from code raises the same signal as a click would.
            tree.setCurrentItem(page->child(0));
            EXPECT_EQ(handed, (std::vector<Handed>{{"SetSelectTreeviewNode", 21, 12, "a]b"}}));

            // Right-click on the ellipse: it is selected in the host and the menu offers delete.
            handed.clear();
            // The ellipse was added second, and AddNode keeps the page node expanded, so its row
            // has a rectangle to aim at.
            const QPoint onEllipse = tree.visualItemRect(page->child(1)).center();
            QWidget* viewport = tree.viewport();
            QContextMenuEvent event(QContextMenuEvent::Mouse, onEllipse, viewport->mapToGlobal(onEllipse));
            QApplication::sendEvent(viewport, &event);
            // The rectangle is still the current item, so this single record comes from
            // OnRightClick itself.
            EXPECT_EQ(handed, (std::vector<Handed>{{"SetSelectTreeviewNode", 22, 11, "[x] y"}}));
            QMenu* menu = p.View()->OpenMenu();
            ASSERT_NE(menu, nullptr);
            ASSERT_EQ(menu->actions().size(), 1);
            // The entry's text comes from the table as well; without one it is empty, yet the
            // entry still works below.
            EXPECT_EQ(menu->actions().first()->text(), c.table ? QStringLiteral("Delete") : QString());

            // Delete removes exactly the ellipse.
            handed.clear();
            menu->actions().first()->trigger();
            // One entry only: the node's removal during the call is quiet and adds no selection.
            EXPECT_EQ(handed, (std::vector<Handed>{{"DeleteSelectTreeviewNode", 22, 11, "[x] y"}}));
            // The pointer to the page node is still good, because that node goes only with its
            // last object.
            ASSERT_EQ(page->childCount(), 2);
            EXPECT_EQ(BranchlyWndView::NodeOf(page->child(0))->id, 21u);
            EXPECT_EQ(BranchlyWndView::NodeOf(page->child(1))->id, 23u);
        };
        run(freshHost, freshPanel);
    }
}

TEST_F(BranchlyPanel, DeletingTheLastObjectFromTheMenuRemovesThePageNode)
{
    Start(kEnglishTexts);
    // Plays the edit view, which answers a delete by removing the node before the host's call
    // returns.
    onHanded = [this](const QString& op, CgObjInfo& info) {
        if (op == QLatin1String("DeleteSelectTreeviewNode"))
            panel._DocProc(DOC_TREE_REMOVE_NODE, reinterpret_cast<long>(&info));
    };
    Send({DOC_TREE_ADD_NODE, 1, 4, "only"});
    RightClick(Tree().visualItemRect(NodeWithId(4)).center());
    ASSERT_NE(panel.View()->OpenMenu(), nullptr);
    // The answer removes the only object and the page node with it, so OnDeleteCommand comes back
    // to a tree that is already empty.
    panel.View()->OpenMenu()->actions().first()->trigger();
    EXPECT_EQ(panel.View()->PageNode(), nullptr);
    EXPECT_EQ(Tree().topLevelItemCount(), 0);
}

TEST_F(BranchlyPanel, NoMenuOnThePageNodeOrEmptySpace)
{
    Start(kEnglishTexts);
    Send({DOC_TREE_ADD_NODE, 1, 4, "only"});
    // Drops the selection that the add itself reported.
    handed.clear();
    const QPoint onPage = Tree().visualItemRect(panel.View()->PageNode()).center();
    // Five pixels above the viewport's lower edge, well under the two rows; the next line makes
    // sure that no item is there.
    const QPoint below(10, Tree().viewport()->height() - 5);
    ASSERT_EQ(Tree().itemAt(below), nullptr);
    for (const QPoint& point : {onPage, below}) {
        RightClick(point);
        EXPECT_EQ(panel.View()->OpenMenu(), nullptr);
    }
    EXPECT_TRUE(handed.empty());
    // Selecting the page node asks for nothing either.
    Tree().setCurrentItem(panel.View()->PageNode());
    EXPECT_TRUE(handed.empty());
}

TEST_F(BranchlyPanel, RemovingTheSelectedNodeSelectsNothingInTheHost)
{
    Start(kEnglishTexts);
    Send({DOC_TREE_ADD_NODE, 1, 1, "a"});
    Send({DOC_TREE_ADD_NODE, 1, 2, "b"});
    handed.clear();
    // Object 2 was added last and is current, so Qt moves on to another item as it goes. That
    // change must stay inside the tree.
    Send({DOC_TREE_REMOVE_NODE, 0, 2});
    // This time the current item goes together with the page node, which must be just as quiet.
    Send({DOC_TREE_CLEAR});
    EXPECT_TRUE(handed.empty());
}

}  // namespace
