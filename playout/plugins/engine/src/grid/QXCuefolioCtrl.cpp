/*
 * Shows the playlist as a Qt table and turns clicks, keys, menus, drops and cell edits into calls
 * on the controller m_face. Changes come back the other way: PostRowMessage queues them from
 * whichever thread, and DrainRowMessages applies them on the widget's thread to m_rows, with
 * m_model telling the view. The current row, the selected rows and the drop position live in
 * m_face, so the mouse code keeps them in step with what Qt shows. InitCtrl has to run before use,
 * and UnloadCtrl shuts engine, threads and list down in a fixed order.
 */
#include "Cuefolio/grid/QXCuefolioCtrl.h"

#include "Cuefolio/grid/GridRules.h"
#include "Cuefolio/groups/GroupCodes.h"

#include <QApplication>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QDateEdit>
#include <QDir>
#include <QDragEnterEvent>
#include <QFileInfo>
#include <QHelpEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QTimer>
#include <QToolTip>
#include <QUrl>

#include <log4cplus/logger.h>
#include <log4cplus/loggingmacros.h>

#include <cmath>

namespace playout::grid {

namespace {

constexpr int kTrue = 1;
constexpr int kFalse = 0;

log4cplus::Logger Logger()
{
    return log4cplus::Logger::getInstance("playout.cuefolio.grid");
}

// Editors per column: masked times, choice lists, a date; selected cells of columns 1, 5 and 6
// keep their state colours so they stay readable.
class GridDelegate final : public QStyledItemDelegate {
public:
    GridDelegate(const CGridRows& rows, QObject* parent) : QStyledItemDelegate(parent), m_rows(rows) {}

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        const GridTexts& t = m_rows.Texts();
        switch (index.column()) {
        case 2: {
            auto* edit = new QDateEdit(parent);
            edit->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
            return edit;
        }
        case 3:
        case 8: {
            auto* edit = new QLineEdit(parent);
            // The masks put the separators where ParseClockText and ParseDurationText expect them,
            // with fields starting at characters 0, 3, 6 and 9.
            edit->setInputMask(index.column() == 3 ? QStringLiteral("99:99:99") : QStringLiteral("99:99:99.99"));
            return edit;
        }
        case 5: {
            auto* box = new QComboBox(parent);
            // A list-file row is offered only two modes, 0 and 3, by their text ids; other rows
            // get all six in numeric order.
            if (m_rows.Row(index.row()).kind == kMediaTypeListFile)
                box->addItems({t.text(17012), t.text(17015)});
            else
                for (int mode = 0; mode <= 5; ++mode)
                    box->addItem(PlayModeName(mode, t));
            return box;
        }
        case 13: {
            auto* box = new QComboBox(parent);
            // These are the same four texts that OnCellEdited accepts for this column, so both
            // loops have to change together.
            for (unsigned id = 17018; id <= 17021; ++id)
                box->addItem(t.text(id));
            return box;
        }
        default:
            return QStyledItemDelegate::createEditor(parent, option, index);
        }
    }
    void setEditorData(QWidget* editor, const QModelIndex& index) const override
    {
        if (auto* box = qobject_cast<QComboBox*>(editor)) {
            // The box is not editable, so a cell text that is not among the choices leaves the box
            // on the entry it already shows.
            box->setCurrentText(index.data(Qt::DisplayRole).toString());
            return;
        }
        QStyledItemDelegate::setEditorData(editor, index);
    }
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override
    {
        if (auto* box = qobject_cast<QComboBox*>(editor)) {
            // The chosen text is written rather than its index, because OnCellEdited finds the
            // mode or channel again by text.
            model->setData(index, box->currentText(), Qt::EditRole);
            return;
        }
        QStyledItemDelegate::setModelData(editor, model, index);
    }

    // Cells are drawn directly from the row model: background, then the text cut to the cell. The
    // style's item painting lays out icons, check boxes and elision for every cell, which a page of
    // a long list cannot afford on every scroll step.
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        // Row() and cells are read without further checks below, so an index outside the row model
        // goes to the standard painting.
        if (index.row() >= m_rows.Count() || index.column() >= kColumnCount) {
            QStyledItemDelegate::paint(painter, option, index);
            return;
        }
        const GridRow& row = m_rows.Row(index.row());
        const int c = index.column();
        const GridCell& cell = row.cells[static_cast<std::size_t>(c)];
        const bool selected = option.state & QStyle::State_Selected;
        // Selected cells of columns 1, 5 and 6 keep their state colours so they stay readable.
        const bool keep = row.kind == kMediaTypeSeparator ? (c == 0 || c == 6)
                                                          : (cell.back != kNoColor && (c == 1 || c == 5 || c == 6));
        // Selection blue comes first unless the cell keeps its state colour, then the cell's own
        // colour, stored as 0xRRGGBB. With neither, the colour stays invalid and nothing is
        // filled.
        QColor back;
        if (selected && !keep)
            back = QColor(84, 141, 212);
        else if (cell.back != kNoColor)
            back = QColor((cell.back >> 16) & 0xFF, (cell.back >> 8) & 0xFF, cell.back & 0xFF);
        if (back.isValid())
            painter->fillRect(option.rect, back);
        if (cell.text.isEmpty())
            return;
        // A cell's own text colour wins even when the row is selected, so a red warning stays red.
        const QColor text = cell.fore != kNoColor
                                ? QColor((cell.fore >> 16) & 0xFF, (cell.fore >> 8) & 0xFF, cell.fore & 0xFF)
                                : option.palette.color(selected ? QPalette::HighlightedText : QPalette::Text);
        // The same painter goes on to the next cell, so the pen and clip set here have to be
        // undone by restore().
        painter->save();
        painter->setPen(text);
        painter->setClipRect(option.rect);
        // Names, remarks, captions and paths are cut at the right end; the short, fixed-form
        // columns are centred.
        const bool left = c == 0 || c == 6 || c == 9 || c == 10;
        painter->drawText(option.rect.adjusted(3, 0, -3, 0),
                          Qt::AlignVCenter | (left ? Qt::AlignLeft : Qt::AlignHCenter) | Qt::TextSingleLine, cell.text);
        painter->restore();
    }

private:
    // Held by reference, so each paint reads the cells as they stand now and there is no copy to
    // keep in step.
    const CGridRows& m_rows;
};

}  // namespace

// The rows get a function that asks the engine for the start date, not the date itself, so a later
// change is seen at the next use. The engine and the controller are held by reference and must
// outlive this control.
QXCuefolioCtrl::QXCuefolioCtrl(CFaceObj& face, IEditEngine& engine, GridTexts texts, GridHost host, QWidget* parent)
    : QTableView(parent),
      m_face(face),
      m_engine(engine),
      m_host(std::move(host)),
      m_rows(std::move(texts), [&engine] { return engine.GetStartDate(); }),
      m_model(m_rows)
{
    setObjectName(QStringLiteral("CuefolioGrid"));
    setModel(&m_model);
    // A view does not own its delegate. The parent passed here is what deletes it.
    setItemDelegate(new GridDelegate(m_rows, this));
    // What an editor writes to the model arrives in OnCellEdited, which asks the controller before
    // the cell changes.
    m_model.SetEditHandler([this](int row, int column, const QVariant& value) { return OnCellEdited(row, column, value); });
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);  // editing starts by our double-click rule
    setWordWrap(false);
    setTextElideMode(Qt::ElideNone);  // cut, not elided: eliding measures every cell on every paint
    setAcceptDrops(true);
    viewport()->setAcceptDrops(true);
    setDragDropMode(QAbstractItemView::DropOnly);
    verticalHeader()->hide();
    // All rows share the default height. paintEvent counts on that when it places the drop line
    // under a row.
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // The column width code adds 5 to this value, which makes 25 pixels the narrowest width it
    // sets where it applies a minimum.
    horizontalHeader()->setMinimumSectionSize(20);
}

QXCuefolioCtrl::~QXCuefolioCtrl() = default;

void QXCuefolioCtrl::Log(const QString& tag, const QString& text) const
{
    // Each host callback may be unset, and every use in this class tests it first.
    if (m_host.log)
        m_host.log(tag, text);
}

void QXCuefolioCtrl::InitCtrl(int fontSize, const QString& fontFace)
{
    m_model.SetHeaders(SplitHeaders(m_rows.Texts().text(17022)));
    QHeaderView* header = horizontalHeader();
    for (int c = 0; c < kColumnCount; ++c) {
        // The rules size the locked columns; the operator sizes the caption, name, remark and paths.
        const bool operatorSized = c == 0 || c == 6 || c == 7 || c == 9 || c == 10;
        header->setSectionResizeMode(c, operatorSized ? QHeaderView::Interactive : QHeaderView::Fixed);
    }
    // UpdateColumnWidths starts at column 1, so the first column gets its width here.
    setColumnWidth(0, 65);
    ApplyColumnFlags();
    // Setting the font recomputes the widths of columns 1 to 13. The stored widths therefore have
    // to be loaded afterwards, or the font's widths would replace them.
    SetGridFont(SnapFontSize(fontSize), fontFace);
    LoadColumnWidths();
    m_face.Init(this);
}

void QXCuefolioCtrl::UnloadCtrl()
{
    // Set before anything is stopped, so that a pending RestartCountDown retry gives up instead of
    // calling into the controller again.
    m_unloaded = true;
    SaveColumnWidths();
    // The engine goes first: its unload stops the automatic save and closes the as-run entry of
    // the item on air, which stopping playout would clear. Only then is the list emptied.
    m_engine.LogicUnload();
    m_face.StopCommandThread();
    m_face.StopSyncThread();
    m_face.ClearList();  // stops playout, then empties the rows and the undo history
}

// ---- row messages -------------------------------------------------------------------------------

void QXCuefolioCtrl::PostRowMessage(int row, const ItemInfo* item, int code)
{
    // kRowNone means there is nothing to do and is dropped silently; codes out of range are
    // logged.
    if (code == kRowNone)
        return;
    if (code < 0 || code > kRowLoadDone) {
        LOG4CPLUS_WARN(Logger(), "[grid] row message code " << code << " refused");
        return;
    }
    bool schedule = false;
    {
        std::lock_guard lock(m_queueLock);
        // The item is copied into the queue, so the caller's pointer need not stay valid after the
        // call. A null item stays empty, and the messages that need one are then ignored.
        m_queue.push_back(Posted{row, code, item != nullptr ? std::optional<ItemInfo>(*item) : std::nullopt});
        // exchange returns the old flag, so only the first message after a drain schedules the
        // next one: 500 messages posted before the event loop runs cause a single DrainRowMessages
        // call.
        schedule = !std::exchange(m_drainQueued, true);
    }
    // Called after the lock is released, and queued even when the caller is on the widget's own
    // thread, so rows do not change in the middle of the caller's work.
    if (schedule)
        QMetaObject::invokeMethod(this, &QXCuefolioCtrl::DrainRowMessages, Qt::QueuedConnection);
}

void QXCuefolioCtrl::ShowListFileName(const QString& path)
{
    // The temporary list is shown without a name.
    const QString shown = path.indexOf(QStringLiteral("TempList.ply")) > 0 ? QString() : path;
    {
        // The name is stored at once, so GetListName answers correctly from another thread before
        // the host has been told.
        std::lock_guard lock(m_namesLock);
        m_listName = shown;
    }
    // The host callback runs later on the widget's thread with its own copy of the text. If the
    // control is destroyed first, Qt drops the call.
    QMetaObject::invokeMethod(this, [this, shown] {
        if (m_host.listName)
            m_host.listName(shown);
    }, Qt::QueuedConnection);
}

void QXCuefolioCtrl::ShowNextListName(const QString& name)
{
    {
        std::lock_guard lock(m_namesLock);
        m_nextListName = name;
    }
    QMetaObject::invokeMethod(this, [this, name] {
        if (m_host.nextListName)
            m_host.nextListName(name);
    }, Qt::QueuedConnection);
}

QString QXCuefolioCtrl::GetListName() const
{
    std::lock_guard lock(m_namesLock);
    return m_listName;
}

// The first entry holds the column titles and the rest one row each. Hidden columns are left out
// of both, so titles and texts line up, while rows hidden in a folded group are still exported. It
// reads the rows without a lock and belongs on the widget's thread.
std::vector<QStringList> QXCuefolioCtrl::ExportRows() const
{
    std::vector<QStringList> rows;
    QStringList title;
    for (int c = 0; c < kColumnCount; ++c)
        if (!isColumnHidden(c))
            title.append(m_model.headerData(c, Qt::Horizontal, Qt::DisplayRole).toString());
    rows.push_back(title);
    for (int r = 0; r < m_rows.Count(); ++r) {
        QStringList texts;
        for (int c = 0; c < kColumnCount; ++c)
            if (!isColumnHidden(c))
                texts.append(m_rows.Row(r).cells[static_cast<std::size_t>(c)].text);
        rows.push_back(texts);
    }
    return rows;
}

QString QXCuefolioCtrl::GetNextListName() const
{
    std::lock_guard lock(m_namesLock);
    return m_nextListName;
}

void QXCuefolioCtrl::DrainRowMessages()
{
    std::deque<Posted> batch;
    {
        // Taking the queue and clearing the flag under one lock loses no message: a later post
        // finds the flag clear and schedules its own drain.
        std::lock_guard lock(m_queueLock);
        batch.swap(m_queue);
        m_drainQueued = false;
    }
    // Noted before the batch runs. If the batch removes the last folded separator, the count drops
    // to 0, yet its hidden rows still have to be shown again.
    const bool anyFolded = m_foldedCount > 0;
    for (std::size_t i = 0; i < batch.size();) {
        const Posted& m = batch[i];
        const bool insert = (m.code == kRowInsert || m.code == kRowLoad) && m.item.has_value();
        if (insert && m.row >= m_rows.Count()) {
            // A run of appends (a reload) becomes one row insertion.
            std::size_t end = i;
            int next = m_rows.Count();
            // The run goes on while each message still lands at or past the end as it will be by
            // then. With 10 rows, inserts at 10, 11 and 12 become one insertion of rows 10 to 12.
            while (end < batch.size() && (batch[end].code == kRowInsert || batch[end].code == kRowLoad) &&
                   batch[end].item.has_value() && batch[end].row >= next) {
                ++end;
                ++next;
            }
            const int first = m_rows.Count();
            m_model.BeginInsert(first, first + static_cast<int>(end - i) - 1);
            RowSpan changed;
            for (std::size_t k = i; k < end; ++k) {
                const RowSpan s = m_rows.InsertRow(m_rows.Count(), *batch[k].item);
                // An insertion can also change rows above it. The span is cut at first - 1,
                // because the new rows are announced by the insertion itself.
                changed.Add(s.lo, std::min(s.hi, first - 1));
            }
            m_model.EndInsert();
            // Sent after EndInsert, since a change signal in the middle of an insertion would
            // reach the view while its row count is out of date.
            m_model.RowsChanged(changed);
            // Names are read back from the finished rows. With several list-file rows in the run,
            // the last one stands.
            for (std::size_t k = i; k < end; ++k)
                if (batch[k].item->mediatype == kMediaTypeListFile)
                    ShowNextListName(m_rows.Row(first + static_cast<int>(k - i)).cells[6].text);
            i = end;
            continue;
        }
        Apply(m);
        ++i;
    }
    if (anyFolded || m_foldedCount > 0)
        UpdateHiddenRows();
}

// Applies one message. Row numbers may be out of date by the time it runs, so each case checks or
// clamps its row, or leaves that to the row model.
void QXCuefolioCtrl::Apply(const Posted& m)
{
    const int row = m.row;
    switch (m.code) {
    case kRowInsert:
    case kRowLoad: {
        if (!m.item)
            return;
        // A row outside the list is moved to the nearest end, so -1 inserts at the top.
        const int at = std::clamp(row, 0, m_rows.Count());
        // Qt needs the announcement before the data changes and the closing call after it; every
        // insertion, removal and reset here keeps that order.
        m_model.BeginInsert(at, at);
        const RowSpan s = m_rows.InsertRow(at, *m.item);
        m_model.EndInsert();
        m_model.RowsChanged(s);
        if (m.item->mediatype == kMediaTypeListFile)
            ShowNextListName(m_rows.Row(at).cells[6].text);
        break;
    }
    case kRowDelete: {
        if (row < 0 || row >= m_rows.Count())
            return;
        // Has to be read before the row is removed, as the fold flag goes with it.
        if (m_rows.Row(row).kind == kMediaTypeSeparator && m_rows.Row(row).folded)
            --m_foldedCount;
        m_model.BeginRemove(row);
        const RowSpan s = m_rows.RemoveRow(row);
        m_model.EndRemove();
        m_model.RowsChanged(s);
        break;
    }
    case kRowReplace:
        if (m.item) {
            // Replacing a row can end its fold, for instance when a separator becomes something
            // else. Comparing before and after keeps m_foldedCount right, and DrainRowMessages
            // then shows the rows again.
            const bool wasFolded = row >= 0 && row < m_rows.Count() && m_rows.Row(row).folded;
            m_model.RowsChanged(m_rows.UpdateRow(row, *m.item));
            FollowOnAir(row, *m.item);
            if (wasFolded && !(row < m_rows.Count() && m_rows.Row(row).folded))
                --m_foldedCount;
            // Only a list-file item in the last row names the next list here.
            if (row == m_rows.Count() - 1 && m.item->mediatype == kMediaTypeListFile)
                ShowNextListName(m_rows.Row(row).cells[6].text);
        }
        break;
    case kRowColors:
    // Colour and state messages take the same path, and both may scroll to the on-air row.
    case kRowState:
        if (m.item) {
            m_model.RowsChanged(m_rows.SetRowState(row, *m.item));
            FollowOnAir(row, *m.item);
        }
        break;
    case kRowTimes:
        if (m.item)
            m_model.RowsChanged(m_rows.SetRowTimes(row, *m.item));
        break;
    case kRowPlayTime:
        if (m.item)
            m_model.RowsChanged(m_rows.SetPlayTimeCell(row, m.item->playtime));
        break;
    case kRowCaption:
        if (m.item)
            m_model.RowsChanged(m_rows.SetCaptionCell(row, *m.item));
        break;
    case kRowReselect:
        ShowControllerSelection();
        break;
    case kRowRemoveAll:
    case kRowClear:
        m_model.BeginReset();
        m_rows.Clear();
        // With no rows left there is no folded separator, so the count restarts together with the
        // rows.
        m_foldedCount = 0;
        m_model.EndReset();
        clearSelection();
        break;
    // Scrolls only and leaves the selection alone. An on-air row inside a folded group is skipped.
    case kRowShowOnAir: {
        const int onAir = m_engine.GetOnAirIndex();
        if (onAir >= 0 && onAir < m_rows.Count() && !isRowHidden(onAir))
            scrollTo(m_model.index(onAir, 0));
        break;
    }
    case kRowSelectCurrent:
        SelectRowAlone(m_face.m_nCurRow.load());
        break;
    case kRowDropDone:
        RemoveDropMarker();
        // The view moves only when the drop landed on the last row, which may lie below the
        // visible part.
        if (row >= 0 && row == m_rows.Count() - 1)
            scrollTo(m_model.index(row, 0));
        break;
    case kRowColumns:
        ApplyColumnFlags();
        break;
    case kRowLoadDone:
        Log(QStringLiteral("QXCuefolioCtrl::OnLoadCuefolioFinishMessage"), QStringLiteral("加载播表完成"));
        if (m_host.notify)
            m_host.notify(m_rows.Texts().text(17141));
        RestartCountDown();
        break;
    default:
        break;
    }
}

void QXCuefolioCtrl::RestartCountDown()
{
    // The engine restarts the on-air item's count-down, through the gate like every command. A
    // command still waiting or running keeps the gate: the restart follows it rather than being
    // lost (the caption's count-down would stay off until the next item).
    if (m_unloaded || m_face.QueueCountDown() == kTrue)
        return;
    // Tries again every 50 ms until the controller takes the command or the control is unloaded.
    // Because the timer is bound to this object, it does not fire after destruction.
    QTimer::singleShot(50, this, &QXCuefolioCtrl::RestartCountDown);
}

void QXCuefolioCtrl::FollowOnAir(int row, const ItemInfo& item)
{
    // Scrolling waits until the operator has been idle long enough for the run mode, so the list
    // does not move away under someone who is working in it.
    if (item.playstate != PLAYSTATE_ON_AIR || !m_host.idleMs || !FollowsOnAir(m_host.idleMs(), m_host.runMode))
        return;
    // A folded group stays folded: its on-air row is not opened for the operator.
    if (row >= 0 && row < m_rows.Count() && !isRowHidden(row))
        scrollTo(m_model.index(row, 0));
}

// A row outside the list, such as -1, just clears the selection.
void QXCuefolioCtrl::SelectRowAlone(int row)
{
    clearSelection();
    if (row < 0 || row >= m_rows.Count())
        return;
    selectionModel()->select(m_model.index(row, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    // NoUpdate moves the keyboard position without touching the selection made one line above.
    selectionModel()->setCurrentIndex(m_model.index(row, 0), QItemSelectionModel::NoUpdate);
}

void QXCuefolioCtrl::ShowControllerSelection()
{
    const std::vector<int> selected = m_face.GetSelectRows();
    // With one row or none in the controller's list, its current row decides what is shown.
    if (selected.size() <= 1) {
        SelectRowAlone(m_face.m_nCurRow.load());
        return;
    }
    QItemSelection selection;
    for (auto it = selected.rbegin(); it != selected.rend(); ++it)
        if (*it >= 0 && *it < m_rows.Count())
            selection.select(m_model.index(*it, 0), m_model.index(*it, kColumnCount - 1));
    // The whole set is applied in one call, so the view sees one selection change instead of one
    // for each row.
    selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

bool QXCuefolioCtrl::ToggleFold(int row)
{
    if (!m_rows.IsSeparator(row))
        return false;
    const bool folded = !m_rows.Row(row).folded;
    m_rows.SetFolded(row, folded);
    // This count lets DrainRowMessages skip the pass over all rows while nothing is folded, so
    // each change of a fold flag has to be matched here.
    m_foldedCount += folded ? 1 : -1;
    UpdateHiddenRows();
    return true;
}

void QXCuefolioCtrl::UpdateHiddenRows()
{
    for (int r = 0; r < m_rows.Count(); ++r) {
        const bool hidden = m_rows.IsHidden(r);
        // Only rows whose state differs are touched, because setRowHidden makes the view lay
        // itself out again.
        if (isRowHidden(r) != hidden)
            setRowHidden(r, hidden);
    }
}

// ---- list operations ----------------------------------------------------------------------------

int QXCuefolioCtrl::NewList()
{
    if (IsBackup())
        return kFalse;
    // The controller's list is emptied first, then the engine is told, and the shown rows are
    // reset directly, without waiting for row messages.
    m_face.ClearList();
    m_engine.NewCuefolioMsg();
    m_model.BeginReset();
    m_rows.Clear();
    m_foldedCount = 0;
    m_model.EndReset();
    clearSelection();
    return kTrue;
}

int QXCuefolioCtrl::LoadListFile(const QString& path, int flag)
{
    if (IsBackup())
        return kFalse;
    // Admission first: a refused load must leave the list the operator sees untouched.
    if (!m_face.ClaimCommand())
        return kFalse;
    // Either side may still hold rows, as row messages arrive later than the controller's own
    // changes. Both are cleared if one of them is not empty.
    if (m_rows.Count() > 0 || m_face.GetRowCount() > 0) {
        m_face.ClearList();
        m_engine.NewCuefolioMsg();
        m_model.BeginReset();
        m_rows.Clear();
        m_foldedCount = 0;
        m_model.EndReset();
        clearSelection();
    }
    // Passes the claim taken above on to the load. No return may be added between the claim and
    // this call unless it gives the claim back, or later commands would be refused.
    return m_face.QueueClaimedLoad(path, flag);
}

// ---- font and columns ---------------------------------------------------------------------------

int QXCuefolioCtrl::FontSizeDown()
{
    const FontStep step = StepFontSize(m_nFontSize, false);
    // At the smallest step the size comes back unchanged, so the font, the widths and the stored
    // setting are left alone.
    if (step.size != m_nFontSize)
        SetGridFont(step.size, m_fontFace);
    // kFalse means no smaller step is left. It is already returned by the call that reaches the
    // smallest size.
    return step.answer ? kTrue : kFalse;
}

int QXCuefolioCtrl::FontSizeUp()
{
    const FontStep step = StepFontSize(m_nFontSize, true);
    if (step.size != m_nFontSize)
        SetGridFont(step.size, m_fontFace);
    return step.answer ? kTrue : kFalse;
}

void QXCuefolioCtrl::SetGridFont(int size, const QString& face)
{
    m_nFontSize = size;
    m_fontFace = face;
    QFont font(face);
    // The size is in pixels, not points, so the steps look the same whatever the screen's
    // resolution setting.
    font.setPixelSize(size);
    font.setWeight(QFont::Normal);
    font.setStyleHint(QFont::Serif);
    setFont(font);
    // Six pixels of room are added to the font height; the row height has to be set again with
    // each font change.
    verticalHeader()->setDefaultSectionSize(QFontMetrics(font).height() + 6);
    UpdateColumnWidths();
    // Every step is kept at once, so the next start opens with the size the operator chose.
    if (m_host.storeLongs)
        m_host.storeLongs({{QString::fromLatin1(kFontSizeKey), size}});
}

void QXCuefolioCtrl::LoadColumnWidths()
{
    if (!m_host.readLong)
        return;
    const int min = horizontalHeader()->minimumSectionSize() + 5;
    for (const auto& [column, key] : kStoredWidthKeys) {
        // A key never stored (-1) keeps the font's width: a first start must not open with the name
        // column squeezed to the minimum.
        const long stored = m_host.readLong(QString::fromLatin1(key));
        if (stored < 0)
            continue;
        // A stored width is held between the minimum, 25 with the header's setting of 20, and
        // 100,000: a stored 3 opens as 25.
        setColumnWidth(column, static_cast<int>(std::clamp<long>(stored, min, 100'000)));
    }
}

void QXCuefolioCtrl::SaveColumnWidths()
{
    if (!m_host.storeLongs)
        return;
    std::vector<std::pair<QString, long>> values;
    for (const auto& [column, key] : kStoredWidthKeys)
        values.emplace_back(QString::fromLatin1(key), columnWidth(column));
    // All widths go to the host in one call.
    m_host.storeLongs(values);
}

void QXCuefolioCtrl::UpdateColumnWidths()
{
    const QFontMetrics fm(font());
    const GridTexts& t = m_rows.Texts();
    const int min = horizontalHeader()->minimumSectionSize() + 5;
    // The base widths below are meant for a 20 pixel font: at 30 pixels a base of 300 becomes 450,
    // at 10 pixels a base of 100 becomes 50.
    const float scale = static_cast<float>(m_nFontSize) / 20.0f;
    // Fixed columns are measured from a sample of their longest usual text plus 20 pixels, which
    // covers the delegate's margin of 3 on each side.
    auto w = [&](const QString& text) { return fm.horizontalAdvance(text) + 20; };
    auto scaled = [&](int base) { return std::max(static_cast<int>(static_cast<float>(base) * scale), min); };
    setColumnWidth(1, std::max({w(t.text(17062)), w(QStringLiteral("000")), min}));
    setColumnWidth(2, w(QStringLiteral("19/01/2015")));
    setColumnWidth(3, std::max(w(QStringLiteral("00:00:00")), min));
    setColumnWidth(4, std::max(w(QStringLiteral("00:00:00")), min));
    setColumnWidth(5, std::max(w(t.text(17013)), min));
    setColumnWidth(6, scaled(300));
    setColumnWidth(7, scaled(100));
    setColumnWidth(8, std::max(w(QStringLiteral("00:00:00.00")), min));
    setColumnWidth(9, scaled(150));
    setColumnWidth(10, scaled(150));
    setColumnWidth(11, std::max(w(QStringLiteral("1920 x 1080 25 FPS")), min));
    setColumnWidth(12, std::max(w(QStringLiteral("00:00:00.00 - 00:00:00.00")), min));
    setColumnWidth(13, std::max(w(t.text(17018)), min));
}

void QXCuefolioCtrl::ApplyColumnFlags()
{
    if (!m_host.columnFlags)
        return;
    // A set flag shows its column.
    const std::array<bool, 4> shown = m_host.columnFlags();
    // The flags come in column order: caption path, media format, in and out points, audio
    // channel. Without the callback the columns stay as they are.
    setColumnHidden(7, !shown[0]);
    setColumnHidden(11, !shown[1]);
    setColumnHidden(12, !shown[2]);
    setColumnHidden(13, !shown[3]);
}

// ---- cell edits ---------------------------------------------------------------------------------

bool QXCuefolioCtrl::OnCellEdited(int row, int column, const QVariant& value)
{
    // Each case below checks the new text, passes it to the controller and returns false on
    // unchanged, invalid or refused input. The cell's own text is written only at the end, after
    // the controller has accepted.
    if (row < 0 || row >= m_rows.Count())
        return false;
    const GridRow& r = m_rows.Row(row);
    const QString old = r.cells[static_cast<std::size_t>(column)].text;
    const GridTexts& t = m_rows.Texts();
    QString text = value.toString();
    int accepted = kFalse;
    switch (column) {
    case 0:
        if (text == old)
            return false;
        accepted = m_face.SetRowMediaPath(row, text);
        break;
    case 2: {
        const QDate date = value.toDate();
        if (!date.isValid())
            return false;
        const platform::OleDate ole(date.year(), date.month(), date.day());
        // Compares whole days only, so choosing the date already shown sends no command.
        if (r.date.IsValid() && ole == r.date.DateOnly())
            return false;
        accepted = m_face.SetRowStartDate(row, ole);
        text = ole.Format(QStringLiteral("%Y-%m-%d"));
        break;
    }
    case 3: {
        if (text == old)
            return false;
        const auto ms = ParseClockText(text);
        if (!ms)
            return false;
        // The controller counts start times from the engine's start date, so the row's day is
        // added to the typed clock time. For a row one day after the start, 01:00:00 becomes
        // 86,400,000 + 3,600,000 = 90,000,000 ms. An earlier or invalid date counts as day 0.
        std::int64_t days = 0;
        const platform::OleDate base = m_engine.GetStartDate();
        if (base.IsValid() && r.date.IsValid()) {
            // A span short of a whole day by less than half a second counts as that day.
            const double span = (r.date.DateOnly() - base.DateOnly()).GetTotalDays();
            if (span > 0)
                days = static_cast<std::int64_t>(std::floor(span + 0.5 / 86400.0));
        }
        accepted = m_face.SetRowStartTime(row, static_cast<std::int32_t>(days * 86'400'000 + *ms), kFalse);
        // The cell text is rebuilt from the parsed value, so it has two digits in each field
        // whatever was typed.
        text = QString::asprintf("%02d:%02d:%02d", *ms / 3'600'000, *ms / 60'000 % 60, *ms / 1000 % 60);
        break;
    }
    case 5: {
        if (text == old)
            return false;
        const int mode = PlayModeFromName(text, t);
        if (mode < 0)
            return false;
        accepted = m_face.SetRowPlayMode(row, mode);
        break;
    }
    case 7:
        if (text == old)
            return false;
        accepted = m_face.SetRowRemark(row, text);
        break;
    case 8: {
        if (text == old)
            return false;
        const auto packed = ParseDurationText(text);
        if (!packed)
            return false;
        accepted = m_face.SetRowDuration(row, *packed);
        // Same byte layout and same form as Packed gives for this column, so an edited cell looks
        // like a filled one.
        text = QString::asprintf("%02d:%02d:%02d.%02d", (*packed >> 24) & 0xFF, (*packed >> 16) & 0xFF,
                                 (*packed >> 8) & 0xFF, *packed & 0xFF);
        break;
    }
    case 13: {
        if (text == old)
            return false;
        // The controller takes the channel as text, so anything that is not one of the four known
        // texts is stopped here.
        bool known = false;
        for (unsigned id = 17018; id <= 17021; ++id)
            known = known || text == t.text(id);
        if (!known)
            return false;
        accepted = m_face.SetRowAudioChannel(row, text);
        break;
    }
    default:
        return false;
    }
    if (!accepted)
        return false;  // refused: the cell keeps the text it had
    m_rows.SetCellText(row, column, text);
    return true;
}

// ---- mouse and keys -----------------------------------------------------------------------------

void QXCuefolioCtrl::mousePressEvent(QMouseEvent* event)
{
    // Qt updates its own selection first; the rest repeats the same choice in the controller,
    // which the commands work from.
    QTableView::mousePressEvent(event);
    if (event->button() != Qt::LeftButton)
        return;
    const QModelIndex index = indexAt(event->position().toPoint());
    const int row = index.isValid() ? index.row() : -1;
    // A click below the last row means no current row and no selection.
    if (row < 0) {
        m_face.m_nCurRow = -1;
        m_face.ClearSelectRows();
    } else if (event->modifiers() & Qt::ControlModifier) {
        // Ctrl and Shift clicks leave m_nCurRow as it was; only a plain click moves it.
        m_face.AddSelectRow(row);
    } else if (event->modifiers() & Qt::ShiftModifier) {
        m_face.SelectRowRange(row);
    } else {
        // Only the first 16 pixels of a separator's first column fold the group.
        // columnViewportPosition takes sideways scrolling into account.
        if (index.column() == 0 && m_rows.IsSeparator(row) && event->position().x() < columnViewportPosition(0) + 16)
            ToggleFold(row);
        m_face.m_nCurRow = row;
        m_face.ClearSelectRows();
        // Only a plain left press starts a drag selection; mouseReleaseEvent ends it.
        m_dragSelect = true;
    }
    m_face.AllProgramExist();
}

void QXCuefolioCtrl::mouseMoveEvent(QMouseEvent* event)
{
    QTableView::mouseMoveEvent(event);
    if (!m_dragSelect || !(event->buttons() & Qt::LeftButton))
        return;
    const QModelIndex index = indexAt(event->position().toPoint());
    const int cur = m_face.m_nCurRow.load();
    if (!index.isValid() || cur < 0)
        return;
    // Remembered so that letting go outside the rows still ends on the last row passed.
    m_lastDragRow = index.row();
    const int lo = std::min(cur, m_lastDragRow), hi = std::max(cur, m_lastDragRow);
    // Selects from the pressed row to the pointer in either direction: pressed on 7 and now over 4
    // gives rows 4 to 7. The controller learns the range only on release.
    selectionModel()->select(QItemSelection(m_model.index(lo, 0), m_model.index(hi, kColumnCount - 1)),
                             QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

void QXCuefolioCtrl::mouseReleaseEvent(QMouseEvent* event)
{
    QTableView::mouseReleaseEvent(event);
    RemoveDropMarker();
    if (m_dragSelect) {
        const QModelIndex index = indexAt(event->position().toPoint());
        const int target = index.isValid() ? index.row() : m_lastDragRow;
        // Letting go on the pressed row is a plain click, not a range.
        if (target >= 0 && target != m_face.m_nCurRow.load())
            m_face.SelectRowRange(target);
        m_dragSelect = false;
    }
    m_lastDragRow = -1;
}

void QXCuefolioCtrl::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (IsBackup())
        return;
    const QModelIndex index = indexAt(event->position().toPoint());
    if (!index.isValid()) {
        m_face.m_nCurRow = -1;
        m_face.ClearSelectRows();
        return;
    }
    // The item on air must not be edited. Engine and controller each keep their own on-air row,
    // and a match with either one blocks the editor.
    if (index.row() == m_engine.GetOnAirIndex() || index.row() == m_face.m_nOnAirRow.load())
        return;
    if (!(m_model.flags(index) & Qt::ItemIsEditable))
        return;
    setCurrentIndex(index);
    // Starts the editor directly, which works although the edit triggers are switched off.
    edit(index);
}

void QXCuefolioCtrl::keyPressEvent(QKeyEvent* event)
{
    if (event->modifiers() & Qt::ControlModifier) {
        if (event->key() == Qt::Key_C) {
            if (!IsBackup())
                m_face.CopyOrPasteProgram(kTrue);
            // Accepting and returning keeps Qt's own copy of the cell text from running too, even
            // when the command was not sent.
            event->accept();
            return;
        }
        if (event->key() == Qt::Key_V) {
            m_face.CopyOrPasteProgram(kFalse);
            event->accept();
            return;
        }
    }
    if (event->key() == Qt::Key_Delete && !(event->modifiers() & Qt::ControlModifier)) {
        m_face.DeleteSelectRows();
        event->accept();
        return;
    }
    // Qt has to move the current index first, because the lines below copy the new position to the
    // controller.
    QTableView::keyPressEvent(event);
    if (event->key() == Qt::Key_Up || event->key() == Qt::Key_Down) {
        m_face.m_nCurRow = currentIndex().row();
        m_face.ClearSelectRows();
    }
}

std::vector<MenuEntry> QXCuefolioCtrl::MenuFor(int row) const
{
    if (row < 0 || row >= m_rows.Count())
        return {};
    ItemInfo item;
    // The row's kind and name come from the grid, the caption path and count-down state from the
    // controller. If it does not have the row, the menu is built as for an item without caption or
    // count-down.
    const bool found = m_face.GetProgram(row, item);
    return BuildRowMenu(m_rows.Row(row).kind, m_rows.Row(row).cells[6].text, found ? item.cgpath : QString(),
                        found ? item.CountDownState : 0, m_rows.Texts());
}

void QXCuefolioCtrl::contextMenuEvent(QContextMenuEvent* event)
{
    const QModelIndex index = indexAt(viewport()->mapFromGlobal(event->globalPos()));
    if (!index.isValid())
        return;
    // The menu commands carry no row number, so the row under the pointer becomes the current one
    // before the menu opens.
    m_face.m_nCurRow = index.row();
    m_face.ClearSelectRows();
    QMenu menu(this);
    for (const MenuEntry& entry : MenuFor(index.row())) {
        if (entry.id == 0) {
            menu.addSeparator();
            continue;
        }
        QAction* action = menu.addAction(m_rows.Texts().text(entry.textId));
        action->setData(entry.id);
    }
    // exec returns null when the menu is closed without a choice.
    if (QAction* chosen = menu.exec(event->globalPos()))
        OnCommand(chosen->data().toInt());
}

void QXCuefolioCtrl::OnCommand(int id)
{
    switch (id) {
    case ID_ROW_DELETE: m_face.DeleteSelectRows(); break;
    case ID_ROW_MOVE_UP: m_face.MoveRowUp(); break;
    case ID_ROW_MOVE_DOWN: m_face.MoveRowDown(); break;
    case ID_ROW_SHOW_SOURCE: m_face.ShowSourceInBrowser(); break;
    case ID_ROW_SHOW_CAPTION: m_face.ShowCgFileInBrowser(); break;
    case ID_ROW_SHOW_NAMED_CAPTION: m_face.ShowNamedCgFileInBrowser(); break;
    case ID_ROW_REMOVE_CAPTION: m_face.RemoveCgFile(); break;
    case ID_ROW_EDIT_CAPTION: m_face.OpenCgFile(); break;
    // Enabling sends 0 and disabling 2, the value for which ComputeRowColors also colours column
    // 1.
    case ID_ROW_ENABLE: m_face.SetRowEnableState(0); break;
    case ID_ROW_DISABLE: m_face.SetRowEnableState(2); break;
    case ID_ROW_SELECT_SAME_MEDIA: {
        const int cur = m_face.m_nCurRow.load();
        // Row messages keep running while the menu is open, so the current row may be gone by now
        // and is checked again.
        if (cur >= 0 && cur < m_rows.Count())
            m_face.SelectSameMediaRows(m_rows.Row(cur).cells[6].text);
        break;
    }
    case ID_ROW_PREVIEW: m_face.PreviewCurrentRow(); break;
    case ID_ROW_STOP_LINE_ON: m_face.SetRowStopLine(1); break;
    case ID_ROW_STOP_LINE_OFF: m_face.SetRowStopLine(0); break;
    case ID_ROW_INSERT_SEPARATOR:
        if (m_face.m_nCurRow.load() >= 0)
            m_face.InsertSeparatorRow();
        break;
    // The last argument picks the mark, 1 for the beginning and 2 for the end, as in
    // CountDownState.
    case ID_ROW_COUNTDOWN_BEGIN: m_face.ToggleRowCountDown(1000, -1, 1); break;
    case ID_ROW_COUNTDOWN_END: m_face.ToggleRowCountDown(1000, -1, 2); break;
    default: break;
    }
}

// ---- drop marker and file drops -----------------------------------------------------------------

int QXCuefolioCtrl::OnDragOver(const QPoint& screenPoint)
{
    const QPoint point = viewport()->mapFromGlobal(screenPoint);
    const QModelIndex index = indexAt(point);
    if (!index.isValid()) {
        m_face.m_nDropRow = -1;
        m_face.m_nDropPos = 0;
        // The remembered drop goes with it, so coming back to the same half-row marks it again.
        m_lastDropRow = m_lastDropPos = -1;
        return kTrue;
    }
    const int row = index.row();
    const QRect rect = visualRect(index);
    // Nothing may be dropped after a list-file item in the last row, so the drop goes before it
    // wherever the pointer is on the row.
    const bool lastNextList = row == m_rows.Count() - 1 && m_rows.Row(row).kind == kMediaTypeListFile;
    // 1 means above the row, 0 below. For a row from y 100 to 123 the middle is 111, so y 110
    // gives 1 and y 111 gives 0.
    const int pos = lastNextList || point.y() < rect.top() + (rect.bottom() - rect.top()) / 2 ? 1 : 0;
    // Moving within the same half of a row changes nothing, so there is no repaint and the answer
    // is kFalse.
    if (row == m_lastDropRow && pos == m_lastDropPos && m_dropMarker)
        return kFalse;
    m_dropMarker = QPoint(point.x(), rect.top());
    viewport()->update();
    m_lastDropRow = row;
    m_lastDropPos = pos;
    m_face.m_nDropRow = row;
    m_face.m_nDropPos = pos;
    return kTrue;
}

int QXCuefolioCtrl::OnDragRow(const QPoint& screenPoint)
{
    const QModelIndex index = indexAt(viewport()->mapFromGlobal(screenPoint));
    // Names the row itself as target, without a marker. Off the rows the last target is kept.
    if (index.isValid()) {
        m_face.m_nDropRow = index.row();
        m_face.m_nDropPos = 0;
    }
    return kTrue;
}

void QXCuefolioCtrl::RemoveDropMarker()
{
    if (m_dropMarker)
        viewport()->update();
    m_dropMarker.reset();
    // Forgetting the last position makes the next drag draw its marker even on the same half-row.
    // The target kept in m_face is left as it is.
    m_lastDropRow = m_lastDropPos = -1;
}

int QXCuefolioCtrl::GetDropKind() const
{
    const int cur = m_face.m_nCurRow.load();
    // 2 means no current row, 1 a row whose caption cell contains ".cg", and 0 a row without one.
    if (cur < 0 || cur >= m_rows.Count())
        return 2;
    return m_rows.Row(cur).cells[9].text.contains(QStringLiteral(".cg"), Qt::CaseInsensitive) ? 1 : 0;
}

void QXCuefolioCtrl::paintEvent(QPaintEvent* event)
{
    // The cells are painted first, so the marker ends up on top of them.
    QTableView::paintEvent(event);
    if (!m_dropMarker)
        return;
    QPainter painter(viewport());
    painter.setPen(QPen(QColor(255, 192, 0), 2));
    const int rowHeight = verticalHeader()->defaultSectionSize();
    // The marker stores the top of the row; a drop below moves the line down by one row height.
    const int y = m_face.m_nDropPos.load() == 1 ? m_dropMarker->y() : m_dropMarker->y() + rowHeight;
    painter.drawLine(0, y, viewport()->width(), y);
    const QPoint tip(m_dropMarker->x(), y);
    painter.setBrush(QColor(255, 192, 0));
    // A small arrow whose tip sits on the line at the pointer's x, with its body to the left.
    painter.drawPolygon(QPolygon({tip, tip + QPoint(-10, -6), tip + QPoint(-10, 6)}));
}

// A cell whose text the column cuts shows it in full as a tool tip; a cell that shows it all has none.
bool QXCuefolioCtrl::viewportEvent(QEvent* event)
{
    if (event->type() != QEvent::ToolTip)
        return QTableView::viewportEvent(event);
    const auto* help = static_cast<QHelpEvent*>(event);
    const QModelIndex index = indexAt(help->pos());
    const QString text = index.isValid() ? index.data(Qt::DisplayRole).toString() : QString();
    const QRect cell = visualRect(index);
    // The delegate draws with 3 pixels of margin on each side.
    if (text.isEmpty() || QFontMetrics(font()).horizontalAdvance(text) <= cell.width() - 6) {
        // Removes a tip still showing from a neighbouring cell.
        QToolTip::hideText();
        event->ignore();
        return true;
    }
    // Passing the cell's rectangle makes Qt hide the tip once the pointer leaves that cell.
    QToolTip::showText(help->globalPos(), text, viewport(), cell);
    return true;
}

void QXCuefolioCtrl::leaveEvent(QEvent* event)
{
    QTableView::leaveEvent(event);
    RemoveDropMarker();
}

QStringList QXCuefolioCtrl::ToLogicalMediaPaths(const QStringList& localFiles) const
{
    QStringList logical;
    const QString root = m_host.mediaRoot.isEmpty() ? QString() : QDir::cleanPath(QFileInfo(m_host.mediaRoot).absoluteFilePath());
    for (const QString& file : localFiles) {
        const QString clean = QDir::cleanPath(QFileInfo(file).absoluteFilePath());
        // The added slash keeps a folder that merely begins with the same name out: with root
        // /srv/media, /srv/media2/a.mov is refused. An empty root refuses each file.
        if (root.isEmpty() || !clean.startsWith(root + QLatin1Char('/')) || !QFileInfo(clean).isFile()) {
            LOG4CPLUS_WARN(Logger(), "[grid] dropped file " << file.toStdString() << " is not below the media folder "
                                                            << root.toStdString() << "; refused");
            continue;
        }
        // What is left starts with the slash, so /srv/media/news/a.mov becomes
        // MediaMain\news\a.mov.
        QString rest = clean.mid(root.size());
        rest.replace(QLatin1Char('/'), QLatin1Char('\\'));
        logical.append(QStringLiteral("MediaMain") + rest);
    }
    return logical;
}

void QXCuefolioCtrl::dragEnterEvent(QDragEnterEvent* event)
{
    // Without this acceptance Qt sends neither move nor drop events for the drag.
    if (event->mimeData()->hasUrls())
        event->acceptProposedAction();
}

void QXCuefolioCtrl::dragMoveEvent(QDragMoveEvent* event)
{
    if (!event->mimeData()->hasUrls())
        return;
    // OnDragOver takes a screen point and maps it back, so the viewport position is converted
    // first.
    OnDragOver(viewport()->mapToGlobal(event->position().toPoint()));
    event->acceptProposedAction();
}

void QXCuefolioCtrl::dragLeaveEvent(QDragLeaveEvent* event)
{
    QTableView::dragLeaveEvent(event);
    RemoveDropMarker();
}

void QXCuefolioCtrl::dropEvent(QDropEvent* event)
{
    QStringList files;
    for (const QUrl& url : event->mimeData()->urls())
        if (url.isLocalFile())
            files.append(url.toLocalFile());
    const QStringList logical = ToLogicalMediaPaths(files);
    // Only the paths are passed on; the target row and side were left in m_face by the last
    // OnDragOver. Refused files are dropped one by one, and the others still go in.
    if (!logical.isEmpty())
        m_face.AddMediaFile(logical);
    RemoveDropMarker();
    event->acceptProposedAction();
}

}  // namespace playout::grid
