/*
 * Builds the page for copying media to two servers, with an address and a copy switch for each and
 * the number of days after which copies expire, along with the model that loads, checks and saves
 * these values. Edits in the widgets go to the model through OnEdited, and the page's restore,
 * apply, OK and cancel calls are handed on to it. The constructor's order matters: the expiry list
 * is filled first, then the model gets its frame, then Init runs, and the widget signals are
 * connected last.
 */
#include "Knobwerk/pages/CMediaCopy.h"

#include "Knobwerk/binding/CKnobwerkCfg.h"
#include "Knobwerk/binding/KnobwerkNotify.h"
#include "Knobwerk/helpers/PageHelpers.h"
#include "binding/KnobwerkLog.h"

#include "Corestead/frame/CDCBaseOutFrame.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>

using playout::SettingValue;
using playout::SettingValues;
using playout::knobwerk::Logger;

// The number is what gets stored and what ShowValue searches for; the two texts are for display
// only and can change without touching saved settings.
const std::array<CMediaCopy::Expiry, 10> CMediaCopy::kExpiries{{{1, "一天", "one day"},
                                                                 {3, "三天", "Three days"},
                                                                 {5, "五天", "Five days"},
                                                                 {10, "十天", "Ten days"},
                                                                 {15, "十五天", "Fifteen days"},
                                                                 {20, "二十天", "Twenty days"},
                                                                 {30, "三十天", "Thirty days"},
                                                                 {40, "四十天", "Forty days"},
                                                                 {50, "五十天", "Fifty days"},
                                                                 {60, "六十天", "Sixty days"}}};

namespace {

// Without a frame the answer is 0, which both users of this value treat as Chinese.
int Language(CDCBaseOutFrame* frame)
{
    if (frame == nullptr)
        return 0;
    std::lock_guard lock(frame->m_csConfig);
    return frame->m_nLanguage;
}

QString Label(CDCBaseOutFrame* frame, unsigned int id)
{
    QString text = frame != nullptr ? frame->LoadStringW(id) : QString();
    // Interface labels can end in a colon, ASCII or full-width, which does not belong in a
    // setting's name or a message.
    while (text.endsWith(u':') || text.endsWith(QChar(0xFF1A)))
        text.chop(1);
    return text;
}

}  // namespace

// Names a day count that kExpiries does not list: 7 becomes "7天" for languages 0 and 1, and "7
// days" otherwise.
QString CMediaCopy::OtherExpiryText(int days, int language)
{
    return (language == 0 || language == 1) ? QString::number(days) + QString::fromUtf8("天")
                                            : QStringLiteral("%1 days").arg(days);
}

void CKnobwerkUiMediaCopy::Init(QLineEdit* server1, QLineEdit* server2, QCheckBox* copy1, QCheckBox* copy2,
                                QComboBox* expiry)
{
    m_pExpiry = expiry;
    // Holds a copy of the frame pointer, so SetFrame must come before Init. An empty result
    // accepts the address; otherwise the message text is returned.
    auto addressCheck = [frame = m_pFrame](const SettingValues& v) {
        return !v.empty() && playout::IsPeerAddress(v.front().ToText()) ? QString() : Label(frame, 19034);
    };
    m_server1.SetName(Label(m_pFrame, 19026));
    m_server1.SetCheck(addressCheck);
    m_server2.SetName(Label(m_pFrame, 19027));
    m_server2.SetCheck(addressCheck);

    // The day count is an I4 value in the default, in the loader and in the page's edit handler;
    // keep the three alike.
    m_days.Init(
        this, expiry, {SettingValue::I4(1)},
        [](SettingValues& out) {
            out = {SettingValue::I4(static_cast<std::int32_t>(g_KnobwerkCfg.GetLongValue("DupliqOutdateDaysNumber")))};
            return true;
        },
        [](SettingValues& v) {
            if (v.empty())
                return false;
            // No restart mark here: the notify step below hands the new number to the running
            // program.
            g_KnobwerkCfg.SetLongValue("DupliqOutdateDaysNumber", v.front().ToInt());
            return true;
        },
        [this](SettingValues& v, int reason) {
            if (v.empty())
                return false;
            // Loading and Cancel leave the frame's number alone; it changes when the operator
            // applies or confirms.
            if ((reason == KNOBWERK_REASON_APPLY || reason == KNOBWERK_REASON_OK) && m_pFrame != nullptr) {
                std::lock_guard lock(m_pFrame->m_csConfig);
                m_pFrame->m_nDupliqOutdateDays = v.front().ToInt();
            }
            return true;
        },
        0);
    // Builds a loader for one key. The loader keeps the bare pointer, so the key must outlive it,
    // as the string literals passed below do.
    auto text = [](const char* key) {
        return [key](SettingValues& out) {
            out = {SettingValue::Text(g_KnobwerkCfg.GetStringValue(QString::fromLatin1(key)))};
            return true;
        };
    };
    // The saver counterpart. An address change marks a restart, and nothing here passes it to the
    // frame.
    auto saveText = [](const char* key) {
        return [key](SettingValues& v) {
            if (v.empty())
                return false;
            g_bNeedRestart = true;
            g_KnobwerkCfg.SetStringValue(QString::fromLatin1(key), v.front().ToText());
            return true;
        };
    };
    // CKnobwerkUiSystem has rows for the same two address keys, so both pages edit the same stored
    // values.
    m_server1.Init(this, server1, {SettingValue::Text("127.0.0.1")}, text("PlayServer1Ip"), saveText("PlayServer1Ip"), {}, 0);
    m_server2.Init(this, server2, {SettingValue::Text("127.0.0.1")}, text("PlayServer2Ip"), saveText("PlayServer2Ip"), {}, 0);
    // Only the page's values: opening the dialog leaves the host's copy flags as they are. A missing
    // key shows what the program does without it (no copy).
    auto flag = [](const char* key) {
        return [key](SettingValues& out) {
            const QString k = QString::fromLatin1(key);
            out = {SettingValue::Int(g_KnobwerkCfg.HasKey(k) ? static_cast<std::int32_t>(g_KnobwerkCfg.GetLongValue(k)) : 0)};
            return true;
        };
    };
    // The default is 1 while a missing key loads as 0: restoring defaults turns copying on, but a
    // page without the key opens with it off.
    m_copy1.Init(this, copy1, {SettingValue::Int(1)}, flag("IfCopyToServer1"),
                 [this](SettingValues& v) { return SaveCopyFlag(v, "IfCopyToServer1", &CDCBaseOutFrame::m_bIfCopyToServer1); },
                 {}, 1);
    m_copy2.Init(this, copy2, {SettingValue::Int(1)}, flag("IfCopyToServer2"),
                 [this](SettingValues& v) { return SaveCopyFlag(v, "IfCopyToServer2", &CDCBaseOutFrame::m_bIfCopyToServer2); },
                 {}, 1);
}

// The configuration gets the number as given, while the frame member is reduced to 0 or 1: 2
// becomes 1, and -1 becomes 0.
bool CKnobwerkUiMediaCopy::SaveCopyFlag(SettingValues& values, const QString& key, int CDCBaseOutFrame::*member)
{
    if (values.empty())
        return false;
    // Set even though the frame member is updated below as well.
    g_bNeedRestart = true;
    const int value = values.front().ToInt();
    g_KnobwerkCfg.SetLongValue(key, value);
    if (m_pFrame != nullptr) {
        std::lock_guard lock(m_pFrame->m_csConfig);
        (*m_pFrame).*member = value >= 1 ? 1 : 0;
    }
    return true;
}

// The expiry list is handled here because its choices are matched by day count; the other controls
// go to the base class.
bool CKnobwerkUiMediaCopy::ShowValue(QWidget* control, const SettingValues& values, int showFlag)
{
    if (control != nullptr && control == m_pExpiry) {
        if (values.empty())
            return true;
        const int days = values.front().ToInt();
        // Searches the item data, not the text, so the result does not depend on the interface
        // language.
        int index = m_pExpiry->findData(days);
        if (index < 0) {
            // Show the value the setting holds, not one it does not.
            LOG4CPLUS_WARN(Logger(), "settings: copied files expire after " << days
                                                                            << " days, which is none of the listed choices");
            // With the ten listed choices and a stored 7, the new entry lands at index 10. The
            // next search for 7 finds it, so it is not added again.
            m_pExpiry->addItem(CMediaCopy::OtherExpiryText(days, Language(m_pFrame)), days);
            index = m_pExpiry->count() - 1;
        }
        m_pExpiry->setCurrentIndex(index);
        return true;
    }
    // The base class result is dropped, so this method reports true for every control.
    CKnobwerkUI::ShowValue(control, values, showFlag);
    return true;
}

CMediaCopy::CMediaCopy(CDCBaseOutFrame* frame, KnobwerkNotifySink sink, QWidget* parent)
    : CKnobwerkPage(frame, sink, parent)
{
    auto* group = new QGroupBox(Text(19092), this);
    group->setObjectName(QStringLiteral("5266"));
    m_pServer1 = new QLineEdit(group);
    m_pServer1->setObjectName(QStringLiteral("5260"));
    m_pServer2 = new QLineEdit(group);
    m_pServer2->setObjectName(QStringLiteral("5261"));
    m_pCopy1 = new QCheckBox(Text(19093), group);
    m_pCopy1->setObjectName(QStringLiteral("5262"));
    m_pCopy2 = new QCheckBox(Text(19093), group);
    m_pCopy2->setObjectName(QStringLiteral("5263"));
    m_pExpiry = new QComboBox(this);
    m_pExpiry->setObjectName(QStringLiteral("5265"));
    auto* grid = new QGridLayout(group);
    grid->addWidget(new QLabel(Text(19026), group), 0, 0);
    grid->addWidget(m_pServer1, 0, 1);
    grid->addWidget(m_pCopy1, 0, 2);
    grid->addWidget(new QLabel(Text(19027), group), 1, 0);
    grid->addWidget(m_pServer2, 1, 1);
    grid->addWidget(m_pCopy2, 1, 2);
    auto* layout = new QGridLayout(this);
    layout->addWidget(group, 0, 0, 1, 3);
    layout->addWidget(new QLabel(Text(19094), this), 1, 0);
    layout->addWidget(m_pExpiry, 1, 1);
    // The spare width and height go to column 2 and the empty row 2, which keeps the expiry list
    // small and at the top.
    layout->setColumnStretch(2, 1);
    layout->setRowStretch(2, 1);

    // Must come before the model shows a value; with an empty list, even a listed day count would
    // be added as an unlisted one with a warning.
    FillExpiryList();
    m_pModel = std::make_unique<CKnobwerkUiMediaCopy>(this, sink);
    // Init copies the frame pointer into its address checks and reads the setting names through
    // it, so this cannot move below it.
    m_pModel->SetFrame(frame);
    m_pModel->Init(m_pServer1, m_pServer2, m_pCopy1, m_pCopy2, m_pExpiry);

    // Connected after Init, so nothing Init does to the widgets comes back as an edit. clicked and
    // activated report user actions only.
    connect(m_pCopy1, &QCheckBox::clicked, this,
            [this](bool on) { m_pModel->OnEdited(&m_pModel->m_copy1, {SettingValue::Int(on ? 1 : 0)}); });
    connect(m_pCopy2, &QCheckBox::clicked, this,
            [this](bool on) { m_pModel->OnEdited(&m_pModel->m_copy2, {SettingValue::Int(on ? 1 : 0)}); });
    connect(m_pExpiry, &QComboBox::activated, this, [this](int index) {
        // The day count comes from the item data, so an entry added by ShowValue works like the
        // listed ones.
        m_pModel->OnEdited(&m_pModel->m_days, {SettingValue::I4(m_pExpiry->itemData(index).toInt())});
    });
    // Unlike the signals above, textChanged also fires when code sets the text, so a value shown
    // later by the model passes through OnEdited too.
    connect(m_pServer1, &QLineEdit::textChanged, this,
            [this](const QString& t) { m_pModel->OnEdited(&m_pModel->m_server1, {SettingValue::Text(t)}); });
    connect(m_pServer2, &QLineEdit::textChanged, this,
            [this](const QString& t) { m_pModel->OnEdited(&m_pModel->m_server2, {SettingValue::Text(t)}); });
}

CMediaCopy::~CMediaCopy() = default;

// Captions keep their colon here, unlike the names made by Label. Without a frame they are blank.
QString CMediaCopy::Text(unsigned int id) const
{
    return m_pFrame != nullptr ? m_pFrame->LoadStringW(id) : QString();
}

// Each item carries its day count as data, which ShowValue and the activated handler depend on.
// Clearing also removes an entry that ShowValue added.
void CMediaCopy::FillExpiryList()
{
    const int language = Language(m_pFrame);
    const bool chinese = language == 0 || language == 1;
    m_pExpiry->clear();
    for (const Expiry& e : kExpiries)
        m_pExpiry->addItem(QString::fromUtf8(chinese ? e.chinese : e.english), e.days);
}

void CMediaCopy::RestorePage()
{
    m_pModel->RestoreDefault();
    // Restored defaults are treated as an edit, so the operator gets Apply enabled to store them.
    PostNotify(KNOBWERK_NOTIFY_ENABLE_APPLY, 0);
}

void CMediaCopy::ApplyPage()
{
    m_pModel->Apply();
    // Posted after the model has applied its values, whether or not it accepted all of them.
    PostNotify(KNOBWERK_NOTIFY_DISABLE_APPLY, 0);
}

// Returns 0 whatever the model reports.
int CMediaCopy::OkPage()
{
    m_pModel->OnOK();
    return 0;
}

void CMediaCopy::CancelPage()
{
    m_pModel->OnCancel();
}
