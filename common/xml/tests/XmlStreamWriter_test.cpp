// The stream writer gives the bytes the document writer gives for the same tree, refuses what XML
// cannot carry, and saves only a whole document.
#include "GearbinTestUtil.h"

#include "Gearbin/XmlStreamWriter.h"

#include "AirvaneTest/TempDir.h"

#include <climits>
#include <filesystem>

using airvane_test::TempDir;
using namespace gearbin_test;

namespace {

std::string Written(const gearbin::XmlStreamWriter& writer)
{
    return std::string(writer.Written());
}

}  // namespace

// Each text written by both writers: the same bytes.
class StreamWriterTexts : public ::testing::TestWithParam<QString> {};

TEST_P(StreamWriterTexts, GiveTheDocumentWritersBytes)
{
    const QString& text = GetParam();
    IXMLDOMDocumentPtr doc = xmlCreateDoc(QStringLiteral("list"));
    const IXMLDOMElementPtr root = xmlGetDocElement(doc);
    const IXMLDOMElementPtr group = xmlAppendElement(root, QStringLiteral("item0000"));
    ASSERT_TRUE(xmlSetTextValue(xmlAppendElement(group, QStringLiteral("remark")), text));
    ASSERT_TRUE(xmlSetTextValue(xmlAppendElement(group, QStringLiteral("n")), QStringLiteral("-2147483648")));

    gearbin::XmlStreamWriter writer;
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
    const char* const badTags[] = {"", "1a", "a b", "a<b", "-a", nullptr};
    for (const char* tag : badTags) {
        gearbin::XmlStreamWriter writer;
        writer.Open("list");
        writer.Text(tag, QStringLiteral("x"));
        EXPECT_FALSE(writer.Ok()) << (tag ? tag : "null");
        writer.Number("after", 1);
        EXPECT_EQ(Written(writer), "<list>") << (tag ? tag : "null");
    }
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
    gearbin::XmlStreamWriter unbalanced;
    unbalanced.Close();
    EXPECT_FALSE(unbalanced.Ok());
    gearbin::XmlStreamWriter other;
    other.Open(reinterpret_cast<const char*>(u8"节目单"));
    other.Close();
    EXPECT_TRUE(other.Ok()) << "names of other scripts are names";
}

TEST(StreamWriter, SavesOnlyAWholeDocumentAndKeepsTheOldFileOtherwise)
{
    const TempDir dir;
    const auto path = dir / "list.xml";
    airvane_test::WriteFileBytes(path, "<old/>");
    const QString target = QString::fromStdString(path.string());
    {
        gearbin::XmlStreamWriter open;
        open.Open("list");
        EXPECT_FALSE(open.Save(target)) << "an element still open";
        gearbin::XmlStreamWriter failed;
        failed.Open("list");
        failed.Text("t", QString(QChar(0x1)));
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
    EXPECT_FALSE(writer.Save(QString::fromStdString((dir / "missing" / "list.xml").string())));
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()), std::filesystem::directory_iterator{}), 1)
        << "no temporary left beside the file";
}
