/*
 * Two pages that each offer one combo box of channels and differ in their model, their control ids
 * and whether restoring defaults enables Apply. CChannelPageDlg holds the shared work: the model
 * fills the list, and a choice is parsed into card, video and audio numbers that go back to the
 * model as one setting. Apply, OK and Cancel are passed on to the model.
 */
#include "Knobwerk/pages/CChannelDlg.h"

#include "Knobwerk/binding/KnobwerkNotify.h"

#include "Corestead/frame/CDCBaseOutFrame.h"

#include <QComboBox>
#include <QLabel>

using playout::SettingValue;

namespace {
constexpr int kLabelLeft = 15;  // the template's left edge of the label, in pixels
}

CChannelPageDlg::CChannelPageDlg(CDCBaseOutFrame* frame, KnobwerkNotifySink sink, QWidget* parent,
                                 std::unique_ptr<CKnobwerkUiChannel> model, int listId, int labelId,
                                 bool restoreEnablesApply)
    : CKnobwerkPage(frame, std::move(sink), parent), m_pModel(std::move(model)), m_bRestoreEnablesApply(restoreEnablesApply)
{
    // Asks m_pModel for the label, because the model parameter has already been moved from.
    m_pLabel = new QLabel(frame != nullptr ? frame->LoadStringW(m_pModel->GetKind().labelText) : QString(), this);
    m_pLabel->setObjectName(QString::number(labelId));
    m_pList = new QComboBox(this);
    m_pList->setObjectName(QString::number(listId));
    m_pLabel->setGeometry(kLabelLeft, 40, 100, 20);
    m_pList->setGeometry(kLabelLeft + 110, 35, 150, 20);

    m_pModel->SetFrame(frame);
    m_pModel->Init(m_pList);
    // activated fires only when the user chooses an entry, so filling the list or selecting an
    // entry from code is no edit.
    connect(m_pList, &QComboBox::activated, this, [this] { OnSelchangeChannel(); });
}

void CChannelPageDlg::OnSelchangeChannel()
{
    int card = 0, video = 0, audio = 0;
    m_pModel->ParseEntry(m_pList->currentText(), card, video, audio);
    // The three numbers are stored as one text, card first: 0, 2 and 2 give "0$2$2".
    m_pModel->OnEdited(m_pModel->GetChannelSetting(),
                       {SettingValue::Text(QStringLiteral("%1$%2$%3").arg(card).arg(video).arg(audio))});
}

void CChannelPageDlg::RestorePage()
{
    m_pModel->RestoreDefault();
    if (m_bRestoreEnablesApply)
        PostNotify(KNOBWERK_NOTIFY_ENABLE_APPLY, 0);
}

void CChannelPageDlg::ApplyPage()
{
    m_pModel->Apply();
    PostNotify(KNOBWERK_NOTIFY_DISABLE_APPLY, 0);
}

int CChannelPageDlg::OkPage()
{
    m_pModel->OnOK();
    return 0;
}

void CChannelPageDlg::CancelPage()
{
    m_pModel->OnCancel();
}

CChannelDlg::CChannelDlg(CDCBaseOutFrame* frame, KnobwerkNotifySink sink, QWidget* parent)
    : CChannelPageDlg(frame, sink, parent, std::make_unique<CKnobwerkUiPlay>(this, sink), 5080, 5223, true)
{
}

CCaptureDlg::CCaptureDlg(CDCBaseOutFrame* frame, KnobwerkNotifySink sink, QWidget* parent)
    : CChannelPageDlg(frame, sink, parent, std::make_unique<CKnobwerkUiCapture>(this, sink), 5100, 5224, false)
{
}
