/*
 * Sends a countdown layer and restarts or stops its count. UpdateLogo validates the dialog's
 * settings, works out the number of seconds, sends the layer, remembers the settings as committed
 * and saves them. UpdateCountDown later resends those committed settings with a new count, so
 * unsaved edits in the dialog do not reach the air through it. Both share SendUpdate, which
 * chooses between create and update.
 */
#include "Capsway/layers/CountDownLayer.h"

#include "Capsway/link/ICgRenderLink.h"

namespace capsway {

namespace {

// The size list holds "1" .. "150" and the edge-width list "0" .. "10".
int ShownSize(int index) { return index < 0 ? 0 : index + 1; }
int ShownEdgeWidth(int index) { return index < 0 ? 0 : index; }

}  // namespace

// A nonempty text needs at least one asterisk: "Start in *" passes and "Start" is rejected.
bool CountDownContentValid(const QString& content) { return content.isEmpty() || content.contains(u'*'); }

CountDownLayer::CountDownLayer(ICgRenderLink& link, LayerSettingsIo& settings, PlaylistCountQuery askPlaylist)
    : m_link(link), m_settings(settings), m_askPlaylist(std::move(askPlaylist))
{
}

void CountDownLayer::SetCommitted(const CountDownSettings& values, const QString& faceName)
{
    m_committed = values;
    m_committedFace = faceName;
}

Logo_Update_Param CountDownLayer::BuildDescriptor(const CountDownSettings& values, const QString& faceName,
                                                  int flyRange, int operation)
{
    Logo_Update_Param layer;
    layer.id = kLogoId;
    layer.type = kLogoType;
    layer.operation = operation;
    layer.visible = values.show ? 1 : 0;
    layer.x = values.x;
    layer.y = values.y;
    // The fly range field carries the countdown's seconds for this layer, not a distance.
    layer.flyRange = flyRange;
    layer.SetText(values.content);
    FontAtrribute attributes;
    attributes.font.lfHeight = ShownSize(values.fontSize);
    attributes.font.SetFaceName(faceName);
    attributes.textColor = values.textColour;
    attributes.textAlpha = values.textAlpha;
    attributes.bkColor = 0;
    attributes.bkAlpha = 0;
    attributes.edgeAlpha = values.edgeAlpha;
    attributes.edgeColor = values.edgeColour;
    attributes.edgeWidth = ShownEdgeWidth(values.edgeWidth);
    // The speed field carries the time format here.
    attributes.speed = values.timeFormat;
    attributes.repeat = 1;
    layer.SetAttributes(attributes);
    return layer;
}

void CountDownLayer::SendUpdate(const CountDownSettings& values, const QString& faceName, int flyRange)
{
    // The first send is a create (1), and later ones are updates (2). Hiding does not reset
    // m_created, so showing the layer again is an update.
    const int operation = m_created != 0 ? 2 : 1;
    m_created = operation;
    m_link.LayerStaging() = BuildDescriptor(values, faceName, flyRange, operation);
    m_link.SendCommand(kCmdUpdateCgLogo);
}

CountDownApplyResult CountDownLayer::UpdateLogo(const CountDownSettings& values, const QString& faceName)
{
    // Hiding comes before the content check, so invalid text cannot keep the layer on air.
    if (!values.show) {
        if (m_created != 0) {
            m_link.SetShowStaging(kLogoId, 0);
            m_link.SendCommand(kCmdShowLogo);
        }
        // Committing show as off also makes later UpdateCountDown calls return without sending.
        SetCommitted(values, faceName);
        return {CountDownApply::Hidden, m_settings.SaveCountDownSettings(values)};
    }
    // Rejected content returns before anything is sent, committed or saved, so the previous
    // settings stay in force.
    if (!CountDownContentValid(values.content))
        return {CountDownApply::ContentRejected, {}};
    int flyRange = values.seconds;
    if (flyRange < 1) {
        // Without a playlist callback the answer is 0. An answer of 30 gives 29 and 1 gives 0,
        // while 0 or a negative answer passes through unchanged.
        const int answer = m_askPlaylist ? m_askPlaylist() : 0;
        // The playlist counts the second that is running; the layer starts at the next one.
        flyRange = answer > 0 ? answer - 1 : answer;
    }
    SendUpdate(values, faceName, flyRange);
    SetCommitted(values, faceName);
    return {CountDownApply::Sent, m_settings.SaveCountDownSettings(values)};
}

void CountDownLayer::UpdateCountDown(bool start, int seconds)
{
    if (!m_committed.show)
        return;
    const int flyRange = start ? seconds : 0;
    // A zero count does not create a layer just to stop it. Once the layer exists, zero is sent as
    // an update.
    if (m_created == 0 && flyRange == 0)
        return;
    SendUpdate(m_committed, m_committedFace, flyRange);
}

}  // namespace capsway
