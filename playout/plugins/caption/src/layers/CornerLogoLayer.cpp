/*
 * Connects the corner logo dialog's fields to the shared apply sequence. Field events decide
 * whether Apply is enabled; UpdateLogo turns the fields into values and hands them to m_road to
 * hide, refuse or push. The road calls back through the hooks set in the constructor, first to
 * save m_saving and, if that succeeds, to commit the fields. m_saving must therefore be filled
 * before Hide or Push is called.
 */
#include "Capsway/layers/CornerLogoLayer.h"

#include "Capsway/layers/LayerValueParse.h"
#include "Figmora/Obj_TimeControl.h"

namespace capsway {

CornerLogoLayer::CornerLogoLayer(const CornerLogoTwin& twin, ICgRenderLink& link)
    : m_twin(twin)
    , m_road(link, QString::fromLatin1(twin.keyPrefix))
{
    // Only these four fields take part in the tracker's modified test; the intervals, repeat count
    // and times are handled separately.
    tracker.Track(show);
    for (Tracked<QString>* box : {&x, &y, &pictureFile}) tracker.Track(*box);
    // The hooks capture this, so the object has to stay at the same address for as long as m_road
    // may call them.
    ApplyRoadHooks hooks;
    hooks.save = [this] { return !save || save(m_saving); };
    hooks.commit = [this] { Commit(); };
    hooks.setApplyEnabled = [this](bool enabled) { m_applyEnabled = enabled; };
    hooks.message = [this](const QString& text) {
        if (message) message(text);
    };
    hooks.notice = [this](const QString& text) {
        if (notice) notice(text);
    };
    m_road.SetHooks(std::move(hooks));
    LoadValues(CornerLogoValues{});
    // Must follow LoadValues, which loads the show flag as well and would otherwise undo this
    // state.
    show.Load(false);  // a new dialog: shown, nothing committed yet
    show.Set(true);
}

void CornerLogoLayer::LoadValues(const CornerLogoValues& v)
{
    show.Load(v.show);
    x.Set(QString::number(v.x));
    y.Set(QString::number(v.y));
    interval.Set(QString::number(v.interval));
    listInterval.Set(QString::number(v.listInterval));
    repeat.Set(QString::number(v.repeat));
    startTime.Set(v.startTime);
    endTime.Set(v.endTime);
    m_held = v;
}

void CornerLogoLayer::OnShowClicked()
{
    m_applyEnabled = ApplyEnabledAfter(tracker.OnFlag(show.Changed()), m_applyEnabled);
}

void CornerLogoLayer::OnEditOrGridChanged(int differs)
{
    // A shown layer enables Apply on any notice, even without a difference. For a hidden one, the
    // tracker decides unless the caller reports a difference with 1.
    if (show.Current() || differs == 1) {
        m_applyEnabled = true;
        return;
    }
    m_applyEnabled = ApplyEnabledAfter(tracker.OnNotice(0), m_applyEnabled);
}

int CornerLogoLayer::OnDateTimeChanged()
{
    // While the layer is hidden the times are not compared, and -1 tells the caller that the event
    // was not used.
    if (!show.Current()) return -1;
    if (startTime.Changed() || endTime.Changed()) m_applyEnabled = true;
    return 0;
}

void CornerLogoLayer::OnDateTimeDone()
{
    if (show.Current()) m_applyEnabled = true;
}

CornerLogoValues CornerLogoLayer::Current()
{
    // Numbers come from the held set, not from the boxes; UpdateLogo parses the box text on top of
    // this result.
    CornerLogoValues v = m_held;
    v.show = show.Current();
    v.startTime = startTime.Current();
    v.endTime = endTime.Current();
    return v;
}

ApplyOutcome CornerLogoLayer::UpdateLogo()
{
    if (!show.Current()) {
        CornerLogoValues v = Current();
        // An empty callback keeps parsing silent, so a malformed box cannot stop the operator from
        // hiding the logo.
        const std::function<void(const QString&)> quiet;
        v.x = ParseIntBox(x.Current(), v.x, quiet);
        v.y = ParseIntBox(y.Current(), v.y, quiet);
        v.interval = ParseIntBox(interval.Current(), v.interval, quiet);
        v.listInterval = ParseIntBox(listInterval.Current(), v.listInterval, quiet);
        v.repeat = ParseIntBox(repeat.Current(), v.repeat, quiet);
        m_saving = m_held = v;
        return m_road.Hide(m_twin.logoId);
    }
    QString first;
    const CornerLogoBoxes boxes{x.Current(), y.Current(), interval.Current(), listInterval.Current(), repeat.Current()};
    const auto values = ReadCornerLogoBoxes(boxes, Current(), [&](const QString& m) { first = m; });
    // A refusal leaves m_held and m_saving unchanged, and nothing is sent or saved.
    if (!values) return m_road.Refuse(first);
    m_saving = m_held = *values;
    const std::vector<PictureListRow> kept = KeptPictureRows(rows ? rows() : std::vector<PictureListRow>{});
    // The operation passed as 0 is a placeholder: Push overwrites it with 1 for a create or 2 for
    // an update.
    return m_road.Push(BuildCornerLogoDescriptor(m_twin, *values, kept, 0), BuildPictureContentList(kept, values->interval));
}

// Runs from the road once saving has succeeded, so values that failed to save still count as
// pending.
void CornerLogoLayer::Commit()
{
    tracker.Commit();
    // Outside the modified test, yet committed, so their notices tell a real difference.
    for (Tracked<QString>* box : {&interval, &listInterval, &repeat}) box->Commit();
    startTime.Commit();
    endTime.Commit();
    if (commitControls) commitControls();
}

}  // namespace capsway
