/*
 * Exercises CConfigDocument end to end against real files in a temporary directory. Tests write
 * XML text to disk, load it, call the accessors, then check the return values and, where saving
 * matters, the exact bytes on disk. The setters and child-list calls act on the loaded document in
 * memory, so a change reaches the file only through SaveCfg. Return codes follow one pattern: 1
 * for done, 0 for refused or nothing matched.
 */
#include "Corestead/config/CConfigDocument.h"

#include "AirvaneTest/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <thread>
#include <vector>

namespace {

// Google Test builds a new fixture for each test, so no test sees another's file or document.
// m_dir is declared before m_cfg and is therefore destroyed after it, which keeps the directory in
// place for as long as the document exists.
class ConfigDocumentTest : public ::testing::Test {
protected:
    void Load(const std::string& text)
    {
        // The text goes to disk byte for byte, so a later comparison with Read() can be exact. A
        // failed ASSERT_TRUE here ends only this helper, not the test that called it.
        airvane_test::WriteFileBytes(File(), text);
        ASSERT_TRUE(m_cfg.Load(Path()));
    }
    std::filesystem::path File() const { return m_dir / "Airvane.cfg"; }
    QString Path() const { return QString::fromStdString(File().string()); }
    std::string Read() const { return airvane_test::ReadFileBytes(File()); }

    airvane_test::TempDir m_dir;
    CConfigDocument m_cfg;
};

}  // namespace

TEST_F(ConfigDocumentTest, ReadsValuesWithTheirDefaults)
{
    // The input covers each way a number can be absent or odd, plus a second RunMode that must not
    // override the first.
    Load("<Config><RunMode value=\"1\"/><Empty value=\"\"/><Bare/><Hex value=\"0x1A\"/><Octal value=\"010\"/>"
         "<Tail value=\"12abc\"/><Word value=\"abc\"/><Negative value=\"-5\"/><Huge value=\"99999999999\"/>"
         "<EmergencySource type=\"1\" index=\"2\"/><Name value=\"新闻频道\"/><RunMode value=\"2\"/></Config>");
    struct Case {
        const char* key;
        const char* attribute;
        long expected;
    };
    // -1 means the key itself is missing. A key that exists but has no such attribute, or has text
    // without leading digits, gives 0. The base follows the prefix: 0x1A is 16 + 10 = 26 and 010
    // is 8. Parsing stops at the first non-digit, so 12abc gives 12, and 99999999999 is clamped to
    // the 32-bit maximum.
    for (const Case c : {Case{"RunMode", "value", 1},  // the first element of a key counts
                         Case{"Missing", "value", -1}, Case{"Bare", "value", 0}, Case{"Empty", "value", 0},
                         Case{"Hex", "value", 26}, Case{"Octal", "value", 8}, Case{"Tail", "value", 12},
                         Case{"Word", "value", 0}, Case{"Negative", "value", -5}, Case{"Huge", "value", 2147483647},
                         Case{"EmergencySource", "type", 1}, Case{"EmergencySource", "index", 2},
                         Case{"EmergencySource", "value", 0}}) {
        EXPECT_EQ(m_cfg.GetLongValue(QString::fromLatin1(c.key), QString::fromLatin1(c.attribute)), c.expected)
            << c.key << "@" << c.attribute;
    }
    EXPECT_EQ(m_cfg.GetStringValue(QStringLiteral("Name")), QString::fromUtf8("新闻频道"));
    EXPECT_EQ(m_cfg.GetStringValue(QStringLiteral("Bare")), QString());
    EXPECT_EQ(m_cfg.GetStringValue(QStringLiteral("Missing")), QString());
    // The string getter returns empty for both a bare and a missing key, so HasKey is what tells
    // them apart.
    EXPECT_TRUE(m_cfg.HasKey(QStringLiteral("Bare")));
    EXPECT_FALSE(m_cfg.HasKey(QStringLiteral("Missing")));
}

TEST_F(ConfigDocumentTest, WithoutADocumentEverythingFailsAndNothingIsWritten)
{
    airvane_test::WriteFileBytes(File(), "<Config><RunMode value=\"1\"/>");  // cut short
    EXPECT_FALSE(m_cfg.Load(Path()));
    EXPECT_FALSE(m_cfg.IsOpen());
    // With no document loaded, reads give the same results as for a missing key: -1 and an empty
    // string.
    EXPECT_EQ(m_cfg.GetLongValue(QStringLiteral("RunMode"), QStringLiteral("value")), -1);
    EXPECT_EQ(m_cfg.GetStringValue(QStringLiteral("RunMode")), QString());
    EXPECT_EQ(m_cfg.SetLongValue(QStringLiteral("RunMode"), 2), 0);
    EXPECT_EQ(m_cfg.SetStringValue(QStringLiteral("RunMode"), QStringLiteral("x")), 0);
    EXPECT_EQ(m_cfg.AddChildStringValue(QStringLiteral("K"), QStringLiteral("C"), QStringLiteral("a"), QStringLiteral("1"),
                                        QString(), QString()),
              0);
    EXPECT_EQ(m_cfg.SaveCfg(), 0);
    EXPECT_EQ(Read(), "<Config><RunMode value=\"1\"/>");  // the damaged file is left for the operator

    // End tags with no open element (the XML reader once wrote below its table of names for them).
    std::string stray = "<Config/>";
    for (int i = 0; i < 42; ++i)
        stray += "</b>";
    airvane_test::WriteFileBytes(File(), stray + "<n>");
    CConfigDocument strayTags;
    EXPECT_FALSE(strayTags.Load(Path()));
    // Saving after a failed load must return 0, or an empty document could replace the file on
    // disk.
    EXPECT_EQ(strayTags.SaveCfg(), 0);

    CConfigDocument missing;
    EXPECT_FALSE(missing.Load(QString::fromStdString((m_dir / "none.cfg").string())));
    EXPECT_EQ(missing.SaveCfg(), 0);
    EXPECT_FALSE(std::filesystem::exists(m_dir / "none.cfg"));
}

TEST_F(ConfigDocumentTest, SettersChangeMemoryUntilSaveCfgWritesTheWholeFile)
{
    Load("<Config><RunMode value=\"1\"/><Keep value=\"other module's\"/></Config>");
    EXPECT_EQ(m_cfg.SetLongValue(QStringLiteral("RunMode"), 3), 1);
    EXPECT_EQ(m_cfg.SetLongValue(QStringLiteral("CuefolioFontsize"), 26), 1);  // appended as the last key
    // The first call creates PlayoutSwitch and the second adds an attribute to that same element,
    // so the saved file holds one PlayoutSwitch with both.
    EXPECT_EQ(m_cfg.SetStringValue(QStringLiteral("PlayoutSwitch"), QStringLiteral("input"), QStringLiteral("4")), 1);
    EXPECT_EQ(m_cfg.SetLongValue(QStringLiteral("PlayoutSwitch"), QStringLiteral("output"), -2), 1);
    EXPECT_EQ(m_cfg.SetStringValue(QStringLiteral("ChannelName"), QStringLiteral("News & <Sport>")), 1);
    // The file still has its old bytes here, while the getter below already sees the new value in
    // memory.
    EXPECT_EQ(Read(), "<Config><RunMode value=\"1\"/><Keep value=\"other module's\"/></Config>");
    EXPECT_EQ(m_cfg.GetLongValue(QStringLiteral("CuefolioFontsize"), QStringLiteral("value")), 26);

    ASSERT_EQ(m_cfg.SaveCfg(), 1);
    // Existing keys keep their place and new ones follow in the order they were set. The & and < >
    // are escaped on writing, and the reload below proves they come back unchanged.
    EXPECT_EQ(Read(), "<Config><RunMode value=\"3\"/><Keep value=\"other module's\"/><CuefolioFontsize value=\"26\"/>"
                      "<PlayoutSwitch input=\"4\" output=\"-2\"/><ChannelName value=\"News &amp; &lt;Sport&gt;\"/></Config>");
    // The file is replaced whole: no temporary file is left beside it.
    int files = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(m_dir.Path()))
        ++files;
    EXPECT_EQ(files, 1);

    CConfigDocument again;
    ASSERT_TRUE(again.Load(Path()));
    EXPECT_EQ(again.GetStringValue(QStringLiteral("ChannelName")), QStringLiteral("News & <Sport>"));
}

TEST_F(ConfigDocumentTest, SettersRefuseWhatTheDocumentCannotHold)
{
    Load("<Config/>");
    // Refused in turn: a key with a space, an empty key, an attribute name starting with a digit,
    // and a control character that XML 1.0 forbids. The last two use a valid key, so the unchanged
    // file also shows that a refused call leaves no empty Key element behind.
    EXPECT_EQ(m_cfg.SetStringValue(QStringLiteral("bad key"), QStringLiteral("x")), 0);
    EXPECT_EQ(m_cfg.SetStringValue(QString(), QStringLiteral("x")), 0);
    EXPECT_EQ(m_cfg.SetStringValue(QStringLiteral("Key"), QStringLiteral("1st"), QStringLiteral("x")), 0);
    EXPECT_EQ(m_cfg.SetStringValue(QStringLiteral("Key"), QStringLiteral("bell\x07")), 0);
    EXPECT_EQ(m_cfg.SaveCfg(), 1);
    EXPECT_EQ(Read(), "<Config/>");
}

TEST_F(ConfigDocumentTest, ChildListsGetSetAddAndDelete)
{
    Load("<Config><SwitcherController><SC1 enabled=\"1\" name=\"Cam\" input=\"1\"/><SC2 name=\"VTR\" input=\"2\" output=\"1\"/>"
         "<Odd enabled=\"0\" input=\"3\" output=\"1\"/></SwitcherController><Empty/></Config>");
    // Results are appended, so the existing entry stays first. Each child adds one entry per list,
    // empty if it lacks the attribute, which keeps the lists aligned by row.
    QStringList enabled{QStringLiteral("kept")}, names, inputs, outputs;
    m_cfg.GetChildStringValue(QStringLiteral("SwitcherController"), QStringLiteral("enabled"), enabled,
                              QStringLiteral("name"), names, QStringLiteral("input"), inputs, QString(), outputs);
    EXPECT_EQ(enabled, (QStringList{QStringLiteral("kept"), QStringLiteral("1"), QString(), QStringLiteral("0")}));
    EXPECT_EQ(names, (QStringList{QStringLiteral("Cam"), QStringLiteral("VTR"), QString()}));
    EXPECT_EQ(outputs, (QStringList{QString(), QString(), QString()}));  // an empty attribute name reads empty
    QStringList a, b;
    m_cfg.GetChildStringValue(QStringLiteral("Empty"), QStringLiteral("x"), a, QStringLiteral("y"), b);
    m_cfg.GetChildStringValue(QStringLiteral("Missing"), QStringLiteral("x"), a, QStringLiteral("y"), b);
    EXPECT_TRUE(a.isEmpty() && b.isEmpty());

    // A pair with an empty attribute name is skipped, not treated as an error, so the call still
    // succeeds.
    EXPECT_EQ(m_cfg.SetChildStringValue(QStringLiteral("SwitcherController"), QStringLiteral("SC2"), QStringLiteral("enabled"),
                                        QStringLiteral("1"), QString(), QStringLiteral("skipped")),
              1);
    EXPECT_EQ(m_cfg.SetChildStringValue(QStringLiteral("SwitcherController"), QStringLiteral("SC9"), QStringLiteral("enabled"),
                                        QStringLiteral("1"), QString(), QString()),
              0);
    EXPECT_EQ(m_cfg.SetChildStringValue(QStringLiteral("SwitcherController"), QStringLiteral("SC1"), QStringLiteral("name"),
                                        QStringLiteral("changed"), QStringLiteral("bad name"), QStringLiteral("x")),
              0);  // one bad pair: nothing is changed
    EXPECT_EQ(m_cfg.AddChildStringValue(QStringLiteral("MediaDirectoryEx"), QStringLiteral("Dir"), QStringLiteral("dir"),
                                        QStringLiteral("/srv/a"), QStringLiteral("name"), QStringLiteral("A")),
              0);  // the key is missing
    // The third pair has no name and is dropped, but the fourth is still stored.
    EXPECT_EQ(m_cfg.AddChildStringValue(QStringLiteral("Empty"), QStringLiteral("Row"), QStringLiteral("a"), QStringLiteral("1"),
                                        QStringLiteral("b"), QStringLiteral("2"), QString(), QStringLiteral("x"),
                                        QStringLiteral("d"), QStringLiteral("4")),
              1);
    // Delete: the first child whose attribute matches, whatever its tag; a child without it is "".
    EXPECT_EQ(m_cfg.DelChildStringValue(QStringLiteral("SwitcherController"), QStringLiteral("ignored"),
                                        QStringLiteral("output"), QStringLiteral("1")),
              1);
    EXPECT_EQ(m_cfg.DelChildStringValue(QStringLiteral("SwitcherController"), QString(), QStringLiteral("output"),
                                        QStringLiteral("9")),
              0);
    ASSERT_EQ(m_cfg.SaveCfg(), 1);
    // Attributes are written in name order, so SC1's input now precedes its name. Its name is
    // still Cam, which confirms the refused change above left it alone.
    EXPECT_EQ(Read(), "<Config><SwitcherController><SC1 enabled=\"1\" input=\"1\" name=\"Cam\"/>"
                      "<Odd enabled=\"0\" input=\"3\" output=\"1\"/></SwitcherController>"
                      "<Empty><Row a=\"1\" b=\"2\" d=\"4\"/></Empty></Config>");
    // Odd has no name, so it matches the empty value. An empty attribute name reads as empty on
    // any child, so the next call removes SC1, the last one left.
    EXPECT_EQ(m_cfg.DelChildStringValue(QStringLiteral("SwitcherController"), QString(), QStringLiteral("name"), QString()), 1);
    EXPECT_EQ(m_cfg.DelChildStringValue(QStringLiteral("SwitcherController"), QString(), QString(), QString()), 1);
    QStringList left, unused;
    m_cfg.GetChildStringValue(QStringLiteral("SwitcherController"), QStringLiteral("input"), left, QString(), unused);
    EXPECT_TRUE(left.isEmpty());
}

TEST_F(ConfigDocumentTest, AccessorsFromManyThreadsKeepTheDocumentWhole)
{
    Load("<Config/>");
    std::vector<std::jthread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([this, t] {
            for (int i = 0; i < 200; ++i) {
                m_cfg.SetLongValue(QStringLiteral("Key%1").arg(t), i);
                m_cfg.GetLongValue(QStringLiteral("Key%1").arg((t + 1) % 4), QStringLiteral("value"));
            }
        });
    // Destroying a jthread joins it, so all writes are finished before the checks. Each key then
    // holds its last value, 199.
    threads.clear();
    for (int t = 0; t < 4; ++t)
        EXPECT_EQ(m_cfg.GetLongValue(QStringLiteral("Key%1").arg(t), QStringLiteral("value")), 199);
    EXPECT_EQ(m_cfg.SaveCfg(), 1);
}
