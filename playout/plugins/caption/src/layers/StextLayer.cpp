/*
 * Runs the static text layer, whose text is derived from the current programme's path. Edits
 * enable the apply button through the tracker; UpdateLogo then reads the controls, sends, saves
 * and commits. SetProgramName stores a new path and may resend the committed values, so a
 * programme change does not put unapplied edits on air. m_created records whether the layer has
 * been created at the service, and m_shown whether Send last updated or hid it.
 */
#include "Capsway/layers/StextLayer.h"

#include "Capsway/layers/LayerValueParse.h"
#include "Capsway/layers/StaticLayerCommands.h"
#include "Capsway/link/ICgRenderLink.h"

namespace capsway {

StextLayer::StextLayer(ICgRenderLink& link)
    : m_link(link)
{
    for (Tracked<bool>* flag : {&show, &horizontal}) tracker.Track(*flag);
    for (Tracked<QString>* edit : {&x, &y, &containingText, &textAlpha, &edgeAlpha, &bgAlpha}) tracker.Track(*edit);
    for (TrackedSelection* combo : {&font, &fontSize, &contentType, &edgeWidth}) tracker.Track(*combo);
    for (Tracked<COLORREF>* colour : {&textColour, &edgeColour, &bgColour}) tracker.Track(*colour);
    StextValues defaults;
    defaults.fontSize = kDefaultFontSize;
    defaults.contentType = 0;
    defaults.edgeWidth = kDefaultEdgeWidth;
    LoadValues(defaults);
}

void StextLayer::LoadValues(const StextValues& v)
{
    show.Load(v.show);
    horizontal.Load(v.horizontal);
    x.Set(QString::number(v.x));
    y.Set(QString::number(v.y));
    containingText.Set(v.containingText);
    textAlpha.Set(QString::number(v.textAlpha));
    edgeAlpha.Set(QString::number(v.edgeAlpha));
    bgAlpha.Set(QString::number(v.bgAlpha));
    font.Select(v.font);
    fontSize.Select(v.fontSize);
    contentType.Select(v.contentType);
    edgeWidth.Select(v.edgeWidth);
    textColour.Set(v.textColour);
    edgeColour.Set(v.edgeColour);
    bgColour.Set(v.bgColour);
    m_held = v;
}

void StextLayer::OnNotice(int differs)
{
    m_applyEnabled = ApplyEnabledAfter(tracker.OnNotice(differs), m_applyEnabled);
}

void StextLayer::OnFlagClicked(const Tracked<bool>& flag)
{
    m_applyEnabled = ApplyEnabledAfter(tracker.OnFlag(flag.Changed()), m_applyEnabled);
}

// A box that cannot be parsed raises a notice and keeps its held number, but the other fields
// still go through: "12a" in x with 40 held gives 40. Calling this also replaces m_held, so the
// result is the next fallback.
StextValues StextLayer::ReadValues()
{
    StextValues v = m_held;
    v.show = show.Current();
    v.horizontal = horizontal.Current();
    v.x = ParseIntBox(x.Current(), m_held.x, notice);
    v.y = ParseIntBox(y.Current(), m_held.y, notice);
    v.textAlpha = ParseIntBox(textAlpha.Current(), m_held.textAlpha, notice, 0, 255);
    v.edgeAlpha = ParseIntBox(edgeAlpha.Current(), m_held.edgeAlpha, notice, 0, 255);
    v.bgAlpha = ParseIntBox(bgAlpha.Current(), m_held.bgAlpha, notice, 0, 255);
    v.containingText = containingText.Current();
    v.font = font.Current();
    v.fontFace = fontFaces.value(v.font);
    v.fontSize = fontSize.Current();
    v.contentType = contentType.Current();
    v.edgeWidth = edgeWidth.Current();
    v.textColour = textColour.Current();
    v.edgeColour = edgeColour.Current();
    v.bgColour = bgColour.Current();
    m_held = v;
    return v;
}

QString StextLayer::StripExtension(const QString& path)
{
    const qsizetype dot = path.lastIndexOf(QLatin1Char('.'));
    // A dot before the last slash belongs to a folder, so "/a.b/clip" is unchanged, while
    // "/a/clip.v1.mxf" loses only ".mxf".
    if (dot < 0 || dot < path.lastIndexOf(QLatin1Char('/'))) return path;
    return path.left(dot);
}

// For "/Media/News/clip", types 0 to 4 give "clip", "News", "Media", "Media News" and "News clip".
// A path without a slash, one that lacks the containing text (case matters), or an unknown type
// gives an empty string, which Send takes as nothing to show.
QString StextLayer::BuildDisplayText(const QString& programPath, const QString& containing, int type)
{
    const QChar sep(QLatin1Char('/'));
    const qsizetype d = programPath.lastIndexOf(sep);
    if (d < 0) return {};
    if (!containing.isEmpty() && !programPath.contains(containing, Qt::CaseSensitive)) return {};
    const QString file = programPath.mid(d + 1);
    // A folder's name is what follows its path's last "/"; the root "/" of an absolute path stands
    // where a drive would, so "/Media" names the folder Media and "" (the root itself) names none.
    const QString folderPath = programPath.left(d);
    const qsizetype f = folderPath.lastIndexOf(sep);
    // A relative "News/clip" leaves "News" with no slash before it, so it counts as having no
    // folder and types 1 to 4 come out empty.
    const bool hasFolder = f >= 0;
    const QString folder = hasFolder ? folderPath.mid(f + 1) : QString();
    const QString parentPath = hasFolder ? folderPath.left(f) : QString();
    const qsizetype p = parentPath.lastIndexOf(sep);
    const bool hasParent = hasFolder && p >= 0;
    const QString parent = hasParent ? parentPath.mid(p + 1) : QString();
    switch (type) {
    case 0: return file;
    case 1: return folder;
    case 2: return parent;
    case 3: return hasParent ? parent + QLatin1Char(' ') + folder : QString();
    case 4: return hasFolder ? folder + QLatin1Char(' ') + file : QString();
    default: return {};
    }
}

Logo_Update_Param StextLayer::BuildDescriptor(const StextValues& v, const QString& text, int operation)
{
    Logo_Update_Param d;
    d.id = kLogoId;
    d.type = v.horizontal ? kTypeHorizontal : kTypeVertical;
    d.operation = operation;
    // A hidden layer is still sent as a full update, with visible set to 0.
    d.visible = v.show ? 1 : 0;
    d.x = v.x;
    d.y = v.y;
    FontAtrribute a;
    a.font.lfHeight = v.fontSize >= 0 ? v.fontSize + 1 : 0;  // the list holds "1" .. "150"
    a.font.SetFaceName(v.fontFace);
    a.textColor = v.textColour;
    a.textAlpha = v.textAlpha;
    a.edgeColor = v.edgeColour;
    a.edgeAlpha = v.edgeAlpha;
    a.edgeWidth = v.edgeWidth >= 0 ? v.edgeWidth : 0;        // the list holds "0" .. "10"
    // The background alpha goes into the top byte, after clearing what was there: colour
    // 0x00123456 with alpha 128 gives 0x80123456.
    a.bkColor = (v.bgColour & 0x00FFFFFFu) | (std::uint32_t(v.bgAlpha & 0xFF) << 24);
    a.bkAlpha = v.bgAlpha;
    a.repeat = 1;
    d.SetAttributes(a);
    d.SetText(text);
    return d;
}

StextLayer::ApplyOutcome StextLayer::Send(const StextValues& v)
{
    const QString text = BuildDisplayText(m_programPath, v.containingText, v.contentType);
    if (text.isEmpty()) {
        // Without text there is only something to do if the layer exists and is showing; otherwise
        // no command is sent.
        if (m_created == 0 || !m_shown) return ApplyOutcome::NothingSent;
        if (!SendLayerShow(m_link, kLogoId, false)) return ApplyOutcome::Failed;
        m_shown = false;
        return ApplyOutcome::Hidden;
    }
    // The first update goes out as operation 1 and later ones as 2. m_created changes only after
    // success, so a failed first send is tried again as 1. Hiding does not reset it.
    const int operation = m_created != 0 ? 2 : 1;
    if (!SendLayerUpdate(m_link, BuildDescriptor(v, text, operation))) return ApplyOutcome::Failed;
    m_created = operation;
    m_shown = true;
    return ApplyOutcome::Sent;
}

void StextLayer::Commit(const StextValues& v)
{
    // SetProgramName sends this copy, so it must hold applied values only.
    m_committed = v;
    tracker.Commit();
}

StextLayer::ApplyOutcome StextLayer::UpdateLogo()
{
    const StextValues v = ReadValues();
    const ApplyOutcome outcome = Send(v);
    if (outcome == ApplyOutcome::Failed) {
        // Not on air: the values stay pending, so the operator can apply again.
        m_applyEnabled = true;
        return outcome;
    }
    // Hidden and NothingSent also reach this point: the settings are valid even when the current
    // programme yields no text.
    if (save) save(v);
    m_applyEnabled = false;
    Commit(v);
    return outcome;
}

void StextLayer::SetProgramName(const QString& path)
{
    m_programPath = StripExtension(path);
    // Before the layer exists, pending edits hold back the send, leaving its creation to an apply.
    // Once it exists, each new path refreshes it with the committed values.
    if (m_created != 0 || !tracker.Pending()) Send(m_committed);
}

bool StextLayer::ShowLayer(bool visible)
{
    // A layer that was never created has nothing to show or hide, so no command is sent.
    if (m_created == 0) return false;
    return SendLayerShow(m_link, kLogoId, visible);
}

}  // namespace capsway
