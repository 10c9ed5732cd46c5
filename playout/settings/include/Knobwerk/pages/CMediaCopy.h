#pragma once
// The media copy page of the editing station: the two playout servers' addresses, whether files are
// copied to each, and after how many days copied files expire. The expiry list always shows the
// value the setting holds: a stored number that is none of the ten is shown as an extra entry.
// Opening the page changes nothing in the running program; OK saves and writes the copy flags.
//
// Threads: the GUI thread of the settings dialog.
#include "Knobwerk/dialog/CKnobwerkPage.h"

#include <array>
#include <memory>

class QCheckBox;
class QComboBox;
class QLineEdit;

class CKnobwerkUiMediaCopy : public CKnobwerkUI {
public:
    using CKnobwerkUI::CKnobwerkUI;

    void Init(QLineEdit* server1, QLineEdit* server2, QCheckBox* copy1, QCheckBox* copy2, QComboBox* expiry);
    bool ShowValue(QWidget* control, const SettingValues& values, int showFlag) override;
    bool RestoreDefault() override { return RestoreAll(); }
    bool Apply() override { return ApplyAll(); }
    bool OnOK() override { return OkAll(); }
    bool OnCancel() override { return CancelAll(); }

    CKnobwerkData m_days;
    CKnobwerkData m_server1;
    CKnobwerkData m_server2;
    CKnobwerkData m_copy1;
    CKnobwerkData m_copy2;

private:
    bool SaveCopyFlag(SettingValues& values, const QString& key, int CDCBaseOutFrame::*member);
    QComboBox* m_pExpiry = nullptr;
};

class CMediaCopy : public CKnobwerkPage {
    Q_OBJECT
public:
    // The expiry entries: days and their texts (Chinese for the languages 0 and 1, else English).
    struct Expiry {
        int days;
        const char* chinese;
        const char* english;
    };
    static const std::array<Expiry, 10> kExpiries;
    // The text of a number of days that is none of the ten.
    static QString OtherExpiryText(int days, int language);

    CMediaCopy(CDCBaseOutFrame* frame, KnobwerkNotifySink sink, QWidget* parent = nullptr);
    ~CMediaCopy() override;

    void RestorePage() override;
    void ApplyPage() override;
    int OkPage() override;
    void CancelPage() override;
    CKnobwerkUI* GetModel() const override { return m_pModel.get(); }
    CKnobwerkUiMediaCopy* GetCopyModel() const { return m_pModel.get(); }

    void FillExpiryList();

    QLineEdit* m_pServer1 = nullptr;  // 5260
    QLineEdit* m_pServer2 = nullptr;  // 5261
    QCheckBox* m_pCopy1 = nullptr;    // 5262
    QCheckBox* m_pCopy2 = nullptr;    // 5263
    QComboBox* m_pExpiry = nullptr;   // 5265

private:
    QString Text(unsigned int id) const;
    std::unique_ptr<CKnobwerkUiMediaCopy> m_pModel;
};
