#pragma once
// The caption editor's main window and the host of its panels.
//
// Construction reads RuDiz.cfg (held for the run) and loads the language table of its Language by
// full path from the program folder. Window creation builds the menu bar (menu 102 of the table, else
// the program's own), Ctrl+S, the tool palette, the central view (whose tab window takes the edit
// view's page), the dark look with the grid palette, the panels, and the default layout.
//
// It routes the panel bus, makes the edit view's announced frame the target of its range, turns the
// panels' setter calls into DOC_EDIT_SET_PROPERTY records for the edit view, stores the settings the
// settings dialog changes, and serves the open (1234) and insert (1235) requests.
//
// The close asks the edit view first (DOC_EDIT_CLOSING); when it answers that the page must stay, the
// close stops and nothing is unloaded. Otherwise every panel unloads once, the window state is saved
// and the central tab window goes; the panel frames are deleted with the main frame, while their panes
// exist. A panel that keeps a pointer to a view in the central tab window holds it as a QPointer.
//
// GUI thread only.
#include "Glyphos/CRuDizConfig.h"
#include "Panekit/CDCBaseOutFrame.h"

#include <QString>

#include <functional>
#include <memory>

class QToolBar;
class QMenuBar;

namespace glyphos {

class CGlyphosView;
class PanelRegistry;

struct MainFrameOptions {
    QString programFolder;  // holds plugin/, the language tables, RuDiz.cfg, UI/ and Log/
    // Shows a message box and returns the button pressed (MessageBoxResult); empty: a QMessageBox
    // (without a display: logged, answered with its default). Tests answer here.
    std::function<long(const QString& caption, const QString& text, unsigned int type)> showBox;
    // Asks for a folder (the settings dialog's browse buttons); empty: QFileDialog. Tests answer here.
    std::function<QString(QWidget* parent, const QString& title, const QString& start)> pickFolder;
    // Whether the window state of the last run is restored after show (tests that check the default
    // layout turn it off).
    bool restoreWindowState = true;
};

class CMainFrame : public CDCBaseOutFrame {
    Q_OBJECT
public:
    CMainFrame(PanelRegistry& registry, MainFrameOptions options, QWidget* parent = nullptr);
    ~CMainFrame() override;

    // Window creation: 0, or -1 when the window cannot be made.
    int OnCreate();
    // After the first show: the saved window state (when wanted and present).
    void RestoreWindowState();

    // ---- Host operations ---------------------------------------------------------------------------
    short SendMsg(short code, long value) override;
    short UnLoad() override;
    void SetStyleColor(std::uint32_t first, std::uint32_t second) override;
    void SetSelectEditInframeWnd(CDCBaseInFrame* frame) override;
    void SetObjX(int x) override;
    void SetObjY(int y) override;
    void SetObjRectW(int width) override;
    void SetObjRectH(int height) override;
    void SetObjRectPellet(int granularity) override;
    void SetObjVisible(bool visible) override;
    void SetObjLocked(bool locked) override;
    void SetObjTimes(int times) override;
    void SetObjControlTime(Obj_TimeControl& list) override;
    void SetObjTimeFmt(Time_Format format) override;
    void SetObjTimeShowFmt(Time_Show_Format format) override;
    void SetObjTextFlyDir(Text_Fly_Direction direction) override;
    void SetObjSpeed(unsigned int speed) override;
    void SetObjTextDir(Text_Line_Dir direction) override;
    void SetTextObjFontStyle(const char16_t* face) override;
    void SetTextObjCharW(long width) override;
    void SetTextObjCharH(long height) override;
    void SetTextObjCharSpace(long space) override;
    void SetTextObjLineSpace(long space) override;
    void SetTextObjColor(std::uint32_t color) override;
    void SetTextObjAlpha(unsigned int alpha) override;
    void SetTextObjEdgeRectColor(std::uint32_t color) override;
    void SetTextObjEdgeRectThickness(unsigned int thickness) override;
    void SetTextObjEdgeRectAlpha(unsigned int alpha) override;
    void SetTextObjBkgColor(std::uint32_t color) override;
    void SetTextObjBkgAlpha(unsigned int alpha) override;
    void SetTextObjTFormat(std::uint32_t format) override;
    void SetTextObjLeftPadding(int padding) override;
    void SetTextObjTopPadding(int padding) override;
    void SetTextObjBkWidth(int width) override;
    void SetTextObjBkHeight(int height) override;
    void SetTextObjAlignType(Text_Align_type align) override;
    void SetSelectTreeviewNode(CgObjInfo& info) override;
    void DeleteSelectTreeviewNode(CgObjInfo& info) override;
    // The base's format and page size, then ScreenFormat stored, the edit view told, the default
    // layout applied.
    void SetVideoSolutionType(SCREEN_FORFAT format) override;
    void SetStartTime(std::int64_t time) override;
    void SetEndTime(std::int64_t time) override;
    // The folder for the run, stored in RootDirectory / MaterialFileDirectory, the browser told.
    void SetCgFilesPath(const QString& path) override;
    void SetMaterialPath(const QString& path) override;
    long OnMessageBox(const QString& caption, const QString& text, unsigned int type) override;
    // 1234: a non-null path goes to the edit view (DOC_EDIT_OPEN_FILE); an empty one makes it ask.
    long OnOpenFileRequest(const QString& path) override;
    // 1235: the path and page point go to the edit view (DOC_EDIT_INSERT_IMAGE).
    long OnInsertImageRequest(const QString& path, int x, int y) override;

    // ---- Commands ----------------------------------------------------------------------------------
    // Menu commands 40011-40018 and the palette's tools 32790-32803; false for another id.
    bool OnCommand(unsigned int id);
    // 40016 (also at creation and on a format change).
    void ApplyDefaultLayout();
    // 40015: UI/SavedStyle.ui, then message 1041 or 1042. True when saved.
    bool SaveLayout();
    // 40018 and 40017, modal.
    void ShowSettings();
    void ShowAbout();

    CGlyphosView* GetView() const noexcept { return m_pView; }
    QToolBar* GetToolPalette() const noexcept { return m_pToolPalette; }
    PanelRegistry& Registry() noexcept { return m_registry; }
    CRuDizConfig& Config() noexcept { return m_config; }
    const QString& ProgramFolder() const noexcept { return m_options.programFolder; }
    const MainFrameOptions& Options() const noexcept { return m_options; }
    bool IsClosed() const noexcept { return m_bClosed; }

signals:
    // The close went through: the panels are unloaded; the program may end.
    void Closed();

protected:
    void closeEvent(QCloseEvent* event) override;
    // Commands arrive as CCommandEvent (after the panels' hooks had their look at them).
    bool event(QEvent* event) override;

private:
    void LoadLanguage();
    void BuildMenuBar();
    void BuildToolPalette();
    void SendProperty(int id, long value);
    // Every menu, shortcut and palette command goes through here: as a command event to this frame,
    // so the panels' hooks see it first.
    void DispatchCommand(unsigned int id);

    PanelRegistry& m_registry;
    MainFrameOptions m_options;
    CRuDizConfig m_config;
    CGlyphosView* m_pView = nullptr;       // central widget
    QToolBar* m_pToolPalette = nullptr;    // child of this window
    QString m_strMsgBoxCaption = QStringLiteral("Glyphos");
    QString m_strMsgBoxText;
    bool m_bClosed = false;
};

}  // namespace glyphos
