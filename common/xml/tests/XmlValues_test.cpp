/*
 * Checks how XML attribute numbers, attribute strings and element text are read, written and
 * refused. A typical test parses a small document, takes its root element, calls a setter or
 * getter on it, then reads it back or serializes it to see the effect. Two tables of rows drive
 * the parameterized tests, and single cases cover null handles and missing names. Setters are
 * expected to return 1 on success and 0 on refusal, leaving the element as it was, while a getter
 * with nothing to read gives a default or an empty string, or throws.
 */
#include "GearbinTestUtil.h"

#include <climits>
#include <cstdint>
#include <limits>

using namespace gearbin_test;

// ---- Numbers ------------------------------------------------------------------------------

struct NumberCase {
    const char* text;
    long expected;  // with the default kDefault
};

// Differs from the result of every non-empty row, so a reader that wrongly fell back to the
// default shows up as a mismatch.
constexpr long kDefault = 77;
constexpr long kMax32 = INT32_MAX;
constexpr long kMin32 = INT32_MIN;

class XmlNumbers : public ::testing::TestWithParam<NumberCase> {};

TEST_P(XmlNumbers, StrGetLongReadsLikeStrtolBaseZero)
{
    EXPECT_EQ(strGetLong(QString::fromUtf8(GetParam().text), kDefault), GetParam().expected) << GetParam().text;
}

TEST_P(XmlNumbers, XmlGetAttLongReadsTheSame)
{
    const IXMLDOMElementPtr e = xmlGetDocElement(Parse("<r/>"));
    const QString text = QString::fromUtf8(GetParam().text);
    if (text.isEmpty()) {
        // Asserted because a write that failed would leave the attribute missing, which also reads
        // as the default and would hide the failure.
        ASSERT_EQ(xmlSetAtt(e, "n", text), 1);
        EXPECT_EQ(xmlGetAttLong(e, "n", kDefault), kDefault);  // empty attribute
        return;
    }
    // Set through the DOM rather than parsed from markup, where attribute normalization would turn
    // the tab and newline of "\t\n 9" into spaces.
    ASSERT_EQ(xmlSetAtt(e, "n", text), 1);
    EXPECT_EQ(xmlGetAttLong(e, "n", kDefault), GetParam().expected) << GetParam().text;
}

// The prefix picks the base: "010" is octal 8, and "09" stops at the 9 and leaves 0. Only empty
// text gives the default; text without digits, even a single space, gives 0. Values outside 32
// bits clamp instead of wrapping, so "0x80000000" (2147483648) reads as 2147483647, not as a
// negative number. "017777777777" is exactly 2147483647, so it fits without clamping.
INSTANTIATE_TEST_SUITE_P(
    Table, XmlNumbers,
    ::testing::Values(NumberCase{"0x1A", 26}, NumberCase{"0X1a", 26}, NumberCase{"010", 8}, NumberCase{"-5", -5},
                      NumberCase{"abc", 0}, NumberCase{"", kDefault}, NumberCase{"  42", 42},
                      NumberCase{"\t\n 9", 9}, NumberCase{"+7", 7}, NumberCase{"12abc", 12}, NumberCase{"0", 0},
                      NumberCase{"0x", 0}, NumberCase{"0xZ", 0}, NumberCase{"09", 0}, NumberCase{"-0x10", -16},
                      NumberCase{" ", 0}, NumberCase{"- 5", 0}, NumberCase{"2147483647", kMax32},
                      NumberCase{"2147483648", kMax32}, NumberCase{"4294967295", kMax32},
                      NumberCase{"99999999999999999999999", kMax32}, NumberCase{"-2147483648", kMin32},
                      NumberCase{"-2147483649", kMin32}, NumberCase{"-99999999999999999999999", kMin32},
                      NumberCase{"0x7fffffff", kMax32}, NumberCase{"0x80000000", kMax32},
                      NumberCase{"-0x80000000", kMin32}, NumberCase{"017777777777", kMax32},
                      NumberCase{"１２", 0} /* full-width digits are not digits */));

TEST(XmlNumbersAttributes, DefaultForNullElementAndMissingAttribute)
{
    const IXMLDOMElementPtr e = xmlGetDocElement(Parse("<r a=\"5\"/>"));
    // A null element gives the default here, whereas xmlGetAtt throws for the same handle and
    // name.
    EXPECT_EQ(xmlGetAttLong(nullptr, "a", -3), -3);
    EXPECT_EQ(xmlGetAttLong(e, "missing", -3), -3);
    EXPECT_EQ(xmlGetAttLong(e, QString(), -3), -3);
    EXPECT_EQ(xmlGetAttLong(e, "a", -3), 5);
}

TEST(XmlNumbersAttributes, SetAttLongWritesSignedDecimal)
{
    const IXMLDOMElementPtr e = xmlGetDocElement(Parse("<r/>"));
    EXPECT_EQ(xmlSetAttLong(e, "n", -1), 1);
    EXPECT_EQ(xmlGetAtt(e, "n"), "-1");
    EXPECT_EQ(xmlSetAttLong(e, "n", kMin32), 1);
    EXPECT_EQ(xmlGetAtt(e, "n"), "-2147483648");
    // The fallback is 0, so kMin32 can only come from the stored text.
    EXPECT_EQ(xmlGetAttLong(e, "n", 0), kMin32);
    EXPECT_EQ(xmlSetAttLong(nullptr, "n", 1), 0);
    EXPECT_EQ(xmlSetAttLong(e, QString(), 1), 0);
}

// A value its own reader would turn into another number is refused, and the attribute keeps its value.
TEST(XmlNumbersAttributes, SetAttLongRefusesWhatA32BitReaderCannotReadBack)
{
    const IXMLDOMElementPtr e = xmlGetDocElement(Parse("<r n=\"7\"/>"));
    // Takes the first value beyond each 32-bit limit and the extremes of long. The sums need a
    // long wider than 32 bits, or they would overflow.
    for (const long value : {std::numeric_limits<long>::min(), long{kMin32} - 1, long{kMax32} + 1,
                             std::numeric_limits<long>::max()}) {
        EXPECT_EQ(xmlSetAttLong(e, "n", value), 0) << value;
        // Expecting 7 rather than the fallback 0 shows that the refused write neither changed nor
        // removed the attribute.
        EXPECT_EQ(xmlGetAttLong(e, "n", 0), 7) << value;
    }
    // The limits themselves must still be accepted, which pins the check to the exact boundary.
    for (const long value : {long{kMin32}, long{kMax32}}) {
        EXPECT_EQ(xmlSetAttLong(e, "n", value), 1) << value;
        EXPECT_EQ(xmlGetAttLong(e, "n", 0), value);
    }
}

// ---- Attributes ---------------------------------------------------------------------------

TEST(XmlAttributes, GetAttEmptyNameNeverTouchesTheElement)
{
    // The name has to be tested before the handle: with a non-empty name the same null element
    // throws.
    EXPECT_NO_THROW(EXPECT_TRUE(xmlGetAtt(nullptr, QString()).isEmpty()));
    EXPECT_NO_THROW(EXPECT_TRUE(xmlGetAtt(nullptr, "").isEmpty()));
}

TEST(XmlAttributes, GetAttValues)
{
    const IXMLDOMElementPtr e = xmlGetDocElement(Parse("<r empty=\"\" name=\"中文 &amp; &quot;q&quot;\"/>"));
    // An empty attribute and an absent one read alike, so this getter cannot tell a caller which
    // it was.
    EXPECT_TRUE(xmlGetAtt(e, "empty").isEmpty());
    EXPECT_TRUE(xmlGetAtt(e, "absent").isEmpty());
    EXPECT_EQ(xmlGetAtt(e, "name"), QString::fromUtf8("中文 & \"q\""));
    EXPECT_EQ(xmlGetAttW(e, "name"), L"中文 & \"q\"");
    EXPECT_EQ(xmlGetAttW(e, "absent"), L"");
    EXPECT_EQ(xmlGetAttW(e, QString()), L"");
}

TEST(XmlAttributes, NullElementThrowsWhereTheHandleIsNotTested)
{
    EXPECT_THROW(xmlGetAtt(nullptr, "name"), gearbin::XmlComError);
    EXPECT_THROW(xmlGetAttW(nullptr, "name"), gearbin::XmlComError);
    EXPECT_THROW(xmlGetAttW(nullptr, QString()), gearbin::XmlComError);  // no empty-name test here
    EXPECT_THROW(xmlGetTextValue(nullptr), gearbin::XmlComError);
}

// The strings are QString because a NUL would end a C string and a lone surrogate has no valid
// UTF-8 form. The name becomes part of the test name, so it must be unique and hold only letters
// and digits.
struct SetAttCase {
    const char* name;
    QString attribute;
    QString value;
    short expected;
};

class XmlSetAtt : public ::testing::TestWithParam<SetAttCase> {};

TEST_P(XmlSetAtt, SetsOrRefusesWithoutChangingTheElement)
{
    const IXMLDOMElementPtr e = xmlGetDocElement(Parse("<r keep=\"1\"/>"));
    EXPECT_EQ(xmlSetAtt(e, GetParam().attribute, GetParam().value), GetParam().expected);
    if (GetParam().expected) {
        EXPECT_EQ(xmlGetAtt(e, GetParam().attribute), GetParam().value);
        // And the document still saves and loads back with the value.
        const IXMLDOMDocumentPtr back = gearbin::ParseDocument(QByteArray::fromStdString(Xml(e)));
        ASSERT_TRUE(back);
        // The reload catches values that are right in memory but lost in the file. A parser turns
        // literal tabs and line breaks in an attribute into spaces, so the WhiteSpaceKept row
        // passes only if they are saved as character references.
        EXPECT_EQ(xmlGetAtt(xmlGetDocElement(back), GetParam().attribute), GetParam().value);
    } else {
        // Comparing the whole element also catches a stray attribute added before the refusal.
        EXPECT_EQ(Xml(e), "<r keep=\"1\"/>");
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, XmlSetAtt,
    ::testing::Values(SetAttCase{"Plain", "a", "v", 1},
                      SetAttCase{"ReplacesInPlace", "keep", "2", 1},
                      SetAttCase{"EmptyValue", "a", "", 1},
                      SetAttCase{"Markup", "a", "<&>\"'", 1},
                      SetAttCase{"WhiteSpaceKept", "a", " a\tb\nc\r ", 1},
                      SetAttCase{"Chinese", QString::fromUtf8("名称"), QString::fromUtf8("中文"), 1},
                      SetAttCase{"OutsideBmp", "a", QString::fromUtf8("\U0001F600"), 1},
                      SetAttCase{"EmptyName", "", "v", 0},
                      SetAttCase{"NameWithSpace", "a b", "v", 0},
                      SetAttCase{"NameStartingWithDigit", "1a", "v", 0},
                      SetAttCase{"NameWithQuote", "a\"", "v", 0},
                      SetAttCase{"ControlCharacter", "a", QString("x") + QChar(0x1), 0},
                      SetAttCase{"NulCharacter", "a", QString("x") + QChar(0x0), 0},
                      SetAttCase{"LoneSurrogate", "a", QString(QChar(0xD800)), 0},
                      SetAttCase{"NonCharacter", "a", QString(QChar(0xFFFF)), 0}),
    [](const ::testing::TestParamInfo<SetAttCase>& info) { return std::string(info.param.name); });

TEST(XmlAttributes, SetAttOnNullElementIsFalse)
{
    EXPECT_EQ(xmlSetAtt(nullptr, "a", "v"), 0);
}

// ---- Text ---------------------------------------------------------------------------------

TEST(XmlText, GetTextValueGivesTextOfDescendants)
{
    const IXMLDOMElementPtr root =
        xmlGetDocElement(Parse("<r>one<!--not text--><b>two<i>three</i></b><![CDATA[<four>]]></r>"));
    // Text is joined in document order through nested elements; CDATA counts as text and comments
    // are skipped.
    EXPECT_EQ(xmlGetTextValue(root), "onetwothree<four>");
    EXPECT_EQ(xmlGetTextValue(xmlFindElement(root, "b")), "twothree");
    EXPECT_EQ(xmlGetTextValue(xmlGetDocElement(Parse("<r/>"))), "");
}

TEST(XmlText, SetTextValueReplacesAllContentWithOneTextNode)
{
    const IXMLDOMElementPtr root = xmlGetDocElement(Parse("<r a=\"1\">one<b>two</b><!--c--></r>"));
    EXPECT_EQ(xmlSetTextValue(root, QString::fromUtf8("新 <text> & more")), 1);
    EXPECT_EQ(Xml(root), "<r a=\"1\">新 &lt;text&gt; &amp; more</r>");
    // Counts the nodes because two adjacent text nodes would serialize to the same markup as one.
    EXPECT_EQ(std::distance(root.Node().begin(), root.Node().end()), 1);
    EXPECT_EQ(xmlGetTextValue(root), QString::fromUtf8("新 <text> & more"));
    // A null string is accepted as a value and clears the text, unlike a null attribute name,
    // which is refused.
    EXPECT_EQ(xmlSetTextValue(root, QString()), 1);
    EXPECT_EQ(xmlGetTextValue(root), "");
    EXPECT_EQ(xmlSetTextValue(nullptr, "x"), 0);
}

TEST(XmlText, SetTextValueRefusesCharactersAFileCannotCarry)
{
    const IXMLDOMElementPtr root = xmlGetDocElement(Parse("<r>old</r>"));
    EXPECT_EQ(xmlSetTextValue(root, QString("a") + QChar(0x8) + "b"), 0);
    // The check must come before the old content is removed, otherwise a refusal would leave the
    // element empty.
    EXPECT_EQ(xmlGetTextValue(root), "old");
}
