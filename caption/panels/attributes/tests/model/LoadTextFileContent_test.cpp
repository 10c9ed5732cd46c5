// Reading a caption's text file: what the designer wrote in the editor, whatever the encoding,
// never a split character or a byte-order mark in the caption, and no hang on a file that is not one.
#include "Propwell/LoadTextFileContent.h"

#include "AirvaneTest/TempDir.h"

#include <gtest/gtest.h>

#include <string>
#include <sys/stat.h>
#include <unistd.h>

using namespace propwell;
using airvane_test::TempDir;
using airvane_test::WriteFileBytes;

namespace {

QString Native(const std::filesystem::path& p) { return QString::fromStdString(p.string()); }

// Writes the low byte first whatever the machine's own byte order: u'x' becomes 78 00. It adds no
// byte-order mark, so the cases put FF FE in front themselves.
std::string Utf16Le(const std::u16string& s)
{
    std::string out;
    for (const char16_t c : s) {
        out += static_cast<char>(c & 0xFF);
        out += static_cast<char>(c >> 8);
    }
    return out;
}

}  // namespace

TEST(LoadTextFileContent, ReadsWhatTheEditorWrote)
{
    const std::string gbkZhong = "\xD6\xD0", gbkWen = "\xCE\xC4";  // 中, 文
    struct Case {
        const char* what;
        std::string bytes;
        bool keepLineBreaks;
        QString text;
        // Counts the file's bytes that were used, not characters: the mark and removed line breaks
        // are included.
        int length;
    };
    // The cut at 2,000 bytes explains the long cases. In UTF-16 the mark takes 2 bytes and the
    // other 1,998 hold 999 characters. In GBK the first character and 1,997 letters fill 1,999
    // bytes, so the next character would need bytes 2,000 and 2,001. Its first half is dropped and
    // the length is 1,999.
    const Case cases[] = {
        {"UTF-16 with its mark: the mark is no character", "\xFF\xFE" + Utf16Le(u"台标"), true, QStringLiteral("台标"), 6},
        {"UTF-16 cut at 2,000 bytes: 999 characters after the mark", "\xFF\xFE" + Utf16Le(std::u16string(1500, u'x')),
         true, QString(999, u'x'), 2000},
        {"UTF-8 with its mark", "\xEF\xBB\xBF\xE4\xB8\xAD\xE6\x96\x87", true, QStringLiteral("中文"), 9},
        {"UTF-8 without a mark", "\xE4\xB8\xAD\xE6\x96\x87", true, QStringLiteral("中文"), 6},
        {"GBK", gbkZhong + gbkWen, true, QStringLiteral("中文"), 4},
        {"GBK cut inside a character leaves the character out", gbkZhong + std::string(1997, 'a') + gbkWen + "tail",
         true, QStringLiteral("中") + QString(1997, u'a'), 1999},
        {"line breaks kept", "a\r\nb\nc", true, "a\r\nb\nc", 6},
        {"line breaks removed, whichever form", "a\r\nb\nc\rd", false, "abcd", 8},
        {"an empty file", "", false, "", 0},
    };
    TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WriteFileBytes(dir / "caption.txt", c.bytes);
        QString text = "untouched";
        // No case expects -1 or "untouched", so even the empty file must set both results.
        int length = -1;
        ASSERT_TRUE(LoadTextFileContent(text, Native(dir / "caption.txt"), &length, c.keepLineBreaks));
        EXPECT_EQ(text, c.text);
        EXPECT_EQ(length, c.length);
    }
}

// A refusal shows only in the return value: both the text and the length must keep what the caller
// had in them.
TEST(LoadTextFileContent, RefusesWhatIsNoRegularFileAndLeavesTheTextAlone)
{
    TempDir dir;
    std::filesystem::create_directory(dir / "folder");
    ASSERT_EQ(::mkfifo((dir / "pipe").c_str(), 0600), 0);  // opening it for reading would block
    WriteFileBytes(dir / "locked.txt", "secret");
    std::filesystem::permissions(dir / "locked.txt", std::filesystem::perms::none);
    // Permission bits do not stop root from reading, so the locked file proves nothing in a run as
    // root.
    const bool root = ::geteuid() == 0;

    for (const char* name : {"missing.txt", "folder", "pipe", "locked.txt"}) {
        if (root && std::string(name) == "locked.txt")
            continue;  // root reads it anyway
        SCOPED_TRACE(name);
        QString text = "untouched";
        int length = 5;
        EXPECT_FALSE(LoadTextFileContent(text, Native(dir / name), &length, true));
        EXPECT_EQ(text, "untouched");
        EXPECT_EQ(length, 5);
    }
    QString text = "untouched";
    // The length pointer is optional and may be null. An empty path is refused like a missing
    // file.
    EXPECT_FALSE(LoadTextFileContent(text, QString(), nullptr, true));
}
