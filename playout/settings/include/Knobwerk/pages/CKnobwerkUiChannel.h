#pragma once
// The model shared by the playout channel and capture channel pages: one setting, "card$video$audio"
// (card index, video and audio channel sequence numbers), shown as a list of the card's channels
// ("<card>-<model>-V<n>-A<n>"). The list is filled when the page opens from the card tables the dialog
// rebuilt; a pick is parsed back into the three numbers. Opening the page changes nothing in the
// running program; OK saves the three keys, writes the host's members under m_csConfig and raises the
// restart notice. A changed choice whose video or audio channel has no table entry is refused.
//
// Threads: the GUI thread of the settings dialog.
#include "Knobwerk/binding/CKnobwerkUI.h"

class QComboBox;

struct ChannelPageKind {
    int listKind;        // InitLstEx kind of the listed table: 5 outputs, 4 inputs
    int videoKind;       // table kinds the numbers are looked up in
    int audioKind;
    const char* defaultValue;
    const char* cardKey;
    const char* videoKey;
    const char* audioKey;
    unsigned int missingText;  // "no such output/input"
    unsigned int labelText;
};

class CKnobwerkUiChannel : public CKnobwerkUI {
public:
    CKnobwerkUiChannel(QWidget* pageWindow, KnobwerkNotifySink sink, const ChannelPageKind& kind);

    void Init(QComboBox* list);
    bool ShowValue(QWidget* control, const SettingValues& values, int showFlag) override;
    bool RestoreDefault() override { return RestoreAll(); }
    bool Apply() override { return ApplyAll(); }
    bool OnOK() override { return OkAll(); }
    bool OnCancel() override { return CancelAll(); }

    CKnobwerkData* GetChannelSetting() { return &m_channel; }
    const ChannelPageKind& GetKind() const { return m_kind; }
    // Selects the first entry that parses to these numbers; the selection stays when none does.
    bool SelectChannelEntry(int card, int video, int audio, QComboBox* list);
    // The numbers of an entry text: card index, video and audio sequence numbers (-1 when missing).
    void ParseEntry(const QString& text, int& card, int& video, int& audio) const;

protected:
    // The host's members for the choice (under m_csConfig).
    virtual void WriteHostMembers(int card, int video, int audio) = 0;

private:
    bool Load(SettingValues& out);
    bool Save(SettingValues& values);
    bool Notify(SettingValues& values, int reason);
    const CNVCard* HostCard() const;

    ChannelPageKind m_kind;
    SettingValue m_loaded;  // the text loaded from the file
    CKnobwerkData m_channel;
    QComboBox* m_pList = nullptr;
};

// The playout channel: an output of a card ("PlayoutCardNumber1", ...).
class CKnobwerkUiPlay : public CKnobwerkUiChannel {
public:
    static const ChannelPageKind kKind;
    CKnobwerkUiPlay(QWidget* pageWindow, KnobwerkNotifySink sink) : CKnobwerkUiChannel(pageWindow, std::move(sink), kKind) {}

protected:
    void WriteHostMembers(int card, int video, int audio) override;
};

// The capture channel: an input of a card ("CaptureCardNumber1", ...), the host's capture entry 0.
class CKnobwerkUiCapture : public CKnobwerkUiChannel {
public:
    static const ChannelPageKind kKind;
    CKnobwerkUiCapture(QWidget* pageWindow, KnobwerkNotifySink sink) : CKnobwerkUiChannel(pageWindow, std::move(sink), kKind) {}

protected:
    void WriteHostMembers(int card, int video, int audio) override;
};
