/*
 * Checks run-time class information: looking a class up by name, creating objects from it and
 * asking whether an object is of a given kind. Small fake classes are declared first, and the
 * macros tie each to a descriptor holding its name and its declared base. The cases then find
 * these descriptors through a shared registry, so the classes must be registered before the first
 * case runs. Kind questions follow the declared bases, which may differ from the C++ ones.
 */
#include "Figmora/CgRuntimeClass.h"

#include "Figmora/CCgObject.h"

#include <gtest/gtest.h>

#include <string>

// Kinds shaped like the text family: the crawl shares the static text's C++ code, but the file
// format and the page renderer know it as a direct kind of the text object.
class CFakeText : public CCgObject {
    FIGMORA_DECLARE_DYNCREATE(CFakeText)
};
class CFakeStatic : public CFakeText {
    FIGMORA_DECLARE_DYNCREATE(CFakeStatic)
};
class CFakeCrawl : public CFakeStatic {
    FIGMORA_DECLARE_DYNCREATE(CFakeCrawl)
};
// Set up with the DYNAMIC macro instead of DYNCREATE, so it has a descriptor but no way to create
// an object.
class CFakeAbstract : public CCgObject {
    FIGMORA_DECLARE_DYNCREATE(CFakeAbstract)
};
// The second argument is the base that kind questions follow. CFakeCrawl names CFakeText here
// although it derives from CFakeStatic in C++.
FIGMORA_IMPLEMENT_DYNCREATE(CFakeText, CCgObject)
FIGMORA_IMPLEMENT_DYNCREATE(CFakeStatic, CFakeText)
FIGMORA_IMPLEMENT_DYNCREATE(CFakeCrawl, CFakeText)
FIGMORA_IMPLEMENT_DYNAMIC(CFakeAbstract, CCgObject)

namespace {

struct KindCase {
    const char* className;
    const CgRuntimeClass* kind;
    bool expected;
    const char* why;
};
class CgRuntimeClassKinds : public ::testing::TestWithParam<KindCase> {};

// Creating through the name also proves that the object reports its own descriptor and not one
// inherited from a base class.
TEST_P(CgRuntimeClassKinds, FollowTheDeclaredChain)
{
    const KindCase& c = GetParam();
    const auto object = CgRuntimeClass::CreateObjectByName(c.className);
    ASSERT_TRUE(object) << c.className;
    EXPECT_STREQ(object->GetRuntimeClass()->m_lpszClassName, c.className);
    EXPECT_EQ(object->IsKindOf(c.kind), c.expected) << c.why;
}

// For CFakeCrawl the declared chain is CFakeCrawl, CFakeText, CCgObject, which leaves out
// CFakeStatic. A null class matches nothing, even though a chain ends in a null base.
INSTANTIATE_TEST_SUITE_P(Table, CgRuntimeClassKinds, ::testing::Values(
    KindCase{"CFakeCrawl", FIGMORA_RUNTIME_CLASS(CFakeCrawl), true, "its own class"},
    KindCase{"CFakeCrawl", FIGMORA_RUNTIME_CLASS(CFakeText), true, "its declared base"},
    KindCase{"CFakeCrawl", FIGMORA_RUNTIME_CLASS(CCgObject), true, "the root"},
    KindCase{"CFakeCrawl", FIGMORA_RUNTIME_CLASS(CFakeStatic), false,
             "a C++ base that is not declared: a crawl must not pass for a static text"},
    KindCase{"CFakeStatic", FIGMORA_RUNTIME_CLASS(CFakeText), true, "declared and C++ base agree"},
    KindCase{"CFakeStatic", FIGMORA_RUNTIME_CLASS(CFakeCrawl), false, "never downward"},
    KindCase{"CCgObject", FIGMORA_RUNTIME_CLASS(CFakeText), false, "the root is no text"},
    KindCase{"CCgObject", FIGMORA_RUNTIME_CLASS(CCgObject), true, "the root is itself"},
    KindCase{"CFakeText", nullptr, false, "no class"}));

TEST(CgRuntimeClass, CreatesByExactNameOnly)
{
    EXPECT_TRUE(dynamic_cast<CFakeCrawl*>(CgRuntimeClass::CreateObjectByName("CFakeCrawl").get()));
    EXPECT_FALSE(CgRuntimeClass::CreateObjectByName("cfakecrawl"));
    EXPECT_FALSE(CgRuntimeClass::CreateObjectByName("CFakeNothing"));
    EXPECT_FALSE(CgRuntimeClass::CreateObjectByName(""));
    EXPECT_EQ(CgRuntimeClass::FromName("CFakeStatic"), FIGMORA_RUNTIME_CLASS(CFakeStatic));
    // A class that cannot be created is known by name but gives no object.
    EXPECT_EQ(CgRuntimeClass::FromName("CFakeAbstract"), FIGMORA_RUNTIME_CLASS(CFakeAbstract));
    EXPECT_FALSE(CgRuntimeClass::CreateObjectByName("CFakeAbstract"));
    EXPECT_FALSE(CFakeAbstract::CreateObject());
    // Static creation gives the class's own defaults.
    const auto text = CFakeText::CreateObject();
    ASSERT_TRUE(text);
    EXPECT_EQ(text->GetRuntimeClass(), FIGMORA_RUNTIME_CLASS(CFakeText));
    EXPECT_EQ(text->m_nMaxPageWidth, 1920);
}

TEST(CgRuntimeClass, ASecondClassOfTheSameNameIsRefused)
{
    // A different descriptor under a name already taken. It is static so that its address would
    // stay valid if the registry kept it.
    static const CgRuntimeClass impostor{"CFakeText", FIGMORA_RUNTIME_CLASS(CCgObject), nullptr};
    EXPECT_FALSE(RegisterCgRuntimeClass(&impostor));
    EXPECT_EQ(CgRuntimeClass::FromName("CFakeText"), FIGMORA_RUNTIME_CLASS(CFakeText));
    EXPECT_TRUE(RegisterCgRuntimeClass(FIGMORA_RUNTIME_CLASS(CFakeText)));  // the same one again is harmless
    EXPECT_FALSE(RegisterCgRuntimeClass(nullptr));
}

TEST(CgRuntimeClass, ALoopInTheDeclaredChainEnds)
{
    CgRuntimeClass a{"LoopA", nullptr, nullptr};
    const CgRuntimeClass b{"LoopB", &a, nullptr};
    // Closes the loop from a to b and back to a. Looking for b succeeds at the first step, but
    // looking for a class outside the loop never meets a null base, so the search needs a stop of
    // its own.
    a.m_pBaseClass = &b;
    const CgRuntimeClass elsewhere{"Elsewhere", nullptr, nullptr};
    EXPECT_TRUE(a.IsDerivedFrom(&b));
    EXPECT_FALSE(a.IsDerivedFrom(&elsewhere));
}

}  // namespace
