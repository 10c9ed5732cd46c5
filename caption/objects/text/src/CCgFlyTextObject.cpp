#include "Figmora/CCgFlyTextObject.h"

#include "Figmora/CaptionScheduling.h"
#include "Figmora/CgSurface.h"

#include <QPainter>

#include <algorithm>
#include <cstring>
#include <limits>
#include <new>
#include <system_error>
#include <utility>

using figmora::FlyFrame;
using figmora::FlySegment;

FIGMORA_IMPLEMENT_DYNCREATE(CCgFlyTextObject, CCgTextObject)

namespace {

// Doit wakes the compose thread when fewer frames than this are composed ahead of the field it
// serves (of the ring's five).
constexpr int kWakeWhenAhead = 2;

}  // namespace

QString figmora::ReverseKeepingPairs(const QString& text)
{
    QString out;
    out.reserve(text.size());
    for (qsizetype i = text.size(); i > 0;) {
        // A low surrogate with its high one before it goes out as the pair, in order: reversing
        // code units would swap them into two broken characters.
        if (i >= 2 && text[i - 1].isLowSurrogate() && text[i - 2].isHighSurrogate()) {
            out += text[i - 2];
            out += text[i - 1];
            i -= 2;
        } else {
            out += text[i - 1];
            --i;
        }
    }
    return out;
}

CCgFlyTextObject::CCgFlyTextObject(const QString& text)
{
    QString sample;
    for (int i = 1; i <= 5; ++i)
        sample += QStringLiteral("%1%2,").arg(text).arg(i);
    m_strText = sample;
    m_TimeControl.SetSingleItem(m_strText, 0);
}

// An owner that skipped Uninit would otherwise leave both threads running on a freed object.
CCgFlyTextObject::~CCgFlyTextObject()
{
    StopThreads();
}

int CCgFlyTextObject::GetCurContent(QString& /*out*/, int& /*last*/)
{
    m_nSegWidth = m_nWidth;
    m_nSegHeight = m_nHeight;
    return 1;
}

void CCgFlyTextObject::StopThreads()
{
    StopGenerateWordThread();
    StopConnectBitmapThread();
}

// ---------------------------------------------------------------- setters

void CCgFlyTextObject::SetFont(LOGFONTW& lf)
{
    std::lock_guard guard(m_mtxSeg);
    CCgStaticTextObject::SetFont(lf);
}

void CCgFlyTextObject::SetAtr(FontAtrribute& attr)
{
    std::lock_guard guard(m_mtxSeg);
    CCgStaticTextObject::SetAtr(attr);
}

void CCgFlyTextObject::SetWord(QString text)
{
    std::lock_guard guard(m_mtxSeg);
    CCgStaticTextObject::SetWord(std::move(text));
}

void CCgFlyTextObject::OnTimeCtrlListRow(int index)
{
    std::lock_guard guard(m_mtxSeg);
    CCgStaticTextObject::OnTimeCtrlListRow(index);
}

void CCgFlyTextObject::TakeItemText(const QString& text)
{
    m_strText = text;
    if (!m_strText.isEmpty() && m_strText[0].unicode() == 0xFEFF)
        m_strText.remove(0, 1);
}

void CCgFlyTextObject::NoteSmallLanguage()
{
    // As the font fit decides it: by the first character, or the third when the first is not.
    m_bPrevSmallLan = m_bSmallLan;
    const qsizetype n = m_strText.size();
    if (n > 0) {
        int small = IsSmallLanChar(m_strText[0].unicode());
        if (!small && n > 2)
            small = IsSmallLanChar(m_strText[2].unicode());
        m_bSmallLan = small;
    }
}

// ---------------------------------------------------------------- threads

int CCgFlyTextObject::StartGenerateWordThread()
{
    if (m_pGenThread.joinable())
        return 1;
    m_bGenRunning.store(true, std::memory_order_release);
    m_hGenEvent.Set();
    try {
        m_pGenThread = std::jthread([this] { GenerateWordThread(); });
    } catch (const std::system_error&) {
        m_bGenRunning.store(false, std::memory_order_release);
        return 0;
    }
    return 1;
}

int CCgFlyTextObject::StopGenerateWordThread()
{
    if (m_pGenThread.joinable()) {
        m_bGenRunning.store(false, std::memory_order_release);
        m_hGenEvent.Set();
        m_pGenThread.join();
    }
    return 1;
}

int CCgFlyTextObject::StartConnectBitmapThread()
{
    if (m_pConThread.joinable())
        return 1;
    m_bConRunning.store(true, std::memory_order_release);
    m_hConEvent.Set();
    try {
        m_pConThread = std::jthread([this] { ConnectBitmapThread(); });
    } catch (const std::system_error&) {
        m_bConRunning.store(false, std::memory_order_release);
        return 0;
    }
    return 1;
}

int CCgFlyTextObject::StopConnectBitmapThread()
{
    if (m_pConThread.joinable()) {
        m_bConRunning.store(false, std::memory_order_release);
        m_hConEvent.Set();
        m_pConThread.join();
    }
    return 1;
}

void CCgFlyTextObject::GenerateWordThread()
{
    figmora::RequestCaptionRealTime(figmora::kMovingTextSegmentPriority, "moving text segments");
    for (;;) {
        m_hGenEvent.Wait();
        if (!m_bGenRunning.load(std::memory_order_acquire))
            return;
        GenerateWord();
    }
}

void CCgFlyTextObject::ConnectBitmapThread()
{
    figmora::RequestCaptionRealTime(figmora::kMovingTextComposePriority, "moving text compose");
    for (;;) {
        m_hConEvent.Wait();
        if (!m_bConRunning.load(std::memory_order_acquire))
            return;
        ConnectBitmap();
    }
}

// ---------------------------------------------------------------- start and buffers

int CCgFlyTextObject::StepItemByCount(int restart)
{
    std::lock_guard guard(m_mtxFrame);
    return BeToGoNextItemByCount(restart);
}

int CCgFlyTextObject::GetNextItemByCount(int immediate)
{
    QString text;
    QString path;
    int result = 0;
    {
        // Doit reads the list position on the renderer's thread. The item's file is read and the
        // text taken after this, so Doit never waits for a file.
        std::lock_guard guard(m_mtxFrame);
        const int count = m_TimeControl.GetCount();
        for (;;) {
            const int began = m_nCurItem;
            int found = -1;
            for (int i = std::max(m_nCurItem, 0); i < count; ++i) {
                if (m_TimeControl.GetItem(i)->playCount != 0) {
                    found = i;
                    break;
                }
            }
            if (found >= 0) {
                m_nCurItem = found;
                const Obj_TimeControlItem* item = m_TimeControl.GetItem(found);
                m_nItemCountLeft = item->playCount;
                text = item->text;
                if (item->fromFile)
                    path = item->text;
                result = 1;
                break;
            }
            if (m_nRepeat > 0)
                --m_nRepeat;
            if (began == 0) {
                m_nRepeat = 0;
                break;
            }
            m_nCurItem = 0;
            if (m_nRepeat == 0)
                break;
        }
        if (m_nItemCountLeft != 0) {
            const Obj_TimeControlItem* item = m_TimeControl.GetItem(m_nCurItem);
            m_nItemInterval = immediate ? 0 : (item ? item->interval : 0);
        }
    }
    if (result) {
        if (!path.isEmpty())
            read_text(text, path, -1, 0);
        OnNewItemContent(text);
    }
    return result;
}

void CCgFlyTextObject::UninitBuffer()
{
    std::lock_guard seg(m_mtxSeg);
    {
        std::lock_guard guard(m_mtxFrame);
        for (auto& frame : m_frames) {
            frame.nState.store(FlyFrame::Unused, std::memory_order_release);
            frame.pPixels.reset();
            frame.nCapacity = 0;
            frame.nAlong = frame.nCross = 0;
            frame.nField = -1;
        }
        DeleteDibMap();
        m_bShownOnce = false;
        m_nShownAlong = m_nShownCross = 0;
    }
    m_pCompose = nullptr;
    m_nStripAlong = m_nStripCross = 0;
    for (auto& segment : m_segs)
        segment.Clear();
    m_pSegSurface.reset();
}

bool CCgFlyTextObject::initBuffer()
{
    UninitBuffer();
    std::lock_guard guard(m_mtxSeg);
    const bool ok = EnsureStrip();
    m_pCompose = nullptr;
    return ok;
}

bool CCgFlyTextObject::EnsureStrip()
{
    m_pCompose = nullptr;
    const int along = m_nFlyRange;
    const int cross = m_bVertical ? m_nWidth : m_nHeight;
    if (along <= 0 || cross <= 0)
        return false;
    const std::size_t n = std::size_t(along) * std::size_t(cross);
    if (n > std::size_t(std::numeric_limits<int>::max()))
        return false;
    const std::size_t want = std::max(n, m_nDibNeed.load(std::memory_order_acquire));
    FlyFrame& target = m_frames[std::size_t(m_nWriteFrame)];
    const auto grow = [want](FlyFrame& frame) {
        if (frame.nCapacity < want) {
            frame.pPixels.reset();
            frame.nCapacity = 0;
            frame.pPixels = std::make_unique<std::uint32_t[]>(want);
            frame.nCapacity = want;
        }
    };
    try {
        if (along != m_nStripAlong || cross != m_nStripCross) {
            // The text stays where it stands on screen: the window's left (top) edge is fixed, so
            // a backward motion, measured from the right (bottom) edge, moves its origin with it.
            if (m_nStripAlong > 0 && !m_bForward)
                m_nStripPos += along - m_nStripAlong;
            m_nStripAlong = m_nStripCross = 0;
            std::lock_guard guard(m_mtxFrame);
            // Frames of the old size are dropped: Doit hands a frame over as a strip of the
            // current window, which the compositor reads by GetBitmapRect's size.
            for (auto& frame : m_frames) {
                frame.nField = -1;
                frame.nState.store(FlyFrame::Free, std::memory_order_release);
                grow(frame);
            }
        } else if (target.nState.load(std::memory_order_acquire) == FlyFrame::Filled) {
            return false;  // ring full: nothing may be written into a frame Doit can take
        } else {
            // A buffer swapped in by Doit may be smaller than the strip (the first one is empty).
            grow(target);
        }
    } catch (const std::bad_alloc&) {
        return false;
    }
    m_nStripAlong = along;
    m_nStripCross = cross;
    m_pCompose = target.pPixels.get();
    return true;
}

void CCgFlyTextObject::ResetSegments()
{
    m_nShowSeg = m_nGenSeg = 0;
    m_nSegOffset = 0;
    m_nStripPos = m_nFlyRange;
    for (auto& segment : m_segs)
        segment.nState.store(FlySegment::Free, std::memory_order_release);
    // Every slot is free now: a segment thread asleep on full slots would never look again.
    m_hGenEvent.Set();
}

void CCgFlyTextObject::ComposeFromShownField()
{
    // The frames composed ahead are gone: compose again from the field after the one Doit asked
    // for last, and
    // let the position go on from where the text stands rather than jump the dropped fields.
    m_nComposeField = std::min(m_nComposeField, m_nWantedField.load(std::memory_order_acquire) + 1);
    m_bRebase = true;
}

void CCgFlyTextObject::ResetRing()
{
    ResetSegments();
    ComposeFromShownField();
    std::lock_guard guard(m_mtxFrame);
    m_nReadFrame = m_nWriteFrame = 0;
    for (auto& frame : m_frames) {
        if (frame.nState.load(std::memory_order_acquire) == FlyFrame::Filled)
            frame.nState.store(FlyFrame::Free, std::memory_order_release);
    }
    m_hConEvent.Set();
}

int CCgFlyTextObject::StartFlyWithThreads(int immediate)
{
    if (!StartFly(immediate))
        return 0;
    if (!StartGenerateWordThread())
        return 0;
    return StartConnectBitmapThread();
}

int CCgFlyTextObject::StartFly(int immediate)
{
    StopThreads();
    {
        std::lock_guard guard(m_mtxSeg);
        m_nShowSeg = m_nGenSeg = m_nWriteFrame = 0;
    }
    {
        std::lock_guard guard(m_mtxFrame);
        m_nReadFrame = 0;
    }
    if (!StepItemByCount(1) || !GetNextItemByCount(immediate) || !initBuffer())
        return 0;
    std::lock_guard guard(m_mtxSeg);
    ResetRing();
    const std::int64_t handed = m_nHandedField.load(std::memory_order_acquire);
    m_nComposeField = m_nFieldBase = handed >= 0 ? handed : m_nDoitField;
    m_nWantedField.store(m_nComposeField - 1, std::memory_order_release);  // none asked for yet
    m_nPosDone = m_nPosBase = 0;
    m_nBaseSpeed = 0;
    m_bRebase = false;
    m_bMoving = false;
    m_bSwitchPending = false;
    m_bShownOnce = false;
    return 1;
}

void CCgFlyTextObject::Uninit()
{
    StopThreads();
    UninitBuffer();
    std::lock_guard guard(m_mtxSeg);
    CCgTextObject::Uninit();
}

// ---------------------------------------------------------------- composition

bool CCgFlyTextObject::CopySegment(const FlySegment& s, int from, int to, int count, bool forward)
{
    const int along = m_nStripAlong;
    const int cross = m_nStripCross;
    const int segAlong = AlongOf(s);
    if (count <= 0)
        return true;
    // Mirroring both the strip and the segment keeps a run contiguous, only its ends move.
    const int src = forward ? from : segAlong - from - count;
    const int dst = forward ? to : along - to - count;
    if (src < 0 || dst < 0 || src + count > segAlong || dst + count > along ||
        s.pPixels.size() < std::size_t(s.nWidth) * std::size_t(std::max(s.nHeight, 0)))
        return false;
    std::uint32_t* out = m_pCompose;
    if (!m_bVertical) {
        const int rows = std::min(s.nHeight, cross);
        for (int r = 0; r < rows; ++r)
            std::memcpy(out + std::size_t(r) * along + dst, &s.pPixels[std::size_t(r) * s.nWidth + src],
                        std::size_t(count) * sizeof(std::uint32_t));
    } else {
        const int columns = std::min(s.nWidth, cross);
        for (int i = 0; i < count; ++i)
            std::memcpy(out + std::size_t(dst + i) * cross, &s.pPixels[std::size_t(src + i) * s.nWidth],
                        std::size_t(columns) * sizeof(std::uint32_t));
    }
    return true;
}

void CCgFlyTextObject::ClearAlong(int to, int count, int c0, int c1, bool forward)
{
    const int along = m_nStripAlong;
    const int cross = m_nStripCross;
    to = std::max(to, 0);
    count = std::min(count, along - to);
    c0 = std::max(c0, 0);
    c1 = std::min(c1, cross);
    if (count <= 0 || c0 >= c1)
        return;
    const int dst = forward ? to : along - to - count;
    std::uint32_t* out = m_pCompose;
    if (!m_bVertical) {
        for (int r = c0; r < c1; ++r)
            std::memset(out + std::size_t(r) * along + dst, 0, std::size_t(count) * sizeof(std::uint32_t));
    } else if (c0 == 0 && c1 == cross) {
        std::memset(out + std::size_t(dst) * cross, 0, std::size_t(count) * std::size_t(cross) * sizeof(std::uint32_t));
    } else {
        for (int i = 0; i < count; ++i)
            std::memset(out + std::size_t(dst + i) * cross + c0, 0, std::size_t(c1 - c0) * sizeof(std::uint32_t));
    }
}

int CCgFlyTextObject::ComposeStep(int advance, bool forward, bool /*vertical*/)
{
    if (!EnsureStrip())
        return 0;
    const auto ready = [](const FlySegment& s) {
        const int state = s.nState.load(std::memory_order_acquire);
        return state == FlySegment::Rendered || state == FlySegment::InUse;
    };
    const int window = m_nStripAlong;
    const int cross = m_nStripCross;
    if (!ready(m_segs[std::size_t(m_nShowSeg)]))
        return 0;
    int p = m_nStripPos - advance;
    int o = std::max(m_nSegOffset, 0);
    if (p < 0) {
        o -= p;
        p = 0;
    }
    // Plan first and change nothing until every segment the strip needs is rendered: a late
    // segment thread holds the step (the next one catches up) rather than leave a hole in the
    // text or lose the position.
    int first = m_nShowSeg, passed = 0;
    while (o >= AlongOf(m_segs[std::size_t(first)])) {
        if (m_segs[std::size_t(first)].bLast) {
            // The text has passed: an empty strip, then the next text from the far edge.
            for (int i = 0; i <= passed; ++i)
                m_segs[std::size_t((m_nShowSeg + i) % 3)].Clear();
            m_nShowSeg = (first + 1) % 3;
            m_nStripPos = window;
            m_nSegOffset = 0;
            m_bSwitchPending = true;
            m_hGenEvent.Set();
            ClearAlong(0, window, 0, cross, forward);
            return 1;
        }
        const int next = (first + 1) % 3;
        if (next == m_nShowSeg || !ready(m_segs[std::size_t(next)]))
            return 0;
        o -= AlongOf(m_segs[std::size_t(first)]);
        first = next;
        ++passed;
    }
    for (int x = p + AlongOf(m_segs[std::size_t(first)]) - o, slot = first;
         x < window && !m_segs[std::size_t(slot)].bLast;) {
        slot = (slot + 1) % 3;
        if (slot == first)
            break;  // a window wider than three segments shows what there is
        if (!ready(m_segs[std::size_t(slot)]))
            return 0;
        x += AlongOf(m_segs[std::size_t(slot)]);
    }
    for (int i = 0; i < passed; ++i)
        m_segs[std::size_t((m_nShowSeg + i) % 3)].Clear();
    if (passed > 0)
        m_hGenEvent.Set();
    m_nShowSeg = first;
    m_nStripPos = p;
    m_nSegOffset = o;
    // Every pixel is written once: the text where a segment covers the strip, zero elsewhere.
    ClearAlong(0, p, 0, cross, forward);
    int x = p, slot = m_nShowSeg, from = o;
    while (x < window) {
        FlySegment& s = m_segs[std::size_t(slot)];
        if (!ready(s))
            break;
        s.nState.store(FlySegment::InUse, std::memory_order_release);
        const int rest = AlongOf(s) - from;
        const int count = std::min(rest, window - x);
        if (!CopySegment(s, from, x, count, forward))
            ClearAlong(x, count, 0, cross, forward);
        else if (CrossOf(s) < cross)
            ClearAlong(x, count, std::max(CrossOf(s), 0), cross, forward);
        x += std::max(rest, 0);
        if (s.bLast)
            break;
        slot = (slot + 1) % 3;
        from = 0;
        if (slot == m_nShowSeg)
            break;
    }
    if (x < window)
        ClearAlong(x, window - x, 0, cross, forward);
    return 1;
}

namespace {

// Four pixels at a time (GCC and Clang vector types): the default build does not vectorise the
// blend loop by itself, and a picture per frame blends every pixel of the strip.
using Pixels4 = std::uint32_t __attribute__((vector_size(16)));

Pixels4 Load4(const std::uint32_t* p)
{
    Pixels4 v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

void Store4(std::uint32_t* p, Pixels4 v) { std::memcpy(p, &v, sizeof v); }

// Each 8-bit channel sits in a 16-bit lane, where a * g + b * f + 128 (at most 65,408) cannot
// carry into the next lane: two channels per multiply, with the rounding of one channel at a time.
template <typename T>
T Mix(T here, T behind, std::uint32_t f, std::uint32_t g)
{
    constexpr std::uint32_t kLanes = 0x00FF00FFu;
    const T rb = (((here & kLanes) * g + (behind & kLanes) * f + 0x00800080u) >> 8) & kLanes;
    const T ag = (((here >> 8) & kLanes) * g + ((behind >> 8) & kLanes) * f + 0x00800080u) & ~kLanes;
    return rb | ag;
}

// out[i] := Mix(here[i], behind[i]) for i < n. out may be here, with behind one pixel on
// (ascending) or one pixel back (descending): every pixel is read before it is rewritten.
void MixRun(std::uint32_t* out, const std::uint32_t* here, const std::uint32_t* behind, int n, std::uint32_t f,
            std::uint32_t g, bool descending)
{
    if (!descending) {
        int i = 0;
        for (; i + 4 <= n; i += 4)
            Store4(out + i, Mix(Load4(here + i), Load4(behind + i), f, g));
        for (; i < n; ++i)
            out[i] = Mix(here[i], behind[i], f, g);
    } else {
        int i = n;
        for (; i >= 4; i -= 4)
            Store4(out + i - 4, Mix(Load4(here + i - 4), Load4(behind + i - 4), f, g));
        for (; i > 0; --i)
            out[i - 1] = Mix(here[i - 1], behind[i - 1], f, g);
    }
}

}  // namespace

void CCgFlyTextObject::BlendFraction(int fraction, bool forward)
{
    const int along = m_nStripAlong;
    const int cross = m_nStripCross;
    const std::uint32_t f = std::uint32_t(fraction), g = 256u - f;
    // Forward text moves towards index 0, so a pixel takes part of the one after it; backward
    // text the one before it. At the edge the text enters from, the pixel beyond (not composed)
    // counts as the edge pixel itself, so that pixel stays.
    std::uint32_t* px = m_pCompose;
    if (along < 2)
        return;
    if (!m_bVertical) {
        for (int c = 0; c < cross; ++c) {
            std::uint32_t* row = px + std::size_t(c) * along;
            if (forward)
                MixRun(row, row, row + 1, along - 1, f, g, false);
            else
                MixRun(row + 1, row + 1, row, along - 1, f, g, true);
        }
    } else if (forward) {
        for (int a = 0; a + 1 < along; ++a) {
            std::uint32_t* line = px + std::size_t(a) * cross;
            MixRun(line, line, line + cross, cross, f, g, false);
        }
    } else {
        for (int a = along - 1; a > 0; --a) {
            std::uint32_t* line = px + std::size_t(a) * cross;
            MixRun(line, line, line - cross, cross, f, g, false);
        }
    }
}

void CCgFlyTextObject::ConnectBitmap()
{
    std::lock_guard guard(m_mtxSeg);
    std::int64_t field = 0;
    // A step that composed a field Doit has asked for already (and missed) only caught up: the
    // field after it, which Doit asks next, is composed with it.
    if (ComposeNextField(field) && field <= m_nWantedField.load(std::memory_order_acquire))
        ComposeNextField(field);
}

bool CCgFlyTextObject::ComposeNextField(std::int64_t& field)
{
    FlyFrame& target = m_frames[std::size_t(m_nWriteFrame)];
    if (target.nState.load(std::memory_order_acquire) == FlyFrame::Filled)
        return false;  // ring full: Doit frees a frame and wakes us
    if (m_nStripAlong > 0 && (m_nFlyRange != m_nStripAlong || (m_bVertical ? m_nWidth : m_nHeight) != m_nStripCross))
        ComposeFromShownField();  // a new window: this step drops every frame of the old one
    field = std::max(m_nComposeField, m_nWantedField.load(std::memory_order_acquire));
    const int speed = m_nSpeed.load(std::memory_order_relaxed);
    const bool perFrame = m_bPicturePerFrame.load(std::memory_order_acquire);
    if (!m_bMoving) {
        // The text starts with the first field it can be composed for.
        m_bRebase = false;
        m_nFieldBase = field;
        m_nPosBase = m_nPosDone;
        m_nBaseSpeed = speed;
        m_bBasePerFrame = perFrame;
    } else if (m_bRebase || speed != m_nBaseSpeed || perFrame != m_bBasePerFrame) {
        // A new speed or mode counts from where the text stands, not from its start.
        m_bRebase = false;
        m_nFieldBase = field;
        m_nPosBase = m_nPosDone;
        m_nBaseSpeed = speed;
        m_bBasePerFrame = perFrame;
    }
    // Field n after the base stands at (n + 1) x speed; a frame k covers fields 2k and 2k + 1 and
    // stands at their mean, (2k + 1.5) x speed.
    const std::int64_t n = field - m_nFieldBase;
    const std::int64_t goal = m_nPosBase + (perFrame ? (4 * n + 3) * std::int64_t(speed) * 128
                                                     : (n + 1) * std::int64_t(speed) * 256);
    const int advance = static_cast<int>(std::max<std::int64_t>(goal - m_nPosDone, 0) / 256);
    bool composed = false;
    if (ComposeStrip(advance) && m_pCompose == target.pPixels.get()) {
        m_bMoving = true;
        m_nPosDone += std::int64_t(advance) * 256;
        const int fraction = static_cast<int>(std::clamp<std::int64_t>(goal - m_nPosDone, 0, 255));
        if (fraction > 0)
            BlendFraction(fraction, m_bForward != 0);
        composed = true;
    }
    m_pCompose = nullptr;
    // A field without its segment is not spent: before the text first moves it starts at the edge
    // with the first field the step can serve; later the step that finds the segment composes the
    // field Doit asks for by then. Spending it would run the fields far ahead of Doit while the
    // segment thread is busy, and no frame would ever match the field asked for.
    if (composed) {
        m_nComposeField = field + 1;
        target.nField = field;
        target.nAlong = m_nStripAlong;
        target.nCross = m_nStripCross;
        target.nState.store(FlyFrame::Filled, std::memory_order_release);
        m_nWriteFrame = (m_nWriteFrame + 1) % 5;
    }
    // After the hand-over: the empty strip between the items stays in the ring.
    if (std::exchange(m_bSwitchPending, false))
        SwitchItem();
    // Compose on while the ring has room; a step that could not compose waits for the segment
    // thread (a rendered segment) or Doit (the next field) to wake it, rather than spin.
    if (composed && m_frames[std::size_t(m_nWriteFrame)].nState.load(std::memory_order_acquire) != FlyFrame::Filled)
        m_hConEvent.Set();
    return composed;
}

void CCgFlyTextObject::SwitchItem()
{
    m_bSwitchingItem = true;
    if (StepItemByCount(0))
        GetNextItemByCount(0);
    m_bSwitchingItem = false;
}

int CCgFlyTextObject::Doit()
{
    std::lock_guard guard(m_mtxFrame);
    if (m_bNeedContent && m_TimeControl.GetCount() == 0)
        return 0;
    if (m_nRepeat == 0) {
        m_bVisible = 0;
        return 0;
    }
    if (TimeBeToStop()) {
        m_bVisible = 0;
        m_bRunningTime = 0;
        return 0;
    }
    if (!m_bRunningTime && !TimeBeToStart())
        return 0;
    m_bRunningTime = 1;
    if (!IsTimeToGotoItem() || m_nReadFrame < 0)
        return 0;
    const std::int64_t handed = m_nHandedField.load(std::memory_order_acquire);
    // Counted fields start with the first one shown, so calls before it do not skip the start.
    const std::int64_t field = handed >= 0 ? handed : m_nDoitField;
    if (handed < 0 && m_bShownOnce)
        ++m_nDoitField;
    const std::size_t object = std::size_t(std::max(m_nWidth, 0)) * std::size_t(std::max(m_nHeight, 0));
    m_nDibNeed.store(object, std::memory_order_release);
    m_nWantedField.store(field, std::memory_order_release);
    // The compositor reads GetBitmapRect's size out of the pixel array: the window as it is now.
    const int along = m_nFlyRange;
    const int cross = m_bVertical ? m_nWidth : m_nHeight;
    FlyFrame* found = nullptr;
    int ahead = 0;  // frames composed for the fields after this one
    for (auto& frame : m_frames) {
        if (frame.nState.load(std::memory_order_acquire) != FlyFrame::Filled)
            continue;
        if (frame.nField < field || frame.nAlong != along || frame.nCross != cross) {
            frame.nState.store(FlyFrame::Free, std::memory_order_release);
        } else if (frame.nField == field) {
            found = &frame;
        } else {
            ++ahead;
        }
    }
    // The compose thread fills the ring whenever it is woken: woken only once the frames ahead
    // run low, it composes several in one wake rather than one per field (each wake costs both
    // threads a switch, a few percent of a page's CPU on a virtual machine).
    if (!found || ahead < kWakeWhenAhead)
        m_hConEvent.Set();
    if (!found) {
        if (!m_bShownOnce)
            return 0;
        m_nMissedFields.fetch_add(1, std::memory_order_relaxed);
        // A strip of another window would be read with the wrong stride, or past its end.
        return m_nShownAlong == along && m_nShownCross == cross ? 1 : 0;
    }
    // The pixel array must hold the object's whole size, which the compositor checks.
    const std::size_t strip = std::size_t(along) * std::size_t(cross);
    const std::size_t need = std::max(strip, object);
    if (need > std::size_t(std::numeric_limits<int>::max())) {
        found->nState.store(FlyFrame::Free, std::memory_order_release);
        return 0;
    }
    if (found->nCapacity >= need) {
        // The frame's buffer becomes the pixel array and the old array goes back to the ring: the
        // compose thread writes the next strip into it, nothing is copied.
        std::swap(m_pDibMap, found->pPixels);
        const std::size_t old = found->pPixels ? std::size_t(std::max(m_nDibMapSize, 0)) : 0;
        m_nDibMapSize = static_cast<int>(found->nCapacity);
        found->nCapacity = old;
    } else {
        try {
            auto pixels = std::make_unique<std::uint32_t[]>(need);
            std::memcpy(pixels.get(), found->pPixels.get(), strip * sizeof(std::uint32_t));
            m_pDibMap = std::move(pixels);
            m_nDibMapSize = static_cast<int>(need);
        } catch (const std::bad_alloc&) {
            m_pDibMap.reset();
            m_nDibMapSize = 0;
            m_bDibMapReady = 0;
            found->nState.store(FlyFrame::Free, std::memory_order_release);
            return 0;
        }
    }
    found->nState.store(FlyFrame::Free, std::memory_order_release);
    m_nReadFrame = static_cast<int>(found - m_frames.data());
    m_bDibMapReady = 1;
    m_nShownAlong = along;
    m_nShownCross = cross;
    if (handed < 0 && !m_bShownOnce)
        ++m_nDoitField;
    m_bShownOnce = true;
    return 1;
}

void CCgFlyTextObject::DrawSegment(CgDrawContext& dc, int width, int height)
{
    if (m_bVertical)
        MakeBitmapVertical(dc, 0, 0);
    else
        MakeBitmapHorizontal(dc, 0, 0, width, height);
}

void CCgFlyTextObject::GenerateWord()
{
    std::lock_guard guard(m_mtxSeg);
    if (m_nCurItem != m_nLastShownItem || m_bListWrapped) {
        for (auto& segment : m_segs)
            segment.Clear();
        m_nLastShownItem = m_nCurItem;
        m_bListWrapped = 0;
    }
    FlySegment& slot = m_segs[std::size_t(m_nGenSeg)];
    if (slot.nState.load(std::memory_order_acquire) != FlySegment::Free)
        return;
    // The segment is drawn at its own size on a surface of its own: the object's size and
    // surface belong to the renderer's thread, which reads them while this one draws.
    int last = 0;
    if (!GetCurContent(m_strShowText, last))
        return;
    int w = m_nSegWidth;
    const int h = m_nSegHeight;
    if (w <= 0 || h <= 0)
        return;
    slot.bLast = last;
    if (!m_pSegSurface || m_pSegSurface->Width() != w || m_pSegSurface->Height() != h) {
        m_pSegSurface = std::make_unique<CgSurface>(w, h);
        if (m_pSegSurface->IsNull()) {
            m_pSegSurface.reset();
            return;
        }
    } else {
        m_pSegSurface->Clear();
    }
    {
        QPainter painter(&m_pSegSurface->Image());
        CgDrawContext context(&painter, m_hMeasureDC);
        DrawSegment(context, w, h);
    }
    if (m_bSmallLan && !m_bUseGdi)
        ToJustify(w);
    try {
        slot.pPixels.assign(std::size_t(w) * std::size_t(h), 0u);
    } catch (const std::bad_alloc&) {
        return;  // the slot stays free and is tried again on the next wake-up
    }
    slot.nWidth = w;
    slot.nHeight = h;
    if (m_pSegSurface->ReadBack(slot.pPixels.data(), w, h, slot.pPixels.size())) {
        HandleSmallLanByGdi(slot.pPixels.data(), w * h);
        WeakeFlicker(slot.pPixels.data(), w, h);
        slot.nState.store(FlySegment::Rendered, std::memory_order_release);
        m_hConEvent.Set();  // the compose thread waits for the first segment rather than a sleep
    }
    m_nGenSeg = (m_nGenSeg + 1) % 3;
    if (m_segs[std::size_t(m_nGenSeg)].nState.load(std::memory_order_acquire) == FlySegment::Free)
        m_hGenEvent.Set();
}
