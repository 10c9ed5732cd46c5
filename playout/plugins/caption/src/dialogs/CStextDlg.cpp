/*
 * Builds a page for an on-screen text layer: two flags, position, font, colours, alphas, edge
 * width and the rule for what is shown. The controls edit m_model, a capsway::StextLayer. A signal
 * from a control stores its value there, OnNotice passes the result on, and SyncApply sets the
 * Apply button from m_model.ApplyEnabled(). UpdateLogo runs the other way: it pulls the list
 * selections into the model, lets the model apply them, and commits the controls unless that
 * failed. LoadSettings fills the model before the controls, and the constructor ends with it, so
 * the signals are already connected by then.
 */
#include "Capsway/dialogs/CStextDlg.h"

#include "Capsway/controls/CBCGPClrBtnEx.h"
#include "Capsway/controls/CBCGPCmbBoxEx.h"
#include "Capsway/controls/CBCGPEditEx.h"
#include "Capsway/controls/CBCGPFontCmbEx.h"
#include "Capsway/dialogs/TrackedApply.h"
#include "Capsway/layers/StaticLayerSettings.h"
#include "Knobwerk/dialog/CLineStatic.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLabel>
#include <QPushButton>

namespace {

// Turns a control number into an object name in decimal, so 4005 becomes "4005" and a control can
// be looked up with findChild under that name.
QString Id(int id)
{
    return QString::number(id);
}

// The content types in their fixed order; the language texts 16025.. replace them in that order.
const QStringList& ContentTypeNames()
{
    // A position in this list is the index stored as contentType, so reordering the names would
    // change the meaning of stored indexes. The list is built on the first call and lives until
    // the program ends, which keeps the returned reference valid.
    static const QStringList names{QStringLiteral("文件名称"), QStringLiteral("本级目录"), QStringLiteral("上级目录"),
                                   QStringLiteral("两级目录"), QStringLiteral("目录+文件")};
    return names;
}

}  // namespace

CStextDlg::CStextDlg(ICgRenderLink& link, QWidget* parent)
    : QWidget(parent)
    , m_model(link)
{
    // The helpers make the dialog the parent of each new control, so Qt deletes the controls with
    // it and no destructor code is needed.
    auto makeEdit = [this](int id) {
        auto* edit = new CBCGPEditEx(this);
        edit->setObjectName(Id(id));
        return edit;
    };
    auto makeColour = [this](int id) {
        auto* button = new CBCGPClrBtnEx(this);
        button->setObjectName(Id(id));
        return button;
    };
    auto label = [this](unsigned int text, const QString& shown) {
        auto* l = new QLabel(shown, this);
        // Only labels with a text number are remembered for SetLangTexts. The X and Y labels pass
        // 0 and keep their letter in every language. Numbers may repeat: 16050 is used for three
        // labels, which is why a list of pairs is kept and not a map with one label per number.
        if (text != 0) m_labels.emplace_back(text, l);
        return l;
    };

    m_show = new QCheckBox(QStringLiteral("是否显示自动挂名"), this);
    m_show->setObjectName(Id(4005));
    m_horizontal = new QCheckBox(QStringLiteral("是否横向显示"), this);
    m_horizontal->setObjectName(Id(4038));
    m_x = makeEdit(4006);
    m_y = makeEdit(4007);
    m_font = new CBCGPFontCmbEx(this);
    m_font->setObjectName(Id(4008));
    m_fontSize = new CBCGPCmbBoxEx(this);
    m_fontSize->setObjectName(Id(4009));
    // The sizes start at 1 while indexes start at 0, so index 49 shows "50". What the model and
    // the settings carry is the index, not the size shown.
    for (int i = 1; i <= 150; ++i) m_fontSize->addItem(QString::number(i));
    m_containing = makeEdit(4012);
    m_contentType = new CBCGPCmbBoxEx(this);
    m_contentType->setObjectName(Id(4013));
    m_contentType->addItems(ContentTypeNames());
    m_textColour = makeColour(4010);
    m_edgeColour = makeColour(4011);
    m_bgColour = makeColour(4016);
    m_textAlpha = makeEdit(4014);
    m_edgeAlpha = makeEdit(4039);
    m_bgAlpha = makeEdit(4040);
    m_edgeWidth = new CBCGPCmbBoxEx(this);
    m_edgeWidth->setObjectName(Id(4015));
    // Here the numbers start at 0, so the index and the width shown are equal: index 3 is width 3.
    for (int i = 0; i <= 10; ++i) m_edgeWidth->addItem(QString::number(i));
    m_apply = new QPushButton(QStringLiteral("应用"), this);
    m_apply->setObjectName(Id(4027));
    for (CBCGPEditEx* alpha : {m_textAlpha, m_edgeAlpha, m_bgAlpha}) alpha->setMaxLength(3);

    auto* grid = new QGridLayout(this);
    // The last widget placed on a grid line advances row. A control added to the end of a line
    // must take over the row++, or the next line lands on top of it.
    int row = 0;
    grid->addWidget(m_show, row, 0, 1, 3);
    grid->addWidget(m_horizontal, row++, 3, 1, 3);
    grid->addWidget(new CLineStatic(this), row++, 0, 1, 6);
    grid->addWidget(label(16051, QStringLiteral("显示位置：")), row, 0);
    grid->addWidget(label(0, QStringLiteral("X")), row, 1);
    grid->addWidget(m_x, row, 2);
    grid->addWidget(label(0, QStringLiteral("Y")), row, 3);
    grid->addWidget(m_y, row++, 4);
    grid->addWidget(label(16044, QStringLiteral("字　　体：")), row, 0);
    grid->addWidget(m_font, row, 1, 1, 2);
    grid->addWidget(label(16045, QStringLiteral("字号：")), row, 3);
    grid->addWidget(m_fontSize, row++, 4);
    grid->addWidget(label(16046, QStringLiteral("文字颜色：")), row, 0);
    grid->addWidget(m_textColour, row, 1, 1, 2);
    grid->addWidget(label(16050, QStringLiteral("透明度：")), row, 3);
    grid->addWidget(m_textAlpha, row++, 4);
    grid->addWidget(label(16047, QStringLiteral("字边颜色：")), row, 0);
    grid->addWidget(m_edgeColour, row, 1, 1, 2);
    grid->addWidget(label(16050, QStringLiteral("透明度：")), row, 3);
    grid->addWidget(m_edgeAlpha, row++, 4);
    grid->addWidget(label(16048, QStringLiteral("边宽：")), row, 3);
    grid->addWidget(m_edgeWidth, row++, 4);
    grid->addWidget(label(16049, QStringLiteral("背景颜色：")), row, 0);
    grid->addWidget(m_bgColour, row, 1, 1, 2);
    grid->addWidget(label(16050, QStringLiteral("透明度：")), row, 3);
    grid->addWidget(m_bgAlpha, row++, 4);
    grid->addWidget(new CLineStatic(this), row++, 0, 1, 6);
    grid->addWidget(label(16022, QStringLiteral("目录或名称包含此内容时显示挂名：")), row++, 0, 1, 6);
    grid->addWidget(m_containing, row++, 0, 1, 6);
    grid->addWidget(label(16023, QStringLiteral("（此内容空白则全部节目自动显示挂名）")), row++, 0, 1, 6);
    grid->addWidget(new CLineStatic(this), row++, 0, 1, 6);
    grid->addWidget(label(16024, QStringLiteral("自动挂名显示内容：")), row, 0, 1, 2);
    grid->addWidget(m_contentType, row++, 2, 1, 3);
    grid->addWidget(m_apply, row++, 4);
    // By now row is 15, one past the Apply button. Giving the stretch to that empty line keeps the
    // others packed at the top when the page grows.
    grid->setRowStretch(row, 1);

    capsway::StextLayer& m = m_model;
    // The model gets the list of faces before the LoadSettings call at the end of the constructor
    // hands it a font index and name.
    m.fontFaces = CBCGPFontCmbEx::FaceNames();
    // Each control mirrors its value into the model, whose tracker says what Apply does.
    auto editInto = [this](CBCGPEditEx* edit, capsway::Tracked<QString>& value) {
        // The lambda outlives editInto, yet the captured reference stays good because it refers to
        // a field of m_model, which lives as long as the dialog. Don't pass a local or temporary
        // here. The two numbers sent by the signal are ignored; the result of Set decides what
        // OnNotice is told.
        connect(edit, &CBCGPEditEx::EditChanged, this, [this, edit, &value](int, int) {
            OnNotice(value.Set(edit->text()) ? 1 : 0);
        });
    };
    editInto(m_x, m.x);
    editInto(m_y, m.y);
    editInto(m_containing, m.containingText);
    editInto(m_textAlpha, m.textAlpha);
    editInto(m_edgeAlpha, m.edgeAlpha);
    editInto(m_bgAlpha, m.bgAlpha);
    auto comboInto = [this](CBCGPCmbBoxEx* combo, capsway::TrackedSelection& value) {
        // Unlike the edit boxes, the lists pass on the control's own differs value. The index must
        // be stored first, because OnNotice ends by asking the model whether Apply is enabled.
        connect(combo, &CBCGPCmbBoxEx::ComboChanged, this, [this, combo, &value](int differs, int) {
            value.Set(combo->currentIndex());
            OnNotice(differs);
        });
    };
    comboInto(m_fontSize, m.fontSize);
    comboInto(m_contentType, m.contentType);
    comboInto(m_edgeWidth, m.edgeWidth);
    // The font box reports through its own signal, FontChanged, so comboInto can't serve it. The
    // handling is the same: store the index, then give notice.
    connect(m_font, &CBCGPFontCmbEx::FontChanged, this, [this](int differs, int) {
        m_model.font.Set(m_font->currentIndex());
        OnNotice(differs);
    });
    // Colours follow the edit box pattern: the result of Set, not the signal's arguments, tells
    // OnNotice whether there is a difference.
    auto colourInto = [this](CBCGPClrBtnEx* button, capsway::Tracked<capsway::COLORREF>& value) {
        connect(button, &CBCGPClrBtnEx::ColorChanged, this, [this, button, &value](int, int) {
            OnNotice(value.Set(button->GetColor()) ? 1 : 0);
        });
    };
    colourInto(m_textColour, m.textColour);
    colourInto(m_edgeColour, m.edgeColour);
    colourInto(m_bgColour, m.bgColour);
    // clicked is emitted for the operator's clicks and not for setChecked, so LoadSettings,
    // SetShow and SetHorizontal can set the boxes without running these handlers. Connecting
    // toggled instead would make those calls count as clicks in OnFlagClicked.
    connect(m_show, &QCheckBox::clicked, this, [this](bool checked) {
        m_model.show.Set(checked);
        m_model.OnFlagClicked(m_model.show);
        SyncApply();
    });
    connect(m_horizontal, &QCheckBox::clicked, this, [this](bool checked) {
        m_model.horizontal.Set(checked);
        m_model.OnFlagClicked(m_model.horizontal);
        SyncApply();
    });
    connect(m_apply, &QPushButton::clicked, this, [this] { UpdateLogo(); });

    // The dialog's own start: both boxes cleared, "黑体" at 50, the first content type, edge 3.
    capsway::StextValues start;
    // findText gives -1 when the list lacks this face. That index then goes through LoadSettings
    // like any other, leaving the font box without a selection and the face name empty.
    start.font = m_font->findText(QStringLiteral("黑体"));
    start.fontSize = capsway::StextLayer::kDefaultFontSize;
    start.contentType = 0;
    start.edgeWidth = capsway::StextLayer::kDefaultEdgeWidth;
    LoadSettings(start);
}

void CStextDlg::LoadSettings(const capsway::StextValues& v)
{
    // A copy is needed because fontFace is filled in here from the font box. Whatever name the
    // caller put in v.fontFace is replaced by the name at index v.font, so the two can't disagree.
    capsway::StextValues values = v;
    values.fontFace = m_font->itemText(v.font);
    // The model is loaded before any control is touched, so a handler set off by the setters below
    // compares against the new values and not the previous ones.
    m_model.LoadValues(values);
    m_show->setChecked(v.show);
    m_horizontal->setChecked(v.horizontal);
    m_x->setText(QString::number(v.x));
    m_y->setText(QString::number(v.y));
    m_containing->setText(v.containingText);
    m_textAlpha->setText(QString::number(v.textAlpha));
    m_edgeAlpha->setText(QString::number(v.edgeAlpha));
    m_bgAlpha->setText(QString::number(v.bgAlpha));
    m_font->setCurrentIndex(v.font);
    m_fontSize->setCurrentIndex(v.fontSize);
    m_contentType->setCurrentIndex(v.contentType);
    m_edgeWidth->setCurrentIndex(v.edgeWidth);
    m_textColour->SetColor(v.textColour);
    m_edgeColour->SetColor(v.edgeColour);
    m_bgColour->SetColor(v.bgColour);
    // Comes last, so the button reflects the model after every control has been set.
    SyncApply();
}

void CStextDlg::LoadLayerSettings(const capsway::StaticTextSettings& settings)
{
    // The model's present values go into the conversion together with the stored settings, and the
    // result is loaded as a complete set, controls included.
    LoadSettings(capsway::FromStaticTextSettings(settings, m_model.ReadValues()));
}

capsway::StaticTextSettings CStextDlg::LayerSettings()
{
    // Taken from the model, not from the controls. Nothing is applied or committed on the way.
    return capsway::ToStaticTextSettings(m_model.ReadValues());
}

void CStextDlg::SetHorizontal(bool horizontal)
{
    // Model and box are set separately because setChecked doesn't emit clicked. The operator's
    // path through OnFlagClicked is therefore not taken; SetShow works the same way.
    m_model.SetHorizontal(horizontal);
    m_horizontal->setChecked(horizontal);
}

void CStextDlg::SetShow(bool show)
{
    m_model.SetShow(show);
    m_show->setChecked(show);
}

capsway::StextLayer::ApplyOutcome CStextDlg::UpdateLogo()
{
    // The model reads the selections the dialog set as well as the operator's.
    m_model.font.Select(m_font->currentIndex());
    // The lists are read again here, just before applying, so an index set from code without a
    // ComboChanged signal still reaches the model. Edit boxes and colours aren't read again: they
    // rely on their change signals.
    m_model.fontSize.Select(m_fontSize->currentIndex());
    m_model.contentType.Select(m_contentType->currentIndex());
    m_model.edgeWidth.Select(m_edgeWidth->currentIndex());
    const auto outcome = m_model.UpdateLogo();
    // After a failure the controls keep their uncommitted state. Every other outcome makes the
    // current contents the committed ones. The button is refreshed either way, and the caller gets
    // the outcome, which the Apply click itself ignores.
    if (outcome != capsway::StextLayer::ApplyOutcome::Failed) CommitControls();
    SyncApply();
    return outcome;
}

void CStextDlg::SetLangTexts(const std::function<QString(unsigned int)>& loadString)
{
    // An empty function leaves all texts alone, and an empty string leaves that one widget alone,
    // so a missing translation keeps the text shown before.
    if (!loadString) return;
    // Generic because QLabel and the button classes both have setText but share no base class that
    // declares it.
    auto set = [&](auto* widget, unsigned int id) {
        const QString text = loadString(id);
        if (!text.isEmpty()) widget->setText(text);
    };
    set(m_show, 16021);
    set(m_horizontal, 16058);
    set(m_apply, 16052);
    for (const auto& [id, l] : m_labels) set(l, id);
    // The selection is remembered and put back, so a change of language can't alter the chosen
    // content type.
    const int selected = m_contentType->currentIndex();
    for (int i = 0; i < m_contentType->count(); ++i) {
        // The number follows the index: 0 loads 16025 and the last entry, 4, loads 16029. A sixth
        // content type would use 16030.
        const QString text = loadString(16025u + unsigned(i));
        if (!text.isEmpty()) m_contentType->setItemText(i, text);
    }
    m_contentType->setCurrentIndex(selected);
}

void CStextDlg::OnNotice(int differs)
{
    m_model.OnNotice(differs);
    SyncApply();
}

void CStextDlg::SyncApply()
{
    // ApplyEnabled is the single source for the button state. Code that changes the model has to
    // come through here for the button to follow.
    m_apply->setEnabled(m_model.ApplyEnabled());
}

void CStextDlg::CommitControls()
{
    // Commits the edit boxes, lists, font box and colour buttons. The two check boxes are plain
    // QCheckBox controls with no committed value; their state is tracked in the model alone.
    for (CBCGPEditEx* edit : {m_x, m_y, m_containing, m_textAlpha, m_edgeAlpha, m_bgAlpha}) edit->CommitValue();
    for (CBCGPCmbBoxEx* combo : {m_fontSize, m_contentType, m_edgeWidth}) combo->CommitValue();
    m_font->CommitValue();
    for (CBCGPClrBtnEx* colour : {m_textColour, m_edgeColour, m_bgColour}) colour->CommitValue();
}
