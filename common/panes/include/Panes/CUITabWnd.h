#pragma once
// The tab window of both products: tabs at the top without close buttons, no border, the tab
// row hidden while only one tab exists, and a dark grey background (RGB 64, 64, 64) so that an empty
// tab window shows dark. Used inside every plug-in pane and as the host's central view.
//
// GUI thread only.
#include <QTabWidget>

class CUITabWnd : public QTabWidget {
    Q_OBJECT
public:
    explicit CUITabWnd(QWidget* parent = nullptr);
    ~CUITabWnd() override;

    // Adds the window as the last tab (`append`), otherwise as the first one. `image` is an index into
    // the tab window's image list (-1 none); `detachable` is kept for the callers and has no effect.
    // TRUE on success, FALSE for a null window.
    int toAddTab(QWidget* window, const QString& label, unsigned int image, int detachable, int append);
    // Shows or hides the tab holding the window; FALSE and nothing changed when the window is in no tab.
    int toShow(QWidget* window, int show);

    static QColor BackgroundColor();
};
