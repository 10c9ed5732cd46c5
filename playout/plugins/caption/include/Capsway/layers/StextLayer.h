#pragma once
// The static text layer (the automatic name caption): a text built from the media file path of the
// item on air (its file name, its folder, its parent folder, both folders, or folder and file),
// shown only for items whose path contains a filter text when one is given.
//
// The model behind CStextDlg, without Qt Widgets: the operator's values with their committed
// copies, the pending-changes test, the Apply state and the apply road, so tests drive it with a
// recording link. GUI thread only.
#include "Capsway/layers/Tracked.h"
#include "Glyphhost/Logo_Update_Param.h"

#include <QString>
#include <QStringList>

#include <functional>

class ICgRenderLink;

namespace capsway {

// The static text's values as they are sent and stored: edits resolved to numbers, list
// selections as indices (-1: none), colours 0x00BBGGRR.
struct StextValues {
    bool show = false;
    bool horizontal = false;
    int x = 0;
    int y = 0;
    int font = -1;
    QString fontFace;
    int fontSize = -1;   // index into "1" .. "150"
    QString containingText;
    int contentType = -1;  // 0 file, 1 folder, 2 parent folder, 3 both folders, 4 folder and file
    int textAlpha = 255;
    int edgeAlpha = 0;
    int bgAlpha = 0;
    int edgeWidth = -1;  // index into "0" .. "10"
    COLORREF textColour = Rgb(255, 0, 255);
    COLORREF edgeColour = Rgb(255, 255, 255);
    COLORREF bgColour = Rgb(0, 0, 255);
    friend bool operator==(const StextValues&, const StextValues&) = default;
};

class StextLayer {
public:
    static constexpr int kLogoId = 7;
    static constexpr int kTypeHorizontal = 8;  // Horizontal_Text
    static constexpr int kTypeVertical = 9;    // Vertical_Text
    static constexpr int kDefaultFontSize = 49;   // "50"
    static constexpr int kDefaultEdgeWidth = 3;   // "3"

    explicit StextLayer(ICgRenderLink& link);
    StextLayer(const StextLayer&) = delete;
    StextLayer& operator=(const StextLayer&) = delete;

    // The operator's values, mirrored from the dialog's controls.
    Tracked<bool> show;
    Tracked<bool> horizontal;
    Tracked<QString> x;
    Tracked<QString> y;
    Tracked<QString> containingText;
    Tracked<QString> textAlpha;
    Tracked<QString> edgeAlpha;
    Tracked<QString> bgAlpha;
    TrackedSelection font;
    TrackedSelection fontSize;
    TrackedSelection contentType;
    TrackedSelection edgeWidth;
    Tracked<COLORREF> textColour;
    Tracked<COLORREF> edgeColour;
    Tracked<COLORREF> bgColour;
    // The font list's names in its order (the font selection is an index into it).
    QStringList fontFaces;
    ChangeTracker tracker;

    // Writes the layer's keys and saves the configuration; false when that failed (the writer
    // logs and tells the operator). Unset: nothing is saved.
    std::function<bool(const StextValues&)> save;
    // The data exchange's message for a box that does not hold an acceptable number.
    std::function<void(const QString&)> notice;

    // Settings load: values shown, flags with their committed copies (nothing applied yet).
    void LoadValues(const StextValues& values);
    void SetShow(bool value) { show.Load(value); }
    void SetHorizontal(bool value) { horizontal.Load(value); }

    // A control's notice (its first value); a click on the show or horizontal box (flag already
    // set through the Tracked value). Both move the Apply state as the tracking rule says.
    void OnNotice(int differs);
    void OnFlagClicked(const Tracked<bool>& flag);
    bool ApplyEnabled() const noexcept { return m_applyEnabled; }

    // The on-air item's media file path. A layer on air follows it at once with its committed values
    // (the operator's unapplied edits stay pending, nothing is saved); a layer never sent, with
    // edits pending, only keeps it for the next apply.
    void SetProgramName(const QString& path);
    const QString& ProgramPath() const noexcept { return m_programPath; }

    // The path without the extension of its file name (a dot in a folder name is no extension).
    static QString StripExtension(const QString& path);
    // The caption for a program path (native, "/"-separated; the root stands where a drive would).
    static QString BuildDisplayText(const QString& programPath, const QString& containing, int contentType);

    enum class ApplyOutcome { Invalid = 0, Sent, Hidden, NothingSent, Failed };
    // The Apply button: sends the layer (or hides it when the text is empty), saves and commits.
    // A send the service did not take commits nothing and leaves Apply lit.
    ApplyOutcome UpdateLogo();
    // Shows or hides a layer that was sent before; false when it was not sent or the command failed.
    bool ShowLayer(bool visible);

    // The descriptor of an update (operation 1 create, 2 update).
    static Logo_Update_Param BuildDescriptor(const StextValues& values, const QString& text, int operation);

    int Created() const noexcept { return m_created; }
    bool Shown() const noexcept { return m_shown; }
    const StextValues& CommittedValues() const noexcept { return m_committed; }
    // The current values, the edits read as numbers (a box that does not parse keeps its last good
    // number, with the data exchange's message).
    StextValues ReadValues();

private:
    ApplyOutcome Send(const StextValues& values);
    void Commit(const StextValues& values);

    ICgRenderLink& m_link;
    int m_created = 0;
    bool m_shown = false;
    bool m_applyEnabled = true;
    QString m_programPath;
    StextValues m_held;       // the last numbers the edits gave
    StextValues m_committed;  // what the last apply sent
};

}  // namespace capsway
