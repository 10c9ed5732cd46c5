/*
 * Shows an editable table of rows with a number, a content text, an import path and a value, and
 * decides what a mouse click does. CBasicGridCtrl turns clicks into selection, editing or a file
 * choice, while CBasicGridModel holds the rows and emits GridChanged, which the control passes on.
 * CFileItem draws the import column with a small button and runs the file dialog for it. Setup
 * sets the mode, which picks the file filter, the last column's width and, in the model, its
 * heading.
 */
#include "Capsway/grid/CBasicGridCtrl.h"

#include "Corestead/frame/CDCBaseOutFrame.h"

#include <QApplication>
#include <QFileDialog>
#include <QHeaderView>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>

namespace capsway {
namespace {

// Widths in pixels. The button is cut out of the import column, so that column's path text gets
// 105 - 20 = 85 of them.
constexpr int kButtonWidth = 20;
constexpr int kWidthNumber = 35;
constexpr int kWidthContent = 155;
constexpr int kWidthImport = 105;
constexpr int kWidthCountText = 75;
constexpr int kWidthDurationPicture = 85;

QString AskForFile(QWidget* parent, const QString& filter)
{
    return QFileDialog::getOpenFileName(parent, QString(), QString(), filter);
}

}  // namespace

// ---- CFileItem -----------------------------------------------------------------------------------

CFileItem::CFileItem(CBasicGridModel& model, QWidget* parent)
    : QStyledItemDelegate(parent), m_model(model), m_chooser(AskForFile)
{
}

QString CFileItem::FilterFor(int fileKind)
{
    // Any mode other than picture gets the text filter.
    if (fileKind == kGridModePicture)
        return QStringLiteral("TGA Files (*.tga *.TGA);;PNG Files (*.png *.PNG);;All Files (*)");
    return QStringLiteral("TXT Files (*.txt *.TXT);;All Files (*)");
}

QRect CFileItem::ButtonRect(const QRect& cell)
{
    // Keeps the button inside a narrow cell: below 20 pixels it takes the whole cell and leaves
    // the text no room. QRect::right() is the last pixel inside the rectangle, hence the + 1: a
    // cell from 190 to 294 gives a button from 275 to 294. Painting and click testing both use
    // this rectangle, so they agree.
    const int width = std::min(kButtonWidth, cell.width());
    return QRect(cell.right() - width + 1, cell.top(), width, cell.height());
}

void CFileItem::OnClickButton(const QModelIndex& index)
{
    if (!index.isValid() || index.column() != kGridColumnImport)
        return;
    // The row number is copied before the dialog opens. The dialog runs its own event loop, and a
    // model index shouldn't be kept across that.
    const int row = index.row();
    auto* view = qobject_cast<QAbstractItemView*>(parent());
    m_model.BeginEdit(row);
    // Makes paint draw this row's button sunken. The update is only a request; the repaint happens
    // while the dialog's event loop runs. Resetting to -1 afterwards raises the button again.
    m_pressedRow = row;
    if (view)
        view->viewport()->update();
    // With no chooser set the path is empty, which counts as a cancel.
    const QString path = m_chooser ? m_chooser(view, FilterFor(m_model.Mode())) : QString();
    m_pressedRow = -1;
    if (view) {
        view->viewport()->update();
        view->setFocus();
    }
    // A cancel is no change: the row, its text and the flag stay as they were.
    if (path.isEmpty())
        return;
    // The model checks the row again, so a row that went out of range while the dialog was open is
    // ignored.
    m_model.ChooseImport(row, path);
}

void CFileItem::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    QStyleOptionViewItem textOption(option);
    // The text ends one pixel left of the button, so a long path can't run beneath it.
    textOption.rect.setRight(ButtonRect(option.rect).left() - 1);
    textOption.textElideMode = Qt::ElideLeft;  // the file name is the part that tells rows apart
    QStyledItemDelegate::paint(painter, textOption, index);

    QStyleOptionButton button;
    button.rect = ButtonRect(option.rect);
    button.text = QStringLiteral("…");
    button.state = QStyle::State_Enabled | (index.row() == m_pressedRow ? QStyle::State_Sunken : QStyle::State_Raised);
    const QWidget* widget = option.widget;
    // The view's own style is preferred, so the button matches it; the application style serves
    // when there is no widget.
    QStyle* style = widget ? widget->style() : QApplication::style();
    style->drawControl(QStyle::CE_PushButton, &button, painter, widget);
}

// ---- CBasicGridCtrl ------------------------------------------------------------------------------

CBasicGridCtrl::CBasicGridCtrl(QWidget* parent)
    : QTableView(parent), m_model(new CBasicGridModel(this)), m_fileItem(new CFileItem(*m_model, this))
{
    // m_fileItem is built from *m_model in the initializer list, and members are initialized in
    // declaration order, so the class must declare m_model first.
    setModel(m_model);
    setItemDelegateForColumn(kGridColumnImport, m_fileItem);
    // Edits start from our own click rule (and F2 on the current cell), never from Qt's timers.
    setEditTriggers(QAbstractItemView::EditKeyPressed);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    connect(m_model, &CBasicGridModel::GridChanged, this, &CBasicGridCtrl::GridChanged);
}

void CBasicGridCtrl::Setup(CDCBaseOutFrame* host, int mode)
{
    if (host)
        setPalette(host->m_gridColors);
    // Sets the headings to the defaults for the mode, so texts given to SetColumnHeading must be
    // set after Setup or they are lost.
    m_model->SetMode(mode);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSortingEnabled(false);
    horizontalHeader()->setSectionsMovable(false);
    horizontalHeader()->setSortIndicatorShown(false);
    horizontalHeader()->setSectionsClickable(false);
    horizontalHeader()->setHighlightSections(false);
    verticalHeader()->setVisible(true);  // the row header carries line numbers
    verticalHeader()->setSectionsMovable(false);
    setColumnWidth(kGridColumnNumber, kWidthNumber);
    setColumnWidth(kGridColumnContent, kWidthContent);
    setColumnWidth(kGridColumnImport, kWidthImport);
    // Uses the mode the model reports after SetMode, not the argument, so the width matches the
    // heading and the file filter.
    setColumnWidth(kGridColumnValue, m_model->Mode() == kGridModePicture ? kWidthDurationPicture : kWidthCountText);
    updateGeometries();
}

void CBasicGridCtrl::AddEmptyRow()
{
    m_model->AddEmptyRow();
}

void CBasicGridCtrl::AddContentRow(const QString& content, const QString& importPath, int value)
{
    m_model->AddContentRow(content, importPath, value);
}

void CBasicGridCtrl::DeleteSelectedRow()
{
    const int row = SelectedRow();
    if (row < 0)
        return;
    // The number is taken from the selection, and without one the call does nothing. GridChanged
    // comes from the model once the row is gone.
    m_model->DeleteRow(row);
}

void CBasicGridCtrl::SetAllRows(const QStringList& contents, const QStringList& importPaths,
                                const std::vector<int>& values)
{
    m_model->SetAllRows(contents, importPaths, values);
}

void CBasicGridCtrl::GetAllRows(QStringList& contents, QStringList& importPaths, std::vector<int>& values,
                                bool skipEmpty) const
{
    // The three lists are replaced, not appended to; whatever the caller had in them is dropped.
    GridRows rows = m_model->Rows().GetAllRows(skipEmpty);
    contents = std::move(rows.contents);
    importPaths = std::move(rows.importPaths);
    values = std::move(rows.values);
}

void CBasicGridCtrl::SetColumnHeading(int column, const QString& text)
{
    m_model->setHeaderData(column, Qt::Horizontal, text, Qt::EditRole);
}

int CBasicGridCtrl::SelectedRow() const
{
    if (!selectionModel())
        return -1;
    // Whole rows are selected, one at a time, so the first entry is the selection. -1 stands for
    // none, also when the view has no selection model.
    const QModelIndexList rows = selectionModel()->selectedRows();
    return rows.isEmpty() ? -1 : rows.first().row();
}

bool CBasicGridCtrl::edit(const QModelIndex& index, EditTrigger trigger, QEvent* event)
{
    // Read before the base call, which changes the state. Both F2 and the click rule come through
    // here, and BeginEdit is called just when a new editor has opened, not when one was already
    // open.
    const bool wasEditing = state() == QAbstractItemView::EditingState;
    const bool started = QTableView::edit(index, trigger, event);
    if (started && !wasEditing && index.isValid())
        m_model->BeginEdit(index.row());
    return started;
}

void CBasicGridCtrl::SelectOnly(const QModelIndex& index)
{
    setFocus(Qt::MouseFocusReason);
    if (!index.isValid()) {
        // A click on empty space drops the selection, so the next click on a row counts as a first
        // click again. clearSelection leaves the current cell where it was.
        selectionModel()->clearSelection();
        return;
    }
    selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

void CBasicGridCtrl::mousePressEvent(QMouseEvent* event)
{
    // Other buttons keep Qt's behaviour. Left presses don't reach QTableView, so its own selecting
    // and edit triggers don't interfere with the rule below.
    if (event->button() != Qt::LeftButton) {
        QTableView::mousePressEvent(event);
        return;
    }
    const QPoint point = event->position().toPoint();
    const QModelIndex index = indexAt(point);
    // Has to be read before the selection changes. With row 2 selected, a press on row 3 only
    // selects row 3; the next press there may edit or open the dialog.
    const int selected = SelectedRow();
    // The first click on a row only selects it, so that a click meant to pick a row never opens
    // an editor or a file dialog by surprise.
    if (selected < 0 || !index.isValid() || index.row() != selected) {
        SelectOnly(index);
        return;
    }
    // Moves the current cell within the selected row, so F2 acts on the cell just clicked.
    // NoUpdate leaves the selection untouched.
    selectionModel()->setCurrentIndex(index, QItemSelectionModel::NoUpdate);
    if (index.column() == kGridColumnImport) {
        // A press on the path text beside the button does nothing further.
        if (CFileItem::ButtonRect(visualRect(index)).contains(point))
            m_fileItem->OnClickButton(index);
        return;
    }
    // AllEditTriggers opens the editor even though setEditTriggers allows just the edit key. The
    // press event is passed along with it.
    if (m_model->flags(index) & Qt::ItemIsEditable)
        edit(index, QAbstractItemView::AllEditTriggers, event);
}

void CBasicGridCtrl::mouseDoubleClickEvent(QMouseEvent* event)
{
    // The second press of a double click arrives here; it is the second click of the rule above.
    mousePressEvent(event);
}

}  // namespace capsway
