#pragma once
// A docking pane of the host's main window. It holds one attached window that fills it, shows no
// context menu of its own, never scrolls sideways, and keeps the style values it was created with.
// Every pane has a stable object name, so QMainWindow::saveState/restoreState find it again.
//
// GUI thread only.
#include <QDockWidget>

#include <cstdint>

// Window style bits a pane records (the values the plug-ins have always passed).
enum PaneWindowStyle : long {
    PaneStyleClipChildren = 0x02000000L,
    PaneStyleClipSiblings = 0x04000000L,
    PaneStyleVisible = 0x10000000L,
    PaneStyleChild = 0x40000000L,
    // What a style of 0 stands for.
    PaneStyleDefault = PaneStyleChild | PaneStyleVisible | PaneStyleClipSiblings | PaneStyleClipChildren,
};

class CUIDockingBar : public QDockWidget {
    Q_OBJECT
public:
    explicit CUIDockingBar(QWidget* parent = nullptr);
    ~CUIDockingBar() override;

    // Locked panes cannot be dragged or floated; unlocked ones dock on every side and float.
    void SetLock(bool lock);
    bool IsLocked() const noexcept { return m_bLocked; }

    // Makes the window the child that fills the pane; TRUE when the window is not null.
    short AttachWnd(QWidget* window);
    QWidget* GetAttachedWnd() const noexcept { return m_pAttached; }

    // The pane is never moved back to a recent position on the docking framework's request.
    virtual int DockToResentPos();
    // No horizontal scrolling of the pane.
    virtual int ScrollHorzAvailable(int);

    // Creation data kept by bcgCreateDockBar.
    unsigned int GetPaneId() const noexcept { return m_nPaneId; }
    long GetPaneStyle() const noexcept { return m_nStyle; }
    std::uint32_t GetTabbedStyle() const noexcept { return m_nTabbedStyle; }
    void SetCreationData(unsigned int id, long style, std::uint32_t tabbedStyle);

protected:
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    QWidget* m_pAttached = nullptr;  // owned by the pane through Qt's parent
    bool m_bLocked = false;
    unsigned int m_nPaneId = 0;
    long m_nStyle = 0;
    std::uint32_t m_nTabbedStyle = 0;
};
