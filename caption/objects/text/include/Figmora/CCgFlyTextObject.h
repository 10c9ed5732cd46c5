#pragma once
// CCgFlyTextObject: the base of moving text (crawls and rolls). A text can be far longer than a
// picture should be, so it is rendered in segments of a few tens of characters, measured against
// the window (the fly range), into three segment slots.
//
// A segment thread renders pieces ahead (GenerateWord), a compose thread slides the window over
// them straight into the free frame of a ring of five, tagged with its field (ConnectBitmap), and
// the renderer's Doit takes the frame of the field it composes by swapping its pixels with the
// object's pixel array (no copy on either side). The position comes from the field number times
// the speed (fixed point, 1/256 pixel), so a late compose thread or an irregular Doit never slows
// the text. Both steps can be called synchronously (tests).
//
// Threads. The owner (the page renderer, or whoever serialises its calls with Doit) calls
// everything; the two workers run GenerateWord and ConnectBitmap.
//  - m_mtxSeg (recursive) guards what the workers read: text, font, colours, the window, the
//    segment slots and positions. GenerateWord and each composition step hold it; so do the
//    owner's setters here (SetFont, SetAtr, SetWord, SetFlyRange, GetFlyRange, SetMaxPageSize,
//    ReInit), which therefore wait at most for one segment being rendered. Other public fields
//    the workers read (m_bForward, edge and colours, margins) are set before PreviewDo; m_nSpeed
//    and the picture-per-frame mode are atomics and can change at any time.
//  - m_mtxFrame guards what Doit shares with the compose thread besides the ring states: the
//    content-list position (current item, play count left, repeat, interval) and the frames'
//    buffers when they are resized. Taken after m_mtxSeg, and only for short steps: Doit never
//    waits for a segment to render.
//  - The workers never write the object's size or its pixel array, which the renderer reads on
//    its own thread: segments are drawn at their own size on a surface of their own.
// Ring and segment states are atomics (acquire/release): a frame is written only while not
// filled and read only once filled.
#include "Figmora/CCgStaticTextObject.h"
#include "Figmora/PriorityInheritingMutex.h"
#include "Figmora/WakeSignal.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace figmora {

// A rendered piece of the text.
struct FlySegment {
    enum State : int { InUse = 1, Rendered = 2, Free = 3 };
    std::atomic<int> nState{Free};
    int nWidth = 0;
    int nHeight = 0;
    int bLast = 0;  // the segment ends the text
    std::vector<std::uint32_t> pPixels;  // top-down rows of nWidth straight BGRA pixels

    void Clear()
    {
        nState.store(Free, std::memory_order_release);
        nWidth = nHeight = bLast = 0;
        pPixels.clear();
    }
};

// A composed strip in the ring, tagged with the field it shows. Its buffer moves: Doit swaps it
// with the object's pixel array, so it may hold more than the strip's pixels.
struct FlyFrame {
    enum State : int { Unused = 0, Filled = 1, Free = 2 };
    std::atomic<int> nState{Unused};
    std::int64_t nField = -1;
    std::unique_ptr<std::uint32_t[]> pPixels;
    std::size_t nCapacity = 0;  // pixels pPixels can hold
    int nAlong = 0;             // the strip it holds: pixels along the motion and across it
    int nCross = 0;
};

// Reverses the characters of text, keeping each surrogate pair whole and in order.
QString ReverseKeepingPairs(const QString& text);

}  // namespace figmora

class CgSurface;

class CCgFlyTextObject : public CCgStaticTextObject {
    FIGMORA_DECLARE_DYNCREATE(CCgFlyTextObject)
public:
    // The text becomes "<text>1,<text>2,...<text>5," as the editor's sample shows it.
    explicit CCgFlyTextObject(const QString& text = QString());
    ~CCgFlyTextObject() override;

    // Takes the ring frame of the current field (older ones dropped). After the first frame shown,
    // a field the ring cannot serve keeps the last strip and counts a miss; before it, 0. When it
    // returns 1 the pixel array holds a strip of exactly GetBitmapRect's size: a frame composed
    // for another window is dropped, and a last strip that no longer fits it sits the field out.
    int Doit() override;
    // Stops both threads, frees the buffers, then the text object's Uninit.
    void Uninit() override;
    // The text object's setters, under m_mtxSeg: safe while the workers run.
    void SetFont(LOGFONTW& lf) override;
    void SetAtr(FontAtrribute& attr) override;
    void SetWord(QString text) override;
    void OnTimeCtrlListRow(int index) override;

    virtual void SetFlyRange(int /*range*/) {}
    virtual int GetFlyRange(const CRect& /*rc*/) { return 0; }
    virtual void ToJustify(int& /*width*/) {}
    // Renders the next piece of text into the slot m_nGenSeg when it is free.
    virtual void GenerateWord();
    // The next piece of text into out; last := 1 when it ends the text. 1 when out was set. The
    // piece's picture size goes to m_nSegWidth x m_nSegHeight. Segment thread, under m_mtxSeg.
    virtual int GetCurContent(QString& out, int& last);
    // One composition step for the next field and its hand-over to the ring; takes m_mtxSeg.
    // Does nothing while the ring is full.
    virtual void ConnectBitmap();
    virtual void OnNewItemContent(const QString& /*text*/) {}

    // The field the renderer composes next; Doit then serves that field. Without it every Doit
    // call counts as the next field.
    void SetField(std::int64_t field) { m_nHandedField.store(field, std::memory_order_release); }
    // The start of PreviewDo without the threads: item by count, indices, buffers, positions.
    // 0 when there is no item or no buffer.
    int StartFly(int immediate);
    // StartFly, then both worker threads: what a crawl's or roll's PreviewDo does.
    int StartFlyWithThreads(int immediate);
    bool initBuffer();
    void UninitBuffer();
    int StartGenerateWordThread();
    int StopGenerateWordThread();
    int StartConnectBitmapThread();
    int StopConnectBitmapThread();
    // The next item with a nonzero play count (at most one wrap); its text to OnNewItemContent.
    int GetNextItemByCount(int immediate);
    // Run mode 1 composes one picture per frame: each served number is then a frame, shown at the
    // mean of its two field positions (a fractional position blends neighbouring columns or rows).
    void SetPicturePerFrame(bool perFrame) { m_bPicturePerFrame.store(perFrame, std::memory_order_release); }
    // Fields served by holding the last strip since the start.
    std::int64_t GetMissedFields() const { return m_nMissedFields.load(std::memory_order_relaxed); }
    // Pixels of a composed strip: m_nFlyRange along the motion times the cross size (0 before the
    // first composition step). Compose thread, or while it is stopped.
    std::size_t GetStripPixels() const { return std::size_t(m_nStripAlong) * std::size_t(m_nStripCross); }

    std::atomic<int> m_nSpeed{1};  // whole pixels per field, 1 to 15; read by the compose thread
    std::array<figmora::FlySegment, 3> m_segs;
    int m_nShowSeg = 0;
    int m_nSegOffset = 0;
    int m_nTextPos = 0;
    int m_nGenSeg = 0;
    QString m_strReversed;
    int m_bForward = 1;
    int m_nFlyRange = 0;

    std::array<figmora::FlyFrame, 5> m_frames;
    int m_nReadFrame = 0;
    int m_nWriteFrame = 0;
    int m_nStripPos = 0;  // along the motion, where the shown segment's visible part begins
    // The size of the segment GetCurContent measured last (the object's own size stays).
    int m_nSegWidth = 0;
    int m_nSegHeight = 0;

protected:
    figmora::TextKind GetTextKind() const override { return figmora::TextKind::Moving; }
    // Moves the window by advance pixels and composes the strip: 1 when composed, 0 when the
    // segment it needs is not rendered yet (the strip stays). Under m_mtxSeg.
    virtual int ComposeStrip(int /*advance*/) { return 0; }
    // The shared composition: forward moves towards the start of the axis (left, up); a backward
    // motion is the forward one mirrored, segments included. vertical: rows move (roll).
    int ComposeStep(int advance, bool forward, bool vertical);
    // Resets indices, segment and frame states for a new text; the caller holds m_mtxSeg.
    void ResetRing();
    // Resets the segment slots and their indices only; the caller holds m_mtxSeg.
    void ResetSegments();
    // After the frames ahead were dropped: compose again from Doit's field. Under m_mtxSeg.
    void ComposeFromShownField();
    void StopThreads();
    // True while the compose thread switches to the next item: the new text restarts the
    // segments, but the object keeps its size and font (the renderer reads its size meanwhile)
    // and the frames already composed stay in the ring. Under m_mtxSeg.
    bool SwitchingItem() const { return m_bSwitchingItem; }
    // What the font fit decides from the text alone, for a text taken while switching items.
    void NoteSmallLanguage();
    // The text of a new item, without a leading byte-order mark; the caller holds m_mtxSeg.
    void TakeItemText(const QString& text);
    // Draws m_strShowText into the segment surface (width x height); under m_mtxSeg.
    void DrawSegment(CgDrawContext& dc, int width, int height);

    std::recursive_mutex m_mtxSeg;
    // Doit takes it on the generation thread (real-time where allowed); the workers hold it only
    // briefly, and lend that thread's priority while they do.
    figmora::PriorityInheritingMutex m_mtxFrame;
    int m_nStripAlong = 0;  // the strip's size along the motion and across it
    int m_nStripCross = 0;
    // Doit sets the compose thread's on the generation thread: neither takes a lock.
    figmora::WakeSignal m_hGenEvent{true};
    figmora::WakeSignal m_hConEvent{true};

private:
    int AlongOf(const figmora::FlySegment& s) const { return m_bVertical ? s.nHeight : s.nWidth; }
    int CrossOf(const figmora::FlySegment& s) const { return m_bVertical ? s.nWidth : s.nHeight; }
    // Sizes the strip for the current window (the frames are reset when it changed) and points
    // m_pCompose at the ring's write frame, grown when it cannot hold the strip. Under m_mtxSeg.
    bool EnsureStrip();
    // Moves the strip on by fraction/256 of a pixel: each pixel blends with its neighbour behind.
    void BlendFraction(int fraction, bool forward);
    // Copies count pixels along the motion of segment s from `from` to strip position `to`;
    // false, nothing copied, when the run does not lie within both.
    bool CopySegment(const figmora::FlySegment& s, int from, int to, int count, bool forward);
    // Zeroes `count` pixels along the motion from `to`, across cross indices [c0, c1).
    void ClearAlong(int to, int count, int c0, int c1, bool forward);
    void GenerateWordThread();
    void ConnectBitmapThread();
    // BeToGoNextItemByCount under m_mtxFrame, as Doit reads the list position.
    int StepItemByCount(int restart);
    // The end of the text: the next item by play count. Compose step, under m_mtxSeg.
    void SwitchItem();
    // One composition step and its hand-over; field := the field it was for. True when a frame
    // was handed over. Under m_mtxSeg.
    bool ComposeNextField(std::int64_t& field);

    std::atomic<bool> m_bGenRunning{false};
    std::atomic<bool> m_bConRunning{false};
    std::jthread m_pGenThread;
    std::jthread m_pConThread;

    std::atomic<std::int64_t> m_nHandedField{-1};  // from the renderer; -1: count Doit calls
    std::int64_t m_nDoitField = 0;
    std::atomic<std::int64_t> m_nWantedField{-1};  // the field Doit last asked for
    std::int64_t m_nComposeField = 0;  // the next field the compose step makes
    std::int64_t m_nFieldBase = 0;     // the field the text started at
    std::int64_t m_nPosDone = 0;       // 1/256 pixels moved so far
    std::int64_t m_nPosBase = 0;       // 1/256 pixels at m_nFieldBase (a speed change rebases)
    int m_nBaseSpeed = 0;              // the speed and mode the base was taken with
    bool m_bBasePerFrame = false;
    bool m_bRebase = false;            // take a new base with the next composed field
    bool m_bMoving = false;            // the first strip with text has been composed
    bool m_bSwitchPending = false;     // the last segment left: next item by count
    bool m_bSwitchingItem = false;
    bool m_bShownOnce = false;
    int m_nShownAlong = 0;  // the strip in the pixel array
    int m_nShownCross = 0;
    std::atomic<bool> m_bPicturePerFrame{false};
    std::atomic<std::int64_t> m_nMissedFields{0};
    // Pixels Doit needs in its array (object width x height), for the frames it swaps with.
    std::atomic<std::size_t> m_nDibNeed{0};
    std::uint32_t* m_pCompose = nullptr;       // the write frame's pixels, during a step
    std::unique_ptr<CgSurface> m_pSegSurface;  // segment thread only
};
