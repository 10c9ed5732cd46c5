/*
 * Builds the widgets for a text object's font and links them to the host. A record travels from
 * ShowObject through m_form to ApplyForm, which fills the widgets. An edit travels the other way:
 * a widget's signal reaches m_form, and Dispatch sends the calls it returns to the host's setters.
 * OnInitialUpdate must run before ShowObject, which drops a record while there are no widgets.
 */
#include "Facemold/view/FacemoldView.h"

#include "Panekit/CDCBaseOutFrame.h"

#include <QColorDialog>
#include <QComboBox>
#include <QFormLayout>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSpinBox>

namespace facemold {

AIRVANE_IMPLEMENT_DYNCREATE(FacemoldView, CRuntimeObject)

namespace {

// Caption colours are stored as 0x00BBGGRR.
QColor ToQColor(std::uint32_t colorRef)
{
    // Red sits in the low byte: 0x00645E24 gives red 0x24, green 0x5E and blue 0x64.
    return QColor(static_cast<int>(colorRef & 0xFF), static_cast<int>((colorRef >> 8) & 0xFF),
                  static_cast<int>((colorRef >> 16) & 0xFF));
}

std::uint32_t ToColorRef(const QColor& color)
{
    return static_cast<std::uint32_t>(color.red()) | (static_cast<std::uint32_t>(color.green()) << 8) |
           (static_cast<std::uint32_t>(color.blue()) << 16);
}

// colorRef is both the colour the dialog opens with and the result; it stays untouched when the
// dialog is cancelled.
bool AskForColor(QWidget* parent, std::uint32_t& colorRef)
{
    const QColor chosen = QColorDialog::getColor(ToQColor(colorRef), parent);
    if (!chosen.isValid())
        return false;
    colorRef = ToColorRef(chosen);
    return true;
}

void PaintSwatch(QPushButton* button, std::uint32_t colorRef)
{
    const QColor c = ToQColor(colorRef);
    button->setStyleSheet(QStringLiteral("background-color: %1; min-width: 60px;").arg(c.name()));
}

}  // namespace

// The dialog is held as a replaceable function, so PickColor can also run without opening one.
FacemoldView::FacemoldView(QWidget* parent) : QWidget(parent), m_chooser(AskForColor)
{
    setObjectName(QStringLiteral("FacemoldView"));
}

FacemoldView::~FacemoldView() = default;

QSpinBox* FacemoldView::Number(int field) const
{
    return field >= 0 && field < FieldCount ? m_numbers[static_cast<std::size_t>(field)] : nullptr;
}

QPushButton* FacemoldView::ColorButton(int field) const
{
    return field >= 0 && field < FieldCount ? m_colors[static_cast<std::size_t>(field)] : nullptr;
}

void FacemoldView::OnInitialUpdate(const QStringList& faces)
{
    // The face box doubles as the mark that the widgets exist; a second call would otherwise build
    // another set on the same widget.
    if (m_face)
        return;
    const unsigned int language = m_pHost ? m_pHost->GetLanguageTypeID() : 1;
    auto* form = new QFormLayout(this);
    m_face = new QComboBox(this);
    m_face->addItems(faces);
    form->addRow(FieldLabel(FieldFace, language), m_face);
    // activated fires for the user's choice only, not for setCurrentIndex.
    connect(m_face, &QComboBox::activated, this, [this](int index) { Dispatch(m_form.OnFacePicked(m_face->itemText(index))); });

    // Starts after the face, which has its row already. The handlers capture field by value, as
    // each must keep the number of its own widget.
    for (int field = FieldWidth; field < FieldCount; ++field) {
        if (field == FieldTextColor || field == FieldEdgeColor) {
            auto* button = new QPushButton(this);
            m_colors[static_cast<std::size_t>(field)] = button;
            form->addRow(FieldLabel(field, language), button);
            connect(button, &QPushButton::clicked, this, [this, field] { PickColor(field); });
            continue;
        }
        auto* spin = new QSpinBox(this);
        // These ranges match the limits in m_form; a wider one would let the box show a number
        // that the form had clamped.
        spin->setRange(0, field == FieldEdgeWidth ? kMaxEdgeWidth
                              : field == FieldTextAlpha || field == FieldEdgeAlpha ? kMaxAlpha
                                                                                    : kMaxCharSize);
        m_numbers[static_cast<std::size_t>(field)] = spin;
        form->addRow(FieldLabel(field, language), spin);
        // Filling blocks the signal, so only the designer's changes arrive here.
        connect(spin, &QSpinBox::valueChanged, this, [this, field](int value) { Dispatch(m_form.OnNumberEdited(field, value)); });
    }
    // No object has been shown yet, so this leaves the whole form disabled.
    ApplyForm();
}

void FacemoldView::ShowObject(const FontAttrInfo* info)
{
    if (!info || !m_face)
        return;
    m_form.ShowObject(*info);
    ApplyForm();
}

void FacemoldView::ApplyForm()
{
    const FontValues& v = m_form.Values();
    setEnabled(m_form.HasObject());
    {
        const QSignalBlocker block(m_face);
        // findText gives -1 for a face not in the list; an empty face keeps that -1, which clears
        // the selection.
        int index = m_face->findText(v.face);
        if (index < 0 && !v.face.isEmpty()) {
            // A face the table does not name (an old package): show it, so that the designer sees it.
            m_face->addItem(v.face);
            index = m_face->count() - 1;
        }
        m_face->setCurrentIndex(index);
    }
    const std::pair<int, int> numbers[] = {{FieldWidth, v.width},         {FieldHeight, v.height},
                                           {FieldTextAlpha, v.textAlpha}, {FieldEdgeWidth, v.edgeWidth},
                                           {FieldEdgeAlpha, v.edgeAlpha}};
    for (const auto& [field, value] : numbers) {
        QSpinBox* spin = m_numbers[static_cast<std::size_t>(field)];
        const QSignalBlocker block(spin);
        spin->setValue(value);
    }
    PaintSwatch(m_colors[FieldTextColor], v.textColor);
    PaintSwatch(m_colors[FieldEdgeColor], v.edgeColor);
}

void FacemoldView::PickColor(int field)
{
    // The buttons pass one of the two colour fields, so anything but the text colour is taken as
    // the edge colour.
    std::uint32_t color = field == FieldTextColor ? m_form.Values().textColor : m_form.Values().edgeColor;
    if (!m_chooser || !m_chooser(this, color))
        return;
    Dispatch(m_form.OnColorPicked(field, color));
    // m_form holds the new colour by now, but the button shows it only once its swatch is painted
    // again.
    ApplyForm();
}

void FacemoldView::Dispatch(const std::vector<FontSetterCall>& calls)
{
    if (!m_pHost)
        return;
    for (const FontSetterCall& c : calls) {
        switch (c.setter) {
        case FontSetter::SetTextObjFontStyle:
            // utf16() points into c.text, so the pointer the host gets is good only while the
            // calls vector lives.
            m_pHost->SetTextObjFontStyle(reinterpret_cast<const char16_t*>(c.text.utf16()));
            break;
        case FontSetter::SetTextObjCharW: m_pHost->SetTextObjCharW(static_cast<long>(c.value)); break;
        case FontSetter::SetTextObjCharH: m_pHost->SetTextObjCharH(static_cast<long>(c.value)); break;
        case FontSetter::SetTextObjColor: m_pHost->SetTextObjColor(static_cast<std::uint32_t>(c.value)); break;
        case FontSetter::SetTextObjAlpha: m_pHost->SetTextObjAlpha(static_cast<unsigned int>(c.value)); break;
        case FontSetter::SetTextObjEdgeRectColor:
            m_pHost->SetTextObjEdgeRectColor(static_cast<std::uint32_t>(c.value));
            break;
        case FontSetter::SetTextObjEdgeRectThickness:
            m_pHost->SetTextObjEdgeRectThickness(static_cast<unsigned int>(c.value));
            break;
        case FontSetter::SetTextObjEdgeRectAlpha:
            m_pHost->SetTextObjEdgeRectAlpha(static_cast<unsigned int>(c.value));
            break;
        case FontSetter::Invalid: break;
        }
    }
}

}  // namespace facemold
