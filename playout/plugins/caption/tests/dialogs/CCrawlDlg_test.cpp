/*
 * Drives the second crawl page offscreen and checks when Apply is lit, what an apply sends and
 * saves, and what loaded settings show. Edits reach the page through its controls and grid;
 * UpdateLogo then checks the boxes, saves, and sends the layer with its list of rows to a
 * recording link. Only values that were taken become the committed state Apply is compared with.
 * The tests read the result from the returned outcome, the link's records and the reloaded
 * settings file.
 */
#include "Capsway/dialogs/CCrawl2Dlg.h"

#include "Capsway/controls/CBCGPCmbBoxEx.h"
#include "Capsway/controls/CBCGPEditEx.h"
#include "Capsway/controls/CBCGPMyDateTimeCtrl.h"
#include "Capsway/grid/CBasicGridCtrl.h"
#include "Capsway/settings/LayerSettingsIo.h"
#include "support/RecordingRenderLink.h"
#include "settings/SettingsTestSupport.h"

#include <QCheckBox>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>

using namespace capsway;
using capsway_test::RecordingRenderLink;

namespace {

constexpr int kHd = 31;

// The members are public because the step functions below reach them through a CrawlPage
// reference. C++ would refuse protected members there, since each test body belongs to a derived
// class.
class CrawlPage : public ::testing::Test {
public:
    // m_io keeps the address of the store inside m_file, so m_file has to be declared before it.
    // The grid is set up in text mode before any test adds rows.
    CrawlPage() : m_io(&m_file.Store())
    {
        m_page.SetSettingsIo(&m_io);
        m_page.SetMessageBox([this](const QString& text) { m_messages << text; });
        m_page.SetNoticeLine([this](const QString& text) { m_notices << text; });
        m_page.Grid().Setup(nullptr, kGridModeText);
    }
    bool Lit() const { return m_page.ApplyButton()->isEnabled(); }
    // Picks an edit by its place among the page's children, so reordering the page's boxes changes
    // what an index means. Index 0 is the crawl's start X.
    CBCGPEditEx* Edit(int index) const { return m_page.findChildren<CBCGPEditEx*>().at(index); }
    void Type(CBCGPEditEx* edit, const QString& text)
    {
        // Selecting everything first makes the typed text replace the old one: typing "0" gives 0,
        // not a digit added to the end.
        edit->setFocus();
        edit->selectAll();
        QTest::keyClicks(edit, text);
    }

    // The operator picks an item of a list.
    void Pick(CBCGPCmbBoxEx* box, int index)
    {
        // Qt emits activated only for a user's choice, not for setCurrentIndex, so the helper
        // sends it by hand after the index has changed.
        box->setCurrentIndex(index);
        emit box->activated(index);
    }

    capsway_test::TempSettingsFile m_file{"<Config/>", kHd};
    LayerSettingsIo m_io;
    RecordingRenderLink m_link;
    CCrawl2Dlg m_page{m_link};
    QStringList m_messages;
    QStringList m_notices;
};

// The Apply button follows the page's notices: lit while anything differs from the last apply,
// dark when the last difference is taken back.
TEST_F(CrawlPage, ApplyLightsAndDarkensWithTheChanges)
{
    EXPECT_TRUE(Lit()) << "never applied";
    ASSERT_EQ(m_page.UpdateLogo(), ApplyOutcome::OnAir);
    EXPECT_FALSE(Lit());

    // One action and the state Apply must have after it; the text names the step when the check
    // fails.
    struct Step {
        const char* what;
        std::function<void(CrawlPage&)> act;
        bool lit;
    };
    CBCGPEditEx* xBegin = Edit(0);
    // The steps share one page and run in order, each starting from what the one before left.
    // Taking one out or moving it can change the expected result of those that follow.
    const Step steps[] = {
        {"type into X", [&](CrawlPage& t) { t.Type(xBegin, "5"); }, true},
        {"X back", [&](CrawlPage& t) { t.Type(xBegin, "0"); }, false},
        {"speed changed", [](CrawlPage& t) { t.Pick(t.m_page.SpeedBox(), 7); }, true},
        {"speed back", [](CrawlPage& t) { t.Pick(t.m_page.SpeedBox(), 4); }, false},
        {"hide", [](CrawlPage& t) { t.m_page.ShowBox()->click(); }, true},
        {"a picker while hidden changes nothing",
         [](CrawlPage& t) { t.m_page.StartTime()->SetChecked(true); }, true},
        // The pickers take no part in the pending test: back to the applied show value, Apply darkens.
        {"show again", [](CrawlPage& t) { t.m_page.ShowBox()->click(); }, false},
        {"apply", [](CrawlPage& t) { t.m_page.UpdateLogo(); }, false},
        {"left to right", [](CrawlPage& t) { t.m_page.findChildren<QRadioButton*>().at(1)->click(); }, true},
        {"right to left", [](CrawlPage& t) { t.m_page.findChildren<QRadioButton*>().at(0)->click(); }, false},
        {"a new row is no change", [](CrawlPage& t) { t.m_page.Grid().AddEmptyRow(); }, false},
        {"a row's text", [](CrawlPage& t) {
             auto& model = t.m_page.Grid().Model();
             // Row 0 is the one added in the step before. Adding it left Apply dark; its first
             // content is what counts as a change.
             model.BeginEdit(0);
             model.setData(model.index(0, kGridColumnContent), "news", Qt::EditRole);
         }, true},
        {"a box back to its value keeps Apply lit for the grid", [&](CrawlPage& t) {
             // X returns to its applied 0, but the row text from the step before is still
             // unapplied, so Apply must not go out.
             t.Type(xBegin, "9");
             t.Type(xBegin, "0");
         }, true},
        {"apply", [](CrawlPage& t) { t.m_page.UpdateLogo(); }, false},
        {"a picker's time", [](CrawlPage& t) { t.m_page.EndTime()->SetTimeOfDay(3600); }, true},
        {"apply", [](CrawlPage& t) { t.m_page.UpdateLogo(); }, false},
        {"a refused send keeps Apply lit", [](CrawlPage& t) {
             // The link keeps refusing once this is set, so the step has to stay last.
             t.m_link.sendResult = 5;
             t.Type(t.Edit(0), "3");
             t.m_page.UpdateLogo();
         }, true},
    };
    for (const Step& step : steps) {
        step.act(*this);
        EXPECT_EQ(Lit(), step.lit) << step.what;
    }
    // Of all the applies in the table only the refused one leaves a notice.
    EXPECT_EQ(m_notices.size(), 1);
}

TEST_F(CrawlPage, PushesSavesAndCommitsOnlyWhatTheServiceTook)
{
    m_page.Grid().AddContentRow("早间新闻", "", 0);
    // 8:30:15 is 28800 + 1800 + 15 = 30615 seconds, the value expected in the sent layer and in
    // the file.
    m_page.StartTime()->SetTimeOfDay(8 * 3600 + 30 * 60 + 15);
    m_page.StartTime()->SetChecked(true);

    // A refused first push: saved (the operator's choice), nothing committed, still a create later.
    m_link.replyStatus = 2;
    // Here the send itself works but the reply reports a refusal. The outcome is NotOnAir and the
    // page stays modified, yet the settings are saved.
    EXPECT_EQ(m_page.UpdateLogo(), ApplyOutcome::NotOnAir);
    m_link.replyStatus = 0;
    EXPECT_TRUE(m_page.IsModified());
    EXPECT_NE(m_file.Text().find("Crawl2Content"), std::string::npos) << m_file.Text();

    EXPECT_EQ(m_page.UpdateLogo(), ApplyOutcome::OnAir);
    // The link records the refused push as well, so the accepted one is at index 1. It is still a
    // create, operation 1, because the first never made a layer.
    ASSERT_EQ(m_link.commands.size(), 2u);
    const Logo_Update_Param& sent = m_link.commands[1].layer;
    EXPECT_EQ(sent.id, 8);
    EXPECT_EQ(sent.operation, 1);
    EXPECT_EQ(sent.startTime, 30615);
    EXPECT_EQ(sent.endTime, 0) << "an unticked picker is no time";
    EXPECT_EQ(sent.Text(), QStringLiteral("早间新闻"));
    // The row's count of 0 goes out as a playCount of -1, while the file keeps the 0.
    EXPECT_EQ(m_link.contentLists.back().GetItem(0)->playCount, -1);
    EXPECT_FALSE(m_page.IsModified());
    // The page's initial values.
    EXPECT_EQ(sent.type, kLogoTypeLeftCrawl);
    EXPECT_EQ(sent.visible, 1);
    EXPECT_EQ(sent.x, 0);
    EXPECT_EQ(sent.y, 400);
    EXPECT_EQ(sent.flyRange, 1980);
    const FontAtrribute a = FontAtrribute::FromBytes(sent.attributes);
    EXPECT_EQ(a.font.FaceName(), QStringLiteral("宋体"));
    EXPECT_EQ(a.font.lfHeight, 50);
    // The layer's speed is the list index plus one: item 4 is sent as 5 and saved as 4.
    EXPECT_EQ(a.speed, 5);
    EXPECT_EQ(a.edgeWidth, 3);
    EXPECT_EQ(a.textColor, 0xFF00FFu);
    EXPECT_EQ(a.edgeColor, 0xFFFFFFu);
    EXPECT_EQ(a.bkColor, 0xFFFF0000u);
    EXPECT_EQ(a.textAlpha, 255);

    // The saved keys come back as they were applied.
    m_file.Reload();
    CrawlSettings read;
    m_io.ReadCrawl2Settings(read);
    EXPECT_EQ(read.startTime, 30615);
    EXPECT_EQ(read.speed, 4);
    EXPECT_EQ(read.rows.contents, QStringList{QStringLiteral("早间新闻")});
    EXPECT_EQ(read.rows.numbers, std::vector<int>{0});
}

TEST_F(CrawlPage, ABadBoxStopsEverything)
{
    // Kept to show that a refused apply leaves the file exactly as it was.
    const std::string before = m_file.Text();
    Type(m_page.TextAlphaBox(), "300");
    // One failing box refuses the whole apply, unlike the clock page, which goes on with the held
    // value. Neither a command nor a row list may reach the link.
    EXPECT_EQ(m_page.UpdateLogo(), ApplyOutcome::Refused);
    EXPECT_EQ(m_messages.size(), 1);
    EXPECT_TRUE(m_link.commands.empty());
    EXPECT_EQ(m_link.contentLists.size(), 0u);
    EXPECT_EQ(m_file.Text(), before) << "nothing saved";
    EXPECT_TRUE(Lit());
}

TEST_F(CrawlPage, HidingALayerNeverPushedOnlySaves)
{
    m_page.ShowBox()->click();
    // With no layer on air there is nothing to hide, so no command is sent. The values are still
    // committed, which is why Apply goes dark.
    EXPECT_EQ(m_page.UpdateLogo(), ApplyOutcome::Saved);
    EXPECT_TRUE(m_link.commands.empty());
    EXPECT_FALSE(Lit());
    m_file.Reload();
    CrawlSettings read;
    m_io.ReadCrawl2Settings(read);
    EXPECT_FALSE(read.show);
}

TEST_F(CrawlPage, SettingsLoadShowsTheValues)
{
    CrawlSettings s;
    s.show = false;
    // Type 2 is left to right, the second radio, and goes on air as the right-crawl layer type.
    s.type = 2;
    s.x = 100;
    s.xEnd = 1800;
    s.rows.Append("a", "", 3);
    s.rows.Append("b", "", 1);
    m_page.LoadSettings(s);
    EXPECT_FALSE(m_page.ShowBox()->isChecked());
    EXPECT_TRUE(m_page.findChildren<QRadioButton*>().at(1)->isChecked());
    QStringList contents, paths;
    std::vector<int> counts;
    m_page.GetContentRows(contents, paths, counts);
    EXPECT_EQ(contents, (QStringList{"a", "b"}));
    EXPECT_EQ(counts, (std::vector<int>{3, 1}));
    // Pushed shown, it goes left to right with the loaded range.
    m_page.ShowBox()->click();
    ASSERT_EQ(m_page.UpdateLogo(), ApplyOutcome::OnAir);
    EXPECT_EQ(m_link.commands[0].layer.type, kLogoTypeRightCrawl);
    // flyRange is the end X less the start X: 1800 - 100 = 1700.
    EXPECT_EQ(m_link.commands[0].layer.flyRange, 1700);
}

TEST_F(CrawlPage, TakesItsInterfaceTexts)
{
    // Any id other than these two gives an empty text, which must leave a control's own wording in
    // place.
    m_page.SetLangTexts([](unsigned int id) { return id == 16052 ? QString("Apply") : id == 16061 ? QString("Count") : QString(); });
    EXPECT_EQ(m_page.ApplyButton()->text(), "Apply");
    EXPECT_EQ(m_page.Grid().model()->headerData(kGridColumnValue, Qt::Horizontal).toString(), "Count");
    EXPECT_EQ(m_page.ShowBox()->text(), QStringLiteral("是否显示")) << "a missing text keeps the template's";
}

}  // namespace
