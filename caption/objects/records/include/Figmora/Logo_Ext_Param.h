#pragma once
// Extra arguments of a caption layer update that the attribute record does not carry. It lives
// only in the memory of one process (the render service or the editor preview builds it and
// passes it to the page renderer), so it has no wire form. Every field starts at 0; the render
// service fills only the time window.
#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

struct Logo_Ext_Param {
    std::int32_t bkLeft = 0;           // background object's rectangle in preview mode
    std::int32_t bkTop = 0;
    std::int32_t bkWidth = 0;
    std::int32_t bkHeight = 0;
    std::uint16_t charSpacing = 0;     // text logo character spacing
    std::uint16_t lineSpacing = 0;     // text logo line spacing
    std::int32_t particleSize = 0;     // mosaic cell size of a rectangle logo
    std::optional<std::vector<QString>> rows;  // rows of a multi-line text logo; nullopt: none
    std::int32_t vertical = 0;         // multi-line text logo drawn vertically
    // Time window as the senders send it: 0 none, 1..86,400 seconds of the local day, larger an
    // absolute time. 32-bit like the senders' fields; widen with the sign where it is used.
    std::int32_t startTime = 0;
    std::int32_t endTime = 0;
    std::int32_t wholeStringMode = 0;  // multi-line text logo: whole-string drawing
    std::int32_t bkMode = 0;           // multi-line text logo: value for SetBkModeVisible
    std::int32_t width = 0;            // multi-line text logo size
    std::int32_t height = 0;
};
