/*
 * Holds the editable state of one roll layer, decides when the apply button is enabled, and
 * carries out an apply. UpdateLogo gathers the values and gives m_road either a hide or a
 * descriptor with its content list; the road works back through the hooks set in the constructor
 * to save, commit and report. m_saving must therefore be filled before the road is called. m_held
 * keeps the last accepted numbers and is the fallback for boxes that cannot be read.
 */
#include "Capsway/layers/RollLayer.h"

#include "Capsway/layers/LayerValueParse.h"
#include "Capsway/link/ICgRenderLink.h"
#include "Figmora/Obj_TimeControl.h"

namespace capsway {

RollLayer::RollLayer(const RollTwin& twin, ICgRenderLink& link)
    : m_twin(twin)
    , m_link(link)
    , m_road(link, QString::fromLatin1(twin.keyPrefix))
{
    // Only fields registered here count as modifications. listInterval, startTime and endTime are
    // left out and need their own handling in Commit and the change handlers.
    tracker.Track(show);
    tracker.Track(direction);
    for (Tracked<QString>* box : {&x, &y, &textAlpha, &edgeAlpha, &bgAlpha, &interval, &repeat}) tracker.Track(*box);
    for (TrackedSelection* combo : {&font, &fontSize, &speed, &edgeWidth}) tracker.Track(*combo);
    for (Tracked<COLORREF>* colour : {&textColour, &edgeColour, &bgColour}) tracker.Track(*colour);
    ApplyRoadHooks hooks;
    // With no save callback the hook reports success, so an apply can go on without storage. It
    // passes m_saving, not the live controls.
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
    // The dialog's own start: shown, bottom to top (committed 0 and 1 as a new dialog has them).
    direction.Load(1);
    LoadValues(RollValues{});
    // LoadValues has just set show from the defaults, so it is put back to a committed false with
    // a current true; a new layer thus starts with a change to apply.
    show.Load(false);
    show.Set(true);
}

void RollLayer::LoadValues(const RollValues& v)
{
    show.Load(v.show);
    // Anything but 2 is normalised to 1, matching how BuildRollDescriptor chooses the type.
    direction.Load(v.direction == 2 ? 2 : 1);
    x.Set(QString::number(v.x));
    y.Set(QString::number(v.y));
    interval.Set(QString::number(v.interval));
    listInterval.Set(QString::number(v.listInterval));
    repeat.Set(QString::number(v.repeat));
    textAlpha.Set(QString::number(v.textAlpha));
    edgeAlpha.Set(QString::number(v.edgeAlpha));
    bgAlpha.Set(QString::number(v.bgAlpha));
    font.Select(v.font);
    fontSize.Select(v.fontSize);
    speed.Select(v.speed);
    edgeWidth.Select(v.edgeWidth);
    textColour.Set(v.textColour);
    edgeColour.Set(v.edgeColour);
    bgColour.Set(v.bgColour);
    startTime.Set(v.startTime);
    endTime.Set(v.endTime);
    m_held = v;
}

void RollLayer::OnFlagClicked(bool differsFromCommitted)
{
    m_applyEnabled = ApplyEnabledAfter(tracker.OnFlag(differsFromCommitted), m_applyEnabled);
}

void RollLayer::OnEditOrGridChanged(int differs)
{
    // While the layer is shown, any edit enables apply, even one that returns to the committed
    // text. A hidden layer goes by the tracker instead.
    if (show.Current()) {
        m_applyEnabled = true;
        return;
    }
    m_applyEnabled = ApplyEnabledAfter(tracker.OnNotice(differs), m_applyEnabled);
}

void RollLayer::OnNotice(int differs)
{
    m_applyEnabled = ApplyEnabledAfter(tracker.OnNotice(differs), m_applyEnabled);
}

int RollLayer::OnDateTimeChanged()
{
    // A hidden layer answers -1 and leaves the button alone. A shown one answers 0 and can only
    // enable it, since the tracker does not watch the times.
    if (!show.Current()) return -1;
    if (startTime.Changed() || endTime.Changed()) m_applyEnabled = true;
    return 0;
}

void RollLayer::OnDateTimeDone()
{
    if (show.Current()) m_applyEnabled = true;
}

// Without withHeld the eight numeric fields stay at their held values, because ReadValues parses
// those boxes itself and may refuse them.
RollValues RollLayer::Current(bool withHeld)
{
    RollValues v = m_held;
    v.show = show.Current();
    v.direction = direction.Current();
    v.font = font.Current();
    v.fontFace = fontFaces.value(v.font);
    v.fontSize = fontSize.Current();
    v.speed = speed.Current();
    v.edgeWidth = edgeWidth.Current();
    v.textColour = textColour.Current();
    v.edgeColour = edgeColour.Current();
    v.bgColour = bgColour.Current();
    v.startTime = startTime.Current();
    v.endTime = endTime.Current();
    if (withHeld) {
        // The save of a hidden layer: each box that holds a number gives it, the others keep theirs.
        const std::function<void(const QString&)> quiet;
        v.x = ParseIntBox(x.Current(), v.x, quiet);
        v.y = ParseIntBox(y.Current(), v.y, quiet);
        v.interval = ParseIntBox(interval.Current(), v.interval, quiet);
        v.listInterval = ParseIntBox(listInterval.Current(), v.listInterval, quiet);
        v.repeat = ParseIntBox(repeat.Current(), v.repeat, quiet);
        // Out-of-range text is passed over silently: "300" with 200 held saves 200.
        v.textAlpha = ParseIntBox(textAlpha.Current(), v.textAlpha, quiet, 0, 255);
        v.edgeAlpha = ParseIntBox(edgeAlpha.Current(), v.edgeAlpha, quiet, 0, 255);
        v.bgAlpha = ParseIntBox(bgAlpha.Current(), v.bgAlpha, quiet, 0, 255);
    }
    return v;
}

std::optional<RollValues> RollLayer::ReadValues()
{
    QString first;
    const RollBoxes boxes{x.Current(),      y.Current(),         interval.Current(),  listInterval.Current(),
                          repeat.Current(), textAlpha.Current(), edgeAlpha.Current(), bgAlpha.Current()};
    // All or nothing: one bad box refuses the whole apply with its message, and m_held stays as it
    // was.
    auto read = ReadRollBoxes(boxes, Current(false), [&](const QString& m) { first = m; });
    if (!read) {
        m_road.Refuse(first);
        return std::nullopt;
    }
    m_held = *read;
    return read;
}

ApplyOutcome RollLayer::UpdateLogo()
{
    if (!show.Current()) {
        // Hiding uses the lenient read, so a badly filled box cannot keep a layer on screen.
        m_saving = Current(true);
        m_held = m_saving;
        return m_road.Hide(m_twin.logoId);
    }
    const std::optional<RollValues> values = ReadValues();
    if (!values) return ApplyOutcome::Refused;
    m_saving = *values;
    const std::vector<TextListRow> kept = rows ? rows() : std::vector<TextListRow>{};
    // The height is asked for at each apply, so the roll distance follows the current picture
    // size.
    const Logo_Update_Param descriptor = BuildRollDescriptor(m_twin, *values, kept, m_link.CurrentHeight(), 0);
    return m_road.Push(descriptor, BuildTextContentList(kept, values->interval, RegularFileExists));
}

void RollLayer::Commit()
{
    tracker.Commit();
    // Outside the modified test, yet committed, so their notices tell a real difference.
    listInterval.Commit();
    startTime.Commit();
    endTime.Commit();
    if (commitControls) commitControls();
}

}  // namespace capsway
