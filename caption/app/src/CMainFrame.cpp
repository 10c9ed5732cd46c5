/*
 * Builds the editor's main window and carries it from start-up to close, while the panel registry
 * does the work of the panels. The constructor reads the settings and the language table. OnCreate
 * then builds the menu, the tool palette, the central view and the panels, in that order, and lays
 * them out. Requests from panels and dialogs become a code and a value that SendMsg hands to the
 * registry. RestoreWindowState belongs after OnCreate, since Qt can only restore toolbars and
 * docks that exist. On close the edit view may refuse first; after that the layout is saved, the
 * panels are unloaded and Closed is emitted.
 */
#include "Glyphos/CMainFrame.h"

#include "Glyphos/CGlyphosView.h"
#include "Glyphos/GlyphosOwnTexts.h"
#include "Glyphos/PanelRegistry.h"
#include "Lexicon/Lexicon.h"
#include "NorvaleLook/CNorvaleUIDarkStyle.h"
#include "Panes/CUITabWnd.h"
#include "Panes/MessageBox.h"
#include "PlatformOs/Paths.h"

#include <QApplication>
#include <QCloseEvent>
#include <QMessageBox>
#include <QSettings>

#include <log4cplus/logger.h>
#include <log4cplus/loggingmacros.h>

namespace glyphos {

namespace {

log4cplus::Logger Logger()
{
    return log4cplus::Logger::getInstance("caption.app");
}

// Where the window state is kept between runs (the product's settings key).
constexpr char kWindowStateKey[] = "MainFrame/WindowState";
// SaveLayout writes these same two keys as literals. A rename here must be made there too, or
// RestoreWindowState misses a layout saved from the menu.
constexpr char kWindowGeometryKey[] = "MainFrame/Geometry";

// With the offscreen and minimal Qt platforms nobody can answer a modal box, so OnMessageBox
// checks this before exec, which would otherwise wait without end.
bool HasDisplay()
{
    const QString platform = QGuiApplication::platformName();
    return platform != QLatin1String("offscreen") && platform != QLatin1String("minimal");
}

}  // namespace

// Language 2 gives table 1 and 3 gives table 2. Anything else, such as 1, 0 or 99, falls back to
// table 0, so a bad setting still names a file.
QString EditorLexiconFile(unsigned int language)
{
    // The editor numbers its languages from 1; the tables' own numbering starts at 0.
    switch (language) {
    case 2:
        return platform::LexiconFileName(1);
    case 3:
        return platform::LexiconFileName(2);
    default:
        return platform::LexiconFileName(0);
    }
}

// The options are moved, so the path of RuDiz.cfg is built from m_options and not from the
// parameter. Members are initialised in the order the class declares them, so m_options has to be
// declared ahead of m_config.
CMainFrame::CMainFrame(PanelRegistry& registry, MainFrameOptions options, QWidget* parent)
    : CDCBaseOutFrame(parent),
      m_registry(registry),
      m_options(std::move(options)),
      m_config(platform::JoinPath(m_options.programFolder, QStringLiteral("RuDiz.cfg")))
{
    setObjectName(QStringLiteral("GlyphosMainFrame"));
    SetOwnStringTable(GlyphosOwnTexts());
    const RuDizSettings settings = m_config.ReadSettings();
    m_strCgFilesPath = settings.captionFolder;
    m_strMaterialPath = settings.materialFolder;
    m_eScreenFmt = settings.screenFormat;
    m_nPageWidth = settings.pageWidth;
    m_nPageHeight = settings.pageHeight;
    m_strCompanyName = settings.companyName;
    m_nLanguage = settings.language;
    m_nSmallLanID = settings.textOrder;
    // Comes last because it picks the table by m_nLanguage, set just above.
    LoadLanguage();
}

CMainFrame::~CMainFrame()
{
    // closeEvent has already unloaded the panels when m_bClosed is set. This covers a frame
    // destroyed without a close, so that unloading still precedes destruction.
    if (!m_bClosed)
        UnLoad();
    // The panels go while their panes (children of this window) still exist.
    m_registry.DestroyPanels();
}

void CMainFrame::LoadLanguage()
{
    // By full path from the program's folder: a table elsewhere on the search path is never taken.
    const QString path = platform::JoinPath(m_options.programFolder, EditorLexiconFile(m_nLanguage));
    QStringList problems;
    std::optional<platform::Lexicon> table = platform::Lexicon::LoadFile(path, &problems);
    for (const QString& problem : problems)
        LOG4CPLUS_WARN(Logger(), problem.toStdString());
    // Problems are logged above even when a table was loaded. Without a table the frame still
    // starts, and OnCreate tells the user.
    if (!table) {
        LOG4CPLUS_ERROR(Logger(), "no language table " << path.toStdString() << " for Language " << m_nLanguage
                                                        << "; the program's own texts are used");
        SetLanguageTable(nullptr);
        return;
    }
    SetLanguageTable(std::make_shared<const platform::Lexicon>(std::move(*table)));
}

// Returns -1 when the base refuses, before anything is built here, and 0 otherwise. The steps
// depend on each other: the view's tab window and the grid colours are set before the panels
// start, and the default layout comes after them because it looks up their docks in the registry.
int CMainFrame::OnCreate()
{
    if (CDCBaseOutFrame::OnCreate() == -1)
        return -1;
    Initial();
    if (windowTitle().isEmpty())
        setWindowTitle(QStringLiteral("Glyphos"));
    if (!HasLanguageTable()) {
        // Shown once the loop runs, as the window is there by then.
        QMetaObject::invokeMethod(this, [this] {
            OnMessageBox(QString(),
                         QString::fromUtf8("Can not find the language resource dll file, please reinstall the software！"),
                         MB_OK);
        }, Qt::QueuedConnection);
    }
    BuildMenuBar();
    BuildToolPalette();
    m_pView = new CGlyphosView(this);
    setCentralWidget(m_pView);
    SetViewTab(m_pView->GetTabWnd());

    // The dark look; its grid palette is what the panels give their grids.
    CNorvaleUIDarkStyle look;
    if (auto* app = qobject_cast<QApplication*>(QCoreApplication::instance()))
        look.ApplyDarkStyle(*app);
    m_gridColors = look.MakeGridPalette();

    const int created = m_registry.CreatePanels(*this);
    LOG4CPLUS_INFO(Logger(), created << " panel(s) started");
    setDockNestingEnabled(true);
    // The corners decide which dock area reaches the window's edge: the left area owns both of its
    // corners and runs the full height, while the right area ends above the bottom one.
    setCorner(Qt::TopRightCorner, Qt::RightDockWidgetArea);
    setCorner(Qt::BottomRightCorner, Qt::BottomDockWidgetArea);
    setCorner(Qt::TopLeftCorner, Qt::LeftDockWidgetArea);
    setCorner(Qt::BottomLeftCorner, Qt::LeftDockWidgetArea);
    ApplyDefaultLayout();
    return 0;
}

void CMainFrame::RestoreWindowState()
{
    if (!m_options.restoreWindowState)
        return;
    QSettings settings;
    // Empty on a first run, which is no error: the layout from OnCreate stays and nothing is
    // logged.
    const QByteArray state = settings.value(QLatin1String(kWindowStateKey)).toByteArray();
    if (!state.isEmpty() && !restoreState(state))
        LOG4CPLUS_WARN(Logger(), "the saved window state does not fit this window; the default layout stays");
}

// The value is a plain number for some codes and the address of a caller's local object for
// others. Such an address is good only during the call, so a receiver must copy what it wants to
// keep.
short CMainFrame::SendMsg(short code, long value)
{
    const int result = m_registry.Route(code, value);
    // Only the close asks for an answer: whether the page may be left.
    return code == DOC_EDIT_CLOSING ? static_cast<short>(result) : 0;
}

// Does not set m_bClosed itself. A new caller must do so, as closeEvent does, or the destructor
// unloads the panels a second time.
short CMainFrame::UnLoad()
{
    m_registry.UnloadAll();
    return 0;
}

void CMainFrame::SetStyleColor(std::uint32_t first, std::uint32_t second)
{
    m_registry.BroadcastStyleColor(first, second);
}

void CMainFrame::SetSelectEditInframeWnd(CDCBaseInFrame* frame)
{
    m_registry.SetEditTarget(frame);
}

long CMainFrame::OnOpenFileRequest(const QString& path)
{
    // Only a null path is dropped. An empty one goes on as the address of an empty text, which
    // differs from the value 0 that command 40012 sends to make the edit view ask for a file.
    if (path.isNull())
        return 0;
    // The value points into the copy held for this call; the edit view reads it during the call.
    const QString held = path;
    SendMsg(DOC_EDIT_OPEN_FILE, reinterpret_cast<long>(held.utf16()));
    return 0;
}

long CMainFrame::OnInsertImageRequest(const QString& path, int x, int y)
{
    if (path.isNull())
        return 0;
    // Lives on this stack, so the edit view has to read it before SendMsg returns. The result is 0
    // whether or not the picture was sent; a path that is too long shows only in the log.
    CgDropInfo info;
    if (!SetDropPath(info, path)) {
        LOG4CPLUS_WARN(Logger(), "picture not inserted: its path is longer than " << (kDropPathUnits - 1)
                                                                                << " characters: " << path.toStdString());
        return 0;
    }
    info.x = x;
    info.y = y;
    SendMsg(DOC_EDIT_INSERT_IMAGE, reinterpret_cast<long>(&info));
    return 0;
}

// The low four bits of type choose the buttons and the next four the icon, hence the two masks.
// The last caption and text are kept even when no box appears, and a showBox option replaces the
// box altogether.
long CMainFrame::OnMessageBox(const QString& caption, const QString& text, unsigned int type)
{
    m_strMsgBoxCaption = caption;
    m_strMsgBoxText = text;
    if (m_options.showBox)
        return m_options.showBox(caption, text, type);
    if (!HasDisplay()) {
        LOG4CPLUS_WARN(Logger(), "no display: message \"" << text.toStdString() << "\" is not shown");
        // Questions with a No button are answered No, so nothing is agreed to unseen. All other
        // kinds, OK/Cancel included, get IDOK.
        return (type & 0xF) == MB_YESNO || (type & 0xF) == MB_YESNOCANCEL ? IDNO : IDOK;
    }
    QMessageBox box(this);
    box.setWindowTitle(caption.isEmpty() ? QStringLiteral("Glyphos") : caption);
    box.setText(text);
    switch (type & 0xF0) {
    case MB_ICONERROR:
        box.setIcon(QMessageBox::Critical);
        break;
    case MB_ICONQUESTION:
        box.setIcon(QMessageBox::Question);
        break;
    case MB_ICONWARNING:
        box.setIcon(QMessageBox::Warning);
        break;
    case MB_ICONINFORMATION:
        box.setIcon(QMessageBox::Information);
        break;
    default:
        break;
    }
    switch (type & 0xF) {
    case MB_OKCANCEL:
        box.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel);
        break;
    case MB_YESNOCANCEL:
        box.setStandardButtons(QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
        break;
    case MB_YESNO:
        box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
        break;
    default:
        box.setStandardButtons(QMessageBox::Ok);
        break;
    }
    switch (box.exec()) {
    case QMessageBox::Cancel:
        return IDCANCEL;
    case QMessageBox::Yes:
        return IDYES;
    case QMessageBox::No:
        return IDNO;
    default:
        return IDOK;
    }
}

void CMainFrame::closeEvent(QCloseEvent* event)
{
    if (m_bClosed) {
        event->accept();
        return;
    }
    // The edit view offers to save the page; a Cancel, or a save that failed or was cancelled, keeps
    // the page and the window.
    if (SendMsg(DOC_EDIT_CLOSING, 0) == kEditCloseRefused) {
        LOG4CPLUS_INFO(Logger(), "the close stops: the edit view keeps its page");
        event->ignore();
        return;
    }
    // Saved before UnLoad, while the docks still stand as the user left them.
    QSettings settings;
    settings.setValue(QLatin1String(kWindowStateKey), saveState());
    settings.setValue(QLatin1String(kWindowGeometryKey), saveGeometry());
    UnLoad();
    m_bClosed = true;
    // The host lets go of the tab window before the view deletes it, so it holds no dangling
    // pointer.
    SetViewTab(nullptr);
    if (m_pView != nullptr)
        m_pView->DestroyTabWnd();
    OnClose(event);
    LOG4CPLUS_INFO(Logger(), "closed; panels unloaded");
    emit Closed();
}

}  // namespace glyphos
