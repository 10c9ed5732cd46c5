// The walk straight from a document's bytes against the walk over the loaded tree: whatever the
// bytes walk takes, the tree walk must load and walk with the same calls.
#include "Corestead/config/CXmlParser.h"

#include "AirvaneTest/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace {

using Calls = std::vector<std::string>;

// The same choice on both sides: "g..." gives its values, "t..." its text, anything else is skipped.
CXmlParser::RootChild Choice(std::string_view tag)
{
    if (tag.starts_with('g'))
        return CXmlParser::RootChild::Values;
    if (tag.starts_with('t'))
        return CXmlParser::RootChild::Text;
    return CXmlParser::RootChild::Skip;
}

struct PlainResult {
    bool walked = false;
    Calls calls;
};

// The walk from the bytes in memory, or with a window from the file at `path`.
PlainResult WalkBytes(const std::string& bytes, const std::filesystem::path* path = nullptr,
                      std::size_t window = 256 * 1024)
{
    PlainResult result;
    const auto choose = [&](std::string_view tag) {
        result.calls.push_back("choose " + std::string(tag));
        return Choice(tag);
    };
    const auto visit = [&](std::string_view tag, std::string_view text) {
        result.calls.push_back(std::string(tag) + "=" + std::string(text));
    };
    result.walked = path == nullptr
                        ? CXmlParser::WalkPlainRootChildren(bytes, QStringLiteral("R"), choose, visit)
                        : CXmlParser::WalkPlainFile(QString::fromStdString(path->string()), QStringLiteral("R"),
                                                    choose, visit, window);
    return result;
}

PlainResult WalkFile(const std::filesystem::path& path, std::size_t window)
{
    return WalkBytes({}, &path, window);
}

// The tree side: the file written at `path`, loaded as a list file is loaded otherwise; nullopt
// when the load refuses it.
std::optional<Calls> WalkTree(const std::filesystem::path& path, const std::string& bytes)
{
    airvane_test::WriteFileBytes(path, bytes);
    CXmlParser parser;
    if (!parser.LoadXmlFile(QString::fromStdString(path.string())))
        return std::nullopt;
    Calls calls;
    const bool rootMatches = parser.GetRootChildrenUtf8(
        QStringLiteral("R"),
        [&](const char* tag) {
            calls.push_back("choose " + std::string(tag));
            return Choice(tag);
        },
        [&](const char* tag, const char* text) { calls.push_back(std::string(tag) + "=" + text); });
    if (!rootMatches)
        calls.push_back("(other root)");
    return calls;
}

// A document of the plain form with something of each kind: a text child, groups of values (an empty
// one, a blank one, one in another script, references), a skipped group, an empty child, blanks.
const std::string kPlain =
    "<R>\n\t<tCount>3</tCount><gA><v1>12</v1><v2/><v3></v3><v4>  </v4><v5> 7 x</v5></gA>\n"
    "<s><w>0</w></s><tEmpty/><gB>\n  <name>早间新闻 é</name>\n  <p>a>b\"c'</p>\n</gB><gLeaf>only</gLeaf>"
    "<tBlank> \t</tTBlank><gC><r>a&amp;b&lt;c&gt;d&#xD;&#65;&#x42;</r></gC></R>\n";

}  // namespace

TEST(PlainWalk, TakesThePlainFormWithTheTreeWalksCallsAndLeavesEveryOtherFormToTheTree)
{
    airvane_test::TempDir dir;
    struct Case {
        const char* name;
        std::string bytes;
        bool plain;
    };
    // kPlain has a mismatched end tag on purpose at its end ("</tTBlank>"); the plain rows mend it.
    std::string plain = kPlain;
    plain.replace(plain.find("</tTBlank>"), 10, "</tBlank>");
    const std::vector<Case> cases = {
        {"as the store writes it", "<R><tN>2</tN><g0000><a>1</a><b>x</b></g0000><g0001><a>2</a></g0001></R>", true},
        {"blanks, empty elements, texts of every kind", plain, true},
        {"blanks around the root", " \n<R><tA>1</tA></R>\n\t ", true},
        {"an empty root", "<R></R>", true},
        {"names with digits, dots, dashes, colons", "<R><g_1><a.b-c:d>1</a.b-c:d></g_1></R>", true},
        {"a mismatched end tag", kPlain, false},
        {"another root", "<Q><tA>1</tA></Q>", false},
        {"a root closed at once", "<R/>", false},
        {"a declaration", "<?xml version=\"1.0\"?><R><tA>1</tA></R>", false},
        {"a byte-order mark", "\xEF\xBB\xBF<R><tA>1</tA></R>", false},
        {"a comment", "<R><!-- x --><tA>1</tA></R>", false},
        {"a CDATA section", "<R><tA><![CDATA[1]]></tA></R>", false},
        {"the references our writer writes", "<R><tA>1&amp;2&lt;3&gt;&#xD;&#xd;</tA></R>", true},
        {"the other named references", "<R><gA><v>&quot;&apos;</v></gA></R>", true},
        {"character references", "<R><gA><v>&#65;&#x42;&#x00043;&#x65E9;&#x1F600;&#9;</v><w>&#32;</w></gA></R>", true},
        {"a character reference XML cannot carry", "<R><gA><v>&#1;</v></gA></R>", false},
        {"a character reference beyond Unicode", "<R><gA><v>&#x110000;</v></gA></R>", false},
        {"a surrogate as a character reference", "<R><gA><v>&#xD800;</v></gA></R>", false},
        {"a character reference with an upper-case X", "<R><tA>&#X41;</tA></R>", false},
        {"a character reference without digits", "<R><tA>&#;</tA></R>", false},
        {"a character reference without its ';'", "<R><tA>&#65</tA></R>", false},
        {"a named reference without its ';'", "<R><tA>&amp</tA></R>", false},
        {"a reference of an unknown name", "<R><tA>&nbsp;</tA></R>", false},
        {"a bare '&'", "<R><tA>a & b</tA></R>", false},
        {"a carriage return in a text", "<R><tA>1\r\n2</tA></R>", false},
        {"a carriage return between elements", "<R>\r\n<tA>1</tA></R>", false},
        {"an attribute", "<R><tA k=\"1\">1</tA></R>", false},
        {"blanks before an end tag's '>'", "<R><tA>1</tA ></R>", false},
        {"a name in another script", "<R><tÄ>1</tÄ></R>", false},
        {"a name starting with a digit", "<R><1t>1</1t></R>", false},
        {"text of the root's own", "<R>x<tA>1</tA></R>", false},
        {"text beside values", "<R><gA>x<v>1</v></gA></R>", false},
        {"a text child holding elements", "<R><tA><v>1</v></tA></R>", false},
        {"a value holding elements", "<R><gA><v><w>1</w></v></gA></R>", false},
        {"a skipped child holding deeper elements", "<R><s><v><w>1</w></v></s></R>", false},
        {"text after the root", "<R><tA>1</tA></R>x", false},
        {"a second root", "<R></R><R></R>", false},
        {"cut short", "<R><gA><v>1</v>", false},
        {"a control character", "<R><tA>1\x01</tA></R>", false},
        {"bytes that are not UTF-8", "<R><tA>\xC3\x28</tA></R>", false},
        {"a surrogate in UTF-8", "<R><tA>\xED\xA0\x80</tA></R>", false},
        {"UTF-16", std::string("<\0R\0>\0<\0/\0R\0>\0", 14), false},
    };
    const auto path = dir / "doc.xml";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const PlainResult bytes = WalkBytes(c.bytes);
        const std::optional<Calls> tree = WalkTree(path, c.bytes);
        EXPECT_EQ(bytes.walked, c.plain);
        if (bytes.walked) {
            ASSERT_TRUE(tree.has_value()) << "walked from the bytes, refused as a tree";
            EXPECT_EQ(bytes.calls, *tree);
        }
        // From the file, a window at a time: alike with a window larger than any child; with windows
        // as small as a few bytes, a child longer than one is left to the tree, nothing else differs.
        const PlainResult whole = WalkFile(path, 256 * 1024);
        EXPECT_EQ(whole.walked, bytes.walked);
        if (whole.walked) {
            EXPECT_EQ(whole.calls, bytes.calls);
        }
        for (const std::size_t window : {1u, 7u, 40u}) {
            const PlainResult small = WalkFile(path, window);
            if (small.walked) {
                EXPECT_TRUE(bytes.walked) << "window " << window;
                EXPECT_EQ(small.calls, bytes.calls) << "window " << window;
            }
        }
    }
    EXPECT_FALSE(WalkFile(dir / "missing.xml", 1024).walked);
    // What the plain document gives, spelled out once: blank texts empty, texts as they stand but
    // for their references.
    const Calls expected = {"choose tCount", "tCount=3",       "choose gA", "v1=12",  "v2=",        "v3=",
                            "v4=",           "v5= 7 x",        "choose s",  "choose tEmpty", "tEmpty=",
                            "choose gB",     "name=早间新闻 é", "p=a>b\"c'", "choose gLeaf", "choose tBlank",
                            "tBlank=",       "choose gC",       "r=a&b<c>d\rAB"};
    EXPECT_EQ(WalkBytes(plain).calls, expected);
}

// Every document one byte away from a plain one: inserted, deleted or replaced by each byte that
// means something to a reader. Whatever the bytes walk takes, the tree must load and walk alike.
TEST(PlainWalk, EveryDocumentOneByteFromAPlainOneIsWalkedAsTheTreeWalksItOrLeftToTheTree)
{
    airvane_test::TempDir dir;
    std::string base = kPlain;
    base.replace(base.find("</tTBlank>"), 10, "</tBlank>");
    const std::string bytes = std::string("<>/&\r\n\t !?\"'=-.:x1g") + std::string(1, '\0') + "\x01\x7F\x80\xC3\xE6";
    int walked = 0;
    int refusedByTree = 0;
    int checked = 0;
    const auto check = [&](const std::string& doc, const std::string& what) {
        ++checked;
        const PlainResult plain = WalkBytes(doc);
        const std::optional<Calls> tree = WalkTree(dir / "doc.xml", doc);
        if (!tree)
            ++refusedByTree;
        const PlainResult file = WalkFile(dir / "doc.xml", 16);
        if (file.walked) {
            ASSERT_TRUE(plain.walked) << what << ": walked from the file, not from the bytes:\n" << doc;
            ASSERT_EQ(file.calls, plain.calls) << what << ":\n" << doc;
        }
        if (!plain.walked)
            return;
        ++walked;
        ASSERT_TRUE(tree.has_value()) << what << ": walked from the bytes, refused as a tree:\n" << doc;
        ASSERT_EQ(plain.calls, *tree) << what << ":\n" << doc;
    };
    for (std::size_t at = 0; at <= base.size(); ++at) {
        for (const char b : bytes) {
            check(std::string(base).insert(at, 1, b), "inserted at " + std::to_string(at));
            if (at < base.size())
                check(std::string(base).replace(at, 1, 1, b), "replaced at " + std::to_string(at));
        }
        if (at < base.size())
            check(std::string(base).erase(at, 1), "deleted at " + std::to_string(at));
        if (HasFatalFailure())
            return;
    }
    // The sweep reached both sides: documents still plain, and documents the tree refuses.
    EXPECT_GT(walked, checked / 20);
    EXPECT_GT(refusedByTree, checked / 20);
}

// A file of many windows: children cross the windows' edges wherever they fall, and the walk from
// the file gives what the walk over the whole bytes gives; a child (with the blanks before it) longer
// than the buffer is left to the tree.
TEST(PlainWalk, AFileIsWalkedAWindowAtATimeAcrossTheWindowsEdges)
{
    airvane_test::TempDir dir;
    std::string doc = "<R>\n<tCount>300</tCount>";
    for (int i = 0; i < 300; ++i) {
        const std::string n = std::to_string(i);
        doc += "<g" + n + "><a>" + n + "</a><b>早" + n + "</b><c/></g" + n + ">" + std::string(i % 5, '\n');
    }
    doc += "</R>\n" + std::string(100, ' ');
    const auto path = dir / "long.xml";
    const std::optional<Calls> tree = WalkTree(path, doc);
    ASSERT_TRUE(tree.has_value());
    const PlainResult bytes = WalkBytes(doc);
    ASSERT_TRUE(bytes.walked);
    EXPECT_EQ(bytes.calls, *tree);
    EXPECT_EQ(bytes.calls.size(), 2u + 300u * 4u);
    for (const std::size_t window : {48u, 64u, 97u, 1000u, 4096u}) {
        const PlainResult file = WalkFile(path, window);
        EXPECT_TRUE(file.walked) << "window " << window;
        EXPECT_EQ(file.calls, bytes.calls) << "window " << window;
    }
    // Children of 34 to 40 bytes with the blanks before them do not fit a buffer of two 16-byte
    // windows: the file is left to the tree.
    EXPECT_FALSE(WalkFile(path, 16).walked);
}
