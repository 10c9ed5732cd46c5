#pragma once
// One pixel array the page renderer blends into a field: an object's or its background box's.
#include "Figmora/CgGeometry.h"

#include <cstdint>

namespace figmora {

struct CgLayer {
    const void* key = nullptr;  // the object; identifies the layer from field to field
    int role = 0;               // 0 the object itself, 1 its background box
    CRect rect;                 // where its pixels lie on the page
    const std::uint32_t* pixels = nullptr;  // rect.Width() x rect.Height(), rows top-down
};

}  // namespace figmora
