#pragma once
// The playout program's main window and the host frame of every plug-in: menu 10100, the eight-pane
// status bar (notices, count-down, on-air texts, role, link, address), message boxes and notices
// from any thread, the outside load-list request, and the orderly close with an optional power-off.
//
// Threads: GUI thread, except SendMsg, OnMessageBox, WriteTheNotifyinfo and ShutDown (any thread).
#include "Airvane/LayoutSaving.h"
#include "Corestead/frame/CDCBaseOutFrame.h"

#include <QPointer>
#include <QStringList>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <map>
#include <optional>
#include <memory>
#include <mutex>
#include <vector>

class QLabel;
class QMessageBox;
class QSettings;
class QTimer;
class CAirvaneView;
class CProgramOutputWindow;

namespace playout {
class CLoadListServer;
}

namespace airvane {
class DumpInfo;
enum class PaneRole;
}
class QDockWidget;

namespace airvane {

// What differs between the running program and a test of it.
struct MainFrameOptions {
    QString programFolder;                                  // empty: the folder of the program
    std::shared_ptr<playout::ICardLibrary> cardLibrary;     // null: the software card
    playout::FrameStartupHooks hooks;
    // Shows a message box on the GUI thread and returns the button; empty: a QMessageBox.
    std::function<long(const QString& caption, const QString& text, unsigned int type)> showBox;
    // Starts the power-off command without a shell; empty: QProcess::startDetached.
    std::function<bool(const QStringList& argv)> startDetached;
    QString settingsFile;       // window state (INI); empty: WorkspaceSettingsPath of the program folder
    QString loadListSocket;     // empty: CLoadListServer::DefaultName of the program folder
};

enum class CloseKind { Invalid = 0, Operator, PowerOff, Signal };

}  // namespace airvane

class CMainFrame : public CDCBaseOutFrame {
    Q_OBJECT
public:
    explicit CMainFrame(airvane::MainFrameOptions options, QWidget* parent = nullptr);
    ~CMainFrame() override;

    // The creation sequence: the base's start-up (Initial), menu, status bar, timers, the view's tab
    // window, the plug-ins of this run mode from `modules` (m_hPlugInModule order), the saved window
    // state and the load-list socket. -1 when Initial fails (after its message).
    int OnCreate(const std::array<PlugInModuleHandle, 11>& modules);

    // ---- Overrides of the plug-in contract -----------------------------------------------------------
    void WriteTheNotifyinfo(const QString& text) override;
    short SendMsg(const QString& target, short id, long wParam, long lParam) override;
    // On the GUI thread the box shows at once. A worker waits for the operator's answer on the GUI
    // thread, one worker at a time; once the close has begun it is answered IDCANCEL at once (and
    // logged), so a plug-in that joins that worker while unloading cannot hang the close.
    long OnMessageBox(const QString& caption, const QString& text, unsigned int type) override;
    bool ShutDown() override;

    // Closes without asking, like ShutDown but never powering off (SIGTERM, SIGINT). Any thread.
    void CloseOnSignal();
    // Shows the window at start: on a first start at its screen's available size (there may be no
    // window manager to maximise it), and the program output window beside it.
    void ShowOnStart();

    // ---- Pieces the timers run, public for tests -----------------------------------------------------
    void RefreshStatus();     // timer 101
    void StepCountDown();     // timer 103
    void ClearNotice();       // timer 102
    QString PaneText(int pane) const;
    int GetCountDown() const { return m_nCountDown.load(); }
    bool IsLoadListServerListening() const;
    QString LoadListSocketName() const { return m_strLoadListSocket; }
    QStringList ShutDownCommand() const;
    // The list request path check and hand-over to the playlist (the load-list socket's callback).
    void OnLoadListRequest(const QString& path);
    CAirvaneView* View() const { return m_pView; }
    CProgramOutputWindow* ProgramOutputWindow() const { return m_programWindow.get(); }

    // ---- Look, layouts, crash dumps, list conversion (CMainFrameLook.cpp) ------------------------------
    void RunDefaultLayout(int layout);              // 10102 (0), 10103 (1), 10104 (2)
    airvane::SaveStyleResult OnMenuSaveStyle();     // 10105
    void ShowConvertDialog();                       // 10108
    // The plug-in panes by role (first pane of a role in map order; panes of no role left out).
    std::map<airvane::PaneRole, QDockWidget*> LayoutPanes() const;
    QList<int> m_arrLockState;   // the lock entry's check states
    bool m_bListLocked = false;  // the first of them

    // The settings library's menu command, when the program is built with it.
    std::function<void(CMainFrame&)> m_showSettings;

signals:
    void Closed();

protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool event(QEvent* event) override;

private:
    struct PendingBox;
    long ShowBox(const QString& caption, const QString& text, unsigned int type);
    void CancelPendingBoxes();
    void CloseAutomatically();  // GUI thread: the close of a signal or a power-off, outside any box
    void OnCommand(unsigned int command);
    void BuildStatusBar();
    void ExportListPage();
    QSettings* Settings();
    std::unique_ptr<QWidget> ShowSplash();  // the start-up splash, shown at once
    void ApplyLook();          // the dark look, the grid theme and the lock entry; in OnCreate
    void StartCrashDumps();    // the dumps of the last run reported (the handler is the constructor's); in OnCreate

    airvane::MainFrameOptions m_options;
    std::array<QLabel*, 8> m_panes{};
    QTimer* m_statusTimer = nullptr;     // 101
    QTimer* m_noticeTimer = nullptr;     // 102
    QTimer* m_countDownTimer = nullptr;  // 103
    CAirvaneView* m_pView = nullptr;
    std::unique_ptr<QSettings> m_settings;
    QString m_strLoadListSocket;
    std::unique_ptr<playout::CLoadListServer> m_loadListServer;
    // The card's output when its card asks for a window; leaves the card before the channel closes.
    std::unique_ptr<CProgramOutputWindow> m_programWindow;

    std::atomic<bool> m_bAutoShutDown{false};
    std::atomic<airvane::CloseKind> m_closeKind{airvane::CloseKind::Operator};
    // Written by SendMsg on the playlist's thread, read by the count-down timer.
    std::atomic<int> m_nCountDown{0};
    bool m_bCreated = false;
    bool m_bClosed = false;

    std::mutex m_boxCallers;  // one worker's box at a time
    std::mutex m_boxLock;     // guards m_bClosing and m_pendingBox
    bool m_bClosing = false;
    std::shared_ptr<PendingBox> m_pendingBox;
    std::vector<QPointer<QMessageBox>> m_openBoxes;  // GUI thread only: boxes now open, innermost last

    std::unique_ptr<airvane::DumpInfo> m_dumpInfo;
    std::optional<int> m_layoutH0;  // client height of this frame's first default layout
    bool m_bDefaultLayoutPending = false;  // no stored arrangement: lay the default one once shown
    QTimer* m_defaultLayoutTimer = nullptr;
    void StartDefaultLayoutTimer();
};
