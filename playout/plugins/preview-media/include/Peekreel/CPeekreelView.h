#pragma once
// CPeekreelView: the media preview's view. It opens a playlist item's clip in its own player
// (CMediaFilePlay, picture into 3008 and the level into 3007), plays, steps and scrubs it, sets new
// in and out points and sends the trimmed clip back to "Cuefolio.dll" (PEEKREEL_ADD_CLIP).
//
// Threads: everything on the GUI thread, the player's contract: the position refresh is a 25 ms
// QTimer running while playing; slider drags ask for seeks through a coalescing 100 ms single-shot
// timer (the first drag target is sought at once, those that come within the next 100 ms are served
// together by one seek to the latest). The frame's _DocProc reaches the view through a ViewGate.
#include "Corestead/frame/RuntimeClass.h"
#include "Corestead/playlist/PlayoutMessages.h"
#include "PeekCommon/CAudioSetDlg.h"
#include "PeekCommon/ViewGate.h"
#include "Reelwick/MediaPreviewTypes.h"
#include "Showpipe/MediaFileInfo.h"

#include <QIcon>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <cstdint>
#include <memory>
#include <vector>

class CDCBaseOutFrame;
class CMediaFilePlay;
class CMyMediaSlider;
class CStaticText;
class QAction;
class QEvent;
class QToolBar;

class CPeekreelView : public QWidget, public CRuntimeObject {
    Q_OBJECT
    AIRVANE_DECLARE_DYNCREATE(CPeekreelView)
    // Read-back for tests that load the plug-in (they reach its view only as a QObject).
    Q_PROPERTY(uint inPoint READ InPoint)
    Q_PROPERTY(uint outPoint READ OutPoint)
    Q_PROPERTY(uint playPosition READ PlayPosition)
    Q_PROPERTY(uint length READ Length)
    Q_PROPERTY(QString mediaPath READ MediaPath)
    Q_PROPERTY(int playButtonImage READ PlayButtonImage)
    Q_PROPERTY(int playMode READ PlayMode)
    Q_PROPERTY(bool transportEnabled READ TransportEnabled)
public:
    CPeekreelView();
    ~CPeekreelView() override;

    void Attach(CDCBaseOutFrame* host, std::shared_ptr<peek::ViewGate<CPeekreelView>> gate);
    // Toolbar, texts, slider, the player bound to the two windows with the stored volume.
    void OnInitialUpdate();
    // Puts another player in place of the view's own (tests: a scripted graph), bound the same way.
    Q_INVOKABLE void UsePlayer(void* player);  // a CMediaFilePlay* created with new; the view owns it
    // The close of UnLoad: timers stopped, the file closed, the player released, with its log lines.
    void Close();

    // WM_VIEW_DATA: opens the item's clip.
    void OpenClip(const PreviewClipInfo& clip);

    // Commands (toolbar and hotkeys).
    void SetInPoint();
    void SetOutPoint();
    void PlayInToOut();
    void GoToIn();
    void StepFrame(int direction);
    void PlayStop();
    void GoToOut();
    void SendClip(int mode);  // 0 replace the selected row, 1 insert after it
    void ToggleVolume();

    // The position refresh and the seek timer's turn, run by their timers (public for tests, which
    // drive them instead of waiting).
    Q_INVOKABLE void RefreshPosition();
    Q_INVOKABLE void ServeSeek();
    // I, O, P, J, L, F5, Left and Right act while the module's frame exists and keys are not meant
    // for a text entry or a modal dialog; none is consumed.
    bool HandleKey(QObject* receiver, QEvent* event);

    uint InPoint() const { return m_in; }
    uint OutPoint() const { return m_out; }
    uint PlayPosition() const { return m_play; }
    uint Length() const { return m_length; }
    QString MediaPath() const { return m_mediaPath; }
    int PlayButtonImage() const { return m_playImage; }
    int PlayMode() const { return m_playMode; }
    bool TransportEnabled() const;
    bool IsPositionTimerActive() const { return m_positionTimer.isActive(); }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    void BuildToolBar();
    void BindPlayer();
    void SetTransportEnabled(bool enabled);
    void SetPlayImage(int image);
    void PauseIfPlaying();
    void ShowPosition(const MediaTimeCode& tc);
    void MovePlay(std::uint32_t position);
    void SeekTo(const MediaTimeCode& start, const MediaTimeCode& stop);
    MediaTimeCode Tc(std::uint32_t frame) const;
    std::int64_t FileFrameDuration() const;
    void TakeBackHandles();
    void RequestSeek(const MediaTimeCode& target);
    void OnScrubSeek(int handle);
    void OnScrubDrag();
    void OnPopupInactive();
    void Focus();

    CDCBaseOutFrame* m_host = nullptr;
    std::shared_ptr<peek::ViewGate<CPeekreelView>> m_gate;
    std::unique_ptr<CMediaFilePlay> m_player;
    bool m_closed = false;

    std::int64_t m_frameDuration = 400'000;
    std::uint32_t m_in = 0;
    std::uint32_t m_out = 0;
    std::uint32_t m_play = 0;
    std::uint32_t m_length = 0;
    QString m_mediaPath;      // logical, as the playlist sent it
    QString m_resolvedPath;   // the file the player has open
    tagMEDIAFILEINFO m_info{};
    int m_playing = 0;
    int m_inToOutRequest = 0;
    int m_playMode = 0;
    int m_playImage = 5;

    QTimer m_positionTimer;  // 25 ms while playing
    QTimer m_seekTimer;      // 100 ms single shot after each seek of a drag
    MediaTimeCode m_seekTarget{};
    bool m_seekPending = false;

    int m_channelIndex = 0;
    bool m_popupShown = false;
    QPointer<CAudioSetDlg> m_popup;

    QWidget* m_video = nullptr;
    QWidget* m_level = nullptr;
    CStaticText* m_position = nullptr;
    CStaticText* m_lengthText = nullptr;
    CMyMediaSlider* m_slider = nullptr;
    QToolBar* m_toolbar = nullptr;
    QAction* m_actions[11] = {};
    std::vector<QIcon> m_icons;  // the twelve pictures of strip 3035
};
