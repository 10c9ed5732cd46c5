/*
 * Shows the state of a copy run as a table with labels in column 0 and values in column 1. The
 * model keeps the texts and two percentages, and its setters emit dataChanged so that the view
 * repaints. Percent cells give no display text; they answer kPercentRole instead, which makes
 * CProgressItem draw a bar and a number. The grid swallows mouse events, so it serves for display
 * only.
 */
#include "Dupliq/panel/CDupliqGrid.h"

#include <QApplication>
#include <QHeaderView>
#include <QMouseEvent>
#include <QPainter>
#include <QStyleOptionProgressBar>

namespace {
constexpr unsigned int kLabelIds[CDupliqGridModel::kRows] = {13005, 13007, 13006, 13008, 13021, 13009, 13022};
}

CDupliqGridModel::CDupliqGridModel(const dupliq::TextLoader& load, QObject* parent) : QAbstractTableModel(parent)
{
    // An empty loader is allowed and leaves the labels blank.
    for (int row = 0; row < kRows; ++row)
        m_labels[static_cast<std::size_t>(row)] = load ? load(kLabelIds[row]) : QString();
}

QVariant CDupliqGridModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= kRows)
        return {};
    const auto row = static_cast<std::size_t>(index.row());
    if (role == Qt::DisplayRole) {
        if (index.column() == 0)
            return m_labels[row];
        if (index.row() == kCurrentPercentRow || index.row() == kOverallPercentRow)
            return {};
        return m_values[row];
    }
    if (role == kPercentRole && index.column() == 1 &&
        (index.row() == kCurrentPercentRow || index.row() == kOverallPercentRow))
        return Percent(index.row());
    return {};
}

Qt::ItemFlags CDupliqGridModel::flags(const QModelIndex& index) const
{
    return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::NoItemFlags;
}

// Entries 3 and 5 of m_values are not written, as the percentages live in their own members. These
// are clamped to 0..100, the range of the bar.
void CDupliqGridModel::SetRecord(const CopyProgressInfo& info)
{
    m_values[0] = QStringLiteral("%1/%2").arg(info.filesToCopy).arg(info.totalFiles);
    m_values[1] = info.currentFile;
    m_values[2] = QStringLiteral("%1 s").arg(info.remainingSeconds);
    m_values[4] = dupliq::BytesPairText(info.currentCopied, info.currentSize);
    m_values[6] = dupliq::BytesPairText(info.copiedBytes, info.totalBytes);
    m_currentPercent = std::clamp(info.currentPercent, 0, 100);
    m_overallPercent = std::clamp(info.overallPercent, 0, 100);
    // One signal covers the whole value column; the labels in column 0 do not change after
    // construction.
    emit dataChanged(index(0, 1), index(kRows - 1, 1));
}

void CDupliqGridModel::SetFileCount(int toCopy, int total)
{
    m_values[0] = QStringLiteral("%1/%2").arg(toCopy).arg(total);
    emit dataChanged(index(0, 1), index(0, 1));
}

void CDupliqGridModel::Clear()
{
    for (QString& v : m_values)
        v.clear();
    m_currentPercent = m_overallPercent = 0;
    emit dataChanged(index(0, 1), index(kRows - 1, 1));
}

void CProgressItem::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const QVariant percent = index.data(CDupliqGridModel::kPercentRole);
    if (!percent.isValid()) {
        QStyledItemDelegate::paint(painter, option, index);
        return;
    }
    QStyleOptionViewItem background = option;
    initStyleOption(&background, index);
    // initStyleOption fills in the text from the model, so it has to be cleared after that call.
    // The style then draws only the background and selection, like in the other cells.
    background.text.clear();
    QApplication::style()->drawControl(QStyle::CE_ItemViewItem, &background, painter, option.widget);
    const int value = percent.toInt();
    const QFontMetrics metrics(option.font);
    // Space is reserved for the widest text, so the bar keeps its length while the number grows
    // from "5%" to "100%".
    const int strip = metrics.horizontalAdvance(QStringLiteral("100%"));
    const QRect cell = option.rect.adjusted(2, 0, -2, 0);
    // QRect::right() is the last pixel inside, hence the + 1: with right 257 and a strip of 30 the
    // text covers 228 to 257.
    const QRect textRect(cell.right() - strip + 1, cell.top(), strip, cell.height());
    painter->save();
    painter->setPen(option.palette.color(QPalette::Text));
    painter->drawText(textRect, Qt::AlignRight | Qt::AlignVCenter | Qt::TextSingleLine,
                      QStringLiteral("%1%").arg(value));
    QRect bar = option.rect.adjusted(2, 2, -2, -2);
    // In the same example the bar ends at 257 - 30 - 5 = 222, five free pixels before the text. In
    // a column too narrow for a bar only the number is drawn.
    bar.setRight(bar.right() - strip - 5);
    if (bar.width() > 10) {
        QStyleOptionProgressBar progress;
        progress.rect = bar;
        progress.minimum = 0;
        progress.maximum = 100;
        progress.progress = value;
        progress.textVisible = false;
        progress.state = QStyle::State_Enabled | QStyle::State_Horizontal;
        progress.palette = option.palette;
        QApplication::style()->drawControl(QStyle::CE_ProgressBar, &progress, painter, option.widget);
    }
    painter->restore();
}

// The view does not take ownership in setModel and setItemDelegate, so both objects are members
// and live as long as the grid.
CDupliqGrid::CDupliqGrid(const dupliq::TextLoader& load, QWidget* parent)
    : QTableView(parent), m_model(load), m_delegate(this)
{
    setModel(&m_model);
    setItemDelegate(&m_delegate);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    horizontalHeader()->hide();
    verticalHeader()->show();  // line numbers
    setColumnWidth(0, 180);
    setColumnWidth(1, 260);
    verticalHeader()->setDefaultSectionSize(verticalHeader()->defaultSectionSize() + 5);
    setSortingEnabled(false);
}

// The grid shows; it is not operated.
void CDupliqGrid::mousePressEvent(QMouseEvent* event)
{
    // The base class is not called, so a click selects nothing, and accepting the event keeps it
    // from the parent widget.
    event->accept();
}
void CDupliqGrid::mouseReleaseEvent(QMouseEvent* event)
{
    event->accept();
}
void CDupliqGrid::mouseDoubleClickEvent(QMouseEvent* event)
{
    event->accept();
}

namespace dupliq {
void CLineStatic::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), QColor(80, 80, 80));
    painter.setPen(QPen(QColor(100, 100, 100), 1));
    const int y = height() / 2;
    painter.drawLine(0, y, width() - 1, y);
}
}  // namespace dupliq
