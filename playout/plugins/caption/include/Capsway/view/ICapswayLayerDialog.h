#pragma once
// What the caption panel needs of its layer dialogs, and what it gives them. The dialogs get the
// panel's shared calls (the link, the caption folder, texts, the settings writers, the operator's
// notices) by constructor, never through a process-wide pointer. GUI thread only.
#include "Capsway/settings/LayerSettings.h"
#include "Capsway/view/CapswayViewRules.h"

#include <QString>

#include <functional>
#include <memory>

class CDCBaseOutFrame;
class ICgRenderLink;
class QWidget;

namespace capsway {

class LayerSettingsIo;

// The panel's shared calls, alive as long as the panel.
struct CapswayViewServices {
    ICgRenderLink* link = nullptr;
    QString cgFolder;                                  // the host's caption folder
    std::function<QString(unsigned id)> loadString;    // the host's texts; empty without a host
    LayerSettingsIo* settings = nullptr;               // the layers' keys in the playout configuration
    std::function<void(const QString&)> notice;        // the host's notice line
    std::function<void(const QString&, const QString&)> message;  // a box the operator acknowledges
    CDCBaseOutFrame* host = nullptr;                   // for what only the frame answers (the playlist's count)
};

class ICapswayLayerDialog {
public:
    virtual ~ICapswayLayerDialog() = default;
    // The dialog's window, a child of the panel (owned by it).
    virtual QWidget* Widget() = 0;
    virtual void SetupContentGrid() {}
    virtual void SetLangTexts() {}
    // The layer's values as the panel loaded them at start-up.
    virtual void LoadSettings(const CaptionLayerSettings& /*settings*/) {}
    // Applies the layer from its committed values (the start-up push).
    virtual void UpdateLogo() {}
    // Clock only.
    virtual int Mode() const { return 0; }
    virtual void SetMode(int /*mode*/) {}
    virtual void StopTimers() {}
    // Static text only: the on-air item's text.
    virtual void SetProgramName(const QString& /*name*/) {}
    // Countdown only.
    virtual void UpdateCountDown(bool /*start*/, int /*seconds*/) {}
};

// Makes the dialog of a layer as a child of parent; null leaves the layer with an empty page.
using CapswayDialogFactory =
    std::function<std::unique_ptr<ICapswayLayerDialog>(CaptionLayer layer, CapswayViewServices& services, QWidget* parent)>;

// The plug-in's own dialogs, as far as they exist; layers without one get an empty page.
std::unique_ptr<ICapswayLayerDialog> MakeCapswayLayerDialog(CaptionLayer layer, CapswayViewServices& services,
                                                            QWidget* parent);

}  // namespace capsway
