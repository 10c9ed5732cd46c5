/*
 * Presents the rows of a CGridRows to Qt views as a table. Texts, colours and edit flags are read
 * from the rows on each call, so nothing but the headers is stored here. Edits go through the
 * m_onEdit callback, and changes made to the rows elsewhere must be announced with RowsChanged, or
 * views keep showing the old content.
 */
#include "Cuefolio/grid/CCuefolioGridModel.h"

#include <QColor>
#include <QDate>

namespace playout::grid {

namespace {
QColor ToColor(std::uint32_t rgb)
{
    // Red is in the highest of the three bytes: 0xFF8000 becomes 255, 128, 0.
    return QColor((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF);
}
}  // namespace

CCuefolioGridModel::CCuefolioGridModel(CGridRows& rows, QObject* parent) : QAbstractTableModel(parent), m_rows(rows)
{
    m_headers = SplitHeaders(QString());
}

int CCuefolioGridModel::rowCount(const QModelIndex& parent) const
{
    // A table has no child rows, so a valid parent gets 0.
    return parent.isValid() ? 0 : m_rows.Count();
}

int CCuefolioGridModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : kColumnCount;
}

QVariant CCuefolioGridModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows.Count() || index.column() >= kColumnCount)
        return {};
    const GridRow& row = m_rows.Row(index.row());
    const GridCell& cell = row.cells[static_cast<std::size_t>(index.column())];
    switch (role) {
    case Qt::DisplayRole:
        return cell.text;
    case Qt::EditRole:
        // Gives the editor a real date to work with; separators and rows without a valid date fall
        // back to the text.
        if (index.column() == 2 && row.kind != kMediaTypeSeparator && row.date.IsValid())
            return QDate(row.date.GetYear(), row.date.GetMonth(), row.date.GetDay());
        return cell.text;
    case Qt::BackgroundRole:
        // An empty QVariant leaves the view's own colour in place.
        return cell.back == kNoColor ? QVariant() : QVariant(ToColor(cell.back));
    case Qt::ForegroundRole:
        return cell.fore == kNoColor ? QVariant() : QVariant(ToColor(cell.fore));
    case Qt::TextAlignmentRole: {
        const int c = index.column();
        const bool left = c == 0 || c == 6 || c == 9 || c == 10;
        return QVariant::fromValue(Qt::AlignVCenter | (left ? Qt::AlignLeft : Qt::AlignHCenter));
    }
    case Qt::UserRole:
        return row.kind;
    default:
        return {};
    }
}

QVariant CCuefolioGridModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || section < 0 || section >= kColumnCount)
        return {};
    // Column 0 has no title, so the list is shifted by one: section 3 shows m_headers entry 2.
    if (role == Qt::DisplayRole)
        return section == 0 ? QString() : m_headers.value(section - 1);
    if (role == Qt::TextAlignmentRole)
        return QVariant::fromValue(Qt::AlignCenter);
    return {};
}

Qt::ItemFlags CCuefolioGridModel::flags(const QModelIndex& index) const
{
    if (!index.isValid() || index.row() >= m_rows.Count())
        return Qt::NoItemFlags;
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    if (m_rows.Row(index.row()).cells[static_cast<std::size_t>(index.column())].editable)
        f |= Qt::ItemIsEditable;
    return f;
}

bool CCuefolioGridModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (role != Qt::EditRole || !index.isValid() || !m_onEdit)
        return false;
    // Nothing here stores the value; the callback has to change the row and return true, and only
    // then are views told to read it again.
    if (!m_onEdit(index.row(), index.column(), value))
        return false;
    emit dataChanged(index, index);
    return true;
}

void CCuefolioGridModel::SetHeaders(const QStringList& headers)
{
    m_headers = headers;
    emit headerDataChanged(Qt::Horizontal, 0, kColumnCount - 1);
}

void CCuefolioGridModel::RowsChanged(const RowSpan& span)
{
    if (span.lo < 0 || span.lo >= m_rows.Count())
        return;
    // The end is cut to the last row: with 5 rows, a span of 3 to 9 announces rows 3 and 4.
    emit dataChanged(index(span.lo, 0), index(std::min(span.hi, m_rows.Count() - 1), kColumnCount - 1));
}

}  // namespace playout::grid
