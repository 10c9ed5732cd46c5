/*
 * Builds the page for one of two corner logos and keeps its controls in step with m_model, which
 * holds the tracked values. Edits, pickers, the show box and the grid report a change to the
 * model, then SyncApply asks the model whether Apply may be pressed. LoadLayerSettings goes the
 * other way, from stored settings to the model and then to the controls. UpdateLogo hands over to
 * the model, which reaches back into the page through the rows, commitControls and save functions.
 * SaveThrough supplies the save function, so it has to be called before an Apply that is meant to
 * be stored through it.
 */
#include "Capsway/dialogs/CAnimationDlg.h"

#include "Capsway/controls/CBCGPEditEx.h"
#include "Capsway/controls/CBCGPMyDateTimeCtrl.h"
#include "Capsway/grid/CBasicGridCtrl.h"
#include "Capsway/settings/LayerSettingsIo.h"
#include "Knobwerk/dialog/CLineStatic.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QIntValidator>
#include <QLabel>
#include <QPushButton>

namespace {

// Copies the plain values and leaves s.rows empty, because CornerLogoValues is not where the
// picture list comes from. LayerSettings and the save function both add the rows afterwards with
// GetContentRows.
capsway::CornerLogoSettings ToSettings(const capsway::CornerLogoValues& v)
{
    capsway::CornerLogoSettings s;
    s.show = v.show;
    s.x = v.x;
    s.y = v.y;
    s.interval = v.interval;
    s.listInterval = v.listInterval;
    s.repeat = v.repeat;
    s.startTime = v.startTime;
    s.endTime = v.endTime;
    return s;
}

}  // namespace

CAnimationDlg::CAnimationDlg(const capsway::CornerLogoTwin& twin, ICgRenderLink& link, QWidget* parent)
    : QWidget(parent)
    , m_model(twin, link)
{
    auto edit = [this](const char* name) {
        auto* e = new CBCGPEditEx(this);
        e->setObjectName(QString::fromLatin1(name));
        return e;
    };
    // A label made here is remembered with its text id so that SetLangTexts can translate it
    // later. An id of 0 would leave it out. The X and Y labels are created directly and so keep
    // their text in every language.
    auto label = [this](unsigned int text, const QString& shown) {
        auto* l = new QLabel(shown, this);
        if (text != 0) m_labels.emplace_back(text, l);
        return l;
    };
    // An id other than the second logo's gets the first logo's caption. SaveThrough makes the same
    // choice when it picks the save call.
    const bool second = twin.logoId == capsway::kCornerLogo2.logoId;
    m_show = new QCheckBox(second ? QStringLiteral("是否显示角标二") : QStringLiteral("是否显示角标一"), this);
    m_show->setObjectName(QStringLiteral("show"));
    m_x = edit("x");
    m_y = edit("y");
    m_interval = edit("interval");
    m_repeat = edit("repeat");
    m_listInterval = edit("listInterval");
    // These three hold digits only.
    for (CBCGPEditEx* digits : {m_interval, m_repeat, m_listInterval}) {
        // The validator limits typing but still lets a box be left empty, and text set from code
        // is not held back by it. Code that reads these boxes therefore still needs a fallback for
        // text that is not a number.
        digits->setValidator(new QIntValidator(0, 999999, digits));
    }
    // This box is hidden and has no place in the layout, yet it is wired to the model and
    // committed with the other edits, so it has to exist.
    m_pictureFile = edit("pictureFile");
    m_pictureFile->hide();
    QLabel* pictureLabel = label(16014, QStringLiteral("角标文件："));
    pictureLabel->hide();
    m_start = new CBCGPMyDateTimeCtrl(this, 1);
    m_start->setObjectName(QStringLiteral("start"));
    m_end = new CBCGPMyDateTimeCtrl(this, 2);
    m_end->setObjectName(QStringLiteral("end"));
    m_add = new QPushButton(QStringLiteral("添加"), this);
    m_delete = new QPushButton(QStringLiteral("删除"), this);
    m_apply = new QPushButton(QStringLiteral("应用"), this);
    m_apply->setObjectName(QStringLiteral("apply"));
    m_grid = new capsway::CBasicGridCtrl(this);
    m_grid->setObjectName(QStringLiteral("grid"));
    m_grid->Setup(nullptr, capsway::kGridModePicture);

    auto* g = new QGridLayout(this);
    // r moves on in the last addWidget of a row: m_y goes to row 0, column 6, and the next label
    // then starts row 1. A new cell must be added before the call that holds r++.
    int r = 0;
    g->addWidget(m_show, r, 0, 1, 2);
    g->addWidget(label(16051, QStringLiteral("显示位置：")), r, 2);
    g->addWidget(new QLabel(QStringLiteral("X"), this), r, 3);
    g->addWidget(m_x, r, 4);
    g->addWidget(new QLabel(QStringLiteral("Y"), this), r, 5);
    g->addWidget(m_y, r++, 6);
    g->addWidget(label(16033, QStringLiteral("列表重复次数：")), r, 0, 1, 2);
    g->addWidget(m_repeat, r, 2);
    g->addWidget(label(16043, QStringLiteral("每条之间的时间间隔（秒）：")), r, 3, 1, 3);
    g->addWidget(m_interval, r++, 6);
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

    capsway::CornerLogoLayer& m = m_model;
    // These functions capture this. The model is a member of the page, so they do not outlive the
    // page through it.
    m.rows = [this] { return AllRows(); };
    m.commitControls = [this] { CommitControls(); };
    // value is captured by reference and refers to a field of m_model, which lives as long as the
    // page. The arguments of the signal are ignored; the result of Set decides whether the model
    // is told 1 or 0.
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
    editInto(m_pictureFile, m.pictureFile);
    // clicked comes from the user and not from setChecked, so ShowValues and SetShow can move the
    // box without running this handler.
    connect(m_show, &QCheckBox::clicked, this, [this](bool checked) {
        m_model.show.Set(checked);
        m_model.OnShowClicked();
        SyncApply();
    });
    // The grid's rows are not compared with earlier ones, so the model is told 1 even when an
    // added row has just been deleted again.
    connect(m_grid, &capsway::CBasicGridCtrl::GridChanged, this, [this] {
        m_model.OnEditOrGridChanged(1);
        SyncApply();
    });
    // Both picker signals store the same reading and differ only in which model handler runs next,
    // so a step needed for a changed time belongs in both.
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
    // Add and Delete act on the grid alone. The model hears of the new rows through the
    // GridChanged connection above.
    connect(m_add, &QPushButton::clicked, m_grid, &capsway::CBasicGridCtrl::AddEmptyRow);
    connect(m_delete, &QPushButton::clicked, m_grid, &capsway::CBasicGridCtrl::DeleteSelectedRow);
    connect(m_apply, &QPushButton::clicked, this, [this] { UpdateLogo(); });

    const capsway::CornerLogoValues start;
    m_model.LoadValues(start);
    // Loading false and then setting true makes show differ from its loaded value from the start.
    m_model.show.Load(false);
    m_model.show.Set(true);
    ShowValues(start);
    SyncApply();
}

// Fills the controls and leaves the model to its caller, which loads it first. A time of 0 means
// no time: it unticks the picker, whereas 3600 ticks it and is then shown as the time of day.
void CAnimationDlg::ShowValues(const capsway::CornerLogoValues& v)
{
    m_show->setChecked(v.show);
    m_x->setText(QString::number(v.x));
    m_y->setText(QString::number(v.y));
    m_interval->setText(QString::number(v.interval));
    m_repeat->setText(QString::number(v.repeat));
    m_listInterval->setText(QString::number(v.listInterval));
    m_start->SetChecked(v.startTime != 0);
    m_start->SetTimeOfDay(unsigned(v.startTime));
    m_end->SetChecked(v.endTime != 0);
    m_end->SetTimeOfDay(unsigned(v.endTime));
}

// The box is set from code, which emits no clicked signal, so the model gets the change once, from
// the direct call.
void CAnimationDlg::SetShow(bool show)
{
    m_model.SetShow(show);
    m_show->setChecked(show);
}

void CAnimationDlg::SetContentRows(const QStringList& names, const QStringList& importPaths,
                                   const std::vector<int>* durations)
{
    // Null durations become one zero per name, so three names give {0, 0, 0} and the lists stay
    // the same length.
    m_grid->SetAllRows(names, importPaths, durations ? *durations : std::vector<int>(std::size_t(names.size()), 0));
}

void CAnimationDlg::GetContentRows(QStringList& names, QStringList& importPaths, std::vector<int>& durations) const
{
    m_grid->GetAllRows(names, importPaths, durations, false);
}

std::vector<capsway::PictureListRow> CAnimationDlg::AllRows() const
{
    QStringList names, paths;
    std::vector<int> durations;
    GetContentRows(names, paths, durations);
    std::vector<capsway::PictureListRow> rows;
    for (qsizetype i = 0; i < names.size(); ++i) {
        // The names decide how many rows there are. With three names, two paths and one duration,
        // the third row gets an empty path and a duration of 0 instead of a read past the end.
        rows.push_back({names.at(i), paths.value(i), std::size_t(i) < durations.size() ? durations[std::size_t(i)] : 0});
    }
    return rows;
}

void CAnimationDlg::LoadLayerSettings(const capsway::CornerLogoSettings& s)
{
    capsway::CornerLogoValues v;
    v.show = s.show;
    v.x = s.x;
    v.y = s.y;
    v.interval = s.interval;
    v.listInterval = s.listInterval;
    v.repeat = s.repeat;
    v.startTime = s.startTime;
    v.endTime = s.endTime;
    // The model is loaded before the controls, so a change signal raised while they are filled is
    // measured against the new values and not the old ones.
    m_model.LoadValues(v);
    ShowValues(v);
    // An empty list leaves the rows as they are (as the settings read it).
    if (!s.rows.IsEmpty()) SetContentRows(s.rows.contents, s.rows.paths, &s.rows.numbers);
    SyncApply();
}

// Reads the controls themselves and not the model, so edits that have not been applied are part of
// the result.
capsway::CornerLogoSettings CAnimationDlg::LayerSettings()
{
    capsway::CornerLogoValues v;
    v.show = m_show->isChecked();
    // The fallback is the default from a fresh CornerLogoValues, not the last loaded value. " 12 "
    // gives 12, while "12a" or an empty box gives the default.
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
    v.startTime = int(m_start->TimeOrNone());
    v.endTime = int(m_end->TimeOrNone());
    capsway::CornerLogoSettings s = ToSettings(v);
    GetContentRows(s.rows.contents, s.rows.paths, s.rows.numbers);
    return s;
}

// io is captured by reference and used at each later save, so it must outlive the page's use of
// this function. A second call replaces the earlier save function.
void CAnimationDlg::SaveThrough(capsway::LayerSettingsIo& io, std::function<void(const QString&)> notice)
{
    m_model.save = [this, &io, notice = std::move(notice)](const capsway::CornerLogoValues& values) {
        capsway::CornerLogoSettings s = ToSettings(values);
        // The values handed over by the model carry no rows, so the grid is read at the moment of
        // saving.
        GetContentRows(s.rows.contents, s.rows.paths, s.rows.numbers);
        const capsway::SettingsSaveReport report = m_model.Twin().logoId == capsway::kCornerLogo2.logoId
                                                       ? io.SaveAnimation2Settings(s)
                                                       : io.SaveAnimation1Settings(s);
        if (report.Failed() && notice) notice(report.notice);
        // The result tells the model whether the save worked; the notice is optional and has no
        // effect on it.
        return !report.Failed();
    };
}

capsway::ApplyOutcome CAnimationDlg::UpdateLogo()
{
    // The pickers are read again so that the model works with what they show now, even if a change
    // reached it by no signal. The other controls rely on their handlers.
    m_model.startTime.Set(int(m_start->TimeOrNone()));
    m_model.endTime.Set(int(m_end->TimeOrNone()));
    const capsway::ApplyOutcome outcome = m_model.UpdateLogo();
    SyncApply();
    return outcome;
}

void CAnimationDlg::SetLangTexts(const std::function<QString(unsigned int)>& loadString)
{
    if (!loadString) return;
    // The lambda is generic because buttons and labels both have setText but share no base class
    // that declares it. An empty text leaves the built-in caption in place.
    auto set = [&](auto* widget, unsigned int id) {
        const QString text = loadString(id);
        if (!text.isEmpty()) widget->setText(text);
    };
    set(m_show, m_model.Twin().showTextId);
    set(m_add, 16056);
    set(m_delete, 16057);
    set(m_apply, 16052);
    for (const auto& [id, l] : m_labels) set(l, id);
    // The position in this list is the grid column. The ids are not consecutive, as column 3 takes
    // 16062, so they cannot be computed from the column number.
    const unsigned int headings[] = {16053, 16054, 16055, 16062};
    for (int column = 0; column < 4; ++column) {
        const QString text = loadString(headings[column]);
        if (!text.isEmpty()) m_grid->SetColumnHeading(column, text);
    }
}

// Apply's enabled state is written here and nowhere else in the class, so a handler that changes
// the model has to end with this call.
void CAnimationDlg::SyncApply()
{
    m_apply->setEnabled(m_model.ApplyEnabled());
}

// Runs when the model calls its commitControls function, which makes the edits' present text their
// new reference for later changes.
void CAnimationDlg::CommitControls()
{
    for (CBCGPEditEx* e : {m_x, m_y, m_pictureFile, m_interval, m_repeat, m_listInterval}) e->CommitValue();
    // The grid's modified flag stays as it is: a corner logo's commit leaves it.
}
