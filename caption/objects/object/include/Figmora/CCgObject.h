#pragma once
// CCgObject: the base of every caption object (texts, pictures, shapes) and of the page renderer. A
// caption object is a rectangle on the page (pixels, origin top-left, y down) that renders into its
// own surface, reads that back into a pixel array the compositor blends, shows inside its time
// window and steps through its content list.
//
// Threads: no lock of its own. In the render service the command thread (creation, update,
// deletion) and the page renderer's generation thread (Doit, GetDibMapData, GetBitmapRect) are kept
// apart by the page lock; in the editor everything runs on the interface thread.
//
// Failures come back as 0 (or false/null) and leave the object usable; nothing throws.
#include "Figmora/CgDrawContext.h"
#include "Figmora/CgGeometry.h"
#include "Figmora/CgRuntimeClass.h"
#include "Figmora/Obj_TimeControl.h"

#include <QtCore/qnamespace.h>

#include <cstdint>
#include <memory>
#include <new>
#include <utility>

class CgSurface;
class QPainter;
namespace platform {
class ISteadyClock;
class IWallClock;
}  // namespace platform

namespace figmora {

// Header of a 32-bit top-down pixel array as the picture readers and writers describe it.
struct BimapInfoHeader {
    std::uint32_t size = 40;
    std::int32_t width = 0;
    std::int32_t height = 0;  // negative: rows top-down
    std::uint16_t planes = 1;
    std::uint16_t bitCount = 32;
    std::uint32_t compression = 0;  // uncompressed RGB
    std::uint32_t imageSize = 0;
    std::int32_t xPelsPerMeter = 3780;
    std::int32_t yPelsPerMeter = 3780;
    std::uint32_t colorsUsed = 0;
    std::uint32_t colorsImportant = 0;
};

// The outline of an object's selection frame, laid on whole screen pixels of an editor view that
// shows the page reduced by `scale`. A scale below 1 gives an empty rectangle (the
// view cannot show a page enlarged, and a remainder by 0 is undefined).
CRect TrackerFrameRect(int left, int top, int width, int height, int scale) noexcept;

// The interlace anti-flicker filter: every byte of rows 1 to height-2 becomes
// (above + below + 2 x itself) / 4, rounded down, from the values before the filter. First and last
// rows stay; fewer than three rows (or a null array or width <= 0) change nothing. One pass with
// two row buffers.
void WeakeFlickerPixels(std::uint32_t* pixels, int width, int height) noexcept;

}  // namespace figmora

class CCgObject {
public:
    using CPoint = figmora::CPoint;
    using CRect = figmora::CRect;

    CCgObject();
    CCgObject& operator=(const CCgObject&) = delete;

    // --- virtual operations, in the order their slots were laid out ---
    static const CgRuntimeClass* GetThisClass();
    virtual const CgRuntimeClass* GetRuntimeClass() const;
    // Frees the pixel array and the surface, and the background object when this object owns it.
    virtual ~CCgObject();
    virtual void Serialize() {}
    virtual void AssertValid() const {}
    virtual void Dump() const {}

    // Offsets the rectangle by delta; applies it with SetRectangle(rect, handle) when it changed
    // and returns that result, else 0.
    virtual int MoveTo(const CPoint& delta, int handle);
    // 0 when rect is the current rectangle, else SetRectangle(rect, handle).
    virtual int MoveTo(const CRect& rect, int handle);
    // Sets the start point.
    virtual void MoveTo(const CPoint& point);
    // withHandles: the number (1-8) of the first handle whose square of +-4*scale contains point,
    // else 0. Without: 1 when point lies in the rectangle, else 0.
    virtual int HitTest(CPoint point, int withHandles, int scale);
    // Nonzero when the object's rectangle and rect (both normalised) overlap.
    virtual int Intersects(const CRect& rect);
    // Moves the edges handle controls to point; 0, nothing changed, for a move that would make the
    // rectangle empty or reversed, or for a handle outside 1-8.
    virtual int MoveHandleTo(int handle, CPoint point);
    // Handle points clockwise from the top-left corner; anything but 1-8 gives the top-left.
    virtual CPoint GetHandle(int handle);
    // Draws the eight handle squares and the frame (TrackerFrameRect) in colour (0x00BBGGRR).
    virtual void DrawTracker(QPainter& dc, int scale, std::uint32_t colour);
    // The pixel array: rows of GetWidth() pixels top-down, straight BGRA. Read only
    // GetWidth() x GetHeight() pixels, and only when HasWholeDibMap() says they are there.
    virtual std::uint32_t* GetDibMapData();
    // Start = (left, top), size = |right - left| x |bottom - top|; returns 1. The pixel count is
    // not updated.
    virtual int SetRectangle(const CRect& rect, int handle);
    virtual int GetRectangle(CRect& rect, CPoint& start) const;
    virtual void SetMaxPageSize(int width, int height);
    // Draws the object at its place on the page.
    virtual void Draw(QPainter& dc);
    // Renders into the object's own surface: a new transparent-black surface, then MakeBitmap at
    // (0, 0). 0 when no surface can be made (size not positive, no memory).
    virtual int PreviewDo(int mode);
    // Draws the object with its top-left corner at (x, y); the base draws nothing and returns 1.
    virtual int MakeBitmap(CgDrawContext& dc, int x, int y);
    // Whether the object is to be composed this field: 1 when it needs no content, else whether
    // its content list has an item. Subclasses read back their rendering (ReadBackDibMap) here.
    virtual int Doit();
    virtual void WeakeFlicker(std::uint32_t* pixels, int width, int height);
    // 0 for a null context or a non-positive size; else owner context, start point and size
    // clipped to the page.
    virtual int Init(const CgDrawContext* dc, int x, int y, int width, int height);
    // Frees the pixel array and the surface; a new rendering cycle may follow.
    virtual void Uninit();
    virtual CRect GetBitmapRect();
    // Gives the background object this object's size; its position stays.
    virtual void AdjustObjBk();
    virtual int BeToGoNextItemByCount(int restart);
    virtual int BeToGoNextItemByLiveTime(int restart);
    virtual int IsTimeToGotoItem();
    virtual int TimeBeToStart();
    virtual int TimeBeToStop();

    // --- non-virtual operations ---
    static std::unique_ptr<CCgObject> CreateObject();
    bool IsKindOf(const CgRuntimeClass* cls) const noexcept;

    int SetLocked(int locked) { m_bLocked = locked; return 1; }
    int IsLocked() const { return m_bLocked; }
    int SetVisible(int visible) { m_bVisible = visible; return 1; }
    int IsVisible() const { return m_bVisible; }
    void SetLogo(int logo) { m_bLogo = logo; }
    int IsLogo() const { return m_bLogo; }
    void SetLogoID(std::uint32_t id) { m_nLogoID = id; }
    std::uint32_t GetLogoID() const { return m_nLogoID; }
    void SetGlobalID(std::uint32_t id) { m_nGlobalID = id; }
    std::uint32_t GetGlobalID() const { return m_nGlobalID; }
    void SetStartPointX(int x) { m_nStartX = x; }
    void SetStartPointY(int y) { m_nStartY = y; }
    void SetPosition(CPoint p) { m_nStartX = p.x; m_nStartY = p.y; }
    int GetStartPointX() const { return m_nStartX; }
    int GetStartPointY() const { return m_nStartY; }
    CPoint GetPosition() const { return {m_nStartX, m_nStartY}; }
    void SetWidth(int width);
    void SetHeight(int height);
    int GetWidth() const { return m_nWidth; }
    int GetHeight() const { return m_nHeight; }
    void UpdateWHMutiple();
    // Stores the owner context (not owned: its maker keeps it alive while objects use it) and,
    // the first time, takes its text measurer.
    void SetHDC(const CgDrawContext* dc);
    void SetBkModeVisible(int mode) { m_nBkModeVisible = mode; }
    int GetBkModeVisible() const { return m_nBkModeVisible; }
    // A new transparent-black surface of the object's size; 0 when the size is not positive, is
    // larger than the largest canvas (CgCanvasLimits.h) or the pixels cannot be had (the old
    // surface is gone either way).
    int CreateBitmapDC();
    void DeleteBitmapDC();
    // Makes the pixel array hold width x height pixels, all zero. A larger existing array is kept
    // and zeroed over its whole capacity. 0 for an empty or negative size, one larger than the
    // largest canvas, or no memory.
    int AllocateDibMapData();
    void DeleteDibMap();
    long GetDibMapSize() const { return m_nDibMapSize; }
    // True when the pixel array holds the rendering of the object's current width x height: it
    // exists, is ready and can hold that many pixels. A size changed since the last rendering
    // makes it false, and the compositor skips the object for that field.
    bool HasWholeDibMap() const noexcept;
    figmora::BimapInfoHeader GetBimapInfoHeader_32(long width, long height) const;
    // 1, 5 diagonal \; 2, 6 vertical; 3, 7 diagonal /; 4, 8 horizontal; other handles the arrow.
    static Qt::CursorShape GetHandleCursor(int handle);
    CRect GetHandleRect(int handle, int scale);
    void SetBkCgObjVisible(int visible);
    void SetBkCgObjBeDelete(int beDelete) { m_bBkObjBeDelete = beDelete; }
    // Lets go of the background object: one this object owns is uninitialised and deleted, one it
    // does not own is only forgotten (its owner deletes it). Returns 1.
    int DeleteBkObj();
    // Exchanges the lowest and the third byte (0x00BBGGRR <-> 0x00RRGGBB); the others stay.
    static std::uint32_t RgbToBgr(std::uint32_t colour) noexcept;

    // The clocks the time window and the content-list stepping read: the 32-bit millisecond tick
    // and the wall clock. The system clocks unless set; both must outlive the object.
    void SetClocks(const platform::ISteadyClock& tick, const platform::IWallClock& wall);

protected:
    // The two halves of an update in place prepared off the page lock (CgStagedUpdate below).
    // The copy takes every setting and the content-list state of live, but no surface, no pixel
    // array and no background box (its pointer stays with live; the renderer decides about it).
    // The hand-over gives this object every field of staged but the background box, and gives
    // staged this object's surface and pixel array, so the old pixels are freed with staged,
    // outside the lock. A new field belongs in both (CCgObject.cpp).
    CCgObject(const CCgObject& live);
    CCgObject& operator=(CCgObject&& staged);

    // Step 3 of rendering: when the pixel array is not ready, allocates it and reads the surface
    // back into it (only what both hold); ready on success. 0 when there is nothing to read or no
    // array can be had.
    int ReadBackDibMap();
    std::uint32_t GetTickCount() const;
    std::int64_t NowUtcSeconds() const;
    int SecondsSinceLocalMidnight() const;
    // The wall clock's local time now (the clock object shows it).
    std::int64_t LocalNowTicks() const;

public:
    // Members in the order objects have always laid them out; subclasses and the page renderer
    // read and write several of them directly.
    int m_nStartX = 0;
    int m_nStartY = 0;
    int m_nWidth = 0;
    int m_nHeight = 0;
    const CgDrawContext* m_hOwnerDC = nullptr;  // not owned
    int m_bLocked = 0;
    int m_bVisible = 1;
    int m_bLogo = 0;
    std::unique_ptr<CgSurface> m_surface;  // the memory DC, its bitmap and its black brush in one
    std::unique_ptr<std::uint32_t[]> m_pDibMap;
    int m_nDibMapSize = 0;  // pixels m_pDibMap can hold
    int m_nMaxPageHeight = 1080;
    int m_nMaxPageWidth = 1920;
    int m_nMaxPageBytes = 1920 * 1080 * 4;
    std::uint32_t m_nLogoID = 0;
    std::uint32_t m_nGlobalID = 0;
    int m_bDibMapReady = 0;
    int m_nPixelCount = 0;
    int m_nBkModeVisible = 0;
    int m_bNeedContent = 1;
    Obj_TimeControl m_TimeControl;
    int m_nRepeat = 1;
    int m_bListWrapped = 0;
    int m_bLiveTimeOver = 0;
    std::uint32_t m_dwItemStartTick = 0;  // 0: the wait for the current item has not begun
    int m_nItemInterval = 0;
    int m_nItemLiveTime = -1;
    int m_nItemCountLeft = 1;
    int m_nLastShownItem = 0;
    int m_nCurItem = 0;
    CCgObject* m_pBkObj = nullptr;  // owned only while m_bBkObjBeDelete is set
    int m_bBkObjBeDelete = 0;
    std::shared_ptr<ICgTextMeasurer> m_hMeasureDC;  // taken from the first owner context
    std::int64_t m_tStartTime = 0;
    std::int64_t m_tEndTime = 0;
    int m_bRunningTime = 0;

private:
    void ReleaseBkObj();

    const platform::ISteadyClock* m_tickClock;
    const platform::IWallClock* m_wallClock;
};

// An update in place of an object on air, prepared off the page lock: the update is applied to and
// rendered on a copy (Copy), then handed to the object on air under the lock (Adopt), which keeps
// its identity, its background box and (a countdown) its counting thread. A class takes part with a
// protected copy constructor and move assignment that do that, and befriends this template.
// Copy gives null unless live is exactly a T, so a subclass never loses its own part.
template <class T>
struct CgStagedUpdate {
    static std::unique_ptr<CCgObject> Copy(const CCgObject& live)
    {
        if (live.GetRuntimeClass() != T::GetThisClass())
            return nullptr;
        return std::unique_ptr<CCgObject>(new (std::nothrow) T(static_cast<const T&>(live)));
    }
    static void Adopt(CCgObject& live, CCgObject& staged)
    {
        static_cast<T&>(live) = std::move(static_cast<T&>(staged));
    }
};
