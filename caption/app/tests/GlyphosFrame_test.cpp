// The main frame over recording panels: setters and tools to bus records, the close that can be
// stopped, the settings dialog, language tables, layout saving and the about texts.
#include "Figmora/CgEditRecords.h"
#include "Glyphos/CGlyphosView.h"
#include "Glyphos/CMainFrame.h"
#include "Glyphos/GlyphosAbout.h"
#include "Glyphos/SystemSetDialog.h"
#include "GlyphosTesting/GlyphosRunFolder.h"
#include "PanekitTesting/PanelJournal.h"
#include "Panes/MessageBox.h"

#include <QCoreApplication>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QRadioButton>
#include <QSettings>
#include <QToolBar>
#include <QToolButton>
#include <gtest/gtest.h>

#include <functional>

using glyphos_testing::GlyphosRunFolder;
using glyphos_testing::GlyphosTestHost;
using panekit_testing::PanelBehaviour;
using panekit_testing::PanelCall;
using panekit_testing::PanelJournal;

namespace {

// The journal is one object shared by the whole process, so it is reset on both sides of a test.
// Calls left by one test would otherwise be counted by the next, since many checks below compare
// exact numbers of calls.
class GlyphosFrameTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        PanelJournal::Instance().Reset();
        // A default-constructed QSettings finds its store by these two names, so they are set
        // before a test builds a frame.
        QCoreApplication::setOrganizationName(QStringLiteral("Norvale"));
        QCoreApplication::setApplicationName(QStringLiteral("Glyphos"));
    }
    void TearDown() override { PanelJournal::Instance().Reset(); }
};

// A property record copied into plain values, so that it can be compared after the call that
// carried it is over. The defaulted comparison covers all three fields, and a vector of these
// therefore checks count, order and contents at once.
struct Property {
    int id;
    long value;
    // Filled only for ATTR_FONT_STYLE and empty for the other ids.
    QString text;
    friend bool operator==(const Property&, const Property&) = default;
};

// The DOC_EDIT_SET_PROPERTY records the edit view receives while `act` runs, read during each call.
std::vector<Property> PropertiesSentBy(const std::function<void()>& act)
{
    std::vector<Property> seen;
    // The observer writes into the local vector by reference, so it must not stay installed after
    // this function returns.
    PanelJournal::Instance().SetObserver([&seen](const PanelCall& call) {
        // Hook calls, unloads and other codes are passed over. A second panel receiving the same
        // property would add a second entry, so a result of one entry also proves a single
        // receiver.
        if (call.kind != PanelCall::Kind::DocProc || call.code != DOC_EDIT_SET_PROPERTY)
            return;
        const auto* record = reinterpret_cast<const ObjAttrCom_s*>(call.value);
        Property p{record->id, static_cast<long>(record->value), {}};
        // For the font style the record's value is the address of UTF-16 text. The text is copied
        // out and the address replaced by 0, because an address says nothing about whether the
        // right face name was sent.
        if (record->id == ATTR_FONT_STYLE) {
            p.text = QString::fromUtf16(reinterpret_cast<const char16_t*>(record->value));
            p.value = 0;
        }
        seen.push_back(p);
    });
    act();
    // Removed before the result is returned, so that later calls do not reach the local vector.
    PanelJournal::Instance().SetObserver(nullptr);
    return seen;
}

// Runs each setter through PropertiesSentBy and compares the whole result with one expected
// record.
TEST_F(GlyphosFrameTest, SettersBecomeOnePropertyRecordEach)
{
    GlyphosRunFolder folder;
    ASSERT_TRUE(folder.AddRecordingPanels({"Drawdeck.dll", "Propwell.dll"}));
    GlyphosTestHost host(folder);
    ASSERT_TRUE(host.created);
    CDCBaseOutFrame& f = *host.frame;
    // The list and the face name are declared before the table because its lambdas hold them by
    // reference. The address of this very list is also the value that SetObjControlTime is
    // expected to send.
    Obj_TimeControl list;
    std::u16string face = u"微软雅黑";
    // One row of the table. The setter's name serves only to tell the rows apart in a failure
    // message.
    struct Case {
        const char* setter;
        std::function<void()> call;
        Property expected;
    };
    // The ids run from 0 to 34 without 21. A bool arrives as 1 or 0, and a colour arrives
    // unchanged. Narrowing shows in two rows: an alpha of 300 becomes 300 - 256 = 44, and a start
    // time of 4294967296 + 3600 becomes 3600. The end time 86399 fits and stays as it is.
    const Case cases[] = {
        {"SetObjX", [&] { f.SetObjX(-12); }, {22, -12, {}}},
        {"SetObjY", [&] { f.SetObjY(40); }, {23, 40, {}}},
        {"SetObjRectW", [&] { f.SetObjRectW(300); }, {24, 300, {}}},
        {"SetObjRectH", [&] { f.SetObjRectH(20); }, {25, 20, {}}},
        {"SetObjRectPellet", [&] { f.SetObjRectPellet(8); }, {26, 8, {}}},
        {"SetObjVisible", [&] { f.SetObjVisible(true); }, {19, 1, {}}},
        {"SetObjLocked", [&] { f.SetObjLocked(false); }, {20, 0, {}}},
        {"SetObjTimes", [&] { f.SetObjTimes(3); }, {32, 3, {}}},
        {"SetObjControlTime", [&] { f.SetObjControlTime(list); }, {29, reinterpret_cast<long>(&list), {}}},
        {"SetObjTimeFmt", [&] { f.SetObjTimeFmt(2); }, {28, 2, {}}},
        {"SetObjTimeShowFmt", [&] { f.SetObjTimeShowFmt(1); }, {27, 1, {}}},
        {"SetObjTextFlyDir", [&] { f.SetObjTextFlyDir(3); }, {30, 3, {}}},
        {"SetObjSpeed", [&] { f.SetObjSpeed(5); }, {31, 5, {}}},
        {"SetObjTextDir", [&] { f.SetObjTextDir(1); }, {18, 1, {}}},
        {"SetTextObjFontStyle", [&] { f.SetTextObjFontStyle(face.c_str()); }, {0, 0, QString::fromUtf8("微软雅黑")}},
        {"SetTextObjCharW", [&] { f.SetTextObjCharW(30); }, {1, 30, {}}},
        {"SetTextObjCharH", [&] { f.SetTextObjCharH(40); }, {2, 40, {}}},
        {"SetTextObjCharSpace", [&] { f.SetTextObjCharSpace(2); }, {3, 2, {}}},
        {"SetTextObjLineSpace", [&] { f.SetTextObjLineSpace(4); }, {4, 4, {}}},
        {"SetTextObjColor", [&] { f.SetTextObjColor(0x00FF8000u); }, {5, 0x00FF8000L, {}}},
        {"SetTextObjAlpha", [&] { f.SetTextObjAlpha(200); }, {6, 200, {}}},
        {"SetTextObjEdgeRectColor", [&] { f.SetTextObjEdgeRectColor(0x123456u); }, {7, 0x123456L, {}}},
        {"SetTextObjEdgeRectThickness", [&] { f.SetTextObjEdgeRectThickness(3); }, {8, 3, {}}},
        {"SetTextObjEdgeRectAlpha", [&] { f.SetTextObjEdgeRectAlpha(128); }, {9, 128, {}}},
        {"SetTextObjBkgColor", [&] { f.SetTextObjBkgColor(0x10u); }, {10, 0x10, {}}},
        {"SetTextObjBkgAlpha", [&] { f.SetTextObjBkgAlpha(300); }, {11, 44, {}}},  // low 8 bits of 300
        {"SetTextObjTFormat", [&] { f.SetTextObjTFormat(5); }, {12, 5, {}}},
        {"SetTextObjLeftPadding", [&] { f.SetTextObjLeftPadding(6); }, {13, 6, {}}},
        {"SetTextObjTopPadding", [&] { f.SetTextObjTopPadding(7); }, {14, 7, {}}},
        {"SetTextObjBkWidth", [&] { f.SetTextObjBkWidth(500); }, {15, 500, {}}},
        {"SetTextObjBkHeight", [&] { f.SetTextObjBkHeight(60); }, {16, 60, {}}},
        {"SetTextObjAlignType", [&] { f.SetTextObjAlignType(2); }, {17, 2, {}}},
        // Times of more than 32 bits keep their low 32 bits (as the record carries them).
        {"SetStartTime", [&] { f.SetStartTime(0x100000000LL + 3600); }, {33, 3600, {}}},
        {"SetEndTime", [&] { f.SetEndTime(86399); }, {34, 86399, {}}},
    };
    // The comparison is with a vector of exactly one record, so a setter that sends nothing or
    // sends twice fails just like one that sends a wrong value.
    for (const Case& c : cases)
        EXPECT_EQ(PropertiesSentBy(c.call), std::vector<Property>{c.expected}) << c.setter;

    // Setters without a property send nothing.
    EXPECT_TRUE(PropertiesSentBy([&] {
        f.SetObjOutput(true);
        f.SetPageName(u"p");
        f.SetPageMaxWidth(720);
    }).empty());
    // The tree's selection and deletion reach the edit view with the record itself.
    CgObjInfo info;
    // Drops the calls the setters made above, so that the count of two below covers only selection
    // and deletion.
    PanelJournal::Instance().Reset();
    f.SetSelectTreeviewNode(info);
    f.DeleteSelectTreeviewNode(info);
    const auto calls = PanelJournal::Instance().Calls(PanelCall::Kind::DocProc);
    ASSERT_EQ(calls.size(), 2u);
    // The value is the address of the caller's own CgObjInfo, not of a property record wrapped
    // around it, so the addresses must be equal.
    EXPECT_EQ(std::pair(calls[0].code, calls[0].value), std::pair(int{DOC_EDIT_SELECT_OBJECT}, reinterpret_cast<long>(&info)));
    EXPECT_EQ(std::pair(calls[1].code, calls[1].value), std::pair(int{DOC_EDIT_DELETE_OBJECT}, reinterpret_cast<long>(&info)));
}

TEST_F(GlyphosFrameTest, ToolsAndMenuCommandsSendTheirCodes)
{
    GlyphosRunFolder folder;
    ASSERT_TRUE(folder.AddRecordingPanels({"Drawdeck.dll"}));
    GlyphosTestHost host(folder);
    ASSERT_TRUE(host.created);
    // One command and the single call expected from it.
    struct Case {
        unsigned int command;
        int code;  // 0: nothing
        long value;
    };
    // Ids 32790 to 32803 are palette tools and 40011 to 40014 are menu commands. The tool number
    // does not follow the order of the ids: 32795 sends 3 while 32799 sends 2. Two palette ids
    // choose no tool: 32791 starts the preview and 32792 sends nothing.
    const Case cases[] = {
        {32790, DOC_EDIT_SET_TOOL, 0},  {32791, DOC_EDIT_PREVIEW, 0},   {32792, 0, 0},
        {32793, DOC_EDIT_SET_TOOL, 8},  {32794, DOC_EDIT_SET_TOOL, 9},  {32795, DOC_EDIT_SET_TOOL, 3},
        {32796, DOC_EDIT_SET_TOOL, 1},  {32797, DOC_EDIT_SET_TOOL, 5},  {32798, DOC_EDIT_SET_TOOL, 6},
        {32799, DOC_EDIT_SET_TOOL, 2},  {32800, DOC_EDIT_SET_TOOL, 7},  {32801, DOC_EDIT_SET_TOOL, 10},
        {32802, DOC_EDIT_SET_TOOL, 11}, {32803, DOC_EDIT_SET_TOOL, 12}, {40011, DOC_EDIT_NEW_FILE, 0},
        {40012, DOC_EDIT_OPEN_FILE, 0}, {40013, DOC_EDIT_SAVE, 0},      {40014, DOC_EDIT_SAVE_AS, 0},
    };
    for (const Case& c : cases) {
        // Without this the calls of earlier rows would add up and the count of one would fail from
        // the second sending row on.
        PanelJournal::Instance().Reset();
        // Through the palette's and menu's own actions, as a click would go.
        QAction* action = host.frame->findChild<QAction*>(QString::fromLatin1(c.command < 40000 ? "Tool_%1" : "Command_%1").arg(c.command));
        // The object name is built from the id, such as Tool_32790 or Command_40011, and findChild
        // gives null when no action bears it. The check has to come before the action is used.
        ASSERT_NE(action, nullptr) << c.command;
        // A disabled action ignores trigger(), so a row that expects a call also shows that its
        // action is enabled.
        action->trigger();
        const auto calls = PanelJournal::Instance().Calls(PanelCall::Kind::DocProc);
        if (c.code == 0) {
            EXPECT_TRUE(calls.empty()) << c.command;
            // There is no call to look at for this row, so the checks on calls[0] must be skipped.
            continue;
        }
        ASSERT_EQ(calls.size(), 1u) << c.command;
        EXPECT_EQ(calls[0].code, c.code) << c.command;
        EXPECT_EQ(calls[0].value, c.value) << c.command;
    }
    // Fourteen 32 x 32 buttons, nine of them labelled.
    QToolBar* palette = host.frame->GetToolPalette();
    ASSERT_NE(palette, nullptr);
    EXPECT_EQ(palette->actions().size(), 14);
    EXPECT_EQ(palette->iconSize(), QSize(32, 32));
    int labelled = 0;
    for (QAction* action : palette->actions()) {
        // The tool bar makes the button for an action itself, so the button is reached through the
        // bar. The cast gives null for anything but a tool button, such as a separator.
        auto* button = qobject_cast<QToolButton*>(palette->widgetForAction(action));
        ASSERT_NE(button, nullptr);
        labelled += button->toolButtonStyle() == Qt::ToolButtonTextUnderIcon ? 1 : 0;
        EXPECT_FALSE(action->toolTip().isEmpty());
        // A tip that began with a line break would show an empty first line.
        EXPECT_FALSE(action->toolTip().startsWith(u'\n'));
    }
    EXPECT_EQ(labelled, 9);
}

// Closes the same frame twice: first with an edit view that refuses, then with one that allows it.
// The first attempt must leave everything in place for the second to work on.
TEST_F(GlyphosFrameTest, TheEditViewCanStopTheCloseAndOtherwiseEachPanelUnloadsOnce)
{
    GlyphosRunFolder folder;
    ASSERT_TRUE(folder.AddRecordingPanels({"Drawdeck.dll", "Propwell.dll", "Shelfwalk.dll"}));
    // Starts from the panel's present behaviour and changes one field, so the rest of it stays as
    // it was.
    PanelBehaviour refusing = PanelJournal::Instance().Behaviour(QStringLiteral("Drawdeck.dll"));
    refusing.docProcResult = kEditCloseRefused;
    PanelJournal::Instance().SetBehaviour(QStringLiteral("Drawdeck.dll"), refusing);
    GlyphosTestHost host(folder);
    ASSERT_TRUE(host.created);
    // Other codes still answer 0 whatever the receiver says.
    EXPECT_EQ(host.frame->SendMsg(DOC_EDIT_SAVE, 0), 0);

    // QWidget::close() returns false when the close event is ignored. The next checks make sure
    // that a refused close had no partial effect: the frame is not marked closed, no panel was
    // unloaded and the tab window still exists.
    EXPECT_FALSE(host.frame->close());
    EXPECT_FALSE(host.frame->IsClosed());
    EXPECT_TRUE(PanelJournal::Instance().Calls(PanelCall::Kind::UnLoad).empty());
    EXPECT_NE(host.frame->GetTabWnd(), nullptr);
    // The list is compared as a whole: only the edit view is asked, although three panels are
    // loaded.
    EXPECT_EQ(PanelJournal::Instance().ReceiversOf(DOC_EDIT_CLOSING), std::vector<QString>{QStringLiteral("Drawdeck.dll")});

    PanelBehaviour allowing = refusing;
    allowing.docProcResult = kEditCloseAllowed;
    PanelJournal::Instance().SetBehaviour(QStringLiteral("Drawdeck.dll"), allowing);
    PanelJournal::Instance().Reset();
    // Set again after the reset, so that the second close does not depend on whether a reset keeps
    // behaviours.
    PanelJournal::Instance().SetBehaviour(QStringLiteral("Drawdeck.dll"), allowing);
    EXPECT_TRUE(host.frame->close());
    EXPECT_TRUE(host.frame->IsClosed());
    // Puts unloads and bus records into one sequence, with -1 marking an unload and a record
    // keeping its own code. Both kinds in one list let the test check their order against each
    // other.
    std::vector<std::pair<QString, int>> order;
    for (const PanelCall& call : PanelJournal::Instance().Calls())
        if (call.kind == PanelCall::Kind::UnLoad || call.kind == PanelCall::Kind::DocProc)
            order.emplace_back(call.panel, call.kind == PanelCall::Kind::UnLoad ? -1 : call.code);
    EXPECT_EQ(order, (std::vector<std::pair<QString, int>>{{"Drawdeck.dll", DOC_EDIT_CLOSING},
                                                           {"Drawdeck.dll", -1},
                                                           {"Propwell.dll", -1},
                                                           {"Shelfwalk.dll", -1}}));
    // The tab window is gone after a close that went through, in contrast to the refused one
    // above.
    EXPECT_EQ(host.frame->GetTabWnd(), nullptr);
}

TEST_F(GlyphosFrameTest, SettingsOkCallsOnlyTheChangedSetters)
{
    GlyphosRunFolder folder;
    ASSERT_TRUE(folder.AddRecordingPanels({"Drawdeck.dll", "Shelfwalk.dll"}));
    // No RootDirectory element: the changed folder must still be stored.
    ASSERT_TRUE(folder.WriteFile("RuDiz.cfg", "<RuDiz><MaterialFileDirectory>/srv/m</MaterialFileDirectory>"
                                              "<ScreenFormat value=\"1\"/></RuDiz>"));
    GlyphosTestHost host(folder);
    ASSERT_TRUE(host.created);
    // Reads the file in a lambda called on the spot, so the file is closed again before a dialog
    // can write to it.
    const QByteArray before = [&] {
        QFile file(folder.FilePath("RuDiz.cfg"));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }();
    {
        // First round: OK without an edit must send nothing and leave the configuration file the
        // same byte for byte. The block ends the dialog's life, and the second round begins with a
        // new one.
        glyphos::SystemSetDialog dialog(*host.frame);
        PanelJournal::Instance().Reset();
        dialog.OnOK();  // nothing changed
        EXPECT_TRUE(PanelJournal::Instance().Calls(PanelCall::Kind::DocProc).empty());
        QFile file(folder.FilePath("RuDiz.cfg"));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_EQ(file.readAll(), before);
    }
    {
        glyphos::SystemSetDialog dialog(*host.frame);
        // The host answers the folder choice with this value. Button 1024 fills edit 1022, and
        // button 1025 fills edit 1023.
        host.pickedFolder = QStringLiteral("/srv/captions");
        dialog.Browse(1024);
        EXPECT_EQ(dialog.FolderEdit(1022)->text(), QStringLiteral("/srv/captions/"));
        // The root folder is the edge case. A "/" is added to "/srv/captions", but "/" already
        // ends in one and must not become "//".
        host.pickedFolder = QStringLiteral("/");
        dialog.Browse(1025);
        EXPECT_EQ(dialog.FolderEdit(1023)->text(), QStringLiteral("/"));
        dialog.FormatRadio(1028)->setChecked(true);
        // Drops what came before, so the receivers checked below are those of OnOK alone.
        PanelJournal::Instance().Reset();
        dialog.OnOK();
    }
    // The frame keeps the folder with its trailing "/", as the edit showed it, while the settings
    // read back further down come without it.
    EXPECT_EQ(host.frame->GetCgFilesPath(), QStringLiteral("/srv/captions/"));
    EXPECT_EQ(host.frame->GetMaterialPath(), QStringLiteral("/"));
    EXPECT_EQ(host.frame->GetScreenFmt(), SCREEN_FMT_1080I);
    EXPECT_EQ(PanelJournal::Instance().ReceiversOf(DOC_BROWSER_REFRESH).size(), 2u);
    EXPECT_EQ(PanelJournal::Instance().ReceiversOf(DOC_EDIT_SCREEN_FORMAT), std::vector<QString>{QStringLiteral("Drawdeck.dll")});
    // A new configuration object reads the file again, so these checks see what was stored and not
    // what the frame holds in memory.
    glyphos::CRuDizConfig stored(folder.FilePath("RuDiz.cfg"));
    const glyphos::RuDizSettings s = stored.ReadSettings();
    EXPECT_EQ(s.captionFolder, QStringLiteral("/srv/captions"));  // read back without its one trailing "/"
    EXPECT_EQ(s.materialFolder, QStringLiteral("/"));
    EXPECT_EQ(s.screenFormat, SCREEN_FMT_1080I);
}

TEST_F(GlyphosFrameTest, EnglishLabelsSitTenPixelsFurtherLeft)
{
    GlyphosRunFolder chinese, english;
    ASSERT_TRUE(english.WriteFile("RuDiz.cfg", "<RuDiz><Language value=\"3\"/></RuDiz>"));
    // Both frames live side by side, which lets the positions be compared directly. The one
    // without a configuration file runs in the default language.
    GlyphosTestHost zh(chinese), en(english);
    glyphos::SystemSetDialog zhDialog(*zh.frame), enDialog(*en.frame);
    for (int id : {1020, 1021, 1029}) {
        ASSERT_NE(zhDialog.Label(id), nullptr);
        // The difference is Chinese x minus English x, so a positive 10 means the English label
        // lies further left. The equal sizes show that the label was moved and not widened.
        EXPECT_EQ(zhDialog.Label(id)->x() - enDialog.Label(id)->x(), 10) << id;
        EXPECT_EQ(zhDialog.Label(id)->size(), enDialog.Label(id)->size()) << id;
    }
}

TEST_F(GlyphosFrameTest, LanguageTablesByFullPathAndTheOwnTextsWithoutOne)
{
    GlyphosRunFolder withTable, without;
    ASSERT_TRUE(withTable.WriteFile("RuDiz.cfg", "<RuDiz><Language value=\"3\"/></RuDiz>"));
    // Fields are separated by tabs. A plain line gives a text id and its text, and id 1000 becomes
    // the window title. Menu 102 holds a popup with one item; the first "end" closes the popup and
    // the second closes the menu.
    ASSERT_TRUE(withTable.WriteFile("Lexipen.lang", "1000\tGlyphos HD\n1041\tSaved.\nmenu\t102\npopup\t&File\n"
                                                    "item\t40018\tSettings\nend\nend\n"));
    GlyphosTestHost en(withTable);
    EXPECT_EQ(en.frame->windowTitle(), QStringLiteral("Glyphos HD"));
    EXPECT_EQ(en.frame->GetLanguageTypeID(), 3u);
    // One menu is what the table defines. The frame's own texts give two, as checked below, so the
    // count tells which source was used.
    ASSERT_EQ(en.frame->menuBar()->actions().size(), 1);
    EXPECT_EQ(en.frame->menuBar()->actions()[0]->text(), QStringLiteral("&File"));
    // A box may be waiting in the event queue, so the events run before the test concludes that
    // none was shown.
    QCoreApplication::processEvents();
    EXPECT_TRUE(en.boxes.empty());

    GlyphosTestHost own(without);  // Language 1, and no Lexipan.lang in the folder
    EXPECT_EQ(own.frame->windowTitle(), QString::fromUtf8("Glyphos高清字幕"));
    ASSERT_EQ(own.frame->menuBar()->actions().size(), 2);
    EXPECT_EQ(own.frame->menuBar()->actions()[0]->text(), QString::fromUtf8("文件(&F)"));
    QCoreApplication::processEvents();
    ASSERT_EQ(own.boxes.size(), 1u);
    EXPECT_TRUE(own.boxes[0].text.startsWith(QStringLiteral("Can not find the language resource")));
}

TEST_F(GlyphosFrameTest, SavedStyleIsWrittenTwiceAndAPlainFileNamedUiFails)
{
    GlyphosRunFolder folder;
    GlyphosTestHost host(folder);
    ASSERT_TRUE(host.created);
    // The second call finds the file of the first already there and must succeed as well. Each
    // call shows its own box, hence two boxes at the end.
    EXPECT_TRUE(host.frame->SaveLayout());
    EXPECT_TRUE(host.frame->SaveLayout());
    EXPECT_TRUE(QFile::exists(folder.FilePath("UI/SavedStyle.ui")));
    ASSERT_EQ(host.boxes.size(), 2u);
    EXPECT_EQ(host.boxes[1].text, QString::fromUtf8("保存界面布局成功！"));

    GlyphosRunFolder blocked;
    // A plain file cannot take the place of a folder with the same name, so the folder is removed
    // first. With "UI" being a file, nothing can be created beneath it, and the save fails
    // whatever rights the user running the test has.
    ASSERT_TRUE(QDir(blocked.FilePath("UI")).removeRecursively());
    ASSERT_TRUE(blocked.WriteFile("UI", "not a folder"));
    GlyphosTestHost failing(blocked);
    EXPECT_FALSE(failing.frame->SaveLayout());
    ASSERT_EQ(failing.boxes.size(), 1u);
    EXPECT_EQ(failing.boxes[0].text, QString::fromUtf8("保存界面布局失败！"));
}

TEST_F(GlyphosFrameTest, InsertRequestAndMessageBoxCarryTheirValues)
{
    GlyphosRunFolder folder;
    ASSERT_TRUE(folder.AddRecordingPanels({"Drawdeck.dll"}));
    GlyphosTestHost host(folder);
    std::vector<std::tuple<int, int, QString>> inserts;
    // The call carries only the address of the drop record, so position and path are copied out
    // while the call is running.
    PanelJournal::Instance().SetObserver([&](const PanelCall& call) {
        if (call.kind == PanelCall::Kind::DocProc && call.code == DOC_EDIT_INSERT_IMAGE) {
            const auto* info = reinterpret_cast<const CgDropInfo*>(call.value);
            inserts.emplace_back(info->x, info->y, DropPath(*info));
        }
    });
    // Coordinates are whole ints: no 16-bit packing limits them.
    EXPECT_TRUE(host.frame->PostInsertImageRequest(QStringLiteral("/m/a.png"), 70000, 50));
    // A path of 260 characters is refused at once with false. The single insert counted below
    // shows that no record followed for it.
    EXPECT_FALSE(host.frame->PostInsertImageRequest(QString(260, u'x'), 1, 1));
    // The events run while the observer is still installed, so that a request waiting in the queue
    // is caught too.
    QCoreApplication::processEvents();
    PanelJournal::Instance().SetObserver(nullptr);
    ASSERT_EQ(inserts.size(), 1u);
    // Kept to 16 bits, the x of 70000 would arrive as 70000 - 65536 = 4464.
    EXPECT_EQ(inserts[0], std::make_tuple(70000, 50, QStringLiteral("/m/a.png")));

    // The host gives this answer to the box, and OnMessageBox must hand it back unchanged.
    host.boxAnswer = IDYES;
    EXPECT_EQ(host.frame->OnMessageBox(QStringLiteral("caption"), QStringLiteral("text"), MB_YESNO), IDYES);
    ASSERT_FALSE(host.boxes.empty());
    // The last box is the one examined, because the frame may have shown others before it, such as
    // the one about the language table.
    EXPECT_EQ(host.boxes.back().caption, QStringLiteral("caption"));
    EXPECT_EQ(host.boxes.back().text, QStringLiteral("text"));
    EXPECT_EQ(host.boxes.back().type, static_cast<unsigned int>(MB_YESNO));
}

TEST_F(GlyphosFrameTest, AboutShowsVersionBuildAndTheCompanyLine)
{
    GlyphosRunFolder folder;
    GlyphosTestHost host(folder);
    glyphos::AboutTexts texts = glyphos::MakeAboutTexts(*host.frame, QStringLiteral("2.3.4.5"), QStringLiteral("10:900"));
    EXPECT_EQ(texts.version, QStringLiteral("2.3.4"));
    EXPECT_EQ(texts.build, QStringLiteral("900"));
    // While no company name is set, the owner line falls back to text 1037.
    EXPECT_EQ(texts.owner, host.frame->LoadStringW(1037));
    host.frame->m_strCompanyName = QStringLiteral("Station 7");
    // The texts are built anew on each call, so a company name set later shows only after calling
    // again.
    texts = glyphos::MakeAboutTexts(*host.frame, QStringLiteral("2.3.4.5"), QStringLiteral("10:900"));
    EXPECT_EQ(texts.owner, QStringLiteral("Station 7"));
}

}  // namespace
