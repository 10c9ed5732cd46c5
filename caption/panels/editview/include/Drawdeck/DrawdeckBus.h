#pragma once
// The bus codes and records the edit view exchanges, from the panel framework's catalogue.
// Stand-in until the framework's header is in this tree; then it includes that header instead.
#include <QString>

#include <cstdint>

enum DrawdeckBusCode : int {
    DOC_ATTR_SHOW_OBJECT = 2238,
    DOC_FONT_SHOW_OBJECT = 3241,
    DOC_TREE_SELECT_NODE = 4243,
    DOC_TREE_CLEAR = 4244,
    DOC_TREE_ADD_NODE = 4245,
    DOC_TREE_REMOVE_NODE = 4246,
    DOC_TREE_UPDATE_NODE = 4247,
    DOC_EDIT_SCREEN_FORMAT = 6251,
    DOC_EDIT_SET_TOOL = 6252,
    DOC_EDIT_PREVIEW = 6254,
    DOC_EDIT_SELECT_OBJECT = 6255,
    DOC_EDIT_DELETE_OBJECT = 6256,
    DOC_EDIT_OPEN_FILE = 6257,
    DOC_EDIT_SAVE = 6258,
    DOC_EDIT_SET_PROPERTY = 6260,
    DOC_EDIT_CLOSING = 6261,
    DOC_EDIT_NEW_FILE = 6262,
    DOC_EDIT_DROP_FILE = 6263,
    DOC_EDIT_INSERT_IMAGE = 6264,
    DOC_EDIT_SAVE_AS = 6265,
    DOC_PREVIEW_SCREEN_FORMAT = 7267,
    DOC_PREVIEW_UPDATE = 7268,
    DOC_PREVIEW_RESET = 7269,
    DOC_PREVIEW_BEGIN = 7270,
};

inline constexpr int kEditCloseAllowed = 0;
inline constexpr int kEditCloseRefused = 1;
inline constexpr int kDropPathUnits = 260;

struct CgDropInfo {
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::int32_t kind = 0;
    char16_t path[kDropPathUnits] = {};
};

inline QString DropPath(const CgDropInfo& info)
{
    int n = 0;
    while (n < kDropPathUnits && info.path[n])
        ++n;
    return QString::fromUtf16(info.path, n);
}
