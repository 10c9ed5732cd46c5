#pragma once
// The play options page: eleven check boxes, the peer address and the link port, laid out by pixel
// rules from the page width (LayoutControls). In the edit modes the peer address, port, shutdown and
// recovery options are hidden.
//
// Threads: the GUI thread of the settings dialog.
#include "Knobwerk/dialog/CKnobwerkPage.h"
#include "Knobwerk/pages/CKnobwerkUiSystem.h"

#include <QRect>

#include <array>
#include <memory>
#include <vector>

class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;

class CFunSetDlg : public CKnobwerkPage {
    Q_OBJECT
public:
    // Where the template puts the left edge of the check boxes, in pixels.
    static constexpr int kTemplateX0 = 15;

    struct ControlPlacement {
        int id;
        QRect rect;
        bool visible;
        bool operator==(const ControlPlacement&) const = default;
    };
    // The run-time layout: check boxes W = width - x0 - 100 wide, 25 pixels apart, then the
    // master/backup group below them; hidden controls are listed with visible false.
    static std::vector<ControlPlacement> LayoutControls(int pageWidth, int x0, int runMode);

    CFunSetDlg(CDCBaseOutFrame* frame, KnobwerkNotifySink sink, QWidget* parent = nullptr);
    ~CFunSetDlg() override;

    void RestorePage() override;
    void ApplyPage() override;
    int OkPage() override;
    void CancelPage() override;
    CKnobwerkUI* GetModel() const override { return m_pModel.get(); }
    CKnobwerkUiSystem* GetSystemModel() const { return m_pModel.get(); }

    // The control of a setting (CKnobwerkUiSystem::Setting) and of a template id.
    QWidget* GetControl(int setting) const { return m_controls[static_cast<std::size_t>(setting)]; }
    QWidget* FindControl(int id) const;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void ApplyLayout();
    QString Text(unsigned int id) const;

    std::array<QWidget*, CKnobwerkUiSystem::SettingCount> m_controls{};
    QGroupBox* m_pGroup = nullptr;        // 5215
    QLabel* m_pServer1Label = nullptr;    // 5212
    QLabel* m_pServer2Label = nullptr;    // 5211
    QLabel* m_pPortLabel = nullptr;       // 5213
    std::unique_ptr<CKnobwerkUiSystem> m_pModel;
    int m_nRunMode = 0;
};
