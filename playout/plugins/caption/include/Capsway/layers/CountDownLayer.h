#pragma once
// The countdown caption layer without its window: the apply (content check, create or update with
// the count, then save) and the playlist's start and stop of a count in the middle of playout.
// The count on an apply is the dialog's manual seconds, or, below 1, what the playlist answers
// (less the second the command takes). A start or stop goes out with the values last applied (or
// loaded), never with what the operator is still typing, and touches neither the file nor the
// Apply button. GUI thread.
#include "Capsway/settings/LayerSettings.h"
#include "Capsway/settings/LayerSettingsIo.h"
#include "Glyphhost/Logo_Update_Param.h"

#include <QString>

#include <functional>

class ICgRenderLink;

namespace capsway {

// Asks the playlist how many seconds are left to count (CAPSWAY_GET_COUNTDOWN to the playlist
// plug-in, synchronously); 0 when it does not answer.
using PlaylistCountQuery = std::function<int()>;

enum class CountDownApply {
    Invalid = 0,
    Sent,             // created or updated; saved; the dialog commits
    Hidden,           // show flag off (hidden when it had been sent); saved; the dialog commits
    ContentRejected,  // the content has no "*": nothing sent or saved; the dialog tells the operator
};

struct CountDownApplyResult {
    CountDownApply outcome = CountDownApply::Invalid;
    SettingsSaveReport save;  // when saved
};

// A content text the layer can show: empty, or holding the "*" the count replaces.
bool CountDownContentValid(const QString& content);

class CountDownLayer {
public:
    static constexpr int kLogoId = 101;
    static constexpr int kLogoType = 13;  // counting time

    // The link and the settings writer are not owned and must outlive the layer.
    CountDownLayer(ICgRenderLink& link, LayerSettingsIo& settings, PlaylistCountQuery askPlaylist);

    // The values as loaded from the settings: they are what a start or stop uses until the first
    // apply. `faceName` is the font list's shown name for the loaded font.
    void SetCommitted(const CountDownSettings& values, const QString& faceName);
    const CountDownSettings& Committed() const { return m_committed; }

    // Apply with the dialog's checked values.
    CountDownApplyResult UpdateLogo(const CountDownSettings& values, const QString& faceName);
    // The playlist's start (with the seconds) or stop (0): sends the committed values with that
    // count. Nothing while the committed show flag is off, and nothing for a stop before any count
    // was sent.
    void UpdateCountDown(bool start, int seconds);

    int Created() const { return m_created; }

    // The descriptor of an update: logo 101, type 13, the content as text, the time format as
    // speed, the count as fly range.
    static Logo_Update_Param BuildDescriptor(const CountDownSettings& values, const QString& faceName, int flyRange,
                                             int operation);

private:
    void SendUpdate(const CountDownSettings& values, const QString& faceName, int flyRange);

    ICgRenderLink& m_link;
    LayerSettingsIo& m_settings;
    PlaylistCountQuery m_askPlaylist;
    CountDownSettings m_committed;
    QString m_committedFace;
    int m_created = 0;  // 0 never sent, else the last operation (1 create, 2 update)
};

}  // namespace capsway
