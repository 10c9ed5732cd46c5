/*
 * Puts a small check list inside a menu as a widget action. The constructor keeps the texts and
 * starting states; createWidget builds a list from them when a menu asks for one, and from then on
 * each change of an item is written back to m_arrStates and announced by CheckChanged.
 * GetCheckStates reads the list when there is one and the stored states before that. An event
 * filter on the list hands the menu's own keys to the menu around it.
 */
#include "NorvaleLook/CMenuCheckList.h"

#include "NorvaleLook/LookColors.h"

#include <QApplication>
#include <QKeyEvent>
#include <QListWidget>
#include <QMenu>

CMenuCheckList::CMenuCheckList(QObject* parent, QStringList texts, QList<int> checkStates)
    : QWidgetAction(parent), m_strTexts(std::move(texts)), m_arrStates(std::move(checkStates))
{
    // A short state list is padded with 0 (unchecked) and a long one is cut, so there is one state
    // per text.
    m_arrStates.resize(m_strTexts.size());
    setData(kCommandId);
}

QSize CMenuCheckList::SizeFor(int widestTextWidth)
{
    return {look::CheckListWidth(widestTextWidth), look::kCheckListHeight};
}

QListWidget* CMenuCheckList::ListWidget() const
{
    // The cast below holds because createWidget makes nothing but QListWidget objects.
    const QList<QWidget*> lists = createdWidgets();
    return lists.isEmpty() ? nullptr : static_cast<QListWidget*>(lists.front());
}

void CMenuCheckList::GetCheckStates(QList<int>& states) const
{
    const QList<QWidget*> lists = createdWidgets();
    if (lists.isEmpty()) {
        states = m_arrStates;
        return;
    }
    const auto* list = static_cast<QListWidget*>(lists.front());
    states.clear();
    for (int i = 0; i < list->count(); ++i)
        states.append(list->item(i)->checkState() == Qt::Checked ? 1 : 0);
}

QWidget* CMenuCheckList::createWidget(QWidget* parent)
{
    auto* list = new QListWidget(parent);
    list->setFrameShape(QFrame::Box);
    list->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    list->setFocusPolicy(Qt::TabFocus);
    int widest = 0;
    for (int i = 0; i < m_strTexts.size(); ++i) {
        auto* item = new QListWidgetItem(m_strTexts[i], list);
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
        item->setCheckState(m_arrStates.value(i) ? Qt::Checked : Qt::Unchecked);
        widest = std::max(widest, list->fontMetrics().horizontalAdvance(m_strTexts[i]));
    }
    list->setFixedSize(SizeFor(widest));
    // Connected after the items are filled, so the starting check states raise no CheckChanged.
    connect(list, &QListWidget::itemChanged, this, [this, list] {
        QList<int> states;
        for (int i = 0; i < list->count(); ++i)
            states.append(list->item(i)->checkState() == Qt::Checked ? 1 : 0);
        m_arrStates = states;
        emit CheckChanged();
    });
    list->installEventFilter(this);
    return list;
}

bool CMenuCheckList::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::KeyPress)
        return QWidgetAction::eventFilter(watched, event);
    const int key = static_cast<QKeyEvent*>(event)->key();
    if (key != Qt::Key_Tab && key != Qt::Key_Escape && key != Qt::Key_Left && key != Qt::Key_Right)
        return QWidgetAction::eventFilter(watched, event);
    // The menu that holds the list moves through its items or closes: the list must not keep them.
    QWidget* widget = qobject_cast<QWidget*>(watched);
    for (QWidget* w = widget ? widget->parentWidget() : nullptr; w; w = w->parentWidget()) {
        if (auto* menu = qobject_cast<QMenu*>(w)) {
            // A fresh event goes to the menu; returning true then keeps the original from the
            // list.
            QKeyEvent copy(QEvent::KeyPress, key, static_cast<QKeyEvent*>(event)->modifiers());
            QApplication::sendEvent(menu, &copy);
            return true;
        }
    }
    return QWidgetAction::eventFilter(watched, event);
}
