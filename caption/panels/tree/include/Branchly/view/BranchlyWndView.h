#pragma once
// The object tree's view: one page node with the page's objects under it, mirroring the edit view.
// The edit view drives it through the host (DOC_TREE_* codes); the designer's selection, right-click
// and delete go back to the host as records built from the node's own data.
//
// GUI thread only.
#include "Branchly/BranchlyNodes.h"
#include "Panes/RuntimeClass.h"

#include <QMenu>
#include <QPointer>
#include <QWidget>

#include <optional>

class CDCBaseOutFrame;
class QTreeWidget;
class QTreeWidgetItem;

namespace branchly {

class BranchlyWndView : public QWidget, public CRuntimeObject {
    Q_OBJECT
    AIRVANE_DECLARE_DYNCREATE(BranchlyWndView)
public:
    BranchlyWndView();
    ~BranchlyWndView() override;

    void SetHost(CDCBaseOutFrame* host) { m_host = host; }
    void OnInitialUpdate();

    // The edit view's codes. A null record does nothing.
    void SelectNode(const CgObjInfo* info);
    void ClearNodes();
    void AddNode(const CgObjInfo* info);
    void RemoveNode(std::uint32_t id);
    void UpdateNode(const CgObjInfo* info);

    // The designer's right-click at a point of the tree's viewport.
    void OnRightClick(const QPoint& viewportPos);
    // The context menu's delete entry.
    void OnDeleteCommand();

    QTreeWidget* Tree() const { return m_tree; }
    QTreeWidgetItem* PageNode() const { return m_pageNode; }
    QMenu* OpenMenu() const { return m_menu.data(); }
    // The object an item stands for; nothing for the page node, empty space or a foreign item.
    static std::optional<ObjectNode> NodeOf(const QTreeWidgetItem* item);

private:
    QString Text(unsigned int id) const;
    QTreeWidgetItem* FindNode(std::uint32_t id) const;
    void Select(QTreeWidgetItem* item);
    void CloseMenu();
    void RemovePageNodeWhenEmpty();
    void OnCurrentItemChanged(QTreeWidgetItem* current);

    CDCBaseOutFrame* m_host = nullptr;
    QTreeWidget* m_tree = nullptr;
    QTreeWidgetItem* m_pageNode = nullptr;
    QPointer<QMenu> m_menu;
    std::optional<ObjectNode> m_hitNode;  // the object right-clicked last
    int m_quiet = 0;                      // >0 while the tree removes nodes: no selection reaches the host
};

}  // namespace branchly
