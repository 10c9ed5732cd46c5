#pragma once
// The content list grid of the attributes panel: the rows of the shown object (ContentGridRows,
// owned by the panel's form) in a table, a browse button in each row's file cell (CFileItem), and
// Apply, which hands the list the rows make to the host.
//
// A first click selects a row; a second click on the selected row edits the cell (or presses the
// file cell's button). Dragging selects nothing. Apply first commits the cell being typed, so the
// designer's last keystrokes count.
//
// GUI thread only.
#include "Propwell/ContentGridModel.h"

#include <QPointer>
#include <QStyledItemDelegate>
#include <QTableView>

#include <functional>
#include <optional>

class CDCBaseOutFrame;

namespace propwell {

// Asks the designer for a file: parent window and a filter; an empty answer is a cancel.
using FileChooser = std::function<QString(QWidget* parent, const QString& filter)>;

class CControlGrid;

// Every cell's delegate: tells the grid which editor is open, so that Apply can commit it.
class GridCellDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    explicit GridCellDelegate(CControlGrid& grid);
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override;

protected:
    CControlGrid& m_grid;
};

// The file path cell (column 3): the path with a "..." button on a white ground.
class CFileItem final : public GridCellDelegate {
    Q_OBJECT
public:
    explicit CFileItem(CControlGrid& grid);

    // Where the button sits in a cell.
    static QRect ButtonRect(const QRect& cell);
    // The browse button of a row: asks for a file of the row's mode and puts it into the row.
    void OnClickButton(const QModelIndex& index);

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    int m_pressedRow = -1;  // painted sunken while its dialog is open
};

class CControlGrid final : public QTableView {
    Q_OBJECT
public:
    // host gives the texts, the grid palette and takes Apply; it may be null (no texts, no host).
    CControlGrid(ContentGridRows& rows, CDCBaseOutFrame* host, QWidget* parent = nullptr);

    ContentGridModel& Model() noexcept { return *m_model; }
    void SetFileChooser(FileChooser chooser) { m_chooser = std::move(chooser); }
    const FileChooser& Chooser() const noexcept { return m_chooser; }

    // An in-place editor is open.
    bool IsEditing() const { return state() == QAbstractItemView::EditingState; }
    // The row the designer selected, if any.
    std::optional<int> SelectedRow() const;
    // Ends an edit in progress without keeping it (as Escape does), then keeps the first count rows.
    void TrimRows(int count);
    void AddItemRow(int value, int mode);
    void DeleteSelectedRow();
    // Apply: commits the cell being typed, then hands the rows' list to the host (SetObjControlTime);
    // with no rows it asks before the shown object is deleted; a cell that is no number stops it.
    void ApplyContent();

    // The delegate reports the editor it opened.
    void NoteEditor(QWidget* editor) { m_editor = editor; }

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    void CommitOpenEditor();

    CDCBaseOutFrame* m_pHost;
    ContentGridModel* m_model;
    FileChooser m_chooser;
    QPointer<QWidget> m_editor;
};

}  // namespace propwell
