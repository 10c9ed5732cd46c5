/*
 * Builds the attributes form as child widgets keyed by control id and keeps them in step with a
 * PropwellForm, which holds the values and the layout. Shown objects and pages go into the form,
 * and ApplyForm then copies its state to the widgets. Edits run the other way: a widget signal
 * reaches the form, and Dispatch passes the setter calls it returns to the host. OnInitialUpdate
 * must come first, since it creates both form and widgets; until then the show calls do nothing.
 */
#include "Propwell/view/PropwellView.h"

#include "Propwell/PropwellTexts.h"
#include "Propwell/view/CControlGrid.h"

#include "Panekit/CDCBaseOutFrame.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTimeEdit>

namespace propwell {

AIRVANE_IMPLEMENT_DYNCREATE(PropwellView, CRuntimeObject)

namespace {

// The template's own texts, which the language tables do not replace.
struct FixedText {
    int control;
    const char16_t* text;
};
constexpr FixedText kFixedTexts[] = {
    {IDC_LABEL_X, u"X:"},
    {IDC_LABEL_Y, u"Y:"},
    {IDC_LABEL_TEXT, u"文字模板名称："},
    {IDC_LABEL_PAGE_NAME, u"页面名称："},
    {IDC_LABEL_CREATOR, u"创建者："},
    {IDC_LABEL_CREATION_TIME, u"创建时间："},
    {IDC_LABEL_RESOLUTION, u"分辨率："},
    {IDC_LABEL_TEMPLATE, u"模板名称："},
    {IDC_LABEL_EXPLAIN, u"说明："},
};

// The texts from the language table, by control.
struct TableText {
    int control;
    unsigned int text;
};
constexpr TableText kTableTexts[] = {
    {IDC_GROUP_POSITION, IDS_GROUP_POSITION},   {IDC_CHECK_VISIBLE, IDS_CHECK_VISIBLE},
    {IDC_CHECK_LOCKED, IDS_CHECK_LOCKED},       {IDC_LABEL_TEXT_DIR, IDS_LABEL_TEXT_DIR},
    {IDC_LABEL_GRANULARITY, IDS_LABEL_GRANULARITY}, {IDC_LABEL_SHOW_FMT, IDS_LABEL_SHOW_FMT},
    {IDC_LABEL_TIME_FMT, IDS_LABEL_TIME_FMT},   {IDC_LABEL_FLY_DIR, IDS_LABEL_FLY_DIR},
    {IDC_LABEL_SPEED, IDS_LABEL_SPEED},         {IDC_LABEL_REPEAT, IDS_LABEL_REPEAT},
    {IDC_BUTTON_ADD, IDS_BUTTON_ADD},           {IDC_BUTTON_DELETE, IDS_BUTTON_DELETE},
    {IDC_BUTTON_APPLY, IDS_BUTTON_APPLY},       {IDC_GROUP_TIME, IDS_GROUP_TIME},
    {IDC_LABEL_START, IDS_LABEL_START_TIME},    {IDC_LABEL_END, IDS_LABEL_END_TIME},
};

// IsEdit and IsList choose the widget class in CreateControls, and ApplyForm casts by id without
// checking. An edit or list id left out of them would become a plain QLabel, and those casts would
// then be wrong.
bool IsEdit(int id)
{
    switch (id) {
    case IDC_EDIT_X:
    case IDC_EDIT_Y:
    case IDC_EDIT_GRANULARITY:
    case IDC_EDIT_REPEAT:
    case IDC_EDIT_TEXT:
    case IDC_EDIT_PAGE_NAME:
    case IDC_EDIT_CREATOR:
    case IDC_EDIT_CREATION_TIME:
    case IDC_EDIT_RESOLUTION:
    case IDC_EDIT_TEMPLATE:
    case IDC_EDIT_EXPLAIN: return true;
    default: return false;
    }
}

bool IsList(int id)
{
    return id == IDC_LIST_TEXT_DIR || id == IDC_LIST_TIME_FMT || id == IDC_LIST_SHOW_FMT || id == IDC_LIST_SPEED ||
           id == IDC_LIST_FLY_DIR;
}

// Borrows the string's own buffer: the pointer holds only while that QString lives unchanged, so
// do not pass it a temporary whose text is needed after the statement.
const char16_t* Utf16(const QString& text) { return reinterpret_cast<const char16_t*>(text.utf16()); }

}  // namespace

// ---- CheckedTimeEdit -------------------------------------------------------------------------------

CheckedTimeEdit::CheckedTimeEdit(QWidget* parent)
    : QWidget(parent), m_check(new QCheckBox(this)), m_time(new QTimeEdit(this))
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(m_check);
    row->addWidget(m_time, 1);
    m_time->setDisplayFormat(QStringLiteral("HH:mm:ss"));  // 24-hour, with seconds, no date
    // QCheckBox::clicked comes from the user's click and not from setChecked, so this one needs no
    // focus test.
    connect(m_check, &QCheckBox::clicked, this, &CheckedTimeEdit::Edited);
    connect(m_time, &QTimeEdit::userTimeChanged, this, [this] {
        if (m_time->hasFocus())  // the designer's change only, not a filled value
            emit Edited();
    });
}

// Fills the field without emitting Edited. The focus test in the constructor is not enough for
// that, because the time field may hold the focus while a new object is shown. An invalid time
// leaves the old time on display and changes only the check mark.
void CheckedTimeEdit::SetValue(bool checked, const QTime& time)
{
    const QSignalBlocker blockCheck(m_check);
    const QSignalBlocker blockTime(m_time);
    m_check->setChecked(checked);
    if (time.isValid())
        m_time->setTime(time);
}

bool CheckedTimeEdit::IsChecked() const { return m_check->isChecked(); }
QTime CheckedTimeEdit::Time() const { return m_time->time(); }

// ---- PropwellView ----------------------------------------------------------------------------------

PropwellView::PropwellView(QWidget* parent) : QWidget(parent) { setObjectName(QStringLiteral("PropwellView")); }

PropwellView::~PropwellView() = default;

// Returns null for an unknown id, and for every id until OnInitialUpdate has created the widgets.
QWidget* PropwellView::Control(int id) const
{
    const auto it = m_controls.find(id);
    return it == m_controls.end() ? nullptr : it->second;
}

void PropwellView::OnInitialUpdate()
{
    // A second call would create a second set of widgets over the first, so an existing form ends
    // it here.
    if (m_form)
        return;
    // Without a host the language id is 1, which LanguageGroupOf maps to Chinese, as it does every
    // id but 3.
    const unsigned int language = m_pHost ? m_pHost->GetLanguageTypeID() : 1;
    // The order matters: CreateControls builds the grid on the form's rows, the next two steps
    // look up the created widgets, and ApplyForm needs them all in place.
    m_form = std::make_unique<PropwellForm>(LanguageGroupOf(language));
    CreateControls();
    ConnectControls();
    PutTexts();
    ApplyForm();
}

void PropwellView::CreateControls()
{
    // Each id gets exactly one widget, and an id that matches no branch becomes a QLabel. A new
    // control of another class therefore needs its own branch above the last one.
    for (const int id : kPropwellControls) {
        QWidget* w = nullptr;
        if (id == IDC_GROUP_POSITION || id == IDC_GROUP_TIME)
            w = new QGroupBox(this);
        else if (id == IDC_CHECK_VISIBLE || id == IDC_CHECK_LOCKED)
            w = new QCheckBox(this);
        else if (IsEdit(id))
            w = new QLineEdit(this);
        else if (IsList(id))
            w = new QComboBox(this);
        else if (id == IDC_BUTTON_ADD || id == IDC_BUTTON_DELETE || id == IDC_BUTTON_APPLY)
            w = new QPushButton(this);
        else if (id == IDC_TIME_START || id == IDC_TIME_END)
            w = new CheckedTimeEdit(this);
        else if (id == IDC_GRID) {
            m_grid = new CControlGrid(m_form->Grid(), m_pHost, this);
            w = m_grid;
        } else if (id == IDC_GRID_PLACEHOLDER)
            w = new QWidget(this);
        else
            w = new QLabel(this);
        w->setObjectName(QStringLiteral("IDC_%1").arg(id));
        m_controls[id] = w;
    }
    // Group boxes are frames behind their fields, not their parents: keep them at the back.
    m_controls[IDC_GROUP_POSITION]->lower();
    m_controls[IDC_GROUP_TIME]->lower();

    auto list = [this](int id) { return static_cast<QComboBox*>(m_controls[id]); };
    // Item order is part of the contract with the form, which selects by index. In the speed list
    // index 0 reads "1" and index 4 would read "5". The fly direction list stays empty here
    // because ApplyForm refills it each time.
    for (const unsigned int text : kTextDirItems)
        list(IDC_LIST_TEXT_DIR)->addItem(m_pHost ? m_pHost->LoadStringW(text) : QString());
    for (const char* format : kTimeFmtItems)
        list(IDC_LIST_TIME_FMT)->addItem(QString::fromLatin1(format));
    for (const unsigned int text : kShowFmtItems)
        list(IDC_LIST_SHOW_FMT)->addItem(m_pHost ? m_pHost->LoadStringW(text) : QString());
    for (int speed = 1; speed <= kSpeedCount; ++speed)
        list(IDC_LIST_SPEED)->addItem(QString::number(speed));
}

void PropwellView::ConnectControls()
{
    for (const auto& [id, widget] : m_controls) {
        // A plain copy for the lambdas, which cannot capture a structured binding before C++20.
        const int control = id;
        if (auto* edit = qobject_cast<QLineEdit*>(widget)) {
            // textEdited, activated and clicked are raised by the user's action and not by
            // setText, setCurrentIndex or setChecked, so values filled in by ApplyForm do not come
            // back as edits. The form is told of the new state first and asked for the setter
            // calls second.
            connect(edit, &QLineEdit::textEdited, this, [this, control](const QString& text) {
                m_form->NoteTextEdited(control, text);
                Dispatch(m_form->OnTextEdited(control, text));
            });
        } else if (auto* list = qobject_cast<QComboBox*>(widget)) {
            connect(list, &QComboBox::activated, this, [this, control](int index) {
                m_form->NoteActivated(control, index);
                Dispatch(m_form->OnActivated(control, index));
            });
        } else if (auto* check = qobject_cast<QCheckBox*>(widget)) {
            connect(check, &QCheckBox::clicked, this, [this, control](bool checked) {
                m_form->NoteClicked(control, checked);
                Dispatch(m_form->OnClicked(control, checked));
            });
        } else if (auto* time = qobject_cast<CheckedTimeEdit*>(widget)) {
            // Either half of the field reports through the same signal, so time and check mark are
            // read together at that moment.
            connect(time, &CheckedTimeEdit::Edited, this, [this, control, time] {
                Dispatch(m_form->OnTimeEdited(control, time->Time(), time->IsChecked()));
            });
        }
    }
    // Add goes through the view because the new row depends on the form's current kind. Delete and
    // Apply need only the grid's selection, open editor and rows, so they go straight to it.
    connect(static_cast<QPushButton*>(m_controls[IDC_BUTTON_ADD]), &QPushButton::clicked, this, &PropwellView::OnAdd);
    connect(static_cast<QPushButton*>(m_controls[IDC_BUTTON_DELETE]), &QPushButton::clicked, m_grid,
            &CControlGrid::DeleteSelectedRow);
    connect(static_cast<QPushButton*>(m_controls[IDC_BUTTON_APPLY]), &QPushButton::clicked, m_grid,
            &CControlGrid::ApplyContent);
}

void PropwellView::PutTexts()
{
    for (const FixedText& t : kFixedTexts)
        if (auto* label = qobject_cast<QLabel*>(m_controls[t.control]))
            label->setText(QString::fromUtf16(t.text));
    for (const TableText& t : kTableTexts) {
        // Without a host these texts are empty, while the fixed ones above still appear.
        const QString text = m_pHost ? m_pHost->LoadStringW(t.text) : QString();
        QWidget* w = m_controls[t.control];
        if (auto* label = qobject_cast<QLabel*>(w))
            label->setText(text);
        else if (auto* button = qobject_cast<QAbstractButton*>(w))
            button->setText(text);
        else if (auto* group = qobject_cast<QGroupBox*>(w))
            group->setTitle(text);
    }
}

// Copies the form's whole state to the widgets, layout first and values after. Lookups use at(),
// which throws if the form lists a control that was not created.
void PropwellView::ApplyForm()
{
    const FormValues& v = m_form->Values();
    for (const auto& [id, state] : m_form->Controls()) {
        QWidget* w = m_controls.at(id);
        // A hidden control may carry an empty QRect, as Hidden() gives it. That is not valid, so
        // the widget keeps its last geometry and is only hidden.
        if (state.rect.isValid())
            w->setGeometry(state.rect);
        w->setEnabled(state.enabled);
        w->setVisible(state.shown);
    }
    auto setText = [this](int id, const QString& text) {
        auto* edit = static_cast<QLineEdit*>(m_controls.at(id));
        const QSignalBlocker block(edit);
        // QLineEdit::setText moves the cursor to the end and clears the undo history even for
        // equal text, so an unchanged field is left alone.
        if (edit->text() != text)
            edit->setText(text);
    };
    auto select = [this](int id, int index) {
        auto* list = static_cast<QComboBox*>(m_controls.at(id));
        const QSignalBlocker block(list);
        // An index of -1 leaves the list with nothing selected.
        list->setCurrentIndex(index);
    };
    auto check = [this](int id, bool checked) {
        auto* box = static_cast<QCheckBox*>(m_controls.at(id));
        const QSignalBlocker block(box);
        box->setChecked(checked);
    };
    setText(IDC_EDIT_X, v.x);
    setText(IDC_EDIT_Y, v.y);
    setText(IDC_EDIT_GRANULARITY, v.granularity);
    setText(IDC_EDIT_REPEAT, v.repeat);
    setText(IDC_EDIT_TEXT, v.text);
    setText(IDC_EDIT_PAGE_NAME, v.pageName);
    setText(IDC_EDIT_CREATOR, v.creator);
    setText(IDC_EDIT_CREATION_TIME, v.creationTime);
    setText(IDC_EDIT_RESOLUTION, v.resolution);
    setText(IDC_EDIT_TEMPLATE, v.templateName);
    setText(IDC_EDIT_EXPLAIN, v.explain);
    check(IDC_CHECK_VISIBLE, v.visible);
    check(IDC_CHECK_LOCKED, v.locked);
    select(IDC_LIST_TEXT_DIR, v.textDirIndex);
    select(IDC_LIST_TIME_FMT, v.timeFmtIndex);
    select(IDC_LIST_SHOW_FMT, v.showFmtIndex);
    select(IDC_LIST_SPEED, v.speedIndex);

    // The fly list is rebuilt from the form's items, each carrying its direction as item data.
    auto* fly = static_cast<QComboBox*>(m_controls.at(IDC_LIST_FLY_DIR));
    {
        // Blocked for the whole rebuild, since clearing and adding would otherwise signal passing
        // index changes.
        const QSignalBlocker block(fly);
        fly->clear();
        for (const ListItem& item : v.flyItems)
            fly->addItem(m_pHost ? m_pHost->LoadStringW(item.textId) : QString(), item.data);
        // Set last: adding the first item to an empty combo box makes it current, so even a form
        // index of -1 has to be put in explicitly.
        fly->setCurrentIndex(v.flyIndex);
    }
    static_cast<CheckedTimeEdit*>(m_controls.at(IDC_TIME_START))->SetValue(v.startChecked, v.startTime);
    static_cast<CheckedTimeEdit*>(m_controls.at(IDC_TIME_END))->SetValue(v.endChecked, v.endTime);
}

void PropwellView::ShowObjectAttr(const CommonAttrInfo* info)
{
    if (!m_form || !info)
        return;
    // Showing an object can refill the rows under the grid's model, so the form's update runs
    // inside the model's ResetAround and not beside it. The widgets follow once the form is
    // complete.
    m_grid->Model().ResetAround([&] { m_form->ShowObjectAttr(*info); });
    ApplyForm();
}

void PropwellView::ShowPageAttr(const CgPageInfo* page)
{
    // A null page leaves the previous content on display.
    if (!m_form || !page)
        return;
    m_form->ShowPageAttr(*page);
    ApplyForm();
}

void PropwellView::OnAdd()
{
    // The kind is read at the click, so the row's value and mode suit the object shown now.
    const AddRowParameters add = AddRowFor(m_form->CurrentKind());
    m_grid->AddItemRow(add.value, add.mode);
}

// Carries out the form's setter calls on the host, in list order. With no host they are dropped,
// though the form has already been told of the edit. Numbers and flags travel in value, strings in
// text.
void PropwellView::Dispatch(const std::vector<SetterCall>& calls)
{
    if (!m_pHost)
        return;
    for (const SetterCall& c : calls) {
        // For the setters that take an int. The page sizes and the start and end times convert
        // from c.value itself, so they do not pass through this narrowing.
        const int value = static_cast<int>(c.value);
        switch (c.setter) {
        case Setter::SetObjX: m_pHost->SetObjX(value); break;
        case Setter::SetObjY: m_pHost->SetObjY(value); break;
        case Setter::SetObjRectPellet: m_pHost->SetObjRectPellet(value); break;
        case Setter::SetObjTimes: m_pHost->SetObjTimes(value); break;
        // Any nonzero value counts as true.
        case Setter::SetObjVisible: m_pHost->SetObjVisible(c.value != 0); break;
        case Setter::SetObjLocked: m_pHost->SetObjLocked(c.value != 0); break;
        case Setter::SetObjTextDir: m_pHost->SetObjTextDir(value); break;
        case Setter::SetObjTimeFmt: m_pHost->SetObjTimeFmt(value); break;
        case Setter::SetObjTimeShowFmt: m_pHost->SetObjTimeShowFmt(value); break;
        case Setter::SetObjSpeed: m_pHost->SetObjSpeed(static_cast<unsigned int>(value)); break;
        case Setter::SetObjTextFlyDir: m_pHost->SetObjTextFlyDir(value); break;
        // The host gets a pointer into this call's own string, valid only while the list exists.
        case Setter::SetPageName: m_pHost->SetPageName(Utf16(c.text)); break;
        case Setter::SetPageCreatorName: m_pHost->SetPageCreatorName(Utf16(c.text)); break;
        case Setter::SetPageTempleteName: m_pHost->SetPageTempleteName(Utf16(c.text)); break;
        case Setter::SetPageExplain: m_pHost->SetPageExplain(Utf16(c.text)); break;
        case Setter::SetPageMaxWidth: m_pHost->SetPageMaxWidth(static_cast<std::uint32_t>(c.value)); break;
        case Setter::SetPageMaxHeight: m_pHost->SetPageMaxHeight(static_cast<std::uint32_t>(c.value)); break;
        case Setter::SetStartTime: m_pHost->SetStartTime(c.value); break;
        case Setter::SetEndTime: m_pHost->SetEndTime(c.value); break;
        case Setter::Invalid: break;
        }
    }
}

}  // namespace propwell
