/*
 * Lays the strip out as child widgets over a background picture and keeps them in step with the
 * presenter. The constructor only makes hidden widgets and an idle timer; OnInitialUpdate creates
 * the presenter, places and shows the widgets and starts the timer. After that, each tick and each
 * on-air or waiting record goes to the presenter, and ApplyTexts copies the result to the widgets.
 * The host must be set before OnInitialUpdate, which reads its language and video mode once.
 */
#include "Clockrun/view/ClockrunView.h"

#include "Clockrun/monitor/CProcessMonitor.h"
#include "Clockrun/view/BackgroundPicture.h"
#include "Clockrun/widgets/CDrawProgress.h"
#include "Clockrun/widgets/CStaticInformation.h"
#include "Corestead/frame/CDCBaseOutFrame.h"
#include "Corestead/playlist/CCuefolioStorageObject.h"

#include <QPainter>
#include <QTimer>

#include <unistd.h>

namespace {

using playout::clockrun::ClockrunPresenter;

// The labels of the strip, in pixels relative to the view, with their text colours.
struct LabelPlace {
    int id;  // the template's control id, also the label's object name
    int x, y, width, height;
    QColor color;
};

const QColor kClockColor(200, 200, 200);
const QColor kOnAirColor(118, 146, 60);
const QColor kWaitingColor(227, 108, 10);
const QColor kTimedColor(196, 197, 11);

// A label's index here is also its index in m_labels, so both arrays must keep the same length and
// order.
const std::array<LabelPlace, 12> kLabels{{
    {2000, 30, 50, 90, 18, kClockColor},       // date
    {2005, 30, 70, 90, 18, kClockColor},       // weekday
    {2001, 130, 50, 140, 40, kClockColor},     // time
    {2007, 330, 55, 50, 30, kOnAirColor},      // on-air number
    {2002, 410, 50, 140, 40, kOnAirColor},     // on-air time code
    {2003, 555, 58, 30, 30, kOnAirColor},      // on-air frames
    {2006, 669, 55, 50, 30, kWaitingColor},    // waiting number
    {2004, 729, 58, 314, 30, kWaitingColor},   // waiting name
    {2011, 880, 55, 50, 30, kTimedColor},      // days: not used, kept hidden
    {2013, 1112, 55, 50, 30, kTimedColor},     // timed number
    {2012, 1170, 50, 158, 38, kTimedColor},    // timed countdown
    {2014, 1085, 83, 239, 20, kTimedColor},    // timed name: centred, cut to fit; shown by the countdown
}};
constexpr int kBarY = 103;
constexpr int kBarWidth = 317;
constexpr int kBarHeight = 1;
const QColor kBarBackground(40, 40, 40);
const QColor kBarColor(0, 150, 0);

// An empty result means no usable reading: the presenter then keeps its clock texts and ArmTimer
// waits a full second.
std::optional<platform::LocalCalendarTime> Calendar(platform::LocalFileTime time)
{
    return platform::CalendarFromLocalFileTime(time);
}

}  // namespace

AIRVANE_IMPLEMENT_DYNCREATE(ClockrunView, CRuntimeObject)

ClockrunView::ClockrunView()
{
    setObjectName(QStringLiteral("ClockrunView"));
    for (std::size_t i = 0; i < kLabels.size(); ++i) {
        // Being children of the view, the labels, the bar and the timer are deleted with it.
        auto* label = new CStaticInformation(this);
        label->setObjectName(QString::number(kLabels[i].id));
        label->hide();
        m_labels[i] = label;
    }
    m_progress = new CDrawProgress(this);
    m_progress->setObjectName(QStringLiteral("2010"));
    m_progress->hide();
    m_timer = new QTimer(this);
    // Each tick starts the next one with a newly computed delay, so small delays do not add up as
    // they could with a repeating timer.
    m_timer->setSingleShot(true);
    // Qt's default timer type may be off by 5 percent, about 50 ms here, which would be visible as
    // an uneven second.
    m_timer->setTimerType(Qt::PreciseTimer);
    connect(m_timer, &QTimer::timeout, this, &ClockrunView::OnTimer);
}

ClockrunView::~ClockrunView()
{
    m_timer->stop();
    m_presenter.reset();  // it holds the monitor's address
    m_monitor.reset();
}

void ClockrunView::SetHostFrame(CDCBaseOutFrame* host)
{
    m_host = host;
}

// The labels get the callback now; the presenter logs through the view's Log and so uses whichever
// callback is set at that moment.
void ClockrunView::SetLogCallback(playout::clockrun::LogFunction log)
{
    m_log = std::move(log);
    for (CStaticInformation* label : m_labels)
        label->SetLogCallback(m_log);
}

// Call before OnInitialUpdate: the presenter keeps the monitor's address, and replacing the
// monitor later would leave it pointing to a deleted object.
void ClockrunView::SetProcessMonitor(std::unique_ptr<IProcessMonitor> monitor)
{
    m_monitor = std::move(monitor);
}

void ClockrunView::Log(std::uint32_t number, const QString& tag, const QString& text) const
{
    if (m_log)
        m_log(number, tag, text);
}

// Null for an id outside the table. The callers here use the result untested, so their ids must be
// in kLabels.
CStaticInformation* ClockrunView::Label(int id) const
{
    for (std::size_t i = 0; i < kLabels.size(); ++i)
        if (kLabels[i].id == id)
            return m_labels[i];
    return nullptr;
}

// Tries the clock set on the view first, then the host's playlist store, then the computer's
// clock.
platform::LocalFileTime ClockrunView::PlayClockNow() const
{
    if (m_playClock)
        return m_playClock();
    // Loaded in playout mode only, where the host always has its playlist store; without one the
    // strip shows the computer's clock rather than nothing.
    if (m_host != nullptr && m_host->m_pStorage)
        return m_host->m_pStorage->GetPlaybackTime();
    return m_computerClock != nullptr ? m_computerClock->NowLocal() : platform::LocalFileTimeNow();
}

void ClockrunView::OnInitialUpdate()
{
    // Fills the area that the picture leaves uncovered or translucent.
    setAutoFillBackground(true);
    int language = 0;
    int videoMode = -1;
    if (m_host != nullptr) {
        // The configuration is shared, so both values are copied under its lock, which is released
        // before the slower work below.
        std::lock_guard lock(m_host->m_csConfig);
        language = m_host->m_nLanguage;
        videoMode = m_host->m_nVideoMode;
    }
    // A monitor set beforehand is kept; otherwise the strip watches its own process.
    if (!m_monitor)
        m_monitor = std::make_unique<CProcessMonitor>(::getpid());
    // The callback captures this view, which is sound because the view owns the presenter and
    // destroys it first.
    m_presenter = std::make_unique<ClockrunPresenter>(
        language, playout::clockrun::NominalFramesPerSecond(videoMode), m_monitor.get(),
        [this](std::uint32_t number, const QString& tag, const QString& text) { Log(number, tag, text); });

    const playout::clockrun::StripLanguage& texts = m_presenter->Language();
    m_background = playout::clockrun::LoadBackgroundPicture(texts.backgroundId);
    // A missing picture is logged but does not stop the strip: the labels still work, and
    // paintEvent draws nothing.
    if (m_background.isNull())
        Log(playout::clockrun::kLogNumber, QStringLiteral("ClockrunView::OnInitialUpdate"),
            QStringLiteral("background picture %1 missing").arg(texts.backgroundId));
    else
        setMinimumHeight(m_background.height());

    m_progress->setGeometry(texts.barX, kBarY, kBarWidth, kBarHeight);
    m_progress->SetColors(kBarBackground, kBarColor);
    m_progress->SetPos(0);
    m_progress->show();
    for (std::size_t i = 0; i < kLabels.size(); ++i) {
        const LabelPlace& place = kLabels[i];
        CStaticInformation* label = m_labels[i];
        label->setGeometry(place.x, place.y, place.width, place.height);
        label->SetTextColor(place.color);
        label->setVisible(place.id != 2011 && place.id != 2014);
    }
    Label(2014)->SetAlignment(1);

    const platform::LocalFileTime computerNow =
        m_computerClock != nullptr ? m_computerClock->NowLocal() : platform::LocalFileTimeNow();
    // The first texts come from the computer's clock; the play clock takes over with the first
    // tick.
    if (const auto start = Calendar(computerNow))
        m_presenter->StartTexts(*start);
    ApplyTexts();
    // The wait follows the play clock, because the ticks have to fall on its change of second, not
    // on the computer's.
    ArmTimer(Calendar(PlayClockNow()));
}

void ClockrunView::ArmTimer(const std::optional<platform::LocalCalendarTime>& now)
{
    m_timer->start(ClockrunPresenter::NextTickDelay(now ? now->milliseconds : 0));
}

void ClockrunView::OnTimer()
{
    if (!m_presenter)
        return;
    // One reading serves both the shown time and the next delay, so the two cannot disagree.
    const std::optional<platform::LocalCalendarTime> now = Calendar(PlayClockNow());
    m_presenter->OnTimer(now);
    ApplyTexts();
    ArmTimer(now);
}

// Ends the ticking for good, since only a tick or OnInitialUpdate arms the timer. Records still
// reach the labels.
void ClockrunView::StopTimer()
{
    m_timer->stop();
}

// A record that arrives before OnInitialUpdate has made the presenter is dropped, not kept for
// later. An accepted one shows at once, without waiting for the tick.
void ClockrunView::SetCurrentProgramInfo(const ProgramInfo& info)
{
    if (!m_presenter)
        return;
    m_presenter->SetCurrentProgramInfo(info);
    ApplyTexts();
}

void ClockrunView::SetWaitProgramInfo(const ProgramInfo& info)
{
    if (!m_presenter)
        return;
    m_presenter->SetWaitProgramInfo(info);
    ApplyTexts();
}

void ClockrunView::SetTimingProgramInfo(const ProgramInfo& info)
{
    if (m_presenter)
        m_presenter->SetTimingProgramInfo(info);  // shown from the next tick on
}

// Needs a presenter, which the callers check or have just made. Writing every text each time is
// cheap, because the labels and the bar ignore unchanged values. It must run on the GUI thread, as
// the widgets refuse calls from others.
void ClockrunView::ApplyTexts()
{
    const playout::clockrun::StripTexts& t = m_presenter->Texts();
    Label(2000)->SetText(t.date);
    Label(2005)->SetText(t.weekday);
    Label(2001)->SetText(t.time);
    Label(2007)->SetText(t.onAirNumber);
    Label(2002)->SetText(t.onAirTimeCode);
    Label(2003)->SetText(t.onAirFrames);
    Label(2006)->SetText(t.waitingNumber);
    Label(2004)->SetText(t.waitingName);
    Label(2013)->SetText(t.timedNumber);
    Label(2012)->SetText(t.timedCountdown);
    Label(2014)->SetText(t.timedName);
    Label(2014)->setVisible(t.timedNameVisible);
    m_progress->SetPos(t.barPosition);
}

void ClockrunView::paintEvent(QPaintEvent* /*event*/)
{
    if (m_background.isNull())
        return;
    QPainter painter(this);
    // The picture's pixels are premultiplied, and this mode blends them over the fill already
    // painted behind.
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    painter.drawImage(0, 0, m_background);
}
