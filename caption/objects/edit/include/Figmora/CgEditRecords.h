#pragma once
// Records the page editor model hands to the editor's panels and takes from them. In-process only,
// so their layout is ours; texts are UTF-16 units with a terminator.
#include "Figmora/Obj_TimeControl.h"

#include <cstdint>

// Object kinds of the editor (Edit_Obj_type): 0 select, 1 single-line text, 2 multi-line text,
// 3 clock, 4 fly text, 5 crawl, 6 roll, 7 roll screen, 8 picture, 9 animation, 10 mosaic
// rectangle, 11 filled ellipse, 12 filled rectangle.
using Edit_Obj_type = int;

struct CgObjInfo {
    std::int32_t kind = 0;
    std::uint32_t globalId = 0;
    std::int32_t reserved = 0;
    char16_t name[64] = {};  // at most 63 units and a terminator
    std::int32_t page = 0;
};

struct CommonAttrInfo {
    CgObjInfo* info = nullptr;
    std::uint8_t visible = 0;
    std::uint8_t locked = 0;
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::int32_t reserved1 = 0;
    std::int32_t reserved2 = 0;
    std::int32_t granularity = 0;
    std::int32_t timeFormat = 0;
    std::int32_t showFormat = 0;
    Obj_TimeControl contentList;
    std::int32_t flyDirection = 0;
    std::int32_t speed = 0;
    std::int32_t repeat = 0;
    std::int32_t vertical = 0;
    std::int64_t startTime = 0;
    std::int64_t endTime = 0;
    char16_t text[64] = {};
};

struct FontAttrInfo {
    char16_t faceName[64] = {};
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::int32_t charSpace = 0;
    std::int32_t lineSpace = 0;
    std::uint32_t textColor = 0;
    std::int32_t textAlpha = 0;
    std::uint32_t edgeColor = 0;
    std::int32_t edgeWidth = 0;
    std::int32_t edgeAlpha = 0;
    std::uint32_t bkColor = 0;
    std::int32_t bkAlpha = 0;
    std::int32_t reserved1 = 0;
    std::int32_t leftPadding = 0;
    std::int32_t topPadding = 0;
    std::int32_t bkWidth = 0;
    std::int32_t bkHeight = 0;
    std::int32_t reserved2 = 0;
};

struct CgPageInfo {
    char16_t pageName[64] = {};
    char16_t templateName[64] = {};
    char16_t unused[64] = {};
    char16_t creator[64] = {};
    std::int64_t unused2 = 0;
    std::int32_t height = 0;
    std::int32_t width = 0;
    char16_t description[64] = {};
};

// One property command: the attribute id and its value; ids 0 and 29 carry a pointer.
struct ObjAttrCom_s {
    std::int32_t id = 0;
    std::intptr_t value = 0;
};
