#pragma once
// The caption panel: the list of the ten caption layers on the left, the dialog of the selected one
// on the right. It owns the render service link and the ten layer dialogs, loads the layers' keys
// at start-up, pushes the layers once, and turns the playlist's messages (queued to it by the
// plug-in frame) into layer and package commands.
//
// Threads: GUI thread only; the plug-in frame queues the playlist's messages onto it.
#include "Capsway/settings/LayerSettings.h"
#include "Capsway/settings/LayerSettingsIo.h"
#include "Capsway/view/CapswayMessageRouter.h"
#include "Capsway/view/CapswayViewRules.h"
#include "Capsway/view/ICapswayLayerDialog.h"

#include <QString>
#include <QWidget>

#include <array>
#include <functional>
#include <memory>

class CCgRenderLink;
class CDCBaseOutFrame;
class QListWidget;

namespace capsway {
class ILayerSettingsStore;
}

class CCapswayView final : public QWidget, public capsway::ICapswayMessageTarget {
    Q_OBJECT
public:
    // The placeholders of the form, in pixels: the list's area and the dialogs' area.
    static constexpr QRect kListArea{0, 0, 84, 366};
    static constexpr QRect kDialogArea{87, 0, 431, 364};

    struct Deps {
        std::unique_ptr<CCgRenderLink> link;       // null makes the real one
        capsway::CapswayDialogFactory dialogs;     // null makes the plug-in's own
        std::function<void(const QString&)> log;   // the host's information log ("Capsway.dll")
    };

    explicit CCapswayView(QWidget* parent = nullptr);
    CCapswayView(Deps deps, QWidget* parent);
    ~CCapswayView() override;

    // ---- set-up by the plug-in frame's Load, in this order ----
    void SetHostFrame(CDCBaseOutFrame* host);
    void SetServerAddress(const QString& address, int port1, int port2);
    void SetCgFolder(const QString& folder) { m_services.cgFolder = folder; }
    // A settings store without a host frame (tests, the demo writer).
    void SetSettingsStore(capsway::ILayerSettingsStore* store);
    void OnInitialUpdate();
    // FALSE without a link; TRUE at once when started before; else the link's start.
    int StartRenderLink();
    void SetVideoMode(int videoChannel, int cardNumber);
    void UpdateAllLayers();
    void Shutdown();

    // ---- the playlist's messages (queued by the plug-in frame) ----
    void OnProgramName(const capsway::CapswayText& text) override;
    void OnOpenCgFile(const capsway::CapswayText& path) override;
    void OnClearCgFile() override;
    void OnCountDown(long seconds, long start) override;

    // ---- shared with the dialogs ----
    QString LoadLangString(unsigned id) const;
    // The package path into the link's field; refused (logged, nothing sent) when it was cut on
    // its way or does not fit its 260-byte field with the terminator.
    bool OpenCaptionFile(const QString& path, bool cut = false);
    void ClearCaptionFile();

    // ---- state ----
    CCgRenderLink& Link() { return *m_link; }
    bool IsLinkStarted() const { return m_bLinkStarted; }
    int CurrentLayerRow() const { return m_nCurLayer; }
    QListWidget* LayerList() const { return m_wndLayerList; }
    QWidget* LayerDialog(capsway::CaptionLayer layer) const;
    void ShowLayerDialog(int row, bool show);
    const capsway::CaptionLayerSettings& Settings() const { return m_settings; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void CreateLayerDialogs();
    void SetupContentGrids();
    void SetLangTexts();
    void LoadLayerSettings();
    void OnSelchangeLayerList(int row);
    void Layout();
    void Log(const QString& text) const;
    capsway::ICapswayLayerDialog* Dialog(capsway::CaptionLayer layer) const;

    std::unique_ptr<CCgRenderLink> m_link;
    capsway::CapswayDialogFactory m_factory;
    std::function<void(const QString&)> m_log;
    CDCBaseOutFrame* m_pHostFrame = nullptr;
    std::unique_ptr<capsway::ILayerSettingsStore> m_ownStore;
    capsway::LayerSettingsIo m_settingsIo;
    capsway::CaptionLayerSettings m_settings;
    capsway::CapswayViewServices m_services;
    std::array<std::unique_ptr<capsway::ICapswayLayerDialog>, capsway::kCaptionLayerCount> m_dialogs;
    QListWidget* m_wndLayerList = nullptr;
    bool m_bLinkStarted = false;
    bool m_initialised = false;
    int m_nCurLayer = 0;
};
