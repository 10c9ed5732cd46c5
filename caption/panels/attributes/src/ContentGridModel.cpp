/*
 * Puts Qt's table model protocol around a ContentGridRows owned elsewhere: reads go straight to
 * the rows, and each change of the row count is bracketed by the begin and end calls an attached
 * view relies on. The rows send no signals themselves, so a change made to them directly has to
 * run inside ResetAround, or the view keeps stale indexes. Typed cells arrive through setData, and
 * the number column is closed to them both by flags and by the rows' SetCell.
 */
#include "Propwell/ContentGridModel.h"

#include <utility>

namespace propwell {

ContentGridModel::ContentGridModel(ContentGridRows& rows, TextSource texts, QObject* parent)
    : QAbstractTableModel(parent), m_rows(rows), m_texts(std::move(texts))
{
}

void ContentGridModel::ResetAround(const std::function<void()>& change)
{
    beginResetModel();
    change();
    endResetModel();
    // The last column's heading depends on the object kind, which the change may have switched, so
    // the headings are announced as well.
    emit headerDataChanged(Qt::Horizontal, 0, ContentGridRows::ColumnCount - 1);
}

void ContentGridModel::TrimRows(int count)
{
    if (count < 0)
        count = 0;
    if (count >= m_rows.RowCount())
        return;
    // Both ends are inclusive: with 5 rows and count 2, rows 2 to 4 are announced. The return
    // above rules out an empty range.
    beginRemoveRows(QModelIndex(), count, m_rows.RowCount() - 1);
    m_rows.TrimRows(count);
    endRemoveRows();
}

void ContentGridModel::AddItemRow(int value, int mode)
{
    const int row = m_rows.RowCount();
    beginInsertRows(QModelIndex(), row, row);
    m_rows.AddItemRow(value, mode);
    endInsertRows();
}

int ContentGridModel::DeleteSelectedRow(std::optional<int> selected)
{
    const int count = m_rows.RowCount();
    if (count == 0 || (selected && (*selected < 0 || *selected >= count)))
        return -1;
    const int row = selected ? *selected : count - 1;
    beginRemoveRows(QModelIndex(), row, row);
    m_rows.RemoveRow(row);
    endRemoveRows();
    // Renumbering changes surviving rows, so it follows the finished removal and gets its own
    // signal. Deleting row 1 of 4 turns the numbers 3 and 4 into 2 and 3; deleting the last row
    // leaves nothing to announce.
    m_rows.RenumberFrom(row);
    if (row < m_rows.RowCount())
        emit dataChanged(index(row, ContentGridRows::ColNumber), index(m_rows.RowCount() - 1, ContentGridRows::ColNumber));
    return row;
}

bool ContentGridModel::ChooseFile(int row, const QString& path)
{
    const bool read = m_rows.ChooseFile(row, path);
    // Sent even when the read failed, because the row takes the new path either way.
    if (row >= 0 && row < m_rows.RowCount())
        emit dataChanged(index(row, ContentGridRows::ColContent), index(row, ContentGridRows::ColPath));
    return read;
}

int ContentGridModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : m_rows.RowCount();
}

int ContentGridModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : ContentGridRows::ColumnCount;
}

QVariant ContentGridModel::data(const QModelIndex& index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return QVariant();
    switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole: return m_rows.Cell(index.row(), index.column());
    case Qt::TextAlignmentRole: return QVariant(static_cast<int>(Qt::AlignCenter));
    default: return QVariant();
    }
}

bool ContentGridModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (role != Qt::EditRole || !checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return false;
    // Text that is no number is accepted here; it is ApplyContent that refuses it.
    if (!m_rows.SetCell(index.row(), index.column(), value.toString()))
        return false;
    emit dataChanged(index, index);
    return true;
}

Qt::ItemFlags ContentGridModel::flags(const QModelIndex& index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    if (index.column() != ContentGridRows::ColNumber)
        f |= Qt::ItemIsEditable;
    return f;
}

QVariant ContentGridModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Vertical)
        return role == Qt::DisplayRole ? QVariant(QString()) : QVariant();  // a plain row header
    if (section < 0 || section >= ContentGridRows::ColumnCount)
        return QVariant();
    switch (role) {
    case Qt::DisplayRole: return m_texts ? m_texts(ContentGridRows::HeaderTextId(section, m_rows.Kind())) : QString();
    case Qt::TextAlignmentRole: return QVariant(static_cast<int>(Qt::AlignCenter));
    default: return QVariant();
    }
}

}  // namespace propwell
