// The edit view's presenter with a real page editor model and fake host, dialogs and canvas: the
// bus codes it carries out, the model's notifications it passes on, the file actions (no unsaved
// page lost), drops, default texts, deletion by record, and the drawn result of a resize.
#include "DrawdeckTestSupport.h"

#include "Figmora/CCgFillRectObject.h"
#include "Figmora/CCgTextObject.h"
#include "Typeplan/FakeTextLayer.h"

#include <AirvaneTest/TempDir.h>

#include <gtest/gtest.h>

#include <filesystem>

using drawdeck::DrawdeckPresenter;
using drawdeck::SaveAnswer;
using drawdeck_test::FakeCanvas;
using drawdeck_test::FakeDialogs;
using drawdeck_test::FakeHost;
using drawdeck_test::FakeModelView;
using figmora::CPoint;

namespace {

// Runs each test against a real model built in SetUp, with fakes for everything around the
// presenter. The fakes are declared before the presenter because members are destroyed in reverse
// order, so they outlive it.
struct Deck : ::testing::Test {
    FakeHost host;
    FakeDialogs dialogs;
    FakeCanvas canvas;
    FakeModelView view;
    DrawdeckPresenter deck{host, dialogs, canvas};
    airvane_test::TempDir dir;

    void SetUp() override { deck.CreateModel(&view, std::make_shared<typeplan::FakeTextLayer>()); }
    // Valid only after SetUp, since CreateModel is what gives the presenter its model.
    CCGEditManager& Model() { return *deck.Model(); }
    // An object made as a click with the tool does; the new object is selected.
    CCgObject* Make(int tool, CPoint at)
    {
        // The tool goes over the bus while the click goes straight to the model, so the canvas
        // plays no part. The tool falls back to 0 after the click, which is why it is set again
        // for each object.
        deck.DocProc(DOC_EDIT_SET_TOOL, tool);
        Model().OnLButtonDown(0, at);
        Model().OnLButtonUp(0, at);
        // Null when the click left nothing selected; callers that go on to use the object assert
        // on this first.
        return Model().GetSelection().empty() ? nullptr : Model().GetSelection().front();
    }
    QString Path(const std::string& name) const { return QString::fromStdString((dir / name).string()); }
    bool Exists(const std::string& name) const { return std::filesystem::exists(dir / name); }
};

// The bus carries a long, so records travel as their address. This needs a long as wide as a
// pointer, and the record must live until DocProc returns.
long Value(const void* p) { return reinterpret_cast<long>(p); }

// ---------------------------------------------------------------------------------------------
// The dispatcher

TEST_F(Deck, ModelSetUpFollowsTheHost)
{
    FakeHost wide;
    wide.pageWidth = 1920;
    wide.pageHeight = 1080;
    wide.company = QStringLiteral("Station");
    DrawdeckPresenter other(wide, dialogs, canvas);
    other.CreateModel(&view, std::make_shared<typeplan::FakeTextLayer>());
    EXPECT_EQ(other.Model()->GetScale(), 3);  // a 1080 page on a 1920 screen
    // The edit area stays in page pixels: the 31 pixel margin is added, but the size is not
    // divided by the scale of 3, so the right edge is 1951 and not 671.
    EXPECT_EQ(other.Model()->getValidEditArea(), (figmora::CRect{31, 31, 31 + 1920, 31 + 1080}));
    // The company line is the crawl's content, which the default texts then leave alone.
    other.DocProc(DOC_EDIT_SET_TOOL, 5);
    other.Model()->OnLButtonDown(0, {100, 100});
    ASSERT_EQ(other.Model()->GetSelection().size(), 1u);
    // The cast relies on tool 5 making a text object; the size check above guards the front()
    // call.
    EXPECT_EQ(static_cast<CCgTextObject*>(other.Model()->GetSelection().front())->m_strText, QStringLiteral("Station"));
}

struct DispatchCase {
    const char* name;
    int code;
    bool withObject;  // a page with one selected filled rectangle
    // The exact codes in the order sent; an extra, missing or swapped code fails the case.
    std::vector<int> sent;
    int repaints;
    int answer;
};

class Dispatch : public Deck, public ::testing::WithParamInterface<DispatchCase> {};

TEST_P(Dispatch, CodesReachTheModelAndTheBus)
{
    const DispatchCase& c = GetParam();
    if (c.withObject) {
        ASSERT_TRUE(Make(12, {100, 100}));
    }
    // Making the object has already sent codes of its own, so the record is emptied to leave only
    // what the tested code sends.
    host.sent.clear();
    // The canvas counter is not reset between steps, so the case compares the difference.
    const int repaints = canvas.repaints;
    EXPECT_EQ(deck.DocProc(c.code, 0), c.answer);  // a null value where the code takes a record
    EXPECT_EQ(host.Codes(), c.sent);
    EXPECT_EQ(canvas.repaints - repaints, c.repaints);
    // None of these codes may show a message, including those given a null record and Save As on
    // an empty page.
    EXPECT_TRUE(host.notices.empty());
}

// Cases without an object start from an untouched page, so New and Closing have nothing to ask
// about. The two preview rows differ by one update, sent for the single object on the page. The
// names become test names, so they must be unique and made of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Table, Dispatch,
    ::testing::Values(
        DispatchCase{"ScreenFormat", DOC_EDIT_SCREEN_FORMAT, false, {DOC_PREVIEW_SCREEN_FORMAT}, 1, 0},
        DispatchCase{"Ignored6253", 6253, true, {}, 0, 0},
        DispatchCase{"Ignored6259", 6259, true, {}, 0, 0},
        DispatchCase{"OtherRange", 4243, true, {}, 0, 0},
        DispatchCase{"SelectNull", DOC_EDIT_SELECT_OBJECT, true, {}, 0, 0},
        DispatchCase{"DeleteNull", DOC_EDIT_DELETE_OBJECT, true, {}, 0, 0},
        DispatchCase{"PropertyNull", DOC_EDIT_SET_PROPERTY, true, {}, 0, 0},
        DispatchCase{"DropNull", DOC_EDIT_DROP_FILE, true, {}, 0, 0},
        DispatchCase{"InsertNull", DOC_EDIT_INSERT_IMAGE, true, {}, 0, 0},
        DispatchCase{"SaveUnedited", DOC_EDIT_SAVE, false, {}, 0, 0},
        DispatchCase{"SaveAsEmptyPage", DOC_EDIT_SAVE_AS, false, {}, 0, 0},
        DispatchCase{"ClosingUnedited", DOC_EDIT_CLOSING, false, {}, 0, kEditCloseAllowed},
        // The model reports the emptied selection before the tree is cleared.
        DispatchCase{"NewUnedited", DOC_EDIT_NEW_FILE, false,
                     {DOC_ATTR_SHOW_OBJECT, DOC_FONT_SHOW_OBJECT, DOC_TREE_SELECT_NODE, DOC_TREE_CLEAR}, 0, 0},
        DispatchCase{"PreviewEmptyPage", DOC_EDIT_PREVIEW, false, {DOC_PREVIEW_BEGIN, DOC_PREVIEW_RESET}, 0, 0},
        DispatchCase{"PreviewOneObject", DOC_EDIT_PREVIEW, true,
                     {DOC_PREVIEW_BEGIN, DOC_PREVIEW_RESET, DOC_PREVIEW_UPDATE}, 0, 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Deck, DispatcherWithRecords)
{
    CCgObject* a = Make(12, {100, 100});
    CCgObject* b = Make(11, {200, 100});
    ASSERT_TRUE(a && b);
    EXPECT_EQ(Model().GetOperateType(), 0);
    // A tool that has not been used yet stays set. It is put back to 0 afterwards so that the
    // steps below do not run with a drawing tool active.
    deck.DocProc(DOC_EDIT_SET_TOOL, 10);
    EXPECT_EQ(Model().GetOperateType(), 10);
    deck.DocProc(DOC_EDIT_SET_TOOL, 0);

    // Selection by record, then a property for the selection.
    CgObjInfo info;
    // Kind and id must both match the object; DeleteByRecordDeletesTheNamedObject shows that a
    // right id with another kind finds nothing.
    info.kind = 12;
    info.globalId = a->GetGlobalID();
    host.sent.clear();
    deck.DocProc(DOC_EDIT_SELECT_OBJECT, Value(&info));
    EXPECT_EQ(Model().GetSelection(), (std::vector<CCgObject*>{a}));
    // Selecting an existing object tells the tree to select its node, where a newly made object
    // adds one.
    EXPECT_EQ(host.Codes(), (std::vector<int>{DOC_ATTR_SHOW_OBJECT, DOC_FONT_SHOW_OBJECT, DOC_TREE_SELECT_NODE}));
    // Property 22 moves the selection horizontally; the record names no object, so the selection
    // made just before decides which one changes.
    const ObjAttrCom_s x{22, 300};
    deck.DocProc(DOC_EDIT_SET_PROPERTY, Value(&x));
    // Typed in page pixels: the model keeps them past the view's page margin.
    EXPECT_EQ(a->GetPosition().x, 300 + Model().PageOffset().x);
    // The unselected object keeps its place, so the property went to the selection and not to the
    // whole page.
    EXPECT_EQ(b->GetPosition().x, 200);

    // The preview toggles: a second press stops it with one reset.
    deck.DocProc(DOC_EDIT_PREVIEW, 0);
    EXPECT_TRUE(deck.IsPreviewing());
    host.sent.clear();
    deck.DocProc(DOC_EDIT_PREVIEW, 0);
    EXPECT_EQ(host.Codes(), (std::vector<int>{DOC_PREVIEW_RESET}));
    EXPECT_FALSE(deck.IsPreviewing());

    // A picture inserted at a document point, as the frame answers a drop.
    QImage picture(8, 8, QImage::Format_ARGB32);
    // A QImage built from a size holds uninitialised pixels, so it is filled before it is saved.
    picture.fill(Qt::green);
    ASSERT_TRUE(picture.save(Path("p.png")));
    CgDropInfo drop;
    // This code takes document points, unlike DOC_EDIT_DROP_FILE, whose record holds screen points
    // that the presenter converts.
    drop.x = 90;
    drop.y = 60;
    const QString path = Path("p.png");
    std::copy(path.utf16(), path.utf16() + path.size(), drop.path);
    host.sent.clear();
    deck.DocProc(DOC_EDIT_INSERT_IMAGE, Value(&drop));
    ASSERT_EQ(Model().GetSelection().size(), 1u);
    // The point arrives unchanged: 90,60 in the record is the picture's position, and the new
    // picture replaces the earlier selection.
    EXPECT_EQ(Model().GetSelection().front()->GetPosition(), (CPoint{90, 60}));
    EXPECT_EQ(host.Codes(), (std::vector<int>{DOC_ATTR_SHOW_OBJECT, DOC_FONT_SHOW_OBJECT, DOC_TREE_ADD_NODE}));
}

// With an object on the page a second press sends a lone reset. Here the second press begins
// again, so the first did not leave the toggle on.
TEST_F(Deck, PreviewOnAnEmptyPageNeverStops)
{
    for (int i = 0; i < 2; ++i) {
        host.sent.clear();
        deck.DocProc(DOC_EDIT_PREVIEW, 0);
        EXPECT_EQ(host.Codes(), (std::vector<int>{DOC_PREVIEW_BEGIN, DOC_PREVIEW_RESET})) << i;
    }
}

// ---------------------------------------------------------------------------------------------
// Callbacks

TEST_F(Deck, NewObjectsAddNodesAndSelectionsSelectThem)
{
    std::vector<std::pair<int, std::uint32_t>> tree;
    // The ids are read while the send is still running, because the record behind the value need
    // not outlive the call. Other codes are skipped since their value may not be an object record.
    host.onSend = [&](int code, long value) {
        if (code == DOC_TREE_ADD_NODE || code == DOC_TREE_SELECT_NODE)
            tree.emplace_back(code, reinterpret_cast<const CgObjInfo*>(value)->globalId);
    };
    CCgObject* a = Make(12, {50, 50});
    CCgObject* b = Make(12, {200, 50});
    // The point 55,55 lies just inside the object placed at 50,50 and well away from the one at
    // 200,50. The tool is back at 0, so the press selects instead of drawing.
    Model().OnLButtonDown(0, {55, 55});
    // Making an object adds its node without also sending a select; only the later press on an
    // existing object does that.
    EXPECT_EQ(tree, (std::vector<std::pair<int, std::uint32_t>>{{DOC_TREE_ADD_NODE, a->GetGlobalID()},
                                                                {DOC_TREE_ADD_NODE, b->GetGlobalID()},
                                                                {DOC_TREE_SELECT_NODE, a->GetGlobalID()}}));
}

// ---------------------------------------------------------------------------------------------
// Deletion

TEST_F(Deck, DeleteByRecordDeletesTheNamedObject)
{
    CCgObject* a = Make(12, {50, 50});
    CCgObject* b = Make(11, {200, 50});
    ASSERT_EQ(Model().GetSelection(), (std::vector<CCgObject*>{b}));
    // Taken now because the object is gone after the delete, while the removal record is still
    // compared with its id.
    const std::uint32_t idA = a->GetGlobalID();

    // A record of another kind names nothing.
    CgObjInfo wrong;
    // Kind 11 belongs to the second object and the id to the first, so no object matches both.
    wrong.kind = 11;
    wrong.globalId = idA;
    host.sent.clear();
    deck.DocProc(DOC_EDIT_DELETE_OBJECT, Value(&wrong));
    EXPECT_EQ(Model().GetLayerList().size(), 2u);
    EXPECT_TRUE(host.sent.empty());

    std::vector<std::pair<int, std::uint32_t>> removed;
    // Installed after the rejected record, so the list holds removals from the real deletes only.
    // Kind and id are copied out during the send.
    host.onSend = [&](int code, long value) {
        if (code == DOC_TREE_REMOVE_NODE)
            removed.emplace_back(reinterpret_cast<const CgObjInfo*>(value)->kind,
                                 reinterpret_cast<const CgObjInfo*>(value)->globalId);
    };
    CgObjInfo named;
    named.kind = 12;
    named.globalId = idA;
    deck.DocProc(DOC_EDIT_DELETE_OBJECT, Value(&named));
    ASSERT_EQ(Model().GetLayerList().size(), 1u);
    EXPECT_EQ(Model().GetLayerList().front().globalId, b->GetGlobalID());
    // The delete goes by the record although another object is selected, and it must not disturb
    // that selection.
    EXPECT_EQ(Model().GetSelection(), (std::vector<CCgObject*>{b}));  // the designer's selection stays
    EXPECT_EQ(removed, (std::vector<std::pair<int, std::uint32_t>>{{12, idA}}));

    // The context menu's delete takes the selected one.
    removed.clear();
    const std::uint32_t idB = b->GetGlobalID();
    // This route carries no record, so the object to delete comes from the selection that the
    // previous step left in place.
    deck.OnMenuCommand(drawdeck::kMenuDelete);
    EXPECT_TRUE(Model().GetLayerList().empty());
    EXPECT_EQ(removed, (std::vector<std::pair<int, std::uint32_t>>{{11, idB}}));
}

// ---------------------------------------------------------------------------------------------
// File actions

enum class Action { Invalid = 0, Open, OpenDialog, Save, SaveAs, New, Close };
// Cancel leaves both dialog paths unset. Fresh gives new.cg for saving and b.cg for opening,
// Broken gives a save path in a folder that does not exist, and Current offers the open file
// again.
enum class Chosen { Cancel, Fresh, Broken, Current };

struct FileCase {
    const char* name;
    bool hasCurrent;  // the page came from a.cg
    bool edited;
    Action action;
    SaveAnswer answer;
    Chosen dialog;  // what the save (or open) dialog gives
    bool breakCurrent;  // a.cg's folder goes away: saving there fails
    // Expected:
    std::vector<std::string> written;  // files present afterwards that were not before
    const char* current;               // "", "a.cg" or "b.cg"
    // Judged by the number of objects on the page, so the setup has to give the kept and the
    // replaced page different counts.
    bool pageKept;
    const char* notice;  // "" or "caption|text"
    int close;           // for Close
};

class FileFlow : public Deck, public ::testing::WithParamInterface<FileCase> {};

// Builds the page and its file state, runs one action with scripted answers, then checks files,
// current file, page, notice and close answer. Files that an action may write are absent
// beforehand, so finding one afterwards proves the write.
TEST_P(FileFlow, NoPageIsLost)
{
    const FileCase& c = GetParam();
    // a.cg has a folder of its own so that breakCurrent can remove it without touching b.cg or the
    // place where new.cg goes.
    const QString folder = Path("cur");
    std::filesystem::create_directories(dir / "cur");
    const QString a = folder + QStringLiteral("/a.cg");
    // b.cg: a package to open, and the name the dialogs give.
    {
        FakeModelView v;
        CCGEditManager other;
        // Same margin and page size as the fixture's host, so the package fits the page that opens
        // it. It holds one object.
        other.Init(&v, std::make_shared<typeplan::FakeTextLayer>(), {31, 31}, 720, 576);
        other.SetOperateType(11);
        other.CreateCgObject({40, 40});
        ASSERT_TRUE(other.SaveToCgFile(Path("b.cg")));
    }
    Make(12, {100, 100});
    if (c.hasCurrent) {
        // Saving through the model writes the file but does not make it the presenter's current
        // file; opening it does.
        ASSERT_TRUE(Model().SaveToCgFile(a));
        deck.Open(a);
        ASSERT_EQ(deck.CurrentFile(), a);
        // The page stays loaded and the file stays current; only the copy on disk goes, so a later
        // cur/a.cg must come from the tested action.
        std::filesystem::remove(dir / "cur" / "a.cg");
    }
    if (c.edited) {
        // A second object marks the page as edited and brings it to two objects.
        Make(12, {150, 100});
    } else if (!c.hasCurrent) {
        // The object made above already counts as an edit. Saving through the model clears that
        // while leaving the presenter without a current file.
        ASSERT_TRUE(Model().SaveToCgFile(Path("unedited.cg")));
    }
    if (c.breakCurrent)
        std::filesystem::remove_all(dir / "cur");
    // Counted after all setup: two objects on an edited page, one on an unedited one.
    const std::size_t objects = Model().GetLayerList().size();
    dialogs.answer = c.answer;
    switch (c.dialog) {
    case Chosen::Cancel: break;
    case Chosen::Fresh: dialogs.savePath = Path("new.cg"); dialogs.openPath = Path("b.cg"); break;
    case Chosen::Broken: dialogs.savePath = Path("missing/x.cg"); break;
    case Chosen::Current: dialogs.openPath = a; break;
    }
    // Drops notices from the setup, so that the check below sees the action's own.
    host.notices.clear();
    int closeAnswer = -1;
    switch (c.action) {
    // When the path is a temporary string, it lives until the end of the full expression, so the
    // pointer is good throughout the DocProc call. With a current file this asks for that same
    // file again.
    case Action::Open: deck.DocProc(DOC_EDIT_OPEN_FILE, Value((c.hasCurrent ? a : Path("b.cg")).utf16())); break;
    // A null value carries no path, so the presenter asks the open dialog for one.
    case Action::OpenDialog: deck.DocProc(DOC_EDIT_OPEN_FILE, 0); break;
    case Action::Save: deck.DocProc(DOC_EDIT_SAVE, 0); break;
    case Action::SaveAs: deck.DocProc(DOC_EDIT_SAVE_AS, 0); break;
    case Action::New: deck.DocProc(DOC_EDIT_NEW_FILE, 0); break;
    case Action::Close: closeAnswer = deck.DocProc(DOC_EDIT_CLOSING, 0); break;
    default: FAIL();
    }
    std::vector<std::string> written;
    // The order here fixes the order of the names in a case's written list.
    for (const char* name : {"cur/a.cg", "new.cg"})
        if (Exists(name))
            written.push_back(name);
    EXPECT_EQ(written, c.written);
    // Turns the short names of the table into full paths; an empty name means that no file is
    // current.
    const QString expectedCurrent = std::string(c.current) == "a.cg" ? a
                                  : std::string(c.current) == "new.cg" ? Path("new.cg")
                                  : std::string(c.current) == "b.cg"   ? Path("b.cg")
                                                                       : QString();
    EXPECT_EQ(deck.CurrentFile(), expectedCurrent);
    if (c.pageKept) {
        EXPECT_EQ(Model().GetLayerList().size(), objects);
    } else {
        // OpenNo goes from two objects to the one in b.cg, and NewNo from two to none.
        EXPECT_NE(Model().GetLayerList().size(), objects);
    }
    if (*c.notice) {
        // Exactly one notice, so a save that fails at the current file and again at the dialog's
        // path is reported once.
        EXPECT_EQ(host.notices, (std::vector<std::string>{c.notice}));
    } else {
        EXPECT_TRUE(host.notices.empty());
    }
    if (c.action == Action::Close) {
        EXPECT_EQ(closeAnswer, c.close);
    }
}

// In SaveFailsThenDialog the folder of a.cg is gone, so the save falls through to the dialog
// without a notice and new.cg becomes current. In NewYesFailed the dialog's path fails as well:
// one notice appears, a.cg stays current and the page is kept. A Yes whose save is cancelled or
// fails also stops New, Open and Close.
INSTANTIATE_TEST_SUITE_P(
    Table, FileFlow,
    ::testing::Values(
        FileCase{"SameFileTwice", true, true, Action::Open, SaveAnswer::Yes, Chosen::Cancel, false, {}, "a.cg", true, "T31003|T31005", 0},
        FileCase{"SameFileFromTheDialog", true, false, Action::OpenDialog, SaveAnswer::No, Chosen::Current, false, {}, "a.cg", true, "T31003|T31005", 0},
        FileCase{"SaveUnedited", false, false, Action::Save, SaveAnswer::No, Chosen::Fresh, false, {}, "", true, "", 0},
        FileCase{"SaveWritesCurrent", true, true, Action::Save, SaveAnswer::No, Chosen::Fresh, false, {"cur/a.cg"}, "a.cg", true, "", 0},
        FileCase{"SaveFailsThenDialog", true, true, Action::Save, SaveAnswer::No, Chosen::Fresh, true, {"new.cg"}, "new.cg", true, "", 0},
        FileCase{"SaveDialogFails", false, true, Action::Save, SaveAnswer::No, Chosen::Broken, false, {}, "", true, "T31006|T31007", 0},
        FileCase{"SaveAsKeepsCurrent", true, true, Action::SaveAs, SaveAnswer::No, Chosen::Fresh, false, {"new.cg"}, "a.cg", true, "", 0},
        FileCase{"SaveAsFailureShown", false, true, Action::SaveAs, SaveAnswer::No, Chosen::Broken, false, {}, "", true, "T31006|T31007", 0},
        FileCase{"NewNo", true, true, Action::New, SaveAnswer::No, Chosen::Cancel, false, {}, "", false, "", 0},
        FileCase{"NewYesSaves", false, true, Action::New, SaveAnswer::Yes, Chosen::Fresh, false, {"new.cg"}, "", false, "", 0},
        FileCase{"NewYesCancelled", false, true, Action::New, SaveAnswer::Yes, Chosen::Cancel, false, {}, "", true, "", 0},
        FileCase{"NewYesFailed", true, true, Action::New, SaveAnswer::Yes, Chosen::Broken, true, {}, "a.cg", true, "T31006|T31007", 0},
        FileCase{"OpenYesCancelled", false, true, Action::Open, SaveAnswer::Yes, Chosen::Cancel, false, {}, "", true, "", 0},
        FileCase{"OpenYesFailed", true, true, Action::OpenDialog, SaveAnswer::Yes, Chosen::Broken, true, {}, "a.cg", true, "T31006|T31007", 0},
        FileCase{"OpenNo", false, true, Action::Open, SaveAnswer::No, Chosen::Cancel, false, {}, "b.cg", false, "", 0},
        FileCase{"CloseCancel", false, true, Action::Close, SaveAnswer::Cancel, Chosen::Fresh, false, {}, "", true, "", kEditCloseRefused},
        FileCase{"CloseNo", false, true, Action::Close, SaveAnswer::No, Chosen::Fresh, false, {}, "", true, "", kEditCloseAllowed},
        FileCase{"CloseYesCancelled", false, true, Action::Close, SaveAnswer::Yes, Chosen::Cancel, false, {}, "", true, "", kEditCloseRefused},
        FileCase{"CloseYesFailed", true, true, Action::Close, SaveAnswer::Yes, Chosen::Broken, true, {}, "a.cg", true, "T31006|T31007", kEditCloseRefused},
        FileCase{"CloseYesSaved", true, true, Action::Close, SaveAnswer::Yes, Chosen::Cancel, false, {"cur/a.cg"}, "a.cg", true, "", kEditCloseAllowed}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Deck, SaveAfterSaveAsWritesTheOldFile)
{
    Make(12, {100, 100});
    const QString a = Path("a.cg");
    dialogs.savePath = a;
    // There is no current file yet, so this save asks for a path, and the chosen file becomes
    // current.
    deck.Save();
    ASSERT_EQ(deck.CurrentFile(), a);
    dialogs.savePath = Path("b.cg");
    Make(12, {150, 100});
    deck.SaveAs();
    ASSERT_TRUE(Exists("b.cg"));
    // Removed so that its return proves that the last save wrote here and not to b.cg.
    std::filesystem::remove(dir / "a.cg");
    // Save does nothing on an unedited page, so another object is needed before the last call.
    Make(12, {200, 100});
    deck.Save();
    EXPECT_TRUE(Exists("a.cg"));
    EXPECT_EQ(deck.CurrentFile(), a);
    // The dialogs open in the caption folder's Cg; Save As has no initial folder.
    EXPECT_EQ(dialogs.asked, (std::vector<std::string>{"save /captions/Cg", "save "}));
}

TEST_F(Deck, ClosingQuestionOffersCancel)
{
    Make(12, {100, 100});
    dialogs.answer = SaveAnswer::Cancel;
    deck.DocProc(DOC_EDIT_CLOSING, 0);
    // The cancelled close left the page edited, so New asks as well. Its question comes without a
    // Cancel button.
    deck.DocProc(DOC_EDIT_NEW_FILE, 0);
    EXPECT_EQ(dialogs.asked, (std::vector<std::string>{"T31003|T31004 +cancel", "T31003|T31004"}));
}

// ---------------------------------------------------------------------------------------------
// Drops

struct DropCase {
    const char* name;
    int x, y;  // client point
    int kind;
    // Empty when the drop is refused or its kind is not handled. Kind 3 asks the frame to insert a
    // picture at a point, kind 0 to open a package.
    std::vector<std::string> requests;
};

class Drops : public Deck, public ::testing::WithParamInterface<DropCase> {};

// The client area is 400 by 300. A drop at x 390 is ten from the right edge and accepted; x 397, y
// 296 and x 0 are too close to an edge and request nothing.
TEST_P(Drops, OnlyWellInsideTheView)
{
    const DropCase& c = GetParam();
    CgDropInfo drop;
    // The record holds screen points, so the canvas origin is added here and taken off again by
    // the presenter: 1000 + 390 maps back to 390.
    drop.x = canvas.origin.x() + c.x;
    drop.y = canvas.origin.y() + c.y;
    drop.kind = c.kind;
    std::copy_n(u"/m/p.png", 8, drop.path);
    deck.DocProc(DOC_EDIT_DROP_FILE, Value(&drop));
    EXPECT_EQ(host.requests, c.requests);
    // The frame gets the focus once per drop, even when the drop is refused.
    EXPECT_EQ(host.focusFrame, 1);
}

// The view shows a 720 x 576 page at n = 1 on a 1920 screen: client and document points agree.
INSTANTIATE_TEST_SUITE_P(
    Table, Drops,
    ::testing::Values(DropCase{"PictureTenInside", 390, 150, 3, {"insert /m/p.png 390,150"}},
                      DropCase{"PictureThreeInside", 397, 150, 3, {}},
                      DropCase{"PictureNearBottom", 200, 296, 3, {}},
                      DropCase{"LeftColumn", 0, 150, 3, {}},
                      DropCase{"Package", 390, 150, 0, {"open /m/p.png"}},
                      DropCase{"OtherKind", 390, 150, 5, {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Deck, DropsArePagePointsAtTheViewDivisor)
{
    FakeHost wide;
    wide.pageWidth = 1920;
    wide.pageHeight = 1080;
    DrawdeckPresenter other(wide, dialogs, canvas);
    other.CreateModel(&view, std::make_shared<typeplan::FakeTextLayer>());
    CgDropInfo drop;
    drop.x = canvas.origin.x() + 100;
    drop.y = canvas.origin.y() + 50;
    drop.kind = 3;
    std::copy_n(u"p.tga", 5, drop.path);
    other.DocProc(DOC_EDIT_DROP_FILE, Value(&drop));
    // The view draws this page at a third of its size, so client point 100,50 is multiplied by 3
    // to give page point 300,150.
    EXPECT_EQ(wide.requests, (std::vector<std::string>{"insert p.tga 300,150"}));
}

// ---------------------------------------------------------------------------------------------
// Default texts

struct DefaultCase {
    int kind;
    unsigned int language;
    bool companyEmpty;
    const char* content;  // "" when left
    const char* face;     // "" when left
};

class Defaults : public ::testing::TestWithParam<DefaultCase> {};

TEST_P(Defaults, ByKindLanguageAndCompanyLine)
{
    const DefaultCase& c = GetParam();
    FakeHost host;
    const drawdeck::TextDefaults d = drawdeck::DefaultsForNewText(c.kind, c.language, c.companyEmpty, host);
    // An unset value and an empty string compare alike here, so an empty entry in the table means
    // that no default text is applied.
    EXPECT_EQ(d.content.value_or(QString()), QString::fromUtf8(c.content));
    EXPECT_EQ(d.face.value_or(QString()), QString::fromUtf8(c.face));
}

// Content and face are decided apart: kind 6 in language 2 with a company line keeps its content
// but still takes a face. Kind 3 gets Arial in all three languages, and kind 12 gets neither.
INSTANTIATE_TEST_SUITE_P(Table, Defaults,
                         ::testing::Values(DefaultCase{1, 1, true, "T31001", ""},
                                           DefaultCase{1, 2, true, "T31001", "微軟正黑體"},
                                           DefaultCase{2, 3, false, "T31016", "Verdana"},
                                           DefaultCase{3, 1, true, "", "Arial"},
                                           DefaultCase{3, 2, true, "", "Arial"},
                                           DefaultCase{3, 3, true, "", "Arial"},
                                           DefaultCase{5, 1, true, "T31002", ""},
                                           DefaultCase{6, 3, true, "T31002", "Verdana"},
                                           DefaultCase{5, 1, false, "", ""},
                                           DefaultCase{6, 2, false, "", "微軟正黑體"},
                                           DefaultCase{12, 1, true, "", ""}));

TEST_F(Deck, NewTextsTakeTheDefaults)
{
    // Set after the model was created, so the language has to be read when the text is made.
    host.language = 3;
    CCgObject* text = Make(1, {100, 100});
    ASSERT_NE(text, nullptr);
    auto& t = static_cast<CCgTextObject&>(*text);
    EXPECT_EQ(t.m_strText, QStringLiteral("T31001"));
    EXPECT_EQ(t.m_logFont.FaceName(), QStringLiteral("Verdana"));
}

// ---------------------------------------------------------------------------------------------
// The drawn result: the filled-rectangle tool, then a drag of its corner handle, grows it on the
// composed view and shrinking leaves nothing of the larger size behind.

TEST_F(Deck, FilledRectangleDraggedToSize)
{
    auto* fill = static_cast<CCgFillRectObject*>(Make(12, {100, 100}));
    ASSERT_NE(fill, nullptr);
    // At 100,100 a size of 40 by 30 puts the bottom-right handle at 140,130, where the drag below
    // starts.
    fill->SetWidth(40);
    fill->SetHeight(30);
    // Alpha is the top byte and red the lowest, the reverse of QRgb's red and blue order.
    fill->m_clrFill = 0xFF0000FFu;  // opaque red
    fill->m_clrChecker = fill->m_clrFill;
    Model().OnPaint();
    ASSERT_NE(view.last, nullptr);
    const QRgb red = qRgb(255, 0, 0);
    // 120,115 is the middle of the 40 by 30 rectangle. 170,150 lies outside it but inside the 80
    // by 60 one, so it shows both the growth and the clean-up.
    EXPECT_EQ(view.last->pixel(120, 115), red);
    EXPECT_NE(view.last->pixel(170, 150), red);

    Model().OnMouseMove(0, {140, 130});  // over the bottom-right handle
    Model().OnLButtonDown(0, {140, 130});
    Model().OnMouseMove(1, {180, 160});
    // The corner follows the pointer while the top-left stays put: 180 - 100 is 80 and 160 - 100
    // is 60.
    EXPECT_EQ(fill->m_nWidth, 80);
    EXPECT_EQ(fill->m_nHeight, 60);
    EXPECT_EQ(view.last->pixel(170, 150), red);
    // Now 30 by 20: 120,115 is still covered, while 170,150 is uncovered again.
    Model().OnMouseMove(1, {130, 120});
    Model().OnLButtonUp(0, {130, 120});
    EXPECT_EQ(view.last->pixel(120, 115), red);
    const QRgb gone = view.last->pixel(170, 150);
    EXPECT_NE(gone, red);
    // A further paint must give the same pixel; a difference would mean that the drag had left
    // something behind.
    Model().OnPaint();
    EXPECT_EQ(view.last->pixel(170, 150), gone);
}

}  // namespace
