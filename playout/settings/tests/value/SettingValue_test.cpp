/*
 * Pins down how setting values compare and convert. A value has a kind (empty, Int, I4 or text)
 * besides its content, and two values are equal only if both agree. Lists of values add count and
 * order to that rule, while the conversions accept any input tested here and fall back to 0 or an
 * empty text.
 */
#include "Knobwerk/value/SettingValue.h"

#include <gtest/gtest.h>

using playout::SettingValue;
using playout::SettingValues;

namespace {

struct EqualityCase {
    const char* label;
    SettingValue a;
    SettingValue b;
    bool equal;
};

class SettingValueEquality : public ::testing::TestWithParam<EqualityCase> {};

// Each pair is compared in both directions, so an equality that depends on which side a kind
// stands on fails too.
TEST_P(SettingValueEquality, TheKindIsPartOfTheValue)
{
    const EqualityCase& c = GetParam();
    EXPECT_EQ(c.a == c.b, c.equal) << c.label;
    EXPECT_EQ(c.b == c.a, c.equal) << c.label << " (reversed)";
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, SettingValueEquality,
    ::testing::Values(EqualityCase{"int 1 = int 1", SettingValue::Int(1), SettingValue::Int(1), true},
                      EqualityCase{"int 1 != i4 1", SettingValue::Int(1), SettingValue::I4(1), false},
                      EqualityCase{"int 1 != text 1", SettingValue::Int(1), SettingValue::Text("1"), false},
                      EqualityCase{"i4 1 != text 1", SettingValue::I4(1), SettingValue::Text("1"), false},
                      EqualityCase{"i4 1 != i4 2", SettingValue::I4(1), SettingValue::I4(2), false},
                      EqualityCase{"text by whole length", SettingValue::Text("ab"), SettingValue::Text("ab "), false},
                      EqualityCase{"text is case-sensitive", SettingValue::Text("A"), SettingValue::Text("a"), false},
                      EqualityCase{"text equal", SettingValue::Text(QString::fromUtf8("目录")),
                                   SettingValue::Text(QString::fromUtf8("目录")), true},
                      EqualityCase{"empty = empty", SettingValue(), SettingValue(), true},
                      EqualityCase{"empty != text \"\"", SettingValue(), SettingValue::Text(""), false},
                      EqualityCase{"empty != int 0", SettingValue(), SettingValue::Int(0), false}));

TEST(SettingValues, ListsCompareByCountAndPosition)
{
    const SettingValues a{SettingValue::Text("x"), SettingValue::Int(1)};
    EXPECT_EQ(a, (SettingValues{SettingValue::Text("x"), SettingValue::Int(1)}));
    EXPECT_NE(a, (SettingValues{SettingValue::Int(1), SettingValue::Text("x")}));
    EXPECT_NE(a, (SettingValues{SettingValue::Text("x")}));
    // A list holding one empty value has count 1 and differs from a list with none.
    EXPECT_NE(SettingValues{}, (SettingValues{SettingValue()}));
    // Copies are deep: changing the copy leaves the original.
    SettingValues b = a;
    b[0] = SettingValue::Text("y");
    EXPECT_EQ(a[0].ToText(), "x");
}

// Text is read as a leading number: spaces before it are skipped, "12abc" stops at the first
// letter and "abc" gives 0.
TEST(SettingValues, ConversionsForControlsAndGrids)
{
    EXPECT_EQ(SettingValue::Text("12abc").ToInt(), 12);
    EXPECT_EQ(SettingValue::Text(" -7").ToInt(), -7);
    EXPECT_EQ(SettingValue::Text("abc").ToInt(), 0);
    // Too large for 32 bits, so the result stops at the largest int instead of wrapping.
    EXPECT_EQ(SettingValue::Text("99999999999").ToInt(), 2147483647);
    EXPECT_EQ(SettingValue::I4(-1).ToInt16(), -1);
    // 0x10001 is 65537; dropping the bits above the low 16 leaves 1.
    EXPECT_EQ(SettingValue::I4(0x10001).ToInt16(), 1) << "the low 16 bits decide a check state";
    EXPECT_EQ(SettingValue::Int(42).ToText(), "42");
    EXPECT_EQ(SettingValue().ToText(), "");
}

}  // namespace
