#pragma once
// The caption editor's panel bus: the codes panels and host exchange through SendMsg (code, value),
// the code ranges and which panel library receives each, the screen formats with their page sizes,
// the property ids that DOC_EDIT_SET_PROPERTY carries, and the drop record.
//
// Values are `long` (64 bits here), so a pointer travels in one. A pointer value points into the
// sender's memory and is valid only during the call. UTF-16 texts travel as `const char16_t*` with a
// terminator (QString::utf16() gives one).
//
// The object records (CgObjInfo, CommonAttrInfo, FontAttrInfo, ObjAttrCom_s, Obj_TimeControl) belong
// to the caption object library (Figmora/CgEditRecords.h); the framework passes them by pointer or
// reference only.
#include <QString>

#include <cstddef>
#include <cstdint>

// ---- Screen formats --------------------------------------------------------------------------------

// 0 has no name and is treated as PAL. The type holds any int: a value outside the table is stored as
// it is (and keeps the page size it found).
enum SCREEN_FORFAT : int {
    SCREEN_FMT_PAL = 1,
    SCREEN_FMT_NTSC = 2,
    SCREEN_FMT_1080I = 3,
};

// The page size of a format: 0 and 1 give 720 x 576, 2 gives 720 x 480, 3 gives 1920 x 1080. False,
// and both outputs untouched, for any other value.
bool PageSizeOfFormat(SCREEN_FORFAT format, int& width, int& height);

// ---- Bus codes --------------------------------------------------------------------------------------

enum PanelBusCode : int {
    DOC_ALL_PANELS_FIRST = 1001,  // 1001-1236: every panel, in registry order
    DOC_ALL_PANELS_LAST = 1236,

    DOC_ATTR_SHOW_OBJECT = 2238,  // edit view -> common attributes: CommonAttrInfo*
    DOC_ATTR_SHOW_PAGE = 2239,    // -> common attributes: page fields

    DOC_FONT_SHOW_OBJECT = 3241,  // edit view -> font attributes: FontAttrInfo*

    DOC_TREE_SELECT_NODE = 4243,  // edit view -> object tree: CgObjInfo*
    DOC_TREE_CLEAR = 4244,        // 0
    DOC_TREE_ADD_NODE = 4245,     // CgObjInfo*
    DOC_TREE_REMOVE_NODE = 4246,  // CgObjInfo*
    DOC_TREE_UPDATE_NODE = 4247,  // CgObjInfo*

    DOC_BROWSER_REFRESH = 5249,  // host -> file browser: 0 caption folder changed, 1 material folder

    DOC_EDIT_SCREEN_FORMAT = 6251,  // host -> edit view: 0
    DOC_EDIT_SET_TOOL = 6252,       // Edit_Obj_type of the insert tool (0 select)
    DOC_EDIT_PREVIEW = 6254,        // 0: toggles the preview
    DOC_EDIT_SELECT_OBJECT = 6255,  // CgObjInfo*
    DOC_EDIT_DELETE_OBJECT = 6256,  // CgObjInfo*
    DOC_EDIT_OPEN_FILE = 6257,      // const char16_t* path; null or empty asks with a dialog
    DOC_EDIT_SAVE = 6258,           // 0
    DOC_EDIT_SET_PROPERTY = 6260,   // ObjAttrCom_s*
    DOC_EDIT_CLOSING = 6261,        // 0; the answer tells whether the close may go on
    DOC_EDIT_NEW_FILE = 6262,       // 0
    DOC_EDIT_DROP_FILE = 6263,      // CgDropInfo* in screen coordinates
    DOC_EDIT_INSERT_IMAGE = 6264,   // CgDropInfo* in page coordinates
    DOC_EDIT_SAVE_AS = 6265,        // 0

    DOC_PREVIEW_SCREEN_FORMAT = 7267,  // edit view -> preview: 0
    DOC_PREVIEW_UPDATE = 7268,         // CCgObject* in page coordinates
    DOC_PREVIEW_RESET = 7269,          // 0
    DOC_PREVIEW_BEGIN = 7270,          // 0
};

// The edit view's answer to DOC_EDIT_CLOSING: the page was saved or given up, or it must stay (the
// designer cancelled, or the save failed or was cancelled) and the program must not close.
inline constexpr int kEditCloseAllowed = 0;
inline constexpr int kEditCloseRefused = 1;

// The six panel libraries by their system names (the registry keys and routing targets).
inline constexpr char kPropwellPanel[] = "Propwell.dll";    // common attributes
inline constexpr char kFacemoldPanel[] = "Facemold.dll";    // font attributes
inline constexpr char kBranchlyPanel[] = "Branchly.dll";    // object tree
inline constexpr char kShelfwalkPanel[] = "Shelfwalk.dll";  // file browser
inline constexpr char kPeekglyphPanel[] = "Peekglyph.dll";  // caption preview
inline constexpr char kDrawdeckPanel[] = "Drawdeck.dll";    // edit view

// Where a code goes: to every panel, to the one panel library named, or to nobody (dropped).
struct PanelRoute {
    enum class Kind { Invalid = 0, Nobody, Everyone, One };
    Kind kind = Kind::Nobody;
    const char* fileName = nullptr;  // Kind::One only
};

// The routing rule of the bus, by code range. Codes never go to the host itself.
PanelRoute RoutePanelCode(int code);

// ---- Property ids of DOC_EDIT_SET_PROPERTY ---------------------------------------------------------

enum PanelPropertyId : std::int32_t {
    ATTR_FONT_STYLE = 0,  // face name: const char16_t*
    ATTR_CHAR_W = 1,
    ATTR_CHAR_H = 2,
    ATTR_CHAR_SPACE = 3,
    ATTR_LINE_SPACE = 4,
    ATTR_TEXT_COLOR = 5,
    ATTR_TEXT_ALPHA = 6,
    ATTR_EDGE_COLOR = 7,
    ATTR_EDGE_WIDTH = 8,
    ATTR_EDGE_ALPHA = 9,
    ATTR_BKG_COLOR = 10,
    ATTR_BKG_ALPHA = 11,
    ATTR_TEXT_FORMAT = 12,  // 1 italic, 2 underline, 4 strike-out
    ATTR_LEFT_PADDING = 13,
    ATTR_TOP_PADDING = 14,
    ATTR_BKG_WIDTH = 15,
    ATTR_BKG_HEIGHT = 16,
    ATTR_ALIGN = 17,
    ATTR_TEXT_DIR = 18,
    ATTR_VISIBLE = 19,  // 0 or 1
    ATTR_LOCKED = 20,   // 0 or 1
    ATTR_OUTPUT = 21,   // never sent
    ATTR_X = 22,
    ATTR_Y = 23,
    ATTR_WIDTH = 24,
    ATTR_HEIGHT = 25,
    ATTR_PELLET = 26,
    ATTR_TIME_SHOW_FMT = 27,
    ATTR_TIME_FMT = 28,
    ATTR_CONTROL_TIME = 29,  // Obj_TimeControl*
    ATTR_FLY_DIR = 30,
    ATTR_SPEED = 31,
    ATTR_TIMES = 32,
    ATTR_START_TIME = 33,  // low 32 bits
    ATTR_END_TIME = 34,    // low 32 bits
};

// Enumerations the setters take; their values are the caption object library's.
using Time_Format = int;
using Time_Show_Format = int;
using Text_Fly_Direction = int;
using Text_Line_Dir = int;
using Text_Align_type = int;

// The page resolution a page setter takes (by value).
struct ScreenResolution {
    std::int32_t width = 0;
    std::int32_t height = 0;
};

// ---- Drop record -------------------------------------------------------------------------------------

inline constexpr int kDropPathUnits = 260;  // with the terminator

// Payload of DOC_EDIT_DROP_FILE (screen coordinates) and DOC_EDIT_INSERT_IMAGE (page coordinates).
struct CgDropInfo {
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::int32_t kind = 0;  // 0 a caption package, 3 a picture (not read by DOC_EDIT_INSERT_IMAGE)
    char16_t path[kDropPathUnits] = {};
};
static_assert(sizeof(CgDropInfo) == 3 * 4 + kDropPathUnits * 2, "CgDropInfo is three int32 and 260 UTF-16 units");

// Copies the path with its terminator; false, and the path left empty, when it has more than 259
// units (it would not fit).
bool SetDropPath(CgDropInfo& info, const QString& path);
QString DropPath(const CgDropInfo& info);
