#pragma once
// Base of the caption editor's main frame: the host of the panels. Panels reach the rest of the
// editor only through it: the bus (SendMsg), the typed setters that edit the selected objects, the
// interface texts (LoadStringW), docking panes (uiCreateWnd), the central tab window, the folders,
// page size and language, and two requests that the frame serves on its own time (open a caption
// package, insert a picture).
//
// The base implementations are the neutral ones: the bus reaches nobody, setters do nothing. The
// editor's main frame overrides them; a test host may override them to record what panels ask for.
//
// GUI thread only. No member is locked; m_csBase is there for panels that run work of their own.
#include "Panekit/CDCBaseInFrame.h"
#include "Panekit/PanelBus.h"

#include <QMainWindow>
#include <QPalette>
#include <QString>

#include <array>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

class CUIDockingTabBar;
class CUITabWnd;
class QCloseEvent;
struct CgObjInfo;
class Obj_TimeControl;

namespace platform {
class Lexicon;
}

// The bar list holds this many panes; the six panels create at most five.
inline constexpr int kMaxPanelBars = 20;
// Pane control ids come from one counter of the process and start here.
inline constexpr unsigned int kFirstPanelPaneId = 999;
// LoadStringW keeps at most this many UTF-16 units of a text.
inline constexpr int kMaxPanelTextUnits = 99;

// The frame's window messages, served as calls (the names and numbers panels know).
inline constexpr unsigned int WM_CG_OPEN_FILE = 1234;
inline constexpr unsigned int WM_CG_DROP_IMAGE = 1235;
inline constexpr unsigned int WM_CG_MESSAGE_BOX = 1236;

class CDCBaseOutFrame : public QMainWindow {
    Q_OBJECT
public:
    explicit CDCBaseOutFrame(QWidget* parent = nullptr);
    ~CDCBaseOutFrame() override;

    // ---- Texts -------------------------------------------------------------------------------------
    // The text with that number, cut to 99 units; empty when there is none. With a language table the
    // lookup is made there only; without one, in the program's own table.
    QString LoadStringW(unsigned int id) const;
    // The language table of the run (null: none was found) and the program's own fallback table.
    void SetLanguageTable(std::shared_ptr<const platform::Lexicon> table);
    void SetOwnStringTable(std::shared_ptr<const platform::Lexicon> table);
    bool HasLanguageTable() const noexcept { return m_hLanguage != nullptr; }
    // The language table (its menus, for the frame's menu bar); null without one.
    const platform::Lexicon* LanguageTable() const noexcept { return m_hLanguage.get(); }

    // ---- Panels and panes --------------------------------------------------------------------------
    // Always null in this product: panels reach each other only through the bus.
    CDCBaseInFrame* GetPlugFromName(const QString& fileName);
    // A docked tabbed pane on this frame, appended to the bar list; null when the pane cannot be
    // created or the list is full (logged). Each call uses up one pane id, also when it fails.
    CUIDockingTabBar* uiCreateWnd(const QString& title, long style, std::uint32_t tabbedStyle);
    CUITabWnd* GetTabWnd() const noexcept { return m_pViewTab; }
    void SetViewTab(CUITabWnd* tabWnd) { m_pViewTab = tabWnd; }
    int GetBarCount() const noexcept { return m_nBarCount; }
    CUIDockingTabBar* GetBar(int index) const;
    // The panel whose Load runs now (its file name), so that its panes are named after it: layouts
    // are saved by pane name. Set by the host around each Load; empty otherwise.
    void SetCreatingPanel(const QString& fileName) { m_strCreatingPanel = fileName; }
    // The id the next pane will take (tests).
    static unsigned int PeekNextPaneId();

    // ---- Window life -------------------------------------------------------------------------------
    // Title = text 1000, also as the window's title; TRUE.
    int Initial();
    // The base creation: docking on every side, nested and tabbed panes; 0.
    int OnCreate();
    // The base close: accepts the close event.
    void OnClose(QCloseEvent* event);
    int Uninitial() { return 1; }

    // ---- Settings of the run -----------------------------------------------------------------------
    unsigned int GetLanguageTypeID() const noexcept { return m_nLanguage; }
    QString GetCgFilesPath() const { return m_strCgFilesPath; }
    QString GetMaterialPath() const { return m_strMaterialPath; }
    void GetScreenWH(int& width, int& height) const;
    // The page size of a format; outputs untouched for a value outside the table.
    void GetScreenHW(SCREEN_FORFAT format, int& width, int& height) const;
    SCREEN_FORFAT GetScreenFmt() const noexcept { return m_eScreenFmt; }
    // Both TRUE exactly when the text order flag is 1.
    int GetSmallLanReadOrd() const noexcept { return m_nSmallLanID == 1 ? 1 : 0; }
    int GetBeUseGdiMode() const noexcept { return m_nSmallLanID == 1 ? 1 : 0; }
    // UTF-16 text (`length` units, or up to the terminator when negative) in the ANSI code page (GBK);
    // characters GBK lacks become "?".
    static std::string WideStr2string(const char16_t* text, int length);

    // ---- Virtual operations, in the order the panels know them -------------------------------------
    virtual void SetStyleColor(std::uint32_t first, std::uint32_t second);  // 1
    virtual short UnLoad();                                                 // 2: 0
    virtual void SetSelectEditInframeWnd(CDCBaseInFrame* frame);           // 3
    virtual short SendMsg(short code, long value);                          // 4: 0, reaches nobody
    // 5-37: object setters.
    virtual void SetObjX(int x);
    virtual void SetObjY(int y);
    virtual void SetObjRectW(int width);
    virtual void SetObjRectH(int height);
    virtual void SetObjRectPellet(int granularity);
    virtual void SetObjVisible(bool visible);
    virtual void SetObjLocked(bool locked);
    virtual void SetObjOutput(bool output);
    virtual void SetObjTimes(int times);
    virtual void SetObjControlTime(Obj_TimeControl& list);
    virtual void SetObjTimeFmt(Time_Format format);
    virtual void SetObjTimeShowFmt(Time_Show_Format format);
    virtual void SetObjTextFlyDir(Text_Fly_Direction direction);
    virtual void SetObjSpeed(unsigned int speed);
    virtual void SetObjTextDir(Text_Line_Dir direction);
    virtual void SetTextObjFontStyle(const char16_t* face);
    virtual void SetTextObjCharW(long width);
    virtual void SetTextObjCharH(long height);
    virtual void SetTextObjCharSpace(long space);
    virtual void SetTextObjLineSpace(long space);
    virtual void SetTextObjColor(std::uint32_t color);
    virtual void SetTextObjAlpha(unsigned int alpha);
    virtual void SetTextObjEdgeRectColor(std::uint32_t color);
    virtual void SetTextObjEdgeRectThickness(unsigned int thickness);
    virtual void SetTextObjEdgeRectAlpha(unsigned int alpha);
    virtual void SetTextObjBkgColor(std::uint32_t color);
    virtual void SetTextObjBkgAlpha(unsigned int alpha);
    virtual void SetTextObjTFormat(std::uint32_t format);
    virtual void SetTextObjLeftPadding(int padding);
    virtual void SetTextObjTopPadding(int padding);
    virtual void SetTextObjBkWidth(int width);
    virtual void SetTextObjBkHeight(int height);
    virtual void SetTextObjAlignType(Text_Align_type align);
    // 38-44: page setters.
    virtual void SetPageName(const char16_t* name);
    virtual void SetPageTempleteName(const char16_t* name);
    virtual void SetPageCreatorName(const char16_t* name);
    virtual void SetPageScrResl(ScreenResolution resolution);
    virtual void SetPageMaxWidth(std::uint32_t width);
    virtual void SetPageMaxHeight(std::uint32_t height);
    virtual void SetPageExplain(const char16_t* text);
    // 45-52.
    virtual void SetSelectTreeviewNode(CgObjInfo& info);
    virtual void DeleteSelectTreeviewNode(CgObjInfo& info);
    // Stores the format; 0 and 1 set 720 x 576, 2 720 x 480, 3 1920 x 1080, any other value keeps
    // the page size.
    virtual void SetVideoSolutionType(SCREEN_FORFAT format);
    virtual void SetStartTime(std::int64_t time);
    virtual void SetEndTime(std::int64_t time);
    virtual void SetCgFilesPath(const QString& path);
    virtual void SetMaterialPath(const QString& path);
    // The button pressed (MessageBoxResult); 1 here.
    virtual long OnMessageBox(const QString& caption, const QString& text, unsigned int type);

    // ---- The frame's requests (window messages 1234 and 1235) --------------------------------------
    // Open a caption package in the edit view. Called directly it is served at once (the file
    // browser's request); Post... serves it from the event loop (the edit view's drop, the command
    // line). Base: nothing, 0.
    virtual long OnOpenFileRequest(const QString& path);
    void PostOpenFileRequest(const QString& path);
    // Insert a picture at a page point, always from the event loop. False, with a log line, for a path
    // of more than 259 units (it does not fit the drop record). Base: nothing.
    virtual long OnInsertImageRequest(const QString& path, int x, int y);
    bool PostInsertImageRequest(const QString& path, int x, int y);

    // ---- Members (the panels read them) ------------------------------------------------------------
    QPalette m_gridColors;                   // grid palette of the look; panels apply it to their grids
    QString m_strWindowTitle;                // set by Initial
    QString m_strCompanyName;                // configuration value CompanyName
    CUITabWnd* m_pViewTab = nullptr;         // the central view's tab window (SetViewTab)
    QString m_strCgFilesPath;                // caption file folder (RootDirectory)
    QString m_strMaterialPath;               // material folder (MaterialFileDirectory)
    int m_nPageWidth = 720;
    int m_nPageHeight = 576;
    SCREEN_FORFAT m_eScreenFmt = SCREEN_FMT_PAL;
    unsigned int m_nLanguage = 1;            // 1 simplified Chinese, 2 traditional, 3 English
    int m_nSmallLanID = 0;                   // text order flag (SmalLanID)
    std::mutex m_csBase;                     // nothing in the editor locks it

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    std::shared_ptr<const platform::Lexicon> m_hLanguage;  // null: no language table
    std::shared_ptr<const platform::Lexicon> m_ownTable;   // the program's own texts
    std::array<CUIDockingTabBar*, kMaxPanelBars> m_pBars{};  // children of this window
    int m_nBarCount = 0;
    QString m_strCreatingPanel;
};
