/*
 * Exercises the XML library's loading, creating, saving and path helpers against real files, most
 * of them in a temporary folder made for the test. A typical test writes exact bytes, loads them
 * through a path, perhaps changes the tree, saves, and compares the file byte for byte with the
 * expected text. Counting the folder's entries afterwards shows whether a save left a stray file
 * behind. Some tests change state of the whole process, namely the current folder, the umask, the
 * file size limit or a signal handler, and put it back before they end, so they must not run
 * beside other threads that depend on it.
 */
#include "GearbinTestUtil.h"

#include "AirvaneTest/TempDir.h"
#include "PlatformOs/Paths.h"

#include <QDir>
#include <QString>

#include <csignal>
#include <chrono>
#include <filesystem>
#include <string>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

using airvane_test::ReadFileBytes;
using airvane_test::TempDir;
using airvane_test::WriteFileBytes;
using namespace gearbin_test;

namespace {

// Goes through a byte string that Qt reads as UTF-8, so a path holding non-ASCII characters has to
// be UTF-8 on disk.
QString Q(const std::filesystem::path& path)
{
    return QString::fromStdString(path.string());
}

// Counts direct entries, files and folders alike, without descending. The folder has to exist,
// because the iterator throws otherwise.
std::size_t CountEntries(const std::filesystem::path& folder)
{
    std::size_t n = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(folder))
        ++n;
    return n;
}

// Runs the body with the working folder changed, and changes it back.
class WorkingFolder {
public:
    // The old folder is captured in the initialiser list, before the change. Were it read after
    // the change, the destructor would return to the wrong place.
    explicit WorkingFolder(const std::filesystem::path& folder) : m_old(std::filesystem::current_path())
    {
        std::filesystem::current_path(folder);
    }
    // Restoring in the destructor also covers an ASSERT that returns from the test early.
    ~WorkingFolder() { std::filesystem::current_path(m_old); }

private:
    std::filesystem::path m_old;
};

}  // namespace

// ---- Loading ------------------------------------------------------------------------------

TEST(XmlLoad, MissingMalformedAndOddFilesGiveNull)
{
    // Each file is broken in a different way, and the result expected is the same null handle, so
    // callers need a single check.
    const TempDir dir;
    WriteFileBytes(dir / "malformed.cfg", "<cfg><Item></cfg>");
    WriteFileBytes(dir / "empty.cfg", "");
    WriteFileBytes(dir / "rootless.cfg", "<?xml version=\"1.0\"?><!-- only a comment -->");
    // The explicit length keeps the zero bytes. Built from the bare literal, the string would stop
    // at the first byte and be empty, which repeats the case above.
    WriteFileBytes(dir / "binary.cfg", std::string("\x00\x01\x02\xff\xfe\x00", 6));
    WriteFileBytes(dir / "two-roots.cfg", "<a/><b/>");
    // The first name is deliberately not written above. Both the document loader and the shortcut
    // to the root element have to cope with every name here.
    for (const char* name : {"missing.cfg", "malformed.cfg", "empty.cfg", "rootless.cfg", "binary.cfg", "two-roots.cfg"}) {
        EXPECT_FALSE(xmlLoadFile(Q(dir / name))) << name;
        EXPECT_FALSE(xmlGetDocElement(Q(dir / name))) << name;
    }
    EXPECT_FALSE(xmlLoadFile(Q(dir.Path())));  // a folder
    EXPECT_FALSE(xmlLoadFile(QString()));
}

TEST(XmlLoad, FailedLoadReleasesWhatTheOutHandleHeld)
{
    const TempDir dir;
    WriteFileBytes(dir / "good.cfg", "<cfg/>");
    // The handle is filled by a good load first, so that the failing load has something to
    // release. A stale document left in it could be mistaken for the file just asked for.
    IXMLDOMDocumentPtr doc;
    EXPECT_EQ(Tag(xmlGetDocElement(Q(dir / "good.cfg"), doc)), "cfg");
    ASSERT_TRUE(doc);
    EXPECT_FALSE(xmlGetDocElement(Q(dir / "missing.cfg"), doc));
    EXPECT_FALSE(doc);
}

struct EncodingCase {
    const char* name;
    std::string bytes;
};

// Turns UTF-8 text into raw UTF-16 bytes, one 16-bit unit at a time. For example 台 is U+53F0 and
// becomes F0 53 in little-endian order and 53 F0 in big-endian order. A character beyond U+FFFF is
// already two units in a QString, so it comes out as a surrogate pair without extra work.
std::string Utf16(const std::string& utf8, bool bigEndian, bool bom)
{
    const QString text = QString::fromStdString(utf8);
    std::string out;
    // The mark is U+FEFF in the chosen byte order. It is optional because the loader also has to
    // recognise the byte order without it.
    if (bom)
        out += bigEndian ? std::string("\xFE\xFF") : std::string("\xFF\xFE");
    for (const QChar ch : text) {
        const char lo = static_cast<char>(ch.unicode() & 0xFF);
        const char hi = static_cast<char>(ch.unicode() >> 8);
        // The braces build a string of exactly two characters, so the zero high byte of an ASCII
        // letter is kept: 'c' gives 63 00 in little-endian order.
        out += bigEndian ? std::string{hi, lo} : std::string{lo, hi};
    }
    return out;
}

// One case is one file content. The name becomes part of the test's name, so it must be unique and
// made of letters, digits or underscores.
class XmlLoadEncoding : public ::testing::TestWithParam<EncodingCase> {};

TEST_P(XmlLoadEncoding, ReadsTheSameDocument)
{
    // Whatever the encoding, the tag, the attribute and the text must come out the same, which
    // proves the bytes were decoded and not merely accepted.
    const TempDir dir;
    WriteFileBytes(dir / "doc.cfg", GetParam().bytes);
    const IXMLDOMElementPtr root = xmlGetDocElement(Q(dir / "doc.cfg"));
    ASSERT_TRUE(root);
    EXPECT_EQ(Tag(root), "cfg");
    EXPECT_EQ(xmlGetAtt(root, "name"), QString::fromUtf8("台标"));
    EXPECT_EQ(xmlGetTextValue(root), QString::fromUtf8("中文"));
}

// Held as UTF-8. Most cases put a prefix before it or convert it, while the GB2312 case spells the
// same content out in its own bytes.
const std::string kBody = "<cfg name=\"台标\">中文</cfg>";

// The cases cover agreement, absence and conflict of the hints. Without mark or declaration, the
// loader has just the byte pattern to go by, such as 3C 00 for '<' in little-endian order. In
// EightBitDeclaredUtf16 the declaration contradicts the bytes, which are plain UTF-8, and the
// bytes have to win.
INSTANTIATE_TEST_SUITE_P(
    Table, XmlLoadEncoding,
    ::testing::Values(
        EncodingCase{"Utf8", kBody},
        EncodingCase{"Utf8Bom", "\xEF\xBB\xBF" + kBody},
        EncodingCase{"Utf8Declared", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n" + kBody},
        EncodingCase{"Utf16LeBom", Utf16("<?xml version=\"1.0\" encoding=\"UTF-16\"?>" + kBody, false, true)},
        EncodingCase{"Utf16BeBom", Utf16(kBody, true, true)},
        EncodingCase{"Utf16LeNoBomNoDeclaration", Utf16(kBody, false, false)},
        EncodingCase{"Utf16BeNoBomDeclared", Utf16("<?xml version=\"1.0\" encoding=\"UTF-16\"?>" + kBody, true, false)},
        EncodingCase{"EightBitDeclaredUtf16", "<?xml version=\"1.0\" encoding=\"UTF-16\"?>" + kBody},
        // GB2312 bytes of the same text.
        EncodingCase{"Gb2312Declared",
                     "<?xml version=\"1.0\" encoding=\"GB2312\"?><cfg name=\"\xCC\xA8\xB1\xEA\">\xD6\xD0\xCE\xC4</cfg>"}),
    [](const ::testing::TestParamInfo<EncodingCase>& info) { return std::string(info.param.name); });

// A declared Chinese code page, with a character that only GBK (not GB2312) holds: the bytes go
// through the platform's codec to UTF-8 before parsing, and a save writes them back as UTF-8.
TEST(XmlLoad, DeclaredGbkIsReadThroughTheCodecAndSavedAsUtf8)
{
    const TempDir dir;
    // The last character, 88 D2, is what separates the two code pages: lead bytes in GB2312 start
    // at A1, so a strict GB2312 decoder could not read it.
    WriteFileBytes(dir / "gbk.cfg", "<?xml version=\"1.0\" encoding=\"GBK\"?>\r\n<cfg name=\"\xCC\xA8\xB1\xEA\">"
                                    "\xD6\xD0\xCE\xC4\x88\xD2</cfg>");
    const IXMLDOMDocumentPtr doc = xmlLoadFile(Q(dir / "gbk.cfg"));
    ASSERT_TRUE(doc);
    EXPECT_EQ(xmlGetAtt(xmlGetDocElement(doc), "name"), QString::fromUtf8("台标"));
    EXPECT_EQ(xmlGetTextValue(xmlGetDocElement(doc)), QString::fromUtf8("中文堃"));
    ASSERT_EQ(xmlSaveDoc(doc), 1);
    // The declaration must change along with the bytes. If it still said GBK, the next load would
    // decode UTF-8 text as GBK and garble it. The line break after the declaration is not kept.
    EXPECT_EQ(ReadFileBytes(dir / "gbk.cfg"),
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?><cfg name=\"台标\">中文堃</cfg>");
}

// Only a real declaration names the encoding: an instruction that merely starts like one is not,
// so a UTF-8 file carrying it keeps its text through any number of saves.
TEST(XmlLoad, AnInstructionThatOnlyLooksLikeTheDeclarationNamesNoEncoding)
{
    const TempDir dir;
    WriteFileBytes(dir / "pi.cfg", "<?xmlv version=\"1.0\" encoding=\"GBK\"?>\n<r>中文</r>");
    // Each round loads what the previous one saved, so a wrong decoding would pile up and show in
    // a later round even if the first one looked right.
    for (int round = 0; round < 3; ++round) {
        const IXMLDOMDocumentPtr doc = xmlLoadFile(Q(dir / "pi.cfg"));
        ASSERT_TRUE(doc) << round;
        EXPECT_EQ(xmlGetTextValue(xmlGetDocElement(doc)), QString::fromUtf8("中文")) << round;
        ASSERT_EQ(xmlSaveDoc(doc), 1);
    }
    // The same instruction over GBK bytes is not UTF-8: refused, never decoded as GBK.
    WriteFileBytes(dir / "gbk.cfg", "<?xmlv version=\"1.0\" encoding=\"GBK\"?>\n<r>\xD6\xD0</r>");
    EXPECT_FALSE(xmlLoadFile(Q(dir / "gbk.cfg")));
}

// What pugixml alone would take but XML forbids, and what our own files could never hold.
TEST(XmlLoad, RefusesWhatTheParserUnderneathWouldLetThrough)
{
    // Three entries rest on byte arithmetic. C0 BC is a two-byte spelling of 3C, the '<' sign,
    // which UTF-8 forbids because one byte is enough. ED A0 80 decodes to U+D800, a surrogate and
    // so no character of its own. The bytes 00 D8 are that same unit in little-endian UTF-16; it
    // needs a low surrogate after it, but one case follows it with '<' and the other with the end
    // of the data.
    const struct {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"control character in text", std::string("<cfg>a\x01b</cfg>")},
        {"NUL in the middle", std::string("<cfg>a\0b</cfg>", 12)},
        {"reference to NUL", "<cfg>&#0;</cfg>"},
        {"reference to a control character in an attribute", "<cfg v=\"&#x1F;\"/>"},
        {"reference to a surrogate", "<cfg>&#xD800;</cfg>"},
        {"overlong UTF-8", "<cfg>\xC0\xBC</cfg>"},
        {"UTF-8 surrogate", "<cfg>\xED\xA0\x80</cfg>"},
        {"two root elements", "<a/><b/>"},
        {"text after the root", "<a/>tail"},
        {"text before the root", "lead<a/>"},
        {"UTF-16 with a lone surrogate",
         Utf16("<cfg>x", false, true) + std::string("\x00\xD8", 2) + Utf16("</cfg>", false, false)},
        {"UTF-16 ending in half a character", Utf16("<cfg/>", false, true) + std::string("\x00\xD8", 2)},
        // Names our writer refuses: such a file would load and then never save again.
        {"attribute name that is no XML name", "<cfg><Key ~~~value=\"1\"/></cfg>"},
        {"element name with a C1 control", "<cfg><K\xC2\x97/></cfg>"},
        {"attribute given twice", "<cfg><Key value=\"1\" value=\"2\"/></cfg>"},
    };
    for (const auto& c : cases) {
        QString error;
        // Parses from memory, without a file, because this entry point also reports a reason.
        EXPECT_FALSE(gearbin::ParseDocument(QByteArray::fromStdString(c.bytes), &error)) << c.name;
        // A refusal without a message would leave the caller with nothing to show.
        EXPECT_FALSE(error.isEmpty()) << c.name;
    }
    // A reference inside a comment or a CDATA section is no reference: those load.
    EXPECT_TRUE(gearbin::ParseDocument("<cfg><!-- &#0; --><![CDATA[&#1;]]>&#x9;&#10;</cfg>"));
}

TEST(XmlLoad, DeepNestingInAUtf16FileIsRefusedAfterConversion)
{
    const TempDir dir;
    // Builds 300 elements nested in each other, well-formed apart from their depth. The test pins
    // that this depth is refused, not where the limit lies.
    std::string deep;
    for (int i = 0; i < 300; ++i)
        deep += "<a>";
    for (int i = 0; i < 300; ++i)
        deep += "</a>";
    // In big-endian UTF-16 every letter here has a zero byte in front of it, so the nesting has to
    // be judged on the converted text and not on the raw bytes.
    WriteFileBytes(dir / "deep.cfg", Utf16(deep, true, true));
    EXPECT_FALSE(xmlLoadFile(Q(dir / "deep.cfg")));
}

// The size is judged before a byte is read: a sparse file costs no disk and no memory here.
TEST(XmlLoad, FilesOverTheLimitAreNotRead)
{
    const TempDir dir;
    WriteFileBytes(dir / "huge.cfg", "<cfg/>");
    // One byte over 256 MiB, that is 268,435,457 bytes. Growing the file this way fills it with
    // zeros that need not take up disk blocks.
    std::filesystem::resize_file(dir / "huge.cfg", std::uintmax_t{256} * 1024 * 1024 + 1);
    EXPECT_FALSE(xmlLoadFile(Q(dir / "huge.cfg")));
    // The document is exactly 6 bytes long, so shrinking to that size drops the zeros and leaves
    // the original content, which loads again.
    std::filesystem::resize_file(dir / "huge.cfg", 6);
    EXPECT_TRUE(xmlLoadFile(Q(dir / "huge.cfg")));
}

TEST(XmlLoad, InvalidBytesForTheEncodingGiveNull)
{
    const TempDir dir;
    // C3 opens a two-byte sequence and must be followed by a byte from 80 to BF. Here 28, an
    // opening bracket, follows instead.
    WriteFileBytes(dir / "bad.cfg", "<cfg>\xC3\x28</cfg>");
    WriteFileBytes(dir / "unknown.cfg", "<?xml version=\"1.0\" encoding=\"no-such-code\"?><cfg/>");
    EXPECT_FALSE(xmlLoadFile(Q(dir / "bad.cfg")));
    EXPECT_FALSE(xmlLoadFile(Q(dir / "unknown.cfg")));
}

TEST(XmlLoad, ExternalEntitiesAreNeverFetched)
{
    const TempDir dir;
    // The target is a real, readable file, so a parser that followed the reference would succeed
    // and the marker text would turn up.
    WriteFileBytes(dir / "secret.txt", "TOPSECRET");
    const std::string secret = (dir / "secret.txt").string();
    // The two entities name the same file in different ways, once as a file URL and once as a
    // plain path, as a resolver might handle one and not the other.
    WriteFileBytes(dir / "xxe.cfg", "<?xml version=\"1.0\"?><!DOCTYPE cfg [<!ENTITY x SYSTEM \"file://" + secret +
                                        "\"><!ENTITY y SYSTEM \"" + secret + "\">]><cfg a=\"1\">&x;&y;</cfg>");
    // The document itself is fine and loads; the references stay unresolved.
    const IXMLDOMDocumentPtr doc = xmlLoadFile(Q(dir / "xxe.cfg"));
    ASSERT_TRUE(doc);
    EXPECT_EQ(xmlGetAtt(xmlGetDocElement(doc), "a"), "1");
    EXPECT_EQ(xmlGetTextValue(xmlGetDocElement(doc)).indexOf("TOPSECRET"), -1);
    // The serialised document is searched as well, since expanded text could sit somewhere other
    // than in the root's text.
    EXPECT_EQ(Xml(doc).find("TOPSECRET"), std::string::npos);
}

TEST(XmlLoad, EntityExpansionIsBounded)
{
    // Each entity from b to k refers ten times to the one before it. Entity a is 16 characters, so
    // after ten levels the single reference in the root would expand to 16 times 10 to the power
    // of 10, or 160 billion characters, from an input of about 500 bytes.
    std::string bomb = "<!DOCTYPE r [<!ENTITY a \"aaaaaaaaaaaaaaaa\">";
    std::string previous = "a";
    for (char name = 'b'; name <= 'k'; ++name) {
        bomb += std::string("<!ENTITY ") + name + " \"";
        for (int i = 0; i < 10; ++i)
            bomb += "&" + previous + ";";
        bomb += "\">";
        // Moves on to the entity just defined. After the loop this is k, which the root element
        // then refers to.
        previous = std::string(1, name);
    }
    bomb += "]><r>&" + previous + ";</r>";
    QString error;
    EXPECT_FALSE(gearbin::ParseDocument(QByteArray::fromStdString(bomb), &error));
    EXPECT_FALSE(error.isEmpty());
}

// ---- Creating -----------------------------------------------------------------------------

TEST(XmlCreateDoc, RootWithAttributesAndNoDeclaration)
{
    // The count passed below is 3 and includes the pair with the empty name, which is skipped
    // without stopping the ones after it. The expected text has name before version, although the
    // array lists version first.
    const SXmlAttPair pairs[] = {{"version", "2"}, {"", "skipped"}, {"name", QString::fromUtf8("字幕")}};
    const IXMLDOMDocumentPtr doc = xmlCreateDoc(QStringLiteral("cgprj"), pairs, 3);
    ASSERT_TRUE(doc);
    EXPECT_EQ(Xml(doc), "<cgprj name=\"字幕\" version=\"2\"/>");
    // No file stands behind a created document, so a later save without a path has nowhere to go.
    EXPECT_TRUE(doc.Location().isEmpty());
}

TEST(XmlCreateDoc, EmptyOrInvalidRootTagGivesDocumentWithoutRoot)
{
    // A null string, an empty string and a name with a space are treated alike. The document
    // handle is valid in each case, so a caller has to check the root and not just the document.
    for (const QString& tag : {QString(), QStringLiteral(""), QStringLiteral("two words")}) {
        const IXMLDOMDocumentPtr doc = xmlCreateDoc(tag);
        ASSERT_TRUE(doc);
        EXPECT_FALSE(xmlGetDocElement(doc));
    }
    EXPECT_FALSE(xmlGetDocElement(IXMLDOMDocumentPtr()));
}

// ---- Saving -------------------------------------------------------------------------------

TEST(XmlSave, EmptyPathWritesBackToTheLoadedFile)
{
    const TempDir dir;
    // The indentation matters here: the saved text expected below has lost the whitespace between
    // the elements but kept the declaration.
    WriteFileBytes(dir / "RuDiz.cfg", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<cfg>\n  <SmalLanID v=\"1\"/>\n</cfg>\n");
    IXMLDOMDocumentPtr doc;
    const IXMLDOMElementPtr root = xmlGetDocElement(Q(dir / "RuDiz.cfg"), doc);
    ASSERT_TRUE(root);
    ASSERT_EQ(xmlSetAttLong(xmlFindElement(root, "SmalLanID"), "v", 2), 1);
    // Saving through an element with an empty path uses the location its document was loaded from.
    EXPECT_EQ(xmlSaveDoc(root, QString()), 1);
    EXPECT_EQ(ReadFileBytes(dir / "RuDiz.cfg"), "<?xml version=\"1.0\" encoding=\"UTF-8\"?><cfg><SmalLanID v=\"2\"/></cfg>");
    EXPECT_EQ(xmlGetAttLong(xmlFindElement(xmlGetDocElement(Q(dir / "RuDiz.cfg")), "SmalLanID"), "v", 0), 2);
    EXPECT_EQ(CountEntries(dir.Path()), 1u);  // no temporary file left behind
}

// A save killed before its rename leaves "<name>.XXXXXX" beside the file; the next save removes
// those nothing has written for a minute, and leaves a fresh one (a save running elsewhere) and
// files of other names alone.
TEST(XmlSave, RemovesTheTemporariesOfSavesThatDidNotFinish)
{
    const TempDir dir;
    WriteFileBytes(dir / "Airvane.cfg", "<Config/>");
    // An hour lies far beyond the one-minute threshold, so a slow test machine cannot tip the
    // outcome.
    const auto old = std::filesystem::file_time_type::clock::now() - std::chrono::hours(1);
    for (const char* name : {"Airvane.cfg.Ab12Cd", "Airvane.cfg.x9Y8z7"}) {
        WriteFileBytes(dir / name, "<Config><half");
        std::filesystem::last_write_time(dir / name, old);
    }
    // This suffix has six characters like the two stale ones, so it is the recent write time that
    // spares it.
    WriteFileBytes(dir / "Airvane.cfg.Fresh1", "<Config>");  // written just now
    WriteFileBytes(dir / "Airvane.cfg.bak", "<Config/>");  // not a save's temporary
    // Made just as old as the stale files, so that its name is the one thing keeping it.
    std::filesystem::last_write_time(dir / "Airvane.cfg.bak", old);
    IXMLDOMDocumentPtr doc;
    ASSERT_TRUE(xmlGetDocElement(Q(dir / "Airvane.cfg"), doc));
    EXPECT_EQ(xmlSaveDoc(doc, QString()), 1);
    EXPECT_FALSE(std::filesystem::exists(dir / "Airvane.cfg.Ab12Cd"));
    EXPECT_FALSE(std::filesystem::exists(dir / "Airvane.cfg.x9Y8z7"));
    EXPECT_TRUE(std::filesystem::exists(dir / "Airvane.cfg.Fresh1"));
    EXPECT_TRUE(std::filesystem::exists(dir / "Airvane.cfg.bak"));
    // The document itself, the fresh temporary and the backup remain.
    EXPECT_EQ(CountEntries(dir.Path()), 3u);
}

TEST(XmlSave, LocationIsAbsoluteEvenWhenLoadedByRelativePath)
{
    const TempDir dir;
    const TempDir elsewhere;
    WriteFileBytes(dir / "a.cfg", "<cfg/>");
    IXMLDOMDocumentPtr doc;
    {
        // The relative name is valid just inside this block. The location has to be made absolute
        // at load time, because later the current folder is a different one.
        WorkingFolder cd(dir.Path());
        doc = xmlLoadFile(QStringLiteral("a.cfg"));
    }
    ASSERT_TRUE(doc);
    EXPECT_EQ(doc.Location(), QDir(Q(dir.Path())).absoluteFilePath("a.cfg"));
    xmlAppendElement(xmlGetDocElement(doc), QStringLiteral("Added"));
    {
        // Saving from another folder would put the file there if the location were still relative,
        // which the entry count at the end would reveal.
        WorkingFolder cd(elsewhere.Path());
        EXPECT_EQ(xmlSaveDoc(doc), 1);
    }
    EXPECT_EQ(ReadFileBytes(dir / "a.cfg"), "<cfg><Added/></cfg>");
    EXPECT_EQ(CountEntries(elsewhere.Path()), 0u);
}

TEST(XmlSave, CreatedDocumentWithoutPathIsNotWritten)
{
    const TempDir dir;
    const IXMLDOMDocumentPtr doc = xmlCreateDoc(QStringLiteral("cfg"));
    {
        // The empty folder is made current so that a file written under some relative or default
        // name would land here and be counted.
        WorkingFolder cd(dir.Path());
        EXPECT_EQ(xmlSaveDoc(doc, QString()), 0);
        EXPECT_EQ(xmlSaveDoc(xmlGetDocElement(doc), QString()), 0);
    }
    EXPECT_EQ(CountEntries(dir.Path()), 0u);
}

TEST(XmlSave, ExplicitPathDoesNotMoveTheLocation)
{
    const TempDir dir;
    WriteFileBytes(dir / "a.cfg", "<cfg/>");
    const IXMLDOMDocumentPtr doc = xmlLoadFile(Q(dir / "a.cfg"));
    ASSERT_TRUE(doc);
    xmlSetAtt(xmlGetDocElement(doc), "v", "1");
    // An explicit path writes a copy and nothing more. The save without a path below therefore
    // still goes to a.cfg, and both files end up with the change.
    EXPECT_EQ(xmlSaveDoc(doc, Q(dir / "copy.cfg")), 1);
    EXPECT_EQ(ReadFileBytes(dir / "copy.cfg"), "<cfg v=\"1\"/>");
    EXPECT_EQ(ReadFileBytes(dir / "a.cfg"), "<cfg/>");
    EXPECT_EQ(xmlSaveDoc(doc), 1);
    EXPECT_EQ(ReadFileBytes(dir / "a.cfg"), "<cfg v=\"1\"/>");
}

TEST(XmlSave, WritesUtf8WithoutDeclarationOrIndentation)
{
    const TempDir dir;
    const IXMLDOMDocumentPtr doc = xmlCreateDoc(QStringLiteral("cgprj"));
    const IXMLDOMElementPtr page = xmlAppendElement(xmlGetDocElement(doc), QStringLiteral("page"));
    // The angle brackets must be escaped in the output, or the text would read back as markup. The
    // Chinese characters are written directly as UTF-8.
    xmlSetTextValue(xmlAppendElement(page, QStringLiteral("text")), QString::fromUtf8("早间新闻 <1>"));
    ASSERT_EQ(xmlSaveDoc(doc, Q(dir / "p.xml")), 1);
    EXPECT_EQ(ReadFileBytes(dir / "p.xml"), "<cgprj><page><text>早间新闻 &lt;1&gt;</text></page></cgprj>");
}

TEST(XmlSave, NullHandles)
{
    // The two overloads treat null differently: a null element gives 0, while a null document
    // throws. The typed empty handles pick the overload.
    EXPECT_EQ(xmlSaveDoc(IXMLDOMElementPtr(), QStringLiteral("/tmp/never-written.xml")), 0);
    EXPECT_THROW(xmlSaveDoc(IXMLDOMDocumentPtr(), QStringLiteral("/tmp/never-written.xml")), gearbin::XmlComError);
}

TEST(XmlSave, RefusedSavesLeaveTheOldFileWhole)
{
    const TempDir dir;
    const std::string old = "<cfg><Keep/></cfg>";
    WriteFileBytes(dir / "a.cfg", old);
    const IXMLDOMDocumentPtr doc = xmlLoadFile(Q(dir / "a.cfg"));
    ASSERT_TRUE(doc);

    // A document whose root was deleted would write a file that never loads again.
    const IXMLDOMElementPtr root = xmlGetDocElement(doc);
    // Deleting the root succeeds and the document handle stays valid, so it is the save that has
    // to refuse.
    ASSERT_EQ(xmlDelNode(root), 1);
    EXPECT_EQ(xmlSaveDoc(doc), 0);
    EXPECT_EQ(ReadFileBytes(dir / "a.cfg"), old);

    // So would a name set through the raw DOM that XML cannot carry.
    const IXMLDOMDocumentPtr second = xmlLoadFile(Q(dir / "a.cfg"));
    ASSERT_TRUE(second);
    // Writing through the pugixml node goes past the library's own name checks, which leaves the
    // save as the last place to catch the space in the name.
    xmlGetDocElement(second).Element().append_attribute("bad name").set_value("1");
    EXPECT_EQ(xmlSaveDoc(second), 0);
    EXPECT_EQ(ReadFileBytes(dir / "a.cfg"), old);
    EXPECT_EQ(CountEntries(dir.Path()), 1u);
}

TEST(XmlSave, UnwritableTargetsGiveFalse)
{
    const TempDir dir;
    const IXMLDOMDocumentPtr doc = xmlCreateDoc(QStringLiteral("cfg"));
    EXPECT_EQ(xmlSaveDoc(doc, Q(dir / "no-such-folder" / "a.cfg")), 0);
    std::filesystem::create_directory(dir / "folder");
    // With a file inside, the test can also show that the failed save neither replaced the folder
    // nor touched its content.
    WriteFileBytes(dir / "folder" / "inside", "x");
    EXPECT_EQ(xmlSaveDoc(doc, Q(dir / "folder")), 0);
    EXPECT_TRUE(std::filesystem::is_directory(dir / "folder"));
    EXPECT_EQ(ReadFileBytes(dir / "folder" / "inside"), "x");
}

// The disk fills up half-way through a save: the write fails after some bytes went out. The old
// file must still be there, whole.
TEST(XmlSave, WriteFailingHalfWayKeepsTheOldFile)
{
    const TempDir dir;
    const std::string old = "<cfg><Old/></cfg>";
    WriteFileBytes(dir / "a.cfg", old);
    const IXMLDOMDocumentPtr doc = xmlCreateDoc(QStringLiteral("cfg"));
    const IXMLDOMElementPtr root = xmlGetDocElement(doc);
    // The result is roughly 59,000 bytes, far more than the 4096 allowed below, so the write is
    // bound to hit the limit.
    for (int i = 0; i < 2000; ++i)
        xmlSetTextValue(xmlAppendElement(root, QStringLiteral("Item")), QStringLiteral("value number %1").arg(i));

    // Files may not grow past 4 KiB while the save runs (the limit applies to this process only).
    rlimit saved{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    // By default this signal ends the process when a write passes the limit. Ignored, it lets the
    // write fail with an error that the save can report.
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = saved;
    // Lowering just the soft limit allows it to be raised again without special rights.
    small.rlim_cur = 4096;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    // The result is kept and checked after the limit and the handler are restored, because a
    // failing check could otherwise hit the same limit while writing its own output.
    const short result = xmlSaveDoc(doc, Q(dir / "a.cfg"));
    ::setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, oldHandler);

    EXPECT_EQ(result, 0);
    EXPECT_EQ(ReadFileBytes(dir / "a.cfg"), old);
    EXPECT_EQ(CountEntries(dir.Path()), 1u);
    // With room again, the same save succeeds.
    EXPECT_EQ(xmlSaveDoc(doc, Q(dir / "a.cfg")), 1);
    EXPECT_EQ(Tag(xmlGetLastChildElement(xmlGetDocElement(Q(dir / "a.cfg")))), "Item");
}

TEST(XmlSave, DeclarationOfALoadedFileIsRewrittenToUtf8)
{
    const TempDir dir;
    // The standalone part must survive the save. Of the declaration, the encoding alone changes.
    WriteFileBytes(dir / "gb.cfg", "<?xml version=\"1.0\" encoding=\"GB2312\" standalone=\"yes\"?><cfg>\xD6\xD0\xCE\xC4</cfg>");
    const IXMLDOMDocumentPtr doc = xmlLoadFile(Q(dir / "gb.cfg"));
    ASSERT_TRUE(doc);
    EXPECT_EQ(xmlSaveDoc(doc), 1);
    EXPECT_EQ(ReadFileBytes(dir / "gb.cfg"), "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?><cfg>中文</cfg>");
    EXPECT_EQ(xmlGetTextValue(xmlGetDocElement(Q(dir / "gb.cfg"))), QString::fromUtf8("中文"));
}

// ---- Files and folders --------------------------------------------------------------------

TEST(XmlFiles, IsFileExistNeedsAnAbsolutePathAndMatchesWildcards)
{
    const TempDir dir;
    WriteFileBytes(dir / "Airvane.cfg", "<cfg/>");
    std::filesystem::create_directory(dir / "Log");
    const QString base = Q(dir.Path());
    // Folders count as existing too, including the temporary folder itself and the root of the
    // file system.
    EXPECT_EQ(xmlIsFileExist(base + "/Airvane.cfg"), 1);
    EXPECT_EQ(xmlIsFileExist(base + "/Log"), 1);
    EXPECT_EQ(xmlIsFileExist(base), 1);
    EXPECT_EQ(xmlIsFileExist(QStringLiteral("/")), 1);
    EXPECT_EQ(xmlIsFileExist(base + "/*.cfg"), 1);
    EXPECT_EQ(xmlIsFileExist(base + "/Air?ane.cfg"), 1);
    EXPECT_EQ(xmlIsFileExist(base + "/*.ply"), 0);
    EXPECT_EQ(xmlIsFileExist(base + "/missing.cfg"), 0);
    EXPECT_EQ(xmlIsFileExist(base + "/{Airvane,x}.cfg"), 0);  // no brace expansion
    EXPECT_EQ(xmlIsFileExist(QString()), 0);
    {
        // The file really is in the current folder now, so the zeros below come from the paths
        // being relative and not from a missing file.
        WorkingFolder cd(dir.Path());
        EXPECT_EQ(xmlIsFileExist(QStringLiteral("Airvane.cfg")), 0);
        EXPECT_EQ(xmlIsFileExist(QStringLiteral("./Airvane.cfg")), 0);
        EXPECT_EQ(xmlIsFileExist(QStringLiteral("*.cfg")), 0);
    }
}

TEST(XmlFiles, ExePathWithAndWithoutTrailingSlash)
{
    const QString with = xmlGetExePath(1);
    const QString without = xmlGetExePath(0);
    EXPECT_TRUE(with.endsWith('/'));
    EXPECT_FALSE(without.endsWith('/'));
    EXPECT_EQ(with, without + '/');
    EXPECT_EQ(without, platform::ProgramFolder());
    // Ties the test to the program's file name: an entry called Gearbin_test has to lie in the
    // program folder.
    EXPECT_EQ(xmlIsFileExist(with + "Gearbin_test"), 1);
}

TEST(XmlSave, KeepsPermissionsAndSymbolicLinksOfTheOldFile)
{
    namespace fs = std::filesystem;
    const TempDir dir;
    fs::create_directory(dir / "real");
    WriteFileBytes(dir / "real" / "a.cfg", "<cfg/>");
    // Mode 0640 is set explicitly and differs from the usual 0644, so a save that fell back to
    // default permissions would be noticed.
    fs::permissions(dir / "real" / "a.cfg", fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    fs::create_symlink(dir / "real" / "a.cfg", dir / "link.cfg");

    // Loading and saving go through the link. Renaming a new file over the link's own path would
    // turn it into a regular file and leave the real one unchanged.
    const IXMLDOMDocumentPtr doc = xmlLoadFile(Q(dir / "link.cfg"));
    ASSERT_TRUE(doc);
    xmlSetAtt(xmlGetDocElement(doc), "v", "1");
    ASSERT_EQ(xmlSaveDoc(doc), 1);

    EXPECT_TRUE(fs::is_symlink(dir / "link.cfg"));
    EXPECT_EQ(ReadFileBytes(dir / "real" / "a.cfg"), "<cfg v=\"1\"/>");
    EXPECT_EQ(fs::status(dir / "real" / "a.cfg").permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    // The target's folder is the one to count, as a temporary made beside the real file would be
    // left there.
    EXPECT_EQ(CountEntries(dir / "real"), 1u);
}

TEST(XmlSave, NewFileIsReadableAsAnyOtherFileOfTheUser)
{
    namespace fs = std::filesystem;
    const TempDir dir;
    // The umask is fixed so that the result does not depend on the user's setting: 0666 without
    // 022 gives 0644. A file left with the private 0600 mode typical of temporaries would fail the
    // check. The old mask is restored before the first assertion can return.
    const mode_t old = ::umask(022);
    const short saved = xmlSaveDoc(xmlCreateDoc(QStringLiteral("cfg")), Q(dir / "new.cfg"));
    ::umask(old);
    ASSERT_EQ(saved, 1);
    EXPECT_EQ(fs::status(dir / "new.cfg").permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::others_read);
}
