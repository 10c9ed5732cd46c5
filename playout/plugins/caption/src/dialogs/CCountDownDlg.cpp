/*
 * Runs the countdown page: settings fill the controls, and Apply reads them back, passes them to
 * m_layer and then commits the tracked state. Nothing typed or clicked reaches the layer before
 * Apply, while SetSettings gives it the loaded values as already committed. The layer may refuse
 * the content, in which case the page shows a message and stays as it was. UpdateCountDown is a
 * second way in that goes straight to the layer and leaves the controls alone. The layer also
 * receives the function that asks the playlist for its countdown value.
 */
#include "Capsway/dialogs/CCountDownDlg.h"

#include "Capsway/controls/CBCGPClrBtnEx.h"
#include "Capsway/controls/CBCGPCmbBoxEx.h"
#include "Capsway/controls/CBCGPEditEx.h"
#include "Capsway/controls/CBCGPFontCmbEx.h"
#include "Capsway/dialogs/TrackedApply.h"
#include "ClockDlgExchange.h"
#include "Corestead/frame/CDCBaseOutFrame.h"
#include "Corestead/frame/MessageBox.h"
#include "Corestead/playlist/PlayoutMessages.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>

using capsway::ApplyToButton;

namespace {
// The settings hold the list index, one less than the size shown: index 0 is "1" and index 149 is
// "150". An edge width equals its index.
constexpr int kSizeCount = 150;      // "1" .. "150"
constexpr int kEdgeWidthCount = 11;  // "0" .. "10"
// Text id of the message shown when the layer rejects the content.
constexpr unsigned int kContentNeedsStar = 16074;
}  // namespace

// The answer starts at 0, so a message that nobody fills in reads as 0.
int CCountDownDlg::AskPlaylist(CDCBaseOutFrame& frame)
{
    // Synchronous on the GUI thread: the playlist answers from copies taken under its own short
    // list locks, which its workers never hold while they wait for this thread (they only post to
    // it), so the question cannot deadlock against a worker.
    int answer = 0;
    frame.SendMsg(QStringLiteral("Cuefolio.dll"), CAPSWAY_GET_COUNTDOWN, reinterpret_cast<long>(&answer), 0);
    return answer;
}

// The functions keep a reference to frame, so it must outlive both the dialog and the layer, which
// receives the playlist question.
CCountDownDlg::Host CCountDownDlg::HostOf(CDCBaseOutFrame& frame)
{
    return Host{
        [&frame](unsigned int id) { return frame.LoadStringW(id); },
        [&frame](const QString& text) { frame.WriteTheNotifyinfo(text); },
        [&frame](const QString& caption, const QString& text) { frame.OnMessageBox(caption, text, MB_OK); },
        [&frame] { return AskPlaylist(frame); },
    };
}

// The layer takes askPlaylist from host before host is moved into m_host. Members are initialised
// in the order of their declaration, so m_layer must be declared before m_host; otherwise it would
// read a host that has already been emptied.
CCountDownDlg::CCountDownDlg(ICgRenderLink& link, capsway::LayerSettingsIo& settings, Host host, QWidget* parent)
    : QWidget(parent), m_layer(link, settings, host.askPlaylist), m_host(std::move(host))
{
    setObjectName(QStringLiteral("CCountDownDlg"));
    BuildControls();

    // The controls must exist by now, because the lambdas below copy their pointers. Show and
    // format are tracked as flags, since check boxes and radio buttons here do no comparing of
    // their own.
    m_tracker.Track(m_show);
    m_tracker.Track(m_format);
    for (CBCGPEditEx* edit : {m_x, m_y, m_textAlpha, m_edgeAlpha, m_content, m_seconds})
        m_tracker.Track([edit] { return edit->IsChanged(); }, [edit] { edit->CommitValue(); });
    m_tracker.Track([this] { return m_font->IsChanged(); }, [this] { m_font->CommitValue(); });
    for (CBCGPCmbBoxEx* combo : {m_size, m_edgeWidth})
        m_tracker.Track([combo] { return combo->IsChanged(); }, [combo] { combo->CommitValue(); });
    for (CBCGPClrBtnEx* button : {m_textColour, m_edgeColour})
        m_tracker.Track([button] { return button->IsChanged(); }, [button] { button->CommitValue(); });

    // The argument is m_held itself, which SetSettings must therefore not change until it has read
    // the last field of values.
    SetSettings(m_held);
}

CCountDownDlg::~CCountDownDlg() = default;

void CCountDownDlg::BuildControls()
{
    auto* grid = new QGridLayout(this);
    m_showBox = new QCheckBox(QStringLiteral("是否显示倒计时"), this);
    m_showBox->setObjectName(QStringLiteral("show"));
    grid->addWidget(m_showBox, 0, 0, 1, 4);

    // The order of these texts must match both the layout below and labelIds in SetLangTexts.
    const char* labelTexts[12] = {"显示位置：", "字         体:", "字号:", "文字颜色:", "透明度:",
                                  "字边颜色:",  "透明度:",       "边宽:", "时码格式:", "倒计时显示内容：",
                                  "（*秒计入广告倒计时 ，*代表数字）", "手动倒计时："};
    for (int i = 0; i < 12; ++i)
        m_labels[i] = new QLabel(QString::fromUtf8(labelTexts[i]), this);

    m_x = new CBCGPEditEx(this);
    m_x->setObjectName(QStringLiteral("x"));
    m_y = new CBCGPEditEx(this);
    m_y->setObjectName(QStringLiteral("y"));
    auto* position = new QHBoxLayout;
    position->addWidget(new QLabel(QStringLiteral("X"), this));
    position->addWidget(m_x);
    position->addWidget(new QLabel(QStringLiteral("Y"), this));
    position->addWidget(m_y);
    grid->addWidget(m_labels[0], 1, 0);
    grid->addLayout(position, 1, 1, 1, 3);

    m_font = new CBCGPFontCmbEx(this);
    m_font->setObjectName(QStringLiteral("font"));
    m_size = new CBCGPCmbBoxEx(this);
    m_size->setObjectName(QStringLiteral("size"));
    for (int i = 1; i <= kSizeCount; ++i)
        m_size->addItem(QString::number(i));
    grid->addWidget(m_labels[1], 2, 0);
    grid->addWidget(m_font, 2, 1);
    grid->addWidget(m_labels[2], 2, 2);
    grid->addWidget(m_size, 2, 3);

    m_textColour = new CBCGPClrBtnEx(this);
    m_textColour->setObjectName(QStringLiteral("textColour"));
    m_textAlpha = new CBCGPEditEx(this);
    m_textAlpha->setObjectName(QStringLiteral("textAlpha"));
    grid->addWidget(m_labels[3], 3, 0);
    grid->addWidget(m_textColour, 3, 1);
    grid->addWidget(m_labels[4], 3, 2);
    grid->addWidget(m_textAlpha, 3, 3);

    m_edgeColour = new CBCGPClrBtnEx(this);
    m_edgeColour->setObjectName(QStringLiteral("edgeColour"));
    m_edgeAlpha = new CBCGPEditEx(this);
    m_edgeAlpha->setObjectName(QStringLiteral("edgeAlpha"));
    grid->addWidget(m_labels[5], 4, 0);
    grid->addWidget(m_edgeColour, 4, 1);
    grid->addWidget(m_labels[6], 4, 2);
    grid->addWidget(m_edgeAlpha, 4, 3);

    m_edgeWidth = new CBCGPCmbBoxEx(this);
    m_edgeWidth->setObjectName(QStringLiteral("edgeWidth"));
    for (int i = 0; i < kEdgeWidthCount; ++i)
        m_edgeWidth->addItem(QString::number(i));
    grid->addWidget(m_labels[7], 5, 0);
    grid->addWidget(m_edgeWidth, 5, 1);

    m_minSec = new QRadioButton(QStringLiteral("分:秒"), this);
    m_minSec->setObjectName(QStringLiteral("minSec"));
    m_sec = new QRadioButton(QStringLiteral("秒"), this);
    m_sec->setObjectName(QStringLiteral("sec"));
    auto* formats = new QHBoxLayout;
    formats->addWidget(m_minSec);
    formats->addWidget(m_sec);
    grid->addWidget(m_labels[8], 6, 0);
    grid->addLayout(formats, 6, 1, 1, 3);

    m_content = new CBCGPEditEx(this);
    m_content->setObjectName(QStringLiteral("content"));
    grid->addWidget(m_labels[9], 7, 0);
    grid->addWidget(m_content, 7, 1, 1, 3);
    // This label is a hint about the content and belongs to no control, so it spans all four
    // columns.
    grid->addWidget(m_labels[10], 8, 0, 1, 4);

    m_seconds = new CBCGPEditEx(this);
    m_seconds->setObjectName(QStringLiteral("seconds"));
    grid->addWidget(m_labels[11], 9, 0);
    grid->addWidget(m_seconds, 9, 1);

    m_apply = new QPushButton(QStringLiteral("应用"), this);
    m_apply->setObjectName(QStringLiteral("apply"));
    grid->addWidget(m_apply, 10, 3);
    // Row 11 is empty and takes the spare height, which keeps the rows above it together.
    grid->setRowStretch(11, 1);

    // The connections come after the lists are filled, so adding items raises no notice. clicked
    // ignores changes made from code, which lets SetShow and SetTimeFormat move the buttons
    // without these handlers.
    connect(m_showBox, &QCheckBox::clicked, this, [this] { OnShowClicked(); });
    // Minutes and seconds is stored as 1 and seconds alone as 0; SetTimeFormat relies on the same
    // two numbers.
    connect(m_minSec, &QRadioButton::clicked, this, [this] { OnFormatClicked(1); });
    connect(m_sec, &QRadioButton::clicked, this, [this] { OnFormatClicked(0); });
    connect(m_apply, &QPushButton::clicked, this, [this] { UpdateLogo(); });
    for (CBCGPEditEx* edit : {m_x, m_y, m_textAlpha, m_edgeAlpha, m_content, m_seconds})
        connect(edit, &CBCGPEditEx::EditChanged, this, [this](int differs, int) { OnNotice(differs); });
    for (CBCGPCmbBoxEx* combo : {m_size, m_edgeWidth})
        connect(combo, &CBCGPCmbBoxEx::ComboChanged, this, [this](int differs, int) { OnNotice(differs); });
    connect(m_font, &CBCGPFontCmbEx::FontChanged, this, [this](int differs, int) { OnNotice(differs); });
    for (CBCGPClrBtnEx* button : {m_textColour, m_edgeColour})
        connect(button, &CBCGPClrBtnEx::ColorChanged, this, [this](int differs, int) { OnNotice(differs); });
}

// Fills the controls, then reads them back, so that the page and the layer both start from what is
// really selected.
void CCountDownDlg::SetSettings(const capsway::CountDownSettings& values)
{
    m_held = values;
    SetShow(values.show);
    SetTimeFormat(values.timeFormat);
    m_x->setText(QString::number(values.x));
    m_y->setText(QString::number(values.y));
    // A stored font index that cannot be selected, for instance one from a machine with more
    // fonts, falls back to a face chosen by name.
    if (!capsway::dialog_exchange::SelectFontIndex(*m_font, values.font))
        m_font->SelectFace(QStringLiteral("宋体"));
    capsway::dialog_exchange::SelectIndex(*m_size, values.fontSize);
    m_textColour->SetColor(values.textColour);
    m_textAlpha->setText(QString::number(values.textAlpha));
    m_edgeColour->SetColor(values.edgeColour);
    m_edgeAlpha->setText(QString::number(values.edgeAlpha));
    capsway::dialog_exchange::SelectIndex(*m_edgeWidth, values.edgeWidth);
    m_content->setText(values.content);
    m_seconds->setText(QString::number(values.seconds));
    // Reading back replaces a font index that could not be used with the index of the selected
    // face. Positions, alphas and seconds are not read by CurrentValues and stay as loaded.
    m_held = CurrentValues();
    // The layer takes these as the committed values, so loading settings is not an Apply. The face
    // name goes along because the settings hold only its index.
    m_layer.SetCommitted(m_held, m_font->currentText());
}

void CCountDownDlg::SetShow(bool show)
{
    // Load is used for a value from the settings, where OnShowClicked uses Set for a user's
    // change. The layer is not told here.
    m_show.Load(show);
    m_showBox->setChecked(show);
}

// 1 checks minutes and seconds, 0 checks seconds, and another number leaves both buttons unchecked
// while m_format still holds that number.
void CCountDownDlg::SetTimeFormat(int format)
{
    m_format.Load(format);
    // Radios of one group: neither may be checked only with the group's exclusivity off.
    m_minSec->setAutoExclusive(false);
    m_sec->setAutoExclusive(false);
    m_minSec->setChecked(format == 1);
    m_sec->setChecked(format == 0);
    // Exclusivity returns on both buttons, so that a click on one clears the other again.
    m_minSec->setAutoExclusive(true);
    m_sec->setAutoExclusive(true);
}

void CCountDownDlg::OnShowClicked()
{
    m_show.Set(m_showBox->isChecked());
    // Going back to the committed state makes Changed false, and the tracker then decides whether
    // another change still keeps Apply enabled.
    ApplyToButton(m_apply, m_tracker.OnFlag(m_show.Changed()));
}

void CCountDownDlg::OnFormatClicked(int format)
{
    m_format.Set(format);
    ApplyToButton(m_apply, m_tracker.OnFlag(m_format.Changed()));
}

// The edits, lists and colour buttons compare their own values and report the result here; only
// the two flags go through OnFlag.
void CCountDownDlg::OnNotice(int differs) { ApplyToButton(m_apply, m_tracker.OnNotice(differs)); }

capsway::CountDownSettings CCountDownDlg::CurrentValues() const
{
    // The copy of m_held supplies the positions, alphas and seconds, which this method does not
    // read. That is why ExchangeOut must update m_held first.
    capsway::CountDownSettings values = m_held;
    values.show = m_show.Current();
    values.timeFormat = m_format.Current();
    // Font, size and edge width are list indexes, and Qt gives -1 when nothing is selected.
    values.font = m_font->currentIndex();
    values.fontSize = m_size->currentIndex();
    values.textColour = m_textColour->GetColor();
    values.edgeColour = m_edgeColour->GetColor();
    values.edgeWidth = m_edgeWidth->currentIndex();
    // The content is taken exactly as typed; whether it is acceptable is decided by the layer in
    // UpdateLogo.
    values.content = m_content->text();
    return values;
}

// Each number box is read with the held value as its fallback, so one bad entry does not disturb
// the others. The controls that cannot hold a malformed value follow through CurrentValues.
capsway::CountDownSettings CCountDownDlg::ExchangeOut()
{
    using capsway::dialog_exchange::ReadInt;
    capsway::dialog_exchange::Messages messages(m_host.messageBox);
    m_held.x = ReadInt(*m_x, m_held.x, messages);
    m_held.y = ReadInt(*m_y, m_held.y, messages);
    m_held.seconds = ReadInt(*m_seconds, m_held.seconds, messages);
    // Only the alphas have limits here, 0 to 255. With 128 held, "64" replaces it, while "256" is
    // out of range and leaves 128.
    m_held.textAlpha = ReadInt(*m_textAlpha, m_held.textAlpha, messages, 0, 255);
    m_held.edgeAlpha = ReadInt(*m_edgeAlpha, m_held.edgeAlpha, messages, 0, 255);
    m_held = CurrentValues();
    return m_held;
}

// Reads the page, lets the layer act and commits only if the content was accepted. m_held already
// has the new values when a rejection comes back, but the tracker is not committed, so the user's
// edits still count as changes.
void CCountDownDlg::UpdateLogo()
{
    const capsway::CountDownSettings values = ExchangeOut();
    const capsway::CountDownApplyResult result = m_layer.UpdateLogo(values, m_font->currentText());
    if (result.outcome == capsway::CountDownApply::ContentRejected) {
        // Without loadString the box still appears, only with an empty text; without messageBox
        // the rejection passes in silence.
        if (m_host.messageBox)
            m_host.messageBox(QString(), m_host.loadString ? m_host.loadString(kContentNeedsStar) : QString());
        return;  // nothing sent or saved; Apply as it was
    }
    if (result.save.Failed() && m_host.notify)
        m_host.notify(result.save.notice);
    // A failed save also ends here: it is reported, yet the page counts as applied and later edits
    // are compared with these values.
    m_apply->setEnabled(false);
    m_tracker.Commit();
}

void CCountDownDlg::UpdateCountDown(bool start, int seconds)
{
    // Mid-playout nobody is at the page: no checks, no boxes read, nothing committed or saved.
    m_layer.UpdateCountDown(start, seconds);
}

void CCountDownDlg::SetLangTexts()
{
    // Without a text source the captions from BuildControls stay.
    if (!m_host.loadString)
        return;
    auto text = [this](unsigned int id) { return m_host.loadString(id); };
    m_showBox->setText(text(16067));
    // Positions match m_labels, not the order of the ids: the hint at position 10 takes 16073 and
    // the manual countdown at 11 takes 16071. Both alpha labels, at 4 and 6, use 16050.
    const unsigned int labelIds[12] = {16051, 16044, 16045, 16046, 16050, 16047,
                                       16050, 16048, 16068, 16072, 16073, 16071};
    for (int i = 0; i < 12; ++i)
        m_labels[i]->setText(text(labelIds[i]));
    m_minSec->setText(text(16069));
    m_sec->setText(text(16070));
    m_apply->setText(text(16052));
}
