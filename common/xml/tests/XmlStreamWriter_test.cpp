// The stream writer gives the bytes the document writer gives for the same tree, refuses what XML
// cannot carry, and saves only a whole document; written into the file as it goes, it leaves the
// old file whole whatever fails on the way.
#include "GearbinTestUtil.h"

#include "Gearbin/XmlStreamWriter.h"

#include "AirvaneTest/FileSizeLimit.h"
#include "AirvaneTest/TempDir.h"

#include <climits>
#include <cstdio>
#include <filesystem>

using airvane_test::TempDir;
using namespace gearbin_test;

namespace {

// Copies the bytes produced so far into a string of its own, so they compare directly with a
// literal or with Xml's result. It is also read after a refusal, to see where the output stopped.
std::string Written(const gearbin::XmlStreamWriter& writer)
{
    return std::string(writer.Written());
}

}  // namespace

// Each text written by both writers: the same bytes.
class StreamWriterTexts : public ::testing::TestWithParam<QString> {};

TEST_P(StreamWriterTexts, GiveTheDocumentWritersBytes)
{
    // Both sides build list, then item0000, then remark and n, and only the way of building
    // differs. A change to one half has to be made in the other, or the comparison no longer says
    // anything about escaping.
    const QString& text = GetParam();
    IXMLDOMDocumentPtr doc = xmlCreateDoc(QStringLiteral("list"));
    const IXMLDOMElementPtr root = xmlGetDocElement(doc);
    const IXMLDOMElementPtr group = xmlAppendElement(root, QStringLiteral("item0000"));
    ASSERT_TRUE(xmlSetTextValue(xmlAppendElement(group, QStringLiteral("remark")), text));
    // The tree takes the number as text while the stream writer formats INT_MIN itself. Its
    // magnitude, 2147483648, does not fit a 32-bit int, so formatting that negates the value first
    // would go wrong here.
    ASSERT_TRUE(xmlSetTextValue(xmlAppendElement(group, QStringLiteral("n")), QStringLiteral("-2147483648")));

    gearbin::XmlStreamWriter writer;
    // Open and Close pair up by nesting, so the two elements opened here need two Close calls.
    // Text and Number write a whole child element, both tags included, and need none.
    writer.Open("list");
    writer.Open("item0000");
    writer.Text("remark", text);
    writer.Number("n", INT_MIN);
    writer.Close();
    writer.Close();
    ASSERT_TRUE(writer.Ok()) << writer.Error().toStdString();
    EXPECT_EQ(Written(writer), Xml(doc));
}

INSTANTIATE_TEST_SUITE_P(
    Table, StreamWriterTexts,
    ::testing::Values(QString(), QStringLiteral("plain"), QStringLiteral("a&b <1> > &amp;"),
                      QStringLiteral("\"q\" 'a'"), QStringLiteral("one\r\ntwo\tthree\r"),
                      QString::fromUtf8("早间新闻 Ölgemälde"), QString::fromUtf8("\xF0\x9F\x98\x80 \xF4\x8F\xBF\xBD"),
                      QString::fromUtf8("\xC2\x85\xEF\xBF\xBD ]]>"), QStringLiteral("%1 %d \\ /")));

TEST(StreamWriter, RefusesNamesAndTextsXmlCannotCarryAndWritesNothingMore)
{
    // Each tag breaks the rule for names in its own way: empty, a leading digit, a space, a markup
    // character, a leading hyphen, and no string at all.
    const char* const badTags[] = {"", "1a", "a b", "a<b", "-a", nullptr};
    for (const char* tag : badTags) {
        gearbin::XmlStreamWriter writer;
        writer.Open("list");
        writer.Text(tag, QStringLiteral("x"));
        EXPECT_FALSE(writer.Ok()) << (tag ? tag : "null");
        // The tag "after" is a good name, so only the earlier refusal can keep it out. The output
        // has to stay at "<list>": neither part of the bad element nor anything later may follow.
        writer.Number("after", 1);
        EXPECT_EQ(Written(writer), "<list>") << (tag ? tag : "null");
    }
    // One control character, a high surrogate with nothing after it, a low surrogate with nothing
    // before it, and the two noncharacters U+FFFF and U+FFFE. A QString can hold all of these, so
    // the writer has to check the text itself.
    const QString badTexts[] = {QString(QChar(0x1)), QStringLiteral("a") + QChar(0xD800),
                                QString(QChar(0xDC00)) + QStringLiteral("a"), QString(QChar(0xFFFF)),
                                QString(QChar(0xFFFE))};
    for (const QString& text : badTexts) {
        gearbin::XmlStreamWriter writer;
        writer.Open("list");
        writer.Text("t", text);
        EXPECT_FALSE(writer.Ok());
        EXPECT_FALSE(writer.Error().isEmpty());
    }
    // A Close with no element open is an error of the writer, not a call that is passed over.
    gearbin::XmlStreamWriter unbalanced;
    unbalanced.Close();
    EXPECT_FALSE(unbalanced.Ok());
    gearbin::XmlStreamWriter other;
    // From C++20 a u8 literal is made of char8_t, which does not convert to const char*. The cast
    // hands over the same UTF-8 bytes under either standard.
    other.Open(reinterpret_cast<const char*>(u8"节目单"));
    other.Close();
    EXPECT_TRUE(other.Ok()) << "names of other scripts are names";
}

TEST(StreamWriter, SavesOnlyAWholeDocumentAndKeepsTheOldFileOtherwise)
{
    const TempDir dir;
    const auto path = dir / "list.xml";
    // The marker content shows whether a refused save touched the file, since none of the writers
    // below could produce it.
    airvane_test::WriteFileBytes(path, "<old/>");
    const QString target = QString::fromStdString(path.string());
    {
        // Three writers are refused for three reasons: an element left open, a text XML cannot
        // carry, and no element written at all. All aim at the same path, so a single wrong save
        // would show in the check after the block.
        gearbin::XmlStreamWriter open;
        open.Open("list");
        EXPECT_FALSE(open.Save(target)) << "an element still open";
        gearbin::XmlStreamWriter failed;
        failed.Open("list");
        failed.Text("t", QString(QChar(0x1)));
        // The Open has its Close here, so the bad text is the reason for the refusal and not an
        // unfinished element.
        failed.Close();
        EXPECT_FALSE(failed.Save(target));
        gearbin::XmlStreamWriter empty;
        EXPECT_FALSE(empty.Save(target));
    }
    EXPECT_EQ(airvane_test::ReadFileBytes(path), "<old/>");
    gearbin::XmlStreamWriter writer;
    writer.Open("list");
    writer.Number("count", 2);
    writer.Close();
    ASSERT_TRUE(writer.Save(target));
    EXPECT_EQ(airvane_test::ReadFileBytes(path), "<list><count>2</count></list>");
    // The same writer has just saved successfully, so only the absent folder can make this fail.
    // The count below would also show the folder if the save had created it.
    EXPECT_FALSE(writer.Save(QString::fromStdString((dir / "missing" / "list.xml").string())));
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()), std::filesystem::directory_iterator{}), 1)
        << "no temporary left beside the file";
}

// ---- Into a file, chunk by chunk -----------------------------------------------------------------

namespace {

// Counts the entries directly in the folder, subfolders included but not entered. The tests expect
// 1, the target itself, so a forgotten temporary makes it 2.
std::size_t FilesIn(const TempDir& dir)
{
    return static_cast<std::size_t>(
        std::distance(std::filesystem::directory_iterator(dir.Path()), std::filesystem::directory_iterator{}));
}

// A list of `items` groups, plus one text of `longText` characters, written the same way into any
// writer.
void WriteList(gearbin::XmlStreamWriter& writer, int items, int longText)
{
    writer.Open("list");
    // The list states its own length first, so even with no items the root has a child: items 0
    // gives <list><count>0</count></list>.
    writer.Number("count", items);
    char tag[24];
    for (int i = 0; i < items; ++i) {
        // Four digits are the least, not the most: 0 gives item0000 and 11999 gives item11999. The
        // buffer is overwritten only after the group's Close, so the tag's characters hold while
        // its element is open.
        std::snprintf(tag, sizeof tag, "item%04d", i);
        writer.Open(tag);
        writer.Number("index", i);
        writer.Text("path", QStringLiteral("MediaMain\\新闻\\clip %1 & <b>.mxf").arg(i));
        // Repeats the text one to seven times: i = 6 gives seven, i = 7 gives one again. Groups of
        // different lengths make the chunk borders fall at different places within a group.
        writer.Text("remark", QStringLiteral("早间新闻\r\nline ").repeated(1 + i % 7));
        writer.Close();
    }
    // Zero leaves the element out. With 300,000 characters the escaped text is 1,500,000 bytes,
    // more than five chunks of 262,144, so a single call has to be spread over several writes.
    if (longText > 0)
        writer.Text("long", QString(longText, QChar(u'&')));  // five bytes a character
    // Closes the root but neither saves nor commits; that stays with the caller, and some tests
    // leave it out on purpose.
    writer.Close();
}

struct FileCase {
    // Becomes part of the test's name, so it must be unique in the table and hold only letters,
    // digits and underscores.
    const char* name;
    int items;
    int longText;
};

}  // namespace

class StreamWriterIntoAFile : public ::testing::TestWithParam<FileCase> {};

// Whatever the document's length against the chunk the file is written in, the file holds exactly
// the bytes the writer into memory gives, and nothing else is left in the folder.
TEST_P(StreamWriterIntoAFile, HoldsTheBytesOfTheWriterIntoMemory)
{
    const FileCase& c = GetParam();
    const TempDir dir;
    const auto path = dir / "list.xml";
    airvane_test::WriteFileBytes(path, "<old/>");
    gearbin::XmlStreamWriter memory;
    WriteList(memory, c.items, c.longText);
    ASSERT_TRUE(memory.Ok()) << memory.Error().toStdString();
    const std::string expected(memory.Written());
    {
        gearbin::XmlStreamWriter file(QString::fromStdString(path.string()));
        WriteList(file, c.items, c.longText);
        // In the longer cases whole chunks have gone out by now, yet the target still has its old
        // content. Only Commit may put the new file in its place.
        EXPECT_EQ(airvane_test::ReadFileBytes(path), "<old/>") << "replaced before the commit";
        ASSERT_TRUE(file.Commit()) << file.Error().toStdString();
    }
    const std::string saved = airvane_test::ReadFileBytes(path);
    // Size and content are checked apart, and the content through a bool, so a mismatch does not
    // print two very long strings.
    EXPECT_EQ(saved.size(), expected.size());
    EXPECT_TRUE(saved == expected);
    EXPECT_EQ(FilesIn(dir), 1u);
}

// One item's group is a little over 100 bytes; a chunk is 256 KiB.
INSTANTIATE_TEST_SUITE_P(Table, StreamWriterIntoAFile,
                         ::testing::Values(FileCase{"root_only", 0, 0}, FileCase{"one_item", 1, 0},
                                           FileCase{"a_few_chunks", 12'000, 0},
                                           FileCase{"a_text_longer_than_a_chunk", 3, 300'000},
                                           FileCase{"long_text_after_chunks", 6'000, 70'000}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(StreamWriterIntoAFile, AWriterThatFailsOrIsNotCommittedLeavesTheOldFileAndNoTemporary)
{
    const TempDir dir;
    const auto path = dir / "list.xml";
    airvane_test::WriteFileBytes(path, "<old/>");
    const QString target = QString::fromStdString(path.string());
    {
        // The document is whole and only the Commit is missing. At over 100 bytes a group, 4,000
        // groups pass one 256 KiB chunk, so there is written data to clean up when the writer goes
        // out of scope.
        gearbin::XmlStreamWriter dropped(target);
        WriteList(dropped, 4'000, 0);
    }
    {
        gearbin::XmlStreamWriter refused(target);
        WriteList(refused, 4'000, 0);
        // The list is already closed and chunks have been written, so the error comes late and
        // Commit has to give up a nearly finished file.
        refused.Open("list");
        refused.Text("t", QString(QChar(0x1)));
        EXPECT_FALSE(refused.Commit());
        EXPECT_FALSE(refused.Error().isEmpty());
        gearbin::XmlStreamWriter open(target);
        open.Open("list");
        EXPECT_FALSE(open.Commit()) << "an element still open";
        gearbin::XmlStreamWriter empty(target);
        EXPECT_FALSE(empty.Commit());
        EXPECT_FALSE(empty.Save(target)) << "a writer into a file is finished with Commit";
        gearbin::XmlStreamWriter memory;
        memory.Open("list");
        memory.Close();
        EXPECT_FALSE(memory.Commit()) << "a writer into memory has no file to commit";
    }
    EXPECT_EQ(airvane_test::ReadFileBytes(path), "<old/>");
    EXPECT_EQ(FilesIn(dir), 1u);
    gearbin::XmlStreamWriter missing(QString::fromStdString((dir / "missing" / "list.xml").string()));
    EXPECT_FALSE(missing.Ok()) << "the temporary cannot be made";
    // Calls on a writer that never got its file must do no harm, and Commit still reports the
    // failure.
    WriteList(missing, 10, 0);
    EXPECT_FALSE(missing.Commit());
}

// A full disk half way through a save: the save is refused with the system's reason, the old file
// stays whole, no temporary is left, and the next save of the same thread (its chunk reused) is
// whole again. For the list writer and the document writer alike.
struct FullDiskCase {
    const char* name;
    // Picks the path under test: true builds a tree and saves it with xmlSaveDoc, false streams
    // the list and commits it.
    bool documentWriter;
    double fits;  // share of the new file the disk takes before it is full
};

class FullDiskHalfWay : public ::testing::TestWithParam<FullDiskCase> {};

TEST_P(FullDiskHalfWay, KeepsTheOldFileWholeAndSavesAgainAfterwards)
{
    const FullDiskCase& c = GetParam();
    const TempDir dir;
    const auto path = dir / "list.xml";
    const auto reference = dir / "reference.xml";
    const QString target = QString::fromStdString(path.string());
    constexpr int kItems = 12'000;  // a few chunks
    // Gives the same bytes on every call, so the first save, made without a limit, can serve as
    // the measure for the later ones.
    const auto save = [&](const QString& to) {
        if (c.documentWriter) {
            IXMLDOMDocumentPtr doc = xmlCreateDoc(QStringLiteral("list"));
            const IXMLDOMElementPtr root = xmlGetDocElement(doc);
            for (int i = 0; i < kItems; ++i)
                xmlSetTextValue(xmlAppendElement(root, QStringLiteral("item")),
                                QStringLiteral("MediaMain\\新闻\\clip %1 & <b>.mxf ").arg(i) + QString(150, u'r'));
            return xmlSaveDoc(doc, to) == 1;
        }
        gearbin::XmlStreamWriter writer(to);
        WriteList(writer, kItems, 0);
        return writer.Commit();
    };
    // The length of a complete save is needed to work out the limit. The reference is then
    // removed, so that the folder count of 1 below means the target alone.
    ASSERT_TRUE(save(QString::fromStdString(reference.string())));
    const std::string whole = airvane_test::ReadFileBytes(reference);
    std::filesystem::remove(reference);
    ASSERT_GT(whole.size(), std::size_t{1} << 20) << "the save must span several chunks";
    airvane_test::WriteFileBytes(path, "<old/>");
    {
        // The limit is a share of the complete size: for 2,000,000 bytes, 0.45 stops at about
        // 900,000 and 0.9999 only about 200 bytes before the end, where a failure shows in the
        // very last write. It must be gone before the next save, hence the block.
        const airvane_test::FileSizeLimit full(static_cast<std::size_t>(c.fits * static_cast<double>(whole.size())));
        ASSERT_TRUE(full.Set());
        EXPECT_FALSE(save(target));
    }
    EXPECT_EQ(airvane_test::ReadFileBytes(path), "<old/>");
    EXPECT_EQ(FilesIn(dir), 1u) << "no temporary left beside the file";
    ASSERT_TRUE(save(target));
    EXPECT_TRUE(airvane_test::ReadFileBytes(path) == whole);
    EXPECT_EQ(FilesIn(dir), 1u);
}

INSTANTIATE_TEST_SUITE_P(Table, FullDiskHalfWay,
                         ::testing::Values(FullDiskCase{"list_nothing_fits", false, 0.0},
                                           FullDiskCase{"list_half_way", false, 0.45},
                                           FullDiskCase{"list_all_but_the_last_bytes", false, 0.9999},
                                           FullDiskCase{"document_half_way", true, 0.45},
                                           FullDiskCase{"document_all_but_the_last_bytes", true, 0.9999}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(StreamWriterIntoAFile, TheReasonOfAFullDiskIsTheWritersError)
{
    const TempDir dir;
    const auto path = dir / "list.xml";
    airvane_test::WriteFileBytes(path, "<old/>");
    gearbin::XmlStreamWriter writer(QString::fromStdString(path.string()));
    {
        const airvane_test::FileSizeLimit full(1000);
        ASSERT_TRUE(full.Set());
        // The limit of 1000 bytes is far below one chunk, so the first chunk sent to the file
        // already fails. The limit ends with the block, so the refused Commit below rests on the
        // remembered error and not on a disk that is still full.
        WriteList(writer, 12'000, 0);
    }
    EXPECT_FALSE(writer.Ok()) << "a chunk could not be written while the list was made";
    EXPECT_NE(writer.Error().indexOf(QString::fromStdString(path.string())), -1) << writer.Error().toStdString();
    EXPECT_FALSE(writer.Commit());
    EXPECT_EQ(airvane_test::ReadFileBytes(path), "<old/>");
}
