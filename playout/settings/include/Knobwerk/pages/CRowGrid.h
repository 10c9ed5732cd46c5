#pragma once
// The grid of the switcher and capture-source pages: rows of a name edited in place, two option
// cells whose value can only be picked from a list (each option carries its number), and an enabled
// check. Names stay unique and never hold "$" (the stored row joins its fields with it): an edit that
// breaks either rule goes back to the name the edit began with. A grid holds at most `maxRows` rows.
//
// Threads: the GUI thread.
#include <QStyledItemDelegate>
#include <QTableWidget>

#include <utility>
#include <vector>

class CRowGrid : public QTableWidget {
    Q_OBJECT
public:
    enum Column { ColName = 0, ColFirst = 1, ColSecond = 2, ColEnabled = 3, ColumnCount = 4 };
    using Options = std::vector<std::pair<QString, int>>;  // text, number

    CRowGrid(int maxRows, const QStringList& headings, QWidget* parent = nullptr);
    ~CRowGrid() override;

    void SetOptions(int column, Options options);
    const Options& GetOptions(int column) const;
    // Appends an empty row; -1 when the grid is full.
    int AddDefaultRow();
    // Appends a row; the option cells show `firstText`/`secondText` and carry the numbers.
    int AddRow(const QString& name, const QString& firstText, int first, const QString& secondText, int second,
               bool enabled);
    void RemoveAllRows();

    QString GetRowName(int row) const;
    int GetRowNumber(int row, int column) const;  // the option number of a cell; -1 when none
    QString GetRowText(int row, int column) const;
    bool IsRowEnabled(int row) const;
    // Picks the option of that number in a cell (what the cell's list does).
    bool SetRowNumber(int row, int column, int number);
    // Picks the option at that position of a cell's list.
    bool PickOption(int row, int column, int optionIndex);
    int GetMaxRows() const { return m_nMaxRows; }

signals:
    // A cell changed (the page reads the rows again).
    void RowsChanged();

protected:
    bool edit(const QModelIndex& index, EditTrigger trigger, QEvent* event) override;

private:
    void OnItemChanged(QTableWidgetItem* item);

    int m_nMaxRows;
    std::vector<Options> m_options;
    QString m_editStartValue;
};

// An option cell's editor: a list that cannot be typed into.
class COptionItem : public QStyledItemDelegate {
    Q_OBJECT
public:
    explicit COptionItem(CRowGrid* grid);
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void setEditorData(QWidget* editor, const QModelIndex& index) const override;
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override;

private:
    CRowGrid* m_grid;
};

// The switcher grid's and the capture grid's option cells.
class CSwitchItem : public COptionItem {
    Q_OBJECT
public:
    using COptionItem::COptionItem;
};
class CCptureItem : public COptionItem {
    Q_OBJECT
public:
    using COptionItem::COptionItem;
};
