#pragma once
// Windows colour values (0x00BBGGRR) as Qt colours: converted here once, at the drawing boundary.
#include <QColor>

#include <cstdint>

namespace scrubline {

inline QColor FromColorRef(std::uint32_t colorRef)
{
    return QColor(static_cast<int>(colorRef & 0xFF), static_cast<int>(colorRef >> 8 & 0xFF), static_cast<int>(colorRef >> 16 & 0xFF));
}

}  // namespace scrubline
