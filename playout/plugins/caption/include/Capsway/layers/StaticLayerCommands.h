#pragma once
// The two commands the single-value layers (static text, station logo) send through the render
// link, with the outcome judged once: a layer counts as on air only when the pack was transferred
// and the service answered status 0. Failures are logged with the layer's id. GUI thread only.
#include "Glyphhost/Logo_Update_Param.h"

class ICgRenderLink;

namespace capsway {

// Copies the descriptor into the link's layer staging and sends the update command.
bool SendLayerUpdate(ICgRenderLink& link, const Logo_Update_Param& descriptor);
// Sends the show command for the layer.
bool SendLayerShow(ICgRenderLink& link, int logoId, bool visible);

}  // namespace capsway
