#pragma once
// Base of every settings page model: writes values into controls by the control's kind, tells the
// settings dialog when an edit changed something, and runs the page's settings through the dialog's
// steps. The page models (one per page) hold their settings as CKnobwerkData members; the settings
// join the model's list in the order they are initialised, which is their member order.
//
// Threads: the GUI thread of the settings dialog only.
#include "Knobwerk/binding/CKnobwerkData.h"
#include "Knobwerk/value/SettingValue.h"

#include "Corestead/card/CNVCard.h"

#include <QString>

#include <functional>
#include <vector>

class CDCBaseOutFrame;
class QWidget;

// How a page model reaches the settings dialog: a queued notification (code, value).
using KnobwerkNotifySink = std::function<void(int code, long value)>;

// The first setting of a page that refuses its edited values.
struct SettingProblem {
    CKnobwerkData* setting = nullptr;
    QString settingName;
    QString reason;
    QString caption;  // the message's caption; empty: the dialog's title
};

class CKnobwerkUI {
public:
    using SettingValue = playout::SettingValue;
    using SettingValues = playout::SettingValues;
    // `pageWindow` is the page that shows the controls; `sink` receives the notifications (none: they
    // are dropped, as for a page without a dialog).
    explicit CKnobwerkUI(QWidget* pageWindow, KnobwerkNotifySink sink = {});
    virtual ~CKnobwerkUI();
    CKnobwerkUI(const CKnobwerkUI&) = delete;
    CKnobwerkUI& operator=(const CKnobwerkUI&) = delete;

    // Writes values into a control, by its kind, first match wins:
    //  - a button: show flag 1 sets the check state from the first value's low 16 bits (above 0
    //    checked), otherwise the button's text;
    //  - a line edit, a label: the first value's text;
    //  - a slider: the first value as position.
    // False for an empty list on these kinds (control untouched); true for any other control, which
    // is left alone. Page models override it for their lists and grids.
    virtual bool ShowValue(QWidget* control, const SettingValues& values, int showFlag);
    // The base does nothing and returns true; page models run the step on their settings.
    virtual bool RestoreDefault();
    virtual bool Apply();
    virtual bool OnOK();
    virtual bool OnCancel();
    virtual void SetFrame(CDCBaseOutFrame* frame);
    // Callbacks of settings that have none of their own: true, nothing done.
    virtual bool LoadValue(SettingValues& values);
    virtual bool SaveValue(SettingValues& values);
    virtual bool NotifyValue(SettingValues& values, int reason);
    // An edit in a control: the setting takes the values; when they changed, Apply is enabled
    // (KNOBWERK_NOTIFY_ENABLE_APPLY). True.
    virtual bool OnEdited(CKnobwerkData* setting, const SettingValues& values);

    // Source names of the card's tables: false for a negative number; else the name of the first
    // entry with that number (name untouched when none has it); true.
    bool GetVideoSourceName(int number, QString& name) const;
    bool GetAudioSourceName(int number, QString& name) const;

    // The first to fifth setting in member order; null when the model has fewer.
    CKnobwerkData* GetSetting1() const { return GetSetting(0); }
    CKnobwerkData* GetSetting2() const { return GetSetting(1); }
    CKnobwerkData* GetSetting3() const { return GetSetting(2); }
    CKnobwerkData* GetSetting4() const { return GetSetting(3); }
    CKnobwerkData* GetSetting5() const { return GetSetting(4); }
    CKnobwerkData* GetSetting(std::size_t index) const;
    const std::vector<CKnobwerkData*>& GetSettings() const { return m_settings; }

    // The first setting whose check refuses its edited values; empty `setting` when all pass.
    SettingProblem CheckSettings() const;

    // A notification to the settings dialog.
    void PostNotify(int code, long value) const;

    QWidget* GetPageWindow() const { return m_pPageWindow; }
    CDCBaseOutFrame* GetFrame() const { return m_pFrame; }

    // CKnobwerkData::Init adds its setting here (once).
    void RegisterSetting(CKnobwerkData* setting);

protected:
    // The same-named step of every setting in member order; OkAll ends with SaveCfg. True.
    bool RestoreAll();
    bool ApplyAll();
    bool OkAll();
    bool CancelAll();

    QWidget* m_pPageWindow;
    CDCBaseOutFrame* m_pFrame = nullptr;
    CNVCard m_card;  // only its source-name tables are used

private:
    KnobwerkNotifySink m_sink;
    std::vector<CKnobwerkData*> m_settings;
};
