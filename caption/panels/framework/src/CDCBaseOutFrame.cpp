/*
 * Provides the host window that panels dock into: it makes their panes, looks up texts and keeps
 * the screen format with its page size. Panes get ids from one process-wide counter, and their
 * pointers stay in m_pBars in creation order for GetBar. The object, text and page setters,
 * SendMsg and the request handlers do nothing here, leaving the work to an overriding host. The
 * two Post functions queue their request on this window's event loop and return before it is
 * served.
 */
#include "Panekit/CDCBaseOutFrame.h"

#include "Lexicon/Lexicon.h"
#include "Panes/CUIDockingTabBar.h"
#include "Panes/PaneFunctions.h"
#include "PlatformOs/TextCodec.h"

#include <QCloseEvent>
#include <QPointer>

#include <log4cplus/logger.h>
#include <log4cplus/loggingmacros.h>

#include <atomic>

namespace {

log4cplus::Logger Logger()
{
    return log4cplus::Logger::getInstance("caption.panels");
}

// One counter for every host frame of the process: pane ids never repeat within a run.
std::atomic<unsigned int> g_nextPaneId{kFirstPanelPaneId};

}  // namespace

CDCBaseOutFrame::CDCBaseOutFrame(QWidget* parent) : QMainWindow(parent) {}

CDCBaseOutFrame::~CDCBaseOutFrame() = default;

// ---- Texts -----------------------------------------------------------------------------------------

QString CDCBaseOutFrame::LoadStringW(unsigned int id) const
{
    // The language table wins whenever one is set; an id it lacks is not looked up again in the
    // own table. With neither table the text is empty.
    const platform::Lexicon* table = m_hLanguage ? m_hLanguage.get() : m_ownTable.get();
    if (table == nullptr)
        return QString();
    QString text = table->Text(id);
    if (text.size() > kMaxPanelTextUnits)
        text.truncate(kMaxPanelTextUnits);
    return text;
}

void CDCBaseOutFrame::SetLanguageTable(std::shared_ptr<const platform::Lexicon> table)
{
    m_hLanguage = std::move(table);
}

void CDCBaseOutFrame::SetOwnStringTable(std::shared_ptr<const platform::Lexicon> table)
{
    m_ownTable = std::move(table);
}

// ---- Panels and panes ------------------------------------------------------------------------------

CDCBaseInFrame* CDCBaseOutFrame::GetPlugFromName(const QString&)
{
    return nullptr;
}

unsigned int CDCBaseOutFrame::PeekNextPaneId()
{
    // Reading does not reserve the id: the next uiCreateWnd on any host frame takes it.
    return g_nextPaneId.load();
}

CUIDockingTabBar* CDCBaseOutFrame::GetBar(int index) const
{
    return index >= 0 && index < m_nBarCount ? m_pBars[static_cast<std::size_t>(index)] : nullptr;
}

CUIDockingTabBar* CDCBaseOutFrame::uiCreateWnd(const QString& title, long style, std::uint32_t tabbedStyle)
{
    // The id is taken before any check, so a failed attempt uses one up and leaves a gap in the
    // numbers.
    const unsigned int id = g_nextPaneId.fetch_add(1);
    if (m_nBarCount >= kMaxPanelBars) {
        LOG4CPLUS_ERROR(Logger(), "no room for pane \"" << title.toStdString() << "\" (id " << id << "): "
                                                        << kMaxPanelBars << " panes exist; the panel has no pane");
        return nullptr;
    }
    // Held by unique_ptr until docking succeeds, so the failure return below deletes the half-made
    // pane.
    auto pane = std::make_unique<CUIDockingTabBar>();
    // Layouts are saved by pane name: a panel's pane is named after the panel, not after an id that
    // shifts when another panel is missing.
    QString name = m_strCreatingPanel.isEmpty() ? QStringLiteral("Pane_%1").arg(id)
                                                : QStringLiteral("Pane_%1").arg(m_strCreatingPanel.section(u'.', 0, 0));
    // QMainWindow saves and restores docks by object name, so names must differ. A panel
    // "Drawdeck.dll" gets Pane_Drawdeck; if it makes a second pane with id 12, that one becomes
    // Pane_Drawdeck_12. The search runs before the new pane has a parent, so it cannot find
    // itself.
    if (findChild<QDockWidget*>(name, Qt::FindDirectChildrenOnly) != nullptr)
        name += QStringLiteral("_%1").arg(id);
    pane->setObjectName(name);
    if (!bcgCreateDockBar(pane.get(), id, title, this, nullptr, nullptr, 0, style, tabbedStyle, 1)) {
        LOG4CPLUS_ERROR(Logger(), "pane \"" << title.toStdString() << "\" (id " << id << ") cannot be created");
        return nullptr;
    }
    CUIDockingTabBar* created = pane.release();  // a child of this window from here on
    m_pBars[static_cast<std::size_t>(m_nBarCount++)] = created;
    return created;
}

// ---- Window life -----------------------------------------------------------------------------------

int CDCBaseOutFrame::Initial()
{
    // The title is read once: a table set after this call does not change the window until Initial
    // runs again.
    m_strWindowTitle = LoadStringW(1000);
    setWindowTitle(m_strWindowTitle);
    return 1;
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

// ---- Settings of the run ---------------------------------------------------------------------------

void CDCBaseOutFrame::GetScreenWH(int& width, int& height) const
{
    width = m_nPageWidth;
    height = m_nPageHeight;
}

void CDCBaseOutFrame::GetScreenHW(SCREEN_FORFAT format, int& width, int& height) const
{
    // Width comes first in the outputs despite the order in the name. The answer is for the format
    // passed in, not the current one, and an unknown format leaves the caller's values as they
    // were.
    PageSizeOfFormat(format, width, height);
}

std::string CDCBaseOutFrame::WideStr2string(const char16_t* text, int length)
{
    if (text == nullptr)
        return std::string();
    // A negative length reads up to the terminator; otherwise exactly that many units are taken
    // and no terminator is needed.
    const QString wide = length < 0 ? QString::fromUtf16(text) : QString::fromUtf16(text, length);
    // Text that cannot be converted gives an empty string, the same result as empty input.
    return platform::ToAnsi(wide).value_or(std::string());
}

// ---- Virtual operations ----------------------------------------------------------------------------

void CDCBaseOutFrame::SetStyleColor(std::uint32_t, std::uint32_t) {}
short CDCBaseOutFrame::UnLoad()
{
    return 0;
}
void CDCBaseOutFrame::SetSelectEditInframeWnd(CDCBaseInFrame*) {}
short CDCBaseOutFrame::SendMsg(short, long)
{
    return 0;
}
// From here to DeleteSelectTreeviewNode the setters discard their argument, so a panel may call
// any of them on a host that overrides only a few.
void CDCBaseOutFrame::SetObjX(int) {}
void CDCBaseOutFrame::SetObjY(int) {}
void CDCBaseOutFrame::SetObjRectW(int) {}
void CDCBaseOutFrame::SetObjRectH(int) {}
void CDCBaseOutFrame::SetObjRectPellet(int) {}
void CDCBaseOutFrame::SetObjVisible(bool) {}
void CDCBaseOutFrame::SetObjLocked(bool) {}
void CDCBaseOutFrame::SetObjOutput(bool) {}
void CDCBaseOutFrame::SetObjTimes(int) {}
void CDCBaseOutFrame::SetObjControlTime(Obj_TimeControl&) {}
void CDCBaseOutFrame::SetObjTimeFmt(Time_Format) {}
void CDCBaseOutFrame::SetObjTimeShowFmt(Time_Show_Format) {}
void CDCBaseOutFrame::SetObjTextFlyDir(Text_Fly_Direction) {}
void CDCBaseOutFrame::SetObjSpeed(unsigned int) {}
void CDCBaseOutFrame::SetObjTextDir(Text_Line_Dir) {}
void CDCBaseOutFrame::SetTextObjFontStyle(const char16_t*) {}
void CDCBaseOutFrame::SetTextObjCharW(long) {}
void CDCBaseOutFrame::SetTextObjCharH(long) {}
void CDCBaseOutFrame::SetTextObjCharSpace(long) {}
void CDCBaseOutFrame::SetTextObjLineSpace(long) {}
void CDCBaseOutFrame::SetTextObjColor(std::uint32_t) {}
void CDCBaseOutFrame::SetTextObjAlpha(unsigned int) {}
void CDCBaseOutFrame::SetTextObjEdgeRectColor(std::uint32_t) {}
void CDCBaseOutFrame::SetTextObjEdgeRectThickness(unsigned int) {}
void CDCBaseOutFrame::SetTextObjEdgeRectAlpha(unsigned int) {}
void CDCBaseOutFrame::SetTextObjBkgColor(std::uint32_t) {}
void CDCBaseOutFrame::SetTextObjBkgAlpha(unsigned int) {}
void CDCBaseOutFrame::SetTextObjTFormat(std::uint32_t) {}
void CDCBaseOutFrame::SetTextObjLeftPadding(int) {}
void CDCBaseOutFrame::SetTextObjTopPadding(int) {}
void CDCBaseOutFrame::SetTextObjBkWidth(int) {}
void CDCBaseOutFrame::SetTextObjBkHeight(int) {}
void CDCBaseOutFrame::SetTextObjAlignType(Text_Align_type) {}
void CDCBaseOutFrame::SetPageName(const char16_t*) {}
void CDCBaseOutFrame::SetPageTempleteName(const char16_t*) {}
void CDCBaseOutFrame::SetPageCreatorName(const char16_t*) {}
void CDCBaseOutFrame::SetPageScrResl(ScreenResolution) {}
void CDCBaseOutFrame::SetPageMaxWidth(std::uint32_t) {}
void CDCBaseOutFrame::SetPageMaxHeight(std::uint32_t) {}
void CDCBaseOutFrame::SetPageExplain(const char16_t*) {}
void CDCBaseOutFrame::SetSelectTreeviewNode(CgObjInfo&) {}
void CDCBaseOutFrame::DeleteSelectTreeviewNode(CgObjInfo&) {}

void CDCBaseOutFrame::SetVideoSolutionType(SCREEN_FORFAT format)
{
    m_eScreenFmt = format;
    // A format outside the table is stored while the size stays: after 3 (1920 x 1080), setting 9
    // keeps 1920 x 1080 beside format 9.
    PageSizeOfFormat(format, m_nPageWidth, m_nPageHeight);
}

void CDCBaseOutFrame::SetStartTime(std::int64_t) {}
void CDCBaseOutFrame::SetEndTime(std::int64_t) {}
void CDCBaseOutFrame::SetCgFilesPath(const QString&) {}
void CDCBaseOutFrame::SetMaterialPath(const QString&) {}

long CDCBaseOutFrame::OnMessageBox(const QString&, const QString&, unsigned int)
{
    // 1 is IDOK: the base shows no box and answers as if it had been confirmed.
    return 1;
}

// ---- Requests --------------------------------------------------------------------------------------

long CDCBaseOutFrame::OnOpenFileRequest(const QString&)
{
    return 0;
}

void CDCBaseOutFrame::PostOpenFileRequest(const QString& path)
{
    // The path is copied into the call: the sender's buffer may be gone when the loop serves it.
    QMetaObject::invokeMethod(this, [self = QPointer<CDCBaseOutFrame>(this), path] {
        // self turns null when the window is destroyed before the loop gets to the call; the
        // request is then dropped.
        if (self)
            self->OnOpenFileRequest(path);
    }, Qt::QueuedConnection);
}

long CDCBaseOutFrame::OnInsertImageRequest(const QString&, int, int)
{
    return 0;
}

bool CDCBaseOutFrame::PostInsertImageRequest(const QString& path, int x, int y)
{
    // CgDropInfo holds 260 units with the terminator, so a path of 259 passes and one of 260 is
    // refused. Checking here lets the caller learn it at once, before anything is queued.
    if (path.size() >= kDropPathUnits) {
        LOG4CPLUS_WARN(Logger(), "picture not inserted: its path has " << path.size() << " characters, more than "
                                                                      << (kDropPathUnits - 1) << ": " << path.toStdString());
        return false;
    }
    QMetaObject::invokeMethod(this, [self = QPointer<CDCBaseOutFrame>(this), path, x, y] {
        if (self)
            self->OnInsertImageRequest(path, x, y);
    }, Qt::QueuedConnection);
    // True means queued, not inserted: the result of OnInsertImageRequest is not passed back.
    return true;
}
