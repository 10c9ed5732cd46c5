/*
 * Checks the page that edits the expiry in days, two server addresses and a copy flag for each
 * server. The days travel as item data of the list, while the entry text depends on the language.
 * ApplyPage pushes the days into the frame without saving; OkPage stores the settings and updates
 * the frame. RestorePage fills in the defaults, and CheckPage refuses a text that is neither an
 * address nor a host name.
 */
#include "Knobwerk/pages/CMediaCopy.h"

#include "support/PageFixture.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QTest>

using knobwerk_test::EnglishText;
using playout::SettingValue;
using playout::SettingValues;

namespace {

// Differs from the defaults in the days, both addresses and the first flag, so the restore test
// can see those change; the second flag is 1 either way.
const std::string kKeys = "<DupliqOutdateDaysNumber value=\"30\"/><PlayServer1Ip value=\"10.0.0.1\"/>"
                          "<PlayServer2Ip value=\"10.0.0.2\"/><IfCopyToServer1 value=\"0\"/><IfCopyToServer2 value=\"1\"/>";

class MediaCopyPage : public knobwerk_test::PageFixture {
protected:
    void Open(const std::string& keys, int language = 2)
    {
        MakeFrame("<Language value=\"" + std::to_string(language) + "\"/><RunMode value=\"2\"/>" + keys);
        page = std::make_unique<CMediaCopy>(frame.get(), Sink());
    }
    std::unique_ptr<CMediaCopy> page;
};

struct ExpiryCase {
    int language;
    std::vector<const char*> texts;
};

class MediaCopyExpiry : public MediaCopyPage, public ::testing::WithParamInterface<ExpiryCase> {};

TEST_P(MediaCopyExpiry, TenEntriesWithTheirDaysInTheLanguage)
{
    Open(kKeys, GetParam().language);
    ASSERT_EQ(page->m_pExpiry->count(), 10);
    const std::vector<int> days{1, 3, 5, 10, 15, 20, 30, 40, 50, 60};
    for (int i = 0; i < 10; ++i) {
        EXPECT_EQ(page->m_pExpiry->itemText(i), QString::fromUtf8(GetParam().texts[static_cast<std::size_t>(i)]));
        EXPECT_EQ(page->m_pExpiry->itemData(i).toInt(), days[static_cast<std::size_t>(i)]);
    }
    EXPECT_EQ(page->m_pExpiry->currentIndex(), 6) << "30 days";
}

const std::vector<const char*> kChinese{"一天", "三天", "五天", "十天", "十五天", "二十天", "三十天", "四十天", "五十天", "六十天"};
// Languages 0 and 1 share the Chinese texts; 2 is English.
INSTANTIATE_TEST_SUITE_P(Languages, MediaCopyExpiry,
                         ::testing::Values(ExpiryCase{0, kChinese}, ExpiryCase{1, kChinese},
                                           ExpiryCase{2, {"one day", "Three days", "Five days", "Ten days", "Fifteen days",
                                                          "Twenty days", "Thirty days", "Forty days", "Fifty days",
                                                          "Sixty days"}}));

TEST_F(MediaCopyPage, AStoredNumberOutsideTheListIsShownAsItIs)
{
    Open("<DupliqOutdateDaysNumber value=\"7\"/>");
    // 7 is none of the ten offered numbers, so the list gains an eleventh entry and selects it.
    // Opening thus does not move the stored number to a neighbour such as 5 or 10.
    ASSERT_EQ(page->m_pExpiry->count(), 11);
    EXPECT_EQ(page->m_pExpiry->currentText(), "7 days");
    EXPECT_EQ(page->m_pExpiry->currentData().toInt(), 7);
    EXPECT_EQ(page->GetCopyModel()->m_days.GetEdited(), SettingValues{SettingValue::I4(7)});
}

TEST_F(MediaCopyPage, OpeningLeavesTheHostCopyFlags)
{
    MakeFrame("<Language value=\"2\"/><RunMode value=\"2\"/>" + kKeys);
    // Set opposite to the file, 1 and 0 against 0 and 1, and before the page is built, so a push
    // by its constructor would be seen in either flag.
    frame->m_bIfCopyToServer1 = 1;
    frame->m_bIfCopyToServer2 = 0;
    page = std::make_unique<CMediaCopy>(frame.get(), Sink());
    EXPECT_FALSE(page->m_pCopy1->isChecked());
    EXPECT_TRUE(page->m_pCopy2->isChecked());
    EXPECT_EQ(frame->m_bIfCopyToServer1, 1);
    EXPECT_EQ(frame->m_bIfCopyToServer2, 0);
}

TEST_F(MediaCopyPage, RestoreThenOkStoresTheDefaults)
{
    Open(kKeys);
    page->RestorePage();
    EXPECT_EQ(page->m_pExpiry->currentText(), "one day") << "the list shows the restored value";
    EXPECT_EQ(page->m_pServer1->text(), "127.0.0.1");
    EXPECT_TRUE(page->m_pCopy1->isChecked());
    EXPECT_EQ(notifications.back(), (std::pair<int, long>{KNOBWERK_NOTIFY_ENABLE_APPLY, 0}));
    page->OkPage();
    EXPECT_TRUE(ConfigHas("<DupliqOutdateDaysNumber value=\"1\""));
    EXPECT_TRUE(ConfigHas("<PlayServer1Ip value=\"127.0.0.1\""));
    EXPECT_TRUE(ConfigHas("<PlayServer2Ip value=\"127.0.0.1\""));
    EXPECT_TRUE(ConfigHas("<IfCopyToServer1 value=\"1\""));
    EXPECT_TRUE(ConfigHas("<IfCopyToServer2 value=\"1\""));
    EXPECT_TRUE(g_bNeedRestart);
    std::lock_guard lock(frame->m_csConfig);
    EXPECT_EQ(frame->m_bIfCopyToServer1, 1);
    EXPECT_EQ(frame->m_nDupliqOutdateDays, 1);
}

TEST_F(MediaCopyPage, ApplyPushesTheExpiryOnly)
{
    Open(kKeys);
    page->m_pExpiry->setCurrentIndex(9);
    // activated is emitted for a user's choice but not by setCurrentIndex, so the test sends it
    // itself; entry 9 stands for 60 days.
    emit page->m_pExpiry->activated(9);
    page->ApplyPage();
    EXPECT_EQ(frame->m_nDupliqOutdateDays, 60);
    // None of the keys passed to Open holds 60, so searching for the bare value is enough.
    EXPECT_FALSE(ConfigHas("value=\"60\""));
}

TEST_F(MediaCopyPage, TypingAnAddressEnablesApplyAtTheFirstCharacter)
{
    Open(kKeys);
    notifications.clear();
    QTest::keyClick(page->m_pServer2, Qt::Key_3);
    EXPECT_EQ(notifications, (std::vector<std::pair<int, long>>{{KNOBWERK_NOTIFY_ENABLE_APPLY, 0}}));
}

TEST_F(MediaCopyPage, AnAddressThatIsNoAddressIsRefused)
{
    Open(kKeys);
    // Begins with a good address, so the check has to judge the whole text. The second check on
    // the same page then shows that a corrected field passes.
    page->m_pServer1->setText("10.0.0.1; reboot");
    const SettingProblem problem = page->CheckPage(KnobwerkCheckStep::OK);
    EXPECT_EQ(problem.setting, &page->GetCopyModel()->m_server1);
    EXPECT_EQ(problem.reason, EnglishText(19034));
    page->m_pServer1->setText("playout-a.station");
    EXPECT_EQ(page->CheckPage(KnobwerkCheckStep::OK).setting, nullptr);
}

}  // namespace
