/*
 * Builds the settings page of one roll layer and keeps m_model in step with its controls. A
 * control's signal writes the new value into the model, tells the model about it, and then
 * SyncApply copies the model's verdict to the Apply button. Apply runs UpdateLogo, which refreshes
 * the selections and times before the model takes over; the model is given callbacks for the rows,
 * the commit and the saving. The save callback exists only once SaveThrough has been called.
 * LoadLayerSettings fills the model and then the controls, while LayerSettings reads the controls
 * alone.
 */
#include "Capsway/dialogs/CRollDlg.h"

#include "Capsway/controls/CBCGPClrBtnEx.h"
#include "Capsway/controls/CBCGPCmbBoxEx.h"
#include "Capsway/controls/CBCGPEditEx.h"
#include "Capsway/controls/CBCGPFontCmbEx.h"
#include "Capsway/controls/CBCGPMultEditEx.h"
#include "Capsway/controls/CBCGPMyDateTimeCtrl.h"
#include "Capsway/grid/CBasicGridCtrl.h"
#include "Capsway/settings/LayerSettingsIo.h"
#include "Knobwerk/dialog/CLineStatic.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>

namespace {

// The handlers below capture their own picker and ignore the id in the signal, so these numbers do
// not steer anything in this page.
constexpr int kStartPickerId = 1;
constexpr int kEndPickerId = 2;

// Copies everything except the list rows, which RollValues does not supply here. Both callers add
// them afterwards with GetContentRows.
capsway::RollSettings ToSettings(const capsway::RollValues& v)
{
    capsway::RollSettings s;
    s.show = v.show;
    s.type = v.direction;
    s.x = v.x;
    s.y = v.y;
    s.font = v.font;
    s.fontSize = v.fontSize;
    s.speed = v.speed;
    s.interval = v.interval;
    s.listInterval = v.listInterval;
    s.repeat = v.repeat;
    s.textAlpha = v.textAlpha;
    s.edgeAlpha = v.edgeAlpha;
    s.bgAlpha = v.bgAlpha;
    s.edgeWidth = v.edgeWidth;
    s.textColour = v.textColour;
    s.edgeColour = v.edgeColour;
    s.bgColour = v.bgColour;
    s.startTime = v.startTime;
    s.endTime = v.endTime;
    return s;
}

}  // namespace

// The order matters: controls first, then the layout, then the model's callbacks and the signal
// connections, and the start values last. The page is parent of the widgets and so owns them.
CRollDlg::CRollDlg(const capsway::RollTwin& twin, ICgRenderLink& link, QWidget* parent)
    : QWidget(parent)
    , m_model(twin, link)
{
    auto edit = [this](const char* name) {
        auto* e = new CBCGPEditEx(this);
        e->setObjectName(QString::fromLatin1(name));
        return e;
    };
    // The last argument is an index, not the number shown. For the font size, 1 to 150 with index
    // 49 shows 50; speed index 3 shows 4; the edge width list begins at 0, so index 3 shows 3.
    auto combo = [this](const char* name, int first, int last, int selected) {
        auto* c = new CBCGPCmbBoxEx(this);
        c->setObjectName(QString::fromLatin1(name));
        for (int i = first; i <= last; ++i) c->addItem(QString::number(i));
        c->setCurrentIndex(selected);
        return c;
    };
    auto colour = [this](const char* name) {
        auto* b = new CBCGPClrBtnEx(this);
        b->setObjectName(QString::fromLatin1(name));
        return b;
    };
    // The label is remembered with its text number so that SetLangTexts can find it again. With 0
    // it is not registered and keeps the text given here.
    auto label = [this](unsigned int text, const QString& shown) {
        auto* l = new QLabel(shown, this);
        if (text != 0) m_labels.emplace_back(text, l);
        return l;
    };
    // Only the second roll's id selects the second caption; any other twin gets the first.
    const bool second = twin.logoId == capsway::kRoll2.logoId;
    m_show = new QCheckBox(second ? QStringLiteral("是否显示上下飞字二") : QStringLiteral("是否显示上下飞字一"), this);
    m_show->setObjectName(QStringLiteral("show"));
    m_x = edit("x");
    m_y = edit("y");
    m_up = new QRadioButton(QStringLiteral("从下向上"), this);
    m_up->setObjectName(QStringLiteral("up"));
    m_down = new QRadioButton(QStringLiteral("从上向下"), this);
    m_down->setObjectName(QStringLiteral("down"));
    auto* directions = new QButtonGroup(this);
    directions->addButton(m_up);
    directions->addButton(m_down);
    m_font = new CBCGPFontCmbEx(this);
    m_font->setObjectName(QStringLiteral("font"));
    m_font->SelectFace(QStringLiteral("宋体"));
    m_fontSize = combo("fontSize", 1, 150, 49);
    m_speed = combo("speed", 1, 15, 3);
    m_edgeWidth = combo("edgeWidth", 0, 10, 3);
    m_interval = edit("interval");
    m_repeat = edit("repeat");
    m_listInterval = edit("listInterval");
    m_textColour = colour("textColour");
    m_edgeColour = colour("edgeColour");
    m_bgColour = colour("bgColour");
    m_textAlpha = edit("textAlpha");
    m_edgeAlpha = edit("edgeAlpha");
    m_bgAlpha = edit("bgAlpha");
    m_start = new CBCGPMyDateTimeCtrl(this, kStartPickerId);
    m_start->setObjectName(QStringLiteral("start"));
    m_end = new CBCGPMyDateTimeCtrl(this, kEndPickerId);
    m_end->setObjectName(QStringLiteral("end"));
    m_add = new QPushButton(QStringLiteral("添加"), this);
    m_delete = new QPushButton(QStringLiteral("删除"), this);
    m_apply = new QPushButton(QStringLiteral("应用"), this);
    m_apply->setObjectName(QStringLiteral("apply"));
    m_gridPlace = new CBCGPMultEditEx(this);
    m_gridPlace->hide();
    m_textPath = edit("textPath");
    m_textPath->hide();
    m_textPathLabel = label(16039, QStringLiteral("飞字文本路径："));
    m_textPathLabel->hide();
    m_grid = new capsway::CBasicGridCtrl(this);
    m_grid->setObjectName(QStringLiteral("grid"));
    m_grid->Setup(nullptr, capsway::kGridModeText);
    // This label and the edge alpha box are hidden and stay out of the layout, but the box is
    // still connected to the model and read by LayerSettings.
    QLabel* edgeAlphaLabel = label(16050, QStringLiteral("透明度："));
    edgeAlphaLabel->hide();
    m_edgeAlpha->hide();  // the outline's alpha is kept, not shown

    auto* g = new QGridLayout(this);
    // The last widget of a row carries r++, so the next one starts a new row: the show box is in
    // row 0, the line in row 1 and the font in row 2. When a row's last widget is moved or
    // removed, the increment has to move with it.
    int r = 0;
    g->addWidget(m_show, r, 0, 1, 2);
    g->addWidget(label(16051, QStringLiteral("显示位置：")), r, 2);
    g->addWidget(new QLabel(QStringLiteral("X"), this), r, 3);
    g->addWidget(m_x, r, 4);
    g->addWidget(new QLabel(QStringLiteral("Y"), this), r, 5);
    g->addWidget(m_y, r++, 6);
    g->addWidget(new CLineStatic(this), r++, 0, 1, 7);
    g->addWidget(label(16044, QStringLiteral("字    体：")), r, 0);
    g->addWidget(m_font, r, 1, 1, 3);
    g->addWidget(label(16045, QStringLiteral("字号：")), r, 4);
    g->addWidget(m_fontSize, r++, 5, 1, 2);
    g->addWidget(label(16046, QStringLiteral("文字颜色：")), r, 0);
    g->addWidget(m_textColour, r, 1);
    g->addWidget(label(16047, QStringLiteral("字边颜色：")), r, 2);
    g->addWidget(m_edgeColour, r, 3);
    g->addWidget(label(16050, QStringLiteral("透明度：")), r, 4);
    g->addWidget(m_textAlpha, r++, 5, 1, 2);
    g->addWidget(label(16049, QStringLiteral("背景颜色：")), r, 0);
    g->addWidget(m_bgColour, r, 1);
    g->addWidget(label(16050, QStringLiteral("透明度：")), r, 2);
    g->addWidget(m_bgAlpha, r, 3);
    g->addWidget(label(16048, QStringLiteral("边宽：")), r, 4);
    g->addWidget(m_edgeWidth, r++, 5, 1, 2);
    g->addWidget(new CLineStatic(this), r++, 0, 1, 7);
    g->addWidget(label(16041, QStringLiteral("方向：")), r, 0);
    g->addWidget(m_up, r, 1);
    g->addWidget(m_down, r, 2);
    g->addWidget(label(16033, QStringLiteral("列表重复次数：")), r, 3, 1, 2);
    g->addWidget(m_repeat, r++, 5, 1, 2);
    g->addWidget(label(16042, QStringLiteral("速度等级：")), r, 0);
    g->addWidget(m_speed, r, 1, 1, 2);
    g->addWidget(label(16043, QStringLiteral("两条之间时间间隔（秒）：")), r, 3, 1, 2);
    g->addWidget(m_interval, r++, 5, 1, 2);
    g->addWidget(label(16034, QStringLiteral("列表时间间隔（秒）：")), r, 0, 1, 2);
    g->addWidget(m_listInterval, r, 2);
    g->addWidget(m_add, r, 5);
    g->addWidget(m_delete, r++, 6);
    g->addWidget(m_grid, r++, 0, 1, 7);
    g->addWidget(label(16059, QStringLiteral("开始时间：")), r, 0);
    g->addWidget(m_start, r, 1, 1, 2);
    g->addWidget(label(16060, QStringLiteral("结束时间：")), r, 3);
    g->addWidget(m_end, r++, 4, 1, 3);
    g->addWidget(new CLineStatic(this), r++, 0, 1, 7);
    g->addWidget(m_apply, r++, 6);

    // The handlers below keep references to this object's tracked values. They stay valid because
    // m_model is a member of the page, so it must not be replaced by one created elsewhere and
    // swapped.
    capsway::RollLayer& m = m_model;
    // The model holds the font as an index, so it is given the face names to go with it.
    m.fontFaces = CBCGPFontCmbEx::FaceNames();
    // The rows are read from the grid when the model asks for them; no second copy is kept in step
    // with each edit.
    m.rows = [this] { return KeptRows(); };
    m.commitControls = [this] { CommitControls(); };
    // The control's own verdict is ignored here. The model's tracked text decides: Set returns
    // whether the value differs, and that is passed on as 1 or 0.
    auto editInto = [this](CBCGPEditEx* e, capsway::Tracked<QString>& value) {
        connect(e, &CBCGPEditEx::EditChanged, this, [this, e, &value](int, int) {
            m_model.OnEditOrGridChanged(value.Set(e->text()) ? 1 : 0);
            SyncApply();
        });
    };
    editInto(m_x, m.x);
    editInto(m_y, m.y);
    editInto(m_interval, m.interval);
    editInto(m_repeat, m.repeat);
    editInto(m_listInterval, m.listInterval);
    editInto(m_textAlpha, m.textAlpha);
    editInto(m_edgeAlpha, m.edgeAlpha);
    editInto(m_bgAlpha, m.bgAlpha);
    // For a list the control's own verdict is used. The index is stored first, so the model
    // already holds the new selection when it is notified.
    auto comboInto = [this](CBCGPCmbBoxEx* c, capsway::TrackedSelection& value) {
        connect(c, &CBCGPCmbBoxEx::ComboChanged, this, [this, c, &value](int differs, int) {
            value.Set(c->currentIndex());
            m_model.OnNotice(differs);
            SyncApply();
        });
    };
    comboInto(m_fontSize, m.fontSize);
    comboInto(m_speed, m.speed);
    comboInto(m_edgeWidth, m.edgeWidth);
    connect(m_font, &CBCGPFontCmbEx::FontChanged, this, [this](int differs, int) {
        m_model.font.Set(m_font->currentIndex());
        m_model.OnNotice(differs);
        SyncApply();
    });
    // As with the edits, the verdict comes from the tracked value, not from the numbers the button
    // sends.
    auto colourInto = [this](CBCGPClrBtnEx* b, capsway::Tracked<capsway::COLORREF>& value) {
        connect(b, &CBCGPClrBtnEx::ColorChanged, this, [this, b, &value](int, int) {
            m_model.OnNotice(value.Set(b->GetColor()) ? 1 : 0);
            SyncApply();
        });
    };
    colourInto(m_textColour, m.textColour);
    colourInto(m_edgeColour, m.edgeColour);
    colourInto(m_bgColour, m.bgColour);
    // clicked is not emitted by setChecked, so SetShow and ShowValues have to rely on the model
    // being set separately.
    connect(m_show, &QCheckBox::clicked, this, [this](bool checked) {
        m_model.show.Set(checked);
        m_model.OnFlagClicked(m_model.show.Changed());
        SyncApply();
    });
    // 1 means upwards and 2 downwards, the same codes that ShowValues, SetType and the stored
    // settings use.
    auto directionInto = [this](QRadioButton* radio, int value) {
        connect(radio, &QRadioButton::clicked, this, [this, value] {
            m_model.direction.Set(value);
            m_model.OnFlagClicked(m_model.direction.Changed());
            SyncApply();
        });
    };
    directionInto(m_up, 1);
    directionInto(m_down, 2);
    // The grid's signal brings no comparison, so a row change is reported as a difference each
    // time.
    connect(m_grid, &capsway::CBasicGridCtrl::GridChanged, this, [this] {
        m_model.OnEditOrGridChanged(1);
        SyncApply();
    });
    // Both signals store the time before calling the model. The model's two functions take no
    // arguments, so the stored value is what they have to go by. An unticked picker counts as no
    // time, whatever its clock shows.
    auto pickerInto = [this](CBCGPMyDateTimeCtrl* picker, capsway::Tracked<int>& value) {
        connect(picker, &CBCGPMyDateTimeCtrl::DateTimeChanged, this, [this, picker, &value](int, int) {
            value.Set(int(picker->TimeOrNone()));
            m_model.OnDateTimeChanged();
            SyncApply();
        });
        connect(picker, &CBCGPMyDateTimeCtrl::DateTimeDone, this, [this, picker, &value](int, int) {
            value.Set(int(picker->TimeOrNone()));
            m_model.OnDateTimeDone();
            SyncApply();
        });
    };
    pickerInto(m_start, m.startTime);
    pickerInto(m_end, m.endTime);
    connect(m_add, &QPushButton::clicked, m_grid, &capsway::CBasicGridCtrl::AddEmptyRow);
    connect(m_delete, &QPushButton::clicked, m_grid, &capsway::CBasicGridCtrl::DeleteSelectedRow);
    connect(m_apply, &QPushButton::clicked, this, [this] { UpdateLogo(); });

    // The start values are the defaults of RollValues, except for the font: its index depends on
    // the font list, so it is taken from the face selected above.
    capsway::RollValues start;
    start.font = m_font->currentIndex();
    m_model.LoadValues(start);
    // Loading false and then setting true leaves the flag different from its loaded value, so the
    // new page starts with something to apply.
    m_model.show.Load(false);
    m_model.show.Set(true);
    ShowValues(start);
    SyncApply();
}

// Writes the controls and not the model, so both callers load the model with the same values
// first.
void CRollDlg::ShowValues(const capsway::RollValues& v)
{
    m_show->setChecked(v.show);
    (v.direction == 2 ? m_down : m_up)->setChecked(true);
    m_x->setText(QString::number(v.x));
    m_y->setText(QString::number(v.y));
    m_interval->setText(QString::number(v.interval));
    m_repeat->setText(QString::number(v.repeat));
    m_listInterval->setText(QString::number(v.listInterval));
    m_textAlpha->setText(QString::number(v.textAlpha));
    m_edgeAlpha->setText(QString::number(v.edgeAlpha));
    m_bgAlpha->setText(QString::number(v.bgAlpha));
    // A negative font index keeps the face already selected. The other three lists take their
    // index as it comes, which is why LoadLayerSettings replaces missing selections beforehand.
    if (v.font >= 0) m_font->setCurrentIndex(v.font);
    m_fontSize->setCurrentIndex(v.fontSize);
    m_speed->setCurrentIndex(v.speed);
    m_edgeWidth->setCurrentIndex(v.edgeWidth);
    m_textColour->SetColor(v.textColour);
    m_edgeColour->SetColor(v.edgeColour);
    m_bgColour->SetColor(v.bgColour);
    // 0 stands for no time and clears the tick. Both calls are made in either case, so loading 0
    // also removes a tick left by earlier values.
    m_start->SetChecked(v.startTime != 0);
    m_start->SetTimeOfDay(unsigned(v.startTime));
    m_end->SetChecked(v.endTime != 0);
    m_end->SetTimeOfDay(unsigned(v.endTime));
}

// The model is told directly because setChecked does not emit clicked, the signal that otherwise
// carries this flag.
void CRollDlg::SetShow(bool show)
{
    m_model.SetShow(show);
    m_show->setChecked(show);
}

// The model receives the number as given; for the buttons, only 2 means downwards and anything
// else selects upwards.
void CRollDlg::SetType(int type)
{
    m_model.SetType(type);
    (type == 2 ? m_down : m_up)->setChecked(true);
}

// Empty contents leave the present rows in place. A null counts pointer gives each row a count of
// 1, so two contents get 1, 1; a vector that is passed goes on as it is, even when it is empty.
void CRollDlg::SetContentRows(const QStringList& contents, const QStringList& importPaths, const std::vector<int>* counts)
{
    if (contents.isEmpty()) return;
    m_grid->SetAllRows(contents, importPaths, counts ? *counts : std::vector<int>(std::size_t(contents.size()), 1));
}

void CRollDlg::GetContentRows(QStringList& contents, QStringList& importPaths, std::vector<int>& counts) const
{
    m_grid->GetAllRows(contents, importPaths, counts, false);
}

// This is the model's source of rows for an apply. It passes true to the grid, where
// GetContentRows passes false for saving. The contents decide how many rows there are.
std::vector<capsway::TextListRow> CRollDlg::KeptRows() const
{
    QStringList contents, paths;
    std::vector<int> counts;
    m_grid->GetAllRows(contents, paths, counts, true);
    std::vector<capsway::TextListRow> rows;
    for (qsizetype i = 0; i < contents.size(); ++i) {
        // The other two lists may be shorter. A missing path becomes an empty string and a missing
        // count becomes 1: with two contents and the single count 4, the rows get 4 and 1.
        rows.push_back({contents.at(i), paths.value(i), std::size_t(i) < counts.size() ? counts[std::size_t(i)] : 1});
    }
    return rows;
}

// Takes over stored settings, turning a type other than 2 into 1 so that the model and the buttons
// agree.
void CRollDlg::LoadLayerSettings(const capsway::RollSettings& s)
{
    capsway::RollValues v;
    // A stored kNoSelection keeps what the control shows now. With the size list at index 49, such
    // a setting leaves it at 49, while a stored 20 replaces it.
    const auto pick = [](int stored, int kept) { return stored == capsway::kNoSelection ? kept : stored; };
    v.show = s.show;
    v.direction = s.type == 2 ? 2 : 1;
    v.x = s.x;
    v.y = s.y;
    v.font = pick(s.font, m_font->currentIndex());
    v.fontSize = pick(s.fontSize, m_fontSize->currentIndex());
    v.speed = pick(s.speed, m_speed->currentIndex());
    v.edgeWidth = pick(s.edgeWidth, m_edgeWidth->currentIndex());
    v.interval = s.interval;
    v.listInterval = s.listInterval;
    v.repeat = s.repeat;
    v.textAlpha = s.textAlpha;
    v.edgeAlpha = s.edgeAlpha;
    v.bgAlpha = s.bgAlpha;
    v.textColour = s.textColour;
    v.edgeColour = s.edgeColour;
    v.bgColour = s.bgColour;
    v.startTime = s.startTime;
    v.endTime = s.endTime;
    // The model is loaded before the controls are written, so a signal set off by ShowValues is
    // compared with the new values and not with the old ones.
    m_model.LoadValues(v);
    ShowValues(v);
    SetContentRows(s.rows.contents, s.rows.paths, &s.rows.numbers);
    SyncApply();
}

// Reads the controls instead of the model, so edits that have not been applied are part of the
// result.
capsway::RollSettings CRollDlg::LayerSettings()
{
    capsway::RollValues v;
    v.show = m_show->isChecked();
    v.direction = m_down->isChecked() ? 2 : 1;
    // Spaces around the number are ignored. A text that is not a whole number gives the fallback:
    // " 12 " yields 12, while an empty box or "1.5" does not convert. The fallback is the default
    // in the fresh RollValues, not the value last applied.
    const auto number = [](const CBCGPEditEx* e, int fallback) {
        bool ok = false;
        const int value = e->text().trimmed().toInt(&ok);
        return ok ? value : fallback;
    };
    v.x = number(m_x, v.x);
    v.y = number(m_y, v.y);
    v.interval = number(m_interval, v.interval);
    v.listInterval = number(m_listInterval, v.listInterval);
    v.repeat = number(m_repeat, v.repeat);
    v.textAlpha = number(m_textAlpha, v.textAlpha);
    v.edgeAlpha = number(m_edgeAlpha, v.edgeAlpha);
    v.bgAlpha = number(m_bgAlpha, v.bgAlpha);
    v.font = m_font->currentIndex();
    v.fontSize = m_fontSize->currentIndex();
    v.speed = m_speed->currentIndex();
    v.edgeWidth = m_edgeWidth->currentIndex();
    v.textColour = m_textColour->GetColor();
    v.edgeColour = m_edgeColour->GetColor();
    v.bgColour = m_bgColour->GetColor();
    v.startTime = int(m_start->TimeOrNone());
    v.endTime = int(m_end->TimeOrNone());
    capsway::RollSettings s = ToSettings(v);
    GetContentRows(s.rows.contents, s.rows.paths, s.rows.numbers);
    return s;
}

// Installs the model's save callback and replaces an earlier one. io is held by reference, so it
// must live as long as the model may save; notice is moved into the callback and kept there.
void CRollDlg::SaveThrough(capsway::LayerSettingsIo& io, std::function<void(const QString&)> notice)
{
    m_model.save = [this, &io, notice = std::move(notice)](const capsway::RollValues& values) {
        // The numbers are the ones the model passes in, unlike in LayerSettings, which reads the
        // boxes. The rows still come from the grid at the moment of saving.
        capsway::RollSettings s = ToSettings(values);
        GetContentRows(s.rows.contents, s.rows.paths, s.rows.numbers);
        // The second roll has its own writer; any other twin is saved as the first.
        const capsway::SettingsSaveReport report = m_model.Twin().logoId == capsway::kRoll2.logoId
                                                       ? io.SaveRoll2Settings(s)
                                                       : io.SaveRollSettings(s);
        // notice may be empty, and calling an empty std::function would throw. The result returned
        // to the model is the same with or without it.
        if (report.Failed() && notice) notice(report.notice);
        return !report.Failed();
    };
}

// Brings the model up to date and lets it do the apply; the edits, colours and flags have already
// reached it through their signals. Callers get the model's outcome unchanged.
capsway::ApplyOutcome CRollDlg::UpdateLogo()
{
    // Selections the dialog set itself are no edits: the model reads them as they stand.
    m_model.font.Select(m_font->currentIndex());
    m_model.fontSize.Select(m_fontSize->currentIndex());
    m_model.speed.Select(m_speed->currentIndex());
    m_model.edgeWidth.Select(m_edgeWidth->currentIndex());
    // The times are read again here, so the apply uses what the pickers hold now even if no signal
    // announced it.
    m_model.startTime.Set(int(m_start->TimeOrNone()));
    m_model.endTime.Set(int(m_end->TimeOrNone()));
    const capsway::ApplyOutcome outcome = m_model.UpdateLogo();
    // The apply may have changed the model's verdict, so the button is refreshed whatever the
    // outcome was.
    SyncApply();
    return outcome;
}

// A text that loadString returns empty leaves the present caption. The lambda takes the widget as
// auto because buttons and labels share no base class with setText.
void CRollDlg::SetLangTexts(const std::function<QString(unsigned int)>& loadString)
{
    if (!loadString) return;
    auto set = [&](auto* widget, unsigned int id) {
        const QString text = loadString(id);
        if (!text.isEmpty()) widget->setText(text);
    };
    set(m_show, m_model.Twin().showTextId);
    set(m_up, 16036);
    set(m_down, 16037);
    set(m_add, 16056);
    set(m_delete, 16057);
    set(m_apply, 16052);
    // Several labels may carry the same number: 16050 is registered three times, once for the
    // hidden edge alpha label.
    for (const auto& [id, l] : m_labels) set(l, id);
    // The position in this array is the grid column, so the order here has to follow the order of
    // the columns.
    const unsigned int headings[] = {16053, 16054, 16055, 16061};
    for (int column = 0; column < 4; ++column) {
        const QString text = loadString(headings[column]);
        if (!text.isEmpty()) m_grid->SetColumnHeading(column, text);
    }
}

// This is the one place that enables or disables Apply. A handler that changes the model has to
// call it afterwards, or the button would show the earlier state.
void CRollDlg::SyncApply()
{
    m_apply->setEnabled(m_model.ApplyEnabled());
}

// The model calls this through commitControls, and the controls take their present values as
// committed. The lists and the font need it in particular, because their handlers pass on the
// control's own verdict. The model's tracked values and the pickers are not touched here.
void CRollDlg::CommitControls()
{
    for (CBCGPEditEx* e : {m_x, m_y, m_interval, m_repeat, m_listInterval, m_textAlpha, m_edgeAlpha, m_bgAlpha}) {
        e->CommitValue();
    }
    for (CBCGPCmbBoxEx* c : {m_fontSize, m_speed, m_edgeWidth}) c->CommitValue();
    m_font->CommitValue();
    for (CBCGPClrBtnEx* b : {m_textColour, m_edgeColour, m_bgColour}) b->CommitValue();
    // The grid's modified flag stays as it is: a roll's commit leaves it.
}
