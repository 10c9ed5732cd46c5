#pragma once
// The time and status strip: date, weekday and time of the play clock, the on-air item (number,
// time code, frames, progress bar), the waiting item and the next timed item with its countdown,
// over the language's background picture. The logic lives in ClockrunPresenter; this view places
// the labels, ticks the presenter once a second and applies its texts.
//
// Threads: GUI thread only. The plug-in frame hands the engine's records over by queued calls.
#include "Clockrun/strip/ClockrunPresenter.h"
#include "Corestead/control/PlayControlRecords.h"
#include "Corestead/frame/RuntimeClass.h"
#include "PlatformOs/FileTime.h"

#include <QImage>
#include <QWidget>

#include <array>
#include <functional>
#include <memory>

class CDCBaseOutFrame;
class CDrawProgress;
class CStaticInformation;
class IProcessMonitor;
class QTimer;

class ClockrunView : public QWidget, public CRuntimeObject {
    Q_OBJECT
    AIRVANE_DECLARE_DYNCREATE(ClockrunView)
public:
    ClockrunView();
    ~ClockrunView() override;  // the timer stops, the process monitor is released

    // Keeps the host frame (language, video mode, the playlist store's play clock). Null: the
    // computer's clock and the first language.
    void SetHostFrame(CDCBaseOutFrame* host);
    // The log function of the view and its labels.
    void SetLogCallback(playout::clockrun::LogFunction log);
    // Seams for tests, set before OnInitialUpdate: the play clock (default: the host's playlist store,
    // or the computer's clock without one), the computer's clock, and the process monitor (default:
    // this process).
    void SetPlayClock(std::function<platform::LocalFileTime()> clock) { m_playClock = std::move(clock); }
    void SetComputerClock(const platform::IWallClock* clock) { m_computerClock = clock; }
    void SetProcessMonitor(std::unique_ptr<IProcessMonitor> monitor);

    // Texts, colours, layout, picture, start texts, and the timer's first arming.
    void OnInitialUpdate();

    void SetCurrentProgramInfo(const ProgramInfo& info);
    void SetWaitProgramInfo(const ProgramInfo& info);
    void SetTimingProgramInfo(const ProgramInfo& info);

    // One tick; re-arms the timer just after the play clock's next second.
    void OnTimer();
    // Stops ticking (the plug-in was unloaded).
    void StopTimer();

    const playout::clockrun::ClockrunPresenter* Presenter() const { return m_presenter.get(); }
    // The label of a template id (2000 to 2007, 2011 to 2014), or null.
    CStaticInformation* Label(int id) const;
    CDrawProgress* ProgressBar() const { return m_progress; }
    const QImage& Background() const { return m_background; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void ApplyTexts();
    platform::LocalFileTime PlayClockNow() const;
    void ArmTimer(const std::optional<platform::LocalCalendarTime>& now);
    void Log(std::uint32_t number, const QString& tag, const QString& text) const;

    CDCBaseOutFrame* m_host = nullptr;
    playout::clockrun::LogFunction m_log;
    std::function<platform::LocalFileTime()> m_playClock;
    const platform::IWallClock* m_computerClock = nullptr;
    std::unique_ptr<IProcessMonitor> m_monitor;
    std::unique_ptr<playout::clockrun::ClockrunPresenter> m_presenter;
    std::array<CStaticInformation*, 12> m_labels{};  // children, in the order of the layout table
    CDrawProgress* m_progress = nullptr;             // child
    QTimer* m_timer = nullptr;                       // child
    QImage m_background;                             // premultiplied
};
