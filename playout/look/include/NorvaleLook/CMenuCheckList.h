#pragma once
// A list of check boxes inside a pop-up menu (the lock entry of the main frame's menu, command
// 32778). Tab, Escape, Left and Right go on to the menu, so they move through it or close it
// instead of stopping in the list. A changed check box emits CheckChanged; the owner reads the states.
//
// Threads: GUI thread only.
#include <QList>
#include <QStringList>
#include <QWidgetAction>

class QListWidget;

class CMenuCheckList : public QWidgetAction {
    Q_OBJECT
public:
    static constexpr int kCommandId = 32778;

    CMenuCheckList(QObject* parent, QStringList texts, QList<int> checkStates);

    // The states of every item in list order; the stored states while no list exists yet.
    void GetCheckStates(QList<int>& states) const;
    const QStringList& Texts() const { return m_strTexts; }
    // The list shown in a menu; null until a menu shows the entry.
    QListWidget* ListWidget() const;

    // The list's size for a given widest text width (the menu's font decides it).
    static QSize SizeFor(int widestTextWidth);

signals:
    void CheckChanged();

protected:
    QWidget* createWidget(QWidget* parent) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QStringList m_strTexts;
    QList<int> m_arrStates;
};
