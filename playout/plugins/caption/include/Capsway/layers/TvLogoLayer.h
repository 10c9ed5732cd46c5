#pragma once
// The station logo layer: one picture file (normally a TGA with alpha) at a position. The one
// caption a station can never lose, so a missing file is said out loud and the layer is hidden
// rather than left showing whatever it showed.
//
// The model behind CTVDlg, without Qt Widgets; tests drive it with a recording link. GUI thread only.
#include "Capsway/layers/Tracked.h"
#include "Glyphhost/Logo_Update_Param.h"

#include <QString>

#include <functional>

class ICgRenderLink;

namespace capsway {

struct TvLogoValues {
    bool show = true;
    int x = 10;
    int y = 10;
    QString path;
    friend bool operator==(const TvLogoValues&, const TvLogoValues&) = default;
};

class TvLogoLayer {
public:
    static constexpr int kLogoId = 1;
    static constexpr int kTypePicture = 4;

    explicit TvLogoLayer(ICgRenderLink& link);
    TvLogoLayer(const TvLogoLayer&) = delete;
    TvLogoLayer& operator=(const TvLogoLayer&) = delete;

    Tracked<bool> show;
    Tracked<QString> path;
    Tracked<QString> x;
    Tracked<QString> y;
    ChangeTracker tracker;

    // Writes the layer's keys and saves the configuration; false when that failed.
    std::function<bool(const TvLogoValues&)> save;
    // The host's message box (caption, text).
    std::function<void(const QString& caption, const QString& text)> messageBox;
    // The data exchange's message for an X or Y that is not a number.
    std::function<void(const QString&)> notice;

    void LoadValues(const TvLogoValues& values);
    void SetShow(bool value) { show.Load(value); }

    void OnNotice(int differs);
    void OnFlagClicked();
    bool ApplyEnabled() const noexcept { return m_applyEnabled; }

    // Whether a path names a regular file (no wildcard search: "*" is a character of a name).
    static bool LogoFileExists(const QString& path);

    enum class ApplyOutcome { Invalid = 0, Sent, Hidden, NothingSent, MissingFile, Failed };
    ApplyOutcome UpdateLogo();
    bool ShowLayer(bool visible);

    static Logo_Update_Param BuildDescriptor(const TvLogoValues& values, int operation);

    int Created() const noexcept { return m_created; }
    TvLogoValues ReadValues();

private:
    ApplyOutcome HideSaveCommit(const TvLogoValues& values, ApplyOutcome done);

    ICgRenderLink& m_link;
    int m_created = 0;
    bool m_applyEnabled = true;
    TvLogoValues m_held;
};

}  // namespace capsway
