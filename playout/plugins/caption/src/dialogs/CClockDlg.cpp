/*
 * Runs the clock page: it gathers the values from the controls, hands them to m_layer on Apply and
 * drives that layer with a one-second tick. Show and mode are tracked flags that reach the layer
 * at once, while the other controls do their own comparing and are read on Apply. Both kinds of
 * change go through m_tracker, whose answer sets the Apply button. m_held keeps the last good
 * values, and ExchangeOut updates it before UpdateLogo passes it on. After that the page starts
 * the timer that the layer reports as armed, or none.
 */
#include "Capsway/dialogs/CClockDlg.h"

#include "Capsway/controls/CBCGPClrBtnEx.h"
#include "Capsway/controls/CBCGPCmbBoxEx.h"
#include "Capsway/controls/CBCGPEditEx.h"
#include "Capsway/controls/CBCGPFontCmbEx.h"
#include "Capsway/dialogs/TrackedApply.h"
#include "ClockDlgExchange.h"
#include "Corestead/frame/CDCBaseOutFrame.h"
#include "Corestead/frame/MessageBox.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>

using capsway::ApplyToButton;

namespace {
constexpr int kTickMs = 1000;
// The settings hold the list index and not the size shown: index 0 is "1" and index 99 is "100".
// For the edge width, which starts at "0", index and width are equal.
constexpr int kSizeCount = 100;      // "1" .. "100"
constexpr int kEdgeWidthCount = 11;  // "0" .. "10"
}  // namespace

// The functions keep a reference to frame, so the frame must outlive the dialog that receives this
// Host.
CClockDlg::Host CClockDlg::HostOf(CDCBaseOutFrame& frame)
{
    return Host{
        [&frame](unsigned int id) { return frame.LoadStringW(id); },
        [&frame](const QString& text) { frame.WriteTheNotifyinfo(text); },
        [&frame](const QString& caption, const QString& text) { frame.OnMessageBox(caption, text, MB_OK); },
    };
}

CClockDlg::CClockDlg(ICgRenderLink& link, const platform::IWallClock& clock, capsway::LayerSettingsIo& settings,
                     Host host, QWidget* parent)
    : QWidget(parent), m_layer(link, clock, settings), m_host(std::move(host))
{
    setObjectName(QStringLiteral("CClockDlg"));
    BuildControls();
    m_show.Set(true);  // shown until the settings say otherwise
    m_showBox->setChecked(true);
    m_layer.SetShow(true);
    m_timer1.setInterval(kTickMs);
    m_timer2.setInterval(kTickMs);
    // The two timers do the same work on a tick. Which of them runs shows the armed mode, and
    // TimerRunning reads it from there.
    connect(&m_timer1, &QTimer::timeout, this, [this] { m_layer.Tick(); });
    connect(&m_timer2, &QTimer::timeout, this, [this] { m_layer.Tick(); });

    // Tracking comes after BuildControls because the lambdas below copy the control pointers,
    // which must be set by then. A control left out here would be missed by the tracker's Commit.
    m_tracker.Track(m_show);
    m_tracker.Track(m_mode);
    for (CBCGPEditEx* edit : {m_x, m_y, m_textAlpha, m_edgeAlpha})
        m_tracker.Track([edit] { return edit->IsChanged(); }, [edit] { edit->CommitValue(); });
    m_tracker.Track([this] { return m_font->IsChanged(); }, [this] { m_font->CommitValue(); });
    for (CBCGPCmbBoxEx* combo : {m_size, m_format, m_edgeWidth})
        m_tracker.Track([combo] { return combo->IsChanged(); }, [combo] { combo->CommitValue(); });
    for (CBCGPClrBtnEx* button : {m_textColour, m_edgeColour})
        m_tracker.Track([button] { return button->IsChanged(); }, [button] { button->CommitValue(); });

    // The argument is m_held itself, so inside SetSettings values and m_held are the same object.
    // This pass puts the default settings into the new controls.
    SetSettings(m_held);
}

CClockDlg::~CClockDlg() = default;

void CClockDlg::BuildControls()
{
    auto* grid = new QGridLayout(this);
    m_showBox = new QCheckBox(QStringLiteral("是否显示时钟"), this);
    m_showBox->setObjectName(QStringLiteral("show"));
    grid->addWidget(m_showBox, 0, 0, 1, 4);

    // The order ties each text to its row in the layout below and to labelIds in SetLangTexts, so
    // the three must change together.
    const char* labelTexts[10] = {"显示位置：", "字　　体：", "字号：", "文字颜色：", "透明度：",
                                  "字边颜色：", "透明度：",   "边宽：", "时钟格式：", "显示模式："};
    for (int i = 0; i < 10; ++i)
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
    m_format = new CBCGPCmbBoxEx(this);
    m_format->setObjectName(QStringLiteral("format"));
    // The position in kClockFormats is what the settings store as format, so reordering that array
    // would change the meaning of saved settings.
    for (const char* format : capsway::kClockFormats)
        m_format->addItem(QString::fromLatin1(format));
    grid->addWidget(m_labels[7], 5, 0);
    grid->addWidget(m_edgeWidth, 5, 1);
    grid->addWidget(m_labels[8], 5, 2);
    grid->addWidget(m_format, 5, 3);

    m_halfHours = new QRadioButton(QStringLiteral("半点"), this);
    m_halfHours->setObjectName(QStringLiteral("halfHours"));
    m_fullHours = new QRadioButton(QStringLiteral("整点"), this);
    m_fullHours->setObjectName(QStringLiteral("fullHours"));
    m_always = new QRadioButton(QStringLiteral("一直"), this);
    m_always->setObjectName(QStringLiteral("always"));
    // Checking the button from code emits no clicked signal, so this sets only the picture on the
    // page and leaves m_mode and the layer as they are.
    m_always->setChecked(true);
    auto* modes = new QHBoxLayout;
    modes->addWidget(m_halfHours);
    modes->addWidget(m_fullHours);
    modes->addWidget(m_always);
    grid->addWidget(m_labels[9], 6, 0);
    grid->addLayout(modes, 6, 1, 1, 3);

    m_apply = new QPushButton(QStringLiteral("应用"), this);
    m_apply->setObjectName(QStringLiteral("apply"));
    grid->addWidget(m_apply, 7, 3);
    // The empty row 8 takes the spare height and keeps the controls together at the top.
    grid->setRowStretch(8, 1);

    // The signals are connected after the lists have been filled, so adding the items raises no
    // notice. The show box and the radio buttons use clicked, which leaves changes made from code
    // to their callers.
    connect(m_showBox, &QCheckBox::clicked, this, [this] { OnShowClicked(); });
    connect(m_halfHours, &QRadioButton::clicked, this, [this] { OnModeClicked(capsway::kClockHalfHours); });
    connect(m_fullHours, &QRadioButton::clicked, this, [this] { OnModeClicked(capsway::kClockFullHours); });
    connect(m_always, &QRadioButton::clicked, this, [this] { OnModeClicked(capsway::kClockAlways); });
    connect(m_apply, &QPushButton::clicked, this, [this] { UpdateLogo(); });
    // The first argument says whether the control differs from its committed value and is passed
    // on; the second is not used.
    for (CBCGPEditEx* edit : {m_x, m_y, m_textAlpha, m_edgeAlpha})
        connect(edit, &CBCGPEditEx::EditChanged, this, [this](int differs, int) { OnNotice(differs); });
    for (CBCGPCmbBoxEx* combo : {m_size, m_format, m_edgeWidth})
        connect(combo, &CBCGPCmbBoxEx::ComboChanged, this, [this](int differs, int) { OnNotice(differs); });
    connect(m_font, &CBCGPFontCmbEx::FontChanged, this, [this](int differs, int) { OnNotice(differs); });
    for (CBCGPClrBtnEx* button : {m_textColour, m_edgeColour})
        connect(button, &CBCGPClrBtnEx::ColorChanged, this, [this](int differs, int) { OnNotice(differs); });
}

void CClockDlg::SetSettings(const capsway::ClockSettings& values)
{
    m_held = values;
    // The mode is normalised once, before it is passed on, so m_held, m_mode and the layer receive
    // the same value.
    m_held.mode = capsway::NormalisedClockMode(values.mode);
    SetShow(values.show);
    m_mode.Set(m_held.mode);
    m_layer.SetMode(m_held.mode);
    m_x->setText(QString::number(m_held.x));
    m_y->setText(QString::number(m_held.y));
    capsway::dialog_exchange::SelectFont(*m_font, m_held.font, QStringLiteral("Arial Black"));
    // Size, format and edge width are selected by list index, matching the way CurrentValues reads
    // them back.
    capsway::dialog_exchange::SelectIndex(*m_size, m_held.fontSize);
    m_textColour->SetColor(m_held.textColour);
    m_textAlpha->setText(QString::number(m_held.textAlpha));
    capsway::dialog_exchange::SelectIndex(*m_format, m_held.format);
    m_edgeColour->SetColor(m_held.edgeColour);
    m_edgeAlpha->setText(QString::number(m_held.edgeAlpha));
    capsway::dialog_exchange::SelectIndex(*m_edgeWidth, m_held.edgeWidth);
}

// The flag, the box and the layer each keep their own copy of show, so they are set together.
void CClockDlg::SetShow(bool show)
{
    m_show.Set(show);
    m_showBox->setChecked(show);
    m_layer.SetShow(show);
}

void CClockDlg::SetMode(int mode)
{
    const int normalised = capsway::NormalisedClockMode(mode);
    // A normalised mode that is neither half hours nor full hours selects the "always" button.
    QRadioButton* radio = normalised == capsway::kClockHalfHours   ? m_halfHours
                          : normalised == capsway::kClockFullHours ? m_fullHours
                                                                   : m_always;
    radio->setChecked(true);
    // setChecked emits no clicked signal, so the handler is called by hand. A mode set from code
    // thus has the same effect as a click, including on the Apply button.
    OnModeClicked(normalised);
}

void CClockDlg::OnShowClicked()
{
    m_show.Set(m_showBox->isChecked());
    // The layer learns of the new state before Apply is pressed; the button only reflects whether
    // the flag differs from its committed value.
    m_layer.SetShow(m_show.Current());
    ApplyToButton(m_apply, m_tracker.OnFlag(m_show.Changed()));
}

void CClockDlg::OnModeClicked(int mode)
{
    m_mode.Set(mode);
    m_layer.SetMode(mode);
    ApplyToButton(m_apply, m_tracker.OnFlag(m_mode.Changed()));
}

void CClockDlg::OnNotice(int differs) { ApplyToButton(m_apply, m_tracker.OnNotice(differs)); }

capsway::ClockSettings CClockDlg::CurrentValues() const
{
    // Starting from m_held matters: the positions and alphas are not read here and keep their last
    // good values.
    capsway::ClockSettings values = m_held;
    values.show = m_show.Current();
    values.mode = m_mode.Current();
    // Font, size, format and edge width are list indexes, and Qt gives -1 for a list with nothing
    // selected.
    values.font = m_font->currentIndex();
    values.fontSize = m_size->currentIndex();
    values.textColour = m_textColour->GetColor();
    values.format = m_format->currentIndex();
    values.edgeColour = m_edgeColour->GetColor();
    values.edgeWidth = m_edgeWidth->currentIndex();
    return values;
}

// Reads the typed numbers into m_held first and then lets CurrentValues add the rest. In the
// reverse order the result would carry the old numbers.
capsway::ClockSettings CClockDlg::ExchangeOut()
{
    using capsway::dialog_exchange::ReadInt;
    capsway::dialog_exchange::Messages messages(m_host.messageBox);
    m_held.x = ReadInt(*m_x, m_held.x, messages);
    m_held.y = ReadInt(*m_y, m_held.y, messages);
    // An alpha must lie between 0 and 255. With 200 held and "300" in the box, the check fails and
    // 200 stays. The positions are read without such limits.
    m_held.textAlpha = ReadInt(*m_textAlpha, m_held.textAlpha, messages, 0, 255);
    m_held.edgeAlpha = ReadInt(*m_edgeAlpha, m_held.edgeAlpha, messages, 0, 255);
    const capsway::ClockSettings current = CurrentValues();
    m_held = current;
    return current;
}

void CClockDlg::UpdateLogo()
{
    // The clock goes on with the values held when a box fails its check (its boxes are only
    // positions and alphas, each kept at its last good value); a hide saves them too.
    const capsway::ClockSettings values = ExchangeOut();
    const capsway::SettingsSaveReport report = m_layer.UpdateLogo(values, m_font->currentText());
    // This has to follow the layer's update, which settles the timer that ArmedTimer reports.
    SyncTimers();
    if (report.Failed() && m_host.notify)
        m_host.notify(report.notice);
    // A failed save is only reported: the button is still disabled and the present values still
    // become the reference for later changes.
    m_apply->setEnabled(false);
    m_tracker.Commit();
}

void CClockDlg::SyncTimers()
{
    const capsway::ClockTimer timer = m_layer.ArmedTimer();
    // Both timers stop before one may start, so at most one runs. An Apply in the same mode
    // therefore also begins a new full second.
    m_timer1.stop();
    m_timer2.stop();
    if (timer == capsway::ClockTimer::HalfHour)
        m_timer1.start();
    else if (timer == capsway::ClockTimer::FullHour)
        m_timer2.start();
}

void CClockDlg::StopTimers()
{
    // The layer is told as well, because it keeps its own armed state, which SyncTimers reads.
    m_layer.StopTimers();
    m_timer1.stop();
    m_timer2.stop();
}

bool CClockDlg::TimerRunning(capsway::ClockTimer timer) const
{
    if (timer == capsway::ClockTimer::HalfHour)
        return m_timer1.isActive();
    if (timer == capsway::ClockTimer::FullHour)
        return m_timer2.isActive();
    // For a value other than the two timers the question is reversed: true means that neither is
    // running.
    return !m_timer1.isActive() && !m_timer2.isActive();
}

void CClockDlg::SetLangTexts()
{
    if (!m_host.loadString)
        return;
    auto text = [this](unsigned int id) { return m_host.loadString(id); };
    m_showBox->setText(text(16015));
    // The ids follow the order of the labels built in BuildControls. 16050 appears twice, at
    // positions 4 and 6, because the text and edge alphas share one caption.
    const unsigned int labelIds[10] = {16051, 16044, 16045, 16046, 16050, 16047, 16050, 16048, 16016, 16017};
    for (int i = 0; i < 10; ++i)
        m_labels[i]->setText(text(labelIds[i]));
    m_halfHours->setText(text(16018));
    m_fullHours->setText(text(16019));
    m_always->setText(text(16020));
    m_apply->setText(text(16052));
}
