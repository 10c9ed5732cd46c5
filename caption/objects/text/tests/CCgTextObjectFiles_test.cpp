// Content text files: what read_text makes of the files stations and peers hand it, and that
// SaveContentToFile loses nothing and says when it failed.
#include "TextTestSupport.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <future>
#include <string>

namespace {

// The size is passed on explicitly, so zero bytes inside the content are written too. EXPECT is
// used because ASSERT cannot return from a function with a value. The file closes on return,
// before the caller reads it.
QString Write(const QTemporaryDir& dir, const char* name, const std::string& bytes)
{
    const QString path = dir.filePath(QString::fromUtf8(name));
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes.data(), qint64(bytes.size()));
    return path;
}

// A file that cannot be opened gives an empty string, the same as an empty file.
std::string Bytes(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray all = file.readAll();
    return std::string(all.constData(), std::size_t(all.size()));
}

// The expected text is given in UTF-16 units, so the byte-order mark and line breaks are compared
// exactly.
struct ReadCase {
    const char* name;
    std::string bytes;
    int maxBytes;
    int keepLineBreaks;
    std::u16string expected;
};
class ReadText : public ::testing::TestWithParam<ReadCase> {};

TEST_P(ReadText, DecodesAsTheFileSays)
{
    const ReadCase& c = GetParam();
    QTemporaryDir dir;
    const QString path = Write(dir, "content.txt", c.bytes);
    // Starts with other text, so the case that expects an empty result also shows that a
    // successful read replaces the old content.
    QString out = QStringLiteral("before");
    ASSERT_TRUE(CCgTextObject::read_text(out, path, c.maxBytes, c.keepLineBreaks)) << c.name;
    // QString::fromStdU16String would drop a leading byte-order mark.
    EXPECT_EQ(out, QString(reinterpret_cast<const QChar*>(c.expected.data()), qsizetype(c.expected.size()))) << c.name;
}

using namespace std::string_literals;
// The s suffix keeps the zero bytes, where a plain char pointer would end at the first one. The
// literal is split after \xFE because a hex escape would take the following A as another digit.
// The odd byte 42 at the end becomes the unit 0x0042, B. Without keepLineBreaks a CR LF pair is
// removed, while a lone LF stays.
INSTANTIATE_TEST_SUITE_P(Files, ReadText, ::testing::Values(
    ReadCase{"UTF-16 keeps its mark", "\xFF\xFE" "A\0\r\0\n\0B\0"s, -1, 0, u"\uFEFFAB"},
    ReadCase{"UTF-16 with line breaks", "\xFF\xFE" "A\0\r\0\n\0B\0"s, -1, 1, u"\uFEFFA\r\nB"},
    ReadCase{"an odd last byte is a unit of its own", "\xFF\xFE" "A\0B"s, -1, 0, u"\uFEFFAB"},
    ReadCase{"GBK", "\xD6\xD0\xCE\xC4\r\n1"s, -1, 0, u"中文1"},
    ReadCase{"GBK with line breaks", "\xD6\xD0\r\n1"s, -1, 1, u"中\r\n1"},
    ReadCase{"maxBytes cuts", "ABCD"s, 2, 0, u"AB"},
    ReadCase{"maxBytes 0 reads nothing", "ABCD"s, 0, 0, u""},
    ReadCase{"maxBytes past the end reads all", "ABCD"s, 100, 0, u"ABCD"},
    ReadCase{"a lone LF stays", "A\nB"s, -1, 0, u"A\nB"}));

// A refused read must return false and leave the output as it was; the value set here is checked
// after all the refusals below.
TEST(ReadText, RefusesWhatIsNotAShortRegularFile)
{
    QTemporaryDir dir;
    QString out = QStringLiteral("kept");
    EXPECT_FALSE(CCgTextObject::read_text(out, dir.filePath("missing.txt"), -1, 0));
    EXPECT_FALSE(CCgTextObject::read_text(out, dir.path(), -1, 0)) << "a folder";
    EXPECT_FALSE(CCgTextObject::read_text(out, QString(), -1, 0));

    // A FIFO with no writer would block a plain open for ever: the render thread must not wait.
    // Judged with a give-up far beyond any stall; a read that waits is then let through by a
    // writer, so the failing test ends too.
    const QString fifo = dir.filePath("pipe");
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    // A string of its own, since the other thread may write to it; it is looked at only after
    // get() has returned.
    QString fromFifo = QStringLiteral("kept");
    std::future<bool> read =
        std::async(std::launch::async, [&] { return CCgTextObject::read_text(fromFifo, fifo, -1, 0); });
    const bool returned = read.wait_for(std::chrono::seconds(30)) == std::future_status::ready;
    // Opening the FIFO for writing releases a reader stuck in open, and closing it gives that
    // reader the end of the file. Without this, get() would wait for ever.
    if (!returned) {
        const int writer = ::open(QFile::encodeName(fifo).constData(), O_WRONLY);
        if (writer >= 0)
            ::close(writer);
    }
    // EXPECT rather than ASSERT, so the result is still collected and the checks after it run.
    EXPECT_TRUE(returned) << "the read waited for a writer of the FIFO";
    EXPECT_FALSE(read.get());
    EXPECT_EQ(fromFifo, QStringLiteral("kept"));

    // One byte over the limit, the smallest size that has to be refused.
    const std::string big(std::size_t(figmora::kMaxContentFileBytes) + 1, 'a');
    const QString large = Write(dir, "large.txt", big);
    EXPECT_FALSE(CCgTextObject::read_text(out, large, -1, 0)) << "over the cap";
    EXPECT_EQ(out, QStringLiteral("kept"));
    EXPECT_TRUE(CCgTextObject::read_text(out, large, 10, 0)) << "a bounded read of a large file is fine";
    EXPECT_EQ(out, QStringLiteral("aaaaaaaaaa"));
}

// A text is written in GBK only if every character has a code there; otherwise the whole file is
// UTF-16 with the mark FF FE. Either way a line feed is written as CR LF, so the text read back is
// compared with the breaks changed, and for UTF-16 with the mark in front.
TEST(SaveContentToFile, WritesGbkWhenEverythingFitsElseUtf16)
{
    QTemporaryDir dir;
    const QString gbk = dir.filePath("gbk.txt");
    ASSERT_EQ(CCgTextObject::SaveContentToFile(QStringLiteral("中\n1"), gbk), 1);
    EXPECT_EQ(Bytes(gbk), "\xD6\xD0\r\n1");
    QString back;
    ASSERT_TRUE(CCgTextObject::read_text(back, gbk, -1, 1));
    EXPECT_EQ(back, QStringLiteral("中\r\n1"));

    // Arabic and characters past the basic plane are not in GBK: '?' would lose them.
    const QString text = QStringLiteral("a") + QChar(0x0627) + QString::fromUcs4(U"\U00020000") + QStringLiteral("\nb");
    const QString wide = dir.filePath("wide.txt");
    ASSERT_EQ(CCgTextObject::SaveContentToFile(text, wide), 1);
    EXPECT_EQ(Bytes(wide).substr(0, 2), "\xFF\xFE");
    ASSERT_TRUE(CCgTextObject::read_text(back, wide, -1, 1));
    QString expected = text;
    expected.replace(QStringLiteral("\n"), QStringLiteral("\r\n"));
    EXPECT_EQ(back, QString(QChar(0xFEFF)) + expected);
}

// Both paths fail because their folder is not there: the first is missing, the second names a
// regular file as a folder. That file must keep its bytes.
TEST(SaveContentToFile, ReportsFailureAndKeepsTheOldFile)
{
    QTemporaryDir dir;
    EXPECT_EQ(CCgTextObject::SaveContentToFile(QStringLiteral("x"), dir.filePath("no/such/folder/a.txt")), 0);
    const QString notAFolder = Write(dir, "file", "old");
    EXPECT_EQ(CCgTextObject::SaveContentToFile(QStringLiteral("x"), notAFolder + "/a.txt"), 0);
    EXPECT_EQ(Bytes(notAFolder), "old");
}

TEST(ContentFromFile, ItemTextComesFromTheFileAndAFailedReadKeepsTheText)
{
    QTemporaryDir dir;
    texttest::Owner owner;
    CCgTextObject text;
    owner.Adopt(text);
    text.m_strText = QStringLiteral("previous");
    Obj_TimeControlItem item;
    // With this flag set, the item's text is a path and the content is read from that file.
    item.fromFile = 1;
    item.liveTime = -1;
    item.text = Write(dir, "a.txt", "line1\r\nline2");
    text.m_TimeControl.AddItem(item);
    // The same item is changed and added again. Row 0 still reads a.txt, so the list keeps its own
    // copy of an item.
    item.text = dir.filePath("gone.txt");
    text.m_TimeControl.AddItem(item);
    text.OnTimeCtrlListRow(0);
    EXPECT_EQ(text.m_strText, QStringLiteral("line1line2")) << "line breaks removed";
    text.OnTimeCtrlListRow(1);
    EXPECT_EQ(text.m_strText, QStringLiteral("line1line2")) << "a missing file keeps the text";
}

}  // namespace
