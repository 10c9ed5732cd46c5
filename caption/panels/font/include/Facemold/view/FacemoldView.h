#pragma once
// The font attributes panel's form: face list, character width and height, text and edge colours,
// alphas and edge width of the selected text object. Filling it calls nothing; the designer's own
// edits call the host's text setters.
//
// GUI thread only.
#include "Facemold/FacemoldForm.h"

#include "Panes/RuntimeClass.h"

#include <QWidget>

#include <array>
#include <functional>

class CDCBaseOutFrame;
class QComboBox;
class QPushButton;
class QSpinBox;

namespace facemold {

// Asks the designer for a colour, starting from one (COLORREF); nullopt-like: returns false on cancel.
using ColorChooser = std::function<bool(QWidget* parent, std::uint32_t& colorRef)>;

class FacemoldView final : public QWidget, public CRuntimeObject {
    Q_OBJECT
    AIRVANE_DECLARE_DYNCREATE(FacemoldView)
public:
    explicit FacemoldView(QWidget* parent = nullptr);
    ~FacemoldView() override;

    void SetHost(CDCBaseOutFrame* host) { m_pHost = host; }
    // Builds the fields with the faces of the run; once, after SetHost.
    void OnInitialUpdate(const QStringList& faces);
    // DOC_FONT_SHOW_OBJECT.
    void ShowObject(const FontAttrInfo* info);

    void SetColorChooser(ColorChooser chooser) { m_chooser = std::move(chooser); }
    const FacemoldForm& Form() const noexcept { return m_form; }
    QComboBox* FaceList() const noexcept { return m_face; }
    QSpinBox* Number(int field) const;
    QPushButton* ColorButton(int field) const;

private:
    void ApplyForm();
    void PickColor(int field);
    void Dispatch(const std::vector<FontSetterCall>& calls);

    CDCBaseOutFrame* m_pHost = nullptr;
    FacemoldForm m_form;
    ColorChooser m_chooser;
    QComboBox* m_face = nullptr;
    std::array<QSpinBox*, FieldCount> m_numbers{};
    std::array<QPushButton*, FieldCount> m_colors{};
};

}  // namespace facemold
