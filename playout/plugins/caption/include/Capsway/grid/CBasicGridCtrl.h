#pragma once
// The content-list grid of the crawl, roll and corner-logo dialogs: one row per text or picture,
// with an import file chosen through a browse button in the row (CFileItem) and a repeat count or
// a duration. A first click selects a row; a second click on the selected row edits the cell or
// presses its button. The grid tells its dialog of every change it should light Apply for
// (GridChanged) until the dialog clears the modified flag after an apply.
//
// Threads: GUI thread only.
#include "Capsway/grid/CBasicGridModel.h"

#include <QStyledItemDelegate>
#include <QTableView>

#include <functional>

class CDCBaseOutFrame;

namespace capsway {

// Asks the operator for a file: parent window and a Qt filter; an empty answer is a cancel.
using FileChooser = std::function<QString(QWidget* parent, const QString& filter)>;

// The cell of column 2: shows the import path with a browse button at its right.
class CFileItem final : public QStyledItemDelegate {
    Q_OBJECT
public:
    CFileItem(CBasicGridModel& model, QWidget* parent);

    // Filters with both letter cases, as file systems here tell them apart.
    static QString FilterFor(int fileKind);
    // Where the button sits in a cell.
    static QRect ButtonRect(const QRect& cell);

    void SetFileChooser(FileChooser chooser) { m_chooser = std::move(chooser); }
    // The browse button of the row: a chosen file goes into the row; a cancel changes nothing.
    void OnClickButton(const QModelIndex& index);

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    CBasicGridModel& m_model;
    FileChooser m_chooser;
    int m_pressedRow = -1;  // painted sunken while its dialog is open
};

class CBasicGridCtrl final : public QTableView {
    Q_OBJECT
public:
    explicit CBasicGridCtrl(QWidget* parent = nullptr);

    // Called once by the view after the dialogs exist: the host's grid colours, whole-row single
    // selection, fixed headers, the four columns of the mode. host may be null (no theme).
    void Setup(CDCBaseOutFrame* host, int mode);
    int Mode() const noexcept { return m_model->Mode(); }

    void AddEmptyRow();
    void AddContentRow(const QString& content, const QString& importPath, int value);
    // Removes the selected row (the dialog's delete button); nothing without a selection.
    void DeleteSelectedRow();
    void SetAllRows(const QStringList& contents, const QStringList& importPaths, const std::vector<int>& values);
    void GetAllRows(QStringList& contents, QStringList& importPaths, std::vector<int>& values, bool skipEmpty) const;
    void RenumberRows(int first) { m_model->RenumberRows(first); }
    bool IsModified() const noexcept { return m_model->Rows().IsModified(); }
    void ClearModified() noexcept { m_model->ClearModified(); }
    // The dialogs put their interface texts on the headings.
    void SetColumnHeading(int column, const QString& text);

    static bool LoadTextFile(QString& text, const QString& path) { return CBasicGridRows::LoadTextFile(text, path); }
    static bool RemoveControlChars(std::wstring& text) { return CBasicGridRows::RemoveControlChars(text); }

    CBasicGridModel& Model() noexcept { return *m_model; }
    CFileItem& FileItem() noexcept { return *m_fileItem; }
    int SelectedRow() const;
    // An in-place editor is open.
    bool IsEditing() const { return state() == QAbstractItemView::EditingState; }

signals:
    // WM_CTRL_GRID_CHANGED (2029): the rows differ from the last apply.
    void GridChanged();

protected:
    // Every in-place edit that starts takes the row's snapshot first.
    bool edit(const QModelIndex& index, EditTrigger trigger, QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    void SelectOnly(const QModelIndex& index);

    CBasicGridModel* m_model;
    CFileItem* m_fileItem;
};

}  // namespace capsway
