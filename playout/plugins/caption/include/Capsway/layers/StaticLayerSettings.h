#pragma once
// The static text and station logo values as the layer settings keep them, both ways, and the
// save of an apply through the settings writers. GUI thread only.
#include "Capsway/layers/StextLayer.h"
#include "Capsway/layers/TvLogoLayer.h"
#include "Capsway/settings/LayerSettings.h"

#include <functional>

namespace capsway {

class LayerSettingsIo;

StaticTextSettings ToStaticTextSettings(const StextValues& values);
// A list selection the settings do not hold (-1) keeps the one in current (the dialog's default).
StextValues FromStaticTextSettings(const StaticTextSettings& settings, const StextValues& current);

StationLogoSettings ToStationLogoSettings(const TvLogoValues& values);
TvLogoValues FromStationLogoSettings(const StationLogoSettings& settings);

// Has each apply of the layer write its keys through io and save the file; a save that failed
// gives its notice line to notice (the host's notice line). io must outlive the layer's applies.
void SaveThrough(StextLayer& layer, LayerSettingsIo& io, std::function<void(const QString&)> notice);
void SaveThrough(TvLogoLayer& layer, LayerSettingsIo& io, std::function<void(const QString&)> notice);

}  // namespace capsway
