// The attributes panel on a recording host: loaded as the editor loads it, shown objects fill the
// form without a single setter call, and the designer's own edits reach the host as setter calls.
#include "Propwell/PropwellLayout.h"
#include "Propwell/PropwellTexts.h"
#include "Propwell/view/CControlGrid.h"
#include "Propwell/view/CPropwellWnd.h"
#include "Propwell/view/PropwellView.h"

#include "AirvaneTest/TempDir.h"
#include "Lexicon/Lexicon.h"
#include "Panekit/PanelBus.h"
#include "PanekitTesting/RecordingHost.h"
#include "Panes/MessageBox.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <memory>

using namespace propwell;
using panekit_testing::HostCall;
using panekit_testing::RecordingHost;

namespace {

// Brace lists fill the numbers in this order, so {0, 2, 5, 0, "first"} means interval 2 and
// liveTime 5 with playCount 0.
struct Entry {
    int fromFile, interval, liveTime, playCount;
    QString text;
};

// An attribute record as the edit view sends it, with its identity record.
struct Shown {
    // Declared before attr, which keeps a plain pointer to it; both must live as long as the panel
    // may read the record.
    CgObjInfo identity;
    CommonAttrInfo attr;
    // Links the two records and copies the entries in order. The fifth value of each item is fixed
    // at 0, as no test here varies it.
    explicit Shown(int kind, std::vector<Entry> entries = {}, std::uint32_t id = 7)
    {
        identity.kind = kind;
        identity.globalId = id;
        attr.info = &identity;
        for (const Entry& e : entries)
            attr.contentList.AddItem({e.fromFile, e.interval, e.liveTime, e.playCount, 0, e.text});
    }
    // A copy's attr.info would still point at the identity of the source, so copying is ruled out.
    Shown(const Shown&) = delete;
};

// The expected record of a setter that carries one number: the two other numbers are zero and the
// text is empty.
HostCall Call(const char* op, long long value) { return HostCall{op, value, 0, 0, QString()}; }

class PropwellPanel : public ::testing::Test {
protected:
    // The language table and number are on the host before Load is given that host, because the
    // tests compare English labels. A failed ASSERT here keeps the test body from running, so the
    // tests may use the view without checking it again.
    void SetUp() override
    {
        const auto table = platform::Lexicon::LoadFile(QStringLiteral(AIRVANE_SOURCE_DIR "/data/Lexipen.lang"));
        ASSERT_TRUE(table.has_value());
        host.SetLanguageTable(std::make_shared<const platform::Lexicon>(*table));
        host.m_nLanguage = 3;
        panel.SetInfo(4, QStringLiteral("Propwell.dll"), QStringLiteral("Attributes"), nullptr, nullptr);
        ASSERT_EQ(panel.Load(&host), 0);
        ASSERT_NE(panel.View(), nullptr);
        // Drops whatever loading recorded, so that a test sees just the calls its own steps cause.
        host.Clear();
    }

    PropwellView& View() { return *panel.View(); }
    // The cast is unchecked: T must be the class the panel really created for that id, since a
    // wrong one gives undefined behaviour and not null.
    template <typename T>
    T* Control(int id)
    {
        return static_cast<T*>(View().Control(id));
    }
    // The record travels as its address in a long, so the message code alone tells the receiver
    // what type to cast it back to.
    void Show(Shown& shown) { panel._DocProc(DOC_ATTR_SHOW_OBJECT, reinterpret_cast<long>(&shown.attr)); }
    // The designer types a whole new text into an edit.
    void Type(int id, const QString& text)
    {
        // Selecting the old text makes the first key replace it. The keys arrive one by one and a
        // setter may fire for each of them, which is why callers look at the last calls and not at
        // their number.
        auto* edit = Control<QLineEdit>(id);
        edit->setFocus();
        edit->selectAll();
        QTest::keyClicks(edit, text);
    }
    // Reads the display text from the model, top row first, so an open editor's uncommitted text
    // does not show up here.
    QStringList Column(int column)
    {
        QStringList out;
        const ContentGridModel& m = View().Grid()->Model();
        for (int r = 0; r < m.rowCount(); ++r)
            out << m.index(r, column).data().toString();
        return out;
    }
    // visualRect answers in viewport coordinates, so the click goes to the viewport and not to the
    // grid. The offset counts from the cell's top left corner; callers show the view first so that
    // the cells have their places.
    void ClickCell(int row, int column, QPoint offset = QPoint(5, 5))
    {
        CControlGrid* grid = View().Grid();
        const QRect cell = grid->visualRect(grid->Model().index(row, column));
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, cell.topLeft() + offset);
    }

    RecordingHost host;
    CPropwellWnd panel;
};

}  // namespace

// Pins the state before any object was shown: Apply is disabled, the text field is hidden, and
// column 4 has the heading it later changes to "Count" for kinds 5 and 6.
TEST_F(PropwellPanel, LoadsIntoItsOwnPaneLaidOutForNoObject)
{
    EXPECT_EQ(host.GetBarCount(), 1);
    EXPECT_EQ(Control<QLineEdit>(IDC_EDIT_X)->geometry(), QRect(70, 35, 60, 20));
    EXPECT_EQ(Control<QCheckBox>(IDC_CHECK_LOCKED)->geometry(), QRect(490, 25, 70, 20));  // English
    EXPECT_EQ(Control<QPushButton>(IDC_BUTTON_ADD)->text(), "Add");
    EXPECT_EQ(Control<QLabel>(IDC_LABEL_X)->text(), "X:");
    // isHidden reports the control's own state and not that of its parents, so the check holds
    // whether or not the view is on screen.
    EXPECT_TRUE(Control<QLineEdit>(IDC_EDIT_TEXT)->isHidden());
    EXPECT_FALSE(Control<QPushButton>(IDC_BUTTON_APPLY)->isEnabled());
    EXPECT_EQ(View().Grid()->Model().headerData(4, Qt::Horizontal, Qt::DisplayRole).toString(), "Duration(s)");
    EXPECT_TRUE(host.Calls().empty());
}

// Showing objects fills the controls, the fly list and the grid, and calls no setter: selecting
// objects must leave the page unedited.
TEST_F(PropwellPanel, ShowingObjectsCallsNoSetter)
{
    // One shown object and the form expected after it; the first numbers are copied into the
    // attribute record under the same names.
    struct Case {
        int kind;
        int x, y, granularity, repeat, speed, flyDirection, timeFormat;
        std::vector<Entry> entries;
        QStringList flyTexts;
        int flyData;       // data of the selected fly item, -1 for none
        QStringList contents;
        QString column4;
    };
    // The order of the rows matters, because they are shown on one panel in turn and the fly list
    // keeps its last content. Kind 1 finds it empty, kind 5 fills in Left and Right, kind 6 Up and
    // Down, and kinds 3 and 10 still expect Up and Down with data 2 left from kind 6. Moving a row
    // changes what its neighbours must expect.
    const Case cases[] = {
        {1, 10, 20, 0, 1, 0, 0, 0, {{0, 2, 5, 0, "first"}, {0, -1, 6, 0, "second"}}, {}, -1, {"first", "second"},
         "Duration(s)"},
        {5, -3, 400, 0, 2, 4, 1, 0, {{0, 0, 0, 3, "crawl"}}, {"Left", "Right"}, 1, {"crawl"}, "Count"},
        {6, 0, 0, 0, 0, 15, 2, 0, {{0, 0, 0, 1, "roll"}}, {"Up", "Down"}, 2, {"roll"}, "Count"},
        {3, 1, 1, 0, 0, 0, 0, 4, {{0, 0, 5, 0, "clock lists never show"}}, {"Up", "Down"}, 2, {}, "Duration(s)"},
        {10, 5, 6, 16, 0, 0, 0, 0, {}, {"Up", "Down"}, 2, {}, "Duration(s)"},
    };
    for (const Case& c : cases) {
        // Adds the kind to a failure message, as the checks below are the same lines for each row.
        SCOPED_TRACE(c.kind);
        Shown shown(c.kind, c.entries);
        shown.attr.x = c.x;
        shown.attr.y = c.y;
        shown.attr.granularity = c.granularity;
        shown.attr.repeat = c.repeat;
        shown.attr.speed = c.speed;
        shown.attr.flyDirection = c.flyDirection;
        shown.attr.timeFormat = c.timeFormat;
        shown.attr.visible = 1;
        Show(shown);

        EXPECT_EQ(Control<QLineEdit>(IDC_EDIT_X)->text(), QString::number(c.x));
        EXPECT_EQ(Control<QLineEdit>(IDC_EDIT_Y)->text(), QString::number(c.y));
        EXPECT_EQ(Control<QLineEdit>(IDC_EDIT_GRANULARITY)->text(), QString::number(c.granularity));
        EXPECT_EQ(Control<QLineEdit>(IDC_EDIT_REPEAT)->text(), QString::number(c.repeat));
        EXPECT_TRUE(Control<QCheckBox>(IDC_CHECK_VISIBLE)->isChecked());
        auto* fly = Control<QComboBox>(IDC_LIST_FLY_DIR);
        QStringList flyTexts;
        for (int i = 0; i < fly->count(); ++i)
            flyTexts << fly->itemText(i);
        EXPECT_EQ(flyTexts, c.flyTexts);
        // Compares the item's data, not its place in the list: "Up" is the first item but carries
        // 2. Without a current item there is no data to read, hence the -1.
        EXPECT_EQ(fly->currentIndex() < 0 ? -1 : fly->currentData().toInt(), c.flyData);
        // The list counts from 0 and the record from 1, so speed 4 selects index 3 and speed 15
        // index 14. For the other kinds the speed is left unchecked.
        if (c.kind == 5 || c.kind == 6) {
            EXPECT_EQ(Control<QComboBox>(IDC_LIST_SPEED)->currentIndex(), c.speed - 1);
        }
        if (c.kind == 3) {
            EXPECT_EQ(Control<QComboBox>(IDC_LIST_TIME_FMT)->currentText(), "yyyy-mm-ddhh:MM:ss");
        }
        EXPECT_EQ(Column(ContentGridRows::ColContent), c.contents);
        EXPECT_EQ(View().Grid()->Model().headerData(4, Qt::Horizontal, Qt::DisplayRole).toString(), c.column4);
        // Only kind 10 shows the granularity field, yet its text was compared above for each kind:
        // filling and hiding are independent.
        EXPECT_EQ(Control<QLineEdit>(IDC_EDIT_GRANULARITY)->isHidden(), c.kind != 10);
        // The streamed part runs only when the check fails, so front() is never called on an empty
        // list.
        EXPECT_TRUE(host.Calls().empty()) << host.Calls().front().op.toStdString();
    }
}

// Walks through the controls one at a time and compares the newest recorded call. The objects
// start from known values, so that one key press has one possible result.
TEST_F(PropwellPanel, TheDesignersEditsCallTheSetters)
{
    Shown crawl(5, {{0, 0, 0, 1, "a"}});
    crawl.attr.flyDirection = 0;
    crawl.attr.speed = 1;
    Show(crawl);

    // The letters must not reach the setter: whichever way they are dropped, the last call carries
    // 12.
    Type(IDC_EDIT_X, "12abc");
    EXPECT_EQ(host.Calls().back(), Call("SetObjX", 12));
    Type(IDC_EDIT_Y, "-7");
    EXPECT_EQ(host.Calls().back(), Call("SetObjY", -7));
    Type(IDC_EDIT_REPEAT, "4");
    EXPECT_EQ(host.Calls().back(), Call("SetObjTimes", 4));

    // Two clicks prove both directions, 1 for checked and 0 for unchecked.
    Control<QCheckBox>(IDC_CHECK_LOCKED)->click();
    EXPECT_EQ(host.Calls().back(), Call("SetObjLocked", 1));
    Control<QCheckBox>(IDC_CHECK_LOCKED)->click();
    EXPECT_EQ(host.Calls().back(), Call("SetObjLocked", 0));

    // Lists pass index + 1, the fly list the data of its item.
    QTest::keyClick(Control<QComboBox>(IDC_LIST_SPEED), Qt::Key_Down);
    EXPECT_EQ(host.Calls().back(), Call("SetObjSpeed", 2));
    QTest::keyClick(Control<QComboBox>(IDC_LIST_FLY_DIR), Qt::Key_Down);
    EXPECT_EQ(host.Calls().back(), Call("SetObjTextFlyDir", 1));

    // Tells data from position: from "Up" (data 2) the Down key goes to the second item, whose
    // index + 1 would be 2, while the expected call carries its data, 3.
    Shown roll(6, {}, 8);
    roll.attr.flyDirection = 2;
    Show(roll);
    // Clearing after Show lets the whole list be compared, which also proves that one key press
    // makes exactly one call.
    host.Clear();
    QTest::keyClick(Control<QComboBox>(IDC_LIST_FLY_DIR), Qt::Key_Down);
    EXPECT_EQ(host.Calls(), (std::vector<HostCall>{Call("SetObjTextFlyDir", 3)}));

    Shown clock(3, {}, 9);
    // Format 1 is the first entry, so one step down must send 2.
    clock.attr.timeFormat = 1;
    Show(clock);
    host.Clear();
    QTest::keyClick(Control<QComboBox>(IDC_LIST_TIME_FMT), Qt::Key_Down);
    EXPECT_EQ(host.Calls(), (std::vector<HostCall>{Call("SetObjTimeFmt", 2)}));

    // The text field calls nothing.
    host.Clear();
    Type(IDC_EDIT_TEXT, "typed");
    EXPECT_TRUE(host.Calls().empty());
}

// Covers both directions: a shown page is joined as width*height without a setter call, and typed
// text is split again into two calls.
TEST_F(PropwellPanel, PageResolutionSplitsAtTheStar)
{
    CgPageInfo page;
    page.width = 720;
    page.height = 576;
    panel._DocProc(DOC_ATTR_SHOW_PAGE, reinterpret_cast<long>(&page));
    EXPECT_EQ(Control<QLineEdit>(IDC_EDIT_RESOLUTION)->text(), "720*576");
    EXPECT_TRUE(host.Calls().empty());

    // Without a star the whole number counts as the height and the width becomes 0.
    const struct {
        QString typed;
        long long width, height;
    } cases[] = {{"720*576", 720, 576}, {"576", 0, 576}};
    for (const auto& c : cases) {
        Type(IDC_EDIT_RESOLUTION, c.typed);
        // Calls pile up with each key and across both cases, so only the last pair counts: width
        // first, then height. The size check keeps size() - 2 from wrapping below zero.
        const std::vector<HostCall> calls = host.Calls();
        ASSERT_GE(calls.size(), 2u);
        EXPECT_EQ(calls[calls.size() - 2], Call("SetPageMaxWidth", c.width));
        EXPECT_EQ(calls.back(), Call("SetPageMaxHeight", c.height));
    }
}

// Both clicks hit the same cell, and only the row's selection differs between them: the first
// click selects row 1, the second finds it selected and opens the editor.
TEST_F(PropwellPanel, FirstClickSelectsSecondClickEdits)
{
    Shown text(1, {{0, 1, 5, 0, "a"}, {0, 2, 5, 0, "b"}});
    Show(text);
    View().show();
    CControlGrid* grid = View().Grid();

    ClickCell(1, ContentGridRows::ColContent);
    EXPECT_EQ(grid->SelectedRow(), 1);
    EXPECT_FALSE(grid->IsEditing());
    ClickCell(1, ContentGridRows::ColContent);
    EXPECT_TRUE(grid->IsEditing());
}

// An interval typed but not yet committed (the editor still open) is what Apply sends.
TEST_F(PropwellPanel, ApplySendsTheCellBeingTyped)
{
    Shown text(1, {{0, 1, 5, 0, "a"}});
    Show(text);
    View().show();
    CControlGrid* grid = View().Grid();
    // Opens the editor directly on the selected row, without going through the two clicks.
    grid->selectRow(0);
    grid->edit(grid->Model().index(0, ContentGridRows::ColInterval));
    ASSERT_TRUE(grid->IsEditing());
    // Item views create their cell editors as children of the viewport, so the open one is found
    // there.
    auto* editor = grid->viewport()->findChild<QLineEdit*>();
    ASSERT_NE(editor, nullptr);
    editor->selectAll();
    QTest::keyClicks(editor, "9");
    // A precondition of the test: the model still holds 1, so a 9 in the sent items can come only
    // from the open editor.
    ASSERT_EQ(grid->Model().index(0, ContentGridRows::ColInterval).data().toString(), "1");  // not committed yet

    std::vector<Obj_TimeControlItem> sent;
    // The call carries an address, so the items are copied out inside the observer and not read
    // later through the recorded number.
    host.observer = [&](const HostCall& call) {
        if (call.op == "SetObjControlTime")
            sent = reinterpret_cast<const Obj_TimeControl*>(call.value)->Items();
    };
    Control<QPushButton>(IDC_BUTTON_APPLY)->click();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].interval, 9);
    // The columns nobody edited must go out as they were shown.
    EXPECT_EQ(sent[0].liveTime, 5);
    EXPECT_EQ(sent[0].text, "a");
}

// Apply with every row deleted asks first; the object goes only on Yes.
TEST_F(PropwellPanel, ApplyWithNoRowsAsksBeforeTheObjectIsDeleted)
{
    // Both answers run through the same steps on one panel. The long{} casts give the list a
    // single element type.
    for (const long answer : {long{IDNO}, long{IDYES}}) {
        SCOPED_TRACE(answer);
        Shown crawl(5, {{0, 0, 0, 1, "a"}, {0, 0, 0, 1, "b"}}, 41);
        Show(crawl);
        host.Clear();
        host.messageBoxAnswer = answer;
        // 0 stays when no delete call arrives; the object's own id is 41, so the two outcomes
        // cannot be confused.
        std::uint32_t deletedId = 0;
        host.observer = [&](const HostCall& call) {
            if (call.op == "DeleteSelectTreeviewNode")
                deletedId = reinterpret_cast<const CgObjInfo*>(call.value)->globalId;
        };
        Control<QPushButton>(IDC_BUTTON_DELETE)->click();  // no row selected: the last row goes
        EXPECT_EQ(Column(ContentGridRows::ColContent), QStringList{"a"});
        // Removes "a", the last row left, so Apply meets an empty grid.
        Control<QPushButton>(IDC_BUTTON_DELETE)->click();
        Control<QPushButton>(IDC_BUTTON_APPLY)->click();

        const std::vector<HostCall> boxes = host.Calls("OnMessageBox");
        // Exactly one question is allowed, whichever answer follows.
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].value, MB_YESNO | MB_ICONQUESTION);
        // The recorded text holds the title and the message, joined by a bar.
        EXPECT_EQ(boxes[0].text, "Object attributes|The object's content list is empty. Delete the object?");
        EXPECT_EQ(host.Calls("DeleteSelectTreeviewNode").size(), answer == IDYES ? 1u : 0u);
        EXPECT_EQ(deletedId, answer == IDYES ? 41u : 0u);
        // An empty list is never sent as the object's content, not even after No.
        EXPECT_TRUE(host.Calls("SetObjControlTime").empty());
        // The observer refers to deletedId of this round, so it must be gone before that variable
        // is.
        host.observer = nullptr;
    }
}

TEST_F(PropwellPanel, BrowseButtonOfTheSelectedRowLoadsTheTextFile)
{
    airvane_test::TempDir dir;
    // Starts with a UTF-8 byte order mark and has a CR LF inside. The content expected below has
    // lost the mark but kept the line break as it is.
    airvane_test::WriteFileBytes(dir / "news.txt", "\xEF\xBB\xBFline one\r\nline two");
    const QString path = QString::fromStdString((dir / "news.txt").string());

    Shown text(1, {{0, 1, 5, 0, "typed"}});
    Show(text);
    View().show();
    CControlGrid* grid = View().Grid();
    QString askedFilter;
    // Answers with the prepared path in place of a file dialog and notes the filter; an empty note
    // therefore means that nobody was asked.
    grid->SetFileChooser([&](QWidget*, const QString& filter) {
        askedFilter = filter;
        return path;
    });
    // ClickCell adds the cell's corner to its offset, so that corner is subtracted from the
    // button's centre here.
    const QRect cell = grid->visualRect(grid->Model().index(0, ContentGridRows::ColPath));
    const QPoint button = CFileItem::ButtonRect(cell).center() - cell.topLeft();
    ClickCell(0, ContentGridRows::ColPath, button);  // selects the row only
    EXPECT_TRUE(askedFilter.isEmpty());
    ClickCell(0, ContentGridRows::ColPath, button);
    EXPECT_EQ(askedFilter, "text file (*.txt *.TXT)");
    // The file's text has replaced "typed", and the path column names the file it came from.
    EXPECT_EQ(Column(ContentGridRows::ColContent), QStringList{"line one\r\nline two"});
    EXPECT_EQ(Column(ContentGridRows::ColPath), QStringList{path});
}

TEST(PropwellModule, ExportsThePanelFrameClass)
{
    // RTLD_NOW resolves the plugin's functions at once, so a missing symbol fails here with
    // dlerror's text and not at some later call. RTLD_LOCAL keeps its symbols out of the lookups
    // of other libraries.
    void* module = ::dlopen(PROPWELL_PLUGIN_FILE, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(module, nullptr) << ::dlerror();
    const auto factory = reinterpret_cast<GetPlugInRuntimeClassFn>(::dlsym(module, kGetPlugInRuntimeClassExport));
    ASSERT_NE(factory, nullptr);
    // The class record may lie inside the module, so it is used up before dlclose.
    const CRuntimeClass* cls = factory();
    ASSERT_NE(cls, nullptr);
    EXPECT_TRUE(cls->IsDerivedFrom(RUNTIME_CLASS(CDCBaseInFrame)));
    EXPECT_NE(::dlsym(module, kDllPreTranslateMessageExport), nullptr);
    ::dlclose(module);
}
