// The property commands of the attribute panels.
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

#include <algorithm>
#include <cstdlib>
#include <cstdint>
#include <limits>

namespace {

// A cap that reads the value unsigned: a negative value counts as very large.
int CapUnsigned(std::intptr_t value, unsigned cap)
{
    // The truncation to 32 bits makes -1 read as 4294967295, so with a cap of 500 it yields 500,
    // while 120 passes unchanged. Callers can therefore pass panel values straight in and never
    // store a negative number or one above the cap.
    return int(std::min<std::uint32_t>(std::uint32_t(value), cap));
}

// A typed page position in document pixels; a value near the int limits stays at the limit
// instead of wrapping to the other side of the page.
int DocumentPosition(int page, int offset)
{
    // The sum is formed in 64 bits because adding two ints near the limit would overflow, which is
    // undefined for signed values. With page at the int maximum and offset 10, the clamp returns
    // the int maximum.
    const std::int64_t at = std::int64_t(page) + offset;
    return int(std::clamp<std::int64_t>(at, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

// The name of an object-tree entry: at most 63 units and a terminator.
void CopyName(char16_t (&out)[64], const QString& text)
{
    // Index 63 is the last slot of the array, so n may be at most 63 to leave room for the
    // terminator written below. Empty text gives n = 0 and an empty name.
    const int n = std::min<int>(int(text.size()), 63);
    for (int i = 0; i < n; ++i)
        out[i] = text[i].unicode();
    out[n] = 0;
}

}  // namespace

// The flag is cleared even when there is no view, so that UpdateGrayCaretPos stays idle until the
// caret is shown again.
void CCGEditManager::HideGrayCaret()
{
    if (m_pView)
        m_pView->HideCaret();
    m_bCaretShown = 0;
}

// Applies one command, an id with a value, to the selection. The value is a plain number for most
// ids but an address for ids 0 and 29. Id 29 is handled apart and returns early; the others run
// through the switch once per selected object, and at most one redraw follows the loop.
void CCGEditManager::UpdateObjAttribute(const ObjAttrCom_s* command)
{
    if (!command)
        return;
    const int id = command->id;
    const std::intptr_t value = command->value;
    const int v = int(value);
    // With nothing selected, id 18 still hides the caret; other ids have no effect.
    if (m_selection.empty()) {
        if (id == 18)
            HideGrayCaret();
        return;
    }
    if (id == 29) {
        // The content list: only for a single unlocked object.
        if (m_selection.size() != 1 || m_selection.front()->m_bLocked || value == 0)
            return;
        CCgObject& object = *m_selection.front();
        // Here the value is the address of an Obj_TimeControl. The sender must keep it alive until
        // this call returns, because the picture branch reads it again.
        object.m_TimeControl = *reinterpret_cast<const Obj_TimeControl*>(value);
        m_bEdited = 1;
        // This item comes from the object's own list and is null when the list is empty; the
        // fields then fall back to interval 0, live time 0 and one play. The branches below must
        // keep testing it before use.
        const Obj_TimeControlItem* first = object.m_TimeControl.GetItem(0);
        object.m_nItemInterval = first ? first->interval : 0;
        object.m_nItemLiveTime = first ? first->liveTime : 0;
        object.m_nItemCountLeft = first ? first->playCount : 1;
        if (object.IsKindOf(FIGMORA_RUNTIME_CLASS(CCgTextObject))) {
            auto& text = static_cast<CCgTextObject&>(object);
            if (first && !first->text.isEmpty()) {
                if (first->fromFile)
                    CCgTextObject::read_text(text.m_strText, first->text, 600, 0);
                else
                    text.m_strText = first->text;
                // The object tree names a text by its content: it must hear of the new one.
                CgObjInfo update;
                update.globalId = object.GetGlobalID();
                CopyName(update.name, text.m_strText.left(63));
                for (EditObserver* observer : m_observers)
                    observer->OnObjUpdate(&update);
            } else {
                text.m_strText.clear();
            }
            // An exact class test, unlike the IsKindOf above: a class derived from CCgTextObjectEx
            // would not take the row handling.
            if (object.GetRuntimeClass() == FIGMORA_RUNTIME_CLASS(CCgTextObjectEx)) {
                auto& multi = static_cast<CCgTextObjectEx&>(object);
                // The rows start from the text set above. For a file they are read again with
                // other arguments than the first read used, so the rows need not equal m_strText.
                QString rows = multi.m_strText;
                if (first && first->fromFile)
                    CCgTextObject::read_text(rows, first->text, 5000, 1);
                multi.GetSplitMutiLineString(rows);
                // The size is worked out from the new rows, and the background is fitted only
                // after that.
                multi.CalSize(multi.m_nDragSize);
                multi.AdjustObjBk();
            }
            text.SetFont(text.m_logFont);
            MemDCDraw();
        } else if (object.IsKindOf(FIGMORA_RUNTIME_CLASS(CCgImage)) && first) {
            auto& picture = static_cast<CCgImage&>(object);
            // An animation plays the sequence its first item names: it takes that file first.
            if (object.IsKindOf(FIGMORA_RUNTIME_CLASS(CCgAnimation)))
                static_cast<CCgAnimation&>(object).SetFirstFileName(first->text);
            picture.Init(&m_clientDC, picture.m_nStartX, picture.m_nStartY, first->text);
            picture.LoadFile(first->text);
            // Assigned a second time so that the object ends up with the sender's list whatever
            // Init and LoadFile did to it.
            object.m_TimeControl = *reinterpret_cast<const Obj_TimeControl*>(value);
            MemDCDraw();
        }
        return;
    }

    // Declared outside the loop and never reset, so one altered object is enough to ask for a
    // redraw of the whole scene.
    bool changed = false;
    bool redraw = false;
    for (CCgObject* object : m_selection) {
        // Locked objects ignore everything except id 20, which has to get through or they could
        // never be unlocked.
        if (object->m_bLocked && id != 20)
            continue;
        if (id == 21)
            continue;
        const CgRuntimeClass* cls = object->GetRuntimeClass();
        const bool isText = object->IsKindOf(FIGMORA_RUNTIME_CLASS(CCgTextObject));
        auto* text = isText ? static_cast<CCgTextObject*>(object) : nullptr;
        CCgObject* box = text ? text->m_pBkObj : nullptr;
        // Reaching the switch counts as an edit even if the value turns out to be the same. Id 20
        // does not mark the document, and id 26 marks it itself, only when it finds an object it
        // applies to.
        if (id != 20 && id != 26)
            m_bEdited = 1;
        switch (id) {
        case 0:
            if (text && value) {
                // The value is the address of a zero-terminated UTF-16 string; zero is skipped.
                // The name is cut before the comparison, so a long name that matches after cutting
                // causes no update.
                const QString face = QString::fromUtf16(reinterpret_cast<const char16_t*>(value)).left(31);
                if (face != text->m_logFont.FaceName()) {
                    text->m_logFont.SetFaceName(face);  // at most 31 units and the terminator
                    text->SetFont(text->m_logFont);
                    changed = true;
                }
            }
            break;
        case 1:
            if (text && text->m_logFont.lfWidth != v) {
                text->m_logFont.lfWidth = v;
                text->SetFont(text->m_logFont);
                changed = true;
            }
            break;
        case 2:
            if (text && v != std::abs(text->m_logFont.lfHeight)) {
                // The height is stored negative and its size limited to 1000: 48 becomes -48 and
                // 1500 becomes -1000. The test above compares with the absolute value for that
                // reason.
                text->m_logFont.lfHeight = std::abs(v) > 1000 ? -1000 : -std::abs(v);
                text->SetFont(text->m_logFont);
                // SetFont has run by now, so the box takes over the text's current extent across
                // the writing direction: the width for vertical text, the height otherwise.
                // UpdateWHMutiple follows each direct change of a box size in this function.
                if (box) {
                    if (text->m_bVertical)
                        box->m_nWidth = text->m_nWidth;
                    else
                        box->m_nHeight = text->m_nHeight;
                    box->UpdateWHMutiple();
                }
                changed = true;
            }
            break;
        case 3:
        case 4: {
            if (!text)
                break;
            // Both spacings need the same steps, so a reference picks the field and the rest is
            // shared.
            int& field = id == 3 ? text->m_nCharSpace : text->m_nLineSpace;
            if (field != v) {
                field = CapUnsigned(value, 500);
                text->SetFont(text->m_logFont);
                text->AdjustObjBk();
                changed = true;
            }
            break;
        }
        case 5:
            if (text && text->m_crTextColor != std::uint32_t(v)) { text->m_crTextColor = std::uint32_t(v); changed = true; }
            break;
        case 6:
            // Text opacity carries the edge opacity along. A separate edge value, id 9, must
            // therefore be sent after this one or it is overwritten.
            if (text && text->m_nTextAlpha != v) { text->m_nTextAlpha = text->m_nEdgeAlpha = v; changed = true; }
            break;
        case 7:
            if (text && text->m_crEdgeColor != std::uint32_t(v)) { text->m_crEdgeColor = std::uint32_t(v); changed = true; }
            break;
        case 8:
            if (text && text->m_nEdgeWidth != v) { text->m_nEdgeWidth = CapUnsigned(value, 255); changed = true; }
            break;
        case 9:
            if (text && text->m_nEdgeAlpha != v) { text->m_nEdgeAlpha = v; changed = true; }
            break;
        case 10:
            if (text && (text->m_crBkColor & 0xFFFFFFu) != std::uint32_t(v)) {
                // The top byte holds the background opacity and the low 24 bits the colour. Id 10
                // replaces the colour and keeps the opacity: 0x80112233 with a new colour 0x445566
                // becomes 0x80445566. Id 11 does the reverse.
                text->m_crBkColor = (text->m_crBkColor & 0xFF000000u) | (std::uint32_t(v) & 0xFFFFFFu);
                if (box && box->IsKindOf(FIGMORA_RUNTIME_CLASS(CCgFillRectObject)))
                    static_cast<CCgFillRectObject*>(box)->m_clrFill = text->m_crBkColor;
                changed = true;
            }
            break;
        case 11:
            if (text && (text->m_crBkColor >> 24) != (std::uint32_t(v) & 0xFFu)) {
                text->m_crBkColor = (text->m_crBkColor & 0xFFFFFFu) | ((std::uint32_t(v) & 0xFFu) << 24);
                changed = true;
            }
            break;
        case 12:
            if (text) {
                // The value is a set of bits: 1 italic, 2 underline, 4 strikeout. A value of 5
                // stores 1, 0 and 4, so these fields must be tested for non-zero, not for 1.
                text->m_logFont.lfItalic = std::uint8_t(v & 1);
                text->m_logFont.lfUnderline = std::uint8_t(v & 2);
                text->m_logFont.lfStrikeOut = std::uint8_t(v & 4);
            }
            break;
        case 13:
            // Padding is kept as a distance and also applied to the text's position: a box
            // starting at 100 with padding 8 puts the text at 108. Text without a background box
            // is left alone.
            if (box && text->m_nLeftPadding != v) { text->m_nLeftPadding = v; text->m_nStartX = v + box->m_nStartX; changed = true; }
            break;
        case 14:
            if (box && text->m_nTopPadding != v) { text->m_nTopPadding = v; text->m_nStartY = v + box->m_nStartY; changed = true; }
            break;
        case 15:
        case 16: {
            if (!box)
                break;
            int& field = id == 15 ? box->m_nWidth : box->m_nHeight;
            if (field != v) {
                field = CapUnsigned(value, 5000);
                box->UpdateWHMutiple();
                changed = true;
            }
            break;
        }
        case 18:
            if ((cls == FIGMORA_RUNTIME_CLASS(CCgStaticTextObject) || cls == FIGMORA_RUNTIME_CLASS(CCgTextObjectEx))
                && text->m_bVertical != v) {
                // Called while m_bVertical still has the old direction; SetFont and AdjustObjBk
                // then work with the new one.
                static_cast<CCgStaticTextObject*>(object)->UpdateDragSize();
                text->m_bVertical = v;
                text->SetFont(text->m_logFont);
                text->AdjustObjBk();
                changed = true;
            }
            break;
        case 19:
            if (object->m_bVisible != v) { object->m_bVisible = v; changed = true; }
            break;
        case 20:
            object->m_bLocked = v;
            break;
        case 22:
        case 23: {
            // A typed position is in page pixels, as shown; the model keeps document pixels.
            const CPoint offset = PageOffset();
            int& field = id == 22 ? object->m_nStartX : object->m_nStartY;
            // With a page offset of 1920, a typed x of 50 is stored as 1970. The comparison below
            // uses the converted value, since the field is in document pixels.
            const int at = DocumentPosition(v, id == 22 ? offset.x : offset.y);
            if (field != at) { field = at; changed = true; }
            break;
        }
        case 24:
            if (object->m_nWidth != v) { object->SetWidth(v); changed = true; }
            break;
        case 25:
            if (object->m_nHeight != v) { object->SetHeight(v); changed = true; }
            break;
        case 26:
            if (cls == FIGMORA_RUNTIME_CLASS(CCgRectObject)) {
                static_cast<CCgRectObject*>(object)->m_nParticleSize = CapUnsigned(value, 255);
                m_bEdited = 1;
            }
            break;
        case 27:
            if (cls == FIGMORA_RUNTIME_CLASS(CCgTimeObject))
                static_cast<CCgTimeObject*>(object)->m_nShowMode = v;
            break;
        case 28:
            if (cls == FIGMORA_RUNTIME_CLASS(CCgTimeObject) && static_cast<CCgTimeObject*>(object)->m_nTimeFormat != v) {
                static_cast<CCgTimeObject*>(object)->SetTimeFormat(v);
                changed = true;
            }
            break;
        case 30:
            if (cls == FIGMORA_RUNTIME_CLASS(CCgTextCrawlObject) || cls == FIGMORA_RUNTIME_CLASS(CCgTextRollObject)) {
                auto* fly = static_cast<CCgFlyTextObject*>(object);
                // Crawl texts use values 0 and 1, roll texts 2 and 3; the lower of each pair means
                // forward. A value from the other pair, such as 2 on a crawl text, leaves the
                // direction as it was, though SetFont still runs.
                const int base = cls == FIGMORA_RUNTIME_CLASS(CCgTextCrawlObject) ? 0 : 2;
                if (v == base)
                    fly->m_bForward = 1;
                else if (v == base + 1)
                    fly->m_bForward = 0;
                fly->SetFont(fly->m_logFont);
            }
            changed = true;
            break;
        case 31:
            if (cls == FIGMORA_RUNTIME_CLASS(CCgTextCrawlObject) || cls == FIGMORA_RUNTIME_CLASS(CCgTextRollObject))
                static_cast<CCgFlyTextObject*>(object)->m_nSpeed = v;
            break;
        case 32:
            object->m_nRepeat = v;
            break;
        case 33:
            // Through the unsigned cap a negative time ends up as 86400, not 0; the end time
            // behaves the same.
            object->m_tStartTime = CapUnsigned(value, 86'400);
            break;
        case 34:
            object->m_tEndTime = CapUnsigned(value, 86'400);
            break;
        default:
            break;
        }
        redraw = redraw || changed;
    }
    if (id == 18)
        HideGrayCaret();
    // These are exactly the ids whose cases can set changed. A new case that should repaint needs
    // both the flag and an entry here.
    static constexpr int kRedrawIds[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 13, 14, 15, 16, 18, 19, 22, 23, 24, 25, 28, 30};
    if (redraw && std::find(std::begin(kRedrawIds), std::end(kRedrawIds), id) != std::end(kRedrawIds))
        MemDCDraw();
}
