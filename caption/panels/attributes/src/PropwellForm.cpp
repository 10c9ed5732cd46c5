/*
 * Holds the panel's control states and values apart from any widget, and translates the designer's
 * edits into setter calls. Records enter through ShowObjectAttr and ShowPageAttr, which choose the
 * layout and fill the values. The On methods are const and only return the calls to make, while
 * the Note methods store the same edit so that the values stay in step with the screen. Page mode,
 * the last kind and the content flag survive between calls, so what a show does depends on the one
 * before it.
 */
#include "Propwell/PropwellForm.h"

#include "Propwell/PropwellTexts.h"

#include <QDateTime>

#include <algorithm>
#include <iterator>
#include <limits>

namespace propwell {
namespace {

// A zero-terminated UTF-16 field of a record, read no further than its size.
template <std::size_t N>
QString FieldText(const char16_t (&field)[N])
{
    // A field filled to its last unit has no zero; the search then stops at the field's end and
    // all N units are taken.
    const auto end = std::find(field, field + N, u'\0');
    return QString::fromUtf16(field, static_cast<qsizetype>(end - field));
}

// A 1-based list value as an index of a list of `count` items; -1 (no selection) outside it.
int IndexOrNone(std::int64_t value, int count)
{
    // With 3 items, 1 to 3 become 0 to 2, while 0 and 4 become -1. The test is made in 64 bits,
    // before the cast to int could cut a large value down.
    const std::int64_t index = value - 1;
    return index >= 0 && index < count ? static_cast<int>(index) : -1;
}

bool IsMotionKind(int kind) { return kind >= 4 && kind <= 7; }

// The time group's control state for a time the record carries (seconds since 1970, today's date
// at the object's time of day).
void ShowTime(std::int64_t time, bool& checked, QTime& shown)
{
    // A time of 0 unchecks the box and leaves the time shown before in place.
    checked = static_cast<std::uint32_t>(time) != 0;
    if (time > 0)
        shown = QDateTime::fromSecsSinceEpoch(time).time();
}

}  // namespace

// The second number of an item is the direction itself, not its list position: down is at index 1
// but stands for 3. A direction other than 0 or 1, even an unknown one, gets the up and down pair.
std::vector<ListItem> FlyItemsFor(int direction)
{
    if (direction == 0 || direction == 1)
        return {{IDS_FLY_LEFT, 0}, {IDS_FLY_RIGHT, 1}};
    return {{IDS_FLY_UP, 2}, {IDS_FLY_DOWN, 3}};
}

AddRowParameters AddRowFor(int kind)
{
    if (IsMotionKind(kind))
        return {1, kRowModeText};
    if (kind == 8 || kind == 9)
        return {60, kRowModePicture};
    return {60, kRowModeText};
}

// Takes the number a text starts with and ignores the rest, so half-typed input still gives a
// value: " 12px" gives 12, "-7" gives -7, and "-", "abc" or an empty text gives 0.
int LeadingInteger(const QString& text)
{
    qsizetype i = 0;
    while (i < text.size() && text[i].isSpace())
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == u'-' || text[i] == u'+')) {
        negative = text[i] == u'-';
        ++i;
    }
    long long value = 0;
    // One above the largest int, so that the smallest int, whose magnitude is 2147483648, can
    // still be reached. Capping after each digit keeps a long row of digits from overflowing; the
    // final clamp brings a positive 2147483648 down to 2147483647.
    constexpr long long kLimit = static_cast<long long>(std::numeric_limits<int>::max()) + 1;
    for (; i < text.size() && text[i] >= u'0' && text[i] <= u'9'; ++i)
        value = std::min(value * 10 + (text[i].unicode() - u'0'), kLimit);
    if (negative)
        value = -value;
    return static_cast<int>(std::clamp<long long>(value, std::numeric_limits<int>::min(),
                                                  std::numeric_limits<int>::max()));
}

PageResolution ParseResolution(const QString& text)
{
    // The first star divides the text: "1920*1080" gives 1920 and 1080. In "1920*1080*2" the
    // second number ends at the next star, where LeadingInteger stops.
    const qsizetype star = text.indexOf(u'*');
    if (star < 0)
        return {0, static_cast<std::uint32_t>(LeadingInteger(text))};
    return {static_cast<std::uint32_t>(LeadingInteger(text.left(star))),
            static_cast<std::uint32_t>(LeadingInteger(text.mid(star + 1)))};
}

// 08:30:15 gives 30615. An unchecked or invalid time gives 0, the value ShowTime displays as
// unchecked.
std::int64_t SecondsOfDay(const QTime& time, bool checked)
{
    if (!checked || !time.isValid())
        return 0;
    return time.hour() * 3600 + time.minute() * 60 + time.second();
}

PropwellForm::PropwellForm(LanguageGroup language) : m_language(language) { RelayoutForKind(0); }

void PropwellForm::RelayoutForKind(int kind)
{
    // The retired flag goes in and comes back out, so a layout can depend on the kinds shown
    // earlier and not just on this one.
    const KindLayout layout = LayoutForKind(kind, m_language, m_textFieldRetired);
    m_textFieldRetired = layout.textFieldRetired;
    m_controls = layout.controls;
    if (layout.clearsTextDirSelection)
        m_values.textDirIndex = -1;
    // The new layout has replaced the control states, so the content flag has to be laid over them
    // again.
    SetContentEnabled(m_contentEnabled);
}

void PropwellForm::SetContentEnabled(bool enabled)
{
    m_contentEnabled = enabled;
    for (const int id : {IDC_BUTTON_ADD, IDC_BUTTON_DELETE, IDC_BUTTON_APPLY, IDC_EDIT_REPEAT})
        m_controls[id].enabled = enabled;
}

// Returns true if the layout was replaced, false if only values changed.
bool PropwellForm::ShowObjectAttr(const CommonAttrInfo& info)
{
    // Page fields go away as soon as an object is shown again, whatever its kind.
    const bool leavingPage = m_pageMode;
    m_pageMode = false;
    const int kind = info.info ? info.info->kind : 0;
    bool relaid = false;
    // Kind 0 is laid out again on each show, even when nothing was shown before.
    if (kind != m_kind || kind == 0 || leavingPage) {
        m_kind = kind;
        // Fly texts, crawls and rolls share one layout: switching among them keeps the form still.
        const bool sameMotionLayout = kind >= 4 && kind <= 6 && m_lastLayoutKind >= 4 && m_lastLayoutKind <= 6;
        // Going from 4 to 6 keeps the layout, but from 6 to 7 or from 3 to 4 replaces it. Coming
        // from a page always does, since ShowPageAttr has overwritten the control states.
        if (!sameMotionLayout || leavingPage) {
            RelayoutForKind(kind);
            relaid = true;
        }
        m_lastLayoutKind = m_kind;
    }

    // Has to precede FillFromList below, which reads the kind from the grid's rows.
    m_grid.SetObjectKind(kind, &info);

    m_values.x = QString::number(info.x);
    m_values.y = QString::number(info.y);
    m_values.granularity = QString::number(info.granularity);
    m_values.visible = info.visible != 0;
    m_values.locked = info.locked != 0;
    m_values.repeat = QString::number(info.repeat);

    // From here on, values are set just for the kinds that use them; for other kinds the earlier
    // value stays. A direction other than 0 or 1 leaves the list without a selection.
    if (kind == 1 || kind == 2)
        m_values.textDirIndex = info.vertical == 0 || info.vertical == 1 ? info.vertical : -1;
    if (kind >= 1 && kind <= 7)
        m_values.text = FieldText(info.text);
    if (kind == 3) {
        m_values.timeFmtIndex = IndexOrNone(info.timeFormat, static_cast<int>(std::size(kTimeFmtItems)));
        m_values.showFmtIndex = IndexOrNone(info.showFormat, static_cast<int>(std::size(kShowFmtItems)));
    }
    if (IsMotionKind(kind)) {
        m_values.speedIndex = IndexOrNone(info.speed, kSpeedCount);
        // The items are rebuilt before the search, since the position depends on which pair is
        // listed: direction 3 gives index 1, and an unknown direction stays at -1.
        m_values.flyItems = FlyItemsFor(info.flyDirection);
        m_values.flyIndex = -1;
        for (std::size_t i = 0; i < m_values.flyItems.size(); ++i)
            if (m_values.flyItems[i].data == info.flyDirection)
                m_values.flyIndex = static_cast<int>(i);
    }
    ShowTime(info.startTime, m_values.startChecked, m_values.startTime);
    ShowTime(info.endTime, m_values.endChecked, m_values.endTime);

    // Kind 3 shows no rows even if its record carries a list.
    const bool hasContent = info.contentList.GetCount() > 0 && kind != 3;
    // Comes after any new layout, which would have put the former object's flag back.
    SetContentEnabled(hasContent);
    if (hasContent)
        m_grid.FillFromList(info.contentList);
    else
        m_grid.TrimRows(0);
    return relaid;
}

void PropwellForm::ShowPageAttr(const CgPageInfo& page)
{
    // The object's kind is left as it is, so this flag is what makes the next ShowObjectAttr lay
    // out again, even for the same object.
    m_pageMode = true;
    m_controls = LayoutForPage(m_controls);
    m_values.pageName = FieldText(page.pageName);
    m_values.templateName = FieldText(page.templateName);
    m_values.creator = FieldText(page.creator);
    // The same form ParseResolution takes apart when the field is edited.
    m_values.resolution = QStringLiteral("%1*%2").arg(page.width).arg(page.height);
    m_values.explain = FieldText(page.description);
    // The record has no creation time; showing the creator there would pass one field off as another.
    m_values.creationTime.clear();
}

std::vector<SetterCall> PropwellForm::OnTextEdited(int control, const QString& text) const
{
    switch (control) {
    // The numeric fields never refuse a text: clearing one sends 0.
    case IDC_EDIT_X: return {{Setter::SetObjX, LeadingInteger(text), {}}};
    case IDC_EDIT_Y: return {{Setter::SetObjY, LeadingInteger(text), {}}};
    case IDC_EDIT_GRANULARITY: return {{Setter::SetObjRectPellet, LeadingInteger(text), {}}};
    case IDC_EDIT_REPEAT: return {{Setter::SetObjTimes, LeadingInteger(text), {}}};
    case IDC_EDIT_PAGE_NAME: return {{Setter::SetPageName, 0, text}};
    case IDC_EDIT_CREATOR: return {{Setter::SetPageCreatorName, 0, text}};
    case IDC_EDIT_TEMPLATE: return {{Setter::SetPageTempleteName, 0, text}};
    case IDC_EDIT_EXPLAIN: return {{Setter::SetPageExplain, 0, text}};
    case IDC_EDIT_RESOLUTION: {
        const PageResolution r = ParseResolution(text);
        // One edit makes two calls, so both sizes are sent even if just one was changed.
        return {{Setter::SetPageMaxWidth, r.width, {}}, {Setter::SetPageMaxHeight, r.height, {}}};
    }
    default: return {};
    }
}

std::vector<SetterCall> PropwellForm::OnActivated(int control, int index) const
{
    if (index < 0)
        return {};
    switch (control) {
    case IDC_LIST_TEXT_DIR: return {{Setter::SetObjTextDir, index, {}}};
    // These lists count from 1 in the record, so the first entry sends 1, the reverse of
    // IndexOrNone. The text direction above goes out unshifted because it counts from 0.
    case IDC_LIST_TIME_FMT: return {{Setter::SetObjTimeFmt, index + 1, {}}};
    case IDC_LIST_SHOW_FMT: return {{Setter::SetObjTimeShowFmt, index + 1, {}}};
    case IDC_LIST_SPEED: return {{Setter::SetObjSpeed, index + 1, {}}};
    case IDC_LIST_FLY_DIR:
        if (index >= static_cast<int>(m_values.flyItems.size()))
            return {};
        // Sends the item's own direction: index 1 of the up and down pair sends 3. The size check
        // above guards this access.
        return {{Setter::SetObjTextFlyDir, m_values.flyItems[static_cast<std::size_t>(index)].data, {}}};
    default: return {};
    }
}

std::vector<SetterCall> PropwellForm::OnClicked(int control, bool checked) const
{
    switch (control) {
    case IDC_CHECK_VISIBLE: return {{Setter::SetObjVisible, checked ? 1 : 0, {}}};
    case IDC_CHECK_LOCKED: return {{Setter::SetObjLocked, checked ? 1 : 0, {}}};
    default: return {};
    }
}

// A change of either the time or its box leads here with both, so unchecking sends 0 whatever the
// time reads.
std::vector<SetterCall> PropwellForm::OnTimeEdited(int control, const QTime& time, bool checked) const
{
    switch (control) {
    case IDC_TIME_START: return {{Setter::SetStartTime, SecondsOfDay(time, checked), {}}};
    case IDC_TIME_END: return {{Setter::SetEndTime, SecondsOfDay(time, checked), {}}};
    default: return {};
    }
}

// Stores the text as typed, not the number sent to the host: "12px" stays "12px" although the
// setter gets 12. Fields for which OnTextEdited returns no call, such as the object's text, are
// stored too.
void PropwellForm::NoteTextEdited(int control, const QString& text)
{
    switch (control) {
    case IDC_EDIT_X: m_values.x = text; break;
    case IDC_EDIT_Y: m_values.y = text; break;
    case IDC_EDIT_GRANULARITY: m_values.granularity = text; break;
    case IDC_EDIT_REPEAT: m_values.repeat = text; break;
    case IDC_EDIT_TEXT: m_values.text = text; break;
    case IDC_EDIT_PAGE_NAME: m_values.pageName = text; break;
    case IDC_EDIT_CREATOR: m_values.creator = text; break;
    case IDC_EDIT_CREATION_TIME: m_values.creationTime = text; break;
    case IDC_EDIT_RESOLUTION: m_values.resolution = text; break;
    case IDC_EDIT_TEMPLATE: m_values.templateName = text; break;
    case IDC_EDIT_EXPLAIN: m_values.explain = text; break;
    default: break;
    }
}

// A negative index is stored as well, as no selection, whereas OnActivated makes no call for it.
void PropwellForm::NoteActivated(int control, int index)
{
    switch (control) {
    case IDC_LIST_TEXT_DIR: m_values.textDirIndex = index; break;
    case IDC_LIST_TIME_FMT: m_values.timeFmtIndex = index; break;
    case IDC_LIST_SHOW_FMT: m_values.showFmtIndex = index; break;
    case IDC_LIST_SPEED: m_values.speedIndex = index; break;
    case IDC_LIST_FLY_DIR: m_values.flyIndex = index; break;
    default: break;
    }
}

void PropwellForm::NoteClicked(int control, bool checked)
{
    if (control == IDC_CHECK_VISIBLE)
        m_values.visible = checked;
    else if (control == IDC_CHECK_LOCKED)
        m_values.locked = checked;
}

}  // namespace propwell
