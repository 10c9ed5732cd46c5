/*
 * Lets the operator pick one card, video and audio combination from a single combo box, for
 * playout and for capture. The choice travels as one text, "card$video$audio": Load joins it from
 * three configuration keys, Notify fills the list from the card's channel table and selects the
 * matching entry, and Save splits the text again, writes the keys and then updates the host frame.
 * The two variants differ in their kKind constants and in WriteHostMembers. The frame has to be
 * set before Init, which takes the setting's name from it.
 */
#include "Knobwerk/pages/CKnobwerkUiChannel.h"

#include "Knobwerk/binding/CKnobwerkCfg.h"
#include "Knobwerk/binding/KnobwerkNotify.h"
#include "Knobwerk/helpers/PageHelpers.h"

#include "Corestead/frame/CDCBaseOutFrame.h"

#include <QComboBox>
#include <QStringList>

using playout::SettingValue;
using playout::SettingValues;

// The default "0$3$2" splits into card 0, video channel 3 and audio channel 2.
const ChannelPageKind CKnobwerkUiPlay::kKind{5,       2, 3, "0$3$2", "PlayoutCardNumber1", "PlayoutVideoChannel1",
                                             "PlayoutAudioChannel1", 19040, 19032};
// The default "0$1$0" splits into card 0, video channel 1 and audio channel 0.
const ChannelPageKind CKnobwerkUiCapture::kKind{4,       0, 1, "0$1$0", "CaptureCardNumber1", "CaptureVideoChannel1",
                                                "CaptureAudioChannel1", 19042, 19033};

namespace {

// Reads the first value and leaves card, video and audio untouched when it returns false, so
// callers preset them.
bool SplitChoice(const SettingValues& values, int& card, int& video, int& audio)
{
    if (values.empty())
        return false;
    const QStringList fields = values.front().ToText().split(u'$');
    // Fields after the third are ignored; fewer than three make the whole text invalid.
    if (fields.size() < 3)
        return false;
    card = playout::TextToInt(fields[0]);
    video = playout::TextToInt(fields[1]);
    audio = playout::TextToInt(fields[2]);
    return true;
}

// Inverse of SplitChoice; both must keep the same field order and separator.
QString ChoiceText(int card, int video, int audio)
{
    return QStringLiteral("%1$%2$%3").arg(card).arg(video).arg(audio);
}

}  // namespace

CKnobwerkUiChannel::CKnobwerkUiChannel(QWidget* pageWindow, KnobwerkNotifySink sink, const ChannelPageKind& kind)
    : CKnobwerkUI(pageWindow, std::move(sink)), m_kind(kind)
{
}

// Points into the frame's own card object, so the caller does not own it. Null without a frame.
const CNVCard* CKnobwerkUiChannel::HostCard() const
{
    return m_pFrame != nullptr ? &m_pFrame->m_card : nullptr;
}

void CKnobwerkUiChannel::Init(QComboBox* list)
{
    m_pList = list;
    // Both the ASCII and the full-width colon (0xFF1A) are removed wherever they stand in the
    // label.
    m_channel.SetName(m_pFrame != nullptr ? m_pFrame->LoadStringW(m_kind.labelText).remove(u':').remove(QChar(0xFF1A))
                                          : QString());
    // An empty result means no objection. A text that cannot be split also gives no objection
    // here; Save turns it down later.
    m_channel.SetCheck([this](const SettingValues& values) {
        int card = -1, video = -1, audio = -1;
        // The card number is not tested: 0, -1, 2 brings up the message because of the video
        // channel, while -1, 3, 2 does not.
        if (!SplitChoice(values, card, video, audio) || (video >= 0 && audio >= 0))
            return QString();
        // The program could not open this channel at its next start.
        const QString entry = m_pList != nullptr ? m_pList->currentText() : values.front().ToText();
        return (m_pFrame != nullptr ? m_pFrame->LoadStringW(m_kind.missingText) : QString()) + QStringLiteral(" ") + entry;
    });
    m_channel.Init(
        this, list, {SettingValue::Text(QString::fromLatin1(m_kind.defaultValue))},
        [this](SettingValues& out) { return Load(out); }, [this](SettingValues& v) { return Save(v); },
        [this](SettingValues& v, int reason) { return Notify(v, reason); }, 0);
}

// The entry is parsed twice, once for the video and once for the audio channel. Both passes get
// the same card variable, so the audio pass comes last for it. A number the parser does not set
// reads as 0.
void CKnobwerkUiChannel::ParseEntry(const QString& text, int& card, int& video, int& audio) const
{
    card = 0;
    video = 0;
    audio = 0;
    ParseChannelEntry(HostCard(), m_kind.videoKind, &card, &video, text);
    ParseChannelEntry(HostCard(), m_kind.audioKind, &card, &audio, text);
}

// Compares the parsed numbers instead of the entry text, so the wording of an entry does not
// matter. The first match wins; without a match the current selection stays.
bool CKnobwerkUiChannel::SelectChannelEntry(int card, int video, int audio, QComboBox* list)
{
    for (int i = 0; i < list->count(); ++i) {
        int c = 0, v = 0, a = 0;
        ParseEntry(list->itemText(i), c, v, a);
        if (c == card && v == video && a == audio) {
            list->setCurrentIndex(i);
            return true;
        }
    }
    return false;
}

bool CKnobwerkUiChannel::ShowValue(QWidget* control, const SettingValues& values, int showFlag)
{
    if (control != nullptr && control == m_pList) {
        // With no entries there is nothing to select yet; Notify selects the stored choice once it
        // has filled the list.
        if (values.empty() || m_pList->count() == 0)
            return false;
        int card = 0, video = 0, audio = 0;
        if (SplitChoice(values, card, video, audio))
            SelectChannelEntry(card, video, audio, m_pList);
        // True even when no entry matched: the value was handled here and must not go on to the
        // base class.
        return true;
    }
    return CKnobwerkUI::ShowValue(control, values, showFlag);
}

bool CKnobwerkUiChannel::Load(SettingValues& out)
{
    // Only the page's own value: opening the dialog leaves the running program as it is.
    const int card = static_cast<int>(g_KnobwerkCfg.GetLongValue(QString::fromLatin1(m_kind.cardKey)));
    const int video = static_cast<int>(g_KnobwerkCfg.GetLongValue(QString::fromLatin1(m_kind.videoKey)));
    const int audio = static_cast<int>(g_KnobwerkCfg.GetLongValue(QString::fromLatin1(m_kind.audioKey)));
    // Stored numbers 0, 3 and 2 become "0$3$2". The same value stays in m_loaded.
    m_loaded = SettingValue::Text(ChoiceText(card, video, audio));
    out = {m_loaded};
    return true;
}

// Does its work for the INIT reason alone; for other reasons it reports success and leaves the
// list as it is.
bool CKnobwerkUiChannel::Notify(SettingValues& values, int reason)
{
    if (reason != KNOBWERK_REASON_INIT || m_pList == nullptr)
        return true;
    const CNVCard* card = HostCard();
    // The result is tested for null only; the entries come from the copy fetched below.
    const tagCardChannelGrpInfo* table = card != nullptr ? card->InitLstEx(m_kind.listKind) : nullptr;
    if (table == nullptr)
        return false;
    // Zeroed first, so a table that is not filled in has count 0 and ends in the false return
    // below.
    tagCardChannelGrpInfo copy{};
    card->GetChannelTable(m_kind.listKind == 5 ? 2 : 0, copy);
    m_pList->clear();
    // Keeps the loop inside channels[]: a count of -1 becomes 0, and one above kMaxChannels is cut
    // to kMaxChannels.
    const int count = std::min(std::max(copy.count, 0), tagCardChannelGrpInfo::kMaxChannels);
    if (count == 0)
        return false;
    for (int i = 0; i < count; ++i) {
        // Skipped entries make list positions differ from channel positions, which is why choices
        // are matched by parsed numbers and not by index.
        if (copy.channels[i].reserved == 0)
            m_pList->addItem(playout::ChannelEntryText(copy.channels[i]));
    }
    m_pList->setCurrentIndex(-1);  // no choice shown unless the stored one is listed
    int c = 0, v = 0, a = 0;
    if (m_pList->count() > 0 && SplitChoice(values, c, v, a))
        SelectChannelEntry(c, v, a, m_pList);
    return true;
}

// A text that cannot be split changes neither the configuration nor the host, and does not ask for
// a restart.
bool CKnobwerkUiChannel::Save(SettingValues& values)
{
    int card = 0, video = 0, audio = 0;
    if (!SplitChoice(values, card, video, audio))
        return false;
    g_bNeedRestart = true;
    g_KnobwerkCfg.SetLongValue(QString::fromLatin1(m_kind.cardKey), card);
    g_KnobwerkCfg.SetLongValue(QString::fromLatin1(m_kind.videoKey), video);
    g_KnobwerkCfg.SetLongValue(QString::fromLatin1(m_kind.audioKey), audio);
    WriteHostMembers(card, video, audio);
    return true;
}

void CKnobwerkUiPlay::WriteHostMembers(int card, int video, int audio)
{
    if (m_pFrame == nullptr)
        return;
    // One lock covers all three members, so a reader holding m_csConfig cannot see the new card
    // with the old channels.
    std::lock_guard lock(m_pFrame->m_csConfig);
    m_pFrame->m_nPlayoutCardNumber = card;
    m_pFrame->m_nPlayoutVideoChannel = video;
    m_pFrame->m_nPlayoutAudioChannel = audio;
}

void CKnobwerkUiCapture::WriteHostMembers(int card, int video, int audio)
{
    if (m_pFrame == nullptr)
        return;
    // The "...1" keys fill the first capture entry; the current record follows it when it is the one
    // in use.
    std::lock_guard lock(m_pFrame->m_csConfig);
    CaptureChannel& entry = m_pFrame->m_captureChannels[0];
    entry.cardNumber = card;
    entry.videoChannel = video;
    entry.audioChannel = audio;
    // m_curCapture is a copy of the entry, so writing the array alone would leave it with the old
    // channels.
    if (m_pFrame->m_nCaptureChannelNumber == 0)
        m_pFrame->m_curCapture = entry;
}
