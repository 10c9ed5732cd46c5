/*
 * Runs the playout main window from start-up to close: OnCreate brings up the base, menu, status
 * bar, view and plug-ins, then opens the socket for outside list requests. Timers refresh the
 * status bar, while notices and message boxes from other threads are queued to the window's
 * thread. Configuration values are read under m_csConfig, the countdown is changed atomically, and
 * m_boxLock guards the closing flag and the waiting box. User, signal and power-off closes all end
 * in closeEvent, which stops new input, stores the layout, unloads the plug-ins and only then
 * releases the card channel.
 */
#include "Airvane/CMainFrame.h"

#include "Airvane/AirvaneStart.h"
#include "Airvane/CAirvaneView.h"
#include "Airvane/AirvaneVersion.h"
#include "Airvane/CProgramOutputWindow.h"
#include "Airvane/CrashDump.h"
#include "Airvane/LayoutSaving.h"
#include "Corestead/frame/CCommandEvent.h"
#include "Corestead/frame/CLoadListServer.h"
#include "Corestead/frame/CUITabWnd.h"
#include "Corestead/frame/MessageBox.h"
#include "Corestead/playlist/BaseFrameMessages.h"
#include "Corestead/playlist/CCuefolioStorageObject.h"
#include "Corestead/playlist/PlayoutMessages.h"
#include "Corestead/playlog/CPlayLogger.h"
#include "PlatformOs/Paths.h"
#include "PlatformOs/TextCodec.h"

#include <QCloseEvent>
#include <QResizeEvent>
#include <QShowEvent>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QProcess>
#include <QSettings>
#include <QStatusBar>
#include <QThread>
#include <QTimer>

#include <log4cplus/logger.h>
#include <log4cplus/loggingmacros.h>

namespace {

log4cplus::Logger Logger()
{
    return log4cplus::Logger::getInstance("playout.app");
}

const QString kCuefolio = QStringLiteral("Cuefolio.dll");
const QString kCapsway = QStringLiteral("Capsway.dll");

// Minimum widths by pane index. Pane 0 takes the spare room instead, and BuildStatusBar picks the
// width of pane 4 by language.
constexpr int kPaneWidths[8] = {0, 220, 350, 230, 150, 170, 220, 150};

QString ResolvedFolder(const airvane::MainFrameOptions& options)
{
    return options.programFolder.isEmpty() ? platform::ProgramFolder() : options.programFolder;
}

}  // namespace

// Carries one answer from the window's thread to a worker blocked in OnMessageBox. The worker, the
// queued call and m_pendingBox share ownership, so it outlives whichever of them finishes first.
struct CMainFrame::PendingBox {
    std::mutex lock;
    std::condition_variable done;
    bool answered = false;
    long answer = IDCANCEL;

    // The first answer wins. If the close has already cancelled the box, a button pressed later
    // changes nothing.
    void Answer(long value)
    {
        {
            std::lock_guard guard(lock);
            if (answered)
                return;
            answered = true;
            answer = value;
        }
        done.notify_all();
    }
};

// The base is initialised before the members, so it reads the options before they are moved into
// m_options.
CMainFrame::CMainFrame(airvane::MainFrameOptions options, QWidget* parent)
    : CDCBaseOutFrame(ResolvedFolder(options), options.cardLibrary, parent), m_options(std::move(options))
{
    // The crash handler from the frame's construction on: a crash while the base starts (card,
    // store, link) leaves a dump too. The root folder is read by the base's constructor.
    m_dumpInfo = std::make_unique<airvane::DumpInfo>(m_strRootDir.isEmpty() ? GetProgramFolder() : m_strRootDir);
    SetStartupHooks(m_options.hooks);
    m_hEndOfFileEvent = nullptr;
    m_strLoadListSocket = m_options.loadListSocket.isEmpty()
                              ? playout::CLoadListServer::DefaultName(GetProgramFolder())
                              : m_options.loadListSocket;
}

CMainFrame::~CMainFrame()
{
    // A worker still waiting for a box must not outlive the frame it waits on.
    CancelPendingBoxes();
    if (m_loadListServer)
        m_loadListServer->Stop();
}

// Opened on first use and then kept, so OnCreate and closeEvent work on the same file.
QSettings* CMainFrame::Settings()
{
    if (!m_settings) {
        // The layout belongs to the run folder (beside its saved layouts in UI/), not to the user:
        // every run folder on a machine keeps its own.
        const QString file = m_options.settingsFile.isEmpty() ? airvane::WorkspaceSettingsPath(GetProgramFolder())
                                                              : m_options.settingsFile;
        QDir().mkpath(QFileInfo(file).absolutePath());  // a copied run folder may lack UI/
        m_settings = std::make_unique<QSettings>(file, QSettings::IniFormat);
    }
    return m_settings.get();
}

int CMainFrame::OnCreate(const std::array<PlugInModuleHandle, 11>& modules)
{
    CDCBaseOutFrame::OnCreate();
    if (Initial() == -1) {
        LOG4CPLUS_ERROR(Logger(), "start-up of the playout base failed; the program ends");
        ShowBox(QString(), QStringLiteral("MainFrame OnCreate Initial() Failed!"), MB_OK);
        return -1;
    }

    const auto splash = ShowSplash();  // until the end of the start-up
    // An editing station puts nothing on air: the card's output window is a playout machine's.
    if (!airvane::IsEditRunMode(m_nRunMode))
        m_programWindow = CProgramOutputWindow::OpenIfConfigured(m_hProgramChannel);
    if (QMenu* menu = LoadMenuW(10100)) {
        // The bar shows the menu's own actions, not copies, so hiding one by its command number
        // below hides it in the window too. Actions that open a submenu are left alone.
        for (QAction* action : menu->actions())
            menuBar()->addAction(action);
        QFont font(m_strFontName);
        if (m_nFontSize > 0)
            font.setPixelSize(m_nFontSize);
        menuBar()->setFont(font);
        // Only the default layouts this run mode offers.
        for (unsigned int hidden : airvane::HiddenLayoutCommands(m_nRunMode))
            for (QAction* action : menu->findChildren<QAction*>())
                if (action->data().toUInt() == hidden && action->menu() == nullptr)
                    action->setVisible(false);
    } else {
        LOG4CPLUS_WARN(Logger(), "the language table has no menu 10100; the window has no menu");
    }
    BuildStatusBar();

    m_statusTimer = new QTimer(this);
    connect(m_statusTimer, &QTimer::timeout, this, &CMainFrame::RefreshStatus);
    m_statusTimer->start(1000);
    m_countDownTimer = new QTimer(this);
    connect(m_countDownTimer, &QTimer::timeout, this, &CMainFrame::StepCountDown);
    // StepCountDown takes off one per tick without measuring time, so this interval sets the pace
    // of the countdown.
    m_countDownTimer->start(998);
    m_noticeTimer = new QTimer(this);
    m_noticeTimer->setSingleShot(true);
    connect(m_noticeTimer, &QTimer::timeout, this, &CMainFrame::ClearNotice);

    LogWriteInfoW(1, QStringLiteral("CMainFrame::OnCreate()"), QString::fromUtf8("程序正在启动!"));
    m_pView = new CAirvaneView(this);
    setCentralWidget(m_pView);
    // The base keeps using this tab until closeEvent passes nullptr, just before the tab is
    // destroyed.
    SetViewTab(m_pView->TabWnd());
    m_gridColors = palette();
    ApplyLook();
    StartCrashDumps();

    // The plug-ins of this run mode.
    m_hPlugInModule = modules;
    // The flags are passed on by position, so their order has to match the parameters of
    // LoadAllPlugIn.
    const std::array<int, 11> f = airvane::PlugInStartFlags(m_nRunMode);
    LoadAllPlugIn(f[0], f[1], f[2], f[3], f[4], f[5], f[6], f[7], f[8], f[9], f[10]);

    QSettings* settings = Settings();
    settings->beginGroup(airvane::RegistryBase(m_nRunMode));
    // Restoring comes after the plug-ins are loaded because restoreState can only place dock panes
    // that already exist.
    restoreGeometry(settings->value(QStringLiteral("Geometry")).toByteArray());
    // A first start has no stored arrangement: the panes would sit where the plug-ins docked them,
    // a few pixels wide at the left, so the run mode's default layout is laid once the window shows.
    m_bDefaultLayoutPending = !restoreState(settings->value(QStringLiteral("WindowState")).toByteArray());
    settings->endGroup();

    // Outside list requests only once the playlist can take them.
    m_loadListServer = std::make_unique<playout::CLoadListServer>([this](const QString& path) { OnLoadListRequest(path); });
    if (!m_loadListServer->Start(m_strLoadListSocket))
        LOG4CPLUS_WARN(Logger(), "the load-list socket could not be opened; lists can only be loaded from the window");
    // From here on CloseAutomatically may really close the window, and closeEvent may store its
    // layout.
    m_bCreated = true;
    return 0;
}

// Pane 0 holds notices, 1 the countdown, 2 and 3 the program texts, 4 the role, 5 the link state
// and 6 the address. Pane 0 stretches on the left; the others are permanent widgets on the right.
void CMainFrame::BuildStatusBar()
{
    QStatusBar* bar = statusBar();
    bar->setObjectName(QStringLiteral("StatusBar"));
    for (int i = 0; i < 8; ++i) {
        auto* label = new QLabel(bar);
        label->setObjectName(QStringLiteral("StatusPane%1").arg(i));
        int width = kPaneWidths[i];
        if (i == 4)
            width = m_nLanguage == 2 ? 100 : 150;
        if (i == 0) {
            label->setStyleSheet(QStringLiteral("color: rgb(229, 198, 129)"));
            bar->addWidget(label, 1);
        } else {
            label->setMinimumWidth(width);
            bar->addPermanentWidget(label);
        }
        m_panes[static_cast<std::size_t>(i)] = label;
    }
    m_panes[3]->setText(QStringLiteral("00:00:00:00"));
}

QString CMainFrame::PaneText(int pane) const
{
    // An index out of range or a pane not built yet gives an empty string.
    if (pane < 0 || pane >= 8 || m_panes[static_cast<std::size_t>(pane)] == nullptr)
        return QString();
    return m_panes[static_cast<std::size_t>(pane)]->text();
}

void CMainFrame::RefreshStatus()
{
    airvane::DumpInfo::UpdateUtcOffset();  // crash-dump names in local time across daylight saving
    if (!m_pStorage || m_panes[0] == nullptr)
        return;
    QString first;
    QString second;
    int runMode = 0;
    {
        // The texts and the mode are copied under the lock, and the labels are set after its
        // release.
        std::lock_guard lock(m_csConfig);
        first = m_strProgramText[0];
        second = m_strProgramText[1];
        runMode = m_nRunMode;
    }
    // The order is crossed: program text 0 goes to pane 3 and text 1 to pane 2.
    m_panes[3]->setText(first);
    m_panes[2]->setText(second);
    // An editing station stops here, so panes 4 to 7 are filled only in the playout modes.
    if (airvane::IsEditRunMode(runMode))
        return;
    m_pStorage->GetPeerClock();
    // The store answers in the narrow (GBK) texts of the link.
    const QString ip = platform::FromAnsi(m_pStorage->GetIP());
    const QString port = platform::FromAnsi(m_pStorage->GetPort());
    // Result 3, for example, puts status text 3 in the role pane and text 0 in the link pane, with
    // no warning.
    const airvane::RolePanes role = airvane::RolePanesFor(m_pStorage->GetConsultResult());
    m_panes[4]->setText(m_strStatusText[static_cast<std::size_t>(role.roleText)]);
    m_panes[5]->setText(m_strStatusText[static_cast<std::size_t>(role.linkText)]);
    m_panes[6]->setText(QStringLiteral("%1%2(%3)").arg(m_strStatusText[5], ip, port));
    m_panes[4]->setStyleSheet(QStringLiteral("color: rgb(0, 200, 0)"));
    if (role.linkWarning)
        m_panes[5]->setStyleSheet(QStringLiteral("color: rgb(200, 200, 0)"));
    m_panes[7]->clear();
}

void CMainFrame::StepCountDown()
{
    if (m_panes[1] == nullptr)
        return;
    // Decrement only a positive value, even if the playlist sets a new one meanwhile.
    int value = m_nCountDown.load();
    // A failed exchange reloads value. If the playlist sets 40 between the load and the exchange,
    // the loop retries and stores 39 instead of overwriting the new countdown.
    while (value > 0 && !m_nCountDown.compare_exchange_weak(value, value - 1)) {
    }
    if (value <= 0) {
        m_panes[1]->clear();
        return;
    }
    // value still holds the number before the decrement, so value - 1 is what was stored. The last
    // second shows 00:00, and the next tick clears the pane.
    m_panes[1]->setText(airvane::CountDownText(m_nLanguage, value - 1));
}

void CMainFrame::ClearNotice()
{
    if (m_panes[0] != nullptr)
        m_panes[0]->clear();
    if (m_noticeTimer != nullptr)
        m_noticeTimer->stop();
}

// Callable from any thread: the text is copied into a queued call, and the label is touched only
// on the window's thread. An empty text is ignored and does not clear a notice on show.
void CMainFrame::WriteTheNotifyinfo(const QString& text)
{
    if (text.isEmpty())
        return;
    QMetaObject::invokeMethod(
        this,
        [this, text] {
            if (m_panes[0] == nullptr)
                return;
            m_panes[0]->setText(text);
            m_noticeTimer->start(5000);  // a second notice restarts the 5 s
        },
        Qt::QueuedConnection);
}

short CMainFrame::SendMsg(const QString& target, short id, long wParam, long lParam)
{
    // Countdown messages are noted on their way to Capsway, and every message still goes on to the
    // base. For a start, wParam is the address of an int that must stay valid during this call; a
    // null one leaves the counter as it was.
    if (target == kCapsway) {
        if (id == CUEFOLIO_COUNTDOWN_START && wParam != 0)
            m_nCountDown = *reinterpret_cast<const int*>(wParam);
        else if (id == CUEFOLIO_COUNTDOWN_END)
            m_nCountDown = 0;
    }
    return CDCBaseOutFrame::SendMsg(target, id, wParam, lParam);
}

// Must run on the window's thread, as it opens a dialog with its own event loop. A showBox option
// replaces the dialog entirely.
long CMainFrame::ShowBox(const QString& caption, const QString& text, unsigned int type)
{
    if (m_options.showBox)
        return m_options.showBox(caption, text, type);
    QMessageBox box(nullptr);
    box.setWindowTitle(caption.isEmpty() ? QStringLiteral("Airvane") : caption);
    box.setText(text);
    // The low four bits of type choose the buttons and the next four the icon. MB_YESNO |
    // MB_ICONQUESTION is 0x24, which splits into 4 and 0x20. An unknown button set falls back to
    // OK alone.
    switch (type & 0xF) {
    case MB_OKCANCEL: box.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel); break;
    case MB_YESNOCANCEL: box.setStandardButtons(QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel); break;
    case MB_YESNO: box.setStandardButtons(QMessageBox::Yes | QMessageBox::No); break;
    default: box.setStandardButtons(QMessageBox::Ok); break;
    }
    switch (type & 0xF0) {
    case MB_ICONERROR: box.setIcon(QMessageBox::Critical); break;
    case MB_ICONQUESTION: box.setIcon(QMessageBox::Question); break;
    case MB_ICONWARNING: box.setIcon(QMessageBox::Warning); break;
    case MB_ICONINFORMATION: box.setIcon(QMessageBox::Information); break;
    default: break;
    }
    // Registered while open, so that an automatic close can answer it first (CloseAutomatically).
    m_openBoxes.push_back(&box);
    const int shown = box.exec();
    // The box is a local, so its entry is taken out before the function returns.
    // CloseAutomatically waits for this list to become empty.
    std::erase(m_openBoxes, QPointer<QMessageBox>(&box));
    switch (shown) {
    case QMessageBox::Yes: return IDYES;
    case QMessageBox::No: return IDNO;
    case QMessageBox::Cancel: return IDCANCEL;
    default: return IDOK;
    }
}

// Returns the user's answer on whichever thread asks. On the window's own thread the box opens
// directly, since queueing it and waiting would block the very loop that has to show it.
long CMainFrame::OnMessageBox(const QString& caption, const QString& text, unsigned int type)
{
    if (QThread::currentThread() == thread()) {
        {
            // The lock ends before ShowBox, because a close handled inside the box's event loop
            // takes it again in CancelPendingBoxes.
            std::lock_guard lock(m_boxLock);
            if (m_bClosing) {
                LOG4CPLUS_WARN(Logger(), "message box during the close answered as cancelled: " << text.toStdString());
                return IDCANCEL;
            }
        }
        return ShowBox(caption, text, type);
    }

    // m_pendingBox has room for one box, so further workers wait here until the current one is
    // answered.
    std::lock_guard caller(m_boxCallers);
    auto pending = std::make_shared<PendingBox>();
    {
        // The closing flag is tested and the box registered under one lock. Either the close finds
        // the box and cancels it, or this call sees the flag; without that a worker could wait
        // forever.
        std::lock_guard lock(m_boxLock);
        if (m_bClosing) {
            LOG4CPLUS_WARN(Logger(), "message box during the close answered as cancelled: " << text.toStdString());
            return IDCANCEL;
        }
        m_pendingBox = pending;
    }
    QMetaObject::invokeMethod(
        this,
        [this, pending, caption, text, type] {
            {
                // Released before ShowBox: held across the dialog, it would block a cancel
                // arriving from the dialog's own event loop.
                std::lock_guard guard(pending->lock);
                if (pending->answered)
                    return;  // cancelled by the close meanwhile
            }
            pending->Answer(ShowBox(caption, text, type));
        },
        Qt::QueuedConnection);
    {
        std::unique_lock wait(pending->lock);
        // The predicate covers an answer given before the wait begins as well as spurious
        // wake-ups.
        pending->done.wait(wait, [&] { return pending->answered; });
    }
    std::lock_guard lock(m_boxLock);
    // The close may already have taken the pointer out, so it is reset only if it is still this
    // call's box.
    if (m_pendingBox == pending)
        m_pendingBox.reset();
    return pending->answer;
}

// Sets the closing flag for good, which makes later calls of OnMessageBox return IDCANCEL, and
// frees a worker that is waiting now. A second call finds no pending box and only sets the flag
// again.
void CMainFrame::CancelPendingBoxes()
{
    std::shared_ptr<PendingBox> pending;
    {
        std::lock_guard lock(m_boxLock);
        m_bClosing = true;
        // Taken out under m_boxLock but answered after its release, so the two locks are not held
        // together here.
        pending = std::move(m_pendingBox);
    }
    if (pending) {
        LOG4CPLUS_WARN(Logger(), "a message box still waiting at the close is answered as cancelled");
        pending->Answer(IDCANCEL);
    }
}

// True means that a close has been queued, not that it has happened. False means that the
// configuration does not allow powering off, and nothing changes.
bool CMainFrame::ShutDown()
{
    bool enabled = false;
    {
        std::lock_guard lock(m_csConfig);
        enabled = m_bShutDown;
    }
    if (!enabled)
        return false;
    // Suppresses the question in closeEvent; the close kind then makes it start the power-off
    // command at the end.
    m_bAutoShutDown = true;
    m_closeKind = airvane::CloseKind::PowerOff;
    QMetaObject::invokeMethod(this, [this] { CloseAutomatically(); }, Qt::QueuedConnection);
    return true;
}

// Takes the same path as ShutDown without asking for permission, and its close kind leaves the
// machine running.
void CMainFrame::CloseOnSignal()
{
    m_closeKind = airvane::CloseKind::Signal;
    m_bAutoShutDown = true;
    QMetaObject::invokeMethod(this, [this] { CloseAutomatically(); }, Qt::QueuedConnection);
}

void CMainFrame::CloseAutomatically()
{
    // A close run inside an open box's own event loop would unload everything and leave that box
    // open, its loop never returning, so the program would never end. No new box opens from here
    // on; the open ones are answered as cancelled, and the close runs once their loops unwound.
    CancelPendingBoxes();
    // Entries whose box has already been destroyed are dropped, so the loop below can use each
    // pointer unchecked.
    std::erase_if(m_openBoxes, [](const QPointer<QMessageBox>& box) { return box.isNull(); });
    if (!m_openBoxes.empty()) {
        LOG4CPLUS_INFO(Logger(), "closing " << m_openBoxes.size() << " open message box(es) before the close");
        for (const QPointer<QMessageBox>& box : m_openBoxes)
            box->done(QMessageBox::Cancel);
        // done() only asks a box's loop to end; ShowBox removes its entry once control is back
        // there. The call therefore queues itself again until the list is empty.
        QMetaObject::invokeMethod(this, [this] { CloseAutomatically(); }, Qt::QueuedConnection);
        return;
    }
    // A signal during the start-up (a box of it open): the plug-ins are still being loaded, and a
    // close now would unload them under the creation. The program closes once OnCreate returned.
    if (!m_bCreated)
        return;
    close();
}

// The first entry is the program and the rest are its arguments. Blank entries are dropped and an
// empty list gets the default, so the caller can rely on front().
QStringList CMainFrame::ShutDownCommand() const
{
    QStringList names;
    QStringList unused;
    GetChildStringValue(QStringLiteral("ShutDownCommand"), QStringLiteral("value"), names, QStringLiteral("value"), unused);
    names.removeAll(QString());
    if (names.isEmpty())
        return {QStringLiteral("systemctl"), QStringLiteral("poweroff")};
    return names;
}

bool CMainFrame::IsLoadListServerListening() const
{
    return m_loadListServer && m_loadListServer->IsListening();
}

// A refused path is logged with its reason and goes no further. An accepted one is passed on in
// its resolved form, not as it was received.
void CMainFrame::OnLoadListRequest(const QString& path)
{
    QString listFolder;
    {
        std::lock_guard lock(m_csConfig);
        listFolder = m_strCuefolioDir;
    }
    QString reason;
    const std::optional<QString> accepted = airvane::AcceptLoadListPath(listFolder, path, &reason);
    if (!accepted) {
        LogWriteWarningW(0, QStringLiteral("CMainFrame::OnLoadListRequest"),
                         QStringLiteral("list request refused (%1): %2").arg(reason, path));
        return;
    }
    LogWriteInfoW(0, QStringLiteral("CMainFrame::OnLoadListRequest"), QStringLiteral("list request: %1").arg(*accepted));
    QString copy = *accepted;
    // The message carries the address of a local string, so the receiver has to copy it before
    // SendMsg returns.
    SendMsg(kCuefolio, BASEFRAME_LOAD_LIST_FILE, reinterpret_cast<long>(&copy), 0);
}

bool CMainFrame::event(QEvent* event)
{
    // The type test is what makes the cast below valid. Returning true ends the handling here, so
    // the base does not see the command.
    if (event->type() == CCommandEvent::EventType()) {
        OnCommand(static_cast<CCommandEvent*>(event)->CommandId());
        return true;
    }
    return CDCBaseOutFrame::event(event);
}

void CMainFrame::OnCommand(unsigned int command)
{
    switch (command) {
    case 10101:
        if (m_showSettings)
            m_showSettings(*this);
        else
            LOG4CPLUS_WARN(Logger(), "this build has no settings dialog");
        break;
    case 10106:
        if (m_pPlayLogger != nullptr)
            m_pPlayLogger->OutputLogFileToday(2);
        break;
    case 10107:
        if (m_pPlayLogger != nullptr)
            m_pPlayLogger->OutputLogFileAll(2);
        break;
    case 10109:
        ShowBox(m_strText[24],
                airvane::AboutText(m_strText[21], m_strText[22], m_strText[23], airvane::GetProductVersion(),
                                   airvane::kSourceRevision),
                MB_OK | MB_ICONINFORMATION);
        break;
    case 10111:
        ExportListPage();
        break;
    case 10102:
    case 10103:
    case 10104:
        // Commands 10102 to 10104 become layouts 0 to 2.
        RunDefaultLayout(static_cast<int>(command) - 10102);
        break;
    case 10105:
        OnMenuSaveStyle();
        break;
    case 10108:
        ShowConvertDialog();
        break;
    default:
        LOG4CPLUS_DEBUG(Logger(), "command " << command << " has no handler in this build");
        break;
    }
}

// A cancelled folder choice ends the export without a message.
void CMainFrame::ExportListPage()
{
    if (!m_pCommonFunctions)
        return;
    QString folder;
    if (!m_pCommonFunctions->BrowseForFolder(this, QString(), folder) || folder.isEmpty())
        return;
    const QString path = QDir(folder).filePath(QStringLiteral("Cuefolio.html"));
    QString copy = path;
    // The page is opened from the same path straight afterwards, so the playlist must have
    // finished writing when this returns.
    SendMsg(kCuefolio, BASEFRAME_EXPORT_HTML, reinterpret_cast<long>(&copy), 0);
    m_pCommonFunctions->BrowseHtmlFile(path);
}

void CMainFrame::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    if (m_bDefaultLayoutPending)
        StartDefaultLayoutTimer();
}

void CMainFrame::resizeEvent(QResizeEvent* event)
{
    QMainWindow::resizeEvent(event);
    // Resizes before the window is shown do not count; showEvent starts the wait.
    if (m_bDefaultLayoutPending && isVisible())
        StartDefaultLayoutTimer();
}

void CMainFrame::StartDefaultLayoutTimer()
{
    // The layout measures the client height once (its H0), so it waits until the shown window has
    // kept its size for a moment: a maximised window reaches its size some events after the show,
    // or never where no window manager maximises it.
    if (m_defaultLayoutTimer == nullptr) {
        m_defaultLayoutTimer = new QTimer(this);
        m_defaultLayoutTimer->setSingleShot(true);
        m_defaultLayoutTimer->setInterval(200);
        connect(m_defaultLayoutTimer, &QTimer::timeout, this, [this] {
            if (!m_bDefaultLayoutPending)
                return;
            // Cleared before the layout runs, so that resizes it causes do not start the timer
            // again.
            m_bDefaultLayoutPending = false;
            // Mode 0 gets layout 2, which is command 10104, the only default layout its menu
            // keeps. The other modes get layout 0.
            RunDefaultLayout(m_nRunMode == 0 ? 2 : 0);
        });
    }
    // Starting a running timer begins its 200 ms anew: with resizes at 0, 150 and 300 ms the
    // layout is laid at 500 ms.
    m_defaultLayoutTimer->start();
}

// The one place where the program is taken down. The order matters: input stops first, and what
// the plug-ins use goes after them.
void CMainFrame::closeEvent(QCloseEvent* event)
{
    // The teardown runs once; a further close event is simply accepted.
    if (m_bClosed) {
        event->accept();
        return;
    }
    if (!m_bAutoShutDown) {
        const bool english = m_nLanguage == 2;
        // In English the caption is left empty, and the dialog in ShowBox then uses the program
        // name. Any answer but Yes keeps the window open.
        const long answer = ShowBox(english ? QString() : QString::fromUtf8("退出"), m_strText[19], MB_YESNO | MB_ICONQUESTION);
        if (answer != IDYES) {
            event->ignore();
            return;
        }
    }
    // Set before the teardown starts, so a close event arriving during it returns at the test
    // above.
    m_bClosed = true;
    // Nothing new comes in while the plug-ins go: outside requests first, then waiting boxes.
    if (m_loadListServer)
        m_loadListServer->Stop();
    CancelPendingBoxes();
    StopCuefolioTimer();
    if (m_statusTimer != nullptr)
        m_statusTimer->stop();
    if (m_countDownTimer != nullptr)
        m_countDownTimer->stop();
    if (m_noticeTimer != nullptr)
        m_noticeTimer->stop();

    // A window that never showed (closed by a signal during the start-up) has no layout to keep.
    if (m_bCreated && isVisible()) {
        // Saved while the plug-ins are still loaded, because saveState describes the dock panes
        // that exist at that moment. The group is chosen by run mode, as in OnCreate.
        QSettings* settings = Settings();
        settings->beginGroup(airvane::RegistryBase(m_nRunMode));
        settings->setValue(QStringLiteral("Geometry"), saveGeometry());
        settings->setValue(QStringLiteral("WindowState"), saveState());
        settings->endGroup();
        // Written out now, before a power-off command may be started below.
        settings->sync();
    }

    LogWriteInfoW(1, QStringLiteral("CMainFrame::OnClose()"), QString::fromUtf8("程序正在释放所有插件资源!"));
    // The plug-ins go before the output window and the card channel, so the channel stays open
    // while they unload.
    UnLoad();
    if (m_programWindow) {
        m_programWindow->Detach();  // the card must no longer call it once the channel closes
        m_programWindow->close();
        m_programWindow.reset();
    }
    if (m_hProgramChannel != nullptr) {
        m_card.CloseProgramChannel(m_hProgramChannel);
        m_hProgramChannel = nullptr;
    }
    LogWriteInfoW(1, QStringLiteral("CMainFrame::OnClose()"), QString::fromUtf8("程序已退出!"));
    if (m_pView != nullptr) {
        // The base has to let go of the tab before the view destroys it.
        SetViewTab(nullptr);
        m_pView->DestroyTabWnd();
    }

    // Powering off waits until the layout is stored and the card channel closed. The command is
    // started detached, so it does not depend on this process staying alive.
    if (m_closeKind == airvane::CloseKind::PowerOff) {
        const QStringList argv = ShutDownCommand();
        LOG4CPLUS_INFO(Logger(), "powering the machine off: " << argv.join(QLatin1Char(' ')).toStdString());
        bool started = false;
        if (m_options.startDetached)
            started = m_options.startDetached(argv);
        else
            started = QProcess::startDetached(argv.front(), argv.mid(1));
        if (!started)
            LOG4CPLUS_ERROR(Logger(), "the power-off command could not be started: " << argv.join(QLatin1Char(' ')).toStdString());
    }
    // The base closes last, and Closed is emitted only after it, so listeners find the teardown
    // done.
    CDCBaseOutFrame::OnClose(event);
    emit Closed();
}
