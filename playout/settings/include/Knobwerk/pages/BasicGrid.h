#pragma once
// The folders page's grid of extra media folders: a name column edited in place and a folder column
// whose cell has a browse button (CFileItem). Names stay unique and never hold "$" (the stored row
// joins name and folder with it): an edit that breaks either rule goes back to the name the edit
// started from. New rows are named text 19017 followed by the first free number, in Chinese numerals
// for the Chinese languages.
//
// Threads: the GUI thread.
#include <QStyledItemDelegate>
#include <QTableWidget>

#include <functional>

class CDCBaseOutFrame;

class BasicGrid : public QTableWidget {
    Q_OBJECT
public:
    // Asks for a folder (owner, title); "" when none was picked.
    using FolderPicker = std::function<QString(QWidget* owner, const QString& title)>;
    enum Column { ColName = 0, ColFolder = 1, ColumnCount = 2 };

    explicit BasicGrid(CDCBaseOutFrame* frame, QWidget* parent = nullptr);
    ~BasicGrid() override;

    // Appends a row with a free default name and the folder text 19018; returns its index.
    int AddDefaultRow();
    void AddFolderRow(const QString& name, const QString& folder);
    void RemoveSelectedRow();
    void RemoveAllRows();
    // The folder texts of the rows that have one.
    void GetFolderList(QStringList& out) const;
    QString GetRowName(int row) const;
    QString GetRowFolder(int row) const;

    // "一" to "九十九", and "一百" for 100; "" for other numbers.
    static QString GetChineseNumber(int n);
    // `prefix` followed by the first number 1 to 100 whose name is not taken (100 when all are).
    static QString MakeDefaultRowName(const QString& prefix, int language, const QStringList& taken);

    void SetFolderPicker(FolderPicker picker) { m_picker = std::move(picker); }
    const FolderPicker& GetFolderPicker() const { return m_picker; }
    // The folder cell's button: a picked folder becomes the cell's text.
    void PickFolder(int row, QWidget* owner);

signals:
    // A cell changed: the page reads the rows again.
    void FolderRowsChanged();
    // Delete pressed with the focus in the grid or one of its cell editors.
    void DeleteRequested();

protected:
    bool edit(const QModelIndex& index, EditTrigger trigger, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    friend class CFileItem;
    void OnItemChanged(QTableWidgetItem* item);
    QString Text(unsigned int id) const;

    CDCBaseOutFrame* m_pFrame;
    QString m_editStartValue;
    FolderPicker m_picker;
};

// The folder cell's editor: the folder text with a browse button beside it.
class CFileItem : public QStyledItemDelegate {
    Q_OBJECT
public:
    explicit CFileItem(BasicGrid* grid);
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void setEditorData(QWidget* editor, const QModelIndex& index) const override;
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override;

private:
    BasicGrid* m_grid;
};
