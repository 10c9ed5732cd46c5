/*
 * Implements a bounded table whose rows have a name, two numbered choices and a check box, with a
 * combo box delegate for the choices. A choice cell keeps its number in a separate data role
 * beside the displayed text, and the two must be changed together. Filling or clearing the table
 * is done with signals blocked, while user edits, SetRowNumber and PickOption lead to RowsChanged.
 * COptionItem offers the options stored in the grid for the cell's column and writes the picked
 * number and text back.
 */
#include "Knobwerk/pages/CRowGrid.h"

#include <QComboBox>
#include <QHeaderView>

namespace {
// Holds the number behind a choice cell, apart from Qt's own roles. The value -1 means that
// nothing is chosen.
constexpr int kNumberRole = Qt::UserRole + 1;
}

CRowGrid::CRowGrid(int maxRows, const QStringList& headings, QWidget* parent)
    : QTableWidget(0, ColumnCount, parent), m_nMaxRows(maxRows), m_options(ColumnCount)
{
    setSelectionMode(QAbstractItemView::SingleSelection);
    setHorizontalHeaderLabels(headings);
    setColumnWidth(ColName, 170);
    setColumnWidth(ColFirst, 80);
    setColumnWidth(ColSecond, 80);
    setColumnWidth(ColEnabled, 65);
    setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::SelectedClicked |
                    QAbstractItemView::EditKeyPressed);
    connect(this, &QTableWidget::itemChanged, this, &CRowGrid::OnItemChanged);
}

CRowGrid::~CRowGrid() = default;

void CRowGrid::SetOptions(int column, Options options)
{
    // Only the two choice columns have options; a call for another column is ignored.
    if (column == ColFirst || column == ColSecond)
        m_options[static_cast<std::size_t>(column)] = std::move(options);
}

// The column is not checked, so it must be a valid one. The reference stays usable only until
// SetOptions replaces that column's list.
const CRowGrid::Options& CRowGrid::GetOptions(int column) const
{
    return m_options[static_cast<std::size_t>(column)];
}

// Appends a row with an empty name, no choices and an unchecked box. All four cells are created
// here, so the later item() calls on this row find them. A full table returns -1.
int CRowGrid::AddDefaultRow()
{
    if (rowCount() >= m_nMaxRows)
        return -1;
    // Building a row is not a user edit, so no RowsChanged may come from it.
    const QSignalBlocker block(this);
    const int row = rowCount();
    insertRow(row);
    setItem(row, ColName, new QTableWidgetItem());
    for (int column : {ColFirst, ColSecond}) {
        auto* cell = new QTableWidgetItem();
        cell->setData(kNumberRole, -1);
        setItem(row, column, cell);
    }
    auto* check = new QTableWidgetItem();
    check->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable | Qt::ItemIsSelectable);
    check->setCheckState(Qt::Unchecked);
    setItem(row, ColEnabled, check);
    return row;
}

int CRowGrid::AddRow(const QString& name, const QString& firstText, int first, const QString& secondText, int second,
                     bool enabled)
{
    const int row = AddDefaultRow();
    if (row < 0)
        return -1;
    const QSignalBlocker block(this);
    item(row, ColName)->setText(name);
    item(row, ColFirst)->setText(firstText);
    // An empty text means no choice, whatever number was passed, so text and number agree.
    item(row, ColFirst)->setData(kNumberRole, firstText.isEmpty() ? -1 : first);
    item(row, ColSecond)->setText(secondText);
    item(row, ColSecond)->setData(kNumberRole, secondText.isEmpty() ? -1 : second);
    item(row, ColEnabled)->setCheckState(enabled ? Qt::Checked : Qt::Unchecked);
    return row;
}

void CRowGrid::RemoveAllRows()
{
    const QSignalBlocker block(this);
    setRowCount(0);
}

QString CRowGrid::GetRowName(int row) const
{
    const QTableWidgetItem* cell = item(row, ColName);
    return cell != nullptr ? cell->text() : QString();
}

int CRowGrid::GetRowNumber(int row, int column) const
{
    const QTableWidgetItem* cell = item(row, column);
    return cell != nullptr ? cell->data(kNumberRole).toInt() : -1;
}

QString CRowGrid::GetRowText(int row, int column) const
{
    const QTableWidgetItem* cell = item(row, column);
    return cell != nullptr ? cell->text() : QString();
}

bool CRowGrid::IsRowEnabled(int row) const
{
    const QTableWidgetItem* cell = item(row, ColEnabled);
    return cell != nullptr && cell->checkState() == Qt::Checked;
}

// Selects by number and takes the text from the column's options. A number that is not among them,
// such as 5 when only 1 to 4 are offered, changes nothing and returns false.
bool CRowGrid::SetRowNumber(int row, int column, int number)
{
    QTableWidgetItem* cell = item(row, column);
    if (cell == nullptr || (column != ColFirst && column != ColSecond))
        return false;
    for (const auto& [text, value] : GetOptions(column)) {
        if (value == number) {
            {
                const QSignalBlocker block(this);
                // The number is set silently and first, so that whoever reacts to the text change
                // reads a matching pair.
                cell->setData(kNumberRole, number);
            }
            cell->setText(text);  // reports the change
            return true;
        }
    }
    return false;
}

// Like SetRowNumber, but selects by position: index 0 is the first option, whatever its number.
bool CRowGrid::PickOption(int row, int column, int optionIndex)
{
    QTableWidgetItem* cell = item(row, column);
    if (cell == nullptr || (column != ColFirst && column != ColSecond))
        return false;
    const Options& options = GetOptions(column);
    if (optionIndex < 0 || optionIndex >= static_cast<int>(options.size()))
        return false;
    {
        const QSignalBlocker block(this);
        cell->setData(kNumberRole, options[static_cast<std::size_t>(optionIndex)].second);
    }
    cell->setText(options[static_cast<std::size_t>(optionIndex)].first);  // reports the change
    return true;
}

bool CRowGrid::edit(const QModelIndex& index, EditTrigger trigger, QEvent* event)
{
    // Remembers the text before an editor can change it, so OnItemChanged can restore a refused
    // name. NoEditTriggers starts no edit and must not overwrite it.
    if (index.isValid() && trigger != QAbstractItemView::NoEditTriggers)
        m_editStartValue = index.data().toString();
    return QTableWidget::edit(index, trigger, event);
}

// Checks an edited name before reporting the change. A '$' is refused because it separates the
// fields of a stored row: "A$B" would push B into the input field. A name equal to another row's
// is refused as well.
void CRowGrid::OnItemChanged(QTableWidgetItem* changed)
{
    if (changed->column() == ColName) {
        const QString name = changed->text();
        bool refused = name.contains(u'$');
        for (int row = 0; row < rowCount() && !refused; ++row)
            refused = row != changed->row() && GetRowName(row) == name;
        if (refused) {
            // Restoring the text changes the item again; without the block this handler would be
            // entered a second time.
            const QSignalBlocker block(this);
            changed->setText(m_editStartValue);
        }
    }
    emit RowsChanged();
}

COptionItem::COptionItem(CRowGrid* grid) : QStyledItemDelegate(grid), m_grid(grid) {}

QWidget* COptionItem::createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex& index) const
{
    auto* list = new QComboBox(parent);
    list->setEditable(false);
    for (const auto& [text, number] : m_grid->GetOptions(index.column()))
        list->addItem(text, number);
    return list;
}

void COptionItem::setEditorData(QWidget* editor, const QModelIndex& index) const
{
    auto* list = static_cast<QComboBox*>(editor);
    // A cell with -1 matches no entry, so the editor opens with nothing selected, and setModelData
    // leaves the cell alone if that stays so.
    list->setCurrentIndex(list->findData(index.data(kNumberRole)));
}

void COptionItem::setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const
{
    auto* list = static_cast<QComboBox*>(editor);
    if (list->currentIndex() < 0)
        return;
    // Number before text, as two writes that can each emit itemChanged. A listener called directly
    // could see the new number beside the old text.
    model->setData(index, list->currentData(), kNumberRole);
    model->setData(index, list->currentText(), Qt::DisplayRole);
}
