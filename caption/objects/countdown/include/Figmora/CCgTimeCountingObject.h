#pragma once
// CCgTimeCountingObject: a counter of seconds that runs down to 1 or up to a total, one step a
// second, shown as seconds, minutes and seconds, or hours, minutes and seconds, optionally inside a
// template text ("Starts in *"). The render service shows it as the counting logo.
//
// It is a text object: sized by the text fit into its drag size and drawn with the text object's
// cells and outline, so a counter and a static text of the same attributes and text look alike on
// air; its frames go through the text object's Doit (repeat, time window, anti-flicker filter).
//
// A thread of the object counts. Its steps fall on steady-clock deadlines, start + k seconds, so a
// count of an hour ends an hour after it started, and its waits watch the count event and the stop
// request, so Uninit returns at once. Value, total and flags are atomics; m_csLock guards the shown
// text and the template between the counting thread and the renderer. The counting thread never
// writes the visible flag: the flag belongs to the threads the page lock keeps apart (the owner's
// and the generation thread). When a count ends, the thread leaves a hide request that the next Doit
// carries out, so the counter disappears at the field after its last second. The owner's thread
// starts, pauses and stops; the generation thread calls Doit.
#include "Figmora/CCgTextObject.h"
#include "Figmora/PriorityInheritingMutex.h"

#include <QString>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <stop_token>
#include <thread>

namespace platform {
class ISteadyClock;
}

enum Count_Seq : int { COUNT_SEQ_UP = 0, COUNT_SEQ_DOWN = 1 };
enum CountingShow_Fmt : int { COUNTING_SHOW_SECONDS = 0, COUNTING_SHOW_MINUTES = 1, COUNTING_SHOW_HOURS = 2 };

class CCgTimeCountingObject : public CCgTextObject {
    FIGMORA_DECLARE_DYNCREATE(CCgTimeCountingObject)

public:
    CCgTimeCountingObject();
    ~CCgTimeCountingObject() override;  // stops and joins the counting thread

    // 1 (down) sets the value to the total, 0 (up) to 1; other values change only the order.
    void SetCountingSeq(Count_Seq seq);
    void SetCountingShowFmt(CountingShow_Fmt fmt) { m_eShowFmt = fmt; }
    // The total in seconds; the value is not changed.
    void SetCountingTime(long seconds) { m_nCountingTime = int(seconds); }
    // Seconds for a total below 60, hours for 3600 or more, else minutes.
    void AutoAdjustTSF();
    // The template; "*" in it stands for the counter (a template without "*" is not shown).
    void SetTheFormatStr(const QString& format);
    // Starts the count from its beginning (down from the total, up from 1): 1; 0 for a total that
    // is not positive, or when the counting thread cannot be started (logged). Does not make a
    // hidden object visible.
    int StartCounting();
    // The count stops at its next step and waits; a wake (SetEndImgTimeSpace) goes on from there.
    int PauseCounting();
    // Hides the object (owner's thread); the count goes on.
    int StopCounting();
    // Stores the end-image interval and wakes the counting thread.
    void SetEndImgTimeSpace(std::uint32_t seconds);
    // The shown text from the value: "%02d", "%02d:%02d" or "%02d:%02d:%02d", put in place of every
    // "*" of the template when it has one.
    void UpdateTimeString();
    QString GetShowText() const;
    // The count has ended (or a wake stepped a stopped count) and the next Doit hides the counter.
    bool IsHidePending() const noexcept { return m_bHidePending.load(); }

    // The text object's, under the text lock.
    int PreviewDo(int immediate) override;
    int MakeBitmap(CgDrawContext& dc, int x, int y) override;
    // Carries out a pending hide (0); else redraws the counter when its text changed and hands the
    // frame to the text object's Doit.
    int Doit() override;
    // Stops the counting thread, then the text object's Uninit.
    void Uninit() override;
    // The current display becomes the text, then colours and font as for every text object; the
    // object is fitted for that display.
    void SetAtr(FontAtrribute& attributes) override;

    // The steady clock the steps follow (the system's unless set; must outlive the object). With a
    // clock a test steps, call OnClockAdvanced after each step so the counting thread looks again.
    void SetCountingClock(const platform::ISteadyClock& clock) { m_clock = &clock; }
    void OnClockAdvanced();
    // Test hook: the length of a step (a second). Call before StartCounting.
    void SetStepLength(std::chrono::milliseconds length);
    // Steps the counting thread has made (tests wait for it) and redraws Doit has made.
    std::uint64_t GetStepCount() const noexcept { return m_nSteps.load(); }
    std::uint64_t GetDrawCount() const noexcept { return m_nDraws; }

    std::atomic<int> m_eCountSeq{COUNT_SEQ_DOWN};
    std::atomic<int> m_eShowFmt{COUNTING_SHOW_SECONDS};
    std::atomic<int> m_nCountingTime{0};
    std::atomic<std::uint32_t> m_dwEndImgSpace{1};
    std::atomic<int> m_bCounting{0};
    std::atomic<int> m_nCurValue{0};

protected:
    // The copy an update in place is prepared on (CgStagedUpdate): settings, template and count,
    // without a thread. The hand-over gives the object on air the prepared settings, rendering,
    // template, total and value; its counting thread, its running flag and a pending hide stay, so
    // a countdown keeps counting through an update.
    CCgTimeCountingObject(const CCgTimeCountingObject& live);
    CCgTimeCountingObject& operator=(CCgTimeCountingObject&& staged);
    template <class>
    friend struct CgStagedUpdate;

private:
    // The copy under live's text lock (the counting thread rewrites the shown text).
    CCgTimeCountingObject(const CCgTimeCountingObject& live, std::unique_lock<figmora::PriorityInheritingRecursiveMutex> held);

    void Run(std::stop_token stop);
    void Step();
    void StopThread();

    // Guards m_strFormat, m_bHasStar and the text object's m_strShowText and m_strText, which the
    // counting thread rewrites while the owner fits and the renderer draws. Recursive: Doit and
    // PreviewDo hold it around the text object's drawing, which calls MakeBitmap again. The
    // counting thread and the owner's thread run at normal priority: a holder preempted by the
    // machine's other work would keep the real-time generation thread's Doit waiting, so a holder
    // inherits its waiter's priority.
    mutable figmora::PriorityInheritingRecursiveMutex m_csLock;
    QString m_strFormat;
    int m_bHasStar = 0;

    std::mutex m_countMutex;  // guards m_bCountEvent, m_nClockWakes, m_nRestarts, m_stepLength
    std::condition_variable_any m_countWake;
    bool m_bCountEvent = false;     // manual-reset: lets the counting thread run
    std::uint64_t m_nClockWakes = 0;
    std::uint64_t m_nRestarts = 0;  // a new StartCounting begins the deadlines again
    std::chrono::milliseconds m_stepLength{1000};
    std::atomic<std::uint64_t> m_nSteps{0};
    std::atomic<bool> m_bHidePending{false};  // set by the counting thread, carried out by Doit
    const platform::ISteadyClock* m_clock;

    // Generation thread only (and the owner's before the object goes on air).
    QString m_strDrawnText;
    bool m_bDrawn = false;
    std::uint64_t m_nDraws = 0;

    std::jthread m_hCountThread;  // last: stopped and joined before the members it uses go
};
