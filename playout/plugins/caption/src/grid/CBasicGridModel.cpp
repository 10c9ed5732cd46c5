/*
 * Adapts CBasicGridRows to Qt's table model, so views hear about each change to the rows. The row
 * rules sit in m_rows; this class checks indexes, wraps changes in the begin and end calls Qt
 * requires, and emits signals. GridChanged marks changes made by editing, importing or deleting.
 * Filling the table through AddEmptyRow, AddContentRow, SetAllRows or SetMode doesn't emit it, so
 * loading stored rows isn't reported as an edit.
 */
#include "Capsway/grid/CBasicGridModel.h"

#include <algorithm>

namespace capsway {

CBasicGridModel::CBasicGridModel(QObject* parent) : QAbstractTableModel(parent)
{
    // Fills the headings as well as the mode, so headerData has texts from the start.
    SetMode(kGridModeText);
}

void CBasicGridModel::SetMode(int mode)
{
    beginResetModel();
    m_rows.SetMode(mode);
    const bool picture = m_rows.Mode() == kGridModePicture;
    // The order must match the column constants, because headerData uses the section number as the
    // index. Replacing the whole set also discards texts given through setHeaderData.
    m_headings = {QStringLiteral("序号"), QStringLiteral("内容"), QStringLiteral("导入"),
                  picture ? QStringLiteral("持续时间") : QStringLiteral("次数")};
    endResetModel();
    emit headerDataChanged(Qt::Horizontal, 0, kGridColumnCount - 1);
}

void CBasicGridModel::AddEmptyRow()
{
    // The new row goes at the end, so its index is the count before the insertion. Qt must be told
    // that index before m_rows grows.
    const int row = m_rows.Count();
    beginInsertRows({}, row, row);
    m_rows.AddEmptyRow();
    endInsertRows();
}

void CBasicGridModel::AddContentRow(const QString& content, const QString& importPath, int value)
{
    const int row = m_rows.Count();
    beginInsertRows({}, row, row);
    m_rows.AddContentRow(content, importPath, value);
    endInsertRows();
}

void CBasicGridModel::SetAllRows(const QStringList& contents, const QStringList& importPaths,
                                 const std::vector<int>& values)
{
    beginResetModel();
    m_rows.SetAllRows(contents, importPaths, values);
    endResetModel();
}

bool CBasicGridModel::DeleteRow(int row)
{
    // Checked before beginRemoveRows, since a begin call without a matching change and end call
    // would leave the views out of step.
    if (row < 0 || row >= m_rows.Count())
        return false;
    beginRemoveRows({}, row, row);
    m_rows.RemoveRow(row);
    endRemoveRows();
    // Runs after endRemoveRows, when the rows below have moved up and row names the first one
    // needing a new number. Deleting row 2 of five renumbers rows 2 and 3.
    RenumberRows(row);
    emit GridChanged();
    return true;
}

void CBasicGridModel::RenumberRows(int first)
{
    m_rows.RenumberRows(first);
    // A negative start counts as 0. After deleting the last row, first equals the count, so there
    // is nothing to announce and no invalid index is built.
    if (std::max(first, 0) < m_rows.Count())
        emit dataChanged(index(std::max(first, 0), kGridColumnNumber), index(m_rows.Count() - 1, kGridColumnNumber));
}

void CBasicGridModel::ChooseImport(int row, const QString& path)
{
    if (row < 0 || row >= m_rows.Count())
        return;
    // The rows decide whether the choice counts as a change. The whole row is redrawn in any case,
    // which covers other cells the choice may have altered.
    const bool notify = m_rows.OnImportChosen(row, path);
    RowChanged(row);
    if (notify)
        emit GridChanged();
}

int CBasicGridModel::rowCount(const QModelIndex& parent) const
{
    // A valid parent is a cell, and cells in a table have no children.
    return parent.isValid() ? 0 : m_rows.Count();
}

int CBasicGridModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : kGridColumnCount;
}

QVariant CBasicGridModel::data(const QModelIndex& index, int role) const
{
    // The row check keeps an index left over from before a removal from reading past the end.
    if (!index.isValid() || index.row() >= m_rows.Count())
        return {};
    if (role != Qt::DisplayRole && role != Qt::EditRole && role != Qt::ToolTipRole)
        return {};
    const GridRow& row = m_rows.Row(index.row());
    switch (index.column()) {
    case kGridColumnNumber:
        // Numbers have no tooltip. Content and import path do, so text too long for its column can
        // still be read in full.
        return role == Qt::ToolTipRole ? QVariant() : QVariant(row.number);
    case kGridColumnContent:
        return row.content;
    case kGridColumnImport:
        return row.importPath;
    case kGridColumnValue:
        return role == Qt::ToolTipRole ? QVariant() : QVariant(row.value);
    default:
        return {};
    }
}

bool CBasicGridModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (!index.isValid() || role != Qt::EditRole || index.row() >= m_rows.Count())
        return false;
    // The same test as in flags(), repeated because setData can be called directly without a view
    // asking for the flags first.
    if (!CBasicGridRows::IsEditable(m_rows.Mode(), index.column()))
        return false;
    bool notify = false;
    if (index.column() == kGridColumnContent) {
        notify = m_rows.OnContentEdited(index.row(), value.toString());
    } else {
        // Any editable column other than content is read as a whole number. Text such as "abc" is
        // refused before the row is touched, and no signal is sent.
        bool ok = false;
        const int number = value.toInt(&ok);
        if (!ok)
            return false;
        notify = m_rows.OnValueEdited(index.row(), number);
    }
    // Views are told of every accepted edit, but GridChanged follows only if the rows asked for
    // it.
    emit dataChanged(index, index);
    if (notify)
        emit GridChanged();
    return true;
}

Qt::ItemFlags CBasicGridModel::flags(const QModelIndex& index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
    if (CBasicGridRows::IsEditable(m_rows.Mode(), index.column()))
        f |= Qt::ItemIsEditable;
    return f;
}

QVariant CBasicGridModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < kGridColumnCount)
        return m_headings[static_cast<std::size_t>(section)];
    // Row headers come from the base class, which numbers them from 1.
    return QAbstractTableModel::headerData(section, orientation, role);
}

bool CBasicGridModel::setHeaderData(int section, Qt::Orientation orientation, const QVariant& value, int role)
{
    // The display role is accepted along with the edit role; both write the one text that
    // headerData returns.
    if (orientation != Qt::Horizontal || (role != Qt::EditRole && role != Qt::DisplayRole) || section < 0 || section >= kGridColumnCount)
        return false;
    m_headings[static_cast<std::size_t>(section)] = value.toString();
    emit headerDataChanged(orientation, section, section);
    return true;
}

void CBasicGridModel::RowChanged(int row)
{
    emit dataChanged(index(row, 0), index(row, kGridColumnCount - 1));
}

}  // namespace capsway
