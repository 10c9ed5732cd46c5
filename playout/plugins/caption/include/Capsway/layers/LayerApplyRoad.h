#pragma once
// The apply road of the caption layers with a content list (crawls, rolls, corner logos): how an
// Apply reaches the render service, and what the dialog then shows. The layer's own model builds
// the descriptor and the list from its values; the road writes the list, sends the layer, has the
// view save the layer's keys and commits, and it owns the layer's created flag.
//
// The rule it keeps: Apply darkens and the values count as on air only when the service took the
// layer (pack transferred, reply status 0), and never over an old list. Everything else leaves
// Apply lit, tells the operator and logs why. GUI thread only (the link is used on it).
#include "Glyphhost/Logo_Update_Param.h"

#include <QString>

#include <functional>

class ICgRenderLink;
class Obj_TimeControl;

namespace capsway {

enum class ApplyOutcome {
    Invalid = 0,
    Refused,   // a box or the list was refused: nothing written, sent, saved or committed
    Saved,     // hidden while never pushed: nothing to send; saved and committed
    Hidden,    // the hide was taken; saved and committed
    OnAir,     // the layer was taken with its list; saved and committed
    NotOnAir,  // no block, a failed send or a refusal by the service: saved, not committed
};

// What the road needs of the dialog and the view around it. Every hook may be empty.
struct ApplyRoadHooks {
    // The view's writer of the layer's keys; false when they could not be written.
    std::function<bool()> save;
    // The dialog's commit: controls, own flags, the grid's modified flag, committed-once.
    std::function<void()> commit;
    std::function<void(bool enabled)> setApplyEnabled;
    // A message the operator must acknowledge (a refused apply).
    std::function<void(const QString& text)> message;
    // A line on the host's notice line (the layer is not on air as shown).
    std::function<void(const QString& text)> notice;
};

class CLayerApplyRoad {
public:
    // layerName names the layer in log lines and notices ("Crawl2").
    CLayerApplyRoad(ICgRenderLink& link, QString layerName, ApplyRoadHooks hooks = {});

    void SetHooks(ApplyRoadHooks hooks) { m_hooks = std::move(hooks); }

    // 0 until the service took the layer's first push, 1 after that push, 2 after every later one.
    int Created() const noexcept { return m_created; }

    // Show box cleared: hides a created layer (nothing to send otherwise), saves, commits.
    ApplyOutcome Hide(std::int32_t logoId);

    // Show box set. descriptor is complete but for the operation and the content-list flag, which
    // the road sets (1 create while the layer was never taken, else 2 update). The list goes into
    // the channel's block first; the layer goes out only over the list just written.
    ApplyOutcome Push(const Logo_Update_Param& descriptor, const Obj_TimeControl& list);

    // A box that failed its check: the message, and nothing else happens.
    ApplyOutcome Refuse(const QString& message);

private:
    // The layer was not taken (or not sent): keep the operator's values in the settings, leave
    // Apply lit, commit nothing, tell the operator.
    ApplyOutcome NotOnAir(const QString& why);
    // Saved, Apply dark, committed.
    ApplyOutcome Done(ApplyOutcome outcome);
    bool Save();

    ICgRenderLink& m_link;
    QString m_layerName;
    ApplyRoadHooks m_hooks;
    int m_created = 0;
};

}  // namespace capsway
