#pragma once
// CCGEditManager: the model behind the caption editor's edit view. It owns the objects of the page
// being designed, composes the view, turns clicks and drags into creation, selection, moving and
// resizing, keeps the stacking order, and opens and saves the page through the project document.
// Headless: the window stands behind ICgEditView (CgEditView.h), which the edit view implements.
//
// Coordinates: view pixels (the window's client area); document = view x n (n the view divisor);
// page = document - n x origin (what the package and the preview hold).
//
// Threads: the view's thread only. m_mutex (recursive: redraws re-enter) guards the type lists and
// the layer list; observers are called after it is released.
#include "Figmora/CgEditView.h"
#include "Figmora/CgFileOper.h"
#include "Figmora/CgDrawContext.h"

#include <QImage>
#include <QRect>
#include <QRegion>
#include <QString>

#include <array>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

class CCgTextObject;
class CCgTextObjectEx;
namespace platform {
class IWallClock;
}

namespace figmora {

enum DragState : int { DRAG_NONE = 0, DRAG_MOVE = 1, DRAG_CREATED = 2, DRAG_HANDLE = 3 };

// The white page frame of a view showing the page reduced by n: on multiples of n, so it survives
// the reduction; one pixel outside the page at n = 1.
CRect PageFrameRect(int n, CPoint origin, int pageWidth, int pageHeight) noexcept;
// The column (and row) within each n x n block that the reduction keeps: 1 for n = 2 or 3, 2 for
// n = 4, else 0 (where a colour-on-colour stretch samples).
int ReductionOffset(int n) noexcept;
// The 100 x 100 checkerboard tile of the view's background.
QImage CheckerboardTile();

}  // namespace figmora

class CCGEditManager {
public:
    using CPoint = figmora::CPoint;
    using CRect = figmora::CRect;

    static constexpr unsigned kControlKey = 0x0008;  // MK_CONTROL in the mouse flags

    CCGEditManager();
    virtual ~CCGEditManager();
    CCGEditManager(const CCGEditManager&) = delete;
    CCGEditManager& operator=(const CCGEditManager&) = delete;

    // Binds the model to its view (not owned; outlives the model) and the text measurer objects
    // measure with.
    void Init(ICgEditView* view, std::shared_ptr<ICgTextMeasurer> measurer, CPoint origin, int pageWidth,
              int pageHeight);
    void SetOperateType(Edit_Obj_type type) { m_nOperateType = type; }
    Edit_Obj_type GetOperateType() const { return m_nOperateType; }
    void SetBeUseGDI(int use) { m_bUseGdi = use; }
    void AddObserver(EditObserver* observer);
    // The clock times of day are reported against (the system's unless set; outlives the model).
    void SetWallClock(const platform::IWallClock& clock) { m_clock = &clock; }
    // The company line a new crawl or roll shows before the observers are asked.
    void SetCompanyLine(const QString& line) { m_strCompany = line; }

    void OnPaint() { MemDCDraw(); }
    void OnLButtonDown(unsigned flags, const CPoint& point);
    void OnLButtonUp(unsigned flags, const CPoint& point);
    void OnMouseMove(unsigned flags, const CPoint& point);
    void OnRButtonDown(unsigned flags, const CPoint& point);
    void OnLButtonDblClk(unsigned flags, const CPoint& point);
    void OnMouseLeave();

    // Creates an object of the operate type at a document point; null when nothing was created.
    CCgObject* CreateCgObject(CPoint point);
    // A picture or animation from a dropped file at a document point; 1 when created.
    int OnCreateImgObject(CPoint point, const QString& path);
    int SelectObject(std::uint32_t globalId, Edit_Obj_type kind);
    int IsSelectedSingleObj() const { return m_selection.size() == 1 ? 1 : 0; }
    int MoveTopSelectedObject();
    int MoveBottomSelectedObject();
    int MoveUpSelectedObject();
    int MoveDownSelectedObject();
    int DeleteFirstSelectedObject(CgObjInfo& out);
    void DeleteAllSelectedObject();
    void PreviewObject(UpdatePreviewNotify* notify);
    int GetSelectedObjAttr(CCgObject* object, CommonAttrInfo* common, FontAttrInfo* font);
    // Applies one property to the selected objects (locked ones skipped except by the lock itself);
    // ids outside the table and objects of other classes change nothing but the edited flag.
    void UpdateObjAttribute(const ObjAttrCom_s* command);
    void HideGrayCaret();
    // Editing keys (Windows key codes) and typed characters (UTF-16 units) for the multi-line text
    // being edited; Delete (46) deletes the selection when no text is edited.
    void OnKeyDown(unsigned key, unsigned repeat, unsigned flags);
    void OnChar(unsigned character, unsigned repeat, unsigned flags);
    void CreateGrayCaret(CPoint point, int charHeight);
    void ShowGrayCaret(CPoint point);
    void UpdateGrayCaretPos();
    // Starts editing a multi-line text as a double click does (tests and the view's tools).
    void BeginTextEditing(CCgTextObjectEx* text) { m_pEditText = text; }
    bool SaveToCgFile(const QString& path);
    bool OpenCgFile(const QString& path);
    void ReInit();
    void OnScreenSizeChanged(int pageWidth, int pageHeight);

    void ClientToDoc(CPoint& point) const;
    void DocToClient(CPoint& point) const;
    void ClientToDoc(CRect& rect) const;
    void DocToClient(CRect& rect) const;
    CRect getValidEditArea() const;
    // Where page pixel (0, 0) lies in document pixels: n x the view's page margin. Positions the
    // panels show and take are page pixels; the model and the view keep document pixels.
    CPoint PageOffset() const;
    int IsEdited() const { return m_bEdited; }
    int IsContainObj() const { return m_nNextId != 0 ? 1 : 0; }
    static int GetEditLastError();
    int GetPageAttr(CgPageInfo*) { return 1; }
    bool SetBkgdBitmap(unsigned, const QString&) { return true; }

    // The composed document-resolution picture of the last redraw (before the reduction).
    const QImage& LastDocumentImage() const noexcept { return m_document; }
    // The composed view the model last handed ShowComposedView: the model's own picture, kept at
    // this address for the model's life and changed in place by the next redraw.
    const QImage& ComposedView() const noexcept { return m_view; }
    // The part of the composed view the last redraw changed, in view pixels (all of it after a
    // full redraw): what the window needs to repaint.
    const QRect& LastChangedViewRect() const noexcept { return m_changedView; }
    int GetScale() const noexcept { return m_nScale; }
    const LayeredList& GetLayerList() const noexcept { return m_layerList; }
    const std::vector<CCgObject*>& GetSelection() const noexcept { return m_selection; }
    int GetDragState() const noexcept { return m_nDragState; }
    const ObjectTypeArrayItem& GetTypeEntry(int index) const { return m_pTypeArray[std::size_t(index)]; }
    std::uint32_t GetNextId() const noexcept { return m_nNextId; }
    CCgTextObjectEx* GetEditText() const noexcept { return m_pEditText; }

protected:
    int AddObject(int typeIndex, CCgObject* object);
    CCgObject* FindObjectAt(const CPoint& point);
    CCgObject* FindObjectWithID(std::uint32_t id, Edit_Obj_type kind);
    CCgObject* FindInType(int typeIndex, std::uint32_t id) const;
    bool IsSelected(const CCgObject* object) const;
    // Composes the whole view: the background, every visible object, the reduction.
    void MemDCDraw();
    // Composes again only where the selected objects were and are (a drag step): the rest of the
    // picture cannot have changed. Falls back to MemDCDraw when that is not known.
    void MemDCDrawSelection();
    void DrawObj(QPainter& painter, const QRegion* clip = nullptr);
    // Where an object's drawing (its box, picture, tracker and a margin for outlines and glyphs
    // that stand out of the box) can reach, in document pixels.
    QRect PaintBounds(CCgObject* object) const;
    void RecordPaintBounds();
    // Takes the view pixels whose document pixels lie in rect (document pixels) from m_document.
    void ReduceInto(const QRect& rect);
    bool EnsureBackground(const CPoint& client);
    void OnSelectObjChange(int isNew);
    void OnAllObjUpdate();
    void OnTextObjContent(CCgTextObject* text, Edit_Obj_type kind);
    void EndTextEditing();
    void ClearTypes(std::array<ObjectTypeArrayItem, figmora::kObjectTypeCount>& types);
    // Removes an object and its layer entry (under the lock); false when not found.
    bool RemoveObject(CCgObject* object, std::uint32_t& id);

private:
    int m_bUseGdi = 0;
    int m_bDeleting = 0;
    int m_nScale = 1;
    CPoint m_ptOrigin;
    int m_nPageWidth = 1920;
    int m_nPageHeight = 1080;
    Edit_Obj_type m_nOperateType = 0;
    std::array<ObjectTypeArrayItem, figmora::kObjectTypeCount> m_pTypeArray;  // owns the objects
    mutable std::recursive_mutex m_mutex;
    LayeredList m_layerList;
    std::uint32_t m_nNextId = 0;
    std::vector<CCgObject*> m_selection;
    CPoint m_ptLast;
    int m_bButtonDown = 0;
    int m_nDragState = figmora::DRAG_NONE;
    int m_nHandle = 0;
    int m_bCaretShown = 0;
    CCgTextObjectEx* m_pEditText = nullptr;
    int m_bEdited = 0;
    ICgEditView* m_pView = nullptr;
    CgDrawContext m_clientDC;
    std::vector<EditObserver*> m_observers;
    QString m_strCompany;
    QImage m_tile;
    QImage m_background;  // checkerboard and page frame of the current view
    CRect m_backgroundFrame;
    // The composed pictures, kept between redraws so that a drag step neither allocates nor
    // copies them: the document-resolution one and its reduction the view shows.
    QImage m_document;
    QImage m_view;
    QRect m_changedView;
    std::vector<std::pair<const CCgObject*, QRect>> m_paintBounds;  // of the last redraw
    const platform::IWallClock* m_clock = nullptr;
};
