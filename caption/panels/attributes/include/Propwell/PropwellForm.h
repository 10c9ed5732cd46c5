#pragma once
// The attributes panel without its widgets: what the form shows for an object or a page, where its
// controls sit, and which host setter a designer's edit becomes.
//
// Showing an object only fills the form; it never yields a setter call. Only the designer's own
// edits (typed text, a picked list item, a click) do, through the On... functions, so that looking
// at an object leaves its page unedited.
//
// Plain value type; the panel uses it on the GUI thread.
#include "Propwell/ContentGridRows.h"
#include "Propwell/PropwellLayout.h"

#include "Figmora/CgEditRecords.h"

#include <QString>
#include <QTime>

#include <cstdint>
#include <vector>

namespace propwell {

// The host setters the panel calls.
enum class Setter {
    Invalid = 0,
    SetObjX,
    SetObjY,
    SetObjRectPellet,
    SetObjTimes,
    SetObjVisible,
    SetObjLocked,
    SetObjTextDir,
    SetObjTimeFmt,
    SetObjTimeShowFmt,
    SetObjSpeed,
    SetObjTextFlyDir,
    SetPageName,
    SetPageCreatorName,
    SetPageMaxWidth,
    SetPageMaxHeight,
    SetPageTempleteName,
    SetPageExplain,
    SetStartTime,
    SetEndTime,
};

struct SetterCall {
    Setter setter = Setter::Invalid;
    std::int64_t value = 0;  // numbers, flags (0 or 1), list values
    QString text;            // the page setters' texts
    bool operator==(const SetterCall&) const = default;
};

// One item of a list whose items carry data: its text number and the value it stands for.
struct ListItem {
    unsigned int textId = 0;
    int data = 0;
    bool operator==(const ListItem&) const = default;
};

// The fixed lists, in their order. Time formats and speeds are texts of their own ("hh:MM", "1").
inline constexpr unsigned int kTextDirItems[] = {5019, 5020};
inline constexpr unsigned int kShowFmtItems[] = {5021, 5022, 5023};
inline constexpr const char* kTimeFmtItems[] = {"hh:MM", "hh:MM:ss", "yyyy-mm-dd", "yyyy-mm-ddhh:MM:ss",
                                                "yyyy-mm-ddhh:MM:ss:ms"};
inline constexpr int kSpeedCount = 15;

// The fly direction list an object's direction asks for: left and right for 0 and 1, up and down
// for the others.
std::vector<ListItem> FlyItemsFor(int direction);

// What the form's controls show. List selections are item indexes, -1 for none.
struct FormValues {
    QString x, y, granularity, repeat;
    bool visible = false;
    bool locked = false;
    int textDirIndex = 0;
    int timeFmtIndex = 0;
    int showFmtIndex = 0;
    int speedIndex = 0;
    std::vector<ListItem> flyItems;  // empty until a moving text is shown
    int flyIndex = -1;
    QString text;  // 4021
    // The time group (never shown): checked when the object has a time; the time of day.
    bool startChecked = false;
    QTime startTime;
    bool endChecked = false;
    QTime endTime;
    // Page mode.
    QString pageName, creator, creationTime, resolution, templateName, explain;
};

// The repeat count and mode of a row the Add button appends for an object kind.
struct AddRowParameters {
    int value = 0;
    int mode = kRowModeText;
    bool operator==(const AddRowParameters&) const = default;
};
AddRowParameters AddRowFor(int kind);

// The leading decimal integer of a typed text, as the position and count fields read it: optional
// blanks and sign, then digits; 0 without digits; clamped to 32 bits.
int LeadingInteger(const QString& text);

// A typed resolution "W*H": width and height left and right of the first "*"; without one, width 0
// and the whole text is the height.
struct PageResolution {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
};
PageResolution ParseResolution(const QString& text);

// Seconds of the local day the time group passes for a time: 0 when unchecked.
std::int64_t SecondsOfDay(const QTime& time, bool checked);

class PropwellForm {
public:
    // The form after its start: first items selected, laid out for kind 0.
    explicit PropwellForm(LanguageGroup language);

    // DOC_ATTR_SHOW_OBJECT. The record lives only during the call; what the form needs is copied.
    // True when the controls were laid out again.
    bool ShowObjectAttr(const CommonAttrInfo& info);
    // DOC_ATTR_SHOW_PAGE.
    void ShowPageAttr(const CgPageInfo& page);

    // The designer's edits. Each gives the setter calls to make, in order (none for controls that
    // call nothing, such as the text field 4021 and the creation time 4060).
    std::vector<SetterCall> OnTextEdited(int control, const QString& text) const;
    std::vector<SetterCall> OnActivated(int control, int index) const;
    std::vector<SetterCall> OnClicked(int control, bool checked) const;
    std::vector<SetterCall> OnTimeEdited(int control, const QTime& time, bool checked) const;
    // The form keeps what the designer did to its own controls.
    void NoteTextEdited(int control, const QString& text);
    void NoteActivated(int control, int index);
    void NoteClicked(int control, bool checked);

    const ControlStates& Controls() const noexcept { return m_controls; }
    const ControlState& Control(int id) const { return m_controls.at(id); }
    const FormValues& Values() const noexcept { return m_values; }
    int CurrentKind() const noexcept { return m_kind; }
    int LastLayoutKind() const noexcept { return m_lastLayoutKind; }
    bool PageMode() const noexcept { return m_pageMode; }
    LanguageGroup Language() const noexcept { return m_language; }

    // The content grid's rows (the grid window works on them through its table adapter).
    ContentGridRows& Grid() noexcept { return m_grid; }
    const ContentGridRows& Grid() const noexcept { return m_grid; }

private:
    void RelayoutForKind(int kind);
    void SetContentEnabled(bool enabled);

    LanguageGroup m_language;
    ControlStates m_controls;
    FormValues m_values;
    ContentGridRows m_grid;
    bool m_pageMode = false;
    int m_kind = 0;
    int m_lastLayoutKind = 0;
    bool m_textFieldRetired = false;
    bool m_contentEnabled = false;
};

}  // namespace propwell
