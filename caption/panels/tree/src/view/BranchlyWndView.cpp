/*
 * Mirrors the edit view's objects as items under one page node and reports the designer's choices
 * to the host. Adds, updates and removals find their item by the id in its data, never by its
 * label. A change of the current item ends in OnCurrentItemChanged, which hands the host a record
 * unless m_quiet is raised; OnInitialUpdate makes that connection, so it has to run before the
 * first node arrives. The host may call back into the view while a call to it is still running, so
 * members are settled before such calls.
 */
#include "Branchly/view/BranchlyWndView.h"

#include "Panekit/CDCBaseOutFrame.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QHeaderView>
#include <QMenu>
#include <QStyle>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace branchly {

AIRVANE_IMPLEMENT_DYNCREATE(BranchlyWndView, CRuntimeObject)

namespace {

// Item data of an object node. The page node carries none of them.
constexpr int kIdRole = Qt::UserRole;
constexpr int kKindRole = Qt::UserRole + 1;
constexpr int kNameRole = Qt::UserRole + 2;
// This one sits on the page node: AddNode writes it there and NodeOf reads it from the item's
// parent, so the objects share one page number.
constexpr int kPageRole = Qt::UserRole + 3;

// Keeps the quiet depth raised for as long as it lives. A count, unlike a flag, lets scopes nest:
// RemoveNode raises it to 1, RemovePageNodeWhenEmpty to 2, and leaving the inner scope goes back
// to 1, still quiet.
class QuietScope {
public:
    explicit QuietScope(int& depth) : m_depth(depth) { ++m_depth; }
    ~QuietScope() { --m_depth; }
    QuietScope(const QuietScope&) = delete;
    QuietScope& operator=(const QuietScope&) = delete;

private:
    int& m_depth;
};

}  // namespace

BranchlyWndView::BranchlyWndView()
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_tree = new QTreeWidget(this);
    m_tree->setObjectName(QStringLiteral("BranchlyTree"));
    layout->addWidget(m_tree);
}

BranchlyWndView::~BranchlyWndView() = default;

void BranchlyWndView::OnInitialUpdate()
{
    // Every node shows the same small icon; scroll bars come from the application's look.
    m_tree->setColumnCount(1);
    m_tree->header()->hide();
    m_tree->setRootIsDecorated(true);
    m_tree->setIconSize(QSize(16, 16));
    m_tree->setSelectionMode(QAbstractItemView::SingleSelection);
    m_tree->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // With this policy the tree emits customContextMenuRequested, in viewport coordinates, which
    // is what itemAt in OnRightClick expects.
    m_tree->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_tree, &QWidget::customContextMenuRequested, this, &BranchlyWndView::OnRightClick);
    connect(m_tree, &QTreeWidget::currentItemChanged, this,
            [this](QTreeWidgetItem* current, QTreeWidgetItem*) { OnCurrentItemChanged(current); });
}

QString BranchlyWndView::Text(unsigned int id) const
{
    return m_host ? m_host->LoadStringW(id) : QString();
}

std::optional<ObjectNode> BranchlyWndView::NodeOf(const QTreeWidgetItem* item)
{
    // The page node has no parent and ends here; an item without an id was not made by AddNode.
    if (!item || !item->parent() || !item->data(0, kIdRole).isValid())
        return std::nullopt;
    ObjectNode node;
    node.id = item->data(0, kIdRole).toUInt();
    node.kind = item->data(0, kKindRole).toInt();
    node.name = item->data(0, kNameRole).toString();
    node.page = item->parent()->data(0, kPageRole).toInt();
    return node;
}

QTreeWidgetItem* BranchlyWndView::FindNode(std::uint32_t id) const
{
    if (!m_pageNode)
        return nullptr;
    // Two objects with the same id cannot be told apart: the first node wins.
    for (int i = 0; i < m_pageNode->childCount(); ++i) {
        QTreeWidgetItem* child = m_pageNode->child(i);
        if (child->data(0, kIdRole).toUInt() == id)
            return child;
    }
    return nullptr;
}

void BranchlyWndView::Select(QTreeWidgetItem* item)
{
    // Selecting the node that is already current changes nothing and tells nobody, so a selection
    // the host echoes back ends here.
    m_tree->setCurrentItem(item);
    m_tree->scrollToItem(item);
}

void BranchlyWndView::SelectNode(const CgObjInfo* info)
{
    if (!info)
        return;
    if (QTreeWidgetItem* node = FindNode(info->globalId))
        Select(node);
}

void BranchlyWndView::ClearNodes()
{
    if (!m_pageNode)
        return;
    // Deleting the current item makes Qt choose another one, which would otherwise reach the host
    // as a selection the designer never made.
    QuietScope quiet(m_quiet);
    CloseMenu();
    delete m_pageNode;  // with its children
    m_pageNode = nullptr;
    // The remembered object has gone with its node, so a late delete command must find nothing to
    // act on.
    m_hitNode.reset();
}

void BranchlyWndView::AddNode(const CgObjInfo* info)
{
    if (!info)
        return;
    const ObjectNode node = NodeFromRecord(*info);
    const auto text = [this](unsigned int id) { return Text(id); };
    // The first record into an empty tree fixes the page number; later records join this node
    // whatever page they name.
    if (!m_pageNode) {
        m_pageNode = new QTreeWidgetItem(m_tree, QStringList{PageNodeText(node.page, text)});
        QFont bold = m_pageNode->font(0);
        bold.setBold(true);
        m_pageNode->setFont(0, bold);
        m_pageNode->setData(0, kPageRole, node.page);
        m_pageNode->setIcon(0, style()->standardIcon(QStyle::SP_FileIcon));
    }
    auto* item = new QTreeWidgetItem(m_pageNode, QStringList{ObjectNodeText(node.kind, node.name, text)});
    item->setData(0, kIdRole, node.id);
    item->setData(0, kKindRole, node.kind);
    item->setData(0, kNameRole, node.name);
    item->setIcon(0, m_pageNode->icon(0));
    m_pageNode->setExpanded(true);
    // Comes last because the change of current item runs OnCurrentItemChanged at once, and NodeOf
    // needs the data set above.
    Select(item);
}

void BranchlyWndView::RemoveNode(std::uint32_t id)
{
    QTreeWidgetItem* node = FindNode(id);
    if (!node)
        return;
    QuietScope quiet(m_quiet);
    // The item takes itself out of its parent when deleted, so the child count is already right
    // for the next call.
    delete node;
    RemovePageNodeWhenEmpty();
}

void BranchlyWndView::UpdateNode(const CgObjInfo* info)
{
    if (!info)
        return;
    QTreeWidgetItem* item = FindNode(info->globalId);
    if (!item)
        return;
    // The kind stays the node's own; only the name follows the record.
    const QString name = NodeFromRecord(*info).name;
    item->setData(0, kNameRole, name);
    item->setText(0, ObjectNodeText(item->data(0, kKindRole).toInt(), name,
                                    [this](unsigned int id) { return Text(id); }));
    Select(item);
}

void BranchlyWndView::RemovePageNodeWhenEmpty()
{
    if (m_pageNode && m_pageNode->childCount() == 0) {
        QuietScope quiet(m_quiet);
        delete m_pageNode;
        m_pageNode = nullptr;
    }
}

void BranchlyWndView::CloseMenu()
{
    // The menu deletes itself on closing, so the pointer may have become null on its own. close()
    // only schedules that deletion, which leaves the menu valid for the next line.
    if (m_menu) {
        m_menu->close();
        m_menu->deleteLater();
        m_menu.clear();
    }
}

void BranchlyWndView::OnCurrentItemChanged(QTreeWidgetItem* current)
{
    if (m_quiet > 0 || !m_host)
        return;
    CloseMenu();
    // Selecting the page node asks for nothing.
    if (const std::optional<ObjectNode> node = NodeOf(current)) {
        CgObjInfo record = RecordFromNode(*node);
        m_host->SetSelectTreeviewNode(record);
    }
}

void BranchlyWndView::OnRightClick(const QPoint& viewportPos)
{
    CloseMenu();
    QTreeWidgetItem* item = m_tree->itemAt(viewportPos);
    m_hitNode = NodeOf(item);
    if (!m_hitNode || !m_host)
        return;  // the page node or empty space: no menu, no selection
    CgObjInfo record = RecordFromNode(*m_hitNode);
    // Told directly, since making an already current item current sends no signal. The menu is
    // created afterwards: an echo from the host can change the current item, and that closes any
    // open menu.
    m_host->SetSelectTreeviewNode(record);
    auto* menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("BranchlyMenu"));
    menu->setAttribute(Qt::WA_DeleteOnClose);
    QAction* remove = menu->addAction(Text(kDeleteMenuText));
    connect(remove, &QAction::triggered, this, &BranchlyWndView::OnDeleteCommand);
    m_menu = menu;
    menu->popup(m_tree->viewport()->mapToGlobal(viewportPos));
}

void BranchlyWndView::OnDeleteCommand()
{
    if (!m_hitNode || !m_host)
        return;
    CgObjInfo record = RecordFromNode(*m_hitNode);
    // Cleared before the host is called, so a second trigger or a call back into the view finds no
    // pending object.
    m_hitNode.reset();
    // The edit view removes the object's node (DOC_TREE_REMOVE_NODE) during this call.
    m_host->DeleteSelectTreeviewNode(record);
    // Does nothing when RemoveNode has already taken the page node away during the call, since
    // m_pageNode is null by then.
    RemovePageNodeWhenEmpty();
}

}  // namespace branchly
