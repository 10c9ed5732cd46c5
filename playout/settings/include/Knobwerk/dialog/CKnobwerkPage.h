#pragma once
// Base of the seven pages of the settings dialog. A page shows the controls of its page model and
// offers the dialog four steps: restore its defaults, apply, accept (OK) and cancel; and, before the
// dialog applies or accepts, a check of the values it would apply.
//
// Threads: the GUI thread of the settings dialog only.
#include "Knobwerk/binding/CKnobwerkUI.h"

#include <QPalette>
#include <QWidget>

class CDCBaseOutFrame;

// The dialog step a page's values are checked for.
enum class KnobwerkCheckStep {
    Invalid = 0,
    Apply,  // the current page is applied
    OK,     // every page is accepted and saved
};

class CKnobwerkPage : public QWidget {
    Q_OBJECT
public:
    // `sink` takes the page's notifications to the dialog.
    CKnobwerkPage(CDCBaseOutFrame* frame, KnobwerkNotifySink sink, QWidget* parent = nullptr);
    ~CKnobwerkPage() override;

    // The page model's RestoreDefault, plus what the page adds.
    virtual void RestorePage() = 0;
    // The page model's Apply, then Apply is disabled (KNOBWERK_NOTIFY_DISABLE_APPLY).
    virtual void ApplyPage() = 0;
    // The page model's OnOK.
    virtual int OkPage() = 0;
    // The page model's OnCancel.
    virtual void CancelPage() = 0;
    // The first value of this page that cannot be applied or saved; the base asks the page model's
    // setting checks. An empty `setting` and `reason` mean the page is fine.
    virtual SettingProblem CheckPage(KnobwerkCheckStep step);
    // The folders page reads its rows again (KNOBWERK_NOTIFY_REFRESH_FOLDERS); others ignore it.
    virtual void RefreshFolders() {}
    // Pages with grids take the host's grid colours.
    virtual void SetGridColors(const QPalette& colors) { Q_UNUSED(colors); }
    // The page model (null for a page without settings).
    virtual CKnobwerkUI* GetModel() const { return nullptr; }

    CDCBaseOutFrame* GetFrame() const { return m_pFrame; }
    const KnobwerkNotifySink& GetNotifySink() const { return m_sink; }
    void PostNotify(int code, long value) const;

protected:
    CDCBaseOutFrame* m_pFrame;

private:
    KnobwerkNotifySink m_sink;
};
