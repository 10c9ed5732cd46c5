/*
 * Hosts the caption panel: a list of layer rows beside one shared area where the dialog of the
 * current row is visible. The constructor and SetHostFrame fill a services struct, and
 * OnInitialUpdate builds the dialogs from it through a factory, then gives them texts, settings
 * and a place. Later calls, such as a countdown or a program name, go to the dialog of the layer
 * concerned, while caption files go straight to the render link. A layer without a dialog is
 * skipped.
 */
#include "Capsway/view/CCapswayView.h"

#include "Capsway/link/CCgRenderLink.h"
#include "Capsway/settings/HostFrameSettingsStore.h"
#include "Corestead/frame/CDCBaseOutFrame.h"
#include "Glyphhost/CgCommandPack.h"

#include <QListWidget>
#include <QResizeEvent>

using namespace capsway;

namespace {

// The order in which the dialogs are placed and moved.
constexpr std::array<CaptionLayer, kCaptionLayerCount> kPlacementOrder{
    CaptionLayer::StationLogo, CaptionLayer::CornerLogo1, CaptionLayer::CornerLogo2, CaptionLayer::CountDown,
    CaptionLayer::Clock,       CaptionLayer::StaticText,  CaptionLayer::Crawl1,      CaptionLayer::Crawl2,
    CaptionLayer::Roll1,       CaptionLayer::Roll2};

// Set-up order of the dialogs' texts.
constexpr std::array<CaptionLayer, kCaptionLayerCount> kTextOrder{
    CaptionLayer::StationLogo, CaptionLayer::Clock,  CaptionLayer::CornerLogo1, CaptionLayer::CornerLogo2,
    CaptionLayer::StaticText,  CaptionLayer::Crawl1, CaptionLayer::Crawl2,      CaptionLayer::Roll1,
    CaptionLayer::Roll2,       CaptionLayer::CountDown};

}  // namespace


CCapswayView::CCapswayView(QWidget* parent) : CCapswayView(Deps{}, parent) {}

CCapswayView::CCapswayView(Deps deps, QWidget* parent)
    : QWidget(parent), m_link(deps.link ? std::move(deps.link) : std::make_unique<CCgRenderLink>()),
      m_factory(deps.dialogs ? std::move(deps.dialogs) : CapswayDialogFactory(&MakeCapswayLayerDialog)),
      m_log(std::move(deps.log))
{
    setObjectName(QStringLiteral("CCapswayView"));
    // The services hold plain pointers into this view, and some pages keep a reference to
    // m_services itself, so both must outlive the pages.
    m_services.link = m_link.get();
    m_services.settings = &m_settingsIo;
    m_services.loadString = [this](unsigned id) { return LoadLangString(id); };
    m_wndLayerList = new QListWidget(this);
    m_wndLayerList->setObjectName(QStringLiteral("CapswayLayerList"));
    m_wndLayerList->setUniformItemSizes(true);
    m_wndLayerList->setGeometry(kListArea.adjusted(5, 130, -5, -100));
    connect(m_wndLayerList, &QListWidget::currentRowChanged, this, [this](int row) { OnSelchangeLayerList(row); });
}

CCapswayView::~CCapswayView() = default;

void CCapswayView::Log(const QString& text) const
{
    if (m_log)
        m_log(text);
}

// Call this before OnInitialUpdate: the pages copy the notice and message callbacks, and the
// countdown page the host pointer, while they are being built, so values set later do not reach
// them.
void CCapswayView::SetHostFrame(CDCBaseOutFrame* host)
{
    m_pHostFrame = host;
    m_services.host = host;
    m_link->SetHostFrame(host);
    if (host == nullptr)
        return;
    // A logger given through Deps takes precedence over the host's log.
    if (!m_log)
        m_log = [host](const QString& text) { host->LogWriteInfoW(1, QStringLiteral("Capsway.dll"), text); };
    m_services.notice = [host](const QString& text) { host->WriteTheNotifyinfo(text); };
    m_services.message = [host](const QString& caption, const QString& text) { host->OnMessageBox(caption, text, 0); };
    m_ownStore = std::make_unique<HostFrameSettingsStore>(*host);
    m_settingsIo.SetStore(m_ownStore.get());
}

void CCapswayView::SetSettingsStore(ILayerSettingsStore* store)
{
    // The caller keeps ownership. SetHostFrame installs its own store in the same place, so a
    // store set here has to come after it to stay in use.
    m_settingsIo.SetStore(store);
}

void CCapswayView::SetServerAddress(const QString& address, int port1, int port2)
{
    m_link->SetServerAddress(address, port1, port2);
}

QString CCapswayView::LoadLangString(unsigned id) const
{
    return m_pHostFrame ? m_pHostFrame->LoadStringW(id) : QString();
}

// Runs once. The dialogs have to exist first, because the grid, text and settings steps each walk
// over them and silently skip empty slots.
void CCapswayView::OnInitialUpdate()
{
    if (m_initialised)
        return;
    m_initialised = true;
    CreateLayerDialogs();
    SetupContentGrids();
    SetLangTexts();
    LoadLayerSettings();
    Layout();
}

void CCapswayView::CreateLayerDialogs()
{
    static constexpr std::array<CaptionLayer, kCaptionLayerCount> kCreationOrder{
        CaptionLayer::StationLogo, CaptionLayer::CornerLogo1, CaptionLayer::CornerLogo2, CaptionLayer::Clock,
        CaptionLayer::StaticText,  CaptionLayer::Crawl1,      CaptionLayer::Crawl2,      CaptionLayer::Roll1,
        CaptionLayer::Roll2,       CaptionLayer::CountDown};
    for (CaptionLayer layer : kCreationOrder) {
        auto& slot = m_dialogs[std::size_t(layer)];
        // Slots are indexed by layer value, so the creation order does not affect lookup. The
        // explicit hide() is needed because Qt would otherwise show every page together with the
        // view, all stacked in one area.
        slot = m_factory ? m_factory(layer, m_services, this) : nullptr;
        if (slot && slot->Widget())
            slot->Widget()->hide();
    }
    // No row selected until the operator picks one; the station logo's page shows meanwhile.
    m_nCurLayer = 0;
    ShowLayerDialog(0, true);
    for (CaptionLayer layer : kPlacementOrder)
        if (QWidget* widget = LayerDialog(layer))
            widget->setGeometry(kDialogArea);
}

void CCapswayView::SetupContentGrids()
{
    if (m_pHostFrame == nullptr && !m_settingsIo.HasStore())
        return;
    for (CaptionLayer layer : {CaptionLayer::Crawl1, CaptionLayer::Crawl2, CaptionLayer::Roll1, CaptionLayer::Roll2,
                               CaptionLayer::CornerLogo1, CaptionLayer::CornerLogo2})
        if (auto* dialog = Dialog(layer))
            dialog->SetupContentGrid();
}

void CCapswayView::SetLangTexts()
{
    // Clearing the list and resetting its row would emit currentRowChanged and move m_nCurLayer,
    // so the signals stay blocked until the texts are set.
    const QSignalBlocker block(m_wndLayerList);
    m_wndLayerList->clear();
    for (unsigned id : kLayerRowTextIds) {
        // Giving the list to the constructor appends the item. Its row number is therefore its
        // position in kLayerRowTextIds, which must follow the CaptionLayer values because
        // LayerForRow casts the row to a layer.
        auto* item = new QListWidgetItem(LoadLangString(id), m_wndLayerList);
        item->setSizeHint(QSize(0, kLayerRowHeight));
    }
    m_wndLayerList->setCurrentRow(-1);
    for (CaptionLayer layer : kTextOrder)
        if (auto* dialog = Dialog(layer))
            dialog->SetLangTexts();
}

void CCapswayView::LoadLayerSettings()
{
    m_settingsIo.LoadLayerSettings(m_settings);
    for (auto& dialog : m_dialogs)
        if (dialog)
            dialog->LoadSettings(m_settings);
}

ICapswayLayerDialog* CCapswayView::Dialog(CaptionLayer layer) const
{
    return m_dialogs[std::size_t(layer)].get();
}

QWidget* CCapswayView::LayerDialog(CaptionLayer layer) const
{
    auto* dialog = Dialog(layer);
    return dialog ? dialog->Widget() : nullptr;
}

void CCapswayView::ShowLayerDialog(int row, bool show)
{
    if (QWidget* widget = LayerDialog(LayerForRow(row)))
        widget->setVisible(show);
}

void CCapswayView::OnSelchangeLayerList(int row)
{
    // Hide first, then show: two rows can stand for the same layer. With m_nCurLayer at 0 and row
    // 0 picked, or with row -1, which also maps to the station logo, the reverse order would leave
    // the area blank.
    ShowLayerDialog(m_nCurLayer, false);
    ShowLayerDialog(row, true);
    m_nCurLayer = row;
}

void CCapswayView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    Layout();
}

void CCapswayView::Layout()
{
    const CapswayLayout layout = ComputeLayout(rect(), kListArea, kDialogArea);
    // Leaves 130 pixels free above the list; the intersection keeps it inside its column when that
    // column is shorter than this.
    m_wndLayerList->setGeometry(layout.list.adjusted(5, 130, -5, 0).intersected(layout.list));
    for (CaptionLayer layer : kPlacementOrder)
        if (QWidget* widget = LayerDialog(layer))
            widget->setGeometry(layout.dialogs);
}

int CCapswayView::StartRenderLink()
{
    if (!m_link)
        return 0;
    if (m_bLinkStarted)
        return 1;
    // A failed start leaves the flag false, so the next call tries again, while a call on a
    // running link just returns 1.
    m_bLinkStarted = m_link->Start() != 0;
    return m_bLinkStarted ? 1 : 0;
}

void CCapswayView::SetVideoMode(int videoChannel, int cardNumber)
{
    m_link->SetVideoMode(videoChannel, cardNumber);
}

void CCapswayView::UpdateAllLayers()
{
    // Crawl 2 and the rolls go on air only when the operator applies them.
    if (auto* d = Dialog(CaptionLayer::StationLogo))
        d->UpdateLogo();
    if (auto* d = Dialog(CaptionLayer::Clock)) {
        d->UpdateLogo();
        d->SetMode(d->Mode());
    }
    for (CaptionLayer layer :
         {CaptionLayer::CornerLogo1, CaptionLayer::CornerLogo2, CaptionLayer::StaticText, CaptionLayer::Crawl1,
          CaptionLayer::CountDown})
        if (auto* d = Dialog(layer))
            d->UpdateLogo();
}

void CCapswayView::Shutdown()
{
    // The stop command has to go out while the link still runs, and the clock, which holds the
    // same link, stops its timers before the link ends. Resetting the flag lets StartRenderLink
    // start it again.
    m_link->SendStop();
    if (auto* clock = Dialog(CaptionLayer::Clock))
        clock->StopTimers();
    m_link->Stop();
    m_bLinkStarted = false;
    Log(QStringLiteral("Exit success"));
}

void CCapswayView::OnProgramName(const CapswayText& text)
{
    // text.cut is not looked at here: a shortened name is still shown, whereas OpenCaptionFile
    // refuses a shortened path.
    if (auto* d = Dialog(CaptionLayer::StaticText))
        d->SetProgramName(glyphhost::ReadAnsiField(std::span(reinterpret_cast<const std::uint8_t*>(text.bytes.data()),
                                                             text.bytes.size())));
}

void CCapswayView::OnOpenCgFile(const CapswayText& path)
{
    OpenCaptionFile(
        glyphhost::ReadAnsiField(std::span(reinterpret_cast<const std::uint8_t*>(path.bytes.data()), path.bytes.size())),
        path.cut);
}

bool CCapswayView::OpenCaptionFile(const QString& path, bool cut)
{
    if (path.isEmpty())
        return false;
    // A cut path names another file, or none: refused rather than opened.
    if (cut || !m_link->SetPackagePath(path)) {
        Log(QStringLiteral("字幕包路径超出 259 字节，不打开：") + path);
        return false;
    }
    // The command carries no path, so SetPackagePath must have succeeded before it is sent. True
    // means that the command was sent, not that the file was opened.
    m_link->SendCommand(kCmdOpenCgFile);
    return true;
}

void CCapswayView::OnClearCgFile()
{
    ClearCaptionFile();
}

void CCapswayView::ClearCaptionFile()
{
    m_link->SendCommand(kCmdClearCgFile);
}

void CCapswayView::OnCountDown(long seconds, long start)
{
    // Seconds count only for a start: (90, 1) becomes (true, 90), while (90, 0) becomes (false,
    // 0).
    if (auto* d = Dialog(CaptionLayer::CountDown))
        d->UpdateCountDown(start != 0, start != 0 ? int(seconds) : 0);
}
