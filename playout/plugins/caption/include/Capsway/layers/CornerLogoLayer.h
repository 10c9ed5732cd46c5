#pragma once
// A corner-logo layer (corner logo 1 or 2) without a window: its values with their committed
// copies, the Apply state by the corner logo's message rules, and the apply over the content-list
// road. GUI thread only.
#include "Capsway/layers/CornerLogoBuilder.h"
#include "Capsway/layers/LayerApplyRoad.h"
#include "Capsway/layers/Tracked.h"

#include <functional>
#include <optional>
#include <vector>

class ICgRenderLink;

namespace capsway {

class CornerLogoLayer {
public:
    CornerLogoLayer(const CornerLogoTwin& twin, ICgRenderLink& link);
    CornerLogoLayer(const CornerLogoLayer&) = delete;
    CornerLogoLayer& operator=(const CornerLogoLayer&) = delete;

    const CornerLogoTwin& Twin() const noexcept { return m_twin; }

    // The modified test: show, X, Y and the hidden picture-file box.
    Tracked<bool> show;
    Tracked<QString> x, y, pictureFile;
    ChangeTracker tracker;
    // Outside it: the interval, list interval and repeat boxes and the pickers.
    Tracked<QString> interval, listInterval, repeat;
    Tracked<int> startTime, endTime;

    // Every row of the grid (the apply keeps those with a picture name).
    std::function<std::vector<PictureListRow>()> rows;
    std::function<bool(const CornerLogoValues&)> save;
    std::function<void(const QString&)> message;
    std::function<void(const QString&)> notice;
    std::function<void()> commitControls;

    void LoadValues(const CornerLogoValues& values);
    void SetShow(bool value) { show.Load(value); }

    bool IsModified() const { return tracker.Pending(); }
    bool ApplyEnabled() const noexcept { return m_applyEnabled; }

    void OnShowClicked();
    // An edit or the grid (one handler): show set, or a difference, lights Apply.
    void OnEditOrGridChanged(int differs);
    int OnDateTimeChanged();
    void OnDateTimeDone();

    ApplyOutcome UpdateLogo();
    int Created() const noexcept { return m_road.Created(); }

private:
    void Commit();
    CornerLogoValues Current();

    const CornerLogoTwin& m_twin;
    CLayerApplyRoad m_road;
    CornerLogoValues m_held;
    CornerLogoValues m_saving;
    bool m_applyEnabled = true;
};

}  // namespace capsway
