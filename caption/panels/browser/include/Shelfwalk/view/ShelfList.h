#pragma once
// The browser's file list: a report list whose right-click only selects (no menu), and whose items
// are dragged on the GUI thread: the list keeps the mouse, the item's picture follows the cursor,
// and the release says which item was dropped at which screen point.
//
// GUI thread only.
#include <QPointer>
#include <QTreeWidget>

class QLabel;

namespace shelfwalk {

class ShelfList : public QTreeWidget {
    Q_OBJECT
public:
    explicit ShelfList(QWidget* parent = nullptr);
    ~ShelfList() override;

    bool Dragging() const { return m_dragging; }
    // The picture that follows the cursor while dragging; null otherwise.
    QWidget* DragImage() const;

signals:
    // The dragged item's name and the screen point where the button was released, wherever it was.
    void Dropped(const QString& name, const QPoint& globalPos);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void SelectForRightClick(QTreeWidgetItem* item);
    void BeginDrag(QTreeWidgetItem* item, const QPoint& globalPos);
    void MoveDragImage(const QPoint& globalPos);
    void EndDrag();

    bool m_pressing = false;
    QPoint m_pressPos;
    QString m_pressName;
    bool m_dragging = false;
    QString m_dragName;
    QPointer<QLabel> m_dragImage;
};

}  // namespace shelfwalk
