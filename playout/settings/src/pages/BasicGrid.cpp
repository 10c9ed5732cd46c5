/*
 * An editable table of folder rows, each with a name and a folder, whose folder editor can open a
 * picker. A user's edit reaches OnItemChanged, which puts back a refused name and then emits
 * FolderRowsChanged. The methods that add or remove rows block the grid's signals, so their
 * callers must collect the rows themselves. Delete, pressed in the grid or in a cell editor, only
 * emits DeleteRequested; the receiver decides on the removal.
 */
#include "Knobwerk/pages/BasicGrid.h"

#include "Corestead/frame/CDCBaseOutFrame.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QToolButton>

namespace {

// The name cell's editor reports its Delete key to the grid.
class NameCellDelegate : public QStyledItemDelegate {
public:
    explicit NameCellDelegate(QTableWidget* grid) : QStyledItemDelegate(grid), m_grid(grid) {}
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        QWidget* editor = QStyledItemDelegate::createEditor(parent, option, index);
        if (editor != nullptr)
            editor->installEventFilter(m_grid);
        return editor;
    }

private:
    QTableWidget* m_grid;
};

const QString kChineseDigits[] = {QString::fromUtf8("一"), QString::fromUtf8("二"), QString::fromUtf8("三"),
                                  QString::fromUtf8("四"), QString::fromUtf8("五"), QString::fromUtf8("六"),
                                  QString::fromUtf8("七"), QString::fromUtf8("八"), QString::fromUtf8("九"),
                                  QString::fromUtf8("十")};

}  // namespace

BasicGrid::BasicGrid(CDCBaseOutFrame* frame, QWidget* parent) : QTableWidget(0, ColumnCount, parent), m_pFrame(frame)
{
    setObjectName(QStringLiteral("BasicGrid"));
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setHorizontalHeaderLabels({Text(19015), Text(19016)});
    setColumnWidth(ColName, 160);
    setColumnWidth(ColFolder, 255);
    horizontalHeader()->setStretchLastSection(true);
    setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::SelectedClicked |
                    QAbstractItemView::EditKeyPressed);
    // The view takes no ownership of a column delegate; passing the grid as parent is what frees
    // both of them.
    setItemDelegateForColumn(ColName, new NameCellDelegate(this));
    setItemDelegateForColumn(ColFolder, new CFileItem(this));
    connect(this, &QTableWidget::itemChanged, this, &BasicGrid::OnItemChanged);
}

BasicGrid::~BasicGrid() = default;

QString BasicGrid::Text(unsigned int id) const
{
    return m_pFrame != nullptr ? m_pFrame->LoadStringW(id) : QString();
}

// Joins the tens digit, the sign for ten and the units digit: 10 is 十, 15 is 十五 without a leading
// 一, 20 is 二十 and 42 is 四十二. 100 is handled apart, and numbers outside 1 to 100 give an empty
// string.
QString BasicGrid::GetChineseNumber(int n)
{
    if (n == 100)
        return kChineseDigits[0] + QString::fromUtf8("百");
    if (n < 1 || n > 99)
        return {};
    if (n <= 10)
        return kChineseDigits[n - 1];
    const int tens = n / 10;
    const int units = n % 10;
    QString text = tens == 1 ? QString() : kChineseDigits[tens - 1];
    text += kChineseDigits[9];
    if (units != 0)
        text += kChineseDigits[units - 1];
    return text;
}

// Takes the lowest number whose name is free, so the gap left by a deleted row is filled first:
// with 1 and 3 taken the result is 2. When all of 1 to 100 are taken, the name for 100 is returned
// although it exists already.
QString BasicGrid::MakeDefaultRowName(const QString& prefix, int language, const QStringList& taken)
{
    auto nameFor = [&](int n) {
        return prefix + ((language == 0 || language == 1) ? GetChineseNumber(n) : QString::number(n));
    };
    for (int n = 1; n <= 100; ++n) {
        const QString name = nameFor(n);
        if (!taken.contains(name, Qt::CaseSensitive))
            return name;
    }
    return nameFor(100);
}

int BasicGrid::AddDefaultRow()
{
    QStringList taken;
    for (int row = 0; row < rowCount(); ++row)
        taken << GetRowName(row);
    int language = 0;
    if (m_pFrame != nullptr) {
        // m_nLanguage is read under the frame's lock, and the lock is released before the table
        // changes.
        std::lock_guard lock(m_pFrame->m_csConfig);
        language = m_pFrame->m_nLanguage;
    }
    const int row = rowCount();
    // Keeps OnItemChanged from running while the row is still being filled, so adding a row emits
    // no FolderRowsChanged.
    const QSignalBlocker block(this);
    insertRow(row);
    setItem(row, ColName, new QTableWidgetItem(MakeDefaultRowName(Text(19017), language, taken)));
    setItem(row, ColFolder, new QTableWidgetItem(Text(19018)));
    return row;
}

// Relies on AddDefaultRow having created both cells, since item() would return null for a cell
// without one. Signals are blocked, so the given name does not go through the checks in
// OnItemChanged.
void BasicGrid::AddFolderRow(const QString& name, const QString& folder)
{
    const int row = AddDefaultRow();
    const QSignalBlocker block(this);
    item(row, ColName)->setText(name);
    item(row, ColFolder)->setText(folder);
}

void BasicGrid::RemoveSelectedRow()
{
    const QModelIndexList rows = selectionModel() != nullptr ? selectionModel()->selectedRows() : QModelIndexList();
    const int row = !rows.isEmpty() ? rows.front().row() : -1;
    if (row < 0)
        return;
    const QSignalBlocker block(this);
    removeRow(row);
}

void BasicGrid::RemoveAllRows()
{
    const QSignalBlocker block(this);
    setRowCount(0);
}

// Appends to the list without clearing it and leaves out rows with an empty folder, so positions
// in the list need not match row numbers.
void BasicGrid::GetFolderList(QStringList& out) const
{
    for (int row = 0; row < rowCount(); ++row) {
        const QString folder = GetRowFolder(row);
        if (!folder.isEmpty())
            out << folder;
    }
}

QString BasicGrid::GetRowName(int row) const
{
    const QTableWidgetItem* cell = item(row, ColName);
    return cell != nullptr ? cell->text() : QString();
}

QString BasicGrid::GetRowFolder(int row) const
{
    const QTableWidgetItem* cell = item(row, ColFolder);
    return cell != nullptr ? cell->text() : QString();
}

void BasicGrid::PickFolder(int row, QWidget* owner)
{
    if (!m_picker || item(row, ColFolder) == nullptr)
        return;
    const QString title = m_pFrame != nullptr ? Text(19091) : QString::fromUtf8("请选择文件夹:");
    const QString picked = m_picker(owner != nullptr ? owner : this, title);
    if (picked.isEmpty())
        return;  // nothing picked: the cell keeps its value
    // When an open cell editor asked for the folder, its text must change too: setModelData later
    // copies that text into the cell and would otherwise overwrite the picked folder with the old
    // one.
    if (auto* edit = qobject_cast<QLineEdit*>(owner)) {
        edit->setText(picked);
        edit->setFocus();
    } else {
        setFocus();
    }
    item(row, ColFolder)->setText(picked);  // reports the change
}

bool BasicGrid::edit(const QModelIndex& index, EditTrigger trigger, QEvent* event)
{
    // Keeps the cell's text from before the edit, because by the time OnItemChanged runs the cell
    // already holds the new one.
    if (index.isValid() && trigger != QAbstractItemView::NoEditTriggers)
        m_editStartValue = index.data().toString();
    return QTableWidget::edit(index, trigger, event);
}

void BasicGrid::keyPressEvent(QKeyEvent* event)
{
    // While a cell is being edited the key goes to the base class; the editor's own Delete is
    // reported through eventFilter.
    if (event->key() == Qt::Key_Delete && state() != QAbstractItemView::EditingState) {
        emit DeleteRequested();
        event->accept();
        return;
    }
    QTableWidget::keyPressEvent(event);
}

bool BasicGrid::eventFilter(QObject* watched, QEvent* event)
{
    // A cell editor's Delete removes the row once the editor is done with the key.
    if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Delete)
        QMetaObject::invokeMethod(this, [this] { emit DeleteRequested(); }, Qt::QueuedConnection);
    return QTableWidget::eventFilter(watched, event);
}

// A typed name may not contain '$', which CBasicSetDlg uses to separate name and folder in the
// stored text, nor equal the name of another row. The comparison is case-sensitive, so "News" and
// "news" can stand side by side.
void BasicGrid::OnItemChanged(QTableWidgetItem* changed)
{
    if (changed->column() == ColName) {
        const QString name = changed->text();
        bool refused = name.contains(u'$');
        for (int row = 0; row < rowCount() && !refused; ++row)
            refused = row != changed->row() && GetRowName(row) == name;
        if (refused) {
            // Without the blocker, putting the old name back would enter this slot a second time.
            const QSignalBlocker block(this);
            changed->setText(m_editStartValue);
        }
    }
    // Sent for folder changes as well, and also after a refused name.
    emit FolderRowsChanged();
}

CFileItem::CFileItem(BasicGrid* grid) : QStyledItemDelegate(grid), m_grid(grid) {}

QWidget* CFileItem::createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex& index) const
{
    auto* editor = new QWidget(parent);
    auto* layout = new QHBoxLayout(editor);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto* text = new QLineEdit(editor);
    text->setObjectName(QStringLiteral("folderText"));
    text->installEventFilter(m_grid);
    auto* button = new QToolButton(editor);
    button->setObjectName(QStringLiteral("folderButton"));
    button->setText(QStringLiteral("..."));
    layout->addWidget(text, 1);
    layout->addWidget(button);
    // The view gives focus to the editor widget as a whole; the proxy passes it on to the line
    // edit, so typing works at once.
    editor->setFocusProxy(text);
    const int row = index.row();
    // The editor is the context of the connection, so the lambda and its pointer to the line edit
    // go away with it. The row number is fixed when the editor opens.
    connect(button, &QToolButton::clicked, editor, [grid = m_grid, row, text] { grid->PickFolder(row, text); });
    return editor;
}

// The editor is a plain widget around a line edit and a button, so the base class would find no
// value property to fill. This method and setModelData therefore look up the line edit by the
// object name given in createEditor.
void CFileItem::setEditorData(QWidget* editor, const QModelIndex& index) const
{
    if (auto* text = editor->findChild<QLineEdit*>(QStringLiteral("folderText")))
        text->setText(index.data().toString());
}

void CFileItem::setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const
{
    if (auto* text = editor->findChild<QLineEdit*>(QStringLiteral("folderText")))
        model->setData(index, text->text());
}
