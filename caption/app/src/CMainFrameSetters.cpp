// The host's setters: each becomes one DOC_EDIT_SET_PROPERTY record for the edit view, and the
// settings setters store what the settings dialog changed.
#include "Glyphos/CMainFrame.h"

#include "Figmora/CgEditRecords.h"

#include <log4cplus/logger.h>
#include <log4cplus/loggingmacros.h>

#include <cstdint>
#include <vector>

namespace glyphos {

// What value means depends on id: for ATTR_FONT_STYLE and ATTR_CONTROL_TIME it is an address, for
// the other setters here the number itself. SetObjX(120) thus sends a record with ATTR_X and 120.
void CMainFrame::SendProperty(int id, long value)
{
    // The record lives on this stack for the call; the edit view copies what it keeps.
    ObjAttrCom_s record;
    record.id = id;
    record.value = value;
    SendMsg(DOC_EDIT_SET_PROPERTY, reinterpret_cast<long>(&record));
}

// These setters neither check a range nor compare with an earlier value: a negative position goes
// out as it is, and setting the same value twice sends two messages.
void CMainFrame::SetObjX(int x) { SendProperty(ATTR_X, x); }
void CMainFrame::SetObjY(int y) { SendProperty(ATTR_Y, y); }
void CMainFrame::SetObjRectW(int width) { SendProperty(ATTR_WIDTH, width); }
void CMainFrame::SetObjRectH(int height) { SendProperty(ATTR_HEIGHT, height); }
void CMainFrame::SetObjRectPellet(int granularity) { SendProperty(ATTR_PELLET, granularity); }
// Flags and the background alpha travel as their low 8 bits.
void CMainFrame::SetObjVisible(bool visible) { SendProperty(ATTR_VISIBLE, static_cast<std::uint8_t>(visible)); }
void CMainFrame::SetObjLocked(bool locked) { SendProperty(ATTR_LOCKED, static_cast<std::uint8_t>(locked)); }
void CMainFrame::SetObjTimes(int times) { SendProperty(ATTR_TIMES, times); }
// Passes the address of the caller's own list, not a copy as with the font name below, so the list
// must stay unchanged until the call returns.
void CMainFrame::SetObjControlTime(Obj_TimeControl& list) { SendProperty(ATTR_CONTROL_TIME, reinterpret_cast<long>(&list)); }
void CMainFrame::SetObjTimeFmt(Time_Format format) { SendProperty(ATTR_TIME_FMT, format); }
void CMainFrame::SetObjTimeShowFmt(Time_Show_Format format) { SendProperty(ATTR_TIME_SHOW_FMT, format); }
void CMainFrame::SetObjTextFlyDir(Text_Fly_Direction direction) { SendProperty(ATTR_FLY_DIR, direction); }
void CMainFrame::SetObjSpeed(unsigned int speed) { SendProperty(ATTR_SPEED, static_cast<long>(speed)); }
void CMainFrame::SetObjTextDir(Text_Line_Dir direction) { SendProperty(ATTR_TEXT_DIR, direction); }

// A null face is sent as an empty text, so the receiver gets a readable address either way.
// "Arial" becomes six units, the last being the terminator.
void CMainFrame::SetTextObjFontStyle(const char16_t* face)
{
    // A copy of the name lives through the call: the caller's buffer may change under a panel's
    // own edit while the edit view works.
    std::vector<char16_t> copy;
    if (face != nullptr)
        for (const char16_t* c = face; *c != u'\0'; ++c)
            copy.push_back(*c);
    copy.push_back(u'\0');
    // The address is taken only after the last push_back, since a growing vector may move its
    // data.
    SendProperty(ATTR_FONT_STYLE, reinterpret_cast<long>(copy.data()));
}

void CMainFrame::SetTextObjCharW(long width) { SendProperty(ATTR_CHAR_W, width); }
void CMainFrame::SetTextObjCharH(long height) { SendProperty(ATTR_CHAR_H, height); }
void CMainFrame::SetTextObjCharSpace(long space) { SendProperty(ATTR_CHAR_SPACE, space); }
void CMainFrame::SetTextObjLineSpace(long space) { SendProperty(ATTR_LINE_SPACE, space); }
void CMainFrame::SetTextObjColor(std::uint32_t color) { SendProperty(ATTR_TEXT_COLOR, static_cast<long>(color)); }
void CMainFrame::SetTextObjAlpha(unsigned int alpha) { SendProperty(ATTR_TEXT_ALPHA, static_cast<long>(alpha)); }
void CMainFrame::SetTextObjEdgeRectColor(std::uint32_t color) { SendProperty(ATTR_EDGE_COLOR, static_cast<long>(color)); }
void CMainFrame::SetTextObjEdgeRectThickness(unsigned int thickness) { SendProperty(ATTR_EDGE_WIDTH, static_cast<long>(thickness)); }
void CMainFrame::SetTextObjEdgeRectAlpha(unsigned int alpha) { SendProperty(ATTR_EDGE_ALPHA, static_cast<long>(alpha)); }
void CMainFrame::SetTextObjBkgColor(std::uint32_t color) { SendProperty(ATTR_BKG_COLOR, static_cast<long>(color)); }
// An alpha of 300 arrives as 44 here (300 - 256), whereas the text and edge alphas are passed on
// whole.
void CMainFrame::SetTextObjBkgAlpha(unsigned int alpha) { SendProperty(ATTR_BKG_ALPHA, static_cast<std::uint8_t>(alpha)); }
void CMainFrame::SetTextObjTFormat(std::uint32_t format) { SendProperty(ATTR_TEXT_FORMAT, static_cast<long>(format)); }
void CMainFrame::SetTextObjLeftPadding(int padding) { SendProperty(ATTR_LEFT_PADDING, padding); }
void CMainFrame::SetTextObjTopPadding(int padding) { SendProperty(ATTR_TOP_PADDING, padding); }
void CMainFrame::SetTextObjBkWidth(int width) { SendProperty(ATTR_BKG_WIDTH, width); }
void CMainFrame::SetTextObjBkHeight(int height) { SendProperty(ATTR_BKG_HEIGHT, height); }
void CMainFrame::SetTextObjAlignType(Text_Align_type align) { SendProperty(ATTR_ALIGN, align); }

// Goes out under its own code with the address of the caller's info, not as a property record, so
// the info must outlive the call.
void CMainFrame::SetSelectTreeviewNode(CgObjInfo& info)
{
    SendMsg(DOC_EDIT_SELECT_OBJECT, reinterpret_cast<long>(&info));
}

void CMainFrame::DeleteSelectTreeviewNode(CgObjInfo& info)
{
    // Only the request is sent; info itself still belongs to the caller and is not freed here.
    SendMsg(DOC_EDIT_DELETE_OBJECT, reinterpret_cast<long>(&info));
}

// Times are seconds of the day; the record carries their low 32 bits.
void CMainFrame::SetStartTime(std::int64_t time) { SendProperty(ATTR_START_TIME, static_cast<std::int32_t>(time)); }
// One in the morning is 3600, and the last second of a day, 86399, fits easily in 32 bits. Nothing
// here checks that the end lies after the start.
void CMainFrame::SetEndTime(std::int64_t time) { SendProperty(ATTR_END_TIME, static_cast<std::int32_t>(time)); }

// The base call comes first because ApplyDefaultLayout plans with GetScreenFmt. The message
// carries 0 and not the format, so a receiver has to ask the host for it. Panes the user has moved
// return to their default places.
void CMainFrame::SetVideoSolutionType(SCREEN_FORFAT format)
{
    CDCBaseOutFrame::SetVideoSolutionType(format);
    m_config.WriteNumber(QStringLiteral("ScreenFormat"), static_cast<long>(format));
    SendMsg(DOC_EDIT_SCREEN_FORMAT, 0);
    ApplyDefaultLayout();
}

// The field is set before the refresh goes out, so a browser that asks the host for the folder
// while handling it gets the new one. The value 0 marks the caption folder and 1, in
// SetMaterialPath, the material folder; if both change, two refreshes are sent.
void CMainFrame::SetCgFilesPath(const QString& path)
{
    m_strCgFilesPath = path;
    m_config.WriteText(QStringLiteral("RootDirectory"), path);
    SendMsg(DOC_BROWSER_REFRESH, 0);
}

void CMainFrame::SetMaterialPath(const QString& path)
{
    // Stored as given: an empty text replaces the old folder too.
    m_strMaterialPath = path;
    m_config.WriteText(QStringLiteral("MaterialFileDirectory"), path);
    SendMsg(DOC_BROWSER_REFRESH, 1);
}

}  // namespace glyphos
