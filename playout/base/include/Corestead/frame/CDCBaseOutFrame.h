#pragma once
// The host frame of the playout product: the playout program's main window derives from it, and every
// plug-in reaches the rest of the system through it. It owns the plug-ins (loaded from the program's
// "plugin" folder), routes messages between them (SendMsg), creates their docking panes (uiCreateWnd),
// gives the interface texts of the chosen language (LoadStringW), writes the diagnostic log, and
// carries the shared state of the whole product as public members.
//
// Threads: construction, destruction, plug-in loading and unloading, panes, menus and the event filter
// on the GUI thread. SendMsg, the log operations, LoadStringW and the notification hooks from any
// thread. Public data members are written at start-up (and the configuration mirror by the settings
// library under m_csConfig); readers on other threads take that lock for text and list members.
#include "Corestead/frame/CCommonFunctions.h"
#include "Corestead/config/CConfigDocument.h"
#include "Corestead/frame/CDCBaseInFrame.h"
#include "Corestead/frame/CPlugInRegistry.h"
#include "Corestead/frame/FrameRecords.h"
#include "Corestead/queue/LinkState.h"
#include "Corestead/config/CXmlParser.h"
#include "Corestead/card/CNVCard.h"
#include "Corestead/frame/FrameStartupHooks.h"
#include "Corestead/control/IPlayControlHost.h"
#include "Corestead/control/PlayControlRecords.h"
#include "Corestead/switcher/SwitcherPort.h"
#include "Corestead/log/LogLevel.h"
#include "PlatformOs/Clock.h"
#include "PlatformOs/Event.h"

#include <QMainWindow>
#include <QPalette>
#include <QString>
#include <QStringList>

#include <array>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

class CCuefolioStorageObject;
class CImpulseDealer;
class CLogger;
class CNorvaleConsulter;
class CNorvaleDispatcher;
class CNorvaleSynchronizer;
class CPlayControlObject;
class CPlayLogger;
class CSwitcher;
class CUIDockingTabBar;
class CUITabWnd;
class QCloseEvent;
class QMenu;

namespace platform {
class Lexicon;
}

// Number of plug-in rows the host knows (the identity table below), and of panes it can hold.
inline constexpr int kPlugInRowCount = 11;
inline constexpr int kMaxDockBars = 20;
// Pane ids are shared by the whole process and start here.
inline constexpr unsigned int kFirstPaneId = 9999;

class CDCBaseOutFrame : public QMainWindow, public IPlayControlHost {
    Q_OBJECT
public:
    // A frame for the running program: its folder holds "plugin/", the language tables and
    // "LockScreen.ini".
    explicit CDCBaseOutFrame(QWidget* parent = nullptr);
    // A frame whose program folder is `programFolder` (tests, or a copied run folder).
    explicit CDCBaseOutFrame(const QString& programFolder, QWidget* parent = nullptr);
    // The same on another card library (tests; null: the program's card library).
    CDCBaseOutFrame(const QString& programFolder, std::shared_ptr<playout::ICardLibrary> cardLibrary,
                    QWidget* parent = nullptr);
    ~CDCBaseOutFrame() override;

    // ---- Virtual operations, in the order the plug-ins know them ----------------------------------
    virtual bool OpenLog(const QString& fileName);
    virtual void CloseLog();
    virtual void SetLogLevel(enumLogLevel level);
    virtual bool WriteLog(const QString& text, enumLogLevel level);
    // Narrow-text variants: do nothing, return 0.
    virtual int LogWriteInfoA(std::uint32_t number, const char* tag, const char* text);
    virtual int LogWriteWarningA(std::uint32_t number, const char* tag, const char* text);
    virtual int LogWriteErrorA(std::uint32_t number, const char* tag, const char* text);
    // One line "tag<TAB>text" at info, warn or error level; the number is not used; always 0.
    virtual int LogWriteInfoW(std::uint32_t number, const QString& tag, const QString& text);
    virtual int LogWriteWarningW(std::uint32_t number, const QString& tag, const QString& text);
    virtual int LogWriteErrorW(std::uint32_t number, const QString& tag, const QString& text);
    // Status-bar notice of the host program; does nothing here.
    virtual void WriteTheNotifyinfo(const QString& text);
    // Unloads every plug-in (the one loaded last first) and stops the play-control server; TRUE.
    virtual short UnLoad();
    // Calls the target's _DocProc(id, wParam, lParam) on this thread. TRUE when the target is a
    // registry key (also after it was unloaded, when nothing is called), FALSE otherwise.
    virtual short SendMsg(const QString& target, short id, long wParam, long lParam);
    // Message box hook of the host program; returns IDOK without showing anything here.
    virtual long OnMessageBox(const QString& caption, const QString& text, unsigned int type);
    // Automatic power-off hook of the host program; returns true here.
    virtual bool ShutDown();

    // ---- Start-up, playout facade and watchdog (GUI thread unless said otherwise) -------------------
    // Objects of other libraries that Initial creates; set before Initial.
    void SetStartupHooks(playout::FrameStartupHooks hooks);
    // Hands the frame its as-run log (start-up does this; tests give one driven by their own clock).
    // The frame deletes it, threads and all, before the diagnostic log closes.
    void AdoptPlayLogger(playout::HookOwned<CPlayLogger> logger);
    void AdoptPlayLogger(std::unique_ptr<CPlayLogger> logger);
    // The clock of the on-air notification's rate limit (tests drive it); kept by reference.
    void SetSteadyClock(const platform::ISteadyClock& clock) { m_pSteadyClock = &clock; }
    // The watchdog thread's pause between two steps: returns false when the thread should end. Empty:
    // 200 ms, ended early by a stop. Set before StartCuefolioTimer.
    void SetCuefolioTimerPacer(std::function<bool(std::stop_token)> pacer);

    // Brings the playout base up: loggers, card and program channel, capture inputs, link queues,
    // watchdog and link objects (playout machine), playlist store, switcher driver, play-control
    // server. 1 success; -1 no card or the playout channel's video mode unreadable (the program ends);
    // the card library's code when the transport-stream settings fail (RunMode 1); 0 when the playlist
    // store cannot be created. A program channel that cannot be opened is reported and start-up goes on.
    int Initial();
    // Stops the watchdog; TRUE.
    int Uninitial();
    // Makes the switcher driver for the configured model and port (with the configured serial device
    // overrides); TRUE.
    int CreateSwitcher();
    // The configured serial devices of switcher ports ("SerialDevices"); unusable entries are logged
    // and left out.
    playout::SerialDeviceMap GetSerialDeviceOverrides() const;
    // The frame size of m_nVideoMode: 0 720x480, 1 720x576, else 1920x1080.
    void GetVideoMode(int& width, int& height) const;
    // Facade of the playout engine (its worker threads). Rows are checked: one outside the table, or a
    // disabled one, gives 0 and touches nothing.
    int SwitcherControl(unsigned int row);
    int SwitcherPlayoutControl();
    int CaptureSourceControl(unsigned int row);
    int PlayoutMedia();
    int PlayoutCaptureSource();
    int EmergencySourceSwitch();

    // Playlist watchdog: tells "Cuefolio.dll" once (7001) when the counter passes the limit.
    void StartCuefolioTimer();
    // Stops the watchdog thread and waits for it (never from the watchdog's own message handling).
    void StopCuefolioTimer();
    void ResetCuefolioTimer(std::uint32_t limit);
    bool IsCuefolioTimerTimeout();
    // One 200 ms step of the watchdog on the caller's thread.
    void IncreaseCuefolioTimer();
    std::uint32_t GetCuefolioTimer();
    bool IsCuefolioTimerThreadRunning() const { return m_cuefolioTimerThread.joinable(); }

    // Play-control notifications (nothing without a play-control server). The on-air record goes out
    // at most once a second (the first call always sends).
    void UpdatePlayProgramInfo(ProgramInfo info, std::uint32_t timeCode);
    void UpdateWaitProgramInfo(ProgramInfo info);
    void UpdateLoopState(int loop);

    // The master/backup link's clock offset (0 without a link), local address ("127.0.0.1") and port ("1").
    std::int64_t GetDelay();
    std::string GetIP();
    std::string GetPort();

    // The play-control server's allow-list setting "PlayControlAllow": addresses separated by commas or
    // blanks. Missing: loopback only. "*" lets every client in (the operator's explicit choice).
    QStringList GetPlayControlAllowList() const override;
    // "PlayControlMaxClients": clients served at once (16 when missing or not positive).
    int GetPlayControlMaxClients() const override;

    // The rest of the play-control server's host (any thread).
    void PlayControlLogInfo(const QString& tag, const QString& text) override;
    void PlayControlLogWarning(const QString& tag, const QString& text) override;
    void SendToPlaylist(short id, long wParam, long lParam) override;
    bool GetCuefolioLoop() override;
    bool SetCuefolioLoop(std::int32_t loop) override;
    int SetPlaybackPreviewCopy(const _PREVIDW_PARAM& param) override;

    // ---- Plug-ins ---------------------------------------------------------------------------------
    // Eleven flags in the order of the identity table ("Cliprack.dll", "Peekair.dll", "Peekreel.dll",
    // "Capsway.dll", "Peekfeed.dll" four times, "Clockrun.dll", "Dupliq.dll", "Cuefolio.dll"): each
    // row whose flag is nonzero and whose module is in m_hPlugInModule is loaded.
    void LoadAllPlugIn(int cliprack, int peekair, int peekreel, int capsway, int peekfeed1, int peekfeed2,
                       int peekfeed3, int peekfeed4, int clockrun, int dupliq, int cuefolio);
    // Loads one plug-in from an opened library: checks its run-time class, creates it, gives it its
    // identity and exit event, registers it and calls Load. Null (with a log line) when the library
    // has no GetPlugInRuntimeClass, its class does not derive from CDCBaseInFrame, the object cannot
    // be created, or Load throws. A plug-in whose Load returns FALSE stays registered.
    CDCBaseInFrame* LoadPlugIn(PlugInModuleHandle module, const QString& fileName, unsigned int id,
                               const QString& caption);
    // Opens "plugin/<Name>.so" for the file name "<Name>.dll" and loads it as above.
    CDCBaseInFrame* LoadPlugIn(const QString& fileName, unsigned int id, const QString& caption);
    // Opens the library of a plug-in file name ("Cuefolio.dll" -> "<program>/plugin/Cuefolio.so").
    // Null, with a log line, when the name is not a plain "<Name>.dll" or the library cannot be opened.
    // Libraries stay open for the life of the process.
    PlugInModuleHandle OpenPlugInModule(const QString& fileName);
    // Registers a plug-in created elsewhere (the caller keeps it alive until UnLoad).
    void Add(CDCBaseInFrame* plugin);
    // The registered plug-in, or null; never creates an entry.
    CDCBaseInFrame* GetPlugFromName(const QString& name);
    void SetStyleColor(std::uint32_t first, std::uint32_t second);
    // Removes the frame's own offering of keys, mouse and commands to the plug-ins' filters. A host
    // program with its own application-wide fan-out calls it, so no filter is offered an event twice.
    void GiveUpEventFilter();

    // ---- Panes, views, texts, menus ---------------------------------------------------------------
    // Creates a docking tab pane (plug-ins pass their caption, 4096 and 32), docks it and keeps it in
    // m_dockBars. Null when the pane cannot be created or m_dockBars is full; the pane id is used up
    // either way.
    CUIDockingTabBar* uiCreateWnd(const QString& caption, long style, std::uint32_t tabbedStyle);
    CUITabWnd* GetTabWnd() const { return m_pViewTab; }
    void SetViewTab(CUITabWnd* tab) { m_pViewTab = tab; }
    // The interface text of that number in the current language, at most 99 characters; empty when
    // the table has none.
    QString LoadStringW(unsigned int id) const;
    // The menu of that number as a new QMenu owned by this frame (its top-level entries are the
    // sub-menus of a menu bar); null when the table has none. Choosing an entry sends a CCommandEvent
    // with its command number to this frame.
    QMenu* LoadMenuW(unsigned int id);
    // Reads the language table of `language` (0, 1, 2) from the program folder and reloads the
    // interface texts. A missing table leaves every text empty, logs and shows a message once the
    // event loop runs; false then.
    bool LoadLanguage(int language);

    // Docking on every side; 0.
    int OnCreate();
    // The frame's own close handling: accepts the close. The host program calls it last.
    void OnClose(QCloseEvent* event);
    // Sets the window title: text 10001 in RunMode 0, else 10000, with " - " and the channel name
    // when m_strText[26] is not empty.
    void PreCreateWindow();
    static QString MakeWindowTitle(int runMode, const QString& playoutTitle, const QString& editTitle,
                                   const QString& channelName);

    // ---- Helpers ----------------------------------------------------------------------------------
    // `text` in the ANSI code page (GBK) into `buffer`: at most size - 1 bytes, cut on a character
    // boundary, always terminated. Nothing for a null buffer or a size below 1.
    static void CString2char(const QString& text, char* buffer, int size);
    // The first `length` characters (all with -1) in the ANSI code page.
    static std::string WideStr2string(const QString& text, int length = -1);
    // The exit event name of a plug-in: caption, "_ExitEvent_0x" and the low 32 bits of the module
    // handle as eight lower-case hexadecimal digits.
    static QString ExitEventName(const QString& caption, PlugInModuleHandle module);
    // The process-wide pane id counter's next value (without using it up).
    static unsigned int PeekNextPaneId();

    QString GetProgramFolder() const { return m_strProgramFolder; }

    // ---- Configuration ("Airvane.cfg" in the program folder; see CConfigDocument) -----------------
    QString GetStringValue(const QString& key) const { return m_cfgDocument.GetStringValue(key); }
    long GetLongValue(const QString& key, const QString& attribute) const
    {
        return m_cfgDocument.GetLongValue(key, attribute);
    }
    int SetStringValue(const QString& key, const QString& attribute, const QString& value)
    {
        return m_cfgDocument.SetStringValue(key, attribute, value);
    }
    int SetStringValue(const QString& key, const QString& value) { return m_cfgDocument.SetStringValue(key, value); }
    int SetLongValue(const QString& key, const QString& attribute, long value)
    {
        return m_cfgDocument.SetLongValue(key, attribute, value);
    }
    int SetLongValue(const QString& key, long value) { return m_cfgDocument.SetLongValue(key, value); }
    void GetChildStringValue(const QString& key, const QString& attribute1, QStringList& out1,
                             const QString& attribute2, QStringList& out2) const
    {
        m_cfgDocument.GetChildStringValue(key, attribute1, out1, attribute2, out2);
    }
    void GetChildStringValue(const QString& key, const QString& attribute1, QStringList& out1,
                             const QString& attribute2, QStringList& out2, const QString& attribute3,
                             QStringList& out3, const QString& attribute4, QStringList& out4) const
    {
        m_cfgDocument.GetChildStringValue(key, attribute1, out1, attribute2, out2, attribute3, out3, attribute4, out4);
    }
    int SetChildStringValue(const QString& key, const QString& childTag, const QString& attribute1,
                            const QString& value1, const QString& attribute2, const QString& value2)
    {
        return m_cfgDocument.SetChildStringValue(key, childTag, attribute1, value1, attribute2, value2);
    }
    int SetChildStringValue(const QString& key, const QString& childTag, const QString& attribute1,
                            const QString& value1, const QString& attribute2, const QString& value2,
                            const QString& attribute3, const QString& value3, const QString& attribute4,
                            const QString& value4)
    {
        return m_cfgDocument.SetChildStringValue(key, childTag, attribute1, value1, attribute2, value2, attribute3,
                                                 value3, attribute4, value4);
    }
    int AddChildStringValue(const QString& key, const QString& childTag, const QString& attribute1,
                            const QString& value1, const QString& attribute2, const QString& value2)
    {
        return m_cfgDocument.AddChildStringValue(key, childTag, attribute1, value1, attribute2, value2);
    }
    int AddChildStringValue(const QString& key, const QString& childTag, const QString& attribute1,
                            const QString& value1, const QString& attribute2, const QString& value2,
                            const QString& attribute3, const QString& value3, const QString& attribute4,
                            const QString& value4)
    {
        return m_cfgDocument.AddChildStringValue(key, childTag, attribute1, value1, attribute2, value2, attribute3,
                                                 value3, attribute4, value4);
    }
    int DelChildStringValue(const QString& key, const QString& childTag, const QString& attribute,
                            const QString& value)
    {
        return m_cfgDocument.DelChildStringValue(key, childTag, attribute, value);
    }
    int SaveCfg() { return m_cfgDocument.SaveCfg(); }

    // Fills the configuration mirror from the document: with `all` nonzero the start-up keys too
    // (run mode, folders, channels, language, font), then always the rest. Values that select a row or
    // a table entry are range-checked: one out of range is logged and taken as its default. TRUE.
    int LoadConfig(int all);
    // Re-applies the switcher and the card's audio and picture options after the settings changed
    // the mirror; TRUE.
    int UpdateConfig();
    // The folder settings resolve against the program folder when relative, and a missing root folder
    // becomes the program folder (never the filesystem root).
    QString ResolveFolder(const QString& configured) const;

    // List files through m_cuefolioParser (no lock of their own: the playlist store serialises them).
    int CuefolioFileCreate(const QString& rootTag);
    int CuefolioFileLoad(const QString& path);
    int CuefolioFileSave(const QString& path);
    int CuefolioFileSetValue(const QString& dottedPath, const QString& value);
    // TRUE and the text in `value` when the path names an element; FALSE and `value` untouched otherwise.
    int CuefolioFileGetValue(const QString& dottedPath, QString& value);
    // Removes the element the path names; FALSE when there is none.
    int CuefolioFileDeleteElement(const QString& dottedPath);

    // The screen lock: true when `user` is the lock user and `password` its password.
    bool CheckLockPassword(const QString& user, const QString& password) const;
    // Stores a new lock user and password (as a salted hash) in "LockScreen.ini"; false when the file
    // cannot be written, in which case nothing changes.
    bool SetLockPassword(const QString& user, const QString& password);

    // How long UnLoad waits for a message still running in a plug-in before it unloads it anyway.
    static constexpr std::chrono::milliseconds kUnloadDrainLimit{10000};

    // ---- Members (the contract with the plug-ins and the other libraries) -------------------------
    // Plug-in registry: system name -> plug-in; entries are never removed, UnLoad only clears them.
    CPlugInRegistry m_mapPlugIn;

    // Playlist watchdog (driven by the start-up code): limit and counter in milliseconds.
    std::uint32_t m_nCuefolioTimerLimit = 10000;
    std::uint32_t m_nCuefolioTimerCount = 0;
    bool m_bCuefolioTimerEnabled = false;
    bool m_bCuefolioTimerRunning = false;
    std::recursive_mutex m_csCuefolioTimer;

    CNVCard m_card;  // the card wrapper; holds the program channel Initial opens
    std::unique_ptr<CCommonFunctions> m_pCommonFunctions;  // created by Initial
    int m_bVirtualCard = 0;
    int m_nHostData = 0;
    int m_nAutoTestMode = 0;
    platform::Event* m_hEndOfFileEvent = nullptr;  // the card's end-of-file event
    CPlayLogger* m_pPlayLogger = nullptr;          // the as-run log (owned through m_playLoggerOwner)
    std::unique_ptr<CLogger> m_pLogger;            // the diagnostic log; null before start-up
    std::unique_ptr<IPlayControlServer> m_pPlayControl;  // the play-control server; null before Initial
    CXmlParser m_cuefolioParser;                    // document of the CuefolioFile operations
    CConfigDocument m_cfgDocument;                  // "Airvane.cfg": m_pCfgDoc, m_pCfgRoot, m_csCfgDoc

    // Screen lock ("LockScreen.ini", section "User"): the user, and the password as its salted hash.
    QString m_strLockUser;
    QString m_strLockPassword;

    // Plug-in libraries in the order Peekair, Peekfeed 1 to 4, Peekreel, Capsway, Cuefolio, Cliprack,
    // Dupliq, Clockrun; filled by the host program before LoadAllPlugIn.
    std::array<PlugInModuleHandle, kPlugInRowCount> m_hPlugInModule{};
    QString m_strFontName;
    int m_nFontSize = 0;
    // Interface texts: 0-10 plug-in captions, 11-14 logical root names, 15-20 texts 10400-10405,
    // 21-25 texts 10500-10504, 26 the channel name.
    std::array<QString, 27> m_strText;
    QPalette m_gridColors;  // colour theme of every grid, filled by the host program
    void* m_hProgramChannel = nullptr;  // the card's program channel, opened at start-up
    CUITabWnd* m_pViewTab = nullptr;
    std::unique_ptr<CCuefolioStorageObject> m_pStorage;  // the playlist store, created by Initial
    CNorvaleConsulter* m_pConsulter = nullptr;       // master/backup link objects
    CImpulseDealer* m_pImpulseDealer = nullptr;
    CNorvaleDispatcher* m_pDispatcher = nullptr;
    CNorvaleSynchronizer* m_pSynchronizer = nullptr;
    std::array<LinkState, 4> m_linkStates;
    LinkState& m_consultResult = m_linkStates[2];  // the machine's role: 2 master, 3 backup, 100 edit
    std::array<QString, 6> m_strStatusText;        // texts 10200-10205
    std::array<CUIDockingTabBar*, kMaxDockBars> m_dockBars{};  // panes of uiCreateWnd (Qt owns them)
    int m_nDockBarCount = 0;

    // ---- Configuration mirror, guarded by m_csConfig ----------------------------------------------
    std::recursive_mutex m_csConfig;
    int m_nRunMode = 0;
    QString m_strRootDir;
    QString m_strCuefolioDir;
    QString m_strCGDir;
    QString& m_strCgDir = m_strCGDir;  // the caption folder under the name some plug-ins use
    QString m_strMediaDir;
    QStringList m_arrMediaExtDir;
    QStringList m_arrMediaExtName;
    int m_nMediaExtCount = 0;
    std::string m_strPlayServer1Port;
    std::string m_strPlayServer2Port;
    std::string m_strPlayServer2Ip;
    int m_nPlayoutCardNumber = 0;
    int m_nPlayoutVideoChannel = 0;
    int m_nPlayoutAudioChannel = 0;
    int m_nCaptureChannelNumber = 255;
    std::array<CaptureChannel, 4> m_captureChannels{};
    CaptureChannel m_curCapture{};
    int m_nCurCaptureSourceRow = 255;
    int m_nLanguage = 0;
    std::string m_strPlayServer1Ip;
    int m_bIfCopyToServer1 = 0;
    int m_bIfCopyToServer2 = 0;
    int m_nUpdateCuefolioPort = 0;
    int m_nPlayControlPort = 0;
    int m_nPlayControlImagePeriod = 0;
    bool m_bShutDown = false;
    bool m_bBestRecoveryPoint = false;
    bool m_bReturnedByCounter = false;
    bool m_bCuefolioIfDispMemo = false;
    bool m_bCuefolioLoop = false;
    bool m_bAutoAudioVolume = false;
    bool m_bKeepAspectRatio = false;
    int m_nPlayoutAudioVolumn = 0;
    int m_bAudioCardOutputPlayout = 0;
    int m_nComNumber = 0;
    QString m_strSwitcherModule;
    std::array<SwitcherRow, 8> m_switcherRows{};
    std::array<CaptureSourceRow, 4> m_captureSourceRows{};
    int m_nEmergencySourceType = 0;
    int m_nEmergencySourceIndex = 0;
    int m_nPlayoutSwitchInput = 0;
    int m_nPlayoutSwitchOutput = 0;
    int m_nDupliqOutdateDays = 0;
    bool m_bHideClipInfo = false;
    bool m_bHideInOutPoint = false;
    bool m_bHideAudio = false;
    bool m_bPlayPauseNotify = true;
    bool m_bEnableShortcutKey = false;
    int m_nFinishPlayOnEndPicMode = 0;
    int m_nSwitchDelayTime = 0;

    int m_nVideoMode = 31;        // the playout channel's video mode, read at start-up
    // The switcher driver; replaced by UpdateConfig under m_csConfig. Users copy the pointer under
    // m_csConfig and call the driver under m_csSwitcher, so a driver in use is never freed.
    std::shared_ptr<CSwitcher> m_pSwitcher;
    std::mutex m_csSwitcher;  // serialises calls into the driver (it has no lock of its own)
    QString m_strSwitcherModel;  // the model m_pSwitcher was made for; m_csConfig
    QStringList m_arrSwitcherModels;   // the switcher models the settings offer
    // Auto-reset events the settings library sets after it changed settings: switcher settings, play
    // options (the playlist waits on it), switcher and capture-source rows, and one nobody sets.
    std::array<platform::Event, 4> m_hSettingsEvent;
    // On-air texts the playlist writes and the host status bar shows.
    std::array<QString, 4> m_strProgramText;
    int m_nCuefolioPlayState = 0;  // the playlist's own; the base library never touches it
    int m_bListLocked = 0;         // written by the host program's lock entry
    QString m_strRelayProgramName;  // shown by the input preview beside its picture

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    struct OwnedPlugIn;
    class EventFilter;

    class StorageHost;

    void Construct();
    void ReleaseStartupObjects();
    // The master/backup link objects from the configuration, used when no hook supplies them.
    playout::LinkObjects MakeLinkObjects();
    void CardPause(std::chrono::milliseconds duration);
    // One watchdog step under m_csCuefolioTimer; true when 7001 is due (sent by the caller, unlocked).
    bool StepCuefolioTimer();
    void RunCuefolioTimer(std::stop_token stop);
    static int source_event(void* info);
    void LoadInterfaceTexts();
    void ReadLockScreen();
    void ReportFailure(const QString& tag, const QString& text);
    void ReportNotice(const QString& tag, const QString& text);  // INFO: expected, not a fault
    std::shared_ptr<const platform::Lexicon> CurrentLexicon() const;

    QString m_strProgramFolder;
    mutable std::mutex m_lexiconLock;
    std::shared_ptr<const platform::Lexicon> m_lexicon;  // guarded by m_lexiconLock; never null
    std::vector<std::unique_ptr<PlugInExitEvent>> m_exitEvents;
    std::vector<OwnedPlugIn> m_ownedPlugIns;  // plug-ins this frame created, in creation order
    QString m_strLoadingSysName;              // plug-in whose Load is running, for pane names
    long m_nLoadingSysID = 0;
    EventFilter* m_pEventFilter = nullptr;    // child QObject, installed on the application

    playout::FrameStartupHooks m_hooks;
    playout::HookOwned<CPlayLogger> m_playLoggerOwner = playout::NoObject<CPlayLogger>();
    playout::LinkObjects m_linkObjects;
    std::unique_ptr<StorageHost> m_storageHost;
    bool m_bQueuesInitialised = false;
    const platform::ISteadyClock* m_pSteadyClock = &platform::SystemSteadyClock::Instance();
    std::atomic<bool> m_bPlayInfoSent{false};       // the first on-air record always goes out
    std::atomic<std::uint32_t> m_nLastPlayInfoTick{0};
    std::function<bool(std::stop_token)> m_cuefolioTimerPacer;
    std::jthread m_cuefolioTimerThread;  // last: stopped and joined before the members it reads go
};
