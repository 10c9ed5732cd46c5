/*
 * Pins down how CIni reads and rewrites an ini file, down to the exact bytes. The fixture points
 * one CIni at a path in a temporary folder; a test puts raw bytes there, works through CIni, then
 * checks both what CIni returns and what the file holds. Covered are name matching, length limits,
 * encodings, deletion, refused entries, failed saves and writers in parallel. A refused or failed
 * change has to leave the file byte for byte as it was.
 */
#include "Corestead/config/CIni.h"

#include "AirvaneTest/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sys/stat.h>
#include <thread>
#include <vector>

namespace {

// Write and Read go round CIni, so a test can set up and inspect bytes that CIni itself would
// trim, cut or convert. SetUp names the path without making a file, which lets a test start from a
// missing one.
class IniFile : public ::testing::Test {
protected:
    void SetUp() override { m_ini.SetFilePath(QString::fromStdString(Path().string())); }
    std::filesystem::path Path() const { return m_dir / "Test.ini"; }
    void Write(const std::string& bytes) { airvane_test::WriteFileBytes(Path(), bytes); }
    std::string Read() const { return airvane_test::ReadFileBytes(Path()); }

    airvane_test::TempDir m_dir;
    CIni m_ini;
};

}  // namespace

TEST_F(IniFile, ReadsWithWindowsRules)
{
    Write("; operator lock\r\n"
          "[User]\r\n"
          "  Name = operator  \r\n"
          "Password=\"secret word\"\r\n"
          "Empty=\r\n"
          "Pair=a=b\r\n"
          "[Other]\r\n"
          "Name=second\r\n"
          "[user]\r\n"
          "Name=duplicate section is not read\r\n");
    struct Case {
        const char* section;
        const char* key;
        const char* expected;
    };
    // Section and key match without regard to case, blanks around a value and its enclosing quotes
    // are dropped, and the value starts after the first '=', so Pair gives a=b. The second section
    // spelled [user] is neither merged nor preferred. An empty value and a missing key both read
    // as an empty string, so GetValue cannot tell them apart.
    for (const Case c : {Case{"User", "Name", "operator"}, Case{"USER", "name", "operator"},
                         Case{"User", "Password", "secret word"}, Case{"User", "Empty", ""}, Case{"User", "Pair", "a=b"},
                         Case{"Other", "Name", "second"}, Case{"User", "Missing", ""}, Case{"Nowhere", "Name", ""},
                         Case{"User", "; operator lock", ""}}) {
        EXPECT_EQ(m_ini.GetValue(QString::fromLatin1(c.section), QString::fromLatin1(c.key)),
                  QString::fromLatin1(c.expected))
            << c.section << "/" << c.key;
    }
}

TEST_F(IniFile, MissingFileReadsEmptyAndTheFirstWriteCreatesIt)
{
    EXPECT_EQ(m_ini.GetValue(QStringLiteral("TempList.ply"), QStringLiteral("BreakID")), QString());
    // The stale entry shows that the list is cleared even when there is no file to read.
    QStringList names{QStringLiteral("stale")};
    EXPECT_EQ(m_ini.GetSections(names), 0);
    EXPECT_TRUE(names.isEmpty());

    ASSERT_TRUE(m_ini.SetValue(QStringLiteral("TempList.ply"), QStringLiteral("BreakID"), QStringLiteral("17")));
    ASSERT_TRUE(m_ini.SetValue(QStringLiteral("TempList.ply"), QStringLiteral("BreakPoint"), QStringLiteral("33554432")));
    // Other case finds the same entry: the value becomes 18 in place, while the section and key
    // keep the spelling of the first write.
    ASSERT_TRUE(m_ini.SetValue(QStringLiteral("tEMPlIST.PLY"), QStringLiteral("breakid"), QStringLiteral("18")));
    EXPECT_EQ(Read(), "[TempList.ply]\nBreakID=18\nBreakPoint=33554432\n");
}

TEST_F(IniFile, WritesKeepCommentsOrderAndBlankLines)
{
    Write("# switcher table\r\n[A]\r\nx=1\r\n\r\n[B]\r\ny=2\r\n");
    ASSERT_TRUE(m_ini.SetValue(QStringLiteral("A"), QStringLiteral("z"), QStringLiteral("3")));
    ASSERT_TRUE(m_ini.SetValue(QStringLiteral("B"), QStringLiteral("Y"), QStringLiteral(" 4 ")));
    ASSERT_TRUE(m_ini.SetValue(QStringLiteral("C"), QStringLiteral("k"), QStringLiteral("v")));
    // z=3 goes after the last entry of [A], ahead of the blank line, and the new section gets a
    // blank line before it. The value " 4 " is stored with its blanks, which are dropped on
    // reading. The whole file comes out with LF line ends, although it had CRLF.
    EXPECT_EQ(Read(), "# switcher table\n[A]\nx=1\nz=3\n\n[B]\ny= 4 \n\n[C]\nk=v\n");
    EXPECT_EQ(m_ini.GetValue(QStringLiteral("b"), QStringLiteral("y")), QStringLiteral("4"));
}

TEST_F(IniFile, RefusesEntriesThatWouldBreakTheFile)
{
    Write("[A]\nx=1\n");
    const std::string before = Read();
    struct Case {
        QString section, key, value;
    };
    // Each entry would read back as something else. A line break would start a new line, ']' would
    // end the section name early, and k=j with the value v would read as key k with the value j=v.
    // An empty section or a blank key is refused as well.
    for (const Case& c : {Case{QStringLiteral("A"), QStringLiteral("k"), QStringLiteral("two\nlines")},
                          Case{QStringLiteral("A"), QStringLiteral("k\r"), QStringLiteral("v")},
                          Case{QStringLiteral("A]"), QStringLiteral("k"), QStringLiteral("v")},
                          Case{QStringLiteral("A"), QStringLiteral("k=j"), QStringLiteral("v")},
                          Case{QString(), QStringLiteral("k"), QStringLiteral("v")},
                          Case{QStringLiteral("A"), QStringLiteral("  "), QStringLiteral("v")}}) {
        EXPECT_FALSE(m_ini.SetValue(c.section, c.key, c.value)) << c.section.toStdString() << "/" << c.key.toStdString();
    }
    EXPECT_EQ(Read(), before);
}

TEST_F(IniFile, ValuesAreCutTo259Characters)
{
    const QString longValue(300, u'x');
    ASSERT_TRUE(m_ini.SetValue(QStringLiteral("A"), QStringLiteral("k"), longValue));
    // The check goes through GetValue, so it does not settle whether the cut happens on writing or
    // on reading.
    EXPECT_EQ(m_ini.GetValue(QStringLiteral("A"), QStringLiteral("k")), QString(259, u'x'));
    // A surrogate pair at the cut is not split.
    const QString emoji = QString(258, u'y') + QString::fromUtf8("\xF0\x9F\x8E\xAC") + QStringLiteral("z");
    ASSERT_TRUE(m_ini.SetValue(QStringLiteral("A"), QStringLiteral("e"), emoji));
    // The text has 258 + 2 + 1 = 261 UTF-16 units. A cut at 259 would leave the first half of the
    // pair alone, so the result stops at 258.
    EXPECT_EQ(m_ini.GetValue(QStringLiteral("A"), QStringLiteral("e")), QString(258, u'y'));
}

TEST_F(IniFile, KeyValuesSplitAtTheFirstEqualsSign)
{
    Write("[Models]\nKP0804=*%02d%02d!\nformula=a=b\nbare line\n;comment\n\n[Next]\nq=1\n");
    QStringList keys{QStringLiteral("old")}, values{QStringLiteral("old")};
    // The three entries are KP0804, formula and the bare line; the comment and the blank line are
    // not counted. A line without '=' comes back with an empty key and the whole line as its
    // value, so the two lists stay in step.
    ASSERT_EQ(m_ini.GetKeyValues(keys, values, QStringLiteral("models")), 3);
    EXPECT_EQ(keys, (QStringList{QStringLiteral("KP0804"), QStringLiteral("formula"), QString()}));
    EXPECT_EQ(values, (QStringList{QStringLiteral("*%02d%02d!"), QStringLiteral("a=b"), QStringLiteral("bare line")}));
    EXPECT_EQ(m_ini.GetKeyValues(keys, values, QStringLiteral("absent")), 0);
    EXPECT_TRUE(keys.isEmpty());
}

TEST_F(IniFile, ListsAreCutToTheirCharacterBudgets)
{
    std::string text;
    for (int i = 0; i < 400; ++i)
        text += "[Section" + std::to_string(1000 + i) + "]\n";  // 11 characters + separator each
    text += "[Big]\n";
    for (int i = 0; i < 1000; ++i)
        text += "k" + std::to_string(1000 + i) + "=v\n";  // 7 characters + separator each
    Write(text);

    QStringList names;
    const int count = m_ini.GetSections(names);
    EXPECT_EQ(count, names.size());
    // The count starts at 1 for a closing character after the last separator: 1 + 170 * 12 + 7 =
    // 2048.
    qsizetype used = 1;
    for (const QString& name : names)
        used += name.size() + 1;
    EXPECT_LE(used, CIni::kMaxSectionNamesChars);
    EXPECT_EQ(names.size(), 2047 / 12 + 1);  // 170 whole names and a cut one
    // 170 names of 12 characters take 2040 of the 2047, which leaves 7: one for the separator and
    // 6 for the cut name, "Sectio". Callers must therefore expect the last name of a long list to
    // be incomplete.
    EXPECT_EQ(names.back().size(), 2047 - 170 * 12 - 1);

    QStringList keys, values;
    m_ini.GetKeyValues(keys, values, QStringLiteral("Big"));
    qsizetype section = 1;
    for (qsizetype i = 0; i < keys.size(); ++i)
        section += keys[i].size() + 1 + values[i].size() + 1;
    EXPECT_LE(section, CIni::kMaxSectionChars);
    // The lower bound catches a list that is cut far too early; 700 entries of 8 characters are
    // 5600.
    EXPECT_GT(keys.size(), 700);
}

TEST_F(IniFile, DeletesKeysAndSections)
{
    Write("[A]\nx=1\ny=2\n[B]\nz=3\n[C]\nw=4\n");
    EXPECT_TRUE(m_ini.DelKey(QStringLiteral("a"), QStringLiteral("X")));
    // Deleting something that is not there counts as success, since the wanted state already
    // holds.
    EXPECT_TRUE(m_ini.DelKey(QStringLiteral("A"), QStringLiteral("missing")));
    EXPECT_TRUE(m_ini.DelSection(QStringLiteral("b")));
    EXPECT_TRUE(m_ini.DelSection(QStringLiteral("missing")));
    EXPECT_EQ(Read(), "[A]\ny=2\n[C]\nw=4\n");
    QStringList names;
    EXPECT_EQ(m_ini.GetSections(names), 2);
    // The result 0 means that no section is left; a failed removal gives another number.
    EXPECT_EQ(m_ini.DelAllSections(), 0);
    EXPECT_EQ(m_ini.GetSections(names), 0);
}

TEST_F(IniFile, SeveralKeysAreWrittenInOneSaveOrNotAtAll)
{
    Write("[User]\nName=old\nPassword=h1\n");
    ASSERT_TRUE(m_ini.SetValues(QStringLiteral("User"), {{QStringLiteral("Password"), QStringLiteral("h2")},
                                                         {QStringLiteral("Name"), QStringLiteral("new")},
                                                         {QStringLiteral("Since"), QStringLiteral("today")}}));
    // Keys already present change where they stand, whatever the order of the call, and the new
    // key goes to the end.
    EXPECT_EQ(Read(), "[User]\nName=new\nPassword=h2\nSince=today\n");
    // One entry that would break the file refuses them all.
    EXPECT_FALSE(m_ini.SetValues(QStringLiteral("User"), {{QStringLiteral("Password"), QStringLiteral("h3")},
                                                          {QStringLiteral("Name"), QStringLiteral("a\nb")}}));
    // The pair with h3 comes first and is valid, yet h2 stays, so nothing may be saved before all
    // pairs are checked.
    EXPECT_EQ(Read(), "[User]\nName=new\nPassword=h2\nSince=today\n");
}

TEST_F(IniFile, AnOwnerOnlyFileIsWrittenWithMode0600WhateverItHadBefore)
{
    // The mask is cleared so that the mode seen later is the one CIni asked for. Under a mask such
    // as 077 a file requested with 0666 would become 0600 by itself and the test would prove
    // nothing.
    const mode_t umaskBefore = ::umask(0);
    Write("[User]\nName=a\n");
    std::filesystem::permissions(Path(), std::filesystem::perms(0666));
    m_ini.SetOwnerOnly(true);
    EXPECT_TRUE(m_ini.SetValue(QStringLiteral("User"), QStringLiteral("Name"), QStringLiteral("b")));
    struct stat info {};
    ASSERT_EQ(::stat(Path().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    // A new file too.
    std::filesystem::remove(Path());
    EXPECT_TRUE(m_ini.SetValue(QStringLiteral("User"), QStringLiteral("Name"), QStringLiteral("c")));
    ASSERT_EQ(::stat(Path().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    ::umask(umaskBefore);
}

TEST_F(IniFile, RemovingEverySectionLeavesNoneWhateverTheirNamesAndNumber)
{
    // A name longer than a value, and more names than GetSections hands out: "all removed" must
    // not be reported while any section is left in the file.
    std::string text = "; kept\n[" + std::string(300, 'L') + "]\nk=v\n";
    for (int i = 0; i < 200; ++i)
        text += "[Section" + std::to_string(1000 + i) + "]\nk=v\n";
    Write(text);
    EXPECT_EQ(m_ini.DelAllSections(), 0);
    // The comment ahead of the first section belongs to no section and so survives.
    EXPECT_EQ(Read(), "; kept\n");
    QStringList names;
    EXPECT_EQ(m_ini.GetSections(names), 0);
}

TEST_F(IniFile, AWriteLeavesOtherSectionsOfAUtf16FileAsTheyRead)
{
    // UTF-16LE with half a surrogate pair in section A; the write to section B rewrites the file as
    // UTF-8, where that half cannot stand. Section A must read the same before and after.
    static constexpr char kFile[] = "\xFF\xFE[\0A\0]\0\n\0k\0=\0\x00\xDC\n\0[\0B\0]\0\n\0x\0=\0" "1\0\n\0";
    // The explicit length is needed because the text is full of zero bytes, and a plain C string
    // would end at the first. The literal is broken before the 1 because \01 would be read as one
    // octal escape.
    Write(std::string(kFile, sizeof kFile - 1));
    QStringList keysBefore, valuesBefore, keysAfter, valuesAfter;
    m_ini.GetKeyValues(keysBefore, valuesBefore, QStringLiteral("A"));
    // Without this, two empty lists would compare equal below and hide a value that was never
    // read.
    ASSERT_EQ(valuesBefore.size(), 1);
    ASSERT_TRUE(m_ini.SetValue(QStringLiteral("B"), QStringLiteral("x"), QStringLiteral("2")));
    m_ini.GetKeyValues(keysAfter, valuesAfter, QStringLiteral("A"));
    EXPECT_EQ(keysAfter, keysBefore);
    EXPECT_EQ(valuesAfter, valuesBefore);
    EXPECT_EQ(m_ini.GetValue(QStringLiteral("B"), QStringLiteral("x")), QStringLiteral("2"));
}

TEST_F(IniFile, AFailedWriteLeavesTheFileAsItWas)
{
    if (::geteuid() == 0)
        GTEST_SKIP() << "root writes into read-only folders";
    Write("[A]\nx=1\n");
    // The folder loses its write permission but the file keeps its own mode. The save is still
    // expected to fail, so it must depend on making a file in the folder rather than writing into
    // the old one.
    std::filesystem::permissions(m_dir.Path(), std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
    EXPECT_FALSE(m_ini.SetValue(QStringLiteral("A"), QStringLiteral("x"), QStringLiteral("2")));
    EXPECT_NE(m_ini.DelAllSections(), 0);
    // Entries of the folder cannot be removed until its write permission is back.
    std::filesystem::permissions(m_dir.Path(), std::filesystem::perms::owner_all);
    EXPECT_EQ(Read(), "[A]\nx=1\n");
}

TEST_F(IniFile, WritesThatCannotHappenReportFailure)
{
    // A folder where the file should be: nothing can be read or written.
    std::filesystem::create_directory(Path());
    EXPECT_EQ(m_ini.GetValue(QStringLiteral("A"), QStringLiteral("x")), QString());
    EXPECT_FALSE(m_ini.SetValue(QStringLiteral("A"), QStringLiteral("x"), QStringLiteral("1")));
    // Unlike a missing key, a file that cannot be read is a failure: CIni cannot know that the key
    // is absent.
    EXPECT_FALSE(m_ini.DelKey(QStringLiteral("A"), QStringLiteral("x")));
    EXPECT_FALSE(m_ini.DelSection(QStringLiteral("A")));
    EXPECT_TRUE(std::filesystem::is_directory(Path()));

    // A readable file in a folder where no file can be made (not even by root).
    CIni kernel;
    kernel.SetFilePath(QStringLiteral("/proc/version"));
    const std::string before = airvane_test::ReadFileBytes("/proc/version");
    EXPECT_FALSE(kernel.SetValue(QStringLiteral("A"), QStringLiteral("x"), QStringLiteral("1")));
    EXPECT_EQ(airvane_test::ReadFileBytes("/proc/version"), before);
}

TEST_F(IniFile, ReadsGbkAndUtf16FilesOfOlderMachines)
{
    Write("[User]\r\nName=\xD6\xD0\xCE\xC4\r\n");  // GBK
    // These bytes are not valid UTF-8, as D0 cannot follow D6, and there is no byte-order mark.
    EXPECT_EQ(m_ini.GetValue(QStringLiteral("User"), QStringLiteral("Name")), QString::fromUtf8("中文"));
    Write(std::string("\xFF\xFE[\0U\0]\0\n\0k\0=\0\x2D\x4E\n\0", 18));  // UTF-16LE with its mark: k=中
    EXPECT_EQ(m_ini.GetValue(QStringLiteral("U"), QStringLiteral("k")), QString::fromUtf8("中"));
}

TEST_F(IniFile, ConcurrentWritersLoseNoKey)
{
    std::vector<std::jthread> writers;
    for (int t = 0; t < 4; ++t)
        writers.emplace_back([this, t] {
            // Each thread has its own CIni on the same path, so what keeps the writers apart has
            // to work across objects. Each SetValue rewrites a file the others are changing too; a
            // read and a save that were not one step would drop keys.
            CIni ini;
            ini.SetFilePath(QString::fromStdString(Path().string()));
            for (int i = 0; i < 25; ++i)
                ini.SetValue(QStringLiteral("S"), QStringLiteral("k%1_%2").arg(t).arg(i), QString::number(i));
        });
    // Destroying a jthread joins it, so all writes are finished before the count of 4 * 25 = 100
    // is taken.
    writers.clear();
    QStringList keys, values;
    EXPECT_EQ(m_ini.GetKeyValues(keys, values, QStringLiteral("S")), 100);
}

TEST(CIniNames, DefaultAndNamedFilesLieBesideTheProgram)
{
    const CIni byDefault;
    EXPECT_TRUE(byDefault.GetFileName().endsWith(QStringLiteral("/Corestead_test.ini"))) << byDefault.GetFileName().toStdString();
    const CIni named(QStringLiteral("LockScreen.ini"));
    EXPECT_TRUE(named.GetFileName().endsWith(QStringLiteral("/LockScreen.ini")));
    // A bare name turns into an absolute path, so the working directory plays no part.
    EXPECT_TRUE(named.GetFileName().startsWith(u'/'));
}
