// RuDiz.cfg: what the editor reads from small files, and what its writes leave on disk.
#include "Glyphos/CRuDizConfig.h"
#include "Glyphos/GlyphosOwnTexts.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using glyphos::CRuDizConfig;
using glyphos::RuDizSettings;

namespace {

// A file that cannot be opened gives the same empty array as an empty file.
QByteArray ReadAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Truncating matters when the file exists: a shorter text would otherwise keep the old tail. A
// short write counts as failure.
bool WriteAll(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

// One settings file and the values expected from it. `name` becomes part of the test's name, so it
// has to be unique and made of letters and digits.
struct ReadCase {
    const char* name;
    const char* body;  // null: no file
    QString captionFolder;
    int format;
    int width;
    unsigned int language;
    const char* table;
    int textOrder;
};

class RuDizReading : public ::testing::TestWithParam<ReadCase> {};

TEST_P(RuDizReading, GivesTheEditorsValues)
{
    const ReadCase& c = GetParam();
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("RuDiz.cfg"));
    // With a null body nothing is written, so the config is opened on a path that does not exist.
    if (c.body != nullptr) {
        ASSERT_TRUE(WriteAll(path, c.body));
    }
    CRuDizConfig config(path);
    const RuDizSettings s = config.ReadSettings();
    EXPECT_EQ(s.captionFolder, c.captionFolder);
    EXPECT_EQ(static_cast<int>(s.screenFormat), c.format);
    EXPECT_EQ(s.pageWidth, c.width);
    EXPECT_EQ(s.language, c.language);
    // The table's file name is derived from the language just read, so a wrong number and a wrong
    // mapping both show here.
    EXPECT_EQ(glyphos::EditorLexiconFile(s.language), QString::fromLatin1(c.table));
    EXPECT_EQ(s.textOrder, c.textOrder);
}

// Only format 3 gives a width of 1920; 0 and 4 lie outside 1 to 3 and fall back to 1 with 720. An
// absent Language element reads as 1, but one without a value reads as 0, and both lead to
// Lexipan.lang. In the malformed case the folder stays empty although "/x" comes before the error:
// no part of a broken file is used.
INSTANTIATE_TEST_SUITE_P(Files, RuDizReading, ::testing::Values(
    ReadCase{"OneTrailingSeparatorDropped", "<c><RootDirectory>/srv/cap/</RootDirectory><ScreenFormat value=\"2\"/></c>",
             "/srv/cap", 2, 720, 1, "Lexipan.lang", 0},
    ReadCase{"TwoTrailingSeparatorsKeepOne", "<c><RootDirectory>/srv/cap//</RootDirectory><ScreenFormat value=\"3\"/></c>",
             "/srv/cap/", 3, 1920, 1, "Lexipan.lang", 0},
    ReadCase{"TheRootStays", "<any><RootDirectory>/</RootDirectory><Language value=\"3\"/></any>", "/", 1, 720, 3,
             "Lexipen.lang", 0},
    ReadCase{"FormatZeroIsPal", "<c><ScreenFormat value=\"0\"/><Language value=\"2\"/><SmalLanID value=\"1\"/></c>",
             "", 1, 720, 2, "Lexipat.lang", 1},
    ReadCase{"FormatFourIsPal", "<c><ScreenFormat value=\"4\"/></c>", "", 1, 720, 1, "Lexipan.lang", 0},
    ReadCase{"LanguageWithoutValueIsZero", "<c><Language/><SmalLanID/></c>", "", 1, 720, 0, "Lexipan.lang", 0},
    ReadCase{"MissingFile", nullptr, "", 1, 720, 1, "Lexipan.lang", 0},
    ReadCase{"MalformedFile", "<c><RootDirectory>/x</c>", "", 1, 720, 1, "Lexipan.lang", 0}),
    [](const ::testing::TestParamInfo<ReadCase>& info) { return std::string(info.param.name); });

// Starts from a file with one unrelated element, so both writes have to add theirs, and the
// element already there has to survive.
TEST(RuDizWriting, MissingElementsAreAppendedAndSavedAtOnce)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("RuDiz.cfg"));
    ASSERT_TRUE(WriteAll(path, "<RuDiz><CompanyName>Norvale</CompanyName></RuDiz>"));
    CRuDizConfig config(path);
    EXPECT_TRUE(config.WriteNumber(QStringLiteral("ScreenFormat"), 3));
    // A text key that is not there yet is stored too (it used to be dropped without a word).
    EXPECT_TRUE(config.WriteText(QStringLiteral("RootDirectory"), QStringLiteral("/srv/字幕")));

    // A second object reads the file afresh, so the values must have reached the disk without any
    // closing or saving call on the first. The Chinese folder name also checks that the encoding
    // survives the round trip.
    CRuDizConfig reread(path);
    EXPECT_EQ(reread.ReadNumber(QStringLiteral("ScreenFormat")), 3);
    EXPECT_EQ(reread.ReadText(QStringLiteral("RootDirectory")), QStringLiteral("/srv/字幕"));
    EXPECT_EQ(reread.ReadText(QStringLiteral("CompanyName")), QStringLiteral("Norvale"));
    // ReadNumber reports an absent element as -1, unlike ReadSettings, which puts the default 1 in
    // place of a missing Language.
    EXPECT_EQ(reread.ReadNumber(QStringLiteral("Language")), -1);
}

TEST(RuDizWriting, AMissingFileIsMadeByTheFirstWrite)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("RuDiz.cfg"));
    CRuDizConfig config(path);
    // A missing file is a state of its own and, unlike a malformed one, does not block writing.
    EXPECT_EQ(config.GetState(), CRuDizConfig::State::Missing);
    EXPECT_TRUE(config.WriteText(QStringLiteral("MaterialFileDirectory"), QStringLiteral("/srv/m")));
    EXPECT_EQ(CRuDizConfig(path).ReadText(QStringLiteral("MaterialFileDirectory")), QStringLiteral("/srv/m"));
}

// A file that cannot be parsed may still hold settings someone can repair by hand, so both kinds
// of write have to refuse it.
TEST(RuDizWriting, AMalformedFileIsNeverWrittenOver)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("RuDiz.cfg"));
    // The root element is never closed, while the elements before the break are well formed.
    const QByteArray broken = "<RuDiz><RootDirectory>/srv/cap</RootDirectory><SmalLanID value=\"1\">";
    ASSERT_TRUE(WriteAll(path, broken));
    CRuDizConfig config(path);
    EXPECT_EQ(config.GetState(), CRuDizConfig::State::Malformed);
    EXPECT_FALSE(config.WriteNumber(QStringLiteral("ScreenFormat"), 2));
    EXPECT_FALSE(config.WriteText(QStringLiteral("RootDirectory"), QStringLiteral("/elsewhere")));
    // The bytes are compared, not parsed values, so even a rewrite with equal content in another
    // form would fail.
    EXPECT_EQ(ReadAll(path), broken);
}

}  // namespace
