/*
 * Checks the row store behind the grid without a window: building and renumbering rows, handing
 * them back as parallel lists, the modified flag, and reading import files. Tables of cases drive
 * the first two and the text decoding, with a fresh store or file for each case. An edit starts
 * with BeginEdit, which marks the row's state before the change, and ends with a call that takes
 * the new value and returns whether the modified flag is now set.
 */
#include "Capsway/grid/CBasicGridRows.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>

using namespace capsway;

namespace {

// One way to build a grid and the rows it must leave. The four lists run in parallel with one
// entry per row, and the length of numbers is also the expected row count.
struct RowsCase {
    const char* name;
    int mode;
    std::function<void(CBasicGridRows&)> build;
    QStringList numbers;
    QStringList contents;
    QStringList importPaths;
    std::vector<int> values;
    bool modified;
};

class GridRowModel : public ::testing::TestWithParam<RowsCase> {};

TEST_P(GridRowModel, HoldsTheRowsTheOperatorBuilt)
{
    const RowsCase& c = GetParam();
    CBasicGridRows rows;
    // The mode goes in before the rows because a new row's starting value depends on it: 1 in text
    // mode, 0 in picture mode.
    rows.SetMode(c.mode);
    c.build(rows);
    // Stops on a wrong count, since the loop below indexes the expected lists by row.
    ASSERT_EQ(rows.Count(), c.numbers.size());
    for (int i = 0; i < rows.Count(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(rows.Row(i).number, c.numbers[i]);
        EXPECT_EQ(rows.Row(i).content, c.contents[i]);
        EXPECT_EQ(rows.Row(i).importPath, c.importPaths[i]);
        EXPECT_EQ(rows.Row(i).value, c.values[static_cast<std::size_t>(i)]);
    }
    EXPECT_EQ(rows.IsModified(), c.modified);
}

// Each row gets a path made from its own text, so a deletion that moved texts without their paths
// would be noticed.
void FourRows(CBasicGridRows& rows)
{
    for (const char* text : {"a", "b", "c", "d"})
        rows.AddContentRow(text, QString("/p/") + text, 2);
}

// Adding or replacing rows leaves the flag clear; in this table only the deletion that finds its
// row sets it. The last case starts with one row already there, so three rows at the end also show
// that SetAllRows replaces and does not append.
INSTANTIATE_TEST_SUITE_P(Table, GridRowModel, ::testing::Values(
    RowsCase{"newTextRowPassesOnce", kGridModeText, [](CBasicGridRows& r) { r.AddEmptyRow(); },
             {"1"}, {""}, {""}, {1}, false},
    RowsCase{"newPictureRowHasNoDuration", kGridModePicture, [](CBasicGridRows& r) { r.AddEmptyRow(); },
             {"1"}, {""}, {""}, {0}, false},
    RowsCase{"filledRows", kGridModeText,
             [](CBasicGridRows& r) { r.AddEmptyRow(); r.AddContentRow("x", "/f.txt", 3); },
             {"1", "2"}, {"", "x"}, {"", "/f.txt"}, {1, 3}, false},
    RowsCase{"deleteSecondOfFourRenumbers", kGridModeText,
             [](CBasicGridRows& r) { FourRows(r); EXPECT_TRUE(r.DeleteRow(1)); },
             {"1", "2", "3"}, {"a", "c", "d"}, {"/p/a", "/p/c", "/p/d"}, {2, 2, 2}, true},
    RowsCase{"deleteOutsideChangesNothing", kGridModeText,
             [](CBasicGridRows& r) { r.AddContentRow("a", "", 1); EXPECT_FALSE(r.DeleteRow(1)); },
             {"1"}, {"a"}, {""}, {1}, false},
    // Settings written by hand may hold fewer paths or counts than texts: read them as empty and 0.
    RowsCase{"setAllRowsWithFewerPaths", kGridModeText,
             [](CBasicGridRows& r) { r.AddEmptyRow(); r.SetAllRows({"x", "y", "z"}, {"/p"}, {4}); },
             {"1", "2", "3"}, {"x", "y", "z"}, {"/p", "", ""}, {4, 0, 0}, false}),
    [](const auto& info) { return std::string(info.param.name); });

struct CollectCase {
    const char* name;
    QStringList contents;
    std::vector<int> values;
    bool skipEmpty;
    GridRows expected;
};

class GridCollect : public ::testing::TestWithParam<CollectCase> {};

TEST_P(GridCollect, HandsBackParallelLists)
{
    const CollectCase& c = GetParam();
    CBasicGridRows rows;
    QStringList paths;
    // An empty text gets an empty path and any other text a path built from it, so a path returned
    // beside the wrong text is caught.
    for (const QString& text : c.contents)
        paths.append(text.isEmpty() ? QString() : "/i/" + text);
    rows.SetAllRows(c.contents, paths, c.values);
    const GridRows got = rows.GetAllRows(c.skipEmpty);
    EXPECT_EQ(got.contents, c.expected.contents);
    EXPECT_EQ(got.importPaths, c.expected.importPaths);
    EXPECT_EQ(got.values, c.expected.values);
}

// Skipping empties drops the middle row together with its 5. Texts and paths shrink to two entries
// while values stays at three: 2 and 0 for the kept rows, then a 0 as filler. A caller must
// therefore take the row count from contents, not from values.
INSTANTIATE_TEST_SUITE_P(Table, GridCollect, ::testing::Values(
    // The kept rows' values come first; the list keeps one entry per grid row.
    CollectCase{"skipEmpty", {"x", "", "y"}, {2, 5, 0}, true, {{"x", "y"}, {"/i/x", "/i/y"}, {2, 0, 0}}},
    CollectCase{"keepEmpty", {"x", "", "y"}, {2, 5, 0}, false, {{"x", "", "y"}, {"/i/x", "", "/i/y"}, {2, 5, 0}}},
    CollectCase{"emptyGrid", {}, {}, true, {{}, {}, {}}}),
    [](const auto& info) { return std::string(info.param.name); });

// The flag lights the dialog's Apply: an edit that changes nothing must not, and once set every later
// change tells the dialog again until the apply clears it.
TEST(GridModifiedFlag, FollowsRealChangesUntilCleared)
{
    CBasicGridRows rows;
    rows.AddContentRow("a", "", 3);
    rows.AddContentRow("b", "", 1);

    rows.BeginEdit(0);
    EXPECT_FALSE(rows.OnValueEdited(0, 3)) << "3 to 3";
    EXPECT_FALSE(rows.IsModified());
    rows.BeginEdit(0);
    EXPECT_FALSE(rows.OnContentEdited(0, "a")) << "same text";

    rows.BeginEdit(0);
    EXPECT_TRUE(rows.OnValueEdited(0, 4)) << "3 to 4";
    EXPECT_TRUE(rows.IsModified());
    rows.BeginEdit(1);
    // The result follows the flag and not this one edit: 1 to 1 changes nothing, but the earlier 3
    // to 4 has not been applied yet.
    EXPECT_TRUE(rows.OnValueEdited(1, 1)) << "unchanged, but the flag is still set";
    rows.BeginEdit(1);
    EXPECT_TRUE(rows.OnContentEdited(1, "b2"));

    rows.ClearModified();
    rows.BeginEdit(1);
    EXPECT_FALSE(rows.OnContentEdited(1, "b2")) << "cleared by the apply";
    // Clearing the flag keeps the edit: the 4 typed earlier is still in the row.
    EXPECT_EQ(rows.Row(0).value, 4);

    EXPECT_TRUE(rows.DeleteRow(0));
    EXPECT_TRUE(rows.IsModified()) << "a deletion is a change";
}

// ---- import files ----------------------------------------------------------------------------------

class GridImport : public ::testing::Test {
protected:
    QString Write(const QString& name, const QByteArray& bytes)
    {
        const QString path = m_dir.filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return path;
    }
    QTemporaryDir m_dir;
};

// Writes each UTF-16 unit low byte first, so w (U+0077) becomes 77 00. No mark is added; a case
// that wants one puts FF FE in front.
QByteArray Utf16Le(const QString& text)
{
    QByteArray out;
    for (QChar c : text) {
        out.append(static_cast<char>(c.unicode() & 0xFF));
        out.append(static_cast<char>(c.unicode() >> 8));
    }
    return out;
}

struct ImportCase {
    const char* name;
    QByteArray bytes;
    QString text;
};

// Covers how the encoding is chosen: a mark decides if there is one, bytes that form valid UTF-8
// are read as UTF-8, and the rest as GBK. D6 D0 ends up as GBK because D6 opens a two-byte UTF-8
// sequence that D0 cannot continue.
class GridLoadTextFile : public GridImport, public ::testing::WithParamInterface<ImportCase> {};

// Two of the files run past the 2,048 bytes that are read. In GBK, 1 byte for the a and 2 x 1,023
// for the characters make 2,047, so the last byte is half a character and is dropped. In UTF-16
// the mark takes 2 bytes and leaves 2,046, which is 1,023 characters.
TEST_P(GridLoadTextFile, AirsTheTextTheOperatorSaw)
{
    const ImportCase& c = GetParam();
    // Starts with other text so that the empty file has to replace it, not just leave the string
    // alone.
    QString text = "old";
    ASSERT_TRUE(CBasicGridRows::LoadTextFile(text, Write("in.txt", c.bytes)));
    EXPECT_EQ(text.size(), c.text.size());
    EXPECT_EQ(text, c.text);
}

// "中" is D6 D0 in GBK, E4 B8 AD in UTF-8.
INSTANTIATE_TEST_SUITE_P(Table, GridLoadTextFile, ::testing::Values(
    // The 2,048th byte opens a two-byte character: it is left out whole.
    ImportCase{"gbkCutBeforeASplitCharacter", "a" + QByteArray("\xD6\xD0").repeated(1499) + "b",
               "a" + QString::fromUtf8("中").repeated(1023)},
    // The mark is not text: 2,048 bytes give the mark and 1,023 characters.
    ImportCase{"utf16WithMark", "\xFF\xFE" + Utf16Le(QString(1999, QChar(u'w'))), QString(1023, QChar(u'w'))},
    ImportCase{"linesJoin", "a\r\nb\nc\t", "abc"},
    ImportCase{"empty", "", ""},
    ImportCase{"utf8WithMark", "\xEF\xBB\xBF\xE4\xB8\xAD" "1", QString::fromUtf8("中1")},
    ImportCase{"utf8WithoutMark", "\xE4\xB8\xAD\xE4\xB8\xAD", QString::fromUtf8("中中")},
    ImportCase{"notUtf8IsGbk", "\xD6\xD0x", QString::fromUtf8("中x")}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(GridImport, MissingOrUnreadableFilesLeaveTheTextAlone)
{
    QString text = "kept";
    EXPECT_FALSE(CBasicGridRows::LoadTextFile(text, m_dir.filePath("gone.txt")));
    EXPECT_FALSE(CBasicGridRows::LoadTextFile(text, m_dir.path()));  // a folder is no text file
    EXPECT_EQ(text, "kept");
}

TEST_F(GridImport, ChosenFileFillsTheRowAsTheModeSays)
{
    // The picture sits in a subfolder so that the row's content must be the bare file name while
    // importPath keeps the whole path.
    ASSERT_TRUE(QDir(m_dir.path()).mkpath("x"));
    const QString picture = Write("x/corner.tga", "TGA");
    const QString textFile = Write("news.txt", "line1\nline2");

    CBasicGridRows pictures;
    pictures.SetMode(kGridModePicture);
    pictures.AddEmptyRow();
    pictures.BeginEdit(0);
    EXPECT_TRUE(pictures.OnImportChosen(0, picture));
    EXPECT_EQ(pictures.Row(0).content, "corner.tga");
    EXPECT_EQ(pictures.Row(0).importPath, picture);

    CBasicGridRows texts;
    texts.AddContentRow("typed", "", 1);
    texts.BeginEdit(0);
    // Gone by the time the change is handled: the path is kept, the text and the flag are not touched.
    EXPECT_FALSE(texts.OnImportChosen(0, m_dir.filePath("gone.txt")));
    EXPECT_EQ(texts.Row(0).content, "typed");
    EXPECT_FALSE(texts.IsModified());
    // The failed choice above does not end the edit: a second choice works without another
    // BeginEdit.
    EXPECT_TRUE(texts.OnImportChosen(0, textFile));
    EXPECT_EQ(texts.Row(0).content, "line1line2");
    // There but not readable as a file: the row's text empties.
    texts.BeginEdit(0);
    // LoadTextFile refuses a folder, as the test above shows. Unlike the path that was gone, this
    // one exists, so line1line2 is cleared and not kept.
    EXPECT_TRUE(texts.OnImportChosen(0, m_dir.path()));
    EXPECT_EQ(texts.Row(0).content, "");
}

TEST(GridControlChars, RemovesEverythingBelowSpace)
{
    // The space after \x1F does two jobs: it ends the hex escape, which would otherwise swallow
    // the c as a digit, and it is the lowest character that must survive.
    std::wstring text = L"a\x01\tb\x1F c";
    EXPECT_TRUE(CBasicGridRows::RemoveControlChars(text));
    EXPECT_EQ(text, L"ab c");
    std::wstring empty;
    EXPECT_FALSE(CBasicGridRows::RemoveControlChars(empty));
}

}  // namespace
