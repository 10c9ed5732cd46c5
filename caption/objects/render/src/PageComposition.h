#pragma once
// The generation thread's composition state: what each field last drew, the frame rows written
// since the last frame went out, and the layer list of the field being composed (kept to spare an
// allocation per field).
#include "Figmora/CCGPageSever.h"

#include "CgFieldComposer.h"

#include <vector>

struct CCGPageSever::Composition {
    figmora::CgFieldComposer composer;
    figmora::CgChangedRows changed;
    std::vector<figmora::CgLayer> layers;
};
