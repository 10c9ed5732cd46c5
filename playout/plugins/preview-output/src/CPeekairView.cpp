/*
 * Shows the channel's output as picture, level meter, slider and time texts, and turns buttons,
 * keys and slider drags into commands for the playlist. Attach supplies the host, then
 * OnInitialUpdate builds the controls and gives the card its picture and level targets;
 * StopPreview takes them back. Engine reports arrive as calls that change the play state, while
 * the commands first check m_commandAllowed, save for the emergency switch and the volume. Both
 * sides meet in m_playing, which decides whether the slider and the one-second steps may be used.
 * Positions are frame counts in the slider and packed time codes in messages.
 */
#include "Peekair/CPeekairView.h"

#include "Peekair/PeekairRules.h"
#include "PeekCommon/CAudioSetDlg.h"
#include "PeekCommon/CFrameSinkWidget.h"
#include "PeekCommon/CLevelSinkWidget.h"
#include "PeekCommon/PreviewRules.h"

#include "Corestead/frame/CDCBaseOutFrame.h"
#include "Corestead/playlist/BaseFrameMessages.h"
#include "Corestead/playlist/PlayoutMessages.h"
#include "Scrubline/CMyMediaSlider.h"
#include "Scrubline/CStaticText.h"

#include <QAction>
#include <QKeyEvent>
#include <QPixmap>
#include <QToolBar>
#include <QToolButton>

#include <log4cplus/logger.h>
#include <log4cplus/loggingmacros.h>

namespace {

log4cplus::Logger Logger()
{
    return log4cplus::Logger::getInstance("playout.peekair");
}

// Indexed alike with kTooltips, kCommandIds and m_actions: entry 2 is play/stop in all of them, so
// a new order has to be made in each.
constexpr unsigned kLabelIds[7] = {18001, 18002, 18003, 18004, 18005, 18006, 18007};
const char* const kTooltips[7] = {"第一帧", "上一秒", "播放-停止切换", "下一秒", "下一条", "紧急切换", "音量"};
constexpr int kPauseBoxCaption = 18009;
constexpr unsigned kOkCancel = 1;  // MB_OKCANCEL
constexpr long kOk = 1;            // IDOK

}  // namespace

// The strip's pictures live in the preview-common library (outside any namespace, as the macro needs).
static void InitPeekCommonResources()
{
    Q_INIT_RESOURCE(PeekCommon);
}

AIRVANE_IMPLEMENT_DYNCREATE(CPeekairView, CRuntimeObject)

CPeekairView::CPeekairView()
{
    setObjectName(QStringLiteral("PeekairView"));
    // The slider and toolbar are made only in OnInitialUpdate, so m_slider and m_toolbar are
    // tested for null where a call may come earlier.
    m_video = new CFrameSinkWidget(this);
    m_video->setObjectName(QStringLiteral("3008"));
    m_level = new CLevelSinkWidget(this);
    m_level->setObjectName(QStringLiteral("3007"));
    m_elapsed = new CStaticText(this);
    m_elapsed->setObjectName(QStringLiteral("3018"));
    m_length = new CStaticText(this);
    m_length->setObjectName(QStringLiteral("3019"));
}

CPeekairView::~CPeekairView()
{
    // The frame's UnLoad normally did this; when the view goes first, no message reaches it any more
    // and the card stops calling its targets before they are destroyed with it.
    if (m_gate)
        m_gate->Close();
    StopPreview();
    // The popup was given the address of m_channelIndex, so it goes while this view's members
    // still exist.
    delete m_popup.data();
}

void CPeekairView::Attach(CDCBaseOutFrame* host, const QString& caption,
                          std::shared_ptr<peek::ViewGate<CPeekairView>> gate)
{
    m_host = host;
    m_caption = caption;
    m_gate = std::move(gate);
}

void CPeekairView::OnInitialUpdate()
{
    int videoMode = 0;
    int runMode = 0;
    bool audioOutput = false;
    if (m_host != nullptr) {
        // Copies the settings under the host's lock and lets it go before the toolbar, slider and
        // card calls below.
        std::lock_guard lock(m_host->m_csConfig);
        videoMode = m_host->m_nVideoMode;
        runMode = m_host->m_nRunMode;
        audioOutput = m_host->m_bVirtualCard != 0 || m_host->m_bAudioCardOutputPlayout != 0;
    }
    // Slider positions and seeks count the channel's own frames.
    m_fps = peek::FramesPerSecond(videoMode);
    BuildToolBar();

    m_elapsed->SetFont(17, QStringLiteral("Arial"));
    m_elapsed->SetBackColor(0x464646);
    m_length->SetFont(17, QStringLiteral("Arial"));
    m_length->SetTextColor(0xC8C8C8);
    m_length->SetBackColor(0x464646);

    m_slider = new CMyMediaSlider(this);
    m_slider->CreateWnd(this, QRect(20, 40, 240, 20), 0);
    m_slider->DrawTextW(false);
    // Integer division: 400000 at 25 frames a second, 333333 at 30; m_fps must not be zero here.
    m_slider->SetZoom(10'000'000 / m_fps);
    m_slider->SetPlayPos(0);
    m_slider->SetFont(12, QStringLiteral("Arial"));
    connect(m_slider, &CMyMediaSlider::scrubSeek, this, &CPeekairView::OnScrubSeek);
    connect(m_slider, &CMyMediaSlider::scrubDrag, this, &CPeekairView::OnScrubDrag);

    if (m_host != nullptr) {
        const int rc = m_host->m_card.SetPlaybackPreview(
            m_host->m_hProgramChannel, peek::MakePreviewRecord(m_video->Sink(), m_level->Sink(), audioOutput));
        m_previewOn = true;  // whatever the card answered, it is turned off again before the targets go
        if (rc != 0)
            LOG4CPLUS_WARN(Logger(), "the card refused the output preview (" << rc << ")");
    }
    // Nothing can be stepped or sought until OnNewItem brings a length; that call enables the
    // buttons, and the slider waits for a stop.
    SetTransportEnabled(false);
    m_slider->setEnabled(false);
    // Run modes 0 and 2 let PlayPause pause without its question.
    m_editMachine = (runMode == 0 || runMode == 2) ? 1 : 0;
    resize(size());
    // Places picture and meter at once, without waiting for a resizeEvent.
    const QRect client = rect();
    const auto layout = peekair::LayoutView(client);
    m_video->setGeometry(layout.video);
    m_level->setGeometry(layout.level);
}

void CPeekairView::StopPreview()
{
    if (!m_previewOn || m_host == nullptr)
        return;
    // Cleared first, so that the call from UnLoad and the later one from the destructor send one
    // off record between them.
    m_previewOn = false;
    m_host->m_card.SetPlaybackPreview(m_host->m_hProgramChannel, peek::PreviewOffRecord());
}

void CPeekairView::BuildToolBar()
{
    InitPeekCommonResources();
    const QPixmap strip(QStringLiteral(":/preview/3051.png"));
    m_icons.clear();
    // Eight 45-pixel pictures side by side: button i starts with picture i, which gives play/stop
    // its kPlayImage 2; picture 7, at x = 315, is kPauseImage and belongs to no button of its own.
    for (int i = 0; i < 8; ++i)
        m_icons.emplace_back(strip.copy(i * 45, 0, 45, 23));
    m_toolbar = new QToolBar(this);
    m_toolbar->setObjectName(QStringLiteral("3003"));
    m_toolbar->setMovable(false);
    m_toolbar->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    m_toolbar->setIconSize(QSize(45, 23));
    for (int i = 0; i < 7; ++i) {
        QAction* action = m_toolbar->addAction(m_icons[static_cast<std::size_t>(i)],
                                               m_host != nullptr ? m_host->LoadStringW(kLabelIds[i]) : QString());
        action->setObjectName(QString::number(peekair::kCommandIds[i]));
        action->setToolTip(QString::fromUtf8(kTooltips[i]));
        m_actions[i] = action;
        if (QWidget* button = m_toolbar->widgetForAction(action))
            button->setObjectName(QString::number(peekair::kCommandIds[i]));
    }
    connect(m_actions[0], &QAction::triggered, this, &CPeekairView::FirstFrame);
    connect(m_actions[1], &QAction::triggered, this, [this] { StepSecond(-1); });
    connect(m_actions[2], &QAction::triggered, this, &CPeekairView::PlayPause);
    connect(m_actions[3], &QAction::triggered, this, [this] { StepSecond(+1); });
    connect(m_actions[4], &QAction::triggered, this, &CPeekairView::NextItem);
    connect(m_actions[5], &QAction::triggered, this, &CPeekairView::EmergencySwitch);
    connect(m_actions[6], &QAction::triggered, this, &CPeekairView::ToggleVolume);
}

void CPeekairView::SetTransportEnabled(bool enabled)
{
    // First frame, the steps, play/stop and next item; the emergency switch and volume always work.
    for (int i : {0, 1, 2, 3, 4})
        if (m_actions[i] != nullptr)
            m_actions[i]->setEnabled(enabled);
}

// The first button answers for all five, as SetTransportEnabled switches them together.
bool CPeekairView::TransportEnabled() const
{
    return m_actions[0] != nullptr && m_actions[0]->isEnabled();
}

void CPeekairView::SetPlayImage(int image)
{
    m_playImage = image;
    if (m_actions[2] != nullptr && static_cast<std::size_t>(image) < m_icons.size())
        m_actions[2]->setIcon(m_icons[static_cast<std::size_t>(image)]);
}

void CPeekairView::ShowElapsed(std::uint32_t position)
{
    m_elapsed->SetText(peek::TimeCodeText(peek::TimeCodeOfFrame(position, m_fps)));
}

// Takes the flag as a member pointer so that the read is made under the host's lock, which is free
// again before the caller acts; without a host the flag counts as false.
bool CPeekairView::HostFlag(bool CDCBaseOutFrame::*flag) const
{
    if (m_host == nullptr)
        return false;
    std::lock_guard lock(m_host->m_csConfig);
    return m_host->*flag;
}

void CPeekairView::SendCommand(short id, long wParam)
{
    if (m_host != nullptr)
        m_host->SendMsg(kCuefolioSysName, id, wParam, 0);
}

void CPeekairView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    const auto layout = peekair::LayoutView(rect());
    m_video->setGeometry(layout.video);
    m_level->setGeometry(layout.level);
    m_elapsed->setVisible(layout.textsShown);
    m_length->setVisible(layout.textsShown);
    if (layout.textsShown) {
        m_elapsed->setGeometry(layout.elapsed);
        m_length->setGeometry(layout.length);
    }
    // The slider's pixel range follows its width: a 640-pixel view leaves 640 - 2 * 105 = 430.
    if (m_slider != nullptr) {
        m_slider->setGeometry(layout.slider);
        m_slider->SetRealRange(static_cast<unsigned>(std::max(0, layout.slider.width())));
    }
    if (m_toolbar != nullptr)
        m_toolbar->setGeometry(layout.toolbar);
}

// ---- reports from the engine -----------------------------------------------------------------------

void CPeekairView::OnPosition(std::uint32_t packed)
{
    // At 25 frames a second 0x00000203 shows as 00:00:02.03 and puts the slider on frame 2 * 25 +
    // 3 = 53.
    m_elapsed->SetText(peek::TimeCodeText(peek::Unpack(packed)));
    if (m_slider != nullptr)
        m_slider->SetPlayPos(peek::FrameCount(packed, m_fps));
}

void CPeekairView::OnNewItem(std::uint32_t length)
{
    m_onAirLength = length;
    const peek::TimeCode tc = peek::Unpack(length);
    m_length->SetText(peek::TimeCodeText(tc));
    // The odd frames are dropped: 10 s 5 frames counts as 10, so steps reach second 9 at most,
    // while the slider's range keeps all 255 frames at 25 a second.
    m_lengthSeconds = static_cast<std::int64_t>(tc.hours) * 3600 + tc.minutes * 60 + tc.seconds;
    if (m_slider != nullptr) {
        m_slider->SetPlayPos(0);
        m_slider->SetLogicRange(peek::FrameCount(length, m_fps));
        m_slider->setEnabled(false);
    }
    SetTransportEnabled(true);
    m_playing = 1;
    SetPlayImage(peekair::kPauseImage);
}

void CPeekairView::OnResumed()
{
    // Only the backup follows a resume it did not ask for; the master marked it when it asked.
    if (m_commandAllowed.load() != 0 || m_playing != 0)
        return;
    m_playing = 1;
    if (m_slider != nullptr)
        m_slider->setEnabled(false);
    SetPlayImage(peekair::kPauseImage);
}

void CPeekairView::OnStopped()
{
    // After this machine's own pause m_playing is already 0, and the engine's report then changes
    // nothing.
    if (m_playing == 0)
        return;
    m_playing = 0;
    if (m_slider != nullptr)
        m_slider->setEnabled(true);
    SetPlayImage(peekair::kPlayImage);
}

// ---- commands ---------------------------------------------------------------------------------------

void CPeekairView::FirstFrame()
{
    if (m_commandAllowed.load() == 0)
        return;
    SendCommand(PEEKAIR_SEEK, 0);
    if (m_slider != nullptr)
        m_slider->SetPlayPos(0);
}

// Works only while stopped. At 25 frames a second in a 10-second item, one step back from frame
// 229 (9 s 4 frames) gives 204, sent as 0x00000804; slider and text are set here without waiting
// for a report.
void CPeekairView::StepSecond(int direction)
{
    if (m_commandAllowed.load() == 0 || m_playing != 0 || m_slider == nullptr)
        return;
    const auto position = peekair::StepSecond(m_slider->GetPlayPos(), m_fps, m_lengthSeconds, direction);
    if (!position)
        return;
    const peek::TimeCode tc = peek::TimeCodeOfFrame(*position, m_fps);
    SendCommand(PEEKAIR_SEEK, static_cast<long>(peek::Pack(tc)));
    m_slider->SetPlayPos(*position);
    m_elapsed->SetText(peek::TimeCodeText(tc));
}

// Each branch sets button, slider and m_playing itself and does not wait for the engine; a stop or
// resume report that follows then has nothing to change.
void CPeekairView::PlayPause()
{
    if (m_commandAllowed.load() == 0)
        return;
    if (m_playing == 0) {
        if (m_slider != nullptr)
            m_slider->setEnabled(false);
        SetPlayImage(peekair::kPauseImage);
        SendCommand(PEEKAIR_PLAY, 0);
        m_playing = 1;
        return;
    }
    // Asked before anything is changed, so a refusal leaves slider, picture and m_playing as they
    // were.
    if (m_editMachine == 0 && HostFlag(&CDCBaseOutFrame::m_bPlayPauseNotify) && m_host != nullptr) {
        // As the panel always asked: its caption as the question, text 18009 as the box's title.
        if (m_host->OnMessageBox(m_host->LoadStringW(kPauseBoxCaption), m_caption, kOkCancel) != kOk)
            return;
    }
    if (m_slider != nullptr)
        m_slider->setEnabled(true);
    SetPlayImage(peekair::kPlayImage);
    SendCommand(PEEKAIR_PAUSE, 0);
    m_playing = 0;
}

void CPeekairView::NextItem()
{
    if (m_commandAllowed.load() == 0)
        return;
    SendCommand(PEEKAIR_PLAY_NEXT, 0);
}

void CPeekairView::EmergencySwitch()
{
    SendCommand(PEEKAIR_EMERGENCY_SWITCH, 0);  // also on the backup machine
}

void CPeekairView::ToggleVolume()
{
    // m_popupShown, not the window's visibility, decides whether a click opens or closes;
    // OnPopupInactive clears it when the popup reports itself inactive, so the next click opens
    // again.
    m_popupShown = !m_popupShown;
    if (!m_popupShown) {
        if (m_popup != nullptr)
            m_popup->hide();
        return;
    }
    // A closed popup is only hidden, so the last one is deleted here before its successor is made;
    // m_channelIndex belongs to the view and outlasts both.
    delete m_popup.data();
    auto* popup = new CAudioSetDlg(m_host, &m_channelIndex, this);
    m_popup = popup;
    connect(popup, &peek::CVolumePopup::inactive, this, &CPeekairView::OnPopupInactive);
    QRect anchor;
    if (QWidget* button = m_toolbar != nullptr ? m_toolbar->widgetForAction(m_actions[6]) : nullptr)
        anchor = QRect(button->mapToGlobal(QPoint(0, 0)), button->size());
    popup->setGeometry(peek::PopupRect(popup->sizeHint(), anchor));
    popup->show();
}

void CPeekairView::OnPopupInactive()
{
    m_popupShown = false;
    if (m_popup != nullptr && m_popup->isVisible())
        m_popup->hide();
}

// Only the time text follows here; the seek itself is sent by OnScrubDrag.
void CPeekairView::OnScrubSeek(int handle)
{
    if (handle == CMyMediaSlider::kPlayHandle && m_commandAllowed.load() != 0)
        ShowElapsed(m_slider->GetPlayPos());
}

void CPeekairView::OnScrubDrag()
{
    if (m_commandAllowed.load() == 0)
        return;
    const std::uint32_t position = m_slider->GetPlayPos();
    SendCommand(PEEKAIR_SEEK, static_cast<long>(peek::Pack(peek::TimeCodeOfFrame(position, m_fps))));
    ShowElapsed(position);
}

// Space is consumed even when PlayPause sends nothing, as on the backup; the letter keys act and
// are still not reported as consumed.
bool CPeekairView::HandleKey(QObject* receiver, QEvent* event)
{
    if (event == nullptr || event->type() != QEvent::KeyPress)
        return false;
    if (!HostFlag(&CDCBaseOutFrame::m_bEnableShortcutKey) || peek::HotkeysBlocked(receiver))
        return false;
    switch (static_cast<QKeyEvent*>(event)->key()) {
    case Qt::Key_Space:
        PlayPause();
        return true;
    case Qt::Key_A: FirstFrame(); return false;
    case Qt::Key_W: StepSecond(-1); return false;
    case Qt::Key_E: StepSecond(+1); return false;
    case Qt::Key_S: NextItem(); return false;
    default: return false;
    }
}
