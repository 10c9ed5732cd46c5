/*
 * Gives every caption object its geometry, rendering buffers, background object and timing. A
 * rendering cycle runs Init, PreviewDo (a new surface, drawn by the subclass's MakeBitmap),
 * ReadBackDibMap (surface into pixel array) and finally Uninit, which drops both so that the next
 * cycle can read back again. The current width and height tie these steps together: they size the
 * surface and the array, and HasWholeDibMap checks the array against them. Showing is driven by
 * the time window and by stepping through the content list, where IsTimeToGotoItem starts the wait
 * for an item and the two BeToGoNextItem methods move on. They share m_dwItemStartTick, in which 0
 * means that no wait is running.
 */
#include "Figmora/CCgObject.h"

#include "Figmora/CgCanvasLimits.h"
#include "Figmora/CgSurface.h"

#include <PlatformOs/Clock.h>
#include <PlatformOs/FileTime.h>

#include <QColor>
#include <QPainter>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>

namespace {

// Also the divide between the two meanings of a start or end time: positive values up to this one
// are seconds after local midnight, larger ones are UTC seconds.
constexpr std::int64_t kSecondsPerDay = 86'400;

// Sizes come from editors and peers; a product past 32 bits saturates instead of overflowing.
int SaturatedInt(std::int64_t value) noexcept
{
    return static_cast<int>(std::clamp<std::int64_t>(value, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

}  // namespace

// ---------------------------------------------------------------- run-time class

const CgRuntimeClass* CCgObject::GetThisClass()
{
    // A function-local static is built on the first call, so a subclass in another source file
    // that registers itself during static initialisation gets a complete base descriptor whatever
    // the order. The null base ends the walk along the declared bases.
    static const CgRuntimeClass descriptor{"CCgObject", nullptr, &CCgObject::CreateObject};
    return &descriptor;
}

const CgRuntimeClass* CCgObject::GetRuntimeClass() const
{
    return GetThisClass();
}

std::unique_ptr<CCgObject> CCgObject::CreateObject()
{
    return std::make_unique<CCgObject>();
}

// The root has no declared base to name, so it registers here without the macro. The variable
// exists only to make the call run during static initialisation.
[[maybe_unused]] static const bool figmoraRegistered_CCgObject = RegisterCgRuntimeClass(CCgObject::GetThisClass());

bool CCgObject::IsKindOf(const CgRuntimeClass* cls) const noexcept
{
    // The virtual call lets the object's actual class answer, so the test works through a base
    // pointer.
    const CgRuntimeClass* mine = GetRuntimeClass();
    return mine && mine->IsDerivedFrom(cls);
}

// ---------------------------------------------------------------- lifetime

CCgObject::CCgObject()
    : m_tickClock(&platform::SystemSteadyClock::Instance()), m_wallClock(&platform::SystemWallClock::Instance())
{
}

// The flag alone decides whether the background object is deleted, so it must match the real
// ownership whenever this object can be destroyed.
CCgObject::~CCgObject()
{
    // The pixel array, the surface and the measurer go with their smart pointers, so an owner that
    // forgot Uninit leaks nothing.
    if (m_bBkObjBeDelete)
        ReleaseBkObj();
}

// Members left out of the list take their in-class defaults: no surface, no array, capacity 0 and
// not ready, so HasWholeDibMap is false until the copy has rendered. The background pointer and
// its flag also start at 0, so destroying a copy never deletes the live object's background.
CCgObject::CCgObject(const CCgObject& live)
    : m_nStartX(live.m_nStartX),
      m_nStartY(live.m_nStartY),
      m_nWidth(live.m_nWidth),
      m_nHeight(live.m_nHeight),
      m_hOwnerDC(live.m_hOwnerDC),
      m_bLocked(live.m_bLocked),
      m_bVisible(live.m_bVisible),
      m_bLogo(live.m_bLogo),
      m_nMaxPageHeight(live.m_nMaxPageHeight),
      m_nMaxPageWidth(live.m_nMaxPageWidth),
      m_nMaxPageBytes(live.m_nMaxPageBytes),
      m_nLogoID(live.m_nLogoID),
      m_nGlobalID(live.m_nGlobalID),
      m_nPixelCount(live.m_nPixelCount),
      m_nBkModeVisible(live.m_nBkModeVisible),
      m_bNeedContent(live.m_bNeedContent),
      m_TimeControl(live.m_TimeControl),
      m_nRepeat(live.m_nRepeat),
      m_bListWrapped(live.m_bListWrapped),
      m_bLiveTimeOver(live.m_bLiveTimeOver),
      m_dwItemStartTick(live.m_dwItemStartTick),
      m_nItemInterval(live.m_nItemInterval),
      m_nItemLiveTime(live.m_nItemLiveTime),
      m_nItemCountLeft(live.m_nItemCountLeft),
      m_nLastShownItem(live.m_nLastShownItem),
      m_nCurItem(live.m_nCurItem),
      m_hMeasureDC(live.m_hMeasureDC),
      m_tStartTime(live.m_tStartTime),
      m_tEndTime(live.m_tEndTime),
      m_bRunningTime(live.m_bRunningTime),
      m_tickClock(live.m_tickClock),
      m_wallClock(live.m_wallClock)
{
    // No surface, no pixel array (the copy renders its own) and no background box.
}

CCgObject& CCgObject::operator=(CCgObject&& staged)
{
    using std::swap;
    m_nStartX = staged.m_nStartX;
    m_nStartY = staged.m_nStartY;
    m_nWidth = staged.m_nWidth;
    m_nHeight = staged.m_nHeight;
    m_hOwnerDC = staged.m_hOwnerDC;
    m_bLocked = staged.m_bLocked;
    m_bVisible = staged.m_bVisible;
    m_bLogo = staged.m_bLogo;
    // The rendering is exchanged: the old one is freed with staged.
    swap(m_surface, staged.m_surface);
    // Array, capacity, ready flag and pixel count describe one rendering and must change hands
    // together. A capacity paired with another array would let HasWholeDibMap vouch for pixels
    // that do not exist.
    swap(m_pDibMap, staged.m_pDibMap);
    swap(m_nDibMapSize, staged.m_nDibMapSize);
    swap(m_bDibMapReady, staged.m_bDibMapReady);
    swap(m_nPixelCount, staged.m_nPixelCount);
    m_nMaxPageHeight = staged.m_nMaxPageHeight;
    m_nMaxPageWidth = staged.m_nMaxPageWidth;
    m_nMaxPageBytes = staged.m_nMaxPageBytes;
    m_nLogoID = staged.m_nLogoID;
    m_nGlobalID = staged.m_nGlobalID;
    m_nBkModeVisible = staged.m_nBkModeVisible;
    m_bNeedContent = staged.m_bNeedContent;
    // Exchanged like the pixels, so the old content list ends with staged and not inside this
    // assignment.
    swap(m_TimeControl, staged.m_TimeControl);
    m_nRepeat = staged.m_nRepeat;
    m_bListWrapped = staged.m_bListWrapped;
    m_bLiveTimeOver = staged.m_bLiveTimeOver;
    m_dwItemStartTick = staged.m_dwItemStartTick;
    m_nItemInterval = staged.m_nItemInterval;
    m_nItemLiveTime = staged.m_nItemLiveTime;
    m_nItemCountLeft = staged.m_nItemCountLeft;
    m_nLastShownItem = staged.m_nLastShownItem;
    m_nCurItem = staged.m_nCurItem;
    swap(m_hMeasureDC, staged.m_hMeasureDC);
    m_tStartTime = staged.m_tStartTime;
    m_tEndTime = staged.m_tEndTime;
    m_bRunningTime = staged.m_bRunningTime;
    m_tickClock = staged.m_tickClock;
    m_wallClock = staged.m_wallClock;
    // The background box (m_pBkObj, m_bBkObjBeDelete) stays: the renderer hands it over or not.
    return *this;
}

// A wait already running is not restarted: m_dwItemStartTick keeps a tick of the earlier clock, so
// change clocks before the stepping begins.
void CCgObject::SetClocks(const platform::ISteadyClock& tick, const platform::IWallClock& wall)
{
    m_tickClock = &tick;
    m_wallClock = &wall;
}

// ---------------------------------------------------------------- geometry

int CCgObject::MoveTo(const CPoint& delta, int handle)
{
    // The rectangle is read and written through the virtual GetRectangle and SetRectangle, so a
    // subclass that overrides them also governs moves. A zero delta ends before SetRectangle is
    // called.
    CRect rect;
    CPoint start;
    GetRectangle(rect, start);
    const CRect current = rect;
    rect.OffsetRect(delta);
    if (rect == current)
        return 0;
    return SetRectangle(rect, handle);
}

int CCgObject::MoveTo(const CRect& rect, int handle)
{
    CRect current;
    CPoint start;
    GetRectangle(current, start);
    if (rect == current)
        return 0;
    return SetRectangle(rect, handle);
}

void CCgObject::MoveTo(const CPoint& point)
{
    // Sets the position directly, not through SetRectangle, so an override of that method does not
    // see this move.
    SetPosition(point);
}

CCgObject::CPoint CCgObject::GetHandle(int handle)
{
    const int l = m_nStartX, t = m_nStartY;
    // The right and bottom edges are exclusive: an object at x 10 with width 20 has its right
    // handles at 30, one past its last column, 29.
    const int r = m_nStartX + m_nWidth, b = m_nStartY + m_nHeight;
    // C++ division truncates toward zero, as the editor's handle centres always have.
    const int cx = m_nStartX + m_nWidth / 2, cy = m_nStartY + m_nHeight / 2;
    switch (handle) {
    case 1: return {l, t};
    case 2: return {cx, t};
    case 3: return {r, t};
    case 4: return {r, cy};
    case 5: return {r, b};
    case 6: return {cx, b};
    case 7: return {l, b};
    case 8: return {l, cy};
    default: return {l, t};
    }
}

CCgObject::CRect CCgObject::GetHandleRect(int handle, int scale)
{
    const CPoint h = GetHandle(handle);
    // At scale 2 a handle at x 100 is hit from 92 to 107, because PtInRect leaves out the right
    // edge, 108.
    return {h.x - 4 * scale, h.y - 4 * scale, h.x + 4 * scale, h.y + 4 * scale};
}

int CCgObject::HitTest(CPoint point, int withHandles, int scale)
{
    if (withHandles) {
        // The lowest number wins where squares overlap. On an object 4 pixels wide at (0, 0) with
        // scale 1, the point (2, 0) lies in the squares of handles 1, 2 and 3, and gives 1.
        for (int handle = 1; handle <= 8; ++handle) {
            if (GetHandleRect(handle, scale).PtInRect(point))
                return handle;
        }
        // A point inside the object but away from its handles also ends here; the caller asks
        // again without handles to learn about the body.
        return 0;
    }
    const CRect rect{m_nStartX, m_nStartY, m_nStartX + m_nWidth, m_nStartY + m_nHeight};
    return rect.PtInRect(point) ? 1 : 0;
}

int CCgObject::Intersects(const CRect& rect)
{
    CRect mine{m_nStartX, m_nStartY, m_nStartX + m_nWidth, m_nStartY + m_nHeight};
    CRect other = rect;
    // IntersectRect takes a reversed rectangle as empty, so without this step such a rectangle
    // would never overlap anything. Rectangles that only touch, such as 0 to 10 and 10 to 20,
    // share no pixel and give 0.
    mine.NormalizeRect();
    other.NormalizeRect();
    CRect common;
    return figmora::IntersectRect(common, mine, other) ? 1 : 0;
}

int CCgObject::MoveHandleTo(int handle, CPoint point)
{
    // Each case checks only the edges it moves against the opposite ones, and an edge handle
    // ignores the other coordinate. For an object from x 10 to 30, handle 4 is refused at x 10 and
    // accepted at x 11, which leaves a width of 1.
    CRect rect{m_nStartX, m_nStartY, m_nStartX + m_nWidth, m_nStartY + m_nHeight};
    const int l = rect.left, t = rect.top, r = rect.right, b = rect.bottom;
    const int x = point.x, y = point.y;
    switch (handle) {
    case 1:
        if (!(x < r && y < b))
            return 0;
        rect.left = x;
        rect.top = y;
        break;
    case 2:
        if (!(y < b))
            return 0;
        rect.top = y;
        break;
    case 3:
        if (!(y < b && x > l))
            return 0;
        rect.right = x;
        rect.top = y;
        break;
    case 4:
        if (!(x > l))
            return 0;
        rect.right = x;
        break;
    case 5:
        if (!(x > l && y > t))
            return 0;
        rect.right = x;
        rect.bottom = y;
        break;
    case 6:
        if (!(y > t))
            return 0;
        rect.bottom = y;
        break;
    case 7:
        if (!(y > t && x < r))
            return 0;
        rect.left = x;
        rect.bottom = y;
        break;
    case 8:
        if (!(x < r))
            return 0;
        rect.left = x;
        break;
    default:
        return 0;
    }
    // Passing through MoveTo means that dropping a handle exactly where it was also returns 0,
    // without a call to SetRectangle.
    return MoveTo(rect, handle);
}

figmora::CRect figmora::TrackerFrameRect(int left, int top, int width, int height, int scale) noexcept
{
    if (scale < 1)
        return CRect{};
    // The remainders keep the dividend's sign (C++ %), which puts objects left of or above the page
    // origin on the same screen pixels as the editor always has.
    int dx = (left - 1) % scale;
    int dy = (top - 1) % scale;
    if (scale == 2 || scale == 3) {
        dx -= 1;
        dy -= 1;
    } else if (scale >= 4) {
        dx -= 2;
        dy -= 2;
    }
    // With scale 4, left 10 and width 20, dx is 9 % 4 - 2 = -1, so the left edge is 10 + 1 - 1 =
    // 10. The right edge is (10 + 20 + 1 - 1) + 4 - 19 % 4 = 31. At scale 1 the remainders are 0
    // and the frame starts one pixel left of and above the object.
    CRect frame;
    frame.left = left - dx - 1;
    frame.top = top - dy - 1;
    frame.right = (left + width - dx - 1) + scale - ((width - 1) % scale);
    frame.bottom = (top + height - dy - 1) + scale - ((height - 1) % scale);
    return frame;
}

void CCgObject::DrawTracker(QPainter& dc, int scale, std::uint32_t colour)
{
    const QColor color(int(colour & 0xFF), int((colour >> 8) & 0xFF), int((colour >> 16) & 0xFF));
    for (int handle = 1; handle <= 8; ++handle) {
        const CPoint h = GetHandle(handle);
        // The drawn square is smaller than the one HitTest accepts: at scale 1 it covers -3 to +1
        // around the handle point, against -4 to +3 for a hit.
        dc.fillRect(QRect(h.x - 3 * scale, h.y - 3 * scale, 5 * scale, 5 * scale), color);
    }
    const CRect frame = figmora::TrackerFrameRect(m_nStartX, m_nStartY, m_nWidth, m_nHeight, scale);
    if (frame.IsRectEmpty())
        return;
    // A one-pixel outline inside the frame, right and bottom exclusive, drawn as four fills so that
    // no pen geometry or antialiasing moves it.
    const int w = frame.Width(), h = frame.Height();
    dc.fillRect(QRect(frame.left, frame.top, w, 1), color);
    dc.fillRect(QRect(frame.left, frame.bottom - 1, w, 1), color);
    dc.fillRect(QRect(frame.left, frame.top, 1, h), color);
    dc.fillRect(QRect(frame.right - 1, frame.top, 1, h), color);
}

int CCgObject::SetRectangle(const CRect& rect, int /*handle*/)
{
    // A reversed rectangle keeps its left and top as the start and only its size is made positive:
    // left 100 and right 40 give start 100 and width 60. The handle is unused here and is passed
    // for overrides.
    m_nStartX = rect.left;
    m_nStartY = rect.top;
    m_nWidth = std::abs(rect.right - rect.left);
    m_nHeight = std::abs(rect.bottom - rect.top);
    return 1;
}

int CCgObject::GetRectangle(CRect& rect, CPoint& start) const
{
    start = {m_nStartX, m_nStartY};
    rect = {m_nStartX, m_nStartY, m_nStartX + m_nWidth, m_nStartY + m_nHeight};
    return 1;
}

void CCgObject::SetMaxPageSize(int width, int height)
{
    m_nMaxPageWidth = width;
    m_nMaxPageHeight = height;
    // One operand is widened before the multiplication, so the product is formed in 64 bits and
    // then limited to an int; 1920 x 1080 gives 8,294,400 bytes.
    m_nMaxPageBytes = SaturatedInt(std::int64_t(width) * height * 4);
}

CCgObject::CRect CCgObject::GetBitmapRect()
{
    return {m_nStartX, m_nStartY, m_nStartX + m_nWidth, m_nStartY + m_nHeight};
}

void CCgObject::SetWidth(int width)
{
    m_nWidth = width;
    UpdateWHMutiple();
}

void CCgObject::SetHeight(int height)
{
    m_nHeight = height;
    UpdateWHMutiple();
}

void CCgObject::UpdateWHMutiple()
{
    // For example, 50,000 x 50,000 is 2,500,000,000 and is stored as 2,147,483,647. Code that sets
    // the size without SetWidth or SetHeight leaves this count stale until AllocateDibMapData sets
    // it.
    m_nPixelCount = SaturatedInt(std::int64_t(m_nWidth) * m_nHeight);
}

Qt::CursorShape CCgObject::GetHandleCursor(int handle)
{
    switch (handle) {
    case 1:
    case 5: return Qt::SizeFDiagCursor;
    case 2:
    case 6: return Qt::SizeVerCursor;
    case 3:
    case 7: return Qt::SizeBDiagCursor;
    case 4:
    case 8: return Qt::SizeHorCursor;
    default: return Qt::ArrowCursor;
    }
}

figmora::BimapInfoHeader CCgObject::GetBimapInfoHeader_32(long width, long height) const
{
    figmora::BimapInfoHeader header;
    // long is 64 bits wide on some platforms, so the size is narrowed first and the image size is
    // computed from the narrowed values. A size of 10 x -10 gives -400, stored as 4,294,966,896.
    header.width = static_cast<std::int32_t>(width);
    header.height = static_cast<std::int32_t>(height);
    // width x height x 4 as given, so a top-down (negative) height gives the same wrapped value the
    // readers of this header have always seen; nothing sizes a buffer from it.
    header.imageSize = static_cast<std::uint32_t>(std::int64_t(header.width) * header.height * 4);
    return header;
}

std::uint32_t CCgObject::RgbToBgr(std::uint32_t colour) noexcept
{
    // The mask keeps the second and fourth bytes while the other two trade places: 0x00123456
    // becomes 0x00563412. Applying it twice gives the original colour.
    return (colour & 0xFF00FF00u) | ((colour & 0xFFu) << 16) | ((colour >> 16) & 0xFFu);
}

// ---------------------------------------------------------------- owner context and rendering

void CCgObject::SetHDC(const CgDrawContext* dc)
{
    // The owner changes with each call, even to null, but a measurer once taken stays. Sharing its
    // ownership keeps it alive even after the context it came from is gone.
    m_hOwnerDC = dc;
    if (!m_hMeasureDC && dc)
        m_hMeasureDC = dc->Measurer();
}

int CCgObject::Init(const CgDrawContext* dc, int x, int y, int width, int height)
{
    if (!dc)
        return 0;
    // The owner context is stored even when the size is then refused. No measurer is taken here;
    // that is left to SetHDC.
    m_hOwnerDC = dc;
    if (width <= 0 || height <= 0)
        return 0;
    m_nStartX = x;
    m_nStartY = y;
    // Only the size is limited, without regard to the position: on a 1920 page a width of 2000
    // becomes 1920, while a width of 300 at x 1900 stays 300 and runs past the edge.
    m_nWidth = std::min(m_nMaxPageWidth, width);
    m_nHeight = std::min(m_nMaxPageHeight, height);
    return 1;
}

void CCgObject::Uninit()
{
    DeleteDibMap();
    DeleteBitmapDC();
}

int CCgObject::CreateBitmapDC()
{
    // The old surface goes first, so two never exist at once and a failure cannot leave an
    // outdated one to be read back.
    DeleteBitmapDC();
    if (m_nWidth <= 0 || m_nHeight <= 0)
        return 0;
    if (!figmora::FitsCanvas(m_nWidth, m_nHeight))
        return 0;  // no object is larger than the largest canvas; its readers refused it already
    auto surface = std::make_unique<CgSurface>(m_nWidth, m_nHeight);
    if (surface->IsNull())
        return 0;
    // Stored only once it is known to hold pixels, so callers need to test m_surface for null and
    // nothing more.
    m_surface = std::move(surface);
    return 1;
}

void CCgObject::DeleteBitmapDC()
{
    m_surface.reset();
}

int CCgObject::AllocateDibMapData()
{
    // Multiplied in 64 bits because the size has not been checked yet. FitsCanvas accepts 0, which
    // is why an empty size is refused separately below.
    const std::int64_t n = std::int64_t(m_nWidth) * std::int64_t(m_nHeight);
    // A negative size (a reversed edit) is no picture, and none is larger than the largest canvas:
    // refuse it rather than let the count wrap into a small array the compositor would read past,
    // or take gigabytes for a crafted size.
    if (!figmora::FitsCanvas(m_nWidth, m_nHeight) || n == 0)
        return 0;
    m_nPixelCount = static_cast<int>(n);
    // An array for 300 x 100 pixels also serves 200 x 100 without a new allocation; its rows are
    // then 200 pixels apart. The whole capacity is cleared so that no earlier pixels remain past
    // the new size.
    if (m_pDibMap && m_nDibMapSize >= n) {
        std::memset(m_pDibMap.get(), 0, std::size_t(m_nDibMapSize) * sizeof(std::uint32_t));
        return 1;
    }
    // Clears the capacity and the ready flag as well, so a failed allocation leaves a consistent
    // empty state.
    DeleteDibMap();
    m_pDibMap.reset(new (std::nothrow) std::uint32_t[std::size_t(n)]());
    if (!m_pDibMap)
        return 0;
    m_nDibMapSize = static_cast<int>(n);
    return 1;
}

void CCgObject::DeleteDibMap()
{
    m_pDibMap.reset();
    m_nDibMapSize = 0;
    m_bDibMapReady = 0;
}

bool CCgObject::HasWholeDibMap() const noexcept
{
    if (!m_pDibMap || !m_bDibMapReady || m_nWidth <= 0 || m_nHeight <= 0)
        return false;
    // An array for 100 x 50 holds 5,000 pixels; after the width is set to 200 the object needs
    // 10,000, and this gives false until it is rendered again.
    return std::int64_t(m_nDibMapSize) >= std::int64_t(m_nWidth) * std::int64_t(m_nHeight);
}

std::uint32_t* CCgObject::GetDibMapData()
{
    return m_pDibMap.get();
}

int CCgObject::ReadBackDibMap()
{
    // PreviewDo does not clear this flag, so Uninit or DeleteDibMap must come between two
    // renderings; otherwise the earlier pixels stay in place and the new surface is not read.
    if (m_bDibMapReady)
        return 1;
    if (!m_surface || !AllocateDibMapData())
        return 0;
    // The surface may be smaller or larger than the object when its size changed after the last
    // rendering: only the common part is copied, the rest stays transparent.
    if (!m_surface->ReadBack(m_pDibMap.get(), m_nWidth, m_nHeight, std::size_t(m_nDibMapSize)))
        return 0;
    // Set last, so a failed read-back leaves the array unready and HasWholeDibMap false.
    m_bDibMapReady = 1;
    return 1;
}

void CCgObject::Draw(QPainter& dc)
{
    // Draws straight onto the caller's painter at page coordinates, using neither the surface nor
    // the pixel array. The context lives only for this call, so MakeBitmap must not keep its
    // address.
    CgDrawContext context(&dc, m_hMeasureDC);
    MakeBitmap(context, m_nStartX, m_nStartY);
}

int CCgObject::PreviewDo(int /*mode*/)
{
    if (!CreateBitmapDC())
        return 0;
    // The painter ends with this call, which finishes the drawing before the surface is read back
    // or replaced. The result of MakeBitmap does not affect the return value.
    QPainter painter(&m_surface->Image());
    CgDrawContext context(&painter, m_hMeasureDC);
    MakeBitmap(context, 0, 0);
    return 1;
}

int CCgObject::MakeBitmap(CgDrawContext& /*dc*/, int /*x*/, int /*y*/)
{
    return 1;
}

int CCgObject::Doit()
{
    // Neither the visible flag nor the time window is consulted here.
    if (!m_bNeedContent)
        return 1;
    return m_TimeControl.GetCount() > 0 ? 1 : 0;
}

void CCgObject::WeakeFlicker(std::uint32_t* pixels, int width, int height)
{
    figmora::WeakeFlickerPixels(pixels, width, height);
}

// ---------------------------------------------------------------- background object

void CCgObject::AdjustObjBk()
{
    if (!m_pBkObj)
        return;
    // Only the size and pixel count of the background object change; its surface and pixels stay
    // as they were until it is rendered again.
    m_pBkObj->SetWidth(m_nWidth);
    m_pBkObj->SetHeight(m_nHeight);
}

void CCgObject::SetBkCgObjVisible(int visible)
{
    if (m_pBkObj)
        m_pBkObj->SetVisible(visible);
}

void CCgObject::ReleaseBkObj()
{
    if (!m_pBkObj)
        return;
    // Called before the delete because a virtual call made from the base destructor would no
    // longer reach a subclass's Uninit.
    m_pBkObj->Uninit();
    // The one place an object deletes another: the flag says this object owns it.
    delete m_pBkObj;
    // Clearing the pointer keeps the destructor from deleting the same object again after
    // DeleteBkObj.
    m_pBkObj = nullptr;
}

int CCgObject::DeleteBkObj()
{
    if (!m_pBkObj)
        return 1;
    // The flag keeps its value after the release, so whoever attaches another background object
    // must set it to match that object's ownership.
    if (m_bBkObjBeDelete)
        ReleaseBkObj();
    else
        m_pBkObj = nullptr;  // another owner holds it and will delete it; deleting here would be twice
    return 1;
}

// ---------------------------------------------------------------- clocks and time window

std::uint32_t CCgObject::GetTickCount() const
{
    return m_tickClock->Tick();
}

std::int64_t CCgObject::NowUtcSeconds() const
{
    return m_wallClock->NowUtcSeconds();
}

std::int64_t CCgObject::LocalNowTicks() const
{
    return m_wallClock->NowLocal().ticks;
}

int CCgObject::SecondsSinceLocalMidnight() const
{
    const std::int64_t ticks = m_wallClock->NowLocal().ticks;
    // Division truncates toward zero, so negative times are corrected to round down. A tick count
    // of -1 gives 0, then -1 second, and the wrap below turns it into 86,399, the last second of
    // the day before. The result is always 0 to 86,399.
    std::int64_t seconds = ticks / platform::kFileTimeTicksPerSecond;
    if (ticks % platform::kFileTimeTicksPerSecond < 0)
        --seconds;
    std::int64_t ofDay = seconds % kSecondsPerDay;
    if (ofDay < 0)
        ofDay += kSecondsPerDay;
    return static_cast<int>(ofDay);
}

int CCgObject::TimeBeToStart()
{
    // Zero means no start limit and a negative value never starts. 28,800 starts at 08:00 local
    // time and holds until midnight, when the seconds of the day fall back to 0.
    const std::int64_t start = m_tStartTime;
    if (start == 0)
        return 1;
    if (start < 0)
        return 0;
    // 86,400 would need 24:00:00, which a day never reaches: such an object never starts.
    if (start <= kSecondsPerDay)
        return SecondsSinceLocalMidnight() >= start ? 1 : 0;
    return NowUtcSeconds() >= start ? 1 : 0;
}

int CCgObject::TimeBeToStop()
{
    // The raw values are compared before their meaning is considered, so a window has to lie
    // within one day: 79,200 to 7,200 (22:00 to 02:00) counts as stopped at every hour.
    const std::int64_t start = m_tStartTime, end = m_tEndTime;
    if (end != 0 && start > end)
        return 1;
    if (end < 0)
        return 1;
    if (end == 0)
        return 0;
    // The comparison is strict, so the end second itself is still shown. An end of 86,400 never
    // stops the object, since the day's seconds reach only 86,399.
    if (end <= kSecondsPerDay)
        return SecondsSinceLocalMidnight() > end ? 1 : 0;
    return NowUtcSeconds() > end ? 1 : 0;
}

// ---------------------------------------------------------------- content-list stepping

int CCgObject::IsTimeToGotoItem()
{
    const std::uint32_t now = GetTickCount();
    // The first call after a step or restart begins the wait. With an interval of 5 and a start
    // tick of 10,000, tick 14,999 gives 4 seconds and is not due, while 15,000 gives 5 and is.
    if (m_dwItemStartTick == 0)
        m_dwItemStartTick = now;
    // Unsigned throughout: the difference survives the tick's wrap, and a negative interval reads
    // as a huge one that never becomes due.
    const std::uint32_t seconds = platform::TickElapsed(now, m_dwItemStartTick) / 1000u;
    const bool due = seconds >= static_cast<std::uint32_t>(m_nItemInterval);
    // The background stays hidden while a positive interval runs. A negative interval passes this
    // test, so the background is shown although the item never becomes due.
    if (m_nItemInterval > 0 && !due) {
        SetBkCgObjVisible(0);
        return 0;
    }
    SetBkCgObjVisible(1);
    return due ? 1 : 0;
}

int CCgObject::BeToGoNextItemByCount(int restart)
{
    // Says whether this very call passed the end of the list, so it is cleared on entry.
    m_bListWrapped = 0;
    int result = 0;
    const int count = m_TimeControl.GetCount();
    if (restart) {
        m_nCurItem = 0;
        if (count > 0)
            m_nItemCountLeft = m_TimeControl.GetItem(0)->playCount;
    }
    // With a playCount of 2 the restart returns 1, the next call lowers the counter to 1 and
    // returns 0, and the one after reaches 0 and steps. A negative counter is never lowered, so
    // its item stays current.
    if (m_nItemCountLeft != 0) {
        if (restart) {
            if (count > 0)
                result = 1;
        } else if (m_nItemCountLeft > 0) {
            --m_nItemCountLeft;
        }
    }
    // A step does not load the new item's playCount. The counter remains 0, and until the caller
    // sets it each further call without restart steps again.
    if (m_nItemCountLeft == 0) {
        ++m_nCurItem;
        if (m_nCurItem == count) {
            m_bListWrapped = 1;
            m_nCurItem = 0;
            // A positive repeat count is the number of passes left: 2 becomes 1 and the list
            // starts over, 1 becomes 0 and the list ends. A negative count repeats without end.
            if (m_nRepeat > 0)
                --m_nRepeat;
            if (m_nRepeat != 0)
                result = 1;
        } else if (m_nCurItem < count) {
            result = 1;
        }
    }
    // Makes the next IsTimeToGotoItem begin a fresh wait for the item now current.
    if (result == 1 || m_nRepeat == 0)
        m_dwItemStartTick = 0;
    return result;
}

int CCgObject::BeToGoNextItemByLiveTime(int restart)
{
    int result = 0;
    const int count = m_TimeControl.GetCount();
    std::uint32_t elapsed = 0;
    if (restart) {
        m_nCurItem = 0;
        m_dwItemStartTick = 0;
        if (count > 0) {
            m_nItemLiveTime = m_TimeControl.GetItem(0)->liveTime;
            m_bLiveTimeOver = 0;
            result = 1;
        }
    } else {
        // Live time runs from the end of the interval: start tick 10,000, interval 2 and live time
        // 5 are over at tick 17,000, as 7 - 2 = 5. Call this only after IsTimeToGotoItem has
        // reported the item due; earlier, the unsigned subtraction would wrap to a huge elapsed
        // time.
        elapsed = platform::TickElapsed(GetTickCount(), m_dwItemStartTick) / 1000u -
                  static_cast<std::uint32_t>(m_nItemInterval);
        // A live time of 0 or less never runs out, so the default of -1 keeps the item current.
        if (m_nItemLiveTime > 0 && elapsed >= static_cast<std::uint32_t>(m_nItemLiveTime))
            m_bLiveTimeOver = 1;
    }
    // Only a restart clears this flag here. After a step the caller sets the flag and the live
    // time for the new item, or the next call steps again.
    if (m_bLiveTimeOver) {
        ++m_nCurItem;
        if (m_nCurItem == count) {
            m_nCurItem = 0;
            if (m_nRepeat > 0)
                --m_nRepeat;
            if (m_nRepeat != 0)
                result = 1;
        } else if (m_nCurItem < count) {
            result = 1;
        }
    }
    if (result == 1)
        m_dwItemStartTick = 0;
    // Once the passes are used up the list rests on item 0 with no wait running. Unlike stepping
    // by count, m_bListWrapped is not touched.
    if (m_nRepeat == 0) {
        m_dwItemStartTick = 0;
        m_nCurItem = 0;
    }
    return result;
}
