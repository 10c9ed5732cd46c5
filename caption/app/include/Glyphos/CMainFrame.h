#pragma once
// The caption editor's main window and the host of its panels. At its creation it builds the central
// view (whose tab window takes the edit view's page) and creates the panels from the registry; it
// routes the panel bus, makes the edit view's announced frame the target of its range, and serves the
// open request (1234). At the close it tells the edit view, unloads every panel once and destroys
// the central tab window; the panel frames are deleted with the main frame, while their panes exist.
//
// A panel that keeps a pointer to a view in the central tab window holds it as a QPointer: the close
// destroys that window before the panel frame goes.
//
// GUI thread only.
#include "Panekit/CDCBaseOutFrame.h"

#include <QString>

namespace glyphos {

class CGlyphosView;
class PanelRegistry;

struct MainFrameOptions {
    QString programFolder;  // holds plugin/, the language tables, UI/ and Log/
};

class CMainFrame : public CDCBaseOutFrame {
    Q_OBJECT
public:
    CMainFrame(PanelRegistry& registry, MainFrameOptions options, QWidget* parent = nullptr);
    ~CMainFrame() override;

    // Window creation: the base creation, the title, the central view and its tab window, the panels,
    // docking on every side. 0, or -1 when the window cannot be made.
    int OnCreate();

    // ---- Host operations ---------------------------------------------------------------------------
    short SendMsg(short code, long value) override;
    short UnLoad() override;
    void SetStyleColor(std::uint32_t first, std::uint32_t second) override;
    void SetSelectEditInframeWnd(CDCBaseInFrame* frame) override;
    // 1234: a non-null path goes to the edit view (DOC_EDIT_OPEN_FILE); an empty one makes it ask.
    long OnOpenFileRequest(const QString& path) override;

    CGlyphosView* GetView() const noexcept { return m_pView; }
    PanelRegistry& Registry() noexcept { return m_registry; }
    const QString& ProgramFolder() const noexcept { return m_options.programFolder; }
    bool IsClosed() const noexcept { return m_bClosed; }

signals:
    // The close went through: the panels are unloaded; the program may end.
    void Closed();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    PanelRegistry& m_registry;
    MainFrameOptions m_options;
    CGlyphosView* m_pView = nullptr;  // central widget
    bool m_bClosed = false;
};

}  // namespace glyphos
