#pragma once
// A roll layer (roll 1 or 2) without a window: the operator's values with their committed copies,
// the Apply state by the roll's message rules, and the apply over the content-list road.
//
// GUI thread only; the dialog mirrors its controls into the public values.
#include "Capsway/layers/LayerApplyRoad.h"
#include "Capsway/layers/RollBuilder.h"
#include "Capsway/layers/Tracked.h"

#include <QStringList>

#include <functional>
#include <vector>

class ICgRenderLink;

namespace capsway {

class RollLayer {
public:
    RollLayer(const RollTwin& twin, ICgRenderLink& link);
    RollLayer(const RollLayer&) = delete;
    RollLayer& operator=(const RollLayer&) = delete;

    const RollTwin& Twin() const noexcept { return m_twin; }

    // The values the modified test looks at.
    Tracked<bool> show;
    Tracked<int> direction;
    Tracked<QString> x, y, textAlpha, edgeAlpha, bgAlpha, interval, repeat;
    TrackedSelection font, fontSize, speed, edgeWidth;
    Tracked<COLORREF> textColour, edgeColour, bgColour;
    ChangeTracker tracker;  // its Pending() is IsModified
    // Outside the modified test: the list interval box and the two pickers (seconds, 0 unchecked).
    Tracked<QString> listInterval;
    Tracked<int> startTime, endTime;
    QStringList fontFaces;

    // The kept (non-empty) rows of the grid, in order.
    std::function<std::vector<TextListRow>()> rows;
    // The view's writer of the layer's keys (rows included); false when not saved.
    std::function<bool(const RollValues&)> save;
    // The operator's messages (a refused apply) and the host's notice line.
    std::function<void(const QString&)> message;
    std::function<void(const QString&)> notice;
    // Runs after the model committed its values: the dialog commits its controls.
    std::function<void()> commitControls;

    // Settings load: show and direction with their committed copies, the rest shown.
    void LoadValues(const RollValues& values);
    void SetShow(bool value) { show.Load(value); }
    // 2 top to bottom; anything else 1 bottom to top.
    void SetType(int type) { direction.Load(type == 2 ? 2 : 1); }

    bool IsModified() const { return tracker.Pending(); }
    bool ApplyEnabled() const noexcept { return m_applyEnabled; }

    // The show box or a direction radio, the value already set.
    void OnFlagClicked(bool differsFromCommitted);
    // An edit or the grid (one handler): with show set Apply lights whatever the value.
    void OnEditOrGridChanged(int differs);
    // A combo, the font or a colour.
    void OnNotice(int differs);
    // A picker's check box or time: lights Apply (show set) when its time now differs from the
    // committed one. Answers -1 when show is cleared (nothing changes), else 0.
    int OnDateTimeChanged();
    void OnDateTimeDone();

    // The values read from the boxes; nullopt (after the message) when one is no number.
    std::optional<RollValues> ReadValues();
    ApplyOutcome UpdateLogo();
    int Created() const noexcept { return m_road.Created(); }

private:
    void Commit();
    RollValues Current(bool withHeld);

    const RollTwin& m_twin;
    ICgRenderLink& m_link;
    CLayerApplyRoad m_road;
    RollValues m_held;   // the last numbers the boxes gave
    RollValues m_saving; // what the road's save writes
    bool m_applyEnabled = true;
};

}  // namespace capsway
