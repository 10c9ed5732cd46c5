/*
 * Builds the settings page of one crawl layer and carries its edits to that layer. A change in a
 * control goes through m_tracker, or straight to the button for rows and times, and decides
 * whether Apply is lit. Apply runs UpdateLogo, which hands box texts, control values and grid rows
 * to m_layer; the hooks set in the constructor let the apply road save, commit and report through
 * the page. m_values keeps the last numbers read from the boxes and is shared by applying, loading
 * and saving. The controls must exist before TrackControls and ConnectNotices, because both
 * capture their pointers.
 */
#include "Capsway/dialogs/CCrawlDlg.h"

#include "Capsway/controls/CBCGPClrBtnEx.h"
#include "Capsway/controls/CBCGPCmbBoxEx.h"
#include "Capsway/controls/CBCGPEditEx.h"
#include "Capsway/controls/CBCGPFontCmbEx.h"
#include "Capsway/controls/CBCGPMyDateTimeCtrl.h"
#include "Capsway/dialogs/TrackedApply.h"
#include "Capsway/grid/CBasicGridCtrl.h"
#include "Capsway/settings/LayerSettingsIo.h"

#include <QCheckBox>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

using namespace capsway;

namespace {

// Interface text numbers of the page.
enum : unsigned int {
    // SetLangTexts passes these numbers to loadString. One number may serve several widgets:
    // kTextAlpha is registered for both the text and the background label.
    kTextShow = 16030,
    kTextRightToLeft = 16031,
    kTextLeftToRight = 16032,
    kTextListRepeat = 16033,
    kTextListInterval = 16034,
    kTextDirection = 16041,
    kTextSpeed = 16042,
    kTextItemInterval = 16043,
    kTextFont = 16044,
    kTextFontSize = 16045,
    kTextTextColour = 16046,
    kTextEdgeColour = 16047,
    kTextEdgeWidth = 16048,
    kTextBgColour = 16049,
    kTextAlpha = 16050,
    kTextPosition = 16051,
    kTextApply = 16052,
    kTextGridNumber = 16053,
    kTextGridContent = 16054,
    kTextGridImport = 16055,
    kTextAdd = 16056,
    kTextDelete = 16057,
    kTextStart = 16059,
    kTextEnd = 16060,
    kTextGridCount = 16061,
};

// The time pickers' control ids (crawl 1's; the notices only need to tell the two apart).
constexpr int kStartCtrlId = 4207;
// OnDateTimeChanged treats an id other than kStartCtrlId as the end picker, so the two ids must
// stay different.
constexpr int kEndCtrlId = 4208;

// These are positions in the lists filled by FillNumbers, not the numbers shown. The size and
// speed lists begin at 1, so index 49 shows 50 and index 4 shows 5; the edge width list begins at
// 0, so index 3 shows 3.
constexpr int kDefaultFontSizeIndex = 49;  // "50"
constexpr int kDefaultSpeedIndex = 4;      // "5"
constexpr int kDefaultEdgeWidthIndex = 3;  // "3"

// Both ends are included, and an item's index is its number minus first. Settings store that
// index, so changing first would give saved selections another meaning. If first is above last the
// box ends up empty.
void FillNumbers(CBCGPCmbBoxEx* box, int first, int last)
{
    box->clear();
    for (int n = first; n <= last; ++n)
        box->addItem(QString::number(n));
}

QFrame* Line(QWidget* parent)
{
    auto* line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    return line;
}

}  // namespace

// The start values are shown after the notices are connected, so the closing setEnabled(true) has
// the last word whatever those calls did to the button.
CCrawlDlg::CCrawlDlg(const CrawlDescriptor& descriptor, ICgRenderLink& link, QWidget* parent)
    : QWidget(parent), m_layer(descriptor, link)
{
    setObjectName(QString::fromLatin1(descriptor.keyPrefix));
    BuildControls();
    TrackControls();
    ConnectNotices();

    // The lambdas capture this, so they may be called only while the page exists.
    ApplyRoadHooks hooks;
    hooks.save = [this] { return Save(); };
    hooks.commit = [this] { CommitValues(); };
    hooks.setApplyEnabled = [this](bool on) { m_apply->setEnabled(on); };
    hooks.message = [this](const QString& text) { Message(text); };
    // m_notice is tested when the hook runs, not when it is set, so a handler installed after
    // construction is still used.
    hooks.notice = [this](const QString& text) {
        if (m_notice)
            m_notice(text);
    };
    m_layer.Road().SetHooks(std::move(hooks));

    // Show 1 and right to left; the page is never committed yet, so Apply starts lit.
    m_showValue.Set(1);
    m_direction.Load(1);
    // setChecked does not emit clicked, so OnShowClicked and OnDirection stay silent here. That is
    // why m_showValue and m_direction are given their values separately.
    m_show->setChecked(true);
    m_rightToLeft->setChecked(true);
    ShowValues(m_values);
    m_apply->setEnabled(true);
}

// The widgets have the page as parent, which owns them. Those with a translatable text are also
// entered in m_texts with their number; Xbegin, Xend and Y are not, so their captions stay fixed
// in every language.
void CCrawlDlg::BuildControls()
{
    auto* layout = new QVBoxLayout(this);
    const auto label = [this](const QString& text, unsigned int id) {
        auto* l = new QLabel(text, this);
        m_texts.emplace_back(id, l);
        return l;
    };
    const auto edit = [this](bool digitsOnly) {
        auto* e = new CBCGPEditEx(this);
        // The pattern also matches an empty text, so a box can be cleared, and it puts no upper
        // limit on the number. It bars a minus sign; Xend and the list interval are made without
        // it and accept free text. The validator limits typing, not setText.
        if (digitsOnly)
            e->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), e));
        e->setMaximumWidth(60);
        return e;
    };

    auto* top = new QHBoxLayout;
    m_show = new QCheckBox(QStringLiteral("是否显示"), this);
    m_texts.emplace_back(kTextShow, m_show);
    m_xBegin = edit(true);
    m_xEnd = edit(false);
    m_y = edit(true);
    top->addWidget(m_show);
    top->addStretch();
    top->addWidget(label(QStringLiteral("显示位置："), kTextPosition));
    top->addWidget(new QLabel(QStringLiteral("Xbegin"), this));
    top->addWidget(m_xBegin);
    top->addWidget(new QLabel(QStringLiteral("Xend"), this));
    top->addWidget(m_xEnd);
    top->addWidget(new QLabel(QStringLiteral("Y"), this));
    top->addWidget(m_y);
    layout->addLayout(top);
    layout->addWidget(Line(this));

    auto* look = new QGridLayout;
    m_font = new CBCGPFontCmbEx(this);
    m_fontSize = new CBCGPCmbBoxEx(this);
    m_textColour = new CBCGPClrBtnEx(this);
    m_edgeColour = new CBCGPClrBtnEx(this);
    m_textAlpha = edit(true);
    m_bgColour = new CBCGPClrBtnEx(this);
    m_bgAlpha = edit(true);
    m_edgeWidth = new CBCGPCmbBoxEx(this);
    m_edgeAlpha = edit(true);
    m_edgeAlpha->setVisible(false);  // kept and sent, never shown
    look->addWidget(label(QStringLiteral("字　　体："), kTextFont), 0, 0);
    look->addWidget(m_font, 0, 1, 1, 3);
    look->addWidget(label(QStringLiteral("字号："), kTextFontSize), 0, 4);
    look->addWidget(m_fontSize, 0, 5);
    look->addWidget(label(QStringLiteral("文字颜色："), kTextTextColour), 1, 0);
    look->addWidget(m_textColour, 1, 1);
    look->addWidget(label(QStringLiteral("字边颜色："), kTextEdgeColour), 1, 2);
    look->addWidget(m_edgeColour, 1, 3);
    look->addWidget(label(QStringLiteral("透明度："), kTextAlpha), 1, 4);
    look->addWidget(m_textAlpha, 1, 5);
    look->addWidget(label(QStringLiteral("背景颜色："), kTextBgColour), 2, 0);
    look->addWidget(m_bgColour, 2, 1);
    look->addWidget(label(QStringLiteral("透明度："), kTextAlpha), 2, 2);
    look->addWidget(m_bgAlpha, 2, 3);
    look->addWidget(label(QStringLiteral("边宽："), kTextEdgeWidth), 2, 4);
    look->addWidget(m_edgeWidth, 2, 5);
    layout->addLayout(look);
    layout->addWidget(Line(this));

    auto* motion = new QGridLayout;
    // The two radio buttons share the page as parent, so Qt makes them exclusive without a button
    // group. Another radio button added directly to the page would join the same choice.
    m_rightToLeft = new QRadioButton(QStringLiteral("从右向左"), this);
    m_leftToRight = new QRadioButton(QStringLiteral("从左向右"), this);
    m_texts.emplace_back(kTextRightToLeft, m_rightToLeft);
    m_texts.emplace_back(kTextLeftToRight, m_leftToRight);
    m_speed = new CBCGPCmbBoxEx(this);
    m_interval = edit(true);
    m_repeat = edit(true);
    m_listInterval = edit(false);
    m_add = new QPushButton(QStringLiteral("添加"), this);
    m_delete = new QPushButton(QStringLiteral("删除"), this);
    m_texts.emplace_back(kTextAdd, m_add);
    m_texts.emplace_back(kTextDelete, m_delete);
    motion->addWidget(label(QStringLiteral("方向："), kTextDirection), 0, 0);
    motion->addWidget(m_rightToLeft, 0, 1);
    motion->addWidget(m_leftToRight, 0, 2);
    motion->addWidget(label(QStringLiteral("列表重复次数："), kTextListRepeat), 0, 3);
    motion->addWidget(m_repeat, 0, 4);
    motion->addWidget(label(QStringLiteral("速度等级："), kTextSpeed), 1, 0);
    motion->addWidget(m_speed, 1, 1);
    motion->addWidget(label(QStringLiteral("两条之间时间间隔（秒）："), kTextItemInterval), 1, 2, 1, 2);
    motion->addWidget(m_interval, 1, 4);
    motion->addWidget(label(QStringLiteral("列表时间间隔（秒）："), kTextListInterval), 2, 0, 1, 2);
    motion->addWidget(m_listInterval, 2, 2);
    motion->addWidget(m_add, 2, 3);
    motion->addWidget(m_delete, 2, 4);
    layout->addLayout(motion);

    m_grid = new CBasicGridCtrl(this);
    m_grid->setMinimumHeight(90);
    layout->addWidget(m_grid, 1);

    auto* times = new QHBoxLayout;
    // The picker sends this id back with its notices, which lets one handler serve both pickers.
    m_start = new CBCGPMyDateTimeCtrl(this, kStartCtrlId);
    m_end = new CBCGPMyDateTimeCtrl(this, kEndCtrlId);
    times->addWidget(label(QStringLiteral("开始时间："), kTextStart));
    times->addWidget(m_start);
    times->addWidget(label(QStringLiteral("结束时间："), kTextEnd));
    times->addWidget(m_end);
    times->addStretch();
    layout->addLayout(times);
    layout->addWidget(Line(this));

    auto* bottom = new QHBoxLayout;
    m_apply = new QPushButton(QStringLiteral("应用"), this);
    m_texts.emplace_back(kTextApply, m_apply);
    bottom->addStretch();
    bottom->addWidget(m_apply);
    layout->addLayout(bottom);

    // These selections are made before ConnectNotices runs, so no handler of the page hears them.
    m_font->SelectFace(m_values.fontFace);
    FillNumbers(m_fontSize, 1, 150);
    m_fontSize->setCurrentIndex(kDefaultFontSizeIndex);
    FillNumbers(m_speed, 1, 15);
    m_speed->setCurrentIndex(kDefaultSpeedIndex);
    FillNumbers(m_edgeWidth, 0, 10);
    m_edgeWidth->setCurrentIndex(kDefaultEdgeWidthIndex);
    m_textColour->SetColor(m_values.textColor);
    m_edgeColour->SetColor(m_values.edgeColor);
    m_bgColour->SetColor(m_values.bkColor);
}

// Each entry gives the tracker a value, or a pair of functions: one asks whether the control has
// changed, the other makes its present state the committed one. The time pickers are left out;
// CommitValues keeps their committed times itself. A new control has to be entered here as well as
// in ConnectNotices.
void CCrawlDlg::TrackControls()
{
    m_tracker.Track(m_showValue);
    m_tracker.Track(m_direction);
    // The hidden edge alpha box is in this list too, since its text is applied and saved like the
    // others.
    for (CBCGPEditEx* e : {m_xBegin, m_xEnd, m_y, m_interval, m_repeat, m_listInterval, m_textAlpha, m_edgeAlpha,
                           m_bgAlpha})
        m_tracker.Track([e] { return e->IsChanged(); }, [e] { e->CommitValue(); });
    m_tracker.Track([f = m_font] { return f->IsChanged(); }, [f = m_font] { f->CommitValue(); });
    for (CBCGPCmbBoxEx* c : {m_fontSize, m_edgeWidth, m_speed})
        m_tracker.Track([c] { return c->IsChanged(); }, [c] { c->CommitValue(); });
    for (CBCGPClrBtnEx* b : {m_textColour, m_edgeColour, m_bgColour})
        m_tracker.Track([b] { return b->IsChanged(); }, [b] { b->CommitValue(); });
    // With the grid entered here, a commit also clears its modified flag, and the tracker can ask
    // about changed rows when another control reports.
    m_tracker.Track([g = m_grid] { return g->IsModified(); }, [g = m_grid] { g->ClearModified(); });
}

// Flags go through OnFlag and value controls through OnNotice, while the grid and the pickers
// light the button directly. The show box and direction buttons use clicked, which setChecked does
// not emit, so SetShow and SetType do not come back through these handlers.
void CCrawlDlg::ConnectNotices()
{
    connect(m_show, &QCheckBox::clicked, this, [this] { OnShowClicked(); });
    connect(m_rightToLeft, &QRadioButton::clicked, this, [this] { OnDirection(1); });
    connect(m_leftToRight, &QRadioButton::clicked, this, [this] { OnDirection(2); });
    for (CBCGPEditEx* e : {m_xBegin, m_xEnd, m_y, m_interval, m_repeat, m_listInterval, m_textAlpha, m_edgeAlpha,
                           m_bgAlpha}) {
        connect(e, &CBCGPEditEx::EditChanged, this, [this](int differs, int source) {
            if (source > 0)
                return;  // a browse edit's own report; none of these browses
            OnNotice(differs);
        });
    }
    for (CBCGPCmbBoxEx* c : {m_fontSize, m_edgeWidth, m_speed})
        connect(c, &CBCGPCmbBoxEx::ComboChanged, this, [this](int differs, int) { OnNotice(differs); });
    connect(m_font, &CBCGPFontCmbEx::FontChanged, this, [this](int differs, int) { OnNotice(differs); });
    for (CBCGPClrBtnEx* b : {m_textColour, m_edgeColour, m_bgColour})
        connect(b, &CBCGPClrBtnEx::ColorChanged, this, [this](int differs, int) { OnNotice(differs); });
    // A row change lights Apply without a comparison, so typing a row back to its old text does
    // not put the button out here.
    connect(m_grid, &CBasicGridCtrl::GridChanged, this, [this] { m_apply->setEnabled(true); });
    for (CBCGPMyDateTimeCtrl* t : {m_start, m_end}) {
        connect(t, &CBCGPMyDateTimeCtrl::DateTimeChanged, this, [this](int id, int checked) { OnDateTimeChanged(id, checked); });
        connect(t, &CBCGPMyDateTimeCtrl::DateTimeDone, this, [this](int id, int) { OnDateTimeDone(id); });
    }
    connect(m_add, &QPushButton::clicked, m_grid, &CBasicGridCtrl::AddEmptyRow);
    connect(m_delete, &QPushButton::clicked, m_grid, &CBasicGridCtrl::DeleteSelectedRow);
    connect(m_apply, &QPushButton::clicked, this, [this] { UpdateLogo(); });
}

void CCrawlDlg::OnNotice(int differs)
{
    ApplyToButton(m_apply, m_tracker.OnNotice(differs));
}

// The tick becomes 1 or 0 because the same number is tested by the picker handlers and sent by
// ControlValues.
void CCrawlDlg::OnShowClicked()
{
    const bool differs = m_showValue.Set(m_show->isChecked() ? 1 : 0);
    ApplyToButton(m_apply, m_tracker.OnFlag(differs));
}

// 1 is right to left and 2 is left to right. SetType and the stored settings use the same codes.
void CCrawlDlg::OnDirection(int direction)
{
    const bool differs = m_direction.Set(direction);
    ApplyToButton(m_apply, m_tracker.OnFlag(differs));
}

// While the layer is switched off, a time change leaves the button alone. Otherwise this can light
// Apply but does not put it out: moving a picker back to its committed time leaves the button as
// it was.
void CCrawlDlg::OnDateTimeChanged(int ctrlId, int)
{
    if (m_showValue.Current() == 0)
        return;
    // What goes on air is the time of a ticked picker, or none: compare that with the last apply.
    const unsigned int now = ctrlId == kStartCtrlId ? m_start->TimeOrNone() : m_end->TimeOrNone();
    const unsigned int committed = ctrlId == kStartCtrlId ? m_committedStart : m_committedEnd;
    if (now != committed)
        m_apply->setEnabled(true);
}

// A finished picker edit lights Apply for a shown layer even if the time is the same as before; no
// comparison is made here.
void CCrawlDlg::OnDateTimeDone(int)
{
    if (m_showValue.Current() != 0)
        m_apply->setEnabled(true);
}

// Load is used instead of Set, and no result reaches the tracker, so a value put in from outside
// is not handled as a click.
void CCrawlDlg::SetShow(bool show)
{
    m_showValue.Load(show ? 1 : 0);
    m_show->setChecked(show);
}

// Only 2 selects left to right. Other numbers, such as 0 or 7, fall back to 1, so m_direction
// holds a code that one of the two buttons can show.
void CCrawlDlg::SetType(int type)
{
    const int direction = type == 2 ? 2 : 1;
    m_direction.Load(direction);
    m_rightToLeft->setChecked(direction == 1);
    m_leftToRight->setChecked(direction == 2);
}

// Empty contents leave the grid untouched, so this call cannot be used to clear the list.
void CCrawlDlg::SetContentRows(const QStringList& contents, const QStringList& importPaths,
                               const std::vector<int>& counts)
{
    if (contents.isEmpty())
        return;
    // Without counts, a count of 1 is made for each content: three contents give 1, 1, 1. Counts
    // that are given go on unaltered, and their length is not compared with the contents here.
    m_grid->SetAllRows(contents, importPaths,
                       counts.empty() ? std::vector<int>(static_cast<std::size_t>(contents.size()), 1) : counts);
}

// This read passes false as the last argument, while UpdateLogo passes true, so the rows to save
// and the rows to apply are asked for differently.
void CCrawlDlg::GetContentRows(QStringList& contents, QStringList& importPaths, std::vector<int>& counts) const
{
    m_grid->GetAllRows(contents, importPaths, counts, false);
}

// The initialisers follow the member order of CrawlBoxTexts. The nine are texts alike, so the
// compiler would not notice two of them changing places.
CrawlBoxTexts CCrawlDlg::BoxTexts() const
{
    return CrawlBoxTexts{m_xBegin->text(),   m_xEnd->text(),       m_y->text(),
                         m_interval->text(), m_repeat->text(),     m_listInterval->text(),
                         m_textAlpha->text(), m_edgeAlpha->text(), m_bgAlpha->text()};
}

// Starting from m_values keeps the last numbers read for the positions, intervals, repeat count
// and alphas. The boxes are not parsed here; UpdateLogo passes their texts separately.
CrawlValues CCrawlDlg::ControlValues() const
{
    CrawlValues v = m_values;
    v.show = m_showValue.Current();
    v.direction = m_direction.Current();
    v.fontFace = m_font->currentText();
    // The shown text is sent, not the index: the default size goes out as "50", whereas
    // SettingsForSave stores 49 for it.
    v.fontSize = m_fontSize->currentText();
    v.speed = m_speed->currentText();
    v.edgeWidth = m_edgeWidth->currentText();
    v.textColor = m_textColour->GetColor();
    v.edgeColor = m_edgeColour->GetColor();
    v.bkColor = m_bgColour->GetColor();
    v.startTime = static_cast<int>(m_start->TimeOrNone());
    v.endTime = static_cast<int>(m_end->TimeOrNone());
    return v;
}

// Only the nine text boxes are written. The fonts, lists, colours, flags and pickers have to be
// set by the caller, as LoadSettings does.
void CCrawlDlg::ShowValues(const CrawlValues& v)
{
    const CrawlBoxTexts boxes = CrawlBoxesOf(v);
    m_xBegin->setText(boxes.xBegin);
    m_xEnd->setText(boxes.xEnd);
    m_y->setText(boxes.y);
    m_interval->setText(boxes.interval);
    m_repeat->setText(boxes.repeat);
    m_listInterval->setText(boxes.listInterval);
    m_textAlpha->setText(boxes.textAlpha);
    m_edgeAlpha->setText(boxes.edgeAlpha);
    m_bgAlpha->setText(boxes.bkAlpha);
}

// The work is done on a local copy. A refused apply drops it, so m_values keeps the earlier
// numbers; every other outcome stores the copy, including what the layer may have written into it.
ApplyOutcome CCrawlDlg::UpdateLogo()
{
    CrawlValues values = ControlValues();
    QStringList contents, paths;
    std::vector<int> counts;
    m_grid->GetAllRows(contents, paths, counts, true);
    const ApplyOutcome outcome = m_layer.UpdateLogo(BoxTexts(), values, GridRows{contents, paths, counts});
    if (outcome != ApplyOutcome::Refused)
        m_values = values;
    return outcome;
}

// The apply road reaches this through its commit hook. The picker times are recorded beside the
// tracker because OnDateTimeChanged compares against them.
void CCrawlDlg::CommitValues()
{
    m_tracker.Commit();
    m_committedStart = m_start->TimeOrNone();
    m_committedEnd = m_end->TimeOrNone();
}

// Puts stored settings into the controls without committing them. The box numbers have to be in
// m_values before ShowValues, which builds the texts from it. Font, lists and colours go straight
// to their controls, where ControlValues reads them back.
void CCrawlDlg::LoadSettings(const CrawlSettings& s)
{
    SetShow(s.show);
    SetType(s.type);
    m_values.xBegin = s.x;
    m_values.xEnd = s.xEnd;
    m_values.y = s.y;
    m_values.interval = s.interval;
    m_values.listInterval = s.listInterval;
    m_values.repeat = s.repeat;
    m_values.textAlpha = s.textAlpha;
    m_values.edgeAlpha = s.edgeAlpha;
    m_values.bkAlpha = s.bgAlpha;
    ShowValues(m_values);
    // An index outside the list leaves the present selection, here and for the three lists below.
    // The size list has 150 entries, so 0 to 149 are taken, while -1 or 150 is passed over.
    if (s.font >= 0 && s.font < m_font->count())
        m_font->setCurrentIndex(s.font);
    if (s.fontSize >= 0 && s.fontSize < m_fontSize->count())
        m_fontSize->setCurrentIndex(s.fontSize);
    if (s.speed >= 0 && s.speed < m_speed->count())
        m_speed->setCurrentIndex(s.speed);
    if (s.edgeWidth >= 0 && s.edgeWidth < m_edgeWidth->count())
        m_edgeWidth->setCurrentIndex(s.edgeWidth);
    m_textColour->SetColor(s.textColour);
    m_edgeColour->SetColor(s.edgeColour);
    m_bgColour->SetColor(s.bgColour);
    // A stored time of 0 or less leaves the picker as it is; it does not clear a tick that is
    // already there.
    if (s.startTime > 0) {
        m_start->SetTimeOfDay(static_cast<unsigned int>(s.startTime));
        m_start->SetChecked(true);
    }
    if (s.endTime > 0) {
        m_end->SetTimeOfDay(static_cast<unsigned int>(s.endTime));
        m_end->SetChecked(true);
    }
    SetContentRows(s.rows.contents, s.rows.paths, s.rows.numbers);
}

// This has side effects: the boxes are read into m_values, and the reader is given Message for its
// reports. The rest comes straight from the controls, so edits not yet applied are included.
CrawlSettings CCrawlDlg::SettingsForSave()
{
    ReadCrawlBoxesHolding(BoxTexts(), m_values, [this](const QString& text) { Message(text); });
    CrawlSettings s;
    s.show = m_showValue.Current() != 0;
    s.type = m_direction.Current();
    s.x = m_values.xBegin;
    s.xEnd = m_values.xEnd;
    s.y = m_values.y;
    // Font, size, speed and edge width are stored as list positions, matching the range checks in
    // LoadSettings. A stored font therefore depends on the order of the font list.
    s.font = m_font->currentIndex();
    s.fontSize = m_fontSize->currentIndex();
    s.speed = m_speed->currentIndex();
    s.interval = m_values.interval;
    s.listInterval = m_values.listInterval;
    s.repeat = m_values.repeat;
    s.textAlpha = m_values.textAlpha;
    s.edgeAlpha = m_values.edgeAlpha;
    s.bgAlpha = m_values.bkAlpha;
    s.edgeWidth = m_edgeWidth->currentIndex();
    s.textColour = m_textColour->GetColor();
    s.edgeColour = m_edgeColour->GetColor();
    s.bgColour = m_bgColour->GetColor();
    s.startTime = static_cast<int>(m_start->TimeOrNone());
    s.endTime = static_cast<int>(m_end->TimeOrNone());
    GetContentRows(s.rows.contents, s.rows.paths, s.rows.numbers);
    return s;
}

bool CCrawlDlg::Save()
{
    if (!m_settingsIo)
        return true;  // no host yet: nothing is stored, as the view's writers do then
    const CrawlSettings settings = SettingsForSave();
    // Crawl 2 has its own writer; any other descriptor is saved as the first crawl.
    const SettingsSaveReport report = Descriptor().logoId == kCrawl2.logoId ? m_settingsIo->SaveCrawl2Settings(settings)
                                                                            : m_settingsIo->SaveCrawlSettings(settings);
    // The notice needs both a handler and a text, but a failed save returns false even when
    // neither is there.
    if (report.Failed() && m_notice && !report.notice.isEmpty())
        m_notice(report.notice);
    return !report.Failed();
}

// Without a handler the text appears in a modal box, which holds up the caller until it is closed.
void CCrawlDlg::Message(const QString& text)
{
    if (m_message)
        m_message(text);
    else
        QMessageBox::warning(this, windowTitle(), text);
}

// A number for which loadString gives an empty text keeps the caption it has, so a partial
// translation leaves no blank labels.
void CCrawlDlg::SetLangTexts(const std::function<QString(unsigned int)>& loadString)
{
    if (!loadString)
        return;
    for (const auto& [id, widget] : m_texts) {
        const QString text = loadString(id);
        if (text.isEmpty())
            continue;
        // Check box, radio buttons and push buttons share QAbstractButton, so two casts cover the
        // widgets in m_texts. A widget of another kind would be passed over without a report.
        if (auto* l = qobject_cast<QLabel*>(widget))
            l->setText(text);
        else if (auto* b = qobject_cast<QAbstractButton*>(widget))
            b->setText(text);
    }
    // The column headings belong to the grid and are not widgets in m_texts, so they are looked up
    // by column.
    const std::pair<int, unsigned int> headings[] = {{kGridColumnNumber, kTextGridNumber},
                                                     {kGridColumnContent, kTextGridContent},
                                                     {kGridColumnImport, kTextGridImport},
                                                     {kGridColumnValue, kTextGridCount}};
    for (const auto& [column, id] : headings) {
        const QString text = loadString(id);
        if (!text.isEmpty())
            m_grid->SetColumnHeading(column, text);
    }
}
