#pragma once
// CPeekfeedView: the input preview's view - the picture and level of one capture input as the card
// delivers them, an information row (relay programme, lock, standard, source) kept up to date by a
// status poller, and one button opening the input's volume popup.
//
// Threads: GUI thread; the poller hands its texts over by queued calls.
#include "Corestead/frame/RuntimeClass.h"
#include "PeekCommon/CAudioSetDlg.h"
#include "Peekfeed/CStatusPoller.h"

#include <QPointer>
#include <QWidget>

#include <memory>

class CDCBaseOutFrame;
class CFrameSinkWidget;
class CLevelSinkWidget;
class QAction;
class QLabel;
class QToolBar;

class CPeekfeedView : public QWidget, public CRuntimeObject {
    Q_OBJECT
    AIRVANE_DECLARE_DYNCREATE(CPeekfeedView)
    Q_PROPERTY(int captureIndex READ CaptureIndex)
    Q_PROPERTY(bool previewOn READ IsPreviewOn)
    Q_PROPERTY(qint64 passes READ Passes)
public:
    CPeekfeedView();
    ~CPeekfeedView() override;

    void Attach(CDCBaseOutFrame* host, long pluginId);
    // Toolbar and labels, the capture channel of the plug-in id, the card's capture preview, the poller.
    void OnInitialUpdate();
    // The input leaves the card (once it has returned the card calls neither target again) and the
    // poller stops. Idempotent; the destructor runs it too.
    void StopPreview();
    // The poller's next pass now (tests).
    Q_INVOKABLE void PollNow();

    void ApplyTexts(const peekfeed::PollTexts& texts);
    void ToggleVolume();

    int CaptureIndex() const { return m_index; }
    bool IsPreviewOn() const { return m_previewOn; }
    qint64 Passes() const { return m_poller ? m_poller->Passes() : 0; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void Layout();
    void OnPopupInactive();

    CDCBaseOutFrame* m_host = nullptr;
    long m_pluginId = 0;
    int m_index = 0;
    bool m_previewOn = false;
    std::unique_ptr<peekfeed::CStatusPoller> m_poller;
    peekfeed::PollTexts m_shown;
    int m_channelIndex = 0;
    bool m_popupShown = false;
    QPointer<CInputAudioSetDlg> m_popup;

    CFrameSinkWidget* m_video = nullptr;
    CLevelSinkWidget* m_level = nullptr;
    QLabel* m_labels[8] = {};  // 3120 .. 3127
    QToolBar* m_toolbar = nullptr;
    QAction* m_volume = nullptr;
};
