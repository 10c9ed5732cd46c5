/*
 * Drives the copy panel: one button starts or stops copying to up to two playout servers, another
 * runs a check. OnInitialUpdate reads the server switches from the frame, so m_pFrame has to be
 * set before it; it builds a controller with its own engine for each enabled server and ties it to
 * a result label and grid. Progress and results come back with their controller and a generation
 * number, and are shown only if both still match. m_bIdle decides what the start button does next.
 */
#include "Dupliq/panel/DupliqView.h"

#include "Dupliq/copy/CLogicalCopy.h"
#include "Dupliq/panel/CDupliqGrid.h"
#include "Dupliq/panel/CDupliqUi.h"
#include "Dupliq/panel/DupliqRules.h"

#include "Corestead/frame/CDCBaseOutFrame.h"
#include "Corestead/playlist/PlayoutMessages.h"

#include <QLabel>
#include <QPushButton>

DupliqView::DupliqView(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("DupliqView"));
    const dupliq::TextLoader none;
    m_start = new QPushButton(this);
    m_start->setObjectName(QStringLiteral("1047"));
    m_check = new QPushButton(this);
    m_check->setObjectName(QStringLiteral("1049"));
    m_remove = new QPushButton(this);
    m_remove->setObjectName(QStringLiteral("1080"));
    m_remove->hide();
    m_line1 = new dupliq::CLineStatic(this);
    m_line2 = new dupliq::CLineStatic(this);
    m_caption1 = new QLabel(this);
    m_caption2 = new QLabel(this);
    m_result1 = new QLabel(this);
    m_result1->setObjectName(QStringLiteral("1053"));
    m_result2 = new QLabel(this);
    m_result2->setObjectName(QStringLiteral("1065"));
    for (QWidget* w : std::initializer_list<QWidget*>{m_line1, m_line2, m_caption1, m_caption2, m_result1, m_result2})
        w->hide();
    connect(m_start, &QPushButton::clicked, this, [this] { OnStart(); });
    connect(m_check, &QPushButton::clicked, this, [this] { OnCheck(); });
}

DupliqView::~DupliqView()
{
    // Runs while the labels and grids bound to the controllers still exist; QWidget deletes its
    // children only after this body and the members are gone.
    Shutdown();
}

QString DupliqView::Text(unsigned int id) const
{
    return m_pFrame != nullptr ? m_pFrame->LoadStringW(id) : QString();
}

void DupliqView::OnInitialUpdate()
{
    if (m_pFrame == nullptr)
        return;
    const dupliq::TextLoader load = [this](unsigned int id) { return Text(id); };
    m_grid1 = new CDupliqGrid(load, this);
    m_grid1->setObjectName(QStringLiteral("DupliqGrid1"));
    m_grid2 = new CDupliqGrid(load, this);
    m_grid2->setObjectName(QStringLiteral("DupliqGrid2"));
    m_grid1->setPalette(m_pFrame->m_gridColors);
    m_grid2->setPalette(m_pFrame->m_gridColors);
    m_grid1->hide();
    m_grid2->hide();
    m_start->setText(Text(13001));
    m_check->setText(Text(13003));
    m_caption1->setText(Text(13004));
    m_caption2->setText(Text(13010));
    m_remove->setText(Text(13023));
    m_remove->hide();

    QString host1, host2;
    {
        // The flags and addresses are copied under one lock so that they belong together; the
        // engines are built after it is released.
        std::lock_guard lock(m_pFrame->m_csConfig);
        m_bServer1 = m_pFrame->m_bIfCopyToServer1 != 0;
        m_bServer2 = m_pFrame->m_bIfCopyToServer2 != 0;
        host1 = QString::fromStdString(m_pFrame->m_strPlayServer1Ip);
        host2 = QString::fromStdString(m_pFrame->m_strPlayServer2Ip);
    }
    const EngineFactory make = m_engineFactory ? m_engineFactory : [](CDCBaseOutFrame* frame, const QString& host) {
        return std::unique_ptr<ILogicalCopy>(std::make_unique<CLogicalCopy>(frame, host));
    };
    // A controller that already exists is kept. A disabled server leaves the pointer null, which
    // is why the loops over both controllers test for it.
    if (m_bServer1 && !m_ctrl1) {
        m_ctrl1 = std::make_unique<CDupliqUi>(this, m_pFrame, host1, make(m_pFrame, host1));
        m_ctrl1->Bind(m_result1, m_grid1);
    }
    if (m_bServer2 && !m_ctrl2) {
        m_ctrl2 = std::make_unique<CDupliqUi>(this, m_pFrame, host2, make(m_pFrame, host2));
        m_ctrl2->Bind(m_result2, m_grid2);
    }
    m_deleter = std::make_unique<CExpiredFileDeleter>(m_deleterSeams);
    m_deleter->Start(m_pFrame, m_bServer1, m_bServer2);

    const dupliq::DupliqLayout layout = dupliq::ComputeDupliqLayout(m_bServer1, m_bServer2);
    m_start->setGeometry(layout.start);
    m_check->setGeometry(layout.check);
    m_remove->setGeometry(layout.remove);
    const auto place = [](QWidget* w, const QRect& r, bool shown) {
        w->setGeometry(r);
        w->setVisible(shown);
    };
    place(m_line1, layout.line1, layout.server1);
    place(m_caption1, layout.caption1, layout.server1);
    place(m_result1, layout.result1, layout.server1);
    place(m_grid1, layout.grid1, layout.server1);
    place(m_line2, layout.line2, layout.server2);
    place(m_caption2, layout.caption2, layout.server2);
    place(m_result2, layout.result2, layout.server2);
    place(m_grid2, layout.grid2, layout.server2);
    QFont font(QStringLiteral("Microsoft YaHei"));
    font.setPixelSize(18);
    setFont(font);
}

int DupliqView::SetListPath(const QString& path)
{
    // A refused path is not passed on, so the controllers keep the one they had.
    if (dupliq::CheckListPath(path) != 0)
        return 2;
    for (CDupliqUi* c : {m_ctrl1.get(), m_ctrl2.get()})
        if (c != nullptr)
            c->SetListPath(path);
    return 0;
}

void DupliqView::ClearDisplays()
{
    for (CDupliqUi* c : {m_ctrl1.get(), m_ctrl2.get()})
        if (c != nullptr)
            c->ClearDisplay();
}

QString DupliqView::FetchListPath()
{
    QString path;
    // The receiver fills the local string through the pointer, so it has to answer before SendMsg
    // returns. Without an answer the path stays empty, and SetListPath refuses that with 2.
    if (m_pFrame != nullptr)
        m_pFrame->SendMsg(kCuefolioSysName, DUPLIQ_GET_LIST_PATH, reinterpret_cast<long>(&path), 0);
    return path;
}

void DupliqView::OnStart()
{
    // While a copy runs the same button means Stop: the controllers are stopped and nothing new
    // starts until the next press.
    if (!m_bIdle) {
        m_start->setText(Text(13001));
        for (CDupliqUi* c : {m_ctrl1.get(), m_ctrl2.get()})
            if (c != nullptr)
                c->Stop();
        m_bIdle = true;
        return;
    }
    ClearDisplays();
    SetListPath(FetchListPath());
    // A missing controller has started nothing: with no server copying the button stays on Start.
    const int r1 = m_ctrl1 ? m_ctrl1->Start() : -1;
    const int r2 = m_ctrl2 ? m_ctrl2->Start() : -1;
    // One accepted start is enough: with results 0 and 7 the button turns to its running text for
    // the server that is copying.
    if (r1 == 0 || r2 == 0) {
        m_start->setText(Text(13002));
        m_bIdle = false;
    }
}

void DupliqView::OnCheck()
{
    // Going idle here makes the next press of the start button begin a copy instead of stopping
    // one.
    m_bIdle = true;
    m_start->setText(Text(13001));
    ClearDisplays();
    SetListPath(FetchListPath());
    for (CDupliqUi* c : {m_ctrl1.get(), m_ctrl2.get()})
        if (c != nullptr)
            c->Check();
}

bool DupliqView::IsMine(const CDupliqUi* controller) const
{
    // The null test matters because a disabled server's pointer is null as well and would
    // otherwise match. The pointer is only compared here, so callers ask this before they call
    // anything on it.
    return controller != nullptr && (controller == m_ctrl1.get() || controller == m_ctrl2.get());
}

void DupliqView::OnCopyProgress(CDupliqUi* controller, const CopyProgressInfo& info, int generation)
{
    if (IsMine(controller) && generation == controller->Generation())
        controller->ShowProgress(info);
}

void DupliqView::OnCopyResult(CDupliqUi* controller, int code, int generation)
{
    // A result queued under generation 3 is dropped once the controller is at 4, so it can't
    // replace newer output or reset the button.
    if (!IsMine(controller) || generation != controller->Generation())
        return;
    controller->ShowResult(code);
    UpdateIdle();
}

void DupliqView::UpdateIdle()
{
    if (m_bIdle)
        return;
    // With two servers, the first to finish leaves the button as it is while the other is still
    // copying.
    for (CDupliqUi* c : {m_ctrl1.get(), m_ctrl2.get()})
        if (c != nullptr && c->IsCopying())
            return;
    m_bIdle = true;
    m_start->setText(Text(13001));
}

void DupliqView::Shutdown()
{
    for (CDupliqUi* c : {m_ctrl1.get(), m_ctrl2.get()})
        if (c != nullptr)
            c->Shutdown();
    m_deleter.reset();
}
