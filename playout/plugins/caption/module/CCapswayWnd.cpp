/*
 * Brings the caption panel to life inside the host frame and takes it down again. Load runs one
 * fixed sequence: pane and tab, service, host and address, the panel's initial update, link, video
 * mode, first push of the layers, and last the message router. The service starter and the link
 * get the same resolved ports. UnLoad works from the other end and stops the router before it
 * shuts the panel.
 */
#include "CCapswayWnd.h"

#include "Capsway/link/CCgRenderLink.h"
#include "Capsway/link/CCgServiceStarter.h"
#include "Capsway/view/CCapswayView.h"

#include "Corestead/frame/CDCBaseOutFrame.h"
#include "Corestead/frame/CUIDockingTabBar.h"
#include "Corestead/frame/CUITabWnd.h"

#include <QElapsedTimer>

#include <dlfcn.h>

namespace {

const QString kTag = QStringLiteral("Capsway.dll初始化");

// The plug-in library's own file.
QString PlugInFile()
{
    // dladdr looks up the module that holds this function's own address, so the result is the
    // plug-in library and not the host program; the service program's path is derived from it.
    Dl_info info{};
    if (::dladdr(reinterpret_cast<const void*>(&PlugInFile), &info) == 0 || info.dli_fname == nullptr)
        return QString();
    return QString::fromLocal8Bit(info.dli_fname);
}

}  // namespace

AIRVANE_IMPLEMENT_DYNCREATE(CCapswayWnd, CDCBaseInFrame)

CCapswayWnd::CCapswayWnd() = default;

CCapswayWnd::~CCapswayWnd()
{
    m_router.SetTarget(nullptr, nullptr);
}

short CCapswayWnd::Load(CDCBaseOutFrame* host)
{
    // A null host builds nothing and returns the same 0 as a full load; m_pView stays null, which
    // UnLoad checks.
    if (host == nullptr)
        return 0;
    QElapsedTimer loadTime;
    loadTime.start();
    CDCBaseInFrame::Load(host);

    // 1-2: the pane and the panel as its tab "信息".
    m_pDockTabBar = host->uiCreateWnd(m_strCaption, 4096, 32);
    QTabWidget* tabs = m_pDockTabBar ? m_pDockTabBar->GetTabWnd() : nullptr;
    m_pView = new CCapswayView(tabs);
    if (auto* tabWnd = dynamic_cast<CUITabWnd*>(tabs))
        tabWnd->toAddTab(m_pView, QStringLiteral("信息"), static_cast<unsigned int>(-1), 1, 1);
    else if (tabs)
        tabs->addTab(m_pView, QStringLiteral("信息"));
    host->LogWriteInfoW(1, kTag, QStringLiteral("台标层加载成功"));

    // 3-4: the service beside the plug-in, started only where captions can go on air.
    const long port1 = host->GetLongValue(QStringLiteral("GlyphhostPort1"), QStringLiteral("value"));
    const long port2 = host->GetLongValue(QStringLiteral("GlyphhostPort2"), QStringLiteral("value"));
    capsway::CgServiceOptions options;
    options.program = capsway::ServiceProgramFor(PlugInFile());
    // A configured port of 0 or less falls back to the link's default.
    options.port1 = port1 > 0 ? int(port1) : CCgRenderLink::kDefaultPort1;
    options.port2 = port2 > 0 ? int(port2) : CCgRenderLink::kDefaultPort2;
    options.namePrefix = host->GetStringValue(QStringLiteral("GlyphhostNamePrefix"));
    host->LogWriteInfoW(1, QStringLiteral("Capsway.dll初始化_启动字幕服务"), options.program);
    // The callback keeps the bare host pointer, so the host must outlive m_service.
    m_service = std::make_unique<capsway::CCgServiceStarter>(
        options, [host](capsway::LinkLogLevel level, const QString& text) {
            if (level == capsway::LinkLogLevel::Error)
                host->LogWriteErrorW(1, kTag, text);
            else
                host->LogWriteInfoW(1, kTag, text);
        });
    const bool hasCard = host->m_hProgramChannel != nullptr;
    // Without a card m_serviceStartMs stays 0, and the rest of Load still builds the panel and
    // loads its settings.
    if (hasCard) {
        QElapsedTimer serviceTime;
        serviceTime.start();
        m_service->EnsureRunning();
        m_serviceStartMs = serviceTime.elapsed();
    }

    // 5-6: the host, its card, the service's address.
    m_pView->SetHostFrame(host);
    if (!hasCard)
        host->LogWriteErrorW(1, kTag, QStringLiteral("板卡句柄为空"));
    const QString address = host->GetStringValue(QStringLiteral("GlyphhostIpAddress")).left(255);
    const long videoChannel = host->GetLongValue(QStringLiteral("PlayoutVideoChannel1"), QStringLiteral("value"));
    const long cardNumber = host->GetLongValue(QStringLiteral("PlayoutCardNumber1"), QStringLiteral("value"));
    // These are the ports after the fallback above, not the raw configuration values, so the link
    // calls where the service was told to listen.
    m_pView->SetServerAddress(address, options.port1, options.port2);
    m_pView->Link().SetNamePrefix(m_service->Options().namePrefix.toStdString());
    m_pView->Link().SetServiceProcess(m_service.get());

    // 7: the panel's own start-up.
    m_pView->SetCgFolder(host->m_strCgDir);
    m_pView->OnInitialUpdate();

    // 8-10: the link, the canvas, the layers.
    host->LogWriteInfoW(1, QStringLiteral("Capsway.dll初始化界面"), address);
    m_pView->StartRenderLink();
    host->LogWriteInfoW(1, QStringLiteral("SetTCPMode "), QStringLiteral("设置台标层视频制式"));
    // The video mode needs a started link, while the layer push below runs either way.
    if (m_pView->IsLinkStarted())
        m_pView->SetVideoMode(int(videoChannel), int(cardNumber));
    m_pView->UpdateAllLayers();
    m_loadMs = loadTime.elapsed();
    // For the start-up benchmark, which reaches the panel by name only.
    m_pView->setProperty("capswayLoadMs", double(m_loadMs));
    m_pView->setProperty("capswayServiceStartMs", double(m_serviceStartMs));
    // The panel is passed twice: as the receiver of the messages and as the QObject whose thread
    // runs them.
    m_router.SetTarget(m_pView, m_pView);
    return 0;
}

short CCapswayWnd::UnLoad()
{
    // Routing stops first so that no new message is queued for a panel that is shutting down.
    m_router.SetTarget(nullptr, nullptr);
    if (m_pView)
        m_pView->Shutdown();
    // Signalled last, once the panel's Shutdown has returned.
    if (m_hExitEvent)
        m_hExitEvent->event.Set();
    return 0;
}

int CCapswayWnd::_DocProc(int id, long wParam, long lParam)
{
    return m_router.Route(id, wParam, lParam);
}

extern "C" __attribute__((visibility("default"))) const CRuntimeClass* GetPlugInRuntimeClass()
{
    return RUNTIME_CLASS(CCapswayWnd);
}

// Consumes nothing: Qt moves the focus within the layer dialogs itself.
extern "C" __attribute__((visibility("default"))) int DllPreTranslateMessage(QObject*, QEvent*)
{
    return 0;
}
