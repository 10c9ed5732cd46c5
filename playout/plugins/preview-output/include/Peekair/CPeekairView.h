#pragma once
// CPeekairView: the output preview's view - the program output's picture and level as the card
// delivers them, the on-air item's elapsed time, length and progress slider, and the transport
// toolbar whose commands go to "Cuefolio.dll" through the host frame.
//
// Threads: GUI thread only. The frame's _DocProc reaches it through a ViewGate (queued calls with
// copied values); only SetCommandAllowed is called on the sender's thread (it stores an atomic).
#include "Corestead/frame/RuntimeClass.h"
#include "PeekCommon/CAudioSetDlg.h"
#include "PeekCommon/ViewGate.h"

#include <QIcon>
#include <QPointer>
#include <QWidget>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class CDCBaseOutFrame;
class CFrameSinkWidget;
class CLevelSinkWidget;
class CMyMediaSlider;
class CStaticText;
class QAction;
class QEvent;
class QToolBar;

class CPeekairView : public QWidget, public CRuntimeObject {
    Q_OBJECT
    // Read-back for tests that load the plug-in (they reach its view only as a QObject).
    Q_PROPERTY(int playButtonImage READ PlayButtonImage)
    Q_PROPERTY(bool transportEnabled READ TransportEnabled)
    Q_PROPERTY(bool playing READ IsPlaying)
    Q_PROPERTY(bool previewOn READ IsPreviewOn)
    Q_PROPERTY(int fps READ Fps)
    AIRVANE_DECLARE_DYNCREATE(CPeekairView)
public:
    CPeekairView();
    ~CPeekairView() override;

    // Given by the frame before the initial update: the host, the plug-in's caption and the gate the
    // frame posts through (closed here when the view goes first).
    void Attach(CDCBaseOutFrame* host, const QString& caption, std::shared_ptr<peek::ViewGate<CPeekairView>> gate);
    // Builds toolbar, texts and slider, turns the card's preview on and disables the transport.
    void OnInitialUpdate();
    // Turns the card's preview off; once it has returned the card calls neither target again.
    // Idempotent; also run by the destructor when the frame's UnLoad never ran.
    void StopPreview();
    bool IsPreviewOn() const { return m_previewOn; }

    // ---- what the engine reports (through the frame)
    void OnPosition(std::uint32_t packed);   // 1001
    void OnNewItem(std::uint32_t length);    // 1005 with a length
    void OnResumed();                        // 1005 with 0
    void OnStopped();                        // 1017
    void SetCommandAllowed(int allowed) { m_commandAllowed = allowed; }  // 1018, any thread

    // ---- commands (toolbar and hotkeys)
    void FirstFrame();
    void StepSecond(int direction);
    void PlayPause();
    void NextItem();
    void EmergencySwitch();
    void ToggleVolume();

    // Space, A, W, E and S while the host's "bEnableShortcutKey" is on and keys are not meant for a
    // text entry or a modal dialog; true when the key is consumed (Space only).
    bool HandleKey(QObject* receiver, QEvent* event);

    // ---- read-back (tests)
    int Fps() const { return m_fps; }
    bool IsPlaying() const { return m_playing != 0; }
    int PlayButtonImage() const { return m_playImage; }
    bool TransportEnabled() const;
    CMyMediaSlider* Slider() const { return m_slider; }
    CFrameSinkWidget* Picture() const { return m_video; }
    CLevelSinkWidget* Level() const { return m_level; }
    CAudioSetDlg* VolumePopup() const { return m_popup; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void BuildToolBar();
    void SetTransportEnabled(bool enabled);
    void SetPlayImage(int image);
    void ShowElapsed(std::uint32_t position);
    void SendCommand(short id, long wParam);
    bool HostFlag(bool CDCBaseOutFrame::*flag) const;
    void OnScrubSeek(int handle);
    void OnScrubDrag();
    void OnPopupInactive();

    CDCBaseOutFrame* m_host = nullptr;
    QString m_caption;
    std::shared_ptr<peek::ViewGate<CPeekairView>> m_gate;

    int m_fps = 25;
    std::uint32_t m_onAirLength = 0;
    std::int64_t m_lengthSeconds = 0;
    int m_playing = 0;
    std::atomic<int> m_commandAllowed{1};
    int m_editMachine = 0;
    int m_channelIndex = 0;
    bool m_popupShown = false;
    QPointer<CAudioSetDlg> m_popup;
    bool m_previewOn = false;
    int m_playImage = 2;

    CFrameSinkWidget* m_video = nullptr;
    CLevelSinkWidget* m_level = nullptr;
    CStaticText* m_elapsed = nullptr;
    CStaticText* m_length = nullptr;
    CMyMediaSlider* m_slider = nullptr;
    QToolBar* m_toolbar = nullptr;
    QAction* m_actions[7] = {};
    std::vector<QIcon> m_icons;  // the eight pictures of strip 3051
};
