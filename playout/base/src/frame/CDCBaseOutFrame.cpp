/*
 * Implements the main window that hosts plug-ins and the services they share: panes, interface
 * texts, menus, logging and the screen lock. Construction reads the configuration, then the
 * language table, then hooks an event filter that offers input and commands to the plug-in
 * registry before normal handling. Loading a plug-in takes its class from a library, creates the
 * object, gives it an identity, registers it and calls its Load. The registry works with plain
 * pointers while m_ownedPlugIns owns the objects the frame created, so teardown stops threads
 * first, unloads, and only then destroys them.
 */
#include "Corestead/frame/CDCBaseOutFrame.h"

#include "Panes/CCommandEvent.h"
#include "Corestead/playlist/CCuefolioStorageObject.h"
#include "Corestead/playlist/IPlaybackTimeDealer.h"
#include "Corestead/playlist/ITimeStampDealer.h"
#include "Corestead/switcher/CSwitcher.h"
#include "Corestead/config/CIni.h"
#include "Corestead/log/CLogger.h"
#include "Corestead/playlog/CPlayLogger.h"
#include "Panes/CUIDockingTabBar.h"
#include "Panes/CUITabWnd.h"
#include "Corestead/frame/LockPassword.h"
#include "Panes/MessageBox.h"
#include "Panes/PaneFunctions.h"
#include "Lexicon/Lexicon.h"
#include "PlatformOs/Paths.h"
#include "PlatformOs/TextCodec.h"
#include "FrameStorageHost.h"
#include "Panes/PlugInModule.h"

#include <QCloseEvent>
#include <QFile>
#include <QFileInfo>
#include <QCoreApplication>
#include <QMenu>
#include <QTimer>

#include <log4cplus/logger.h>
#include <log4cplus/loggingmacros.h>

#include <atomic>
#include <cstring>

namespace {

log4cplus::Logger Logger()
{
    return log4cplus::Logger::getInstance("playout.base");
}

constexpr char kLoadTag[] = "CDCBaseOutFrame::LoadPlugIn()";
constexpr char kUnloadTag[] = "CDCBaseOutFrame::UnLoad()";
constexpr int kMaxTextChars = 99;

// Shared by all frames in the process and only ever counted up, so an id is not handed out again
// after its pane goes.
std::atomic<unsigned int> g_nextPaneId{kFirstPaneId};

// One row of the plug-in identity table, in the order of LoadAllPlugIn's flags.
struct PlugInRow {
    const char* fileName;
    unsigned int sysId;
    int textIndex;    // caption: m_strText[textIndex]
    int moduleIndex;  // m_hPlugInModule[moduleIndex]
};

// Four rows name the same library; their system id, caption and module slot tell the instances
// apart.
constexpr std::array<PlugInRow, kPlugInRowCount> kPlugInRows{{
    {"Cliprack.dll", 100, 8, 8},
    {"Peekair.dll", 200, 0, 0},
    {"Peekreel.dll", 300, 5, 5},
    {"Capsway.dll", 400, 6, 6},
    {"Peekfeed.dll", 500, 1, 1},
    {"Peekfeed.dll", 600, 2, 2},
    {"Peekfeed.dll", 700, 3, 3},
    {"Peekfeed.dll", 800, 4, 4},
    {"Clockrun.dll", 900, 10, 10},
    {"Dupliq.dll", 1000, 9, 9},
    {"Cuefolio.dll", 1100, 7, 7},
}};

// Cuts to `max` UTF-16 units without separating a surrogate pair.
QString CutText(const QString& text, qsizetype max)
{
    if (text.size() <= max)
        return text;
    qsizetype cut = max;
    // With a limit of 99, a high surrogate at index 98 would lose its partner, so the cut moves
    // back to 98 units.
    if (text[cut - 1].isHighSurrogate())
        --cut;
    return text.left(cut);
}

// Rethrowing is the way to look inside an exception_ptr. Callers pass std::current_exception()
// from a catch (...) block or a pointer saved there; a null pointer must not be passed.
QString DescribeException(const std::exception_ptr& error)
{
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("unknown exception");
    }
}

}  // namespace

// Sole owner of one plug-in object. Pointers handed to the registry or to callers do not extend
// its life.
struct CDCBaseOutFrame::OwnedPlugIn {
    std::unique_ptr<CDCBaseInFrame> plugin;
};

// Offers keyboard, mouse and command events to the plug-ins before the program handles them.
// Input events are taken where the platform delivers them, at the window, so each is offered exactly
// once however far it travels up the widget tree afterwards; a consumed event goes no further.
class CDCBaseOutFrame::EventFilter : public QObject {
public:
    EventFilter(CDCBaseOutFrame* frame) : QObject(frame), m_registry(frame->m_mapPlugIn) {}

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        switch (event->type()) {
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::MouseMove:
        case QEvent::Wheel:
            // isWindowType() is true for a QWindow and false for a QWidget, even a top-level one,
            // so the widget-level deliveries of the same input pass through here untouched.
            if (!watched->isWindowType())
                return false;
            break;
        default:
            // Command events skip the window test because LoadMenuW sends them straight to the
            // frame, which is a widget.
            if (event->type() != CCommandEvent::EventType())
                return false;
            break;
        }
        // A true result stops Qt from delivering the event to its target.
        return m_registry.OfferEvent(watched, event);
    }

private:
    CPlugInRegistry& m_registry;
};

CDCBaseOutFrame::CDCBaseOutFrame(QWidget* parent) : CDCBaseOutFrame(platform::ProgramFolder(), parent) {}

CDCBaseOutFrame::CDCBaseOutFrame(const QString& programFolder, QWidget* parent)
    : CDCBaseOutFrame(programFolder, nullptr, parent)
{
}

CDCBaseOutFrame::CDCBaseOutFrame(const QString& programFolder, std::shared_ptr<playout::ICardLibrary> cardLibrary,
                                 QWidget* parent)
    : QMainWindow(parent),
      m_card(std::move(cardLibrary)),
      m_strProgramFolder(programFolder),
      m_lexicon(std::make_shared<platform::Lexicon>())
{
    Construct();
}

// The order matters. The error sink is set first so that registry failures have somewhere to go,
// the configuration is loaded before the language number is used, and the window title needs the
// language table. The event filter is installed last, so plug-ins are not offered events while the
// frame is still being set up.
void CDCBaseOutFrame::Construct()
{
    m_mapPlugIn.SetErrorSink([this](const QString& tag, const QString& text) { ReportFailure(tag, text); });
    m_strProgramText = {QStringLiteral("00:00:00:00"), QString(), QString::fromUtf8("刷新播表"), QString()};

    // The configuration stays open for the whole run; the mirror is filled once from it.
    m_bPlayPauseNotify = true;
    m_bEnableShortcutKey = false;
    m_nFinishPlayOnEndPicMode = 0;
    m_nSwitchDelayTime = 0;
    m_cfgDocument.Load(platform::JoinPath(m_strProgramFolder, QStringLiteral("Airvane.cfg")));
    LoadConfig(1);

    LoadLanguage(m_nLanguage);
    m_bVirtualCard = 0;

    m_arrSwitcherModels = {QStringLiteral("KP0804"),    QStringLiteral("KP1204 "),   QStringLiteral("KP0404ASI"),
                           QStringLiteral("KP0301ASI"), QStringLiteral("ORTU0804"),  QStringLiteral("ORTU0802"),
                           QStringLiteral("NV0404ASI"), QStringLiteral("NV0804HD"),  QStringLiteral("NV0802HD"),
                           QStringLiteral("NV0808HD"),  QStringLiteral("NV1608HD"),  QStringLiteral("NV1005HD"),
                           QStringLiteral("ZL00651"),   QStringLiteral("QOZ0804HD"), QStringLiteral("WQa0804HD"),
                           QStringLiteral("Dalvo-RMK"), QStringLiteral("PRUN0804"),  QStringLiteral("XQT822"),
                           QStringLiteral("Others")};

    ReadLockScreen();
    PreCreateWindow();

    if (QCoreApplication* app = QCoreApplication::instance()) {
        m_pEventFilter = new EventFilter(this);
        app->installEventFilter(m_pEventFilter);
    }
}

// Unhooks the filter ahead of destruction. Clearing the pointer makes a second call do nothing and
// tells the destructor that no removal is left to do.
void CDCBaseOutFrame::GiveUpEventFilter()
{
    if (m_pEventFilter == nullptr)
        return;
    if (QCoreApplication* app = QCoreApplication::instance())
        app->removeEventFilter(m_pEventFilter);
    m_pEventFilter->deleteLater();  // no longer installed, so nothing reaches it meanwhile
    m_pEventFilter = nullptr;
}

CDCBaseOutFrame::~CDCBaseOutFrame()
{
    // The filter reads the registry: it goes before any member does.
    if (m_pEventFilter != nullptr && QCoreApplication::instance() != nullptr)
        QCoreApplication::instance()->removeEventFilter(m_pEventFilter);

    // Threads that call into the frame stop before anything they use goes.
    StopCuefolioTimer();
    if (m_pPlayControl)
        m_pPlayControl->StopServer();
    // Runs only while plug-ins are still registered. Inside a destructor a derived override can no
    // longer be reached, and the qualified name makes plain that this class's version runs.
    if (!m_mapPlugIn.Registered().empty())
        CDCBaseOutFrame::UnLoad();

    // Plug-ins go while their panes still exist, so a plug-in may still take its view down; the panes
    // themselves are children of this window and go with it.
    for (auto it = m_ownedPlugIns.rbegin(); it != m_ownedPlugIns.rend(); ++it) {
        // The name is copied before reset(), since the object cannot be asked for it once
        // destruction has begun.
        const QString name = it->plugin->GetSysName();
        try {
            it->plugin.reset();
        } catch (...) {
            LOG4CPLUS_ERROR(Logger(), "destroying plug-in " << name.toStdString() << " threw: "
                                                            << DescribeException(std::current_exception()).toStdString());
        }
    }
    m_ownedPlugIns.clear();

    ReleaseStartupObjects();
}

// ---- Log operations ------------------------------------------------------------------------------

bool CDCBaseOutFrame::OpenLog(const QString& fileName)
{
    if (!m_pLogger)
        return false;
    // Set before Open so that a failure to open the file can already reach OnMessageBox.
    m_pLogger->SetFailureNotifier(
        [this](const QString& caption, const QString& text) { OnMessageBox(caption, text, MB_OK); });
    return m_pLogger->Open(fileName);
}

void CDCBaseOutFrame::CloseLog()
{
    if (m_pLogger)
        m_pLogger->Close();
}

void CDCBaseOutFrame::SetLogLevel(enumLogLevel level)
{
    if (m_pLogger)
        m_pLogger->SetLogLevel(level);
}

bool CDCBaseOutFrame::WriteLog(const QString& text, enumLogLevel level)
{
    return m_pLogger ? m_pLogger->WriteLog(text, level) : false;
}

int CDCBaseOutFrame::LogWriteInfoA(std::uint32_t, const char*, const char*)
{
    return 0;
}

int CDCBaseOutFrame::LogWriteWarningA(std::uint32_t, const char*, const char*)
{
    return 0;
}

int CDCBaseOutFrame::LogWriteErrorA(std::uint32_t, const char*, const char*)
{
    return 0;
}

// The number is ignored and the line is the tag, a tab and the text. The result is 0 whether or
// not a line was written, so callers cannot use it to detect a lost entry.
int CDCBaseOutFrame::LogWriteInfoW(std::uint32_t, const QString& tag, const QString& text)
{
    WriteLog(tag + u'\t' + text, LogLevelInfo);
    return 0;
}

int CDCBaseOutFrame::LogWriteWarningW(std::uint32_t, const QString& tag, const QString& text)
{
    WriteLog(tag + u'\t' + text, LogLevelWarn);
    return 0;
}

int CDCBaseOutFrame::LogWriteErrorW(std::uint32_t, const QString& tag, const QString& text)
{
    WriteLog(tag + u'\t' + text, LogLevelError);
    return 0;
}

void CDCBaseOutFrame::WriteTheNotifyinfo(const QString&) {}

// The base version shows no box and answers IDOK, so code that asks a question through it goes on
// as if the user had agreed.
long CDCBaseOutFrame::OnMessageBox(const QString&, const QString&, unsigned int)
{
    return IDOK;
}

bool CDCBaseOutFrame::ShutDown()
{
    return true;
}

void CDCBaseOutFrame::ReportFailure(const QString& tag, const QString& text)
{
    // Into the day's log once it is open; before that (construction, tests) into the module's logger.
    if (m_pLogger && m_pLogger->IsOpen())
        LogWriteErrorW(0, tag, text);
    else
        LOG4CPLUS_ERROR(Logger(), tag.toStdString() << "\t" << text.toStdString());
}

// Takes the same route as ReportFailure but at information level, for conditions such as an
// optional plug-in that is not installed.
void CDCBaseOutFrame::ReportNotice(const QString& tag, const QString& text)
{
    if (m_pLogger && m_pLogger->IsOpen())
        LogWriteInfoW(0, tag, text);
    else
        LOG4CPLUS_INFO(Logger(), tag.toStdString() << "\t" << text.toStdString());
}

// ---- Plug-ins ------------------------------------------------------------------------------------

short CDCBaseOutFrame::SendMsg(const QString& target, short id, long wParam, long lParam)
{
    return m_mapPlugIn.Dispatch(target, static_cast<int>(id), wParam, lParam) ? 1 : 0;
}

// Plug-ins are unloaded before the play control server stops, so the server is still there while
// they shut down. An exception from one is reported and does not keep the others from being
// unloaded. The objects themselves stay alive until the frame's destructor.
short CDCBaseOutFrame::UnLoad()
{
    m_mapPlugIn.UnloadAll(
        [this](const QString& name, CDCBaseInFrame* plugin) {
            LogWriteInfoW(1, QString::fromLatin1(kUnloadTag), QString::fromUtf8("程序正在释放插件:") + name);
            try {
                plugin->UnLoad();
            } catch (...) {
                ReportFailure(QString::fromLatin1(kUnloadTag),
                              name + QStringLiteral(" failed to unload: ") + DescribeException(std::current_exception()));
            }
        },
        kUnloadDrainLimit);
    // The server logs its own stop, under its own tag, as when it is stopped anywhere else.
    if (m_pPlayControl)
        m_pPlayControl->StopServer();
    return 1;
}

// Each flag switches one row of kPlugInRows, and any value but 0 means load. For example, a
// nonzero cliprack picks row 0: Cliprack.dll with id 100, the caption in m_strText[8] and the
// library in m_hPlugInModule[8]. The libraries must already be open in those slots; nothing is
// opened here. The flags array has to keep the order of the table rows.
void CDCBaseOutFrame::LoadAllPlugIn(int cliprack, int peekair, int peekreel, int capsway, int peekfeed1,
                                    int peekfeed2, int peekfeed3, int peekfeed4, int clockrun, int dupliq,
                                    int cuefolio)
{
    const std::array<int, kPlugInRowCount> flags{cliprack, peekair,   peekreel, capsway, peekfeed1, peekfeed2,
                                                 peekfeed3, peekfeed4, clockrun, dupliq,  cuefolio};
    for (std::size_t row = 0; row < kPlugInRows.size(); ++row) {
        if (flags[row] == 0)
            continue;
        const PlugInRow& info = kPlugInRows[row];
        const QString fileName = QString::fromLatin1(info.fileName);
        PlugInModuleHandle module = m_hPlugInModule[static_cast<std::size_t>(info.moduleIndex)];
        if (module == nullptr) {
            // Outside plug-ins (the file browser) are not part of this system: say so and go on. A
            // library that is there but did not load is a fault, and its opening may have been
            // reported before the day's log was open.
            const auto path = panes::PlugInLibraryPath(m_strProgramFolder, fileName);
            if (path && QFileInfo::exists(*path))
                ReportFailure(QString::fromLatin1(kLoadTag),
                              QStringLiteral("%1 (%2) is installed as %3 but could not be loaded; skipped")
                                  .arg(fileName)
                                  .arg(info.sysId)
                                  .arg(*path));
            else
                ReportNotice(QString::fromLatin1(kLoadTag),
                             QStringLiteral("%1 (%2) is not installed; skipped").arg(fileName).arg(info.sysId));
            continue;
        }
        LoadPlugIn(module, fileName, info.sysId, m_strText[static_cast<std::size_t>(info.textIndex)]);
    }
}

// Gives null for a name that yields no library path, for a file that is not there and for a
// library that will not open. The missing file is logged as a notice, the other two as failures.
PlugInModuleHandle CDCBaseOutFrame::OpenPlugInModule(const QString& fileName)
{
    const auto path = panes::PlugInLibraryPath(m_strProgramFolder, fileName);
    if (!path) {
        ReportFailure(QString::fromLatin1(kLoadTag), QStringLiteral("not a plug-in file name: ") + fileName);
        return nullptr;
    }
    if (!QFileInfo::exists(*path)) {
        // Optional plug-ins (the clip rack, the caption plug-in, side panels) are simply not
        // installed on many machines; that is a configuration, not a fault.
        ReportNotice(QString::fromLatin1(kLoadTag),
                     QStringLiteral("%1 is not installed (no %2); starting without it").arg(fileName, *path));
        return nullptr;
    }
    QString error;
    PlugInModuleHandle module = panes::OpenLibrary(*path, &error);
    if (module == nullptr)
        ReportFailure(QString::fromLatin1(kLoadTag), QStringLiteral("cannot open %1: %2").arg(*path, error));
    return module;
}

CDCBaseInFrame* CDCBaseOutFrame::LoadPlugIn(const QString& fileName, unsigned int id, const QString& caption)
{
    PlugInModuleHandle module = OpenPlugInModule(fileName);
    return module == nullptr ? nullptr : LoadPlugIn(module, fileName, id, caption);
}

// Takes a plug-in from an open library to a running object. Failures before the object exists are
// reported and give null with nothing registered. After that the order is fixed: take ownership,
// set the identity, register, then call Load. Only an exception from Load withdraws the plug-in
// again.
CDCBaseInFrame* CDCBaseOutFrame::LoadPlugIn(PlugInModuleHandle module, const QString& fileName, unsigned int id,
                                            const QString& caption)
{
    const QString tag = QString::fromLatin1(kLoadTag);
    if (module == nullptr) {
        ReportFailure(tag, fileName + QStringLiteral(": no library"));
        return nullptr;
    }
    auto getClass = reinterpret_cast<GetPlugInRuntimeClassFn>(panes::FindExport(module, kGetPlugInRuntimeClassExport));
    if (getClass == nullptr) {
        ReportFailure(tag, fileName + QStringLiteral(": the library has no GetPlugInRuntimeClass; skipped"));
        return nullptr;
    }
    // The call runs plug-in code, so an exception is caught here and costs only this plug-in, not
    // the rest of the start-up.
    const CRuntimeClass* cls = nullptr;
    try {
        cls = getClass();
    } catch (...) {
        ReportFailure(tag, fileName + QStringLiteral(": GetPlugInRuntimeClass failed: ") +
                               DescribeException(std::current_exception()));
        return nullptr;
    }
    if (cls == nullptr || !cls->IsDerivedFrom(RUNTIME_CLASS(CDCBaseInFrame))) {
        ReportFailure(tag, QStringLiteral("%1: class %2 does not derive from CDCBaseInFrame; skipped")
                               .arg(fileName, QString::fromLatin1(cls != nullptr && cls->m_lpszClassName
                                                                      ? cls->m_lpszClassName
                                                                      : "(none)")));
        return nullptr;
    }
    std::unique_ptr<CRuntimeObject> object(cls->CreateObject());
    // The descriptor claims the base; the object must really have it.
    auto* created = dynamic_cast<CDCBaseInFrame*>(object.get());
    if (created == nullptr) {
        ReportFailure(tag, fileName + QStringLiteral(": the plug-in object cannot be created; skipped"));
        return nullptr;
    }
    // Ownership moves only after the cast has succeeded. On the failure path above, the object
    // pointer still owns whatever was created and destroys it on return.
    object.release();
    OwnedPlugIn owned{std::unique_ptr<CDCBaseInFrame>(created)};
    CDCBaseInFrame* plugin = owned.plugin.get();
    m_ownedPlugIns.push_back(std::move(owned));

    // Each event is held through its own unique_ptr, so the address given to the plug-in stays
    // valid when the vector grows.
    m_exitEvents.push_back(std::make_unique<PlugInExitEvent>(ExitEventName(caption, module)));
    plugin->SetInfo(static_cast<long>(id), fileName, caption, module, m_exitEvents.back().get());
    LogWriteInfoW(1, tag, QString::fromUtf8("正在加载插件:") + plugin->GetSysName());

    auto preTranslate =
        reinterpret_cast<DllPreTranslateMessageFn>(panes::FindExport(module, kDllPreTranslateMessageExport));
    // Registration comes before Load so that the plug-in can already be found by name while it
    // loads. The pre-translate export may be absent, in which case a null function pointer is
    // passed on.
    m_mapPlugIn.Add(plugin, preTranslate);

    // These two fields are set only for the duration of Load; uiCreateWnd reads them to name panes
    // after the plug-in that creates them. The exception is stored rather than handled in the
    // catch block, so both are cleared on either path before anything else happens.
    m_strLoadingSysName = fileName;
    m_nLoadingSysID = static_cast<long>(id);
    std::exception_ptr failure;
    try {
        plugin->Load(this);  // a FALSE result keeps the plug-in registered
    } catch (...) {
        failure = std::current_exception();
    }
    m_strLoadingSysName.clear();
    m_nLoadingSysID = 0;
    if (failure) {
        // A plug-in that breaks while loading receives nothing more; the object stays (it may have
        // handed itself to panes or threads) until the frame goes.
        m_mapPlugIn.Withdraw(plugin);
        ReportFailure(tag, fileName + QStringLiteral(": Load failed: ") + DescribeException(failure) +
                               QStringLiteral("; the plug-in is not used"));
        return nullptr;
    }

    LogWriteInfoW(1, tag, QString::fromUtf8("加载插件完毕:") + plugin->GetSysName());
    return plugin;
}

// Registers a plug-in without taking ownership: it is not put in m_ownedPlugIns, so the frame will
// not destroy it and the caller must keep it alive while it is registered.
void CDCBaseOutFrame::Add(CDCBaseInFrame* plugin)
{
    m_mapPlugIn.Add(plugin);
}

CDCBaseInFrame* CDCBaseOutFrame::GetPlugFromName(const QString& name)
{
    return m_mapPlugIn.Find(name);
}

void CDCBaseOutFrame::SetStyleColor(std::uint32_t first, std::uint32_t second)
{
    for (CDCBaseInFrame* plugin : m_mapPlugIn.Registered()) {
        // Caught per plug-in, so one that throws does not keep the new colours from those after
        // it.
        try {
            plugin->SetStyleColor(first, second);
        } catch (...) {
            ReportFailure(QStringLiteral("CDCBaseOutFrame::SetStyleColor()"),
                          plugin->GetSysName() + QStringLiteral(": ") + DescribeException(std::current_exception()));
        }
    }
}

// Uses the low 32 bits of the module handle as eight hex digits, padded with zeros: caption "Clip"
// and a handle of 0x7f0012ab34 give "Clip_ExitEvent_0x0012ab34".
QString CDCBaseOutFrame::ExitEventName(const QString& caption, PlugInModuleHandle module)
{
    const auto low32 = static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(module));
    return QStringLiteral("%1_ExitEvent_0x%2").arg(caption).arg(low32, 8, 16, QLatin1Char('0'));
}

// ---- Panes ---------------------------------------------------------------------------------------

unsigned int CDCBaseOutFrame::PeekNextPaneId()
{
    // Only a snapshot: the value is not reserved, and a pane created in between takes it.
    return g_nextPaneId.load();
}

CUIDockingTabBar* CDCBaseOutFrame::uiCreateWnd(const QString& caption, long style, std::uint32_t tabbedStyle)
{
    // The id is drawn before the limit is checked, so a refused or failed pane still uses one up.
    const unsigned int id = g_nextPaneId.fetch_add(1);
    if (m_nDockBarCount >= kMaxDockBars) {
        ReportFailure(QStringLiteral("CDCBaseOutFrame::uiCreateWnd()"),
                      QStringLiteral("no room for pane \"%1\": %2 panes exist").arg(caption).arg(kMaxDockBars));
        return nullptr;
    }
    auto pane = std::make_unique<CUIDockingTabBar>();
    // Layouts are saved by object name: name a plug-in's pane after the plug-in, not after an id that
    // shifts when another plug-in is missing.
    QString name = m_strLoadingSysName.isEmpty()
                       ? QStringLiteral("Pane_%1").arg(id)
                       : QStringLiteral("Pane_%1_%2").arg(m_strLoadingSysName.section(u'.', 0, 0)).arg(m_nLoadingSysID);
    // Peekair.dll with id 200 names its first pane "Pane_Peekair_200"; a further pane from the
    // same Load finds that name taken and gets its pane id appended. Object names have to stay
    // distinct for a saved layout to find the right pane.
    if (findChild<QDockWidget*>(name, Qt::FindDirectChildrenOnly) != nullptr)
        name += QStringLiteral("_%1").arg(id);
    pane->setObjectName(name);
    // The unique_ptr still owns the pane here, so a failed creation destroys it on return and the
    // m_dockBars count stays unchanged.
    if (!bcgCreateDockBar(pane.get(), id, caption, this, nullptr, nullptr, 0, style, tabbedStyle, 1))
        return nullptr;
    CUIDockingTabBar* created = pane.release();  // a child of this window from here on
    m_dockBars[static_cast<std::size_t>(m_nDockBarCount++)] = created;
    return created;
}

int CDCBaseOutFrame::OnCreate()
{
    setDockOptions(QMainWindow::AnimatedDocks | QMainWindow::AllowNestedDocks | QMainWindow::AllowTabbedDocks);
    return 0;
}

void CDCBaseOutFrame::OnClose(QCloseEvent* event)
{
    if (event != nullptr)
        event->accept();
}

void CDCBaseOutFrame::closeEvent(QCloseEvent* event)
{
    OnClose(event);
}

// ---- Texts and menus -----------------------------------------------------------------------------

std::shared_ptr<const platform::Lexicon> CDCBaseOutFrame::CurrentLexicon() const
{
    // The pointer is copied under the lock and used outside it. A reader keeps its table alive
    // through that copy even if LoadLanguage swaps in another one meanwhile.
    std::lock_guard lock(m_lexiconLock);
    return m_lexicon;
}

// Replaces the table even when loading fails: an empty one takes its place, the interface texts
// are read again from it, and the result is false. The previous language is therefore not kept as
// a fallback.
bool CDCBaseOutFrame::LoadLanguage(int language)
{
    const QString fileName = platform::LexiconFileName(language);
    std::optional<platform::Lexicon> table;
    if (!fileName.isEmpty())
        table = platform::Lexicon::LoadFile(platform::JoinPath(m_strProgramFolder, fileName));
    const bool loaded = table.has_value();
    {
        std::lock_guard lock(m_lexiconLock);
        // A new table is swapped in rather than the old one changed, because readers may still
        // hold the old one.
        m_lexicon = std::make_shared<const platform::Lexicon>(loaded ? std::move(*table) : platform::Lexicon());
    }
    if (!loaded) {
        ReportFailure(QStringLiteral("CDCBaseOutFrame::CDCBaseOutFrame()"),
                      QStringLiteral("no language table for Language %1 in %2").arg(language).arg(m_strProgramFolder));
        // Shown once the event loop runs, when the program's own message box hook is in place.
        QTimer::singleShot(0, this, [this] {
            OnMessageBox(QString(),
                         QString::fromUtf8("Can not find the language resource dll file, please reinstall the software！"),
                         MB_OK);
        });
    }
    LoadInterfaceTexts();
    return loaded;
}

// Fills m_strText by fixed ranges: 0 to 10 hold the plug-in captions, 11 to 14 the names of the
// four media roots, 15 to 20 and 21 to 25 two further groups. Other code uses these indexes
// directly, for instance the plug-in table and the logical path lookups, so a range cannot move on
// its own.
void CDCBaseOutFrame::LoadInterfaceTexts()
{
    for (int i = 0; i <= 10; ++i) {
        static constexpr std::array<unsigned int, 11> kCaptionIds{10010, 10011, 10011, 10011, 10011, 10012,
                                                                  10013, 10014, 10015, 10016, 10017};
        m_strText[static_cast<std::size_t>(i)] = LoadStringW(kCaptionIds[static_cast<std::size_t>(i)]);
    }
    // Slots 1 to 4 all load text 10011, so three of them get a digit to keep the captions apart: a
    // text "Feed" becomes "Feed", "Feed1", "Feed2" and "Feed3".
    m_strText[2] += QStringLiteral("1");
    m_strText[3] += QStringLiteral("2");
    m_strText[4] += QStringLiteral("3");
    for (unsigned int i = 0; i < m_strStatusText.size(); ++i)
        m_strStatusText[i] = LoadStringW(10200 + i);
    for (unsigned int i = 0; i < 4; ++i)
        m_strText[11 + i] = LoadStringW(10300 + i);
    for (unsigned int i = 0; i < 6; ++i)
        m_strText[15 + i] = LoadStringW(10400 + i);
    for (unsigned int i = 0; i < 5; ++i)
        m_strText[21 + i] = LoadStringW(10500 + i);
}

// Texts are limited to 99 UTF-16 units, or 98 where the cut would split a surrogate pair.
QString CDCBaseOutFrame::LoadStringW(unsigned int id) const
{
    return CutText(CurrentLexicon()->Text(id), kMaxTextChars);
}

QMenu* CDCBaseOutFrame::LoadMenuW(unsigned int id)
{
    // Holding this pointer keeps the table alive for the whole build, since the definition points
    // into it.
    const auto table = CurrentLexicon();
    const platform::LexiconMenu* definition = table->Menu(id);
    if (definition == nullptr)
        return nullptr;
    // The menu is a child of the frame, which deletes it in the end; a caller that loads the same
    // menu repeatedly should delete each one sooner.
    auto* menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("Menu_%1").arg(id));
    // A std::function is used because the lambda calls itself for submenus and so needs a name it
    // can capture by reference.
    const std::function<void(QMenu*, const std::vector<platform::LexiconMenuEntry>&)> fill =
        [&](QMenu* target, const std::vector<platform::LexiconMenuEntry>& entries) {
            for (const platform::LexiconMenuEntry& entry : entries) {
                switch (entry.kind) {
                case platform::LexiconMenuEntry::Kind::Popup:
                    fill(target->addMenu(entry.text), entry.children);
                    break;
                case platform::LexiconMenuEntry::Kind::Separator:
                    target->addSeparator();
                    break;
                case platform::LexiconMenuEntry::Kind::Command: {
                    QAction* action = target->addAction(entry.text);
                    // Copied by value because the click handler runs long after the entry
                    // reference is gone.
                    const unsigned int command = entry.commandId;
                    action->setData(command);
                    connect(action, &QAction::triggered, this, [this, command] {
                        CCommandEvent event(command);
                        // sendEvent delivers before it returns, so an event on the stack is
                        // enough. The event filter sees it first, which lets a plug-in take the
                        // command before the frame does.
                        QCoreApplication::sendEvent(this, &event);
                    });
                    break;
                }
                case platform::LexiconMenuEntry::Kind::Invalid:
                    break;
                }
            }
        };
    fill(menu, definition->entries);
    return menu;
}

// Run mode 0 selects the edit title, any other value the playout title. Title "Playout" with
// channel "One" gives "Playout - One", and an empty channel name adds no dash.
QString CDCBaseOutFrame::MakeWindowTitle(int runMode, const QString& playoutTitle, const QString& editTitle,
                                         const QString& channelName)
{
    QString title = runMode == 0 ? editTitle : playoutTitle;
    if (!channelName.isEmpty())
        title += QStringLiteral(" - ") + channelName;
    return title;
}

void CDCBaseOutFrame::PreCreateWindow()
{
    // Slot 26 lies beyond the ranges LoadInterfaceTexts fills, so changing the language leaves the
    // channel name in place.
    m_strText[26] = GetStringValue(QStringLiteral("ChannelName"));
    setWindowTitle(MakeWindowTitle(m_nRunMode, LoadStringW(10000), LoadStringW(10001), m_strText[26]));
}

// ---- Screen lock ---------------------------------------------------------------------------------

void CDCBaseOutFrame::ReadLockScreen()
{
    const QString path = platform::JoinPath(m_strProgramFolder, QStringLiteral("LockScreen.ini"));
    // The file holds the lock password's hash: nobody but the program's user may read it.
    const QFileDevice::Permissions others = QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup |
                                            QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther;
    // Checked before the file is read. A missing file is skipped, and a failed permission change
    // is only logged, so start-up continues either way.
    if (QFile file(path); file.exists() && (file.permissions() & others)) {
        if (file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner))
            LOG4CPLUS_INFO(Logger(), "LockScreen.ini was readable by others; it is now readable by its owner only");
        else
            LOG4CPLUS_WARN(Logger(), "LockScreen.ini is readable by others and its mode cannot be changed");
    }
    CIni ini;
    ini.SetFilePath(path);
    ini.SetOwnerOnly(true);
    m_strLockUser = ini.GetValue(QStringLiteral("User"), QStringLiteral("Name"));
    QString stored = ini.GetValue(QStringLiteral("User"), QStringLiteral("Password"));
    // An empty entry is left as it is and not hashed. If the rewrite fails, memory still holds
    // only the hash, and the next start finds the old entry and tries again.
    if (!stored.isEmpty() && !playout::IsHashedLockPassword(stored)) {
        // An older file keeps the password in the clear: keep only its hash, in memory and on disk.
        stored = playout::HashLockPassword(stored);
        if (ini.SetValue(QStringLiteral("User"), QStringLiteral("Password"), stored))
            LOG4CPLUS_INFO(Logger(), "LockScreen.ini: the lock password is now stored as a salted hash");
        else
            ReportFailure(QStringLiteral("CDCBaseOutFrame::CDCBaseOutFrame()"),
                          QStringLiteral("LockScreen.ini keeps the lock password in the clear and cannot be rewritten"));
    }
    m_strLockPassword = stored;
}

bool CDCBaseOutFrame::CheckLockPassword(const QString& user, const QString& password) const
{
    // Both comparisons are made before they are combined, so the password check runs even when the
    // user name is wrong.
    const bool userMatches = user == m_strLockUser;
    const bool passwordMatches = playout::VerifyLockPassword(m_strLockPassword, password);
    return userMatches && passwordMatches;
}

bool CDCBaseOutFrame::SetLockPassword(const QString& user, const QString& password)
{
    CIni ini;
    ini.SetFilePath(platform::JoinPath(m_strProgramFolder, QStringLiteral("LockScreen.ini")));
    ini.SetOwnerOnly(true);
    const QString hashed = playout::HashLockPassword(password);
    // One save for both: a crash between two writes would pair the new hash with the old name.
    if (!ini.SetValues(QStringLiteral("User"), {{QStringLiteral("Password"), hashed}, {QStringLiteral("Name"), user}})) {
        ReportFailure(QStringLiteral("CDCBaseOutFrame::SetLockPassword()"),
                      QStringLiteral("LockScreen.ini cannot be written; the lock password is unchanged"));
        return false;
    }
    // Memory changes only after the save has succeeded, so a failed write leaves the old user and
    // password working and in step with the file.
    m_strLockUser = user;
    m_strLockPassword = hashed;
    return true;
}

// ---- Helpers -------------------------------------------------------------------------------------

void CDCBaseOutFrame::CString2char(const QString& text, char* buffer, int size)
{
    // The size counts the terminator: with size 5, "abcdef" is stored as "abcd" plus the zero
    // byte. With size 4, two double-byte characters are cut to one, because only three bytes are
    // free. Text that cannot be converted leaves an empty string; a null buffer or a size below 1
    // writes nothing.
    if (buffer == nullptr || size < 1)
        return;
    const std::string ansi = platform::ToAnsi(text).value_or(std::string());
    const std::string_view kept = platform::CutAnsiOnCharBoundary(ansi, static_cast<std::size_t>(size - 1));
    std::memcpy(buffer, kept.data(), kept.size());
    buffer[kept.size()] = '\0';
}

// A negative length takes the whole text. The length counts UTF-16 units before conversion, so the
// result can hold more bytes than that; a failed conversion gives an empty string.
std::string CDCBaseOutFrame::WideStr2string(const QString& text, int length)
{
    return platform::ToAnsi(length < 0 ? text : text.left(length)).value_or(std::string());
}
