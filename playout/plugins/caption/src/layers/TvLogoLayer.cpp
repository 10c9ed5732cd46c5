/*
 * Runs the station logo layer, a picture file at a position. An apply reads the controls and then
 * either updates the layer, or hides it when it is switched off or its file is not there. Each
 * path saves and commits unless the render command fails, in which case the edits stay pending.
 * m_created outlives a hide, so a later update addresses the existing layer instead of creating it
 * again.
 */
#include "Capsway/layers/TvLogoLayer.h"

#include "Capsway/layers/LayerValueParse.h"
#include "Capsway/layers/StaticLayerCommands.h"
#include "Capsway/link/ICgRenderLink.h"

#include <QFile>

#include <filesystem>
#include <system_error>

#include <log4cplus/logger.h>
#include <log4cplus/loggingmacros.h>

namespace capsway {

TvLogoLayer::TvLogoLayer(ICgRenderLink& link)
    : m_link(link)
{
    tracker.Track(show);
    for (Tracked<QString>* edit : {&path, &x, &y}) tracker.Track(*edit);
    // The dialog starts with the logo shown; its committed copy is clear until the first apply.
    show.Set(true);
    x.Set(QStringLiteral("10"));
    y.Set(QStringLiteral("10"));
}

void TvLogoLayer::LoadValues(const TvLogoValues& v)
{
    show.Load(v.show);
    path.Set(v.path);
    x.Set(QString::number(v.x));
    y.Set(QString::number(v.y));
    // ReadValues falls back on these numbers when a position box cannot be parsed.
    m_held = v;
}

void TvLogoLayer::OnNotice(int differs)
{
    m_applyEnabled = ApplyEnabledAfter(tracker.OnNotice(differs), m_applyEnabled);
}

void TvLogoLayer::OnFlagClicked()
{
    m_applyEnabled = ApplyEnabledAfter(tracker.OnFlag(show.Changed()), m_applyEnabled);
}

bool TvLogoLayer::LogoFileExists(const QString& path)
{
    if (path.isEmpty()) return false;
    std::error_code error;
    // With the error_code overload, a path that cannot be examined counts as missing instead of
    // throwing. Folders do not pass either.
    return std::filesystem::is_regular_file(std::filesystem::path(QFile::encodeName(path).toStdString()), error);
}

TvLogoValues TvLogoLayer::ReadValues()
{
    TvLogoValues v = m_held;
    v.show = show.Current();
    // Bad text raises the notice and keeps the held number; the apply goes on with it.
    v.x = ParseIntBox(x.Current(), m_held.x, notice);
    v.y = ParseIntBox(y.Current(), m_held.y, notice);
    v.path = path.Current();
    m_held = v;
    return v;
}

Logo_Update_Param TvLogoLayer::BuildDescriptor(const TvLogoValues& v, int operation)
{
    Logo_Update_Param d;
    d.id = kLogoId;
    d.type = kTypePicture;
    d.visible = v.show ? 1 : 0;
    d.x = v.x;
    d.y = v.y;
    d.operation = operation;
    FontAtrribute a;
    a.repeat = 1;
    d.SetAttributes(a);
    d.SetText(v.path);
    return d;
}

// The hide command goes out only if the layer was created, but saving and committing happen either
// way. The caller's outcome is returned only when there was a layer to hide; otherwise it is
// NothingSent.
TvLogoLayer::ApplyOutcome TvLogoLayer::HideSaveCommit(const TvLogoValues& v, ApplyOutcome done)
{
    if (m_created != 0 && !SendLayerShow(m_link, kLogoId, false)) {
        m_applyEnabled = true;
        return ApplyOutcome::Failed;
    }
    if (save) save(v);
    m_applyEnabled = false;
    tracker.Commit();
    return m_created != 0 ? done : ApplyOutcome::NothingSent;
}

TvLogoLayer::ApplyOutcome TvLogoLayer::UpdateLogo()
{
    const TvLogoValues v = ReadValues();
    if (!v.show) return HideSaveCommit(v, ApplyOutcome::Hidden);
    if (!LogoFileExists(v.path)) {
        // A picture that is gone takes the old logo off the screen, and the entered values are
        // still saved.
        const ApplyOutcome hidden = HideSaveCommit(v, ApplyOutcome::MissingFile);
        if (!v.path.isEmpty()) {
            LOG4CPLUS_WARN(log4cplus::Logger::getInstance("playout.capsway.layers"),
                           "[layer 1] station logo file missing: " << v.path.toStdString());
            if (messageBox) messageBox(QStringLiteral("提示"), QStringLiteral("台标文件不存在,请检查!"));
            // The operator was told about the file, so MissingFile is returned even where the
            // helper said NothingSent; only a failed hide takes precedence.
            return hidden == ApplyOutcome::Failed ? hidden : ApplyOutcome::MissingFile;
        }
        // An empty path is an ordinary way to have no logo, so it brings no log entry or message
        // box.
        return hidden;
    }
    const int operation = m_created != 0 ? 2 : 1;
    if (!SendLayerUpdate(m_link, BuildDescriptor(v, operation))) {
        m_applyEnabled = true;
        return ApplyOutcome::Failed;
    }
    // Set only after a successful send, so a failed creation is repeated as operation 1.
    m_created = operation;
    if (save) save(v);
    m_applyEnabled = false;
    tracker.Commit();
    return ApplyOutcome::Sent;
}

bool TvLogoLayer::ShowLayer(bool visible)
{
    // Before the first successful update there is no layer to switch, and false is returned
    // without sending.
    if (m_created == 0) return false;
    return SendLayerShow(m_link, kLogoId, visible);
}

}  // namespace capsway
