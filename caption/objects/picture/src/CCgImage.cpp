/*
 * Shows one picture at a time from a list of timed items. Init measures the file and fixes
 * position and size; the pixels wait for LoadFile, which keeps them in m_picture, scaled to that
 * size. Doit checks the clock, moves to another item when due, loads while m_bLoaded is clear and
 * ends in CreateDibMap; PreviewDo and Draw bring the same picture to a painter. A cleared
 * m_bLoaded asks for the file again, a cleared m_bDibMapReady for a new map.
 */
#include "Figmora/CCgImage.h"

#include "Figmora/PictureFile.h"
#include "Figmora/PictureLimits.h"

#include <QPainter>

#include <log4cplus/logger.h>
#include <log4cplus/loggingmacros.h>

#include <algorithm>
#include <cstring>

FIGMORA_IMPLEMENT_DYNCREATE(CCgImage, CCgObject)

namespace {

log4cplus::Logger& PictureObjectLog()
{
    static log4cplus::Logger logger = log4cplus::Logger::getInstance(LOG4CPLUS_TEXT("caption.objects.picture"));
    return logger;
}

}  // namespace

CCgImage::CCgImage() = default;

CCgImage::~CCgImage() = default;

figmora::ImageType CCgImage::GetImageType(const QString& path)
{
    return figmora::GetPictureType(path);
}

// Applied to the header in GetMetrics and again in the decode, so a file replaced between the two
// still meets the limit.
std::int64_t CCgImage::MaxPicturePixels() const noexcept
{
    return figmora::MaxPicturePixelsForPage(m_nMaxPageWidth, m_nMaxPageHeight);
}

// Writes width and height only on success, so callers set them to 0 first. A path with no known
// picture type fails without a log line.
int CCgImage::GetMetrics(long& width, long& height, const QString& path)
{
    // From the header only: the picture is decoded once, when it is drawn.
    QString reason;
    long w = 0, h = 0;
    if (!figmora::ReadPictureSize(path, GetImageType(path), w, h, &reason)) {
        if (GetImageType(path) != figmora::ImageType::None)
            LOG4CPLUS_WARN(PictureObjectLog(), "[picture " << m_nGlobalID << "] " << path.toStdString()
                                                           << " refused: " << reason.toStdString());
        return 0;
    }
    if (std::int64_t(w) * std::int64_t(h) > MaxPicturePixels()) {
        LOG4CPLUS_WARN(PictureObjectLog(), "[picture " << m_nGlobalID << "] " << path.toStdString() << " refused: "
                                                       << w << " x " << h << " is far larger than the page ("
                                                       << m_nMaxPageWidth << " x " << m_nMaxPageHeight
                                                       << ") can show");
        return 0;
    }
    width = w;
    height = h;
    // Compared in pixels, not bytes. This only raises the flag; memory is allocated in
    // CreateDibMap.
    if (std::int64_t(width) * std::int64_t(height) > std::int64_t(m_nDibMapSize))
        m_bGrown = 1;
    return 1;
}

int CCgImage::Init(const CgDrawContext* dc, long x, long y, const QString& path)
{
    m_bLoaded = 0;
    long width = 0, height = 0;
    if (!GetMetrics(width, height, path))
        return 0;
    m_nWidth = int(width);  // at most kMaxPictureSide: the readers refuse larger pictures
    m_nHeight = int(height);
    m_strImagePath = path;
    m_TimeControl.SetSingleItem(path, 1);
    // Without a draw context the call fails, yet path, size and item list are already stored.
    if (!dc || width <= 0 || height <= 0)
        return 0;
    SetHDC(dc);
    m_nStartX = int(x);
    m_nStartY = int(y);
    // Each side is limited on its own: on a 1920 x 1080 page an accepted 2400 x 1000 picture
    // becomes 1920 x 1000, and the fit then ignores proportions.
    m_nWidth = std::min(m_nWidth, m_nMaxPageWidth);
    m_nHeight = std::min(m_nHeight, m_nMaxPageHeight);
    m_picture = QImage();
    return 1;
}

QImage CCgImage::DecodeFitted(const QString& path, int width, int height)
{
    QString reason;
    const QImage picture = figmora::DecodePictureFile(path, GetImageType(path), reason, MaxPicturePixels());
    if (picture.isNull()) {
        LOG4CPLUS_WARN(PictureObjectLog(), "[picture " << m_nGlobalID << "] " << path.toStdString()
                                                       << " not shown: " << reason.toStdString());
        return {};
    }
    return figmora::FitPicture(picture, width, height);
}

int CCgImage::LoadFile(const QString& path)
{
    const figmora::ImageType kind = GetImageType(path);
    // A missing file also ends here, with m_bLoaded untouched, so Doit asks again on a later call
    // and finds the file once it exists.
    if (kind != figmora::ImageType::Tga && kind != figmora::ImageType::Png)
        return 0;
    m_bDibMapReady = 0;
    // Already drawn from this file at this size (the project reader draws it, then the renderer's
    // preparation asks again): a second decode would only cost the time and memory of the first.
    if (m_bLoaded && path == m_strLoadedPath && !m_picture.isNull() && m_picture.width() == m_nWidth &&
        m_picture.height() == m_nHeight)
        return 1;
    // Dropped before decoding, so a failed load leaves a blank and not the previous picture.
    m_picture = QImage();
    m_strLoadedPath.clear();
    if (m_nWidth <= 0 || m_nHeight <= 0)
        return 0;  // no size yet is no fault of the file: it is tried again later
    m_bLoaded = 1;  // drawn, even when blank: a broken file is not read again every field
    if (path == m_strFailedPath)
        return 0;
    m_picture = DecodeFitted(path, m_nWidth, m_nHeight);
    if (m_picture.isNull()) {
        m_strFailedPath = path;
        return 0;
    }
    m_strFailedPath.clear();
    m_strLoadedPath = path;
    return 1;
}

// Succeeds with a null m_picture too: no rows are copied and the map is blank.
int CCgImage::CreateDibMap()
{
    if (m_bDibMapReady)
        return 1;
    if (!AllocateDibMapData())
        return 0;
    // A picture fitted before a size change gives only what both hold; the rest stays clear.
    const int rows = std::min(m_nHeight, m_picture.height());
    const int columns = std::min(m_nWidth, m_picture.width());
    // Row by row, because the widths may differ: with a map 120 wide and a picture 100 wide, row 2
    // starts at element 240 and receives 100 pixels.
    for (int y = 0; y < rows; ++y)
        std::memcpy(m_pDibMap.get() + std::size_t(y) * std::size_t(m_nWidth), m_picture.constScanLine(y),
                    std::size_t(columns) * 4);
    // Given the map and not m_picture, so a rebuild starts from unfiltered pixels.
    WeakeFlicker(m_pDibMap.get(), m_nWidth, m_nHeight);
    m_bDibMapReady = 1;
    return 1;
}

// The search includes m_nCurItem itself, so an item there with live time is chosen again unless
// the index was moved beforehand.
int CCgImage::GetNextItemByLiveTime(int preview)
{
    const int count = m_TimeControl.GetCount();
    int result = 0;
    bool fromStart = m_nCurItem == 0;
    for (;;) {
        for (int i = std::max(m_nCurItem, 0); i < count; ++i) {
            const Obj_TimeControlItem* item = m_TimeControl.GetItem(i);
            if (item->liveTime == 0)
                continue;  // an item without live time is never shown
            m_nCurItem = i;
            m_nItemLiveTime = item->liveTime;
            OnNewItemContent(item->text);
            result = 1;
            break;
        }
        if (result)
            break;
        // A negative count is never reduced and repeats without end. With 3 items, index 3 and a
        // count of 2, the count drops to 1 and item 0 is chosen; with a count of 1 it reaches 0
        // and the search ends.
        if (m_nRepeat > 0)
            --m_nRepeat;
        // Without this stop, a list with no live times and a negative count would loop forever.
        if (fromStart) {
            m_nRepeat = 0;  // nothing in the whole list can be shown
            break;
        }
        if (m_nRepeat == 0)
            break;
        m_nCurItem = 0;
        fromStart = true;
    }
    if (m_nItemLiveTime != 0) {
        const Obj_TimeControlItem* item = m_TimeControl.GetItem(m_nCurItem);
        m_nItemInterval = preview || !item ? 0 : item->interval;
    }
    return result;
}

// Item pictures are scaled to the size set by Init: an 800 x 600 item in a 400 x 200 object is
// drawn at 400 x 200.
void CCgImage::OnNewItemContent(const QString& path)
{
    if (path == m_strImagePath)
        return;
    m_strImagePath = path;
    long width = 0, height = 0;
    GetMetrics(width, height, path);  // only grows the buffers; the object keeps its size
    m_bLoaded = 0;
}

void CCgImage::Draw(QPainter& dc)
{
    if (!m_picture.isNull())
        dc.drawImage(QPoint(m_nStartX, m_nStartY), m_picture);
}

int CCgImage::PreviewDo(int /*mode*/)
{
    if (BeToGoNextItemByLiveTime(1))
        GetNextItemByLiveTime(1);
    LoadFile(m_strImagePath);
    // LoadFile can return before clearing this, so it is cleared here for the next Doit.
    m_bDibMapReady = 0;
    return 1;
}

int CCgImage::Doit()
{
    if ((m_bNeedContent && m_TimeControl.GetCount() == 0) || m_nRepeat == 0)
        return 0;
    bool firstRun = false;
    if (m_bRunningTime) {
        if (TimeBeToStop()) {
            m_bVisible = 0;
            m_bRunningTime = 0;
            return 0;
        }
    } else {
        if (!TimeBeToStart()) {
            if (TimeBeToStop())
                m_bVisible = 0;
            return 0;
        }
        m_bRunningTime = 1;
        firstRun = true;
    }
    if (!IsTimeToGotoItem())
        return 0;
    // Cleared first, so the test below sees only what this call sets.
    m_bLiveTimeOver = 0;
    if (BeToGoNextItemByLiveTime(firstRun ? 1 : 0) && GetNextItemByLiveTime(0))
        m_bDibMapReady = 0;
    if (m_bLiveTimeOver || m_nRepeat == 0)
        return 0;
    // The result is ignored: a broken file still gives a blank map and a return of 1.
    if (!m_bLoaded)
        LoadFile(m_strImagePath);
    return CreateDibMap();
}

void CCgImage::Uninit()
{
    m_bLoaded = 0;
    m_picture = QImage();
    m_strLoadedPath.clear();
    CCgObject::Uninit();
}
