/*
 * Runs the editing side of a page: it turns mouse events into creation, selection, moving and
 * resizing of objects, composes the picture the view shows, and keeps the registered observers
 * informed. Objects are owned by per-type lists, while one layer list of type and id pairs holds
 * the drawing order, bottom first; the two must change together, which is done under the mutex.
 * Coordinates arrive in view pixels, are worked on in document pixels (view pixels times the
 * divisor), and reach the panels as page pixels, with the margin taken off. A redraw copies a kept
 * background, draws the objects over it and samples the result down to view size. Init has to run
 * before the rest, as it sets the view, the page size and the divisor.
 */
#include "Figmora/CCGEditManager.h"

#include "Figmora/CCgAnimation.h"
#include "Figmora/CCgFillEllipseObject.h"
#include "Figmora/CCgFillRectObject.h"
#include "Figmora/CCgImage.h"
#include "Figmora/CCgRectObject.h"
#include "Figmora/CCgStaticTextObject.h"
#include "Figmora/CCgTextCrawlObject.h"
#include "Figmora/CCgTextObjectEx.h"
#include "Figmora/CCgTextRollObject.h"
#include "Figmora/CCgTimeObject.h"

#include <PlatformOs/FileTime.h>

#include <QPainter>

#include <algorithm>
#include <cstdlib>
#include <cstring>

// The view divisor of the page renderer (CCGPageSever.h, which cannot be included beside the
// picture headers: both declare the animation timer's delegate).
int GetPageViewDivisor(int pageWidth, int pageHeight, int screenWidth) noexcept;

namespace {

// Shared by the managers in the process, not kept per instance. A left button press and
// CreateCgObject reset it to 0, so a code has to be read before the next press.
int g_lastError = 0;

const QString kPictureFilter = QStringLiteral("Image Files (*.tga; *.png)|*.tga; *.png|All Files(*.*)|*.*||");

// Cuts the text at 63 units so that the terminator still fits in the 64-unit array; an empty text
// gives just the terminator.
void CopyName(char16_t (&out)[64], const QString& text)
{
    const int n = std::min<int>(int(text.size()), 63);
    for (int i = 0; i < n; ++i)
        out[i] = text[i].unicode();
    out[n] = 0;
}

// Editor kind -> type index of the list it searches.
int TypeIndexOfKindForSearch(Edit_Obj_type kind)
{
    // These numbers must agree with the type indexes CreateCgObject stores under, or
    // FindObjectWithID looks in the wrong list. Kinds 10, 11 and 12 go to 11, 9 and 10, so the
    // order is not the same. Kind 1 and unknown kinds fall to list 0.
    switch (kind) {
    case 2: return 1;
    case 3: return 2;
    case 4:
    case 5: return 3;
    case 6: return 4;
    case 7: return 5;
    case 8: return 6;
    case 9: return 7;
    case 10: return 11;
    case 11: return 9;
    case 12: return 10;
    default: return 0;
    }
}

}  // namespace

namespace figmora {

// Tells which pixel of an n x n block stands for the block in the reduced view, counted from the
// block's left or top edge. PageFrameRect and ReduceInto must both use it, or the frame falls
// between the sampled pixels and disappears.
int ReductionOffset(int n) noexcept
{
    return (n == 2 || n == 3) ? 1 : n == 4 ? 2 : 0;
}

// Places the frame just outside the page, with its edges on sampled pixels. With n = 2, origin.x =
// 8 and w = 1920, c is 1 and modW is 0, so left is 15 and right is 1938. The edge columns 15 and
// 1937 are 7 * 2 + 1 and 968 * 2 + 1, which view pixels 7 and 968 sample, while the page fills
// view pixels 8 to 967.
CRect PageFrameRect(int n, CPoint origin, int w, int h) noexcept
{
    const int c = ReductionOffset(n);
    // Has to come before the modulo below, which would divide by zero for n = 0.
    if (n < 1)
        return {};
    const int modW = ((w + n - c - 1) % n + n) % n, modH = ((h + n - c - 1) % n + n) % n;
    return {n * origin.x - (n - c), n * origin.y - (n - c), n * origin.x + w + n - modW, n * origin.y + h + n - modH};
}

QImage CheckerboardTile()
{
    QImage tile(100, 100, QImage::Format_ARGB32);
    const QRgb dark = qRgb(85, 85, 85), light = qRgb(148, 148, 148);
    // The comparison of two conditions makes the diagonal quarters equal: top left and bottom
    // right are dark, the other two light. The columns split at 49 and the rows at 50, so the
    // fields are not quite square.
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 100; ++x)
            tile.setPixel(x, y, ((x < 49) == (y < 50)) ? dark : light);
    return tile;
}

}  // namespace figmora

using figmora::DRAG_CREATED;
using figmora::DRAG_HANDLE;
using figmora::DRAG_MOVE;
using figmora::DRAG_NONE;

CCGEditManager::CCGEditManager()
{
    // A list's type equals its place in the array. RemoveObject relies on this when it matches a
    // list's type against the type stored in the layer list.
    for (int i = 0; i < figmora::kObjectTypeCount; ++i)
        m_pTypeArray[std::size_t(i)].type = i;
}

CCGEditManager::~CCGEditManager()
{
    // The type lists own the objects; the layer list holds just indexes and ids, so clearing it
    // frees no object.
    ClearTypes(m_pTypeArray);
    m_layerList.clear();
}

// Frees the objects but leaves the type numbers in place, so the lists can be filled again. The
// layer list, the selection and the edited text are not touched; a caller that goes on using the
// manager must reset them itself.
void CCGEditManager::ClearTypes(std::array<ObjectTypeArrayItem, figmora::kObjectTypeCount>& types)
{
    for (auto& entry : types) {
        for (CCgObject* object : entry.objects) {
            object->Uninit();
            delete object;
        }
        entry.objects.clear();
    }
}

// Sets up the page without drawing it. The origin is the page's corner in view pixels, and without
// a view the divisor is worked out for a screen 1920 pixels wide.
void CCGEditManager::Init(ICgEditView* view, std::shared_ptr<ICgTextMeasurer> measurer, CPoint origin, int pageWidth,
                          int pageHeight)
{
    m_pView = view;
    m_ptOrigin = origin;
    m_nPageWidth = pageWidth;
    m_nPageHeight = pageHeight;
    m_nScale = GetPageViewDivisor(pageWidth, pageHeight, view ? view->ScreenWidth() : 1920);
    m_clientDC = CgDrawContext(std::move(measurer));
}

// The pointer is stored, not owned, so the observer must outlive its use here. Adding the same
// observer twice makes it receive each notification twice.
void CCGEditManager::AddObserver(EditObserver* observer)
{
    if (observer)
        m_observers.push_back(observer);
}

int CCGEditManager::GetEditLastError() { return g_lastError; }

// ---------------------------------------------------------------------------------------------
// Coordinates: the view shows 1920 x 1080 document pixels in (1920 / n) x (1080 / n) view pixels.

void CCGEditManager::ClientToDoc(CPoint& p) const
{
    if (!m_pView)
        return;
    // The inner division comes first, so the scale follows the whole number of view pixels: with a
    // divisor of 2, x = 100 becomes 100 * 1920 / 960 = 200. The divisor must lie between 1 and
    // 1080, or a division by zero follows. The 64-bit product keeps large coordinates from
    // overflowing.
    p.x = int(std::int64_t(p.x) * 1920 / (1920 / m_nScale));
    p.y = int(std::int64_t(p.y) * 1080 / (1080 / m_nScale));
}

void CCGEditManager::DocToClient(CPoint& p) const
{
    if (!m_pView)
        return;
    // Rounds toward zero, so a trip to view pixels and back can lose the remainder: with a divisor
    // of 2, document x = 201 gives 100, which converts back to 200.
    p.x = int(std::int64_t(p.x) * (1920 / m_nScale) / 1920);
    p.y = int(std::int64_t(p.y) * (1080 / m_nScale) / 1080);
}

void CCGEditManager::ClientToDoc(CRect& r) const
{
    CPoint a{r.left, r.top}, b{r.right, r.bottom};
    ClientToDoc(a);
    ClientToDoc(b);
    r = {a.x, a.y, b.x, b.y};
}

void CCGEditManager::DocToClient(CRect& r) const
{
    CPoint a{r.left, r.top}, b{r.right, r.bottom};
    DocToClient(a);
    DocToClient(b);
    r = {a.x, a.y, b.x, b.y};
    // Puts the edges in order if the rectangle came in with swapped sides; the opposite conversion
    // leaves them as they come.
    r.NormalizeRect();
}

// The page's top left corner in document pixels. With a divisor of 2 and an origin of (8, 8) it is
// (16, 16), which is what has to be taken off a document position to get a page position.
CCGEditManager::CPoint CCGEditManager::PageOffset() const
{
    return {m_nScale * m_ptOrigin.x, m_nScale * m_ptOrigin.y};
}

CCGEditManager::CRect CCGEditManager::getValidEditArea() const
{
    return {m_ptOrigin.x, m_ptOrigin.y, m_ptOrigin.x + m_nPageWidth, m_ptOrigin.y + m_nPageHeight};
}

// ---------------------------------------------------------------------------------------------
// Lists

int CCGEditManager::AddObject(int typeIndex, CCgObject* object)
{
    // The unsigned cast also turns away negative indexes. On a 0 return the object has not been
    // taken over and still belongs to the caller.
    if (unsigned(typeIndex) > 12u || !object)
        return 0;
    std::lock_guard lock(m_mutex);
    m_pTypeArray[std::size_t(typeIndex)].objects.push_back(object);
    // The new object goes to the end of the layer list and is therefore on top. The id is copied
    // here, so the object must have its final id before it is added.
    m_layerList.push_back({typeIndex, object->GetGlobalID(), -1});
    m_bEdited = 1;
    return 1;
}

// Takes no lock itself; its callers hold m_mutex while they use it. A bad index or an unknown id
// gives nullptr.
CCgObject* CCGEditManager::FindInType(int typeIndex, std::uint32_t id) const
{
    if (typeIndex < 0 || typeIndex >= figmora::kObjectTypeCount)
        return nullptr;
    for (CCgObject* object : m_pTypeArray[std::size_t(typeIndex)].objects)
        if (object->GetGlobalID() == id)
            return object;
    return nullptr;
}

CCgObject* CCGEditManager::FindObjectAt(const CPoint& p)
{
    std::lock_guard lock(m_mutex);
    // Walks from the top layer down, so where objects overlap the one drawn last wins. The point
    // is tested as a rectangle of one pixel.
    for (auto it = m_layerList.rbegin(); it != m_layerList.rend(); ++it)
        if (CCgObject* object = FindInType(it->type, it->globalId); object && object->Intersects({p.x, p.y, p.x + 1, p.y + 1}))
            return object;
    return nullptr;
}

CCgObject* CCGEditManager::FindObjectWithID(std::uint32_t id, Edit_Obj_type kind)
{
    std::lock_guard lock(m_mutex);
    // The kind chooses the list, so a valid id passed with the wrong kind is not found.
    return FindInType(TypeIndexOfKindForSearch(kind), id);
}

bool CCGEditManager::IsSelected(const CCgObject* object) const
{
    return std::find(m_selection.begin(), m_selection.end(), object) != m_selection.end();
}

// Takes the object out of both lists and deletes it. The selection is left alone, so the caller
// must drop its pointer there before using it again. Returns false, with nothing deleted, if no
// list holds the object.
bool CCGEditManager::RemoveObject(CCgObject* object, std::uint32_t& id)
{
    std::lock_guard lock(m_mutex);
    // Read first, because the id is needed for the layer entry and for the caller after the object
    // is gone.
    id = object->GetGlobalID();
    for (auto& entry : m_pTypeArray) {
        auto it = std::find(entry.objects.begin(), entry.objects.end(), object);
        if (it == entry.objects.end())
            continue;
        const int type = entry.type;
        entry.objects.erase(it);
        auto layer = std::find_if(m_layerList.begin(), m_layerList.end(),
                                  [&](const LayeredItem& item) { return item.type == type && item.globalId == id; });
        if (layer != m_layerList.end())
            m_layerList.erase(layer);
        // Must happen before the delete, or m_pEditText would point to freed memory.
        if (object == m_pEditText)
            EndTextEditing();
        object->Uninit();
        delete object;
        m_bEdited = 1;
        return true;
    }
    return false;
}

// ---------------------------------------------------------------------------------------------
// Drawing

void CCGEditManager::DrawObj(QPainter& painter, const QRegion* clip)
{
    std::lock_guard lock(m_mutex);
    // Limits the painter to the region being composed again, so pixels outside it stay as the last
    // redraw left them.
    if (clip)
        painter.setClipRegion(*clip);
    for (const LayeredItem& item : m_layerList) {
        CCgObject* object = FindInType(item.type, item.globalId);
        if (!object || !object->m_bVisible)
            continue;
        if (clip && !clip->intersects(PaintBounds(object)))
            continue;  // nothing of it can show where the picture is composed again
        object->Draw(painter);
        // The tracker is drawn straight after its object, not at the end, so objects on higher
        // layers can cover it.
        if (IsSelected(object))
            object->DrawTracker(painter, m_nScale, 0xE5E5E5);
    }
}

// Gives a rectangle large enough for whatever the object may paint, tracker included.
// MemDCDrawSelection restores and redraws just these areas, so a rectangle that is too small
// leaves traces behind a dragged object, while one that is too large merely costs time.
QRect CCGEditManager::PaintBounds(CCgObject* object) const
{
    const int n = std::max(m_nScale, 1);
    // Negative sizes count as zero, so the union with the other rectangles below starts from a
    // valid one.
    QRect r(object->m_nStartX, object->m_nStartY, std::max(object->m_nWidth, 0), std::max(object->m_nHeight, 0));
    int margin = 8 * n;  // the tracker's handles reach 3 n beyond the corners, its frame n
    if (const CCgObject* box = object->m_pBkObj) {
        const QSize size(std::max(box->m_nWidth, 0), std::max(box->m_nHeight, 0));
        r |= QRect(QPoint(box->m_nStartX, box->m_nStartY), size);
        if (object->IsKindOf(FIGMORA_RUNTIME_CLASS(CCgTextObject))) {
            // A text places its box at its own start less the paddings when it draws.
            const auto& text = static_cast<const CCgTextObject&>(*object);
            r |= QRect(QPoint(object->m_nStartX - text.m_nLeftPadding, object->m_nStartY - text.m_nTopPadding), size);
        }
    }
    if (object->IsKindOf(FIGMORA_RUNTIME_CLASS(CCgTextObject))) {
        // Outlines and glyphs that stand out of the measured box.
        const auto& text = static_cast<const CCgTextObject&>(*object);
        // With a divisor of 2, an edge of 4 and a font height of -60, the margin grows from 16 to
        // 16 + 4 + 30 = 50. The clamps keep extreme values from making the rectangle overflow.
        margin += std::clamp(std::abs(text.m_nEdgeWidth), 0, 1024)
                + std::clamp(std::abs(int(text.m_logFont.lfHeight)), 0, 4096) / 2;
    }
    if (object->IsKindOf(FIGMORA_RUNTIME_CLASS(CCgImage))) {
        // The loaded picture may be larger than the object's width and height, so its own size is
        // added too.
        const QImage& picture = static_cast<const CCgImage&>(*object).GetPicture();
        r |= QRect(QPoint(object->m_nStartX, object->m_nStartY), picture.size());
    }
    return r.adjusted(-margin, -margin, margin, margin);
}

// Remembers where the visible objects stand after a redraw, so that the next partial redraw knows
// which areas to wipe. The stored pointers serve as keys for comparison and are not followed.
void CCGEditManager::RecordPaintBounds()
{
    std::lock_guard lock(m_mutex);
    m_paintBounds.clear();
    for (const LayeredItem& item : m_layerList)
        if (CCgObject* object = FindInType(item.type, item.globalId); object && object->m_bVisible)
            m_paintBounds.emplace_back(object, PaintBounds(object));
}

// Brings the three kept pictures to the right size and rebuilds the background when needed.
// Background and document are the client size times the divisor: a 960 x 540 client with a divisor
// of 2 needs 1920 x 1080. Returns false for a client without area, and then nothing may be drawn.
bool CCGEditManager::EnsureBackground(const CPoint& client)
{
    const int n = std::max(m_nScale, 1);
    const int width = client.x * n, height = client.y * n;
    if (width <= 0 || height <= 0)
        return false;
    // The background (checkerboard and page frame) changes only with the view's size, the divisor,
    // the origin or the page: it is kept, so a redraw draws only the objects.
    const CRect frame = figmora::PageFrameRect(n, m_ptOrigin, m_nPageWidth, m_nPageHeight);
    // The frame rectangle stands for divisor, origin and page size together, so comparing it and
    // the picture size is enough to notice a change.
    if (m_background.size() != QSize(width, height) || m_backgroundFrame != frame) {
        if (m_tile.isNull())
            m_tile = figmora::CheckerboardTile();
        m_background = QImage(width, height, QImage::Format_ARGB32);
        m_background.fill(0xFF000000u);
        QPainter painter(&m_background);
        painter.fillRect(QRect(0, 0, width, height), QBrush(m_tile));
        // A one-pixel frame on the rectangle's edges (right and bottom exclusive).
        const QColor white = QColor::fromRgba(0xFFFFFFFFu);
        painter.fillRect(QRect(frame.left, frame.top, frame.Width(), 1), white);
        painter.fillRect(QRect(frame.left, frame.bottom - 1, frame.Width(), 1), white);
        painter.fillRect(QRect(frame.left, frame.top, 1, frame.Height()), white);
        painter.fillRect(QRect(frame.right - 1, frame.top, 1, frame.Height()), white);
        m_backgroundFrame = frame;
    }
    // A new QImage has undefined content. That does no harm because MemDCDraw, which calls this,
    // then fills the document and the view completely.
    if (m_document.size() != m_background.size())
        m_document = QImage(m_background.size(), QImage::Format_ARGB32);
    if (m_view.size() != QSize(client.x, client.y))
        m_view = QImage(client.x, client.y, QImage::Format_ARGB32);
    return true;
}

// Copies the sampled pixels of one document rectangle into the view picture and adds the area it
// wrote to m_changedView, which the caller resets beforehand.
void CCGEditManager::ReduceInto(const QRect& rect)
{
    // The reduction takes one pixel of every n x n block, as a colour-on-colour stretch does; the
    // page frame lies on those pixels. View pixel v samples document pixel v n + c.
    const int n = std::max(m_nScale, 1);
    const int c = figmora::ReductionOffset(n);
    const QRect r = rect & m_document.rect();
    if (r.isEmpty())
        return;
    // Finds the first view pixel whose sample lies at or after document pixel d. With n = 3 and c
    // = 1, d = 5 gives (5 - 1 + 2) / 3 = 2, which samples pixel 7; view pixel 1 would sample 4,
    // which is too early.
    auto firstAtOrAfter = [n, c](int d) { return d <= c ? 0 : (d - c + n - 1) / n; };
    // QRect's right edge is inclusive, hence the + 1. For document pixels 5 to 9 with n = 3 this
    // gives x0 = 2 and x1 = 3, so just view pixel 2 is written. The limit covers a document wider
    // than the view can sample.
    const int x0 = firstAtOrAfter(r.left()), x1 = std::min(firstAtOrAfter(r.right() + 1), m_view.width());
    const int y0 = firstAtOrAfter(r.top()), y1 = std::min(firstAtOrAfter(r.bottom() + 1), m_view.height());
    for (int y = y0; y < y1; ++y) {
        const auto* src = reinterpret_cast<const QRgb*>(m_document.constScanLine(y * n + c));
        // If somebody still holds a copy of the view picture, Qt's implicit sharing detaches it
        // here, so that copy keeps its old pixels.
        auto* dst = reinterpret_cast<QRgb*>(m_view.scanLine(y));
        for (int x = x0; x < x1; ++x)
            dst[x] = src[x * n + c];
    }
    if (x0 < x1 && y0 < y1)
        m_changedView |= QRect(x0, y0, x1 - x0, y1 - y0);
}

// The full redraw: background, objects, reduction, then display. Does nothing without a view or
// while the client has no area.
void CCGEditManager::MemDCDraw()
{
    if (!m_pView)
        return;
    const CPoint client = m_pView->ClientSize();
    if (!EnsureBackground(client))
        return;
    // Into the kept pictures: a redraw allocates nothing once the view has its size.
    std::memcpy(m_document.bits(), m_background.constBits(), std::size_t(m_background.sizeInBytes()));
    {
        // The painter lives in its own block so that it has finished before ReduceInto reads the
        // document's pixels.
        QPainter painter(&m_document);
        DrawObj(painter);
    }
    // Comes after the drawing, because a text moves its background box when it draws and the
    // recorded bounds should include the final place.
    RecordPaintBounds();
    m_changedView = QRect();
    ReduceInto(m_document.rect());
    m_pView->ShowComposedView(m_view);
}

// The cheaper redraw used during drags: it wipes and redraws just the areas the selected objects
// left or entered. It is right only if nothing but the selection has changed since the last
// redraw; other changes need MemDCDraw.
void CCGEditManager::MemDCDrawSelection()
{
    if (!m_pView)
        return;
    const CPoint client = m_pView->ClientSize();
    const int n = std::max(m_nScale, 1);
    const QSize size(client.x * n, client.y * n);
    const CRect frame = figmora::PageFrameRect(n, m_ptOrigin, m_nPageWidth, m_nPageHeight);
    // If a kept picture is absent or does not fit the present view, divisor, origin or page, there
    // is nothing to patch and the whole view is composed again.
    if (m_document.isNull() || m_document.size() != size || m_background.size() != size || m_backgroundFrame != frame
        || m_view.size() != QSize(client.x, client.y))
        return MemDCDraw();
    // Where the selected objects were at the last redraw and where they are now. Only they moved
    // or changed size since; an object the last redraw did not draw makes it a full one.
    QRegion dirty;
    for (const CCgObject* object : m_selection) {
        if (!object->m_bVisible)
            continue;
        auto was = std::find_if(m_paintBounds.begin(), m_paintBounds.end(),
                                [object](const auto& entry) { return entry.first == object; });
        if (was == m_paintBounds.end())
            return MemDCDraw();
        // The old area has to be wiped and the new one painted; using one of them alone would
        // leave a trace or cut the object.
        dirty |= was->second;
        dirty |= PaintBounds(const_cast<CCgObject*>(object));
    }
    // Keeps the rows and columns below inside the pictures, as an object may hang over the edge of
    // the document.
    dirty &= m_document.rect();
    m_changedView = QRect();
    if (!dirty.isEmpty()) {
        for (const QRect& r : dirty) {
            // Four bytes per pixel, as both pictures are Format_ARGB32.
            const std::size_t bytes = std::size_t(r.width()) * 4;
            for (int y = r.top(); y <= r.bottom(); ++y)
                std::memcpy(m_document.scanLine(y) + std::size_t(r.left()) * 4,
                            m_background.constScanLine(y) + std::size_t(r.left()) * 4, bytes);
        }
        {
            QPainter painter(&m_document);
            // Unselected objects that touch the area are drawn as well, in layer order, because
            // the background copy has just wiped them there.
            DrawObj(painter, &dirty);
        }
        for (const QRect& r : dirty)
            ReduceInto(r);
    }
    RecordPaintBounds();
    m_pView->ShowComposedView(m_view);
}

// ---------------------------------------------------------------------------------------------
// Notifications

void CCGEditManager::OnSelectObjChange(int isNew)
{
    // The records describe a single object, so a selection of several is not reported. An empty
    // selection is, with records left at their defaults, so its id is 0.
    if (m_selection.size() > 1)
        return;
    CgObjInfo info;
    CommonAttrInfo common;
    common.info = &info;
    FontAttrInfo font;
    if (!m_selection.empty())
        GetSelectedObjAttr(m_selection.front(), &common, &font);
    // The observers receive the same flag and records in turn, so what one changes the next one
    // sees. They are locals, so an observer must copy what it wants to keep beyond the call.
    int flag = isNew;
    for (EditObserver* observer : m_observers)
        observer->OnSelectObjChange(&flag, &common, &font);
}

// Makes the observers rebuild their object lists from scratch, in layer order from the bottom up.
void CCGEditManager::OnAllObjUpdate()
{
    for (EditObserver* observer : m_observers)
        observer->OnAllObjClear();
    std::vector<CCgObject*> ordered;
    {
        // The objects are gathered under the lock and reported after it is released, so an
        // observer may call methods of the manager that take the lock. It must not delete objects
        // meanwhile, as the gathered pointers are still in use.
        std::lock_guard lock(m_mutex);
        for (const LayeredItem& item : m_layerList)
            if (CCgObject* object = FindInType(item.type, item.globalId))
                ordered.push_back(object);
    }
    for (CCgObject* object : ordered) {
        CgObjInfo info;
        CommonAttrInfo common;
        common.info = &info;
        FontAttrInfo font;
        // For a multi-line text this also sends OnObjUpdate, so observers hear of the update
        // before the matching OnObjAdd.
        GetSelectedObjAttr(object, &common, &font);
        for (EditObserver* observer : m_observers)
            observer->OnObjAdd(&info);
    }
}

// Fills the records from the object. Fields that do not apply to its class keep the values they
// came with, so callers pass fresh records. The result is 1 even when an argument is null and
// nothing was filled.
int CCGEditManager::GetSelectedObjAttr(CCgObject* object, CommonAttrInfo* common, FontAttrInfo* font)
{
    if (!object || !common)
        return 1;
    // The panels show page pixels (what airs), not the view's document pixels with the margin.
    const CPoint offset = PageOffset();
    common->x = object->m_nStartX - offset.x;
    common->y = object->m_nStartY - offset.y;
    common->visible = object->m_bVisible ? 1 : 0;
    common->locked = object->m_bLocked ? 1 : 0;
    common->repeat = object->m_nRepeat;
    common->contentList = object->m_TimeControl;
    // A time of day (1 to 86,400) is reported as that time on today's local date, in UTC seconds.
    const platform::IWallClock& clock = m_clock ? *m_clock : platform::SystemWallClock::Instance();
    auto report = [&clock](std::int64_t stored) -> std::int64_t {
        // Zero, negative values and full time stamps above a day's seconds pass through unchanged.
        if (stored < 1 || stored > 86'400)
            return stored;
        const std::int64_t ticks = clock.NowLocal().ticks;
        // Ticks before the epoch need rounding down, while integer division rounds toward zero;
        // the correction below makes -1 tick second -1 instead of 0.
        std::int64_t seconds = ticks / platform::kFileTimeTicksPerSecond;
        if (ticks % platform::kFileTimeTicksPerSecond < 0)
            --seconds;
        // Local seconds since midnight, with the second modulo keeping the result positive. At
        // 10:00 local time this is 36,000, so a stored 3,600 gives now - 36,000 + 3,600, the UTC
        // second of 01:00 local time today.
        const std::int64_t ofDay = ((seconds % 86'400) + 86'400) % 86'400;
        return clock.NowUtcSeconds() - ofDay + stored;
    };
    common->startTime = report(object->m_tStartTime);
    common->endTime = report(object->m_tEndTime);
    CgObjInfo* info = common->info;
    if (info)
        info->globalId = object->GetGlobalID();
    if (object->IsKindOf(FIGMORA_RUNTIME_CLASS(CCgTextObject))) {
        auto& text = static_cast<CCgTextObject&>(*object);
        if (font) {
            CopyName(font->faceName, text.m_logFont.FaceName());
            font->width = text.m_logFont.lfWidth;
            font->height = std::abs(text.m_logFont.lfHeight);
            font->charSpace = text.m_nCharSpace;
            font->lineSpace = text.m_nLineSpace;
            font->textColor = text.m_crTextColor;
            font->textAlpha = text.m_nTextAlpha;
            font->edgeColor = text.m_crEdgeColor;
            font->edgeWidth = text.m_nEdgeWidth;
            font->edgeAlpha = text.m_nEdgeAlpha;
            // The background colour carries its alpha in the top byte: 0x80FF0000 is reported as
            // colour 0xFF0000 and alpha 128.
            font->bkColor = text.m_crBkColor & 0x00FFFFFFu;
            font->bkAlpha = int(text.m_crBkColor >> 24);
            if (const CCgObject* box = text.m_pBkObj) {
                // Taken from where the box really stands, not from the text's stored paddings.
                // Without a box the four fields are left as they were.
                font->leftPadding = text.m_nStartX - box->m_nStartX;
                font->topPadding = text.m_nStartY - box->m_nStartY;
                font->bkWidth = box->m_nWidth;
                font->bkHeight = box->m_nHeight;
            }
        }
        if (info)
            CopyName(info->name, text.m_strText.left(63));
    }
    // The branches below mostly compare the exact class, so a class derived from one of these
    // needs its own branch or is reported as kind 0. Kinds 4 and 7 are not produced here.
    const CgRuntimeClass* cls = object->GetRuntimeClass();
    int kind = 0;
    if (object->IsKindOf(FIGMORA_RUNTIME_CLASS(CCgStaticTextObject)) && cls == FIGMORA_RUNTIME_CLASS(CCgStaticTextObject)) {
        kind = 1;
        common->vertical = object->IsKindOf(cls) && static_cast<CCgTextObject&>(*object).m_bVertical ? 1 : 0;
    } else if (cls == FIGMORA_RUNTIME_CLASS(CCgTextObjectEx)) {
        kind = 2;
        auto& multi = static_cast<CCgTextObjectEx&>(*object);
        common->vertical = multi.m_bVertical ? 1 : 0;
        QString rows;
        multi.OutputMutiLineString(rows);
        // An item whose text comes from a file keeps it; otherwise the joined rows replace it.
        if (Obj_TimeControlItem* first = common->contentList.GetItem(0); first && !first->fromFile)
            first->text = rows;
        // Reading the attributes of a multi-line text also tells the observers its short name, the
        // first 10 units of the joined rows.
        CgObjInfo update;
        update.globalId = object->GetGlobalID();
        CopyName(update.name, rows.left(10));
        for (EditObserver* observer : m_observers)
            observer->OnObjUpdate(&update);
    } else if (cls == FIGMORA_RUNTIME_CLASS(CCgTimeObject)) {
        kind = 3;
        common->timeFormat = static_cast<CCgTimeObject&>(*object).m_nTimeFormat;
        common->showFormat = static_cast<CCgTimeObject&>(*object).m_nShowMode;
    } else if (cls == FIGMORA_RUNTIME_CLASS(CCgTextCrawlObject) || cls == FIGMORA_RUNTIME_CLASS(CCgTextRollObject)) {
        const bool crawl = cls == FIGMORA_RUNTIME_CLASS(CCgTextCrawlObject);
        kind = crawl ? 5 : 6;
        const auto& fly = static_cast<CCgFlyTextObject&>(*object);
        // Yields 0 for a forward crawl, 1 for a backward one, 2 for a forward roll and 3 for a
        // backward one.
        common->flyDirection = (crawl ? 0 : 2) + (fly.m_bForward ? 0 : 1);
        common->speed = fly.m_nSpeed;
    } else if (cls == FIGMORA_RUNTIME_CLASS(CCgRectObject)) {
        kind = 10;
        common->granularity = static_cast<CCgRectObject&>(*object).m_nParticleSize;
    } else if (cls == FIGMORA_RUNTIME_CLASS(CCgFillEllipseObject)) {
        kind = 11;
    } else if (cls == FIGMORA_RUNTIME_CLASS(CCgFillRectObject)) {
        kind = 12;
    } else if (object->IsKindOf(FIGMORA_RUNTIME_CLASS(CCgImage))) {
        // An animation is an image too, so the narrower class has to be asked for to tell 9 from
        // 8.
        kind = object->IsKindOf(FIGMORA_RUNTIME_CLASS(CCgAnimation)) ? 9 : 8;
    }
    if (info)
        info->kind = kind;
    return 1;
}

// Lets the observers supply the default text and face of a new object, one after the other, each
// working on the result of the one before. Kind 2 must come with a CCgTextObjectEx, because the
// cast below does not check it.
void CCGEditManager::OnTextObjContent(CCgTextObject* text, Edit_Obj_type kind)
{
    for (EditObserver* observer : m_observers) {
        // The observer gets a 32-unit buffer; at most 31 units and the terminator come back.
        char16_t face[32] = {};
        const QString current = text->m_logFont.FaceName();
        for (int i = 0; i < std::min<int>(31, int(current.size())); ++i)
            face[i] = current[i].unicode();
        observer->OnTextObjContent(kind, &text->m_strText, face);
        // Ends the name even if the observer filled the whole buffer; fromUtf16 reads up to the
        // terminator.
        face[31] = 0;
        text->m_logFont.SetFaceName(QString::fromUtf16(face));
    }
    text->m_TimeControl.SetSingleItem(text->m_strText, 0);
    if (kind == 2) {
        auto* multi = static_cast<CCgTextObjectEx*>(text);
        multi->m_nCurRow = 0;
        multi->m_nInsertPos = 0;
        multi->m_TimeControl.SetItemText(0, text->m_strText);
        multi->GetSplitMutiLineString(text->m_strText);
        // Puts the insert position behind the last character: the rows "ab" and "cde" give row 1,
        // position 3. Without rows both stay at the 0 set above.
        if (!multi->m_vecRows.empty()) {
            multi->m_nCurRow = int(multi->m_vecRows.size()) - 1;
            multi->m_nInsertPos = int(multi->m_vecRows.back().size());
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Mouse

void CCGEditManager::EndTextEditing()
{
    // Takes no lock and does not touch the text itself, so it can be called with m_mutex held, as
    // RemoveObject does.
    if (!m_pEditText)
        return;
    m_pEditText = nullptr;
    if (m_pView)
        m_pView->HideCaret();
    m_bCaretShown = 0;
}

void CCGEditManager::OnLButtonDown(unsigned flags, const CPoint& point)
{
    g_lastError = 0;
    m_bButtonDown = 1;
    CPoint p = point;
    ClientToDoc(p);
    // A chosen tool serves for one press: the type goes back to 0 even if nothing was created.
    if (m_nOperateType != 0) {
        CCgObject* created = CreateCgObject(p);
        m_nOperateType = 0;
        if (created) {
            m_selection = {created};
            // In this state OnMouseMove does not drag, so moving the mouse before the button is
            // released leaves the new object where it was placed.
            m_nDragState = DRAG_CREATED;
            OnSelectObjChange(1);
        }
    } else {
        if (m_nDragState == DRAG_HANDLE && m_selection.size() == 1) {
            // The state was set by OnMouseMove when the pointer came over a handle, but it may
            // have left since, so the press tests again. A hit starts a resize and keeps selection
            // and edited text as they are.
            m_nHandle = m_selection.front()->HitTest(p, 1, m_nScale);
            if (m_nHandle != 0)
                return;
        }
        EndTextEditing();
        if (CCgObject* object = FindObjectAt(p)) {
            // Pressing on an object that is already selected keeps the whole selection, so several
            // objects can be dragged together. Otherwise the control key adds to the selection and
            // a plain press replaces it. A press on an empty place leaves the selection unchanged.
            if (!IsSelected(object)) {
                if (!(flags & kControlKey))
                    m_selection.clear();
                m_selection.push_back(object);
                OnSelectObjChange(0);
            }
            m_nDragState = DRAG_MOVE;
        }
    }
    m_ptLast = p;
    MemDCDraw();
}

void CCGEditManager::OnMouseMove(unsigned /*flags*/, const CPoint& point)
{
    CPoint p = point;
    ClientToDoc(p);
    // The step since the last event, in document pixels: 3 view pixels with a divisor of 2 move an
    // object by 6.
    const CPoint delta{p.x - m_ptLast.x, p.y - m_ptLast.y};
    if (m_nDragState == DRAG_MOVE) {
        if (!m_bButtonDown) {
            m_ptLast = p;
            return;
        }
        // Every unlocked selected object moves; locked ones stay. One redraw per mouse event.
        bool moved = false;
        for (CCgObject* object : m_selection)
            if (!object->m_bLocked && (delta.x != 0 || delta.y != 0)) {
                object->MoveTo(delta, 0);
                moved = true;
            }
        if (moved) {
            m_bEdited = 1;
            MemDCDrawSelection();
        }
        m_ptLast = p;
        return;
    }
    if (m_selection.size() == 1) {
        CCgObject* object = m_selection.front();
        if (object->m_bLocked)
            return;
        const int handle = object->HitTest(p, 1, m_nScale);
        if (handle != 0) {
            // Set on mere hovering, so that the next press looks for a handle first. It is not
            // undone when the pointer leaves the handle, which is why OnLButtonDown tests again.
            m_nDragState = DRAG_HANDLE;
            if (m_pView)
                m_pView->SetCursor(CCgObject::GetHandleCursor(handle));
        }
        // Resizing follows m_nHandle, the handle that was pressed, even if the pointer crosses
        // another one on the way.
        if (m_nDragState == DRAG_HANDLE && m_bButtonDown && m_nHandle != 0) {
            // Pictures and animations are not in this list, so dragging their handles changes
            // nothing.
            const bool resizable = object->IsKindOf(FIGMORA_RUNTIME_CLASS(CCgTextObject))
                                || object->IsKindOf(FIGMORA_RUNTIME_CLASS(CCgRectObject))
                                || object->IsKindOf(FIGMORA_RUNTIME_CLASS(CCgFillRectObject))
                                || object->IsKindOf(FIGMORA_RUNTIME_CLASS(CCgFillEllipseObject));
            if (resizable && object->MoveHandleTo(m_nHandle, p))
                m_bEdited = 1;
            MemDCDrawSelection();
        }
    }
    m_ptLast = p;
}

void CCGEditManager::OnLButtonUp(unsigned /*flags*/, const CPoint& /*point*/)
{
    m_bButtonDown = 0;
    // The panels get the new position or size once, when the drag ends, and not during it. A newly
    // created object was reported at the press already, so its state is passed over.
    if (m_nDragState == DRAG_MOVE || m_nDragState == DRAG_HANDLE) {
        m_nDragState = DRAG_NONE;
        OnSelectObjChange(0);
    }
}

void CCGEditManager::OnMouseLeave()
{
    // With the button marked as up, a resize stops as well, although its state stays.
    m_bButtonDown = 0;
    if (m_nDragState == DRAG_MOVE)
        m_nDragState = DRAG_NONE;
}

void CCGEditManager::OnRButtonDown(unsigned /*flags*/, const CPoint& point)
{
    CPoint p = point;
    ClientToDoc(p);
    if (CCgObject* object = FindObjectAt(p)) {
        // A right click replaces the selection even if the object belonged to a larger one; on an
        // empty place nothing changes.
        m_selection = {object};
        MemDCDraw();
        OnSelectObjChange(0);
    }
}

void CCGEditManager::OnLButtonDblClk(unsigned /*flags*/, const CPoint& point)
{
    CPoint p = point;
    ClientToDoc(p);
    CCgObject* object = FindObjectAt(p);
    // Other classes cannot be edited in place, and a second double click on the text already being
    // edited leaves the caret alone.
    if (!object || object->GetRuntimeClass() != FIGMORA_RUNTIME_CLASS(CCgTextObjectEx) || object == m_pEditText)
        return;
    m_pEditText = static_cast<CCgTextObjectEx*>(object);
    m_pEditText->m_nAlignType = 0;
    if (m_pView) {
        const CPoint caret = m_pEditText->GetCaretPos(m_nScale);
        // The character height is in document pixels and the caret in view pixels: 60 with a
        // divisor of 2 gives 30. The caret has to be created before it can be placed and shown.
        m_pView->CreateCaret(2, m_pEditText->GetCharHeight() / std::max(m_nScale, 1));
        m_pView->SetCaretPos(caret);
        m_pView->ShowCaret();
        m_bCaretShown = 1;
    }
}

// ---------------------------------------------------------------------------------------------
// Creation

CCgObject* CCGEditManager::CreateCgObject(CPoint p)
{
    // Makes an object of the kind in m_nOperateType at document point p and hands it to the lists.
    // Returns nullptr for kinds without a class here, such as 4 and 7, for a cancelled file choice
    // and for a picture that cannot be set up.
    g_lastError = 0;
    std::unique_ptr<CCgTextObject> text;
    int typeIndex = -1;
    switch (m_nOperateType) {
    case 1: text = std::make_unique<CCgStaticTextObject>(figmora::ReadOrderWords, m_bUseGdi); typeIndex = 0; break;
    case 2: text = std::make_unique<CCgTextObjectEx>(figmora::ReadOrderWords, m_bUseGdi); typeIndex = 1; break;
    case 3: text = std::make_unique<CCgTimeObject>(); typeIndex = 2; break;
    case 5: text = std::make_unique<CCgTextCrawlObject>(QString(), 1, figmora::ReadOrderWords, m_bUseGdi); typeIndex = 3; break;
    case 6: text = std::make_unique<CCgTextRollObject>(QString(), 1, figmora::ReadOrderWords, m_bUseGdi); typeIndex = 4; break;
    default: break;
    }
    if (text) {
        // Set before the observers are asked, so that they see this text and may replace it.
        if (m_nOperateType == 5 || m_nOperateType == 6)
            text->m_strText = m_strCompany;
        const int reverBlack = text->m_bReverBlack;
        OnTextObjContent(text.get(), m_nOperateType);
        // A clock keeps the value it was constructed with; the other texts start with 0.
        text->m_bReverBlack = m_nOperateType == 3 ? reverBlack : 0;
        text->SetPosition(p);
        text->SetHDC(&m_clientDC);
        // Must come before AddObject, which copies the id into the layer entry; with a later id
        // the object could not be found or drawn.
        text->SetGlobalID(m_nNextId++);
        text->SetMaxPageSize(m_nPageWidth, m_nPageHeight);
        text->SetFont(text->m_logFont);
        // From here on the type list owns the object and raw is just a view of it.
        CCgTextObject* raw = text.release();
        AddObject(typeIndex, raw);
        raw->CreateBkObj(p, m_nPageWidth, m_nPageHeight, raw->m_nWidth, raw->m_nHeight, 1);
        if (m_nOperateType == 2)
            m_pEditText = static_cast<CCgTextObjectEx*>(raw);
        return raw;
    }
    std::unique_ptr<CCgObject> shape;
    switch (m_nOperateType) {
    case 10: shape = std::make_unique<CCgRectObject>(); typeIndex = 11; break;
    case 11: shape = std::make_unique<CCgFillEllipseObject>(); typeIndex = 9; break;
    case 12: shape = std::make_unique<CCgFillRectObject>(); typeIndex = 10; break;
    default: break;
    }
    if (shape) {
        shape->SetPosition(p);
        shape->SetHDC(&m_clientDC);
        shape->SetGlobalID(m_nNextId++);
        shape->SetMaxPageSize(m_nPageWidth, m_nPageHeight);
        CCgObject* raw = shape.release();
        AddObject(typeIndex, raw);
        return raw;
    }
    if (m_nOperateType != 8 && m_nOperateType != 9)
        return nullptr;
    if (!m_pView)
        return nullptr;
    const bool animation = m_nOperateType == 9;
    const std::optional<QString> path =
        m_pView->PickPictureFile(animation ? QStringLiteral("Animation") : QStringLiteral("logo"), kPictureFilter);
    if (!path)
        return nullptr;
    std::unique_ptr<CCgImage> picture;
    if (animation) {
        auto anim = std::make_unique<CCgAnimation>();
        // A file that is not a numbered frame makes no animation: the view reports code 2.
        if (!anim->SetFirstFileName(*path)) {
            g_lastError = 2;
            return nullptr;
        }
        picture = std::move(anim);
    } else {
        picture = std::make_unique<CCgImage>();
    }
    picture->SetMaxPageSize(m_nPageWidth, m_nPageHeight);
    // On failure Uninit runs before the unique_ptr deletes the picture, the same order ClearTypes
    // keeps. No id has been used up at this point.
    if (!picture->Init(&m_clientDC, p.x, p.y, *path)) {
        picture->Uninit();
        return nullptr;
    }
    picture->LoadFile(*path);
    picture->SetGlobalID(m_nNextId++);
    CCgImage* raw = picture.release();
    AddObject(animation ? 7 : 6, raw);
    return raw;
}

int CCGEditManager::OnCreateImgObject(CPoint p, const QString& path)
{
    // Tests for a null string, so an empty but non-null path goes on to the attempts below.
    if (path.isNull())
        return 0;
    std::unique_ptr<CCgImage> picture;
    int typeIndex = 7;
    auto animation = std::make_unique<CCgAnimation>();
    animation->SetMaxPageSize(m_nPageWidth, m_nPageHeight);
    // The file is tried as the first frame of an animation, and when its name is refused it is
    // opened as a single picture. The type index follows the outcome, 7 or 6.
    if (animation->SetFirstFileName(path)) {
        animation->Init(&m_clientDC, p.x, p.y, path);
        animation->LoadFile(path);
        picture = std::move(animation);
    } else {
        animation.reset();
        picture = std::make_unique<CCgImage>();
        // The current page, not the default 1920 x 1080: the picture is limited to what is shown.
        picture->SetMaxPageSize(m_nPageWidth, m_nPageHeight);
        if (!picture->Init(&m_clientDC, p.x, p.y, path)) {
            picture->Uninit();
            return 0;
        }
        picture->LoadFile(path);
        typeIndex = 6;
    }
    picture->SetGlobalID(m_nNextId++);
    CCgImage* raw = picture.release();
    AddObject(typeIndex, raw);
    // Leaves the same state as a creation by mouse: the new object alone is selected and reported
    // as new. No redraw is made here.
    m_selection = {raw};
    m_nDragState = DRAG_CREATED;
    OnSelectObjChange(1);
    return 1;
}

// ---------------------------------------------------------------------------------------------
// Selection, layers, deletion

int CCGEditManager::SelectObject(std::uint32_t id, Edit_Obj_type kind)
{
    // Observers told of deletions may ask for another object to be selected; such calls are turned
    // away until DeleteAllSelectedObject has finished.
    if (m_bDeleting)
        return 0;
    EndTextEditing();
    CCgObject* object = FindObjectWithID(id, kind);
    if (!object)
        return 1;
    // Stops here without a notification, so a panel that answers a selection change by selecting
    // the same object does not start a loop.
    if (m_selection.size() == 1 && m_selection.front() == object)
        return 1;
    m_selection.clear();
    m_selection.push_back(object);
    MemDCDraw();
    OnSelectObjChange(0);
    return 1;
}

namespace {

LayeredList::iterator FindEntry(LayeredList& list, std::uint32_t id)
{
    // Searching by id alone is enough because objects of the different types draw their ids from
    // one counter.
    return std::find_if(list.begin(), list.end(), [id](const LayeredItem& item) { return item.globalId == id; });
}

}  // namespace

int CCGEditManager::MoveTopSelectedObject()
{
    if (m_selection.empty())
        return 1;
    {
        std::lock_guard lock(m_mutex);
        auto it = FindEntry(m_layerList, m_selection.front()->GetGlobalID());
        if (it == m_layerList.end())
            return 1;
        // The end of the list is the top layer. Just the first selected object moves, and splice
        // relinks its node without copying it.
        m_layerList.splice(m_layerList.end(), m_layerList, it);
        m_bEdited = 1;
    }
    // Drawn after the lock is released, because DrawObj takes m_mutex itself.
    MemDCDraw();
    return 1;
}

int CCGEditManager::MoveBottomSelectedObject()
{
    if (m_selection.empty())
        return 1;
    {
        std::lock_guard lock(m_mutex);
        auto it = FindEntry(m_layerList, m_selection.front()->GetGlobalID());
        if (it == m_layerList.end())
            return 1;
        m_layerList.splice(m_layerList.begin(), m_layerList, it);
        m_bEdited = 1;
    }
    MemDCDraw();
    return 1;
}

int CCGEditManager::MoveUpSelectedObject()
{
    if (m_selection.empty())
        return 1;
    {
        std::lock_guard lock(m_mutex);
        auto it = FindEntry(m_layerList, m_selection.front()->GetGlobalID());
        if (it == m_layerList.end() || std::next(it) == m_layerList.end())
            return 1;
        // Splice inserts before the given place, so stepping over one neighbour needs the place
        // two further on: moving A in A B C inserts it before C and gives B A C. The test above
        // makes sure that this place exists.
        m_layerList.splice(std::next(it, 2), m_layerList, it);
        m_bEdited = 1;
    }
    MemDCDraw();
    return 1;
}

int CCGEditManager::MoveDownSelectedObject()
{
    if (m_selection.empty())
        return 1;
    {
        std::lock_guard lock(m_mutex);
        auto it = FindEntry(m_layerList, m_selection.front()->GetGlobalID());
        if (it == m_layerList.end() || it == m_layerList.begin())
            return 1;
        // Inserting before the neighbour below swaps the two: moving C in A B C gives A C B.
        m_layerList.splice(std::prev(it), m_layerList, it);
        m_bEdited = 1;
    }
    MemDCDraw();
    return 1;
}

int CCGEditManager::DeleteFirstSelectedObject(CgObjInfo& out)
{
    if (m_selection.empty())
        return 0;
    std::uint32_t id = 0;
    RemoveObject(m_selection.front(), id);
    // The caller learns the id here, as observers get no OnObjDelete from this method.
    out.globalId = id;
    // Drops the whole selection although one object was deleted; the others stay on the page
    // unselected.
    m_selection.clear();
    MemDCDraw();
    OnSelectObjChange(0);
    return 1;
}

void CCGEditManager::DeleteAllSelectedObject()
{
    m_bDeleting = 1;
    // Ids are kept instead of pointers, since the objects no longer exist when the observers are
    // told.
    std::vector<std::uint32_t> deleted;
    for (CCgObject* object : m_selection) {
        std::uint32_t id = 0;
        if (RemoveObject(object, id))
            deleted.push_back(id);
    }
    // Must come before the redraw and the notifications, as the selection now points to deleted
    // objects.
    m_selection.clear();
    MemDCDraw();
    for (std::uint32_t id : deleted) {
        CgObjInfo info;
        info.globalId = id;
        for (EditObserver* observer : m_observers)
            observer->OnObjDelete(&info);
    }
    m_bDeleting = 0;
}

void CCGEditManager::PreviewObject(UpdatePreviewNotify* notify)
{
    if (!notify)
        return;
    std::lock_guard lock(m_mutex);
    // The objects are shown to the callback in page pixels, so the margin is taken off before the
    // call and put back after it. The callback runs with m_mutex held and must not rely on these
    // positions afterwards.
    const int dx = m_nScale * m_ptOrigin.x, dy = m_nScale * m_ptOrigin.y;
    for (const LayeredItem& item : m_layerList) {
        CCgObject* object = FindInType(item.type, item.globalId);
        if (!object)
            continue;
        auto shift = [&](int sx, int sy) {
            object->m_nStartX += sx;
            object->m_nStartY += sy;
            // The background box moves along, so its distance from the text, which is the padding,
            // stays the same.
            if (object->m_pBkObj) {
                object->m_pBkObj->m_nStartX += sx;
                object->m_pBkObj->m_nStartY += sy;
            }
        };
        shift(-dx, -dy);
        notify->OnPreviewUpdate(object);
        shift(dx, dy);
    }
}

// ---------------------------------------------------------------------------------------------
// Files

bool CCGEditManager::SaveToCgFile(const QString& path)
{
    CgFileOper oper;
    // The layer list goes along with the type lists because the drawing order across types is held
    // there and nowhere else.
    const bool saved = oper.SaveCgFile(path, m_pTypeArray.data(), &m_layerList,
                                       {m_nScale * m_ptOrigin.x, m_nScale * m_ptOrigin.y}, figmora::kObjectTypeCount);
    if (saved)
        m_bEdited = 0;  // only a page that reached its package is no longer unsaved work
    return saved;
}

bool CCGEditManager::OpenCgFile(const QString& path)
{
    // The file is read into separate lists, so a failed load leaves the current page, its
    // selection and its ids as they were.
    std::array<ObjectTypeArrayItem, figmora::kObjectTypeCount> types;
    for (int i = 0; i < figmora::kObjectTypeCount; ++i)
        types[std::size_t(i)].type = i;
    LayeredList layers;
    std::uint32_t maxId = 0;
    CgFileOper oper;
    if (!oper.OpenCgFile(path, types.data(), &layers, &m_clientDC, maxId,
                         {m_nScale * m_ptOrigin.x, m_nScale * m_ptOrigin.y}, m_nPageWidth, m_nPageHeight,
                         figmora::kObjectTypeCount)) {
        // A load that failed midway may have made objects already; they are freed here.
        ClearTypes(types);
        return false;
    }
    {
        std::lock_guard lock(m_mutex);
        // Selection and edited text are let go before the objects they point to are deleted.
        m_selection.clear();
        EndTextEditing();
        ClearTypes(m_pTypeArray);
        // Copies the pointers and with them the ownership, so the local lists must not be cleared
        // after this.
        m_pTypeArray = types;
        m_layerList = layers;
        // New objects continue above the highest id in the file: after 41 the next one is 42.
        m_nNextId = maxId + 1;
        m_paintBounds.clear();  // the old objects are gone: the next redraw is a full one
    }
    // Outside the lock, since OnAllObjUpdate takes it too. The edited mark is reset after the
    // observers have run, so that a freshly opened page counts as saved.
    OnAllObjUpdate();
    m_bEdited = 0;
    return true;
}

void CCGEditManager::ReInit()
{
    {
        std::lock_guard lock(m_mutex);
        // Empties the page. The id counter is not reset, so ids of the removed objects are not
        // given out again.
        m_selection.clear();
        EndTextEditing();
        ClearTypes(m_pTypeArray);
        m_layerList.clear();
        m_bEdited = 0;
    }
    MemDCDraw();
    OnSelectObjChange(0);
}

void CCGEditManager::OnScreenSizeChanged(int pageWidth, int pageHeight)
{
    std::lock_guard lock(m_mutex);
    m_nPageWidth = pageWidth;
    m_nPageHeight = pageHeight;
    // The divisor is found the same way as in Init. Nothing is drawn here, but a changed page
    // rectangle makes the next redraw rebuild the background.
    m_nScale = GetPageViewDivisor(pageWidth, pageHeight, m_pView ? m_pView->ScreenWidth() : 1920);
    for (auto& entry : m_pTypeArray)
        for (CCgObject* object : entry.objects)
            object->SetMaxPageSize(pageWidth, pageHeight);
    // Hides the caret, whose place and height were worked out for the old divisor. The text stays
    // the edited one.
    if (m_pView)
        m_pView->HideCaret();
    m_bCaretShown = 0;
}
