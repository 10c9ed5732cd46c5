#pragma once
// The attributes panel's form: the widgets over PropwellForm. It copies the form's places and values
// onto its controls after every show, and turns the designer's own edits (textEdited, activated,
// clicked) into the host's setter calls; filling the controls calls no setter.
//
// GUI thread only.
#include "Propwell/PropwellForm.h"

#include "Panes/RuntimeClass.h"

#include <QWidget>

#include <map>
#include <memory>

class CDCBaseOutFrame;
class QTimeEdit;
class QCheckBox;

namespace propwell {

class CControlGrid;

// A time of day with a check box: the time group's start and end controls.
class CheckedTimeEdit final : public QWidget {
    Q_OBJECT
public:
    explicit CheckedTimeEdit(QWidget* parent = nullptr);
    void SetValue(bool checked, const QTime& time);
    bool IsChecked() const;
    QTime Time() const;

signals:
    // The designer changed the time or the check box.
    void Edited();

private:
    QCheckBox* m_check;
    QTimeEdit* m_time;
};

class PropwellView final : public QWidget, public CRuntimeObject {
    Q_OBJECT
    AIRVANE_DECLARE_DYNCREATE(PropwellView)
public:
    explicit PropwellView(QWidget* parent = nullptr);
    ~PropwellView() override;

    // The host the view reads texts and the language from and calls the setters on.
    void SetHost(CDCBaseOutFrame* host) { m_pHost = host; }
    // Creates the controls and the grid, fills the lists, lays out for no object and puts the
    // language's texts on the controls. Once, after SetHost.
    void OnInitialUpdate();

    // DOC_ATTR_SHOW_OBJECT and DOC_ATTR_SHOW_PAGE; the records live only during the call.
    void ShowObjectAttr(const CommonAttrInfo* info);
    void ShowPageAttr(const CgPageInfo* page);

    // Tests and the panel frame.
    QWidget* Control(int id) const;
    CControlGrid* Grid() const noexcept { return m_grid; }
    const PropwellForm* Form() const noexcept { return m_form.get(); }

private:
    void CreateControls();
    void ConnectControls();
    void PutTexts();
    // Copies the form's control states and values onto the widgets.
    void ApplyForm();
    void Dispatch(const std::vector<SetterCall>& calls);
    void OnAdd();

    CDCBaseOutFrame* m_pHost = nullptr;
    std::unique_ptr<PropwellForm> m_form;
    std::map<int, QWidget*> m_controls;  // children of this view
    CControlGrid* m_grid = nullptr;
};

}  // namespace propwell
