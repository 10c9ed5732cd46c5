#pragma once
// The file browser's view: the folder tree with the caption and material roots on the left, the
// search box and the file list on the right, a splitter between them (the tree takes 0.3 of the
// width until the designer moves it).
//
// GUI thread only.
#include "Shelfwalk/ShelfwalkRules.h"
#include "Panes/RuntimeClass.h"

#include <QFileIconProvider>
#include <QPointer>
#include <QWidget>

class CDCBaseOutFrame;
class QLineEdit;
class QSplitter;
class QTreeWidget;
class QTreeWidgetItem;

namespace shelfwalk {

class ShelfList;

class CliprackView : public QWidget, public CRuntimeObject {
    Q_OBJECT
    AIRVANE_DECLARE_DYNCREATE(CliprackView)
public:
    CliprackView();
    ~CliprackView() override;

    void SetHost(CDCBaseOutFrame* host) { m_host = host; }
    // Reads both roots from the host and shows the caption root.
    void OnInitialUpdate();
    // DOC_BROWSER_REFRESH: both roots read again, the tree rebuilt.
    void RefreshRoots();
    // F3.
    void FindNextMatch();

    QTreeWidget* FolderTree() const { return m_folders; }
    ShelfList* List() const { return m_list; }
    QLineEdit* SearchBox() const { return m_search; }
    QSplitter* Splitter() const { return m_splitter; }
    double SplitRatio() const { return m_ratio; }
    QString CurrentFolder() const { return m_folder; }
    ListMode Mode() const { return m_mode; }
    // The folder item of a path below (or at) a root, its parents expanded; null when none.
    QTreeWidgetItem* FolderItem(const QString& path);

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QString Text(unsigned int id) const;
    void PopulateRoots();
    void PopulateFolder(QTreeWidgetItem* item);
    void SelectFolder(QTreeWidgetItem* item, const QString& nameToSelect);
    void ShowFolder(const QString& nameToSelect);
    void SortBy(int column);
    QStringList Names() const;
    void MarkFound(int previous, int hit);
    void OnSearchTextChanged(const QString& text);
    void OnDoubleClicked(QTreeWidgetItem* item);
    void OnDropped(const QString& name, const QPoint& globalPos);
    void ApplySplit();
    void PlaceSearchBox();

    CDCBaseOutFrame* m_host = nullptr;
    QSplitter* m_splitter = nullptr;
    QTreeWidget* m_folders = nullptr;
    QLineEdit* m_search = nullptr;
    ShelfList* m_list = nullptr;
    QFileIconProvider m_icons;

    QString m_captionRoot;
    QString m_materialRoot;
    double m_ratio = 0.3;
    QTreeWidgetItem* m_folderItem = nullptr;  // the folder listed now
    QString m_folder;
    ListMode m_mode = ListMode::Captions;
    int m_sortColumn = 0;
    bool m_sortAscending = true;
    NameSearch m_nameSearch;
    int m_quiet = 0;  // >0 while the tree is rebuilt: selection changes list nothing
};

}  // namespace shelfwalk
