/*
 * Turns mouse input on a file list into row selection and a hand-made drag. A left press records
 * the row's name and position, a move far enough from there starts the drag with a floating
 * picture, and the release ends it and emits Dropped with the name and global position. From
 * BeginDrag to EndDrag the viewport holds the mouse, so the two must stay paired.
 */
#include "Shelfwalk/view/ShelfList.h"

#include <QApplication>
#include <QLabel>
#include <QMouseEvent>

namespace shelfwalk {

namespace {

// Where the picture sits beside the cursor, so it never hides the drop point.
constexpr QPoint kDragImageOffset(10, 14);

}  // namespace

ShelfList::ShelfList(QWidget* parent) : QTreeWidget(parent) {}

ShelfList::~ShelfList()
{
    // The label has no parent widget, so Qt would not delete it along with the list.
    delete m_dragImage.data();
}

QWidget* ShelfList::DragImage() const
{
    return m_dragging ? m_dragImage.data() : nullptr;
}

void ShelfList::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::RightButton) {
        SelectForRightClick(itemAt(event->position().toPoint()));
        return;  // no menu
    }
    if (event->button() == Qt::LeftButton) {
        QTreeWidgetItem* item = itemAt(event->position().toPoint());
        m_pressing = item != nullptr;
        m_pressPos = event->position().toPoint();
        // The name is kept instead of the item pointer, which would dangle if the list were
        // refilled before the drag starts.
        m_pressName = item ? item->text(0) : QString();
    }
    QTreeWidget::mousePressEvent(event);
}

void ShelfList::mouseMoveEvent(QMouseEvent* event)
{
    const QPoint globalPos = event->globalPosition().toPoint();
    if (m_dragging) {
        MoveDragImage(globalPos);
        return;
    }
    if (m_pressing && (event->position().toPoint() - m_pressPos).manhattanLength() >= QApplication::startDragDistance()) {
        // Cleared first, so one press tries to start a drag at most once.
        m_pressing = false;
        const QList<QTreeWidgetItem*> found = findItems(m_pressName, Qt::MatchExactly, 0);
        if (!found.isEmpty()) {
            BeginDrag(found.first(), globalPos);
            return;
        }
    }
    QTreeWidget::mouseMoveEvent(event);
}

void ShelfList::mouseReleaseEvent(QMouseEvent* event)
{
    m_pressing = false;
    if (m_dragging && event->button() == Qt::LeftButton) {
        // EndDrag clears m_dragName, so the copy must come first; Dropped is emitted with the
        // mouse already released.
        const QString name = m_dragName;
        EndDrag();
        emit Dropped(name, event->globalPosition().toPoint());
        return;
    }
    QTreeWidget::mouseReleaseEvent(event);
}

// A right-click on a row already in the selection keeps the selection; on another row it selects
// that row alone.
void ShelfList::SelectForRightClick(QTreeWidgetItem* item)
{
    if (!item)
        return;
    const QList<QTreeWidgetItem*> selected = selectedItems();
    if (selected.isEmpty()) {
        item->setSelected(true);
        setFocus(Qt::MouseFocusReason);
    } else if (selected.size() == 1 && selected.first() != item) {
        selected.first()->setSelected(false);
        item->setSelected(true);
    } else if (selected.size() > 1 && !item->isSelected()) {
        clearSelection();
        item->setSelected(true);
    }
    // NoUpdate moves the current row without touching the selection just settled.
    selectionModel()->setCurrentIndex(indexFromItem(item), QItemSelectionModel::NoUpdate);
}

void ShelfList::BeginDrag(QTreeWidgetItem* item, const QPoint& globalPos)
{
    delete m_dragImage.data();
    auto* image = new QLabel(nullptr, Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowTransparentForInput);
    image->setAttribute(Qt::WA_ShowWithoutActivating);
    image->setObjectName(QStringLiteral("ShelfwalkDragImage"));
    image->setPixmap(item->icon(0).pixmap(32, 32));
    image->setText(image->pixmap().isNull() ? item->text(0) : QString());
    image->adjustSize();
    m_dragImage = image;
    m_dragName = item->text(0);
    m_dragging = true;
    MoveDragImage(globalPos);
    image->show();
    // The list keeps the mouse until the release, wherever the cursor goes.
    viewport()->grabMouse();
}

void ShelfList::MoveDragImage(const QPoint& globalPos)
{
    if (m_dragImage)
        m_dragImage->move(globalPos + kDragImageOffset);
}

void ShelfList::EndDrag()
{
    m_dragging = false;
    m_dragName.clear();
    viewport()->releaseMouse();
    // m_dragImage is not reset, so it has to null itself when the label dies, as a QPointer does;
    // otherwise BeginDrag or the destructor would delete it twice.
    delete m_dragImage.data();
}

}  // namespace shelfwalk
