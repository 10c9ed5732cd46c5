#include "Propwell/view/CControlGrid.h"

#include "Propwell/PropwellTexts.h"

#include "Panekit/CDCBaseOutFrame.h"
#include "Panes/MessageBox.h"

#include <QApplication>
#include <QFileDialog>
#include <QHeaderView>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>

namespace propwell {
namespace {

constexpr int kButtonWidth = 20;
constexpr int kColumnWidths[ContentGridRows::ColumnCount] = {45, 80, 190, 140, 89};

QString AskForFile(QWidget* parent, const QString& filter)
{
    return QFileDialog::getOpenFileName(parent, QString(), QString(), filter);
}

}  // namespace

// ---- GridCellDelegate ------------------------------------------------------------------------------

GridCellDelegate::GridCellDelegate(CControlGrid& grid) : QStyledItemDelegate(&grid), m_grid(grid) {}

QWidget* GridCellDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                                        const QModelIndex& index) const
{
    QWidget* editor = QStyledItemDelegate::createEditor(parent, option, index);
    m_grid.NoteEditor(editor);
    return editor;
}

// ---- CFileItem ---------------------------------------------------------------------------------------

CFileItem::CFileItem(CControlGrid& grid) : GridCellDelegate(grid) {}

QRect CFileItem::ButtonRect(const QRect& cell)
{
    const int width = std::min(kButtonWidth, cell.width());
    return QRect(cell.right() - width + 1, cell.top(), width, cell.height());
}

void CFileItem::OnClickButton(const QModelIndex& index)
{
    if (!index.isValid() || index.column() != ContentGridRows::ColPath)
        return;
    const int row = index.row();
    const int mode = m_grid.Model().Rows().Row(row).mode;
    m_pressedRow = row;
    m_grid.viewport()->update();
    const QString path = m_grid.Chooser() ? m_grid.Chooser()(&m_grid, BrowseFilter(mode)) : QString();
    m_pressedRow = -1;
    m_grid.viewport()->update();
    m_grid.setFocus();
    // A cancel changes nothing. The dialog ran its own event loop: the row may be gone meanwhile
    // (another object shown), so the row is looked up again.
    if (path.isEmpty() || row >= m_grid.Model().rowCount())
        return;
    m_grid.Model().ChooseFile(row, path);
}

void CFileItem::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    painter->fillRect(option.rect, Qt::white);
    QStyleOptionViewItem textOption(option);
    textOption.rect.setRight(ButtonRect(option.rect).left() - 1);
    textOption.textElideMode = Qt::ElideLeft;  // the file name is what tells rows apart
    textOption.palette.setColor(QPalette::Text, Qt::black);
    QStyledItemDelegate::paint(painter, textOption, index);

    QStyleOptionButton button;
    button.rect = ButtonRect(option.rect);
    button.text = QStringLiteral("...");
    button.state = QStyle::State_Enabled | (index.row() == m_pressedRow ? QStyle::State_Sunken : QStyle::State_Raised);
    const QWidget* widget = option.widget;
    QStyle* style = widget ? widget->style() : QApplication::style();
    style->drawControl(QStyle::CE_PushButton, &button, painter, widget);
}

// ---- CControlGrid ------------------------------------------------------------------------------------

CControlGrid::CControlGrid(ContentGridRows& rows, CDCBaseOutFrame* host, QWidget* parent)
    : QTableView(parent),
      m_pHost(host),
      m_model(new ContentGridModel(
          rows, [host](unsigned int id) { return host ? host->LoadStringW(id) : QString(); }, this)),
      m_chooser(AskForFile)
{
    setModel(m_model);
    setItemDelegate(new GridCellDelegate(*this));
    setItemDelegateForColumn(ContentGridRows::ColPath, new CFileItem(*this));
    // Edits start from the click rule below (and F2 on the current cell), never from Qt's timers.
    setEditTriggers(QAbstractItemView::EditKeyPressed);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSortingEnabled(false);
    horizontalHeader()->setSortIndicatorShown(false);
    horizontalHeader()->setSectionsMovable(false);
    horizontalHeader()->setSectionsClickable(false);
    horizontalHeader()->setDefaultAlignment(Qt::AlignCenter);
    verticalHeader()->setVisible(true);
    verticalHeader()->setSectionsMovable(false);
    verticalHeader()->setDefaultSectionSize(22);
    verticalHeader()->setMinimumWidth(12);
    for (int column = 0; column < ContentGridRows::ColumnCount; ++column)
        setColumnWidth(column, kColumnWidths[column]);
    if (host)
        setPalette(host->m_gridColors);
}

std::optional<int> CControlGrid::SelectedRow() const
{
    if (!selectionModel())
        return std::nullopt;
    const QModelIndexList rows = selectionModel()->selectedRows();
    if (rows.isEmpty())
        return std::nullopt;
    return rows.first().row();
}

void CControlGrid::TrimRows(int count)
{
    if (m_editor)
        closeEditor(m_editor, QAbstractItemDelegate::RevertModelCache);
    m_model->TrimRows(count);
}

void CControlGrid::AddItemRow(int value, int mode)
{
    m_model->AddItemRow(value, mode);
}

void CControlGrid::DeleteSelectedRow()
{
    if (m_editor)
        closeEditor(m_editor, QAbstractItemDelegate::RevertModelCache);
    const std::optional<int> selected = SelectedRow();
    const int removed = m_model->DeleteSelectedRow(selected);
    if (removed >= 0 && selected)
        selectionModel()->clearSelection();
}

void CControlGrid::CommitOpenEditor()
{
    if (!m_editor)
        return;
    QWidget* editor = m_editor;
    commitData(editor);
    closeEditor(editor, QAbstractItemDelegate::NoHint);
}

void CControlGrid::ApplyContent()
{
    CommitOpenEditor();
    // The decision is a copy: the host's answer may show another object and refill the rows.
    const ApplyDecision decision = m_model->Rows().ApplyContent();
    if (!m_pHost)
        return;
    switch (decision.action) {
    case ApplyDecision::Action::SendList: {
        Obj_TimeControl list = decision.list;  // lives for this call only
        m_pHost->SetObjControlTime(list);
        return;
    }
    case ApplyDecision::Action::AskDelete: {
        // An emptied list more often means "no content yet" than "remove the object": ask first.
        const long answer = m_pHost->OnMessageBox(m_pHost->LoadStringW(IDS_OBJECT_ATTRIBUTES),
                                                  m_pHost->LoadStringW(IDS_ASK_DELETE_EMPTY_OBJECT),
                                                  MB_YESNO | MB_ICONQUESTION);
        if (answer == IDYES) {
            CgObjInfo identity = decision.identity;
            m_pHost->DeleteSelectTreeviewNode(identity);
        }
        return;
    }
    case ApplyDecision::Action::Nothing:
    case ApplyDecision::Action::BadCell:  // logged by the rows
    case ApplyDecision::Action::Invalid: return;
    }
}

void CControlGrid::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        QTableView::mousePressEvent(event);
        return;
    }
    const QPoint point = event->position().toPoint();
    const QModelIndex index = indexAt(point);
    const std::optional<int> selected = SelectedRow();
    // The first click on a row only selects it, so that picking a row never opens an editor or a
    // file dialog by surprise; the second click on the selected row edits the cell clicked.
    if (!selected || !index.isValid() || index.row() != *selected) {
        setFocus(Qt::MouseFocusReason);
        if (index.isValid())
            selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        return;
    }
    selectionModel()->setCurrentIndex(index, QItemSelectionModel::NoUpdate);
    if (index.column() == ContentGridRows::ColPath && CFileItem::ButtonRect(visualRect(index)).contains(point)) {
        static_cast<CFileItem*>(itemDelegateForColumn(ContentGridRows::ColPath))->OnClickButton(index);
        return;
    }
    if (m_model->flags(index) & Qt::ItemIsEditable)
        edit(index, QAbstractItemView::AllEditTriggers, event);
}

void CControlGrid::mouseDoubleClickEvent(QMouseEvent* event)
{
    // The second press of a double click is the second click of the rule above.
    mousePressEvent(event);
}

void CControlGrid::mouseMoveEvent(QMouseEvent* event)
{
    // No drag selection: a move with the button down keeps the row picked by the press.
    event->accept();
}

}  // namespace propwell
