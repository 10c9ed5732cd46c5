#pragma once
// CCgFlyTextObject: the base of moving text (crawls and rolls). A text can be far longer than a
// picture should be, so it is rendered in segments of a few tens of characters, measured against
// the window (the fly range), into three segment slots.
//
// A segment thread renders pieces ahead (GenerateWord), a compose thread slides the window over
// them into a strip per field and hands it to a ring of five frames tagged with their field
// (ConnectBitmap), and the renderer's Doit takes the frame of the field it composes. The position
// comes from the field number times the speed (fixed point, 1/256 pixel), so a late compose thread
// or an irregular Doit never slows the text. Both steps can be called synchronously (tests).
//
// Threads: GenerateWord and one composition step take m_mtxSeg; Doit and ReInit take m_mtxFrame
// (after m_mtxSeg when both are needed). Ring and segment states are atomics: a frame is written
// only while not filled and read only once filled.
#include "Figmora/CCgStaticTextObject.h"

#include "PlatformOs/Event.h"

#include <array>
#include <atomic>
#include <cstdint>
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

// A composed strip in the ring, tagged with the field it shows.
struct FlyFrame {
    enum State : int { Unused = 0, Filled = 1, Free = 2 };
    std::atomic<int> nState{Unused};
    std::int64_t nField = -1;
    std::vector<std::uint32_t> pPixels;
};

// Reverses the characters of text, keeping each surrogate pair whole and in order.
QString ReverseKeepingPairs(const QString& text);

}  // namespace figmora

class CCgFlyTextObject : public CCgStaticTextObject {
    FIGMORA_DECLARE_DYNCREATE(CCgFlyTextObject)
public:
    // The text becomes "<text>1,<text>2,...<text>5," as the editor's sample shows it.
    explicit CCgFlyTextObject(const QString& text = QString());
    ~CCgFlyTextObject() override;

    // Takes the ring frame of the current field (older ones dropped). After the first frame shown,
    // a field the ring cannot serve keeps the last strip and counts a miss; before it, 0.
    int Doit() override;
    // Stops both threads, frees the buffers, then the text object's Uninit.
    void Uninit() override;

    virtual void SetFlyRange(int /*range*/) {}
    virtual int GetFlyRange(const CRect& /*rc*/) { return 0; }
    virtual void ToJustify(int& /*width*/) {}
    // Renders the next piece of text into the slot m_nGenSeg when it is free.
    virtual void GenerateWord();
    // The next piece of text into out; last := 1 when it ends the text. 1 when out was set.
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
    void SetPicturePerFrame(bool perFrame) { m_bPicturePerFrame = perFrame; }
    // Fields served by holding the last strip since the start.
    std::int64_t GetMissedFields() const { return m_nMissedFields.load(std::memory_order_relaxed); }
    // The pixels of the strip last composed (m_nFlyRange along the motion, the cross size across).
    const std::vector<std::uint32_t>& GetStrip() const { return m_pStrip; }

    int m_nSpeed = 1;  // whole pixels per field, 1 to 15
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
    void StopThreads();

    std::mutex m_mtxSeg;
    std::mutex m_mtxFrame;
    std::vector<std::uint32_t> m_pStrip;
    int m_nStripAlong = 0;  // the strip's size along the motion and across it
    int m_nStripCross = 0;
    platform::Event m_hGenEvent{platform::ResetMode::Auto, true};
    platform::Event m_hConEvent{platform::ResetMode::Auto, true};

private:
    int AlongOf(const figmora::FlySegment& s) const { return m_bVertical ? s.nHeight : s.nWidth; }
    // Sizes strip and frames for the current window; the frames are reset when it changed.
    bool EnsureStrip();
    // Moves the strip on by fraction/256 of a pixel: each pixel blends with its neighbour behind.
    void BlendFraction(int fraction, bool forward);
    void CopySegment(const figmora::FlySegment& s, int from, int to, int count, bool forward);
    void GenerateWordThread();
    void ConnectBitmapThread();

    std::atomic<bool> m_bGenRunning{false};
    std::atomic<bool> m_bConRunning{false};
    std::jthread m_pGenThread;
    std::jthread m_pConThread;

    std::atomic<std::int64_t> m_nHandedField{-1};  // from the renderer; -1: count Doit calls
    std::int64_t m_nDoitField = 0;
    std::atomic<std::int64_t> m_nWantedField{0};   // the field Doit last asked for
    std::int64_t m_nComposeField = 0;  // the next field the compose step makes
    std::int64_t m_nFieldBase = 0;     // the field the text started at
    std::int64_t m_nPosDone = 0;       // 1/256 pixels moved so far
    bool m_bMoving = false;            // the first strip with text has been composed
    bool m_bSwitchPending = false;     // the last segment left: next item by count
    bool m_bShownOnce = false;
    bool m_bPicturePerFrame = false;
    std::atomic<std::int64_t> m_nMissedFields{0};
};
