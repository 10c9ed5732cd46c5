#pragma once
// The central view of the main window: it holds the program's one tab window, into which the
// plug-ins put their views on an editing station. GUI thread only.
#include <QWidget>

class CUITabWnd;

class CAirvaneView : public QWidget {
    Q_OBJECT
public:
    explicit CAirvaneView(QWidget* parent = nullptr);
    CUITabWnd* TabWnd() const { return m_pTab; }
    // The close removes the tab window before the plug-ins' views are gone.
    void DestroyTabWnd();

private:
    CUITabWnd* m_pTab = nullptr;
};
