/*
 * Shows one capture input: the card delivers picture and level to two sink widgets, while a poller
 * thread supplies the texts below them. OnInitialUpdate, run after Attach, registers the sinks and
 * starts the poller, whose texts come back to the GUI thread as queued calls to ApplyTexts.
 * StopPreview undoes both, the poller first. The volume popup is built anew at each opening and
 * works on the view's m_channelIndex.
 */
#include "Peekfeed/CPeekfeedView.h"

#include "Peekfeed/PeekfeedRules.h"
#include "PeekCommon/CFrameSinkWidget.h"
#include "PeekCommon/CLevelSinkWidget.h"
#include "PeekCommon/PreviewRules.h"

#include "Corestead/frame/CDCBaseOutFrame.h"

#include <QAction>
#include <QFontMetrics>
#include <QLabel>
#include <QPixmap>
#include <QToolBar>

#include <log4cplus/logger.h>
#include <log4cplus/loggingmacros.h>

// Q_INIT_RESOURCE cannot be used inside a namespace, hence a function at global scope.
// OnInitialUpdate calls it before it loads the toolbar icon by resource path.
static void InitPeekCommonResources()
{
    Q_INIT_RESOURCE(PeekCommon);
}

AIRVANE_IMPLEMENT_DYNCREATE(CPeekfeedView, CRuntimeObject)

CPeekfeedView::CPeekfeedView()
{
    setObjectName(QStringLiteral("PeekfeedView"));
    m_video = new CFrameSinkWidget(this);
    m_video->setObjectName(QStringLiteral("3100"));
    m_level = new CLevelSinkWidget(this);
    m_level->setObjectName(QStringLiteral("3101"));
    // Even indexes hold the captions and odd ones the values beside them, so label 5 (object name
    // 3125) is the standard and label 4 its caption.
    for (int i = 0; i < 8; ++i) {
        m_labels[i] = new QLabel(this);
        m_labels[i]->setObjectName(QString::number(3120 + i));
    }
}

CPeekfeedView::~CPeekfeedView()
{
    // The sinks are child widgets that the QWidget base destroys later, so the card has to let go
    // of them here. The popup goes next, while the m_channelIndex it points to still exists.
    StopPreview();
    delete m_popup.data();
}

void CPeekfeedView::Attach(CDCBaseOutFrame* host, long pluginId)
{
    m_host = host;
    m_pluginId = pluginId;
}

void CPeekfeedView::OnInitialUpdate()
{
    InitPeekCommonResources();
    m_toolbar = new QToolBar(this);
    m_toolbar->setObjectName(QStringLiteral("3180"));
    m_toolbar->setMovable(false);
    m_toolbar->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    m_toolbar->setIconSize(QSize(45, 23));
    m_volume = m_toolbar->addAction(QIcon(QPixmap(QStringLiteral(":/preview/3170.png")).copy(0, 0, 45, 23)),
                                    m_host != nullptr ? m_host->LoadStringW(14001) : QString());
    m_volume->setObjectName(QStringLiteral("32770"));
    m_volume->setToolTip(QStringLiteral("音量"));
    connect(m_volume, &QAction::triggered, this, &CPeekfeedView::ToggleVolume);
    if (m_host != nullptr) {
        m_labels[0]->setText(m_host->LoadStringW(14002));
        m_labels[4]->setText(m_host->LoadStringW(14003));
        m_labels[2]->setText(m_host->LoadStringW(14004));
        m_labels[6]->setText(m_host->LoadStringW(14005));
    }
    m_index = peekfeed::CaptureIndex(m_pluginId);
    if (m_host != nullptr) {
        const int rc = m_host->m_card.SetCapturePreview(m_host->m_hProgramChannel, static_cast<unsigned>(m_index),
                                                        peek::MakePreviewRecord(m_video->Sink(), m_level->Sink(), false));
        // Set even when the card returned an error, so StopPreview sends the off record in that
        // case too.
        m_previewOn = true;
        if (rc != 0)
            LOG4CPLUS_WARN(log4cplus::Logger::getInstance("playout.peekfeed"),
                           "the card refused the preview of capture input " << m_index << " (" << rc << ")");
        QPointer<CPeekfeedView> self(this);
        // This callback runs on the poller thread, and labels may be touched only on the GUI
        // thread. The texts are captured by value because the poller's own copy ends with its loop
        // step.
        m_poller = std::make_unique<peekfeed::CStatusPoller>(*m_host, m_index, [self](const peekfeed::PollTexts& texts) {
            // Handed over without waiting; dropped if the view has gone meanwhile.
            if (CPeekfeedView* view = self.data())
                QMetaObject::invokeMethod(view, [view, texts] { view->ApplyTexts(texts); }, Qt::QueuedConnection);
        });
        m_poller->Start();
    }
    Layout();
}

// Stopping the poller joins its thread, so no pass uses the host after that. The join does not
// wait on a delivery, because deliveries are queued and not blocking. The flag is cleared before
// the card call, so a second run, such as the destructor's after UnLoad, returns early.
void CPeekfeedView::StopPreview()
{
    if (m_poller)
        m_poller->Stop();
    if (!m_previewOn || m_host == nullptr)
        return;
    m_previewOn = false;
    m_host->m_card.SetCapturePreview(m_host->m_hProgramChannel, static_cast<unsigned>(m_index), peek::PreviewOffRecord());
}

void CPeekfeedView::PollNow()
{
    if (m_poller)
        m_poller->Wake();
}

void CPeekfeedView::ApplyTexts(const peekfeed::PollTexts& texts)
{
    m_labels[1]->setText(texts.programme);  // every pass
    bool relayout = false;
    // Touches a label only when its text differs from the one last shown. Going from "PAL" to
    // "1920*1080i 50hz" sets the label and asks for a new layout; the same text on the next pass
    // does neither. The programme label has a fixed width and needs no layout.
    const auto apply = [&relayout](QLabel* label, QString& shown, const QString& text) {
        if (shown == text)
            return;
        shown = text;
        label->setText(text);
        relayout = true;
    };
    m_shown.programme = texts.programme;
    apply(m_labels[3], m_shown.status, texts.status);
    apply(m_labels[5], m_shown.standard, texts.standard);
    apply(m_labels[7], m_shown.source, texts.source);
    if (relayout)
        Layout();
}

void CPeekfeedView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    Layout();
}

// At 400 by 300 the video gets 350 by 246, the level bar starts at x 351, the labels sit at y 254
// and the toolbar at y 274. The std::max calls keep sizes from going negative in a tiny window. A
// resize can arrive before OnInitialUpdate, when there is no toolbar yet.
void CPeekfeedView::Layout()
{
    const int r = width(), b = height();
    m_video->setGeometry(0, 0, std::max(0, r - 50), std::max(0, b - 54));
    m_level->setGeometry(r - 49, 0, 49, std::max(0, b - 54));
    const int y = b - 46;
    int x = 0;
    const auto place = [&](int i, int gap, int w, int h = 20) {
        x += gap;
        m_labels[i]->setGeometry(x, y, w, h);
        x += w;
    };
    place(0, 0, 70);
    place(1, 2, 60);
    place(2, 0, 70);
    place(3, 2, 60);
    place(4, 0, 60);
    // The standard is as wide as its text plus 15, so a long one moves what follows.
    const QFontMetrics metrics(m_labels[5]->font());
    // Label 5 starts at x 326. With a text 30 pixels wide it takes 45, so label 6 starts at 371
    // and label 7 at 433.
    place(5, 2, metrics.horizontalAdvance(m_labels[5]->text()) + 15, metrics.height());
    place(6, 0, 60);
    place(7, 2, 60);
    if (m_toolbar != nullptr)
        m_toolbar->setGeometry(0, b - 26, r, 26);
}

void CPeekfeedView::ToggleVolume()
{
    m_popupShown = !m_popupShown;
    if (!m_popupShown) {
        if (m_popup != nullptr)
            m_popup->hide();
        return;
    }
    // A closed popup is only hidden, so the previous one is deleted here before a new one is made.
    // The chosen channel index survives because it lives in the view.
    delete m_popup.data();
    auto* popup = new CInputAudioSetDlg(m_host, &m_channelIndex, static_cast<unsigned>(m_index), this);
    m_popup = popup;
    connect(popup, &peek::CVolumePopup::inactive, this, &CPeekfeedView::OnPopupInactive);
    QRect anchor;
    if (QWidget* button = m_toolbar != nullptr ? m_toolbar->widgetForAction(m_volume) : nullptr)
        anchor = QRect(button->mapToGlobal(QPoint(0, 0)), button->size());
    popup->setGeometry(peek::PopupRect(popup->sizeHint(), anchor));
    popup->show();
}

void CPeekfeedView::OnPopupInactive()
{
    // Without this reset the next button press would take the hide branch and open nothing.
    m_popupShown = false;
    if (m_popup != nullptr && m_popup->isVisible())
        m_popup->hide();
}
