/*
 * Plays one clip at a time and lets the user trim it. OpenClip sets the in point, the out point,
 * the play position and the length, all counted in frames; they become time codes only for the
 * player, the texts and the clip sent back. Jumps and steps first pause, then move m_play together
 * with the slider's mark, then seek. During playback the position timer reads the player's
 * position back and stops at the out point. Attach and OnInitialUpdate must run before a clip can
 * open, and after Close no further clip opens.
 */
#include "Peekreel/CPeekreelView.h"

#include "Peekreel/PeekreelRules.h"
#include "PeekCommon/CAudioSetDlg.h"
#include "PeekCommon/PreviewRules.h"

#include "Corestead/frame/CCommonFunctions.h"
#include "Corestead/frame/CDCBaseOutFrame.h"
#include "Corestead/playlist/BaseFrameMessages.h"
#include "Reelwick/CMediaFilePlay.h"
#include "Scrubline/CMyMediaSlider.h"
#include "Scrubline/CStaticText.h"

#include <QAction>
#include <QKeyEvent>
#include <QPixmap>
#include <QToolBar>

#include <log4cplus/logger.h>
#include <log4cplus/loggingmacros.h>

namespace {

log4cplus::Logger Logger()
{
    return log4cplus::Logger::getInstance("playout.peekreel");
}

const char* const kTooltips[11] = {"设置入点", "设置出点", "播放入点到出点", "跳转到入点", "步退", "播放-停止切换",
                                   "步进", "跳转到出点", "替换", "后插", "音量"};
constexpr unsigned kOpenFailedText = 15012;
constexpr unsigned kOpenFailedCaption = 15013;
constexpr unsigned kInformationBox = 0x40;  // MB_ICONINFORMATION
const QString kTag = QStringLiteral("Peekreel.dll");

}  // namespace

static void InitPeekCommonResources()
{
    Q_INIT_RESOURCE(PeekCommon);
}

AIRVANE_IMPLEMENT_DYNCREATE(CPeekreelView, CRuntimeObject)

CPeekreelView::CPeekreelView()
{
    setObjectName(QStringLiteral("PeekreelView"));
    setFocusPolicy(Qt::ClickFocus);
    m_video = new QWidget(this);
    m_video->setObjectName(QStringLiteral("3008"));
    m_level = new QWidget(this);
    m_level->setObjectName(QStringLiteral("3007"));
    m_position = new CStaticText(this);
    m_position->setObjectName(QStringLiteral("3001"));
    m_lengthText = new CStaticText(this);
    m_lengthText->setObjectName(QStringLiteral("3002"));
    m_positionTimer.setInterval(25);
    connect(&m_positionTimer, &QTimer::timeout, this, &CPeekreelView::RefreshPosition);
    m_seekTimer.setInterval(100);
    m_seekTimer.setSingleShot(true);
    connect(&m_seekTimer, &QTimer::timeout, this, &CPeekreelView::ServeSeek);
}

CPeekreelView::~CPeekreelView()
{
    // The gate closes first, so a clip still queued cannot reach a view that is being taken apart.
    if (m_gate)
        m_gate->Close();
    // The popup's callback holds a plain pointer to the player. Members are destroyed before
    // QWidget deletes its children, so the popup has to go here, ahead of m_player.
    delete m_popup.data();
    if (!m_closed && m_player) {
        m_player->MediaFileClose();
        m_player->UnInit();
    }
}

void CPeekreelView::Attach(CDCBaseOutFrame* host, std::shared_ptr<peek::ViewGate<CPeekreelView>> gate)
{
    m_host = host;
    m_gate = std::move(gate);
}

void CPeekreelView::OnInitialUpdate()
{
    BuildToolBar();
    m_position->SetFont(17, QStringLiteral("Arial"));
    m_position->SetBackColor(0x464646);
    m_lengthText->SetFont(17, QStringLiteral("Arial"));
    m_lengthText->SetTextColor(0xC8C8C8);
    m_lengthText->SetBackColor(0x464646);
    m_slider = new CMyMediaSlider(this);
    m_slider->CreateWnd(this, QRect(20, 40, 240, 20), 0);
    m_slider->SetZoom(m_frameDuration);
    m_slider->SetPlayPos(0);
    m_slider->SetFont(12, QStringLiteral("Arial"));
    connect(m_slider, &CMyMediaSlider::scrubSeek, this, &CPeekreelView::OnScrubSeek);
    connect(m_slider, &CMyMediaSlider::scrubDrag, this, &CPeekreelView::OnScrubDrag);
    m_player = std::make_unique<CMediaFilePlay>();
    BindPlayer();
    SetTransportEnabled(false);
    resize(size());
}

void CPeekreelView::UsePlayer(void* player)
{
    // The old player is shut down before reset deletes it. A null argument leaves the view without
    // a player, a state that its methods check for.
    if (m_player) {
        m_player->MediaFileClose();
        m_player->UnInit();
    }
    m_player.reset(static_cast<CMediaFilePlay*>(player));
    BindPlayer();
}

void CPeekreelView::BindPlayer()
{
    if (!m_player)
        return;
    const std::uint32_t back = 0x404040;
    m_player->SetVideoBackColor(&back);
    if (!m_player->InitPlay(m_video, m_level, nullptr, kGraphWorkModePreview))
        LOG4CPLUS_WARN(Logger(), "the media preview's player could not start");
    // The stored volume, 0 .. 255, as the player's percent (the popup logs a value out of range).
    const long stored = m_host != nullptr ? m_host->GetLongValue(QStringLiteral("PeekreelAudioVolumn"), QStringLiteral("value")) : 255;
    m_player->SetVolumn(peek::VolumePercent(static_cast<int>(std::clamp<long>(stored, 0, 255))));
}

void CPeekreelView::Close()
{
    if (m_closed)
        return;
    // Set before anything else, so that a second call returns at once. OpenClip, RefreshPosition
    // and HandleKey do nothing from here on, and the destructor does not release the player again.
    m_closed = true;
    if (m_host != nullptr)
        m_host->LogWriteInfoW(0, kTag, QStringLiteral("进入退出处理函数"));
    // No threads here: the two timers stop at once.
    m_positionTimer.stop();
    m_seekTimer.stop();
    m_seekPending = false;
    if (m_host != nullptr)
        m_host->LogWriteInfoW(0, kTag, QStringLiteral("线程退出成功"));
    if (m_player) {
        m_player->MediaFileClose();
        m_player->UnInit();
    }
    if (m_host != nullptr)
        m_host->LogWriteInfoW(0, kTag, QStringLiteral("Reelwick释放完成"));
}

void CPeekreelView::BuildToolBar()
{
    InitPeekCommonResources();
    const QPixmap strip(QStringLiteral(":/preview/3035.png"));
    m_icons.clear();
    // The pictures lie side by side: picture i starts at x = 45 * i, so the stop picture, 11,
    // starts at 495. It has no button of its own and takes turns with picture 5 on the play
    // button.
    for (int i = 0; i < 12; ++i)
        m_icons.emplace_back(strip.copy(i * 45, 0, 45, 23));
    m_toolbar = new QToolBar(this);
    m_toolbar->setObjectName(QStringLiteral("3003"));
    m_toolbar->setMovable(false);
    m_toolbar->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    m_toolbar->setIconSize(QSize(45, 23));
    // Button i has picture i, text 15001 + i, command id i and tooltip i. SetTransportEnabled,
    // SetPlayImage and ToggleVolume rely on the same order, so a new button in the middle would
    // shift them all.
    for (int i = 0; i < 11; ++i) {
        QAction* action = m_toolbar->addAction(m_icons[static_cast<std::size_t>(i)],
                                               m_host != nullptr ? m_host->LoadStringW(15001 + static_cast<unsigned>(i)) : QString());
        action->setObjectName(QString::number(peekreel::kCommandIds[i]));
        action->setToolTip(QString::fromUtf8(kTooltips[i]));
        m_actions[i] = action;
    }
    connect(m_actions[0], &QAction::triggered, this, &CPeekreelView::SetInPoint);
    connect(m_actions[1], &QAction::triggered, this, &CPeekreelView::SetOutPoint);
    connect(m_actions[2], &QAction::triggered, this, &CPeekreelView::PlayInToOut);
    connect(m_actions[3], &QAction::triggered, this, &CPeekreelView::GoToIn);
    connect(m_actions[4], &QAction::triggered, this, [this] { StepFrame(-1); });
    connect(m_actions[5], &QAction::triggered, this, [this] {
        PlayStop();
        Focus();
    });
    connect(m_actions[6], &QAction::triggered, this, [this] { StepFrame(+1); });
    connect(m_actions[7], &QAction::triggered, this, &CPeekreelView::GoToOut);
    connect(m_actions[8], &QAction::triggered, this, [this] { SendClip(0); });
    connect(m_actions[9], &QAction::triggered, this, [this] { SendClip(1); });
    connect(m_actions[10], &QAction::triggered, this, &CPeekreelView::ToggleVolume);
}

void CPeekreelView::SetTransportEnabled(bool enabled)
{
    // Stops short of index 10: the volume button stays usable without a clip.
    for (int i = 0; i < 10; ++i)
        if (m_actions[i] != nullptr)
            m_actions[i]->setEnabled(enabled);
    if (m_slider != nullptr)
        m_slider->setEnabled(enabled);
}

bool CPeekreelView::TransportEnabled() const
{
    // The first button stands for all ten, as they are switched together. HandleKey uses this as
    // its test for an open clip.
    return m_actions[0] != nullptr && m_actions[0]->isEnabled();
}

void CPeekreelView::SetPlayImage(int image)
{
    m_playImage = image;
    if (m_actions[5] != nullptr && static_cast<std::size_t>(image) < m_icons.size())
        m_actions[5]->setIcon(m_icons[static_cast<std::size_t>(image)]);
}

void CPeekreelView::Focus()
{
    setFocus(Qt::OtherFocusReason);
}

MediaTimeCode CPeekreelView::Tc(std::uint32_t frame) const
{
    return peekreel::TimeCodeOfFrame(frame, m_frameDuration);
}

std::int64_t CPeekreelView::FileFrameDuration() const
{
    // m_info belongs to the file opened last and may lack a duration; m_frameDuration then still
    // holds the last valid one, or at first 400,000, which is 25 frames a second.
    return m_info.frameDuration > 0 ? m_info.frameDuration : m_frameDuration;
}

void CPeekreelView::ShowPosition(const MediaTimeCode& tc)
{
    m_position->SetText(peekreel::Text(tc));
}

void CPeekreelView::MovePlay(std::uint32_t position)
{
    // Moves the view's own position and the slider's mark only; the player stays where it is until
    // a SeekTo.
    m_play = position;
    if (m_slider != nullptr)
        m_slider->SetPlayPos(position);
}

// An empty stop is how callers ask for a seek without one. A stop at frame 0 looks the same, so it
// is also replaced by the end marker.
void CPeekreelView::SeekTo(const MediaTimeCode& start, const MediaTimeCode& stop)
{
    if (!m_player)
        return;
    // A seek that only positions the player (stop all zero) asks for no stop at all: the decoder
    // graph takes a zero stop as frame 0 and would show no picture at the new place.
    const bool positionOnly = stop.hours == 0 && stop.minutes == 0 && stop.seconds == 0 && stop.frames == 0;
    const MediaTimeCode end{kTimeCodeToEnd, 0, 0, 0};
    m_player->MediaSeek(&start, positionOnly ? &end : &stop);
}

void CPeekreelView::PauseIfPlaying()
{
    // m_playMode is 0 until the first play and after a stop by PlayStop. It is left as it is here;
    // clearing m_playing is what makes the next PlayStop start again.
    if (m_playMode == 0)
        return;
    if (m_player)
        m_player->MediaFilePause();
    m_positionTimer.stop();
    m_playing = 0;
    SetPlayImage(peekreel::kPlayImage);
}

void CPeekreelView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // The output preview's rules: picture and meter over a slider row and a 32-pixel toolbar.
    const int r = width(), b = height();
    // The 54 pixels at the bottom are the 22 of the slider row and the 32 of the toolbar. At 400
    // by 300 the picture is 350 by 246, the row starts at 246 and the toolbar at 268.
    m_video->setGeometry(0, 0, r - 50, b - 54);
    m_level->setGeometry(r - 49, 0, 49, b - 54);
    const int row = b - 54;
    // Two texts of 105 pixels need 210. At 400 wide the slider gets x = 105 and a width of 190;
    // below 210 the texts are hidden and the slider takes the whole row.
    const bool texts = r >= 210;
    m_position->setVisible(texts);
    m_lengthText->setVisible(texts);
    QRect slider(0, row, r, 22);
    if (texts) {
        m_position->setGeometry(0, row, 105, 22);
        m_lengthText->setGeometry(r - 105, row, 105, 22);
        slider = QRect(105, row, r - 210, 22);
    }
    if (m_slider != nullptr) {
        m_slider->setGeometry(slider);
        m_slider->SetRealRange(static_cast<unsigned>(std::max(0, slider.width())));
    }
    if (m_toolbar != nullptr)
        m_toolbar->setGeometry(0, b - 32, r, 32);
}

void CPeekreelView::mousePressEvent(QMouseEvent* event)
{
    Focus();
    QWidget::mousePressEvent(event);
}

// ---- opening --------------------------------------------------------------------------------------

void CPeekreelView::OpenClip(const PreviewClipInfo& clip)
{
    if (m_closed || !m_player)
        return;
    PauseIfPlaying();
    QString resolved = clip.mediaPath;
    if (m_host != nullptr && m_host->m_pCommonFunctions)
        resolved = m_host->m_pCommonFunctions->GetPathFromLogicalPath(clip.mediaPath);
    if (!m_player->MediaFileOpen(resolved)) {
        // The earlier clip stays: its path with its own points (a Replace must never send another
        // clip's trim), and the player goes back to it, as opening closed it.
        LOG4CPLUS_WARN(Logger(), "cannot open " << resolved.toStdString() << " for the media preview");
        if (!m_resolvedPath.isEmpty() && m_player->MediaFileOpen(m_resolvedPath)) {
            m_player->MediaFilePlay();
            m_player->MediaFilePause();
            SeekTo(m_play == 0 ? MediaTimeCode{0, 0, 0, 1} : Tc(m_play), MediaTimeCode{});
        }
        if (m_host != nullptr)
            m_host->OnMessageBox(m_host->LoadStringW(kOpenFailedCaption), m_host->LoadStringW(kOpenFailedText),
                                 kInformationBox);
        return;
    }
    m_mediaPath = clip.mediaPath;
    m_resolvedPath = resolved;
    tagMEDIAFILEINFO info{};
    m_player->MediaGetFileInfo(&info);
    m_info = info;
    if (info.frameDuration > 0) {
        m_frameDuration = info.frameDuration;
        if (m_slider != nullptr)
            m_slider->SetZoom(m_frameDuration);
    }
    // The whole file is the default trim. A clip of 4 seconds at 400,000 gives a length and an out
    // point of 100.
    m_in = 0;
    m_out = m_length = peekreel::FileLength(info, m_frameDuration);
    m_lengthText->SetText(peekreel::Text(MediaTimeCode{static_cast<std::uint32_t>(info.hours),
                                                       static_cast<std::uint32_t>(info.minutes),
                                                       static_cast<std::uint32_t>(info.seconds),
                                                       static_cast<std::uint32_t>(info.frames)}));
    // Equal points mean that the clip carries no trim. Otherwise they are packed time codes:
    // 0x00000105, one second and five frames, becomes (10,000,000 + 5 x 400,000) / 400,000 = 30.
    if (clip.inPoint != clip.outPoint) {
        m_in = peekreel::FramesOfPacked(clip.inPoint, m_frameDuration);
        m_out = peekreel::FramesOfPacked(clip.outPoint, m_frameDuration);
    }
    m_play = m_in;
    if (m_slider != nullptr) {
        m_slider->SetLogicRange(m_length);
        m_slider->SetOutPos(m_out);
        m_slider->SetInPos(m_in);
        m_slider->SetPlayPos(m_play);
    }
    m_player->MediaFilePlay();
    m_player->MediaFilePause();
    // Frame 1 rather than 0 for a clip from its start: the first picture shows at once.
    const MediaTimeCode start = m_in == 0 ? MediaTimeCode{0, 0, 0, 1} : Tc(m_in);
    // Only the text and the seek use frame 1; m_play stays 0.
    ShowPosition(start);
    SeekTo(start, Tc(m_out));
    SetTransportEnabled(true);
}

// ---- position -------------------------------------------------------------------------------------

void CPeekreelView::RefreshPosition()
{
    if (!m_player || m_closed)
        return;
    std::int64_t hns = 0;
    m_player->GetTimePosition(hns);
    // A position before the start counts as 0, and a part of a frame is dropped: 10,300,000 /
    // 400,000 gives frame 25.
    const auto position = static_cast<std::uint32_t>(std::max<std::int64_t>(0, hns) / m_frameDuration);
    ShowPosition(Tc(position));
    MovePlay(position);
    unsigned state = 0;
    m_player->GetState(state);
    // Two things end playback: the graph no longer running, or the out point. In the first case,
    // short of the out point, the view stays paused where it is. The play mode is not looked at,
    // so plain playback also ends at the out point.
    if (state == kGraphRunning && m_play < m_out)
        return;
    PauseIfPlaying();
    if (m_play < m_out)
        return;
    // The out point reached: back to the in point, paused.
    MovePlay(m_in);
    SeekTo(Tc(m_in), MediaTimeCode{});
    ShowPosition(Tc(m_in));
}

// ---- commands -------------------------------------------------------------------------------------

void CPeekreelView::TakeBackHandles()
{
    // The slider moves the other handle when the two cross: the view keeps what the slider shows, so
    // an in point never follows the out point.
    if (m_slider == nullptr)
        return;
    m_in = m_slider->GetInpos();
    m_out = m_slider->GetOutpos();
}

void CPeekreelView::SetInPoint()
{
    m_in = m_play;
    if (m_slider != nullptr)
        m_slider->SetInPos(m_in);
    TakeBackHandles();
    Focus();
}

void CPeekreelView::SetOutPoint()
{
    m_out = m_play;
    if (m_slider != nullptr)
        m_slider->SetOutPos(m_out);
    TakeBackHandles();
    Focus();
}

void CPeekreelView::PlayInToOut()
{
    // The flag lives only for the call to PlayStop, which then starts playback even if the clip
    // was already playing. The seek must come first, since PlayStop does none of its own in this
    // mode.
    m_inToOutRequest = 1;
    MovePlay(m_in);
    SeekTo(Tc(m_in), Tc(m_out));
    PlayStop();
    m_inToOutRequest = 0;
    Focus();
}

void CPeekreelView::GoToIn()
{
    PauseIfPlaying();
    MovePlay(m_in);
    SeekTo(Tc(m_in), MediaTimeCode{});
    ShowPosition(Tc(m_in));
    Focus();
}

void CPeekreelView::StepFrame(int direction)
{
    PauseIfPlaying();
    if (!m_player)
        return;
    if (direction < 0 ? m_play == 0 : (m_slider == nullptr || m_play >= m_slider->GetLogicRange()))
        return;
    // The step starts from the player's own position, not from m_play. One frame back from
    // 10,000,000 gives 9,600,000, which is frame 24, shown as 00:00:00.24.
    std::int64_t hns = 0;
    m_player->GetTimePosition(hns);
    hns += direction < 0 ? -FileFrameDuration() : FileFrameDuration();
    hns = std::max<std::int64_t>(0, hns);
    MovePlay(static_cast<std::uint32_t>(hns / m_frameDuration));
    const MediaTimeCode tc = peekreel::TimeCodeOfHns(hns, m_frameDuration);
    SeekTo(tc, MediaTimeCode{});
    ShowPosition(tc);
    Focus();
}

void CPeekreelView::GoToOut()
{
    PauseIfPlaying();
    // m_play and the slider stand at the out point itself, while the picture may be one frame
    // earlier: with a length and an out point of 100 the seek goes to frame 99, with an out point
    // of 50 to frame 50.
    MovePlay(m_out);
    // The last picture, not the end of the file.
    const MediaTimeCode tc = m_out < m_length || m_out == 0 ? Tc(m_out) : Tc(m_out - 1);
    SeekTo(tc, MediaTimeCode{});
    ShowPosition(tc);
    Focus();
}

void CPeekreelView::PlayStop()
{
    if (!m_player)
        return;
    // An in-to-out request overrides this toggle. Plain play seeks first, from m_play to the end
    // of the slider's range, so it starts where the mark stands.
    m_playing = m_playing == 0 ? 1 : 0;
    if (m_playing != 0 || m_inToOutRequest != 0) {
        if (m_inToOutRequest != 0) {
            m_playMode = 2;
            m_playing = 1;
        } else {
            m_playMode = 1;
            SeekTo(Tc(m_play), Tc(m_slider != nullptr ? m_slider->GetLogicRange() : m_length));
        }
        m_player->MediaFilePlay();
        SetPlayImage(peekreel::kStopImage);
        m_positionTimer.start();
    } else {
        m_player->MediaFilePause();
        SetPlayImage(peekreel::kPlayImage);
        m_positionTimer.stop();
        m_playMode = 0;
    }
}

void CPeekreelView::SendClip(int mode)
{
    if (mode == 0)
        PauseIfPlaying();
    // The record lives on the stack and its address travels as a number, so the receiver has to
    // use or copy it within the call. The points go out as packed time codes: frame 30 at 400,000
    // is sent as 0x00000105.
    ClipRangeInfo info;
    info.mediaPath = m_mediaPath;
    info.inPoint = peekreel::PackClip(Tc(m_in));
    info.outPoint = peekreel::PackClip(Tc(m_out));
    info.mode = mode;
    if (m_host != nullptr)
        m_host->SendMsg(kCuefolioSysName, PEEKREEL_ADD_CLIP, reinterpret_cast<long>(&info), 0);
    if (mode != 0)
        Focus();
}

void CPeekreelView::ToggleVolume()
{
    // This flag is the state, not the popup's visibility: OnPopupInactive clears it when the popup
    // reports itself inactive, so the next click opens a new one.
    m_popupShown = !m_popupShown;
    if (!m_popupShown) {
        if (m_popup != nullptr)
            m_popup->hide();
        Focus();
        return;
    }
    delete m_popup.data();
    CMediaFilePlay* player = m_player.get();
    auto* popup = new CAudioSetDlg(
        m_host, &m_channelIndex,
        [player](unsigned percent) {
            if (player != nullptr)
                player->SetVolumn(percent);
        },
        this);
    m_popup = popup;
    connect(popup, &peek::CVolumePopup::inactive, this, &CPeekreelView::OnPopupInactive);
    QRect anchor;
    if (QWidget* button = m_toolbar != nullptr ? m_toolbar->widgetForAction(m_actions[10]) : nullptr)
        anchor = QRect(button->mapToGlobal(QPoint(0, 0)), button->size());
    popup->setGeometry(peek::PopupRect(popup->sizeHint(), anchor));
    popup->show();
}

void CPeekreelView::OnPopupInactive()
{
    m_popupShown = false;
    if (m_popup != nullptr && m_popup->isVisible())
        m_popup->hide();
    Focus();
}

// ---- slider drags ---------------------------------------------------------------------------------

void CPeekreelView::OnScrubSeek(int handle)
{
    PauseIfPlaying();
    m_in = m_slider->GetInpos();
    m_out = m_slider->GetOutpos();
    std::uint32_t position = m_slider->GetPlayPos();
    // A drag of the in or out handle previews the frame under it and leaves m_play alone; only the
    // play mark moves m_play.
    if (handle == CMyMediaSlider::kInHandle)
        position = m_in;
    else if (handle == CMyMediaSlider::kOutHandle)
        position = m_out;
    else
        m_play = position;
    ShowPosition(Tc(position));
    RequestSeek(Tc(position));
}

void CPeekreelView::OnScrubDrag()
{
    PauseIfPlaying();
    SeekTo(Tc(m_play), MediaTimeCode{});
    ShowPosition(Tc(m_play));
}

void CPeekreelView::RequestSeek(const MediaTimeCode& target)
{
    // Targets 10, 12 and 15 that arrive at 0, 30 and 60 ms give two seeks: 10 at once and 15 when
    // the timer fires at 100 ms. Frame 12 is overwritten and never sought.
    m_seekTarget = target;
    if (m_seekTimer.isActive()) {
        m_seekPending = true;  // served with the latest target when the pause is over
        return;
    }
    SeekTo(target, MediaTimeCode{});
    m_seekTimer.start();
}

void CPeekreelView::ServeSeek()
{
    m_seekTimer.stop();
    if (!m_seekPending)
        return;
    m_seekPending = false;
    SeekTo(m_seekTarget, MediaTimeCode{});
    // The pause starts over after each served seek. A turn with nothing pending leaves the timer
    // off, so the next target is sought at once.
    m_seekTimer.start();
}

// ---- keys -----------------------------------------------------------------------------------------

bool CPeekreelView::HandleKey(QObject* receiver, QEvent* event)
{
    if (event == nullptr || event->type() != QEvent::KeyPress || m_closed || peek::HotkeysBlocked(receiver))
        return false;
    // Only while a clip is open: before it every transport command is disabled.
    if (!TransportEnabled())
        return false;
    switch (static_cast<QKeyEvent*>(event)->key()) {
    case Qt::Key_I: SetInPoint(); break;
    case Qt::Key_O: SetOutPoint(); break;
    case Qt::Key_P: PlayInToOut(); break;
    case Qt::Key_J: GoToIn(); break;
    case Qt::Key_L: GoToOut(); break;
    case Qt::Key_F5: PlayStop(); Focus(); break;
    case Qt::Key_Left: StepFrame(-1); break;
    case Qt::Key_Right: StepFrame(+1); break;
    default: break;
    }
    // False in each case, so DllPreTranslateMessage returns 0 even for a key that ran a command.
    return false;
}
