#pragma once
// The playout channel page (CChannelDlg) and the capture channel page (CCaptureDlg): one list of the
// card's output or input channels. They differ in their table and keys, and in that Restore enables
// Apply on the playout page only.
//
// Threads: the GUI thread of the settings dialog.
#include "Knobwerk/dialog/CKnobwerkPage.h"
#include "Knobwerk/pages/CKnobwerkUiChannel.h"

#include <memory>

class QComboBox;
class QLabel;

class CChannelPageDlg : public CKnobwerkPage {
    Q_OBJECT
public:
    void RestorePage() override;
    void ApplyPage() override;
    int OkPage() override;
    void CancelPage() override;
    CKnobwerkUI* GetModel() const override { return m_pModel.get(); }
    CKnobwerkUiChannel* GetChannelModel() const { return m_pModel.get(); }

    // The operator picked an entry.
    void OnSelchangeChannel();

    QComboBox* m_pList = nullptr;
    QLabel* m_pLabel = nullptr;

protected:
    CChannelPageDlg(CDCBaseOutFrame* frame, KnobwerkNotifySink sink, QWidget* parent,
                    std::unique_ptr<CKnobwerkUiChannel> model, int listId, int labelId, bool restoreEnablesApply);

private:
    std::unique_ptr<CKnobwerkUiChannel> m_pModel;
    bool m_bRestoreEnablesApply;
};

class CChannelDlg : public CChannelPageDlg {
    Q_OBJECT
public:
    CChannelDlg(CDCBaseOutFrame* frame, KnobwerkNotifySink sink, QWidget* parent = nullptr);
};

class CCaptureDlg : public CChannelPageDlg {
    Q_OBJECT
public:
    CCaptureDlg(CDCBaseOutFrame* frame, KnobwerkNotifySink sink, QWidget* parent = nullptr);
};
