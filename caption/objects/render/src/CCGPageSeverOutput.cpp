// The generation thread: composes the two lists into one frame per video frame, paced from a frame
// index at the channel's rate, and hands the frame to the rendered-page block (or the preview).
// The page lock covers composition only; the block write, its retries and the observer follow
// after it is released, since the frame is the thread's own.
#include "Figmora/CCGPageSever.h"

#include "Figmora/CCgFlyTextObject.h"
#include "Figmora/CaptionScheduling.h"
#include "Figmora/NewPageEvent.h"

#include "PageComposition.h"
#include "PageRunGate.h"
#include "RenderLog.h"

#include "PlatformOs/FrameRate.h"
#include "PlatformOs/StreamCopy.h"

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <new>

#include <pthread.h>
#include <sched.h>

using figmora::RenderLog;

namespace {

class SteadyFrameClock final : public ICgFrameClock {
public:
    std::chrono::nanoseconds Now() const override
    {
        return std::chrono::steady_clock::now().time_since_epoch();
    }
    bool WaitUntil(std::chrono::nanoseconds deadline, std::stop_token stop) override
    {
        std::unique_lock lock(m_mutex);
        const std::chrono::steady_clock::time_point at(
            std::chrono::duration_cast<std::chrono::steady_clock::duration>(deadline));
        m_cv.wait_until(lock, stop, at, [] { return false; });
        return !stop.stop_requested();
    }

private:
    std::mutex m_mutex;
    std::condition_variable_any m_cv;
};

constexpr std::chrono::minutes kLateSummaryPeriod{1};

}  // namespace

namespace {

inline std::uint32_t Blend(std::uint32_t d, std::uint32_t s) noexcept
{
    const std::uint32_t ad = d >> 24;
    const std::uint32_t as = s >> 24;
    if (ad == 0)
        return s == 0 ? d : s;
    if (as >= 253)
        return s;
    const auto channel = [](std::uint32_t v, int shift) { return (v >> shift) & 0xFFu; };
    if (ad >= 253) {
        std::uint32_t out = d & 0xFF000000u;
        for (int shift = 0; shift < 24; shift += 8)
            out |= (((channel(d, shift) * (255 - as) + channel(s, shift) * as) >> 8) & 0xFFu) << shift;
        return out;
    }
    const std::uint32_t t = (as * ad) >> 8;
    const std::uint32_t a = std::min<std::uint32_t>(as + ad - t, 256);
    if (a == 0)
        return 0;
    const std::uint32_t k = ad - t;
    std::uint32_t out = ((a - 1) & 0xFFu) << 24;
    for (int shift = 0; shift < 24; shift += 8)
        out |= (((channel(d, shift) * k + channel(s, shift) * as) / a) & 0xFFu) << shift;
    return out;
}

}  // namespace

std::uint32_t BlendCaptionPixel(std::uint32_t d, std::uint32_t s) noexcept
{
    return Blend(d, s);
}

int GetPageViewDivisor(int pageWidth, int pageHeight, int screenWidth) noexcept
{
    const bool fullSize = pageWidth >= 1920 && pageHeight >= 1080;
    if (screenWidth >= 1920)
        return fullSize ? 3 : 1;
    if (screenWidth >= 1600)
        return fullSize ? 3 : 2;
    return fullSize ? 4 : 2;
}

int CCGPageSever::DealPixData(const std::uint32_t* frame, int x, int y, long width, long height, CCGPageSever* renderer)
{
    if (frame == nullptr || renderer == nullptr || renderer->m_previewSink == nullptr) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return 0;
    }
    // One pixel short of the page's frame on each axis, as the preview has always shown it.
    renderer->m_previewSink->Present(frame, renderer->m_nWidth, renderer->m_nHeight, x, y,
                                     std::max(0, int(width) - 1), std::max(0, int(height) - 1));
    return 1;
}

void CCGPageSever::SetFrameWriteRetries(int retries, std::chrono::milliseconds pause)
{
    m_nFrameWriteRetries = retries;
    m_frameWritePause = pause;
}

void CCGPageSever::SetFrameRate(std::int64_t num, std::int64_t den)
{
    if (num <= 0 || den <= 0) {
        LOG4CPLUS_WARN_FMT(RenderLog(), "[page %d] frame rate %lld/%lld refused", m_nChannel, (long long)num,
                           (long long)den);
        return;
    }
    m_rateNum = num;
    m_rateDen = den;
    m_rateSet = true;
}

void CCGPageSever::SetFrameClock(std::shared_ptr<ICgFrameClock> clock)
{
    m_frameClock = std::move(clock);
}

void CCGPageSever::EnableGenerate()
{
    m_bGenerate = 1;
    m_hRunEvent->Set();
}

void CCGPageSever::DisableGenerate()
{
    m_bGenerate = 0;
    m_hRunEvent->Reset();
}

void CCGPageSever::StartThreads()
{
    EndThreads();
    m_hRunEvent->Set();
    if (!m_frameClock)
        m_frameClock = std::make_shared<SteadyFrameClock>();
    if (!m_rateSet) {
        // NTSC pages run at 30000/1001, every other page at 25.
        m_rateNum = m_nWidth == 720 && m_nHeight == 480 ? 30000 : 25;
        m_rateDen = m_nWidth == 720 && m_nHeight == 480 ? 1001 : 1;
    }
    m_bThreadRun = 1;
    m_thread = std::jthread([this](std::stop_token stop) { Run(stop); });
}

void CCGPageSever::EndThreads()
{
    if (m_thread.joinable()) {
        m_thread.request_stop();
        m_thread.join();
        m_thread = std::jthread();
    }
    m_bThreadRun = 0;
}

void CCGPageSever::Run(std::stop_token stop)
{
    try {
        m_stop = stop;
        figmora::RequestCaptionRealTime(figmora::kPageGenerationPriority, "page generation");
        const platform::FrameRate rate{m_rateNum, m_rateDen};
        const std::chrono::nanoseconds period = rate.ToDuration(1);
        std::chrono::nanoseconds start = m_frameClock->Now();
        std::int64_t index = 0;
        // The frame numbers go on from where the last thread or pause left them, so that moving
        // text never sees its fields go back.
        std::int64_t base = m_nFrameIndex.load();
        m_lastSummary = start;
        while (!stop.stop_requested()) {
            bool waited = false;
            if (!m_hRunEvent->Wait(stop, waited))
                break;
            if (waited) {
                // Resumed after a pause: the deadlines start again from now.
                start = m_frameClock->Now();
                base = m_nFrameIndex.load();
                index = 0;
            }
            m_nFrameIndex = base + index;
            GeneratePage();
            ++index;
            const std::chrono::nanoseconds now = m_frameClock->Now();
            if (now >= start + rate.ToDuration(index)) {
                // Done after the next deadline: skip to the first deadline still ahead, and count
                // the frames that were never made.
                const auto behind = static_cast<std::int64_t>(
                    static_cast<__int128>((now - start).count()) * m_rateNum / (m_rateDen * 1'000'000'000LL));
                CountLateFrames(behind + 1 - index);
                index = behind + 1;
            }
            if (now - m_lastSummary >= kLateSummaryPeriod) {
                const std::int64_t late = m_nLateFrames.load();
                const std::int64_t dropped = m_nDroppedFrames.load();
                if (late != m_lateAtLastSummary || dropped != m_droppedAtLastSummary)
                    LOG4CPLUS_WARN_FMT(RenderLog(),
                                       "[page %d] in the last minute: %lld late frames skipped (period %lld us), "
                                       "%lld frames dropped for want of a free block",
                                       m_nChannel, (long long)(late - m_lateAtLastSummary),
                                       (long long)(period.count() / 1000), (long long)(dropped - m_droppedAtLastSummary));
                m_lateAtLastSummary = late;
                m_droppedAtLastSummary = dropped;
                m_lastSummary = now;
            }
            if (!m_frameClock->WaitUntil(start + rate.ToDuration(index), stop))
                break;
        }
    } catch (const std::exception& e) {
        LOG4CPLUS_ERROR_FMT(RenderLog(), "[page %d] generation thread ended: %s", m_nChannel, e.what());
    } catch (...) {
        LOG4CPLUS_ERROR_FMT(RenderLog(), "[page %d] generation thread ended by an unknown exception", m_nChannel);
    }
    m_stop = {};
}

void CCGPageSever::CountLateFrames(std::int64_t late)
{
    if (late > 0)
        m_nLateFrames += late;
}

int CCGPageSever::Doit()
{
    if (!AllocateDibMapData())
        return 0;
    if (m_eRunMode == PAGERUNMODE_PREVIEW) {
        const std::size_t pixels = std::size_t(m_nWidth) * std::size_t(m_nHeight);
        for (std::size_t i = 0; i < pixels; ++i)
            m_pDibMap[i] |= 0xFF000000u;
    }
    return 1;
}

int CCGPageSever::GetVideoField()
{
    if (m_nVideoField == 0 && !Doit())
        return 0;
    OverlayObj(m_PageList);
    OverlayObj(m_LogoList);
    return 1;
}

void CCGPageSever::OverlayObj(const ObjectList& list)
{
    const int mode = m_eRunMode == PAGERUNMODE_PREVIEW ? 1 : 2;
    for (const auto& object : list) {
        if (!object || !object->IsVisible())
            continue;
        HandField(*object, m_nHandedField);
        if (!object->Doit())
            continue;
        if (object->m_pBkObj && IsKind(*object, m_classNames.textObject)) {
            CCgObject& box = *object->m_pBkObj;
            if (box.IsVisible() && box.Doit() && box.HasWholeDibMap())
                Overlay(box.GetBitmapRect(), box.GetDibMapData(), mode);
        }
        // The pixels are asked for first: an animation fills (and first allocates) its pixel array
        // only when asked. A pixel array short of its rectangle (a size changed since the last
        // rendering) then sits out this field rather than be read past its end.
        const std::uint32_t* pixels = object->GetDibMapData();
        if (object->HasWholeDibMap())
            Overlay(object->GetBitmapRect(), pixels, mode);
    }
}

int CCGPageSever::Overlay(const CRect& rect, const std::uint32_t* pixels, int mode)
{
    std::uint32_t* frame = m_pDibMap.get();
    if (pixels == nullptr || frame == nullptr)
        return 0;
    const int width = m_nWidth;
    const int height = m_nHeight;
    const int x0 = std::max(rect.left, 0);
    const int y0 = std::max(rect.top, 0);
    const int columns = std::min(rect.right, width) - x0;
    const int rows = std::min(rect.bottom, height) - y0;
    if (columns < 0 || rows < 0)
        return 0;
    const int sx = rect.left < 0 ? -rect.left : 0;
    const int sy = rect.top < 0 ? -rect.top : 0;
    const std::size_t sourceStride = std::size_t(rect.right - rect.left);
    int first = 0;
    int step = 1;
    if (mode == 2) {
        first = (y0 % 2 == m_nVideoField % 2) ? 0 : 1;
        step = 2;
    }
    for (int r = first; r < rows; r += step) {
        std::uint32_t* d = frame + std::size_t(y0 + r) * std::size_t(width) + std::size_t(x0);
        const std::uint32_t* s = pixels + std::size_t(sy + r) * sourceStride + std::size_t(sx);
        for (int c = 0; c < columns; ++c) {
            // The common cases first: an opaque source, or a clear frame pixel, is a copy.
            const std::uint32_t src = s[c];
            const std::uint32_t dst = d[c];
            if ((src >> 24) >= 253 || ((dst >> 24) == 0 && src != 0))
                d[c] = src;
            else if ((dst >> 24) != 0)
                d[c] = Blend(dst, src);
        }
    }
    return 1;
}

int CCGPageSever::WriteShareBuffer(const std::uint32_t* frame)
{
    if (!m_bFrameShareCreated || (frame == nullptr && m_nFrameBytes <= 0))
        return 0;
    void* view = m_FrameShare.BeginWrite();
    const int seq = ++m_nFrameSeq;  // used up whether or not the frame gets out
    for (int i = 0; view == nullptr; ++i) {
        if (i >= m_nFrameWriteRetries || !m_bGenerate || m_stop.stop_requested()) {
            ++m_nDroppedFrames;  // summarised once a minute, never logged per frame
            return 0;
        }
        std::this_thread::sleep_for(m_frameWritePause);
        view = m_FrameShare.BeginWrite();
    }
    auto* bytes = static_cast<std::uint8_t*>(view);
    const auto s = static_cast<std::uint32_t>(seq);
    const std::uint8_t header[4] = {std::uint8_t(s), std::uint8_t(s >> 8), std::uint8_t(s >> 16), std::uint8_t(s >> 24)};
    std::memcpy(bytes, header, sizeof header);
    const std::size_t frameBytes =
        std::min<std::size_t>(std::size_t(m_nFrameBytes), std::size_t(kFrameBlockBytes - kFrameHeaderBytes));
    figmora::CgChangedRows& changed = m_composition->changed;
    const bool ours = frame != nullptr && frame == m_pDibMap.get();
    if (frame == nullptr) {
        std::memset(bytes + kFrameHeaderBytes, 0, frameBytes);
    } else if (ours && m_bBlockHoldsFrame && view == m_pLastBlockView && !changed.All() && changed.Height() == m_nHeight &&
        frameBytes == std::size_t(m_nWidth) * std::size_t(m_nHeight) * 4) {
        // The block holds the frame before this one (the client only reads it): only what the
        // composer wrote since then goes in.
        for (int y = 0; y < m_nHeight; ++y) {
            const int left = changed.Left(y);
            const int right = changed.Right(y);
            if (left >= right)
                continue;
            const std::size_t at = std::size_t(y) * std::size_t(m_nWidth) + std::size_t(left);
            std::memcpy(bytes + kFrameHeaderBytes + at * 4, frame + at, std::size_t(right - left) * 4);
        }
    } else {
        // The client's pump reads the whole frame next on another core: written past this core's
        // cache, it streams from memory instead of pulling every line from here.
        platform::StreamCopy(bytes + kFrameHeaderBytes, frame, frameBytes);
    }
    m_FrameShare.EndWrite(view);
    m_pLastBlockView = view;
    m_bBlockHoldsFrame = ours;
    if (ours)
        changed.Clear();
    else
        changed.MarkAll();
    return 1;
}

int CCGPageSever::GeneratePage()
{
    return GenerateFrame(false);
}

int CCGPageSever::GeneratePageByUs()
{
    return GenerateFrame(true);
}

int CCGPageSever::GenerateFrame(bool byScale)
{
    const bool preview = m_eRunMode == PAGERUNMODE_PREVIEW;
    const int passes = preview ? 1 : 2;
    const std::int64_t frameIndex = m_nFrameIndex.load();
    bool composed = true;
    {
        std::lock_guard lock(m_PageLock);
        m_nVideoField = 0;
        for (int pass = 0; pass < passes; ++pass) {
            m_nHandedField = preview ? frameIndex : 2 * frameIndex + pass;
            if (!(m_bChangedOnly ? ComposeChangedField() : GetVideoField())) {
                composed = false;
                break;
            }
            ++m_nVideoField;
        }
    }
    m_nFrameIndex = frameIndex + 1;
    if (!m_bChangedOnly || !composed) {
        // The frame was drawn (or lost) outside the composer: it starts over, and the block
        // needs the whole frame.
        m_composition->composer.Reset();
        m_composition->changed.MarkAll();
    }
    const std::uint32_t* frame = composed ? m_pDibMap.get() : nullptr;
    if (preview) {
        if (!composed && m_nFrameBytes > 0) {
            // Made the first time only, and never on air: a page that cannot be composed is out
            // of memory, so a failure here shows nothing rather than ending the thread.
            const std::size_t pixels = std::size_t(m_nFrameBytes) / 4;
            try {
                if (m_BlankFrame.size() != pixels)
                    m_BlankFrame.assign(pixels, 0u);
                frame = m_BlankFrame.data();
            } catch (const std::bad_alloc&) {
                frame = nullptr;
            }
        }
        if (m_pfnPreviewOutput && frame) {
            long width = m_nWidth / std::max(1, m_nViewDivisor);
            long height = m_nHeight / std::max(1, m_nViewDivisor);
            if (byScale && m_fScale > 0.0f) {
                width = static_cast<long>(float(m_nWidth) / m_fScale);
                height = static_cast<long>(float(m_nHeight) / m_fScale);
            }
            m_pfnPreviewOutput(frame, m_nStartX, m_nStartY, width, height, this);
        }
        return composed ? 1 : 0;
    }
    m_FrameShare.Lock();
    const int written = WriteShareBuffer(frame);
    m_FrameShare.Unlock();
    // Only a frame that reached the block wakes the client.
    if (composed && written && m_pNewPageObserver)
        m_pNewPageObserver->OnNewPage(static_cast<unsigned>(m_nChannel));
    return composed ? 1 : 0;
}

void CCGPageSever::HandField(CCgObject& object, std::int64_t field)
{
    if (object.IsKindOf(FIGMORA_RUNTIME_CLASS(CCgFlyTextObject)))
        static_cast<CCgFlyTextObject&>(object).SetField(field);
}

std::int64_t CCGPageSever::NextFieldNumber() const noexcept
{
    const std::int64_t frame = m_nFrameIndex.load();
    return m_eRunMode == PAGERUNMODE_PREVIEW ? frame : 2 * frame;
}

void CCGPageSever::PrepareMovingText(CCgObject& object) const
{
    if (!object.IsKindOf(FIGMORA_RUNTIME_CLASS(CCgFlyTextObject)))
        return;
    auto& fly = static_cast<CCgFlyTextObject&>(object);
    // The editor's preview shows one picture a frame: its text moves by both fields' steps at once.
    fly.SetPicturePerFrame(m_eRunMode == PAGERUNMODE_PREVIEW);
    // Its first strip is composed for the field the frames are at, not for field 0.
    fly.SetField(NextFieldNumber());
}

int CCGPageSever::ComposeChangedField()
{
    const std::size_t pixels = std::size_t(std::max(m_nWidth, 0)) * std::size_t(std::max(m_nHeight, 0));
    if (!m_pDibMap || std::size_t(std::max(m_nDibMapSize, 0)) < pixels) {
        if (!AllocateDibMapData())
            return 0;
        m_composition->composer.Reset();
    }
    Composition& c = *m_composition;
    if (c.changed.Height() != m_nHeight)
        c.changed.Resize(m_nHeight);
    c.layers.clear();
    for (const ObjectList* list : {&m_PageList, &m_LogoList})
        for (const auto& object : *list) {
            // The same calls in the same order as the full redraw's.
            if (!object || !object->IsVisible())
                continue;
            HandField(*object, m_nHandedField);
            if (!object->Doit())
                continue;
            if (object->m_pBkObj && IsKind(*object, m_classNames.textObject)) {
                CCgObject& box = *object->m_pBkObj;
                if (box.IsVisible() && box.Doit() && box.HasWholeDibMap())
                    if (const std::uint32_t* boxPixels = box.GetDibMapData())
                        c.layers.push_back({&box, 1, box.GetBitmapRect(), boxPixels});
            }
            const std::uint32_t* objectPixels = object->GetDibMapData();
            if (object->HasWholeDibMap() && objectPixels)
                c.layers.push_back({object.get(), 0, object->GetBitmapRect(), objectPixels});
        }
    OnFieldLayers(m_nVideoField, c.layers);
    const bool preview = m_eRunMode == PAGERUNMODE_PREVIEW;
    c.composer.Compose(m_pDibMap.get(), m_nWidth, m_nHeight, m_nVideoField, !preview, preview ? 0xFF000000u : 0u,
                       c.layers, c.changed);
    return 1;
}
