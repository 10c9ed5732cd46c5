#include "Figmora/CCgFlyTextObject.h"

#include "Figmora/CgSurface.h"

#include <QPainter>

#include <algorithm>
#include <cstring>
#include <new>
#include <system_error>

using figmora::FlyFrame;
using figmora::FlySegment;

FIGMORA_IMPLEMENT_DYNCREATE(CCgFlyTextObject, CCgTextObject)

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
    return 1;
}

void CCgFlyTextObject::StopThreads()
{
    StopGenerateWordThread();
    StopConnectBitmapThread();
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
    for (;;) {
        m_hGenEvent.Wait();
        if (!m_bGenRunning.load(std::memory_order_acquire))
            return;
        GenerateWord();
    }
}

void CCgFlyTextObject::ConnectBitmapThread()
{
    for (;;) {
        m_hConEvent.Wait();
        if (!m_bConRunning.load(std::memory_order_acquire))
            return;
        ConnectBitmap();
    }
}

// ---------------------------------------------------------------- start and buffers

int CCgFlyTextObject::GetNextItemByCount(int immediate)
{
    const int count = m_TimeControl.GetCount();
    int result = 0;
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
            QString text = item->text;
            if (item->fromFile)
                read_text(text, item->text, -1, 0);
            OnNewItemContent(text);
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
    return result;
}

void CCgFlyTextObject::UninitBuffer()
{
    {
        std::lock_guard guard(m_mtxFrame);
        for (auto& frame : m_frames) {
            frame.nState.store(FlyFrame::Unused, std::memory_order_release);
            frame.pPixels.clear();
            frame.nField = -1;
        }
        DeleteDibMap();
    }
    m_pStrip.clear();
    m_nStripAlong = m_nStripCross = 0;
    for (auto& segment : m_segs)
        segment.Clear();
}

bool CCgFlyTextObject::initBuffer()
{
    UninitBuffer();
    std::lock_guard guard(m_mtxSeg);
    return EnsureStrip();
}

bool CCgFlyTextObject::EnsureStrip()
{
    const int along = m_nFlyRange;
    const int cross = m_bVertical ? m_nWidth : m_nHeight;
    if (along <= 0 || cross <= 0)
        return false;
    if (along == m_nStripAlong && cross == m_nStripCross && !m_pStrip.empty())
        return true;
    const std::size_t n = std::size_t(along) * std::size_t(cross);
    try {
        m_pStrip.assign(n, 0u);
        std::lock_guard guard(m_mtxFrame);
        // Frames of the old size are dropped: Doit copies a frame by the current window's size.
        for (auto& frame : m_frames) {
            frame.pPixels.assign(n, 0u);
            frame.nField = -1;
            frame.nState.store(FlyFrame::Free, std::memory_order_release);
        }
    } catch (const std::bad_alloc&) {
        m_pStrip.clear();
        m_nStripAlong = m_nStripCross = 0;
        return false;
    }
    m_nStripAlong = along;
    m_nStripCross = cross;
    return true;
}

void CCgFlyTextObject::ResetRing()
{
    m_nShowSeg = m_nGenSeg = 0;
    m_nSegOffset = 0;
    m_nStripPos = m_nFlyRange;
    for (auto& segment : m_segs)
        segment.nState.store(FlySegment::Free, std::memory_order_release);
    std::lock_guard guard(m_mtxFrame);
    m_nReadFrame = m_nWriteFrame = 0;
    for (auto& frame : m_frames) {
        if (frame.nState.load(std::memory_order_acquire) == FlyFrame::Filled)
            frame.nState.store(FlyFrame::Free, std::memory_order_release);
    }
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
    m_nReadFrame = m_nShowSeg = m_nGenSeg = m_nWriteFrame = 0;
    if (!BeToGoNextItemByCount(1) || !GetNextItemByCount(immediate) || !initBuffer())
        return 0;
    std::lock_guard guard(m_mtxSeg);
    ResetRing();
    const std::int64_t handed = m_nHandedField.load(std::memory_order_acquire);
    m_nComposeField = m_nFieldBase = handed >= 0 ? handed : m_nDoitField;
    m_nWantedField.store(m_nComposeField, std::memory_order_release);
    m_nPosDone = 0;
    m_bMoving = false;
    m_bSwitchPending = false;
    m_bShownOnce = false;
    return 1;
}

void CCgFlyTextObject::Uninit()
{
    StopThreads();
    UninitBuffer();
    CCgTextObject::Uninit();
}

// ---------------------------------------------------------------- composition

void CCgFlyTextObject::CopySegment(const FlySegment& s, int from, int to, int count, bool forward)
{
    const int along = m_nStripAlong;
    const int cross = m_nStripCross;
    const int segAlong = AlongOf(s);
    if (count <= 0)
        return;
    // Mirroring both the strip and the segment keeps a run contiguous, only its ends move.
    const int src = forward ? from : segAlong - from - count;
    const int dst = forward ? to : along - to - count;
    if (src < 0 || dst < 0 || src + count > segAlong || dst + count > along)
        return;
    if (!m_bVertical) {
        const int rows = std::min(s.nHeight, cross);
        for (int r = 0; r < rows; ++r)
            std::memcpy(&m_pStrip[std::size_t(r) * along + dst], &s.pPixels[std::size_t(r) * s.nWidth + src],
                        std::size_t(count) * sizeof(std::uint32_t));
    } else {
        const int columns = std::min(s.nWidth, cross);
        for (int i = 0; i < count; ++i)
            std::memcpy(&m_pStrip[std::size_t(dst + i) * cross], &s.pPixels[std::size_t(src + i) * s.nWidth],
                        std::size_t(columns) * sizeof(std::uint32_t));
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
    FlySegment* shown = &m_segs[std::size_t(m_nShowSeg)];
    if (!ready(*shown))
        return 0;
    shown->nState.store(FlySegment::InUse, std::memory_order_release);
    int p = m_nStripPos - advance;
    int o = std::max(m_nSegOffset, 0);
    if (p < 0) {
        o -= p;
        p = 0;
    }
    while (o >= AlongOf(*shown)) {
        const int next = (m_nShowSeg + 1) % 3;
        if (shown->bLast) {
            // The text has passed: an empty strip, then the next text from the far edge.
            shown->Clear();
            m_nShowSeg = next;
            m_nStripPos = window;
            m_nSegOffset = 0;
            m_bSwitchPending = true;
            m_hGenEvent.Set();
            std::fill(m_pStrip.begin(), m_pStrip.end(), 0u);
            return 1;
        }
        FlySegment& following = m_segs[std::size_t(next)];
        if (!ready(following))
            return 0;  // the segment thread is late: hold, the next step catches up
        o -= AlongOf(*shown);
        shown->Clear();
        m_hGenEvent.Set();
        m_nShowSeg = next;
        shown = &following;
        shown->nState.store(FlySegment::InUse, std::memory_order_release);
    }
    m_nStripPos = p;
    m_nSegOffset = o;
    std::fill(m_pStrip.begin(), m_pStrip.end(), 0u);
    int x = p, slot = m_nShowSeg, from = o;
    while (x < window) {
        FlySegment& s = m_segs[std::size_t(slot)];
        if (!ready(s))
            break;
        s.nState.store(FlySegment::InUse, std::memory_order_release);
        const int rest = AlongOf(s) - from;
        CopySegment(s, from, x, std::min(rest, window - x), forward);
        x += rest;
        if (s.bLast)
            break;
        slot = (slot + 1) % 3;
        from = 0;
        if (slot == m_nShowSeg)
            break;
    }
    return 1;
}

void CCgFlyTextObject::BlendFraction(int fraction, bool forward)
{
    const int along = m_nStripAlong;
    const int cross = m_nStripCross;
    const std::uint32_t f = std::uint32_t(fraction), g = 256u - f;
    const auto mix = [f, g](std::uint32_t here, std::uint32_t behind) {
        std::uint32_t out = 0;
        for (int shift = 0; shift < 32; shift += 8) {
            const std::uint32_t a = (here >> shift) & 0xFFu, b = (behind >> shift) & 0xFFu;
            out |= ((a * g + b * f + 128u) >> 8) << shift;
        }
        return out;
    };
    // Forward text moves towards index 0, so a pixel takes part of the one after it; backward
    // text the one before it. At the edge the text enters from, the pixel beyond (not composed)
    // counts as the edge pixel itself.
    const auto at = [&](int a, int c) -> std::uint32_t& {
        return m_bVertical ? m_pStrip[std::size_t(a) * cross + c] : m_pStrip[std::size_t(c) * along + a];
    };
    for (int c = 0; c < cross; ++c) {
        if (forward) {
            for (int a = 0; a < along; ++a)
                at(a, c) = mix(at(a, c), at(std::min(a + 1, along - 1), c));
        } else {
            for (int a = along - 1; a >= 0; --a)
                at(a, c) = mix(at(a, c), at(std::max(a - 1, 0), c));
        }
    }
}

void CCgFlyTextObject::ConnectBitmap()
{
    if (m_frames[std::size_t(m_nWriteFrame)].nState.load(std::memory_order_acquire) == FlyFrame::Filled)
        return;  // ring full: Doit frees a frame and wakes us
    bool composed = false;
    bool switchItem = false;
    std::int64_t field = 0;
    {
        std::lock_guard guard(m_mtxSeg);
        field = std::max(m_nComposeField, m_nWantedField.load(std::memory_order_acquire));
        if (!m_bMoving)
            m_nFieldBase = field;  // the text starts with the first field it can be composed for
        // Field n after the start stands at (n + 1) x speed; a frame k covers fields 2k and 2k + 1
        // and stands at their mean, (2k + 1.5) x speed.
        const std::int64_t n = field - m_nFieldBase;
        const std::int64_t goal = m_bPicturePerFrame ? (4 * n + 3) * std::int64_t(m_nSpeed) * 128
                                                     : (n + 1) * std::int64_t(m_nSpeed) * 256;
        const int advance = static_cast<int>((goal - m_nPosDone) / 256);
        if (ComposeStrip(advance)) {
            m_bMoving = true;
            m_nPosDone += std::int64_t(advance) * 256;
            const int fraction = static_cast<int>(goal - m_nPosDone);
            if (fraction > 0)
                BlendFraction(fraction, m_bForward != 0);
            composed = true;
        }
        // Before the text first moves, a field without a segment is not spent: the text starts
        // at the edge with the first field the compose step can serve.
        if (m_bMoving)
            m_nComposeField = field + 1;
        switchItem = std::exchange(m_bSwitchPending, false);
    }
    // The switch restarts the ring, so the empty strip between the items is handed over after it.
    if (switchItem && BeToGoNextItemByCount(0))
        GetNextItemByCount(0);
    FlyFrame& target = m_frames[std::size_t(m_nWriteFrame)];
    if (composed && target.nState.load(std::memory_order_acquire) != FlyFrame::Filled &&
        target.pPixels.size() == m_pStrip.size()) {
        std::memcpy(target.pPixels.data(), m_pStrip.data(), m_pStrip.size() * sizeof(std::uint32_t));
        target.nField = field;
        target.nState.store(FlyFrame::Filled, std::memory_order_release);
        m_nWriteFrame = (m_nWriteFrame + 1) % 5;
    }
    if (m_frames[std::size_t(m_nWriteFrame)].nState.load(std::memory_order_acquire) != FlyFrame::Filled)
        m_hConEvent.Set();
}

int CCgFlyTextObject::Doit()
{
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
    m_nWantedField.store(field, std::memory_order_release);
    std::lock_guard guard(m_mtxFrame);
    FlyFrame* found = nullptr;
    for (auto& frame : m_frames) {
        if (frame.nState.load(std::memory_order_acquire) != FlyFrame::Filled)
            continue;
        if (frame.nField < field) {
            frame.nState.store(FlyFrame::Free, std::memory_order_release);
        } else if (frame.nField == field) {
            found = &frame;
        }
    }
    m_hConEvent.Set();
    if (!found) {
        if (!m_bShownOnce)
            return 0;
        m_nMissedFields.fetch_add(1, std::memory_order_relaxed);
        return 1;
    }
    const std::size_t n = found->pPixels.size();
    const std::size_t need = std::max<std::size_t>(n, std::size_t(std::max(m_nWidth, 0)) * std::size_t(std::max(m_nHeight, 0)));
    if (!m_pDibMap || std::size_t(m_nDibMapSize) < need) {
        try {
            m_pDibMap = std::make_unique<std::uint32_t[]>(need);
        } catch (const std::bad_alloc&) {
            m_pDibMap.reset();
            m_nDibMapSize = 0;
            found->nState.store(FlyFrame::Free, std::memory_order_release);
            return 0;
        }
        m_nDibMapSize = static_cast<int>(need);
    }
    std::memcpy(m_pDibMap.get(), found->pPixels.data(), n * sizeof(std::uint32_t));
    found->nState.store(FlyFrame::Free, std::memory_order_release);
    m_nReadFrame = static_cast<int>(found - m_frames.data());
    m_bDibMapReady = 1;
    if (handed < 0 && !m_bShownOnce)
        ++m_nDoitField;
    m_bShownOnce = true;
    return 1;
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
    // GetCurContent sizes the object to the segment for drawing; the object's own size comes
    // back afterwards, as the compositor reads it against the pixel array on another thread.
    const int keepWidth = m_nWidth, keepHeight = m_nHeight;
    const auto restore = [&] { m_nWidth = keepWidth; m_nHeight = keepHeight; };
    int last = 0;
    if (!GetCurContent(m_strShowText, last)) {
        restore();
        return;
    }
    slot.bLast = last;
    if (!CreateBitmapDC()) {
        restore();
        return;
    }
    {
        QPainter painter(&m_surface->Image());
        CgDrawContext context(&painter, m_hMeasureDC);
        MakeBitmap(context, 0, 0);
    }
    int w = m_nWidth;
    const int h = m_nHeight;
    restore();
    if (m_bSmallLan && !m_bUseGdi)
        ToJustify(w);
    try {
        slot.pPixels.assign(std::size_t(w) * std::size_t(h), 0u);
    } catch (const std::bad_alloc&) {
        return;  // the slot stays free and is tried again on the next wake-up
    }
    slot.nWidth = w;
    slot.nHeight = h;
    if (m_surface->ReadBack(slot.pPixels.data(), w, h, slot.pPixels.size())) {
        HandleSmallLanByGdi(slot.pPixels.data(), w * h);
        WeakeFlicker(slot.pPixels.data(), w, h);
        slot.nState.store(FlySegment::Rendered, std::memory_order_release);
        m_hConEvent.Set();  // the compose thread waits for the first segment rather than a sleep
    }
    m_nGenSeg = (m_nGenSeg + 1) % 3;
    if (m_segs[std::size_t(m_nGenSeg)].nState.load(std::memory_order_acquire) == FlySegment::Free)
        m_hGenEvent.Set();
}
