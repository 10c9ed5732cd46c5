// The page editor model without a window: coordinates and the composed view, mouse sequences,
// creation, stacking, deletion, selection by id, files and the edited flag.
#include "Figmora/CCGEditManager.h"
#include "Figmora/CCgAnimation.h"

#include "Figmora/CCgFillEllipseObject.h"
#include "Figmora/CCgFillRectObject.h"
#include "Figmora/CCgRectObject.h"
#include "Figmora/CCgStaticTextObject.h"
#include "Figmora/CCgTextCrawlObject.h"
#include "Figmora/CCgTextObjectEx.h"
#include "Typeplan/FakeTextLayer.h"

#include <AirvaneTest/TempDir.h>
#include <PlatformOs/FileTime.h>

#include <QImage>

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <string>
#include <tuple>
#include <vector>

using figmora::CPoint;
using figmora::CRect;

namespace {

// Stands in for the window the model draws into. Each composed picture is counted and kept, and
// caret calls are logged by name without their arguments, so a test can check how often and in
// what order the model reaches the view, but not where the caret went.
class FakeView final : public ICgEditView {
public:
    // The counter separates one redraw per step from several. Assigning a QImage shares its pixels
    // until one side changes them, so tests that compare two compositions take copy() of the
    // first.
    void ShowComposedView(const QImage& view) override { ++shows; last = view; }
    CPoint ClientSize() const override { return client; }
    int ScreenWidth() const override { return screen; }
    void CreateCaret(int, int) override { calls.push_back("create"); }
    void SetCaretPos(CPoint) override { calls.push_back("pos"); }
    void ShowCaret() override { calls.push_back("show"); }
    void HideCaret() override { calls.push_back("hide"); }
    void SetCursor(Qt::CursorShape shape) override { cursor = shape; }
    // Hands back whatever the test put in picked. That is nullopt by default, which the model sees
    // as a cancelled dialog, so a test of a chosen file must set picked before creating the
    // object.
    std::optional<QString> PickPictureFile(const QString& ext, const QString& filter) override
    {
        lastExtension = ext;
        lastFilter = filter;
        return picked;
    }
    // The composed picture has exactly this size; the view test expects 400 x 300 back.
    CPoint client{400, 300};
    // Read together with the page size when Init chooses the view divisor, so a test that wants
    // another divisor must set it before Init.
    int screen = 1920;
    int shows = 0;
    QImage last;
    std::vector<std::string> calls;
    Qt::CursorShape cursor = Qt::ArrowCursor;
    std::optional<QString> picked;
    QString lastExtension, lastFilter;
};

// Turns the model's reports into short strings, so a test can compare both the order and the
// number of reports in one go. The ids in the strings are global ids, as also found in the layer
// list.
class Recorder final : public EditObserver {
public:
    // Logs the new-object flag first and the id second: "select:1:1" is a newly created object
    // with id 1. Both isNew and common->info are dereferenced unchecked, so the model has to
    // supply them.
    void OnSelectObjChange(int* isNew, CommonAttrInfo* common, FontAttrInfo*) override
    {
        log.push_back("select:" + std::to_string(*isNew) + ":" + std::to_string(common->info->globalId));
    }
    void OnAllObjClear() override { log.push_back("clear"); }
    void OnObjAdd(CgObjInfo* info) override { log.push_back("add:" + std::to_string(info->globalId)); }
    void OnSelectPageChange(CgPageInfo*) override { log.push_back("page"); }
    void OnObjUpdate(CgObjInfo* info) override { log.push_back("update:" + std::to_string(info->globalId)); }
    // With model set, this calls back into the model in the middle of a deletion, to see whether
    // the selection can be changed while objects are being removed.
    void OnObjDelete(CgObjInfo* info) override
    {
        log.push_back("delete:" + std::to_string(info->globalId));
        if (model)
            selectDuringDelete = model->SelectObject(0, 12);
    }
    // Supplies the starting text and font face of a new text object. The face buffer leaves here
    // with 32 units and no terminator, so the receiver has to bound its own read.
    void OnTextObjContent(Edit_Obj_type, QString* content, char16_t* face) override
    {
        *content = QStringLiteral("default");
        for (int i = 0; i < 32; ++i)  // fills the whole buffer, terminator included
            face[i] = u'F';
    }
    std::vector<std::string> log;
    // Null until a test wants the re-entrant call in OnObjDelete; the other tests get plain
    // logging.
    CCGEditManager* model = nullptr;
    // Starts at -1, a value the tests do not expect from SelectObject, so that a refusal (0) can
    // be told from a deletion report that did not come.
    int selectDuringDelete = -1;
};

// Shared setup: one model with a fake view, a fake text layer and a recorder. Members are
// destroyed in reverse order, so the model goes before the view and the observer whose addresses
// it was given.
struct Editor : ::testing::Test {
    airvane_test::TempDir dir;
    FakeView view;
    Recorder observer;
    CCGEditManager model;
    void SetUp() override
    {
        // A 720 x 576 page on a 1920 screen is shown at n = 1.
        model.Init(&view, std::make_shared<typeplan::FakeTextLayer>(), {10, 20}, 720, 576);
        model.AddObserver(&observer);
    }
    // A filled rectangle at a view point, created as a click with the tool does.
    CCgObject* Shape(int tool, CPoint at)
    {
        model.SetOperateType(tool);
        model.OnLButtonDown(0, at);
        model.OnLButtonUp(0, at);
        return model.GetSelection().empty() ? nullptr : model.GetSelection().front();
    }
    // Reduces the layer list to ids from bottom to top, so a stacking change reads as a reordering
    // of numbers.
    std::vector<std::uint32_t> Layers() const
    {
        std::vector<std::uint32_t> ids;
        for (const LayeredItem& item : model.GetLayerList())
            ids.push_back(item.globalId);
        return ids;
    }
};

TEST(CCGEditManagerGeometry, PageFramesAndCoordinates)
{
    // At n = 2 the origin column 10 is document column 20 and the frame begins one before it, at
    // 19. The page ends at 20 + 720 = 740; the exclusive right edge 742 puts the last frame column
    // on 741, odd like 19, so a reduction to every second column keeps both lines. At n = 1 the
    // right edge is simply 10 + 720 + 1 = 731.
    EXPECT_EQ(figmora::PageFrameRect(2, {10, 20}, 720, 576), (CRect{19, 39, 742, 618}));
    EXPECT_EQ(figmora::PageFrameRect(1, {10, 20}, 720, 576), (CRect{9, 19, 731, 597}));
    // Every frame edge lies on the pixels the reduction keeps (column x n + c).
    for (int n = 2; n <= 4; ++n) {
        const int c = figmora::ReductionOffset(n);
        const CRect f = figmora::PageFrameRect(n, {31, 31}, 1920, 1080);
        EXPECT_EQ((f.left - c) % n, 0) << n;
        // Right and bottom are exclusive, so the last frame line is one less than the edge. If it
        // fell between kept pixels, the line would vanish from the reduced view.
        EXPECT_EQ((f.right - 1 - c) % n, 0) << n;
        EXPECT_EQ((f.bottom - 1 - c) % n, 0) << n;
    }
    struct Case { int width, height, screen, n; };
    // The divisor depends on page and screen together: the same 720 x 576 page gets 1 on a 1920
    // screen and 2 on a 1280 one. The four rows cover the divisors 1 to 4.
    for (const Case c : {Case{720, 576, 1920, 1}, Case{720, 576, 1280, 2}, Case{1920, 1080, 1920, 3}, Case{1920, 1080, 1280, 4}}) {
        FakeView view;
        view.screen = c.screen;
        CCGEditManager model;
        model.Init(&view, std::make_shared<typeplan::FakeTextLayer>(), {0, 0}, c.width, c.height);
        EXPECT_EQ(model.GetScale(), c.n);
        CPoint p{7, 11};
        model.ClientToDoc(p);
        // Going to document coordinates multiplies by the divisor: at n = 3, (7, 11) becomes (21,
        // 33). The way back divides, which is exact here because both numbers are multiples of n.
        EXPECT_EQ(p, (CPoint{7 * c.n, 11 * c.n}));
        model.DocToClient(p);
        EXPECT_EQ(p, (CPoint{7, 11}));
    }
    CCGEditManager unbound;  // before Init nothing converts
    CPoint p{5, 5};
    unbound.ClientToDoc(p);
    EXPECT_EQ(p, (CPoint{5, 5}));
}

TEST_F(Editor, ComposedViewOfAPageOfShapes)
{
    auto* fill = static_cast<CCgFillRectObject*>(Shape(12, {100, 100}));
    ASSERT_TRUE(fill);
    fill->SetWidth(40);
    fill->SetHeight(30);
    // Red sits in the low byte of this colour value, unlike QImage's ARGB order, which is why the
    // pixel below is compared with qRgb(255, 0, 0).
    fill->m_clrFill = 0xFF0000FFu;  // opaque red
    fill->m_clrChecker = fill->m_clrFill;
    model.SelectObject(0, 0);  // nothing of kind 0 with id 0 in the single-text list: selection stays
    model.OnPaint();
    const QImage& v = view.last;
    ASSERT_EQ(v.size(), QSize(400, 300));
    // The rectangle covers 100 to 140 across and 100 to 130 down, so this samples its centre, away
    // from edges and selection marks.
    EXPECT_EQ(v.pixel(120, 115), qRgb(255, 0, 0));          // inside the rectangle
    EXPECT_EQ(v.pixel(9, 100), qRgb(255, 255, 255));        // page frame, one pixel outside the page
    EXPECT_EQ(v.pixel(0, 0), qRgb(85, 85, 85));             // checkerboard fields
    // This point lies above the page, which starts at row 20, and the next two lie on it. The
    // alternation of the greys shows one checkerboard running under both, visible wherever the
    // page has nothing drawn.
    EXPECT_EQ(v.pixel(60, 10), qRgb(148, 148, 148));
    EXPECT_EQ(v.pixel(10, 60), qRgb(148, 148, 148));
    EXPECT_EQ(v.pixel(60, 60), qRgb(85, 85, 85));
}

// A drag step composes again only where the selected objects were and are; the picture must be
// the one a full redraw gives, for moves and resizes (shrinking leaves no trace), with texts whose
// boxes and outlines reach beyond them, at every view divisor.
TEST(CCGEditManagerDrag, StepsComposeWhatAFullRedrawComposes)
{
    // In this order the pairs give n = 1, 2, 3 and 4. A redraw region that is rounded wrongly to
    // view pixels would show up only at divisors above 1, so each one is run.
    for (const auto& [screen, pageW, pageH] : {std::tuple{1920, 720, 576}, std::tuple{1280, 720, 576},
                                               std::tuple{1920, 1920, 1080}, std::tuple{1280, 1920, 1080}}) {
        FakeView view;
        view.screen = screen;
        view.client = {500, 320};
        CCGEditManager model;
        model.Init(&view, std::make_shared<typeplan::FakeTextLayer>(), {31, 31}, pageW, pageH);
        const int n = model.GetScale();
        std::vector<CCgObject*> objects;
        // Mixes filled shapes with single-line and multi-line texts, because texts paint outside
        // their boxes and are the harder case for a partial redraw.
        const int tools[] = {12, 1, 11, 2, 12, 1};
        for (int i = 0; i < 6; ++i) {
            model.SetOperateType(tools[i]);
            // Multiplying by n puts the objects at the same view positions for each divisor:
            // number 4 is at view (340, 90) whether n is 1 or 4. It also makes positions divide by
            // n without remainder in at().
            CCgObject* o = model.CreateCgObject({(60 + 70 * i) * n, (60 + 30 * (i % 3)) * n});
            ASSERT_NE(o, nullptr);
            // At least 40 x 30 view pixels, so the points that at() yields, one pixel inside the
            // corner, hit the object at each divisor.
            o->SetWidth(std::max(o->m_nWidth, 40 * n));
            o->SetHeight(std::max(o->m_nHeight, 30 * n));
            if (auto* text = dynamic_cast<CCgTextObject*>(o))
                text->m_nEdgeWidth = 4;
            objects.push_back(o);
        }
        // With no creating tool active, the presses below select and drag instead of making more
        // objects.
        model.SetOperateType(0);
        // Gives a view point near an object's top-left corner. It reads the position at the time
        // of the call, so it still finds objects after a drag has moved them.
        auto at = [&](CCgObject* o, int dx = 1, int dy = 1) {
            const CPoint p = o->GetPosition();
            return CPoint{p.x / n + dx, p.y / n + dy};
        };
        model.OnLButtonDown(0, at(objects[0]));
        model.OnLButtonDown(CCGEditManager::kControlKey, at(objects[1]));
        model.OnLButtonDown(CCGEditManager::kControlKey, at(objects[3]));
        ASSERT_EQ(model.GetSelection().size(), 3u);
        CPoint mouse = at(objects[0]);
        // The second press, without control, is on a member of the group, so the three stay
        // selected and the drag starts from here. The redraw count is taken after it, to count the
        // moves alone.
        model.OnLButtonDown(0, mouse);
        const int before = view.shows;
        // The steps change direction, so old and new places overlap in different ways, and the
        // last one jumps 90 pixels left. The exact count further down also shows that each move
        // composes once and the release adds nothing.
        for (const CPoint step : {CPoint{7, 3}, CPoint{-2, 11}, CPoint{40, -5}, CPoint{-90, 20}}) {
            mouse = {mouse.x + step.x, mouse.y + step.y};
            model.OnMouseMove(1, mouse);
        }
        model.OnLButtonUp(0, mouse);
        ASSERT_EQ(view.shows, before + 4);
        // A copy with its own pixels, since OnPaint composes again and the comparison needs the
        // stepped picture as it was.
        const QImage stepped = view.last.copy();
        model.OnPaint();
        EXPECT_EQ(stepped, view.last) << "move, n = " << n;

        // Resize a filled rectangle by its bottom-right handle, growing and then shrinking it.
        model.OnLButtonDown(0, {495, 315});  // empty space keeps the selection
        // A right press selects this object alone. That matters because a resize needs its
        // handles, and the group from the move is still selected.
        model.OnRButtonDown(0, at(objects[4]));
        ASSERT_EQ(model.GetSelection(), (std::vector<CCgObject*>{objects[4]}));
        // Width and height are in document pixels, so they are divided by n to reach the
        // bottom-right handle in the view.
        const CPoint corner = at(objects[4], objects[4]->m_nWidth / n, objects[4]->m_nHeight / n);
        // The hover comes first: it puts the model into the handle state, and the press that
        // follows starts the resize from there.
        model.OnMouseMove(0, corner);
        ASSERT_EQ(model.GetDragState(), figmora::DRAG_HANDLE) << n;
        model.OnLButtonDown(0, corner);
        model.OnMouseMove(1, {corner.x + 30, corner.y + 20});
        // Both moves are measured from the corner that was pressed, so this one pulls the edge 45
        // view pixels left and 30 up from the previous step. The uncovered strip must be composed
        // again or the larger rectangle would leave a trace.
        model.OnMouseMove(1, {corner.x - 15, corner.y - 10});
        const QImage resized = view.last.copy();
        model.OnPaint();
        EXPECT_EQ(resized, view.last) << "resize, n = " << n;
    }
}

TEST_F(Editor, MouseSequences)
{
    CCgObject* a = Shape(12, {50, 50});
    CCgObject* b = Shape(11, {200, 50});
    ASSERT_TRUE(a && b);
    for (CCgObject* o : {a, b}) {
        o->SetWidth(40);
        o->SetHeight(40);
    }
    // The created state outlasts the button release; it gives way to another state only with later
    // mouse input.
    EXPECT_EQ(model.GetDragState(), figmora::DRAG_CREATED);
    EXPECT_EQ(model.GetNextId(), 2u);

    // Empty space keeps the selection; control-click adds; a click on a member keeps the group.
    model.OnLButtonDown(0, {350, 250});
    // The press also shows that a tool serves for one creation: it lands on free page, yet makes
    // no new object and leaves b selected.
    EXPECT_EQ(model.GetSelection(), (std::vector<CCgObject*>{b}));
    model.OnLButtonDown(CCGEditManager::kControlKey, {60, 60});
    // The selection keeps the order of clicking, not the stacking order: a lies below b but comes
    // second here.
    EXPECT_EQ(model.GetSelection(), (std::vector<CCgObject*>{b, a}));
    model.OnLButtonUp(0, {60, 60});
    model.OnLButtonDown(0, {60, 60});
    EXPECT_EQ(model.GetSelection().size(), 2u);
    EXPECT_EQ(model.GetDragState(), figmora::DRAG_MOVE);

    // A drag moves every unlocked selected object and leaves the locked one; one redraw per move.
    b->SetLocked(1);
    const int shows = view.shows;
    // The button flags are 0 here and the objects still follow, so the state set by the press
    // decides whether a move drags. The total from (60, 60) to (75, 70) is (15, 10), which takes a
    // from (50, 50) to (65, 60).
    model.OnMouseMove(0, {70, 65});
    model.OnMouseMove(0, {75, 70});
    EXPECT_EQ(view.shows, shows + 2);
    EXPECT_EQ(a->GetPosition(), (CPoint{65, 60}));
    EXPECT_EQ(b->GetPosition(), (CPoint{200, 50}));
    model.OnLButtonUp(0, {75, 70});
    EXPECT_EQ(model.GetDragState(), figmora::DRAG_NONE);
    b->SetLocked(0);

    // A right click on one of several leaves it alone selected.
    model.OnLButtonDown(CCGEditManager::kControlKey, {210, 60});
    model.OnLButtonUp(0, {210, 60});
    model.OnRButtonDown(0, {210, 60});
    EXPECT_EQ(model.GetSelection(), (std::vector<CCgObject*>{b}));

    // Over a handle the cursor changes; a press there resizes.
    model.OnMouseMove(0, {240, 90});  // bottom-right corner of b
    EXPECT_EQ(model.GetDragState(), figmora::DRAG_HANDLE);
    // Handle 5 is the bottom-right one: b starts at (200, 50) and is 40 x 40, so that corner is
    // (240, 90).
    EXPECT_EQ(view.cursor, CCgObject::GetHandleCursor(5));
    model.OnLButtonDown(0, {240, 90});
    model.OnMouseMove(0, {260, 100});
    // The pull from (240, 90) to (260, 100) adds 20 to the width and 10 to the height; the
    // opposite corner stays put.
    EXPECT_EQ(b->m_nWidth, 60);
    EXPECT_EQ(b->m_nHeight, 50);
    model.OnLButtonUp(0, {260, 100});

    // Mouse leave ends a drag without a report; an invisible object on top still catches a click.
    model.OnLButtonDown(0, {210, 60});
    model.OnMouseLeave();
    EXPECT_EQ(model.GetDragState(), figmora::DRAG_NONE);
    // Created last, so it lies above b. Its 10 x 10 box is inside b, and the click at (207, 57)
    // hits both; getting b instead would mean that hit testing skipped the invisible object.
    CCgObject* hidden = Shape(10, {205, 55});
    hidden->SetWidth(10);
    hidden->SetHeight(10);
    hidden->SetVisible(0);
    model.OnLButtonDown(0, {350, 250});
    model.OnLButtonDown(0, {207, 57});
    EXPECT_EQ(model.GetSelection(), (std::vector<CCgObject*>{hidden}));
}

TEST_F(Editor, CreationByTool)
{
    // These tool numbers make no object through CreateCgObject, and the caller gets null.
    for (int tool : {0, 4, 7}) {
        model.SetOperateType(tool);
        EXPECT_EQ(model.CreateCgObject({0, 0}), nullptr) << tool;
    }
    model.SetOperateType(8);
    EXPECT_EQ(model.CreateCgObject({0, 0}), nullptr);  // dialog cancelled
    EXPECT_EQ(view.lastExtension, QStringLiteral("logo"));
    EXPECT_EQ(view.lastFilter, QStringLiteral("Image Files (*.tga; *.png)|*.tga; *.png|All Files(*.*)|*.*||"));
    view.picked = QStringLiteral("/no/such/intro.png");
    // This tool also asks the view for a file. The path exists nowhere, so the failure comes from
    // loading and not from a cancelled dialog, and it leaves an error code to read.
    model.SetOperateType(9);
    EXPECT_EQ(model.CreateCgObject({0, 0}), nullptr);
    EXPECT_EQ(CCGEditManager::GetEditLastError(), 2);

    model.SetCompanyLine(QStringLiteral("Station"));
    model.SetOperateType(5);
    auto* crawl = model.CreateCgObject({10, 10});
    ASSERT_TRUE(crawl);
    EXPECT_EQ(crawl->GetRuntimeClass(), FIGMORA_RUNTIME_CLASS(CCgTextCrawlObject));
    auto* text = static_cast<CCgTextObject*>(crawl);
    // The text comes from Recorder::OnTextObjContent, so a new text object asks the observer for
    // its content during creation.
    EXPECT_EQ(text->GetWord(), QStringLiteral("default"));
    // A 32-unit name buffer has room for 31 characters and a terminator. Taking all 32 would leave
    // none.
    EXPECT_EQ(text->m_logFont.FaceName(), QString(31, u'F'));  // the observer's 32 units cut to 31
    EXPECT_TRUE(text->m_pBkObj);
    // Type entries are not indexed by tool number: tool 5 fills entry 3, and the filled rectangles
    // of tool 12 are in entry 10.
    EXPECT_EQ(model.GetTypeEntry(3).objects.size(), 1u);
    EXPECT_EQ(model.IsEdited(), 1);
}

TEST_F(Editor, LayerMovesDeletionAndSelectionById)
{
    CCgObject* a = Shape(12, {10, 10});
    CCgObject* b = Shape(12, {60, 10});
    CCgObject* c = Shape(12, {110, 10});
    ASSERT_TRUE(a && b && c);
    EXPECT_EQ(Layers(), (std::vector<std::uint32_t>{0, 1, 2}));
    // The arguments are id and kind. Each layer move below acts on this selected object, id 1.
    EXPECT_EQ(model.SelectObject(1, 12), 1);
    model.MoveUpSelectedObject();
    EXPECT_EQ(Layers(), (std::vector<std::uint32_t>{0, 2, 1}));
    model.MoveUpSelectedObject();  // already on top
    EXPECT_EQ(Layers(), (std::vector<std::uint32_t>{0, 2, 1}));
    // Bottom and top carry the object past all others while keeping their order: {0, 2, 1} becomes
    // {1, 0, 2}. Up and down swap it with one neighbour.
    model.MoveBottomSelectedObject();
    EXPECT_EQ(Layers(), (std::vector<std::uint32_t>{1, 0, 2}));
    model.MoveDownSelectedObject();  // already at the bottom
    EXPECT_EQ(Layers(), (std::vector<std::uint32_t>{1, 0, 2}));
    model.MoveTopSelectedObject();
    EXPECT_EQ(Layers(), (std::vector<std::uint32_t>{0, 2, 1}));
    model.MoveDownSelectedObject();
    EXPECT_EQ(Layers(), (std::vector<std::uint32_t>{0, 1, 2}));

    // Kind 4 searches the crawl list, kind 7 the empty roll-screen list: nothing changes.
    observer.log.clear();
    // The result is 1 even though no object matched, so 1 does not mean that something was found;
    // 0 is the refusal seen during a deletion.
    EXPECT_EQ(model.SelectObject(2, 4), 1);
    EXPECT_EQ(model.SelectObject(2, 7), 1);
    EXPECT_EQ(model.SelectObject(1, 12), 1);  // already the only one: no report
    EXPECT_TRUE(observer.log.empty());

    // The first of three selected goes; the others stay on the page, unselected.
    model.OnLButtonDown(CCGEditManager::kControlKey, {20, 20});
    model.OnLButtonDown(CCGEditManager::kControlKey, {120, 20});
    ASSERT_EQ(model.GetSelection().size(), 3u);
    CgObjInfo out;
    // First means first in the selection, which began with id 1 and then took in 0 and 2. Layer
    // order would have removed id 0.
    EXPECT_EQ(model.DeleteFirstSelectedObject(out), 1);
    EXPECT_EQ(out.globalId, 1u);
    EXPECT_TRUE(model.GetSelection().empty());
    EXPECT_EQ(Layers(), (std::vector<std::uint32_t>{0, 2}));
    EXPECT_EQ(model.DeleteFirstSelectedObject(out), 0);

    // All selected: one deletion report each, and selection refused meanwhile.
    observer.model = &model;
    observer.log.clear();
    model.OnLButtonDown(0, {20, 20});
    model.OnLButtonDown(CCGEditManager::kControlKey, {120, 20});
    observer.log.clear();
    model.DeleteAllSelectedObject();
    EXPECT_EQ(observer.log, (std::vector<std::string>{"delete:0", "delete:2"}));
    // Not the answer for a missing object, since an unmatched id gives 1 above. The 0 shows that
    // the call was turned away while the deletion ran.
    EXPECT_EQ(observer.selectDuringDelete, 0);
    EXPECT_TRUE(Layers().empty());
}

TEST_F(Editor, FilesIdsAndTheEditedFlag)
{
    airvane_test::TempDir dir;
    CCgObject* a = Shape(12, {10, 10});
    a->SetWidth(20);
    a->SetHeight(20);
    // The clicks are one pixel apart and land on shapes made before. With a tool set, the press
    // creates instead of selecting, so ids 1 to 7 are used and the next is 8.
    for (int i = 0; i < 7; ++i)
        Shape(11, {40 + i, 10});
    ASSERT_EQ(model.GetNextId(), 8u);
    EXPECT_EQ(model.IsEdited(), 1);
    EXPECT_FALSE(model.SaveToCgFile(QString::fromStdString((dir / "missing" / "p.cg").string())));
    EXPECT_EQ(model.IsEdited(), 1);  // a failed save is still unsaved work
    const QString package = QString::fromStdString((dir / "p.cg").string());
    ASSERT_TRUE(model.SaveToCgFile(package));
    EXPECT_EQ(model.IsEdited(), 0);

    // PreviewObject hands objects over in page coordinates and puts them back.
    struct Preview : UpdatePreviewNotify {
        void OnPreviewUpdate(CCgObject* o) override { seen.push_back(o->GetPosition()); }
        std::vector<CPoint> seen;
    } preview;
    model.PreviewObject(&preview);
    // The preview sees each object once. The position is taken from the document position less the
    // page origin: (10, 10) - (10, 20) = (0, -10), a point above the page.
    ASSERT_EQ(preview.seen.size(), 8u);
    EXPECT_EQ(preview.seen.front(), (CPoint{0, -10}));
    EXPECT_EQ(a->GetPosition(), (CPoint{10, 10}));

    FakeView otherView;
    CCGEditManager other;
    other.Init(&otherView, std::make_shared<typeplan::FakeTextLayer>(), {10, 20}, 720, 576);
    Recorder otherLog;
    other.AddObserver(&otherLog);
    ASSERT_TRUE(other.OpenCgFile(package));
    EXPECT_EQ(other.GetNextId(), 8u);  // largest id 7
    EXPECT_EQ(otherLog.log.front(), "clear");
    // One "clear" and then one report for each of the eight objects, so an observer can rebuild
    // its list from an open alone.
    EXPECT_EQ(otherLog.log.size(), 9u);
    // The same origin is added back on reading, so the position survives a save and an open in a
    // view with the same margin.
    EXPECT_EQ(other.GetTypeEntry(10).objects.front()->GetPosition(), (CPoint{10, 10}));

    // A failed open changes nothing; ReInit empties the page but ids keep growing.
    EXPECT_FALSE(other.OpenCgFile(QString::fromStdString((dir / "none.cg").string())));
    EXPECT_EQ(other.GetLayerList().size(), 8u);
    other.ReInit();
    EXPECT_TRUE(other.GetLayerList().empty());
    // This is 1 although the layer list has just been found empty, so callers cannot take a 1 as
    // proof that the page holds an object.
    EXPECT_EQ(other.IsContainObj(), 1);
    other.SetOperateType(12);
    ASSERT_TRUE(other.CreateCgObject({0, 0}));
    // Ids go on from 8 after the page is emptied, so an id from the old page does not come to mean
    // a new object.
    EXPECT_EQ(other.GetTypeEntry(10).objects.front()->GetGlobalID(), 8u);
}

// The attributes panel shows and takes page pixels, the ones the package stores and the render
// service airs: a typed X/Y is saved as typed, and a created object is shown where it is saved.
// The model keeps document pixels that include the view's margin (origin x n), at every divisor.
TEST(CCGEditManagerPositions, ShownTypedAndSavedPositionsArePagePixels)
{
    struct Case { int screen, pageW, pageH; };
    for (const Case c : {Case{1920, 720, 576}, Case{1920, 1920, 1080}, Case{1280, 1920, 1080}}) {
        SCOPED_TRACE(std::to_string(c.screen) + " " + std::to_string(c.pageW));
        airvane_test::TempDir dir;
        FakeView view;
        view.screen = c.screen;
        CCGEditManager model;
        model.Init(&view, std::make_shared<typeplan::FakeTextLayer>(), {31, 31}, c.pageW, c.pageH);
        const int n = model.GetScale();
        // A shape created by a click at the page frame's top-left view pixel sits at page (0, 0).
        model.SetOperateType(12);
        model.OnLButtonDown(0, {31, 31});
        model.OnLButtonUp(0, {31, 31});
        ASSERT_EQ(model.GetSelection().size(), 1u);
        CCgObject* shape = model.GetSelection().front();
        // Reads what the panel would get. common.info has to point to a structure of the caller's
        // before the call, because the object's description goes through that pointer.
        auto shown = [&] {
            CgObjInfo info;
            CommonAttrInfo common;
            common.info = &info;
            FontAttrInfo font;
            model.GetSelectedObjAttr(shape, &common, &font);
            return CPoint{common.x, common.y};
        };
        EXPECT_EQ(shown(), (CPoint{0, 0}));
        // At n = 3 this is (93, 93), and at n = 4 (124, 124), while the panel shows (0, 0) in
        // both.
        EXPECT_EQ(shape->GetPosition(), (CPoint{31 * n, 31 * n})) << "the model keeps document pixels";

        // What is saved, read back by a model whose page starts at its document's (0, 0).
        auto saved = [&](const char* name) {
            const QString package = QString::fromStdString((dir / name).string());
            EXPECT_TRUE(model.SaveToCgFile(package));
            FakeView plainView;
            CCGEditManager plain;
            // With the origin at (0, 0), document and page coordinates agree at whichever divisor
            // is chosen, so GetPosition gives the stored numbers directly.
            plain.Init(&plainView, std::make_shared<typeplan::FakeTextLayer>(), {0, 0}, c.pageW, c.pageH);
            EXPECT_TRUE(plain.OpenCgFile(package));
            const auto& shapes = plain.GetTypeEntry(10).objects;
            // (-1, -1) stands for a package without the shape. None of the expected positions
            // equals it, so a lost object cannot pass as a match.
            return shapes.empty() ? CPoint{-1, -1} : shapes.front()->GetPosition();
        };
        EXPECT_EQ(saved("created.cg"), shown());

        struct Typed { int x, y; };
        for (const Typed t : {Typed{100, 200}, Typed{0, 0}, Typed{-40, 7}}) {
            // Attribute ids 22 and 23 are X and Y. They are sent one after the other, as two edits
            // in the panel would be.
            const ObjAttrCom_s x{22, t.x}, y{23, t.y};
            model.UpdateObjAttribute(&x);
            model.UpdateObjAttribute(&y);
            EXPECT_EQ(shown(), (CPoint{t.x, t.y}));
            EXPECT_EQ(saved("typed.cg"), (CPoint{t.x, t.y})) << "airs where it was typed";
            // The margin is added on the way in: typing 100 at n = 3 stores 100 + 93 = 193, and
            // -40 stores 53. A negative value is kept, so an object may start outside the page.
            EXPECT_EQ(shape->GetPosition(), (CPoint{t.x + 31 * n, t.y + 31 * n}));
        }

        // Reopened in the editor, the page shows the positions it was saved with.
        CCGEditManager again;
        FakeView againView;
        againView.screen = c.screen;
        again.Init(&againView, std::make_shared<typeplan::FakeTextLayer>(), {31, 31}, c.pageW, c.pageH);
        // The loop writes this file again on each pass, so it holds the last typed pair, (-40, 7).
        // Changing the order of the pairs changes the expectation below.
        ASSERT_TRUE(again.OpenCgFile(QString::fromStdString((dir / "typed.cg").string())));
        CgObjInfo info;
        CommonAttrInfo common;
        common.info = &info;
        FontAttrInfo font;
        again.GetSelectedObjAttr(again.GetTypeEntry(10).objects.front(), &common, &font);
        EXPECT_EQ((CPoint{common.x, common.y}), (CPoint{-40, 7}));
    }
}

}  // namespace

namespace {

// One attribute command and its outcome. value is a plain number or a pointer, depending on id;
// edited is the flag expected after the command, and redraws says whether the view must have been
// composed again. The two vary independently, so each row states both.
struct AttrCase {
    const char* name;
    int id;
    int tool;  // what is selected: 1 single-line text, 10 mosaic, 12 filled rectangle, 8 none of those
    bool locked;
    std::intptr_t value;
    std::function<bool(CCgObject&)> check;
    int edited;
    bool redraws;
};

class EditorAttributes : public Editor, public ::testing::WithParamInterface<AttrCase> {};

TEST_P(EditorAttributes, AppliesToTheSelection)
{
    const AttrCase& c = GetParam();
    CCgObject* object = Shape(c.tool, {50, 50});
    ASSERT_TRUE(object);
    object->SetLocked(c.locked ? 1 : 0);
    // Creating the object has already marked the page as edited. Only a successful save brings the
    // flag to 0, and without it a command that marks nothing could not be recognised.
    ASSERT_TRUE(model.SaveToCgFile(QString::fromStdString((dir / "p.cg").string())));  // edited := 0
    const int shows = view.shows;
    const ObjAttrCom_s command{c.id, c.value};
    model.UpdateObjAttribute(&command);
    EXPECT_TRUE(c.check(*object));
    EXPECT_EQ(model.IsEdited(), c.edited);
    // Counts from after the creation and the save, so only compositions caused by the command
    // matter.
    EXPECT_EQ(view.shows > shows, c.redraws);
}

// An unchecked cast, valid only for rows whose tool is 1, which creates a text object.
CCgTextObject& T(CCgObject& o) { return static_cast<CCgTextObject&>(o); }

// Longer than the 31 characters a face name can keep, so the cut is visible. It has static storage
// because the table holds only its address and the command reads it later.
const char16_t kFace[] = u"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghij";  // 36 units

// Values are limited, not rejected. Height 1200 is cut to 1000 and stored negative, while -24
// stays. A negative spacing, pellet size or start time is read as a huge unsigned number and ends
// at its upper limit: 500, 255 and 86400. Format 5 is split into bits, 1 for italic and 4 for
// strike-out. Unlocking must get past the lock, or a locked object could not be released. An
// unknown id still marks the page as edited.
INSTANTIATE_TEST_SUITE_P(
    Table, EditorAttributes,
    ::testing::Values(
        AttrCase{"FaceCutTo31", 0, 1, false, reinterpret_cast<std::intptr_t>(kFace),
                 [](CCgObject& o) { return T(o).m_logFont.FaceName() == QString::fromUtf16(kFace).left(31); }, 1, true},
        AttrCase{"HeightCapped", 2, 1, false, 1200, [](CCgObject& o) { return T(o).m_logFont.lfHeight == -1000; }, 1, true},
        AttrCase{"HeightNegative", 2, 1, false, -24, [](CCgObject& o) { return T(o).m_logFont.lfHeight == -24; }, 1, true},
        AttrCase{"SpacingUnsigned", 3, 1, false, -1, [](CCgObject& o) { return T(o).m_nCharSpace == 500; }, 1, true},
        AttrCase{"AlphaBoth", 6, 1, false, 77,
                 [](CCgObject& o) { return T(o).m_nTextAlpha == 77 && T(o).m_nEdgeAlpha == 77; }, 1, true},
        AttrCase{"FormatNoRedraw", 12, 1, false, 5,
                 [](CCgObject& o) { return T(o).m_logFont.lfItalic == 1 && T(o).m_logFont.lfStrikeOut == 4; }, 1, false},
        AttrCase{"LockedSkipped", 22, 12, true, 300, [](CCgObject& o) { return o.m_nStartX == 50; }, 0, false},
        AttrCase{"UnlockNotEdited", 20, 12, true, 0, [](CCgObject& o) { return o.m_bLocked == 0; }, 0, false},
        AttrCase{"SpeedOnShapeMarks", 31, 12, false, 9, [](CCgObject&) { return true; }, 1, false},
        AttrCase{"PelletRectOnly", 26, 10, false, -1,
                 [](CCgObject& o) { return static_cast<CCgRectObject&>(o).m_nParticleSize == 255; }, 1, false},
        AttrCase{"PelletOtherUnmarked", 26, 12, false, 5, [](CCgObject&) { return true; }, 0, false},
        AttrCase{"StartCapped", 33, 12, false, -1, [](CCgObject& o) { return o.m_tStartTime == 86'400; }, 1, false},
        AttrCase{"WidthPixels", 24, 12, false, 33,
                 [](CCgObject& o) { return o.m_nWidth == 33 && o.m_nPixelCount == 33 * o.m_nHeight; }, 1, true},
        AttrCase{"OutputNothing", 21, 12, false, 1, [](CCgObject&) { return true; }, 0, false},
        AttrCase{"UnknownId", 99, 12, false, 1, [](CCgObject&) { return true; }, 1, false}),
    [](const auto& info) { return std::string(info.param.name); });

// Setting a text's content list renames it in the object tree (OnObjUpdate with its id and new
// text); setting an animation's makes its first item the sequence it plays.
TEST_F(Editor, ContentListsTellTheTreeAndStartTheAnimationsSequence)
{
    CCgObject* text = Shape(1, {30, 30});
    ASSERT_NE(text, nullptr);
    ASSERT_EQ(model.GetSelection().size(), 1u);
    observer.log.clear();
    Obj_TimeControl list;
    list.SetSingleItem(QStringLiteral("Evening news"), 0);
    // For attribute 29 the value is the address of a list, which must stay alive during the call.
    const ObjAttrCom_s command{29, reinterpret_cast<std::intptr_t>(&list)};
    model.UpdateObjAttribute(&command);
    EXPECT_EQ(static_cast<CCgTextObject*>(text)->m_strText, QStringLiteral("Evening news"));
    EXPECT_EQ(observer.log, std::vector<std::string>{"update:" + std::to_string(text->GetGlobalID())});

    observer.log.clear();
    Obj_TimeControl empty;
    const ObjAttrCom_s clear{29, reinterpret_cast<std::intptr_t>(&empty)};
    model.UpdateObjAttribute(&clear);
    EXPECT_TRUE(observer.log.empty()) << "no text, nobody told";

    // Writes a small opaque image into the fixture's directory and returns its path, so that the
    // sequences consist of real, loadable files.
    const auto frame = [&](const char* name) {
        QImage image(8, 8, QImage::Format_ARGB32);
        image.fill(0xFF00FF00u);
        const QString path = QString::fromStdString((dir / name).string());
        EXPECT_TRUE(image.save(path, "PNG"));
        return path;
    };
    const QString first = frame("run0001.png");
    const QString other = frame("clip0001.png");
    // The path is not needed here; the file must exist as the successor of clip0001.png. The first
    // sequence has just one frame, so a next name of clip0002.png can come only from the new one.
    frame("clip0002.png");
    ASSERT_EQ(model.OnCreateImgObject({200, 200}, first), 1);
    ASSERT_EQ(model.GetSelection().size(), 1u);
    auto* animation = dynamic_cast<CCgAnimation*>(model.GetSelection().front());
    ASSERT_NE(animation, nullptr);
    Obj_TimeControl clips;
    clips.SetSingleItem(other, 1);
    const ObjAttrCom_s play{29, reinterpret_cast<std::intptr_t>(&clips)};
    model.UpdateObjAttribute(&play);
    EXPECT_EQ(animation->GetFirstFile(), other);
    QString next;
    ASSERT_EQ(animation->GetNextFileName(next), 1);
    EXPECT_EQ(next, QString::fromStdString((dir / "clip0002.png").string())) << "it plays the new sequence";
}

TEST_F(Editor, ContentListNeedsOneUnlockedObject)
{
    CCgObject* a = Shape(12, {10, 10});
    CCgObject* b = Shape(12, {60, 10});
    // Puts a into the selection beside b. With two selected, a content list has no single target,
    // and the command leaves both alone.
    model.OnLButtonDown(CCGEditManager::kControlKey, {20, 20});
    ASSERT_EQ(model.GetSelection().size(), 2u);
    Obj_TimeControl list;
    list.SetSingleItem(QStringLiteral("x"), 0);
    const ObjAttrCom_s command{29, reinterpret_cast<std::intptr_t>(&list)};
    model.UpdateObjAttribute(&command);
    EXPECT_EQ(a->m_TimeControl.GetCount(), 0);
    EXPECT_EQ(b->m_TimeControl.GetCount(), 0);
    // A right press narrows the selection to a. The same command then takes effect, which shows
    // that the number of selected objects was what held it back.
    model.OnRButtonDown(0, {20, 20});
    model.UpdateObjAttribute(&command);
    EXPECT_EQ(a->m_TimeControl.Items(), list.Items());
}

}  // namespace

namespace {

// A text and caret before a key press, and both after it. row and pos count from 0, and pos lies
// between characters: 0 is before the first and the row's length is after the last. In vertical
// text each row is drawn as a column.
struct KeyCase {
    const char* name;
    std::vector<QString> rows;
    int row, pos;
    unsigned key;
    bool vertical;
    std::vector<QString> rowsAfter;
    int rowAfter, posAfter;
};

class EditorKeys : public Editor, public ::testing::WithParamInterface<KeyCase> {};

TEST_P(EditorKeys, EditRowsAndPlaceTheCaret)
{
    const KeyCase& c = GetParam();
    model.SetOperateType(2);
    // Creating the multi-line text also makes it the target of key input. The rows and the caret
    // are then set directly, so each case starts from an exact state without typing.
    auto* text = static_cast<CCgTextObjectEx*>(model.CreateCgObject({10, 10}));
    ASSERT_TRUE(text);
    text->m_vecRows = c.rows;
    text->m_bVertical = c.vertical ? 1 : 0;
    text->m_nCurRow = c.row;
    text->m_nInsertPos = c.pos;
    // Creation may have touched the caret already; clearing leaves only the calls that the key
    // causes.
    view.calls.clear();
    model.OnKeyDown(c.key, 1, 0);
    EXPECT_EQ(text->m_vecRows, c.rowsAfter);
    EXPECT_EQ(text->m_nCurRow, c.rowAfter);
    EXPECT_EQ(text->m_nInsertPos, c.posAfter);
    ASSERT_GE(view.calls.size(), 2u);  // every listed key places the caret again
    EXPECT_EQ(view.calls.back(), "show");
}

// Latin-1 turns each byte into one character, so the caret positions in the table can be counted
// straight from the literals.
std::vector<QString> Rows(std::initializer_list<const char*> rows)
{
    std::vector<QString> out;
    for (const char* row : rows)
        out.push_back(QString::fromLatin1(row));
    return out;
}

// The keys are Windows virtual key codes. Joining rows leaves the caret at the seam: "ab" and "cd"
// become "abcd" with position 2. Moving to a shorter row limits the position to its length, so 3
// becomes 1 in "a". In vertical text the arrows change roles: down goes along the row, right goes
// to the next one, and left in the first column goes to its start.
INSTANTIATE_TEST_SUITE_P(
    Table, EditorKeys,
    ::testing::Values(
        KeyCase{"EnterSplits", Rows({"abcd"}), 0, 2, 13, false, Rows({"ab", "cd"}), 1, 0},
        KeyCase{"BackspaceJoins", Rows({"ab", "cd"}), 1, 0, 8, false, Rows({"abcd"}), 0, 2},
        KeyCase{"BackspaceAtStart", Rows({"ab"}), 0, 0, 8, false, Rows({"ab"}), 0, 0},
        KeyCase{"BackspaceInRow", Rows({"abc"}), 0, 2, 8, false, Rows({"ac"}), 0, 1},
        KeyCase{"DeleteAtEnd", Rows({"ab", "cd"}), 1, 2, 46, false, Rows({"ab", "cd"}), 1, 2},
        KeyCase{"DeleteJoins", Rows({"ab", "cd"}), 0, 2, 46, false, Rows({"abcd"}), 0, 2},
        KeyCase{"EndAndHome", Rows({"abc"}), 0, 1, 35, false, Rows({"abc"}), 0, 3},
        KeyCase{"LeftWraps", Rows({"ab", "cd"}), 1, 0, 37, false, Rows({"ab", "cd"}), 0, 2},
        KeyCase{"UpClamps", Rows({"a", "cdef"}), 1, 3, 38, false, Rows({"a", "cdef"}), 0, 1},
        KeyCase{"DownLastRow", Rows({"ab"}), 0, 1, 40, false, Rows({"ab"}), 0, 1},
        KeyCase{"VerticalDownInColumn", Rows({"ab", "cd"}), 0, 0, 40, true, Rows({"ab", "cd"}), 0, 1},
        KeyCase{"VerticalRightNextColumn", Rows({"ab", "cd"}), 0, 1, 39, true, Rows({"ab", "cd"}), 1, 1},
        KeyCase{"VerticalLeftFirstColumn", Rows({"ab", "cd"}), 0, 2, 37, true, Rows({"ab", "cd"}), 0, 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Editor, CharactersAboveControlCodes)
{
    model.SetOperateType(2);
    auto* text = static_cast<CCgTextObjectEx*>(model.CreateCgObject({10, 10}));
    ASSERT_TRUE(text);
    text->m_vecRows = Rows({"ac"});
    text->m_nCurRow = 0;
    text->m_nInsertPos = 1;
    // 31 is the last code below the space character. Backspace and Enter are handled as keys, so
    // codes from this range must not be inserted as text as well.
    model.OnChar(31, 1, 0);
    EXPECT_EQ(text->m_vecRows, Rows({"ac"}));
    model.OnChar(u'b', 1, 0);
    EXPECT_EQ(text->m_vecRows, Rows({"abc"}));
    EXPECT_EQ(text->m_nInsertPos, 2);
}

}  // namespace

namespace {

TEST_F(Editor, ReportsTimesOfDayAndMultiLineUpdatesFirst)
{
    platform::LocalCalendarTime now;
    now.year = 2026;
    now.month = 12;
    now.day = 17;
    now.hour = 15;
    now.minute = 30;
    // A fixed clock, because a time of day can become an absolute time only with a date.
    // Mid-afternoon keeps the one-hour offset from moving it to another day.
    platform::ManualWallClock clock(*platform::LocalFileTimeFromCalendar(now));
    clock.SetUtcOffsetSeconds(3600);  // local time is UTC + 1
    model.SetWallClock(clock);
    CCgObject* shape = Shape(12, {10, 10});
    // 3600 seconds into the day is 01:00 local time. The value lies within one day, so it is
    // reported as that hour of the clock's current date; the end time is far above 86400 and
    // passes unchanged.
    shape->m_tStartTime = 3600;
    shape->m_tEndTime = 1'000'000'000;  // an absolute time stays
    CgObjInfo info;
    CommonAttrInfo common;
    common.info = &info;
    FontAttrInfo font;
    model.GetSelectedObjAttr(shape, &common, &font);
    now.hour = 1;
    now.minute = 0;
    // File times count 100-nanosecond ticks from 1601. Dividing by 10,000,000 gives seconds, and
    // 11,644,473,600 is the distance to 1970. The result is still local time, hence the 3600
    // subtracted in the comparison to reach UTC.
    const std::int64_t localOne = platform::LocalFileTimeFromCalendar(now)->ticks / 10'000'000 - 11'644'473'600;
    EXPECT_EQ(common.startTime, localOne - 3600);
    EXPECT_EQ(common.endTime, 1'000'000'000);
    EXPECT_EQ(info.kind, 12);

    observer.log.clear();
    model.SetOperateType(2);
    model.OnLButtonDown(0, {100, 100});
    // The press alone creates and reports. The update comes first, so an observer gets the text's
    // entry before it is told that the object is selected, and no "add" is sent: a new object is
    // recognised by the 1 in the selection report.
    ASSERT_EQ(observer.log.size(), 2u);
    EXPECT_EQ(observer.log[0], "update:1");
    EXPECT_EQ(observer.log[1], "select:1:1");
}

}  // namespace
