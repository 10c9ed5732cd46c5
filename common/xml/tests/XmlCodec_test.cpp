/*
 * Checks reading and writing of XML through the public functions: which names and characters are
 * accepted, what bytes a document is written as, and which input or trees are refused.
 * Table-driven suites run one test body over many small cases, while single tests cover errors,
 * odd trees and depth. Most start from inline text through Parse and compare the output of Xml,
 * which returns a readable marker when writing is refused. Trees the parser or the checked setters
 * would not produce are built on the raw pugixml nodes, so that the writer's own checks are
 * reached.
 */
#include "GearbinTestUtil.h"

using namespace gearbin_test;

struct NameCase {
    QString text;
    bool isName;
};

class XmlNames : public ::testing::TestWithParam<NameCase> {};

TEST_P(XmlNames, FollowTheXmlNameRules)
{
    EXPECT_EQ(gearbin::IsXmlName(GetParam().text), GetParam().isName) << GetParam().text.toStdString();
}

// Digits, '-' and '.' may stand inside a name but not begin it: "_a-1.b" passes while "1a", "-a"
// and ".a" fail. The last case is half a surrogate pair, which is no character at all.
INSTANTIATE_TEST_SUITE_P(Table, XmlNames,
                         ::testing::Values(NameCase{"a", true}, NameCase{"_a-1.b", true}, NameCase{"ns:tag", true},
                                           NameCase{QString::fromUtf8("节目单"), true},
                                           NameCase{QString::fromUtf8("Ölgemälde"), true}, NameCase{"Item0001", true},
                                           NameCase{"", false}, NameCase{"1a", false}, NameCase{"-a", false},
                                           NameCase{".a", false}, NameCase{"a b", false}, NameCase{"a/b", false},
                                           NameCase{"a<b", false}, NameCase{"a=b", false}, NameCase{"*", false},
                                           NameCase{"a\"", false}, NameCase{QString(QChar(0xD800)), false}));

TEST(XmlTextChars, AcceptsWhatAFileCanCarry)
{
    EXPECT_TRUE(gearbin::IsXmlText(QString()));
    EXPECT_TRUE(gearbin::IsXmlText("tab\tline\nreturn\r"));
    // The emoji takes two UTF-16 units in a QString, so a valid pair must pass although either
    // half alone is refused below.
    EXPECT_TRUE(gearbin::IsXmlText(QString::fromUtf8("中文 \U0001F600")));
    EXPECT_FALSE(gearbin::IsXmlText(QString(QChar(0x0))));
    EXPECT_FALSE(gearbin::IsXmlText(QString(QChar(0x1F))));
    EXPECT_FALSE(gearbin::IsXmlText(QString(QChar(0xDC00)) + "a"));  // lone low surrogate
    EXPECT_FALSE(gearbin::IsXmlText(QString("a") + QChar(0xD800)));   // lone high surrogate at the end
    EXPECT_FALSE(gearbin::IsXmlText(QString(QChar(0xFFFE))));
}

// Whatever the document holds, what we write reads back as the same document, and writing it again
// gives the same bytes.
struct RoundTripCase {
    const char* name;
    const char* input;
    const char* written;
};

class XmlRoundTrip : public ::testing::TestWithParam<RoundTripCase> {};

TEST_P(XmlRoundTrip, WritesStableBytesThatReadBack)
{
    const IXMLDOMDocumentPtr doc = Parse(GetParam().input);
    const std::string first = Xml(doc);
    // The exact bytes are compared first; the later steps alone would also pass if the writer lost
    // the same thing on each save.
    EXPECT_EQ(first, GetParam().written);
    const IXMLDOMDocumentPtr again = gearbin::ParseDocument(QByteArray::fromStdString(first));
    // Stops the test here, because the lines below use the document.
    ASSERT_TRUE(again);
    EXPECT_EQ(Xml(again), first);
    EXPECT_EQ(xmlGetTextValue(xmlGetDocElement(again)), xmlGetTextValue(xmlGetDocElement(doc)));
}

// Each case name becomes part of the test name, so it must be unique and hold only letters, digits
// or underscores. The written form differs from the input where the writer has one fixed spelling:
// attributes z, b, m come out as b, m, z, and &#9; as &#x9;. In CdataSections the first section
// holds "<x>]]" and the second ">y", so neither needs splitting and the two stay as they are.
INSTANTIATE_TEST_SUITE_P(
    Table, XmlRoundTrip,
    ::testing::Values(
        RoundTripCase{"IndentationIsDropped", "<a>\n  <b/>\n  <c>t</c>\n</a>\n", "<a><b/><c>t</c></a>"},
        // A comment inside text must not gain line breaks on each save.
        RoundTripCase{"CommentInMixedText", "<a>one<!--c-->two</a>", "<a>one<!--c-->two</a>"},
        RoundTripCase{"AttributesInNameOrder", "<a z=\"1\" b=\"2\" m=\"3\"/>", "<a b=\"2\" m=\"3\" z=\"1\"/>"},
        RoundTripCase{"AttributeEscapes", "<a v=\"&lt;&amp;&gt;&quot;'&#9;&#10;&#13;\"/>",
                      "<a v=\"&lt;&amp;&gt;&quot;'&#x9;&#xA;&#xD;\"/>"},
        RoundTripCase{"TextEscapes", "<a>x &lt; y &amp;&amp; ]]&gt; \"q\" &#13;</a>",
                      "<a>x &lt; y &amp;&amp; ]]&gt; \"q\" &#xD;</a>"},
        RoundTripCase{"CdataSections", "<a><![CDATA[<x>]]]]><![CDATA[>y]]></a>",
                      "<a><![CDATA[<x>]]]]><![CDATA[>y]]></a>"},
        RoundTripCase{"ProcessingInstruction", "<a><?pi some data?><?empty?></a>", "<a><?pi some data?><?empty?></a>"},
        RoundTripCase{"CommentsOutsideRoot", "<!--before--><a/><!--after-->", "<!--before--><a/><!--after-->"},
        RoundTripCase{"DeclarationRewritten", "<?xml version='1.0' encoding='utf-16'?><a/>",
                      "<?xml version=\"1.0\" encoding=\"UTF-8\"?><a/>"},
        RoundTripCase{"DoctypeWithoutInternalSubset",
                      "<!DOCTYPE a SYSTEM \"a.dtd\" [<!ENTITY e \"expanded\">]><a>&e;</a>",
                      "<!DOCTYPE a SYSTEM \"a.dtd\"><a>expanded</a>"},
        RoundTripCase{"Chinese", "<节目 名称=\"早间\">新闻</节目>", "<节目 名称=\"早间\">新闻</节目>"}),
    [](const ::testing::TestParamInfo<RoundTripCase>& info) { return std::string(info.param.name); });

TEST(XmlSerialize, RefusesWhatWouldNotReadBack)
{
    QString error;
    EXPECT_FALSE(gearbin::SerializeDocument(IXMLDOMDocumentPtr(), &error));
    // A document created without a root name has no element to write. The error is overwritten by
    // this call, so the check for "root" below concerns this refusal and not the null document
    // above.
    EXPECT_FALSE(gearbin::SerializeDocument(xmlCreateDoc(QString()), &error));
    EXPECT_NE(error.indexOf("root"), -1);

    // The raw tree takes anything; the writer is the last guard.
    const IXMLDOMDocumentPtr doc = Parse("<a/>");
    // xmlSetAtt would refuse such a name, so the raw node is used to get it into the tree.
    pugi::xml_node raw = xmlGetDocElement(doc).Element();
    raw.append_attribute("bad name").set_value("1");
    EXPECT_FALSE(gearbin::SerializeDocument(doc, &error));
    // Each fault is taken out before the next goes in, so every refusal has a single cause. The
    // successful write further down shows that the document is sound again; the bad element name
    // comes last and is not undone.
    raw.remove_attribute("bad name");
    raw.append_child(pugi::node_pcdata).set_value("\x01");
    EXPECT_FALSE(gearbin::SerializeDocument(doc, &error));
    raw.remove_child(raw.first_child());
    EXPECT_TRUE(gearbin::SerializeDocument(doc, &error));
    raw.append_child("two words");
    EXPECT_FALSE(gearbin::SerializeDocument(doc, &error));
}

TEST(XmlSerialize, CommentsThatCouldNotBeReadBackAreMadeSafe)
{
    const IXMLDOMDocumentPtr doc = Parse("<a/>");
    pugi::xml_node raw = xmlGetDocElement(doc).Element();
    // "--" may not appear in a comment, nor may one end in '-'. The writer turns "x--y-" into "x-
    // -y-" and then adds a blank at the end.
    raw.append_child(pugi::node_comment).set_value("x--y-");
    const std::string written = Xml(doc);
    EXPECT_EQ(written, "<a><!--x- -y- --></a>");
    EXPECT_TRUE(gearbin::ParseDocument(QByteArray::fromStdString(written)));
}

TEST(XmlSerialize, CdataHoldingItsTerminatorIsSplit)
{
    const IXMLDOMDocumentPtr doc = Parse("<a/>");
    // The writer cuts inside the terminator: the first section ends up holding "x]]" and the
    // second ">y". Reading the text joins them to "x]]>y" again.
    xmlGetDocElement(doc).Element().append_child(pugi::node_cdata).set_value("x]]>y");
    const std::string written = Xml(doc);
    EXPECT_EQ(written, "<a><![CDATA[x]]]]><![CDATA[>y]]></a>");
    const IXMLDOMDocumentPtr back = gearbin::ParseDocument(QByteArray::fromStdString(written));
    ASSERT_TRUE(back);
    EXPECT_EQ(xmlGetTextValue(xmlGetDocElement(back)), "x]]>y");
}

TEST(XmlParse, ReportsWhereTheDocumentIsBroken)
{
    QString error;
    EXPECT_FALSE(gearbin::ParseDocument("<a>\n<b></a>", &error));
    EXPECT_NE(error.indexOf("line 2"), -1) << error.toStdString();
}

TEST(XmlParse, LocatesTheBreakAfterAByteOrderMark)
{
    QString error;
    // The mark is three bytes ahead of the markup; skipping it must not shift the reported line.
    EXPECT_FALSE(gearbin::ParseDocument("\xEF\xBB\xBF<a>\n<b>\n</a>", &error));
    EXPECT_NE(error.indexOf("line 3"), -1) << error.toStdString();
}

// The parse works in place; bytes the caller still holds must come out as they went in.
TEST(XmlParse, LeavesTheCallersBytesAsTheyWere)
{
    // Entities, a CRLF and a byte order mark are things an in-place parse would rewrite or step
    // over; the last case covers a parse that fails.
    const QByteArray cases[] = {
        "<a x=\"1&amp;2\"><b>t&lt;u</b>\r\n<c/></a>",
        "\xEF\xBB\xBF<a><b>x</b></a>",
        "<a><b>x</b></c>",
    };
    for (const QByteArray& bytes : cases) {
        // Plain assignment would share the buffer, so a change made in place would show in both
        // and the comparison would still pass.
        const QByteArray before(bytes.constData(), bytes.size());  // a copy of its own
        const IXMLDOMDocumentPtr doc = gearbin::ParseDocument(bytes);
        EXPECT_EQ(bytes, before);
    }
}

TEST(XmlParse, RefusesNestingDeeperThan256Levels)
{
    auto nested = [](int depth) {
        QByteArray b;
        for (int i = 0; i < depth; ++i)
            b += "<a>";
        b += "x";
        for (int i = 0; i < depth; ++i)
            b += "</a>";
        return b;
    };
    // 256 is the last depth that loads and 257 the first refused; the innermost "x" is text and
    // adds no level.
    EXPECT_TRUE(gearbin::ParseDocument(nested(256)));
    QString error;
    EXPECT_FALSE(gearbin::ParseDocument(nested(257), &error));
    EXPECT_NE(error.indexOf("nested"), -1) << error.toStdString();
    // Far deeper input is refused the same way, without exhausting the stack.
    EXPECT_FALSE(gearbin::ParseDocument(nested(200000)));
}

// The depth check reads markup only; what looks like tags inside other constructs must neither
// count nor hide real depth.
struct NestingCase {
    const char* name;
    QByteArray inner;  // placed inside 255 levels of <a>: one more level is allowed, two are not
    bool loads;
};
// Lets GoogleTest show a failing case by name instead of dumping the bytes of the struct.
void PrintTo(const NestingCase& c, std::ostream* os) { *os << c.name; }

class XmlNesting : public ::testing::TestWithParam<NestingCase> {};

TEST_P(XmlNesting, CountsElementsNotLookalikes)
{
    QByteArray b;
    for (int i = 0; i < 255; ++i)
        b += "<a>";
    // The inner markup starts at level 256, the last one allowed, so a miscount by one changes the
    // result.
    b += GetParam().inner;
    for (int i = 0; i < 255; ++i)
        b += "</a>";
    QString error;
    EXPECT_EQ(static_cast<bool>(gearbin::ParseDocument(b, &error)), GetParam().loads) << error.toStdString();
}

// In TwoMoreLevels <c/> reaches level 257, so an empty element counts while it stands, yet
// siblings do not add up. In QuotedEndOfTagEndsNoTag, taking the quoted "/>" as the end of <b>
// would leave <c/> at level 256 and let the document load.
INSTANTIATE_TEST_SUITE_P(Table, XmlNesting, ::testing::Values(
    NestingCase{"OneMoreLevel", "<b>x</b>", true},
    NestingCase{"TwoMoreLevels", "<b><c/></b>", false},
    NestingCase{"EmptyElementsDoNotNest", "<b/><c /><d e=\"1\"/>", true},
    NestingCase{"SiblingsDoNotNest", "<b></b><c></c><d></d>", true},
    NestingCase{"TagsInACommentDoNotCount", "<b><!-- <c><d> --></b>", true},
    NestingCase{"TagsInCdataDoNotCount", "<b><![CDATA[<c><d>]]></b>", true},
    NestingCase{"TagsInAnInstructionDoNotCount", "<b><?pi <c><d> ?></b>", true},
    NestingCase{"EmptyElementIsALevel", "<b/>", true},
    NestingCase{"QuotedEndOfTagEndsNoTag", "<b u='/>' v=\"x>\"><c/></b>", false},
    NestingCase{"GreaterThanInText", "<b>1 > 0</b>", true},
    NestingCase{"EndTagWithBlank", "<b></b ><c><d/></c >", false},
    // Names longer than the scan's sixteen-byte steps, and names outside ASCII.
    NestingCase{"LongNameOneMoreLevel", "<averyveryverylongelementname>x</averyveryverylongelementname>", true},
    NestingCase{"LongNamesTwoMoreLevels",
                "<averyveryverylongelementname><anotherveryveryverylongname/></averyveryverylongelementname>", false},
    NestingCase{"NamesOutsideAsciiTwoMoreLevels", "<节目><单/></节目>", false},
    NestingCase{"NamesOutsideAsciiOneMoreLevel", "<节目>x</节目><单/>", true}),
    [](const ::testing::TestParamInfo<NestingCase>& info) { return std::string(info.param.name); });

// An end tag with no open element is refused with its place, whatever follows it: the depth it
// would leave below 0 must never index the scan's table of open names.
TEST(XmlParse, RefusesAnEndTagWithNoOpenElement)
{
    QByteArray found = "<a/>";  // the input that crashed every reader: 175 bytes
    for (int i = 0; i < 42; ++i)
        found += "</b>";
    found += "<n>";
    QByteArray many;
    for (int i = 0; i < 300; ++i)
        many += "</b>";
    const QByteArray cases[] = {
        found,
        "</a>",
        "</a><a/>",
        "<a></a></a>",
        "<a></a></b><c>x</c>",
        "<?xml version=\"1.0\"?><!-- x --></a><a><b/></a>",
        many + "<a><b><c/></b></a>",
        "\xEF\xBB\xBF</a><a/>",
    };
    for (const QByteArray& bytes : cases) {
        // Names the failing case by its first 60 bytes, as one of them starts with 1200 bytes of
        // end tags.
        SCOPED_TRACE(bytes.left(60).toStdString());
        QString error;
        EXPECT_FALSE(gearbin::ParseDocument(bytes, &error));
        EXPECT_FALSE(error.isEmpty());
    }
    // The same document without the stray tag still loads.
    EXPECT_TRUE(gearbin::ParseDocument("<a><b/></a>"));
}

TEST(XmlParse, NestingThroughEntitiesIsCountedToo)
{
    // Markup that only appears when an entity is expanded.
    QByteArray deep;
    for (int i = 0; i < 300; ++i)
        deep += "<a>";
    for (int i = 0; i < 300; ++i)
        deep += "</a>";
    // The document's own markup is one level deep; the 300 levels exist only once &e; is expanded
    // inside <r>.
    const QByteArray doc = "<!DOCTYPE r [<!ENTITY e \"" + deep + "\">]><r>&e;</r>";
    QString error;
    EXPECT_FALSE(gearbin::ParseDocument(doc, &error));
    EXPECT_NE(error.indexOf("nested"), -1) << error.toStdString();
    // Markup in an entity is not refused as such: this one expands to three levels and loads.
    EXPECT_TRUE(gearbin::ParseDocument("<!DOCTYPE r [<!ENTITY e \"<a><b/></a>\">]><r>&e;</r>"));
}

TEST(XmlSerialize, DeepTreeBuiltInMemoryIsWrittenWithoutRecursion)
{
    // Built with the raw tree, deeper than a recursive writer could go.
    const IXMLDOMDocumentPtr doc = xmlCreateDoc(QStringLiteral("a"));
    pugi::xml_node e = xmlGetDocElement(doc).Element();
    constexpr int kDepth = 15000;  // a recursive writer overflows near 10000 under the sanitizers
    // Starts at 1 because the root is already the first level.
    for (int i = 1; i < kDepth; ++i)
        e = e.append_child("a");
    e.append_child(pugi::node_pcdata).set_value("x");
    const auto bytes = gearbin::SerializeDocument(doc);
    ASSERT_TRUE(bytes);
    // Each level costs 7 bytes, "<a>" and "</a>", and the text one more: 15000 levels give 105001.
    // The innermost element starts after 14999 opening tags, at byte 44997. The result is checked
    // by size and position and not read back, since the parser refuses more than 256 levels.
    EXPECT_EQ(bytes->size(), qsizetype(kDepth) * 7 + 1);
    EXPECT_TRUE(bytes->startsWith("<a><a>"));
    EXPECT_EQ(bytes->indexOf("<a>x</a></a>"), qsizetype(kDepth - 1) * 3);
    EXPECT_TRUE(bytes->endsWith("</a></a>"));
}
