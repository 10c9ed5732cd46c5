/*
 * The page of system settings: a column of check boxes and, in run modes 1 and 3, a framed group
 * of server and port fields below it. kControls gives the control of each setting its id, which
 * becomes the object name; ApplyLayout finds the controls by that name and places them as
 * LayoutControls computes. The constructor needs the run mode before the layout and the controls
 * before the model's Init, and it connects the edit handlers last, so that loading values is no
 * edit.
 */
#include "Knobwerk/pages/CFunSetDlg.h"

#include "Knobwerk/binding/KnobwerkNotify.h"

#include "Corestead/frame/CDCBaseOutFrame.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>

using playout::SettingValue;
using S = CKnobwerkUiSystem;

namespace {

// Template id and run-time text of each setting's control (0: the text is set apart).
struct ControlSpec {
    int id;
    unsigned int text;
};
// Entry i belongs to setting i of CKnobwerkUiSystem, and the constructor indexes both with the
// same number. A swapped pair would still compile but tie each of the two settings to the other's
// control.
constexpr std::array<ControlSpec, S::SettingCount> kControls{{{5060, 19019},
                                                              {5061, 19020},
                                                              {5062, 19021},
                                                              {5214, 19029},
                                                              {5063, 19022},
                                                              {5205, 19023},
                                                              {5206, 19024},
                                                              {5208, 19030},
                                                              {5210, 19031},
                                                              {5216, 19095},
                                                              {5203, 0},
                                                              {5207, 0},
                                                              {5204, 0},
                                                              {5270, 0}}};

}  // namespace

// Computes positions without touching a widget. The check boxes stand 25 pixels apart: ten of them
// end at y 225, and the eleventh of run modes 1 and 3 moves that to 250, which puts the group at
// 285. With pageWidth 460 and x0 10, w is 350 and field 5204 starts at x 35 + 350 - 50 = 335.
std::vector<CFunSetDlg::ControlPlacement> CFunSetDlg::LayoutControls(int pageWidth, int x0, int runMode)
{
    const bool playoutMode = runMode == 1 || runMode == 3;
    const int w = pageWidth - x0 - 100;
    std::vector<ControlPlacement> placed;
    std::vector<int> checks{5060, 5061, 5062, 5206, 5214, 5208, 5210, 5216, 5205, 5063};
    if (playoutMode)
        checks.push_back(5270);
    int y = 0;
    for (std::size_t i = 0; i < checks.size(); ++i) {
        y = static_cast<int>(i) * 25;
        const int id = checks[i];
        // 5270 keeps its row although it is hidden. 5205 and 5063 are last in the list, so hiding
        // them leaves no gap between the visible boxes.
        const bool hidden = id == 5270 || (!playoutMode && (id == 5205 || id == 5063));
        placed.push_back({id, QRect(x0, y, w, 30), !hidden});
    }
    const int x1 = x0 + 25;
    const int y1 = y + 60;
    placed.push_back({5215, QRect(x0, y + 35, w + 45, 55), playoutMode});
    placed.push_back({5211, QRect(x1, y1 + 5, w / 4 + 30, 30), playoutMode});
    placed.push_back({5203, QRect(x1 + w / 4 + 30, y1, w / 4, 20), playoutMode});
    placed.push_back({5213, QRect(x1 + w / 2 + 10, y1 + 5, w / 5 + 40, 30), playoutMode});
    placed.push_back({5204, QRect(x1 + w - 50, y1, 50, 20), playoutMode});
    // These two get an empty rectangle, which ApplyLayout takes as leaving the geometry alone;
    // they are only hidden.
    placed.push_back({5212, QRect(), false});
    placed.push_back({5207, QRect(), false});
    return placed;
}

CFunSetDlg::CFunSetDlg(CDCBaseOutFrame* frame, KnobwerkNotifySink sink, QWidget* parent)
    : CKnobwerkPage(frame, sink, parent)
{
    if (frame != nullptr) {
        // The run mode is copied once under the frame's lock; later layouts use the copy and need
        // no lock.
        std::lock_guard lock(frame->m_csConfig);
        m_nRunMode = frame->m_nRunMode;
    }
    m_pGroup = new QGroupBox(Text(19085), this);
    m_pGroup->setObjectName(QStringLiteral("5215"));
    m_pServer1Label = new QLabel(Text(19026), this);
    m_pServer1Label->setObjectName(QStringLiteral("5212"));
    m_pServer2Label = new QLabel(Text(19086), this);
    m_pServer2Label->setObjectName(QStringLiteral("5211"));
    m_pPortLabel = new QLabel(Text(19028), this);
    m_pPortLabel->setObjectName(QStringLiteral("5213"));
    m_pPortLabel->setAlignment(Qt::AlignRight | Qt::AlignTop);
    for (int i = 0; i < S::SettingCount; ++i) {
        const ControlSpec& spec = kControls[static_cast<std::size_t>(i)];
        QWidget* control = nullptr;
        if (i == S::PlayServer2Ip || i == S::PlayServer1Ip || i == S::SynchPort) {
            control = new QLineEdit(this);
        } else {
            auto* box = new QCheckBox(i == S::PlayPauseNotify ? QString::fromUtf8("显示提示对话框") : Text(spec.text), this);
            control = box;
        }
        control->setObjectName(QString::number(spec.id));
        m_controls[static_cast<std::size_t>(i)] = control;
    }
    // Two settings never show a control; LayoutControls places the others.
    m_controls[S::PlayPauseNotify]->hide();
    m_controls[S::PlayServer1Ip]->hide();
    ApplyLayout();

    m_pModel = std::make_unique<CKnobwerkUiSystem>(this, sink);
    m_pModel->SetFrame(frame);
    m_pModel->Init(m_controls);

    for (int i = 0; i < S::SettingCount; ++i) {
        // The handlers below keep this pointer, so it has to refer to a setting that lives inside
        // the model for as long as the page does.
        CKnobwerkData* setting = &m_pModel->GetData(i);
        if (auto* box = qobject_cast<QCheckBox*>(m_controls[static_cast<std::size_t>(i)])) {
            // clicked comes from the user and not from setChecked, so a box can be set from code
            // without counting as an edit.
            connect(box, &QCheckBox::clicked, this, [this, box, setting] {
                m_pModel->OnEdited(setting, {SettingValue::Int(box->isChecked() ? 1 : 0)});
            });
        } else if (auto* edit = qobject_cast<QLineEdit*>(m_controls[static_cast<std::size_t>(i)])) {
            // Unlike clicked, textChanged also fires when code sets the text, so connecting before
            // Init would report the loaded values as edits.
            connect(edit, &QLineEdit::textChanged, this, [this, setting](const QString& text) {
                m_pModel->OnEdited(setting, {SettingValue::Text(text)});
            });
        }
    }
}

CFunSetDlg::~CFunSetDlg() = default;

QString CFunSetDlg::Text(unsigned int id) const
{
    return m_pFrame != nullptr ? m_pFrame->LoadStringW(id) : QString();
}

// Searches direct children only, so a control must have the page itself as parent, even when it is
// drawn inside the group box.
QWidget* CFunSetDlg::FindControl(int id) const
{
    return findChild<QWidget*>(QString::number(id), Qt::FindDirectChildrenOnly);
}

void CFunSetDlg::ApplyLayout()
{
    // A page narrower than 460 pixels is laid out as if it had that width, which keeps the
    // computed widths from shrinking further or turning negative.
    const int width = std::max(this->width(), 460);
    for (const ControlPlacement& p : LayoutControls(width, kTemplateX0, m_nRunMode)) {
        QWidget* control = FindControl(p.id);
        if (control == nullptr)
            continue;
        if (!p.rect.isNull())
            control->setGeometry(p.rect);
        // Visibility is set again at each resize, so a control that other code hides comes back if
        // LayoutControls lists it as visible.
        control->setVisible(p.visible);
    }
    // The group box is a sibling of the fields it frames; at the bottom of the stack it cannot
    // cover them or take their clicks.
    m_pGroup->lower();
}

void CFunSetDlg::resizeEvent(QResizeEvent* event)
{
    CKnobwerkPage::resizeEvent(event);
    ApplyLayout();
}

void CFunSetDlg::RestorePage()
{
    m_pModel->RestoreDefault();
    PostNotify(KNOBWERK_NOTIFY_ENABLE_APPLY, 0);
}

void CFunSetDlg::ApplyPage()
{
    m_pModel->Apply();
    PostNotify(KNOBWERK_NOTIFY_DISABLE_APPLY, 0);
}

int CFunSetDlg::OkPage()
{
    m_pModel->OnOK();
    // This page returns 1, where the folder page and the channel pages return 0.
    return 1;
}

void CFunSetDlg::CancelPage()
{
    m_pModel->OnCancel();
}
