/*
 * Converts the static text and station logo values to and from their stored form, and connects
 * each layer's save callback to the settings writer. On an apply the layer calls that callback
 * with its values, which are converted, written and reported on here. A field added to either
 * value type has to be added to both directions, or it is lost between sessions.
 */
#include "Capsway/layers/StaticLayerSettings.h"

#include "Capsway/settings/LayerSettingsIo.h"

namespace capsway {

StaticTextSettings ToStaticTextSettings(const StextValues& v)
{
    StaticTextSettings s;
    s.show = v.show;
    s.horizontal = v.horizontal;
    s.x = v.x;
    s.y = v.y;
    s.font = v.font;
    s.fontSize = v.fontSize;
    s.containingText = v.containingText;
    s.contentType = v.contentType;
    s.textAlpha = v.textAlpha;
    s.edgeAlpha = v.edgeAlpha;
    s.bgAlpha = v.bgAlpha;
    s.edgeWidth = v.edgeWidth;
    s.textColour = v.textColour;
    s.edgeColour = v.edgeColour;
    s.bgColour = v.bgColour;
    return s;
}

// Starting from current keeps what the stored form does not carry, such as fontFace.
StextValues FromStaticTextSettings(const StaticTextSettings& s, const StextValues& current)
{
    StextValues v = current;
    v.show = s.show;
    v.horizontal = s.horizontal;
    v.x = s.x;
    v.y = s.y;
    // A stored kNoSelection means no choice was saved: with contentType 2 in current, the result
    // stays 2, while a stored 0 replaces it.
    auto pick = [](int stored, int kept) { return stored == kNoSelection ? kept : stored; };
    v.font = pick(s.font, current.font);
    v.fontSize = pick(s.fontSize, current.fontSize);
    v.contentType = pick(s.contentType, current.contentType);
    v.edgeWidth = pick(s.edgeWidth, current.edgeWidth);
    v.containingText = s.containingText;
    v.textAlpha = s.textAlpha;
    v.edgeAlpha = s.edgeAlpha;
    v.bgAlpha = s.bgAlpha;
    v.textColour = s.textColour;
    v.edgeColour = s.edgeColour;
    v.bgColour = s.bgColour;
    return v;
}

StationLogoSettings ToStationLogoSettings(const TvLogoValues& v)
{
    StationLogoSettings s;
    s.show = v.show;
    s.x = v.x;
    s.y = v.y;
    s.path = v.path;
    return s;
}

TvLogoValues FromStationLogoSettings(const StationLogoSettings& s)
{
    // The initialiser is positional, so it depends on the member order show, x, y, path.
    return TvLogoValues{s.show, s.x, s.y, s.path};
}

void SaveThrough(StextLayer& layer, LayerSettingsIo& io, std::function<void(const QString&)> notice)
{
    // io is captured by reference and must outlive the layer's use of this callback; the notice is
    // moved in and owned by it. Any callback set earlier is replaced.
    layer.save = [&io, notice = std::move(notice)](const StextValues& values) {
        const SettingsSaveReport report = io.SaveStextSettings(ToStaticTextSettings(values));
        if (report.Failed() && notice) notice(report.notice);
        return !report.Failed();
    };
}

void SaveThrough(TvLogoLayer& layer, LayerSettingsIo& io, std::function<void(const QString&)> notice)
{
    // Same lifetime rule as for the text layer: io must stay alive as long as the logo layer can
    // save.
    layer.save = [&io, notice = std::move(notice)](const TvLogoValues& values) {
        const SettingsSaveReport report = io.SaveTvlogoSettings(ToStationLogoSettings(values));
        if (report.Failed() && notice) notice(report.notice);
        return !report.Failed();
    };
}

}  // namespace capsway
