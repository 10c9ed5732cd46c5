/*
 * Exercises runtime class descriptors through three small classes: one creatable below a plug-in
 * frame, one without a factory, and one whose constructor throws. IsDerivedFrom is checked as a
 * walk along the base descriptors, and CreateObject as a factory that answers null when it cannot
 * deliver an object.
 */
#include "Corestead/frame/CDCBaseInFrame.h"
#include "Panes/RuntimeClass.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>

namespace runtime_class_test {

class Derived : public CDCBaseInFrame {
    AIRVANE_DECLARE_DYNCREATE(Derived)
};
AIRVANE_IMPLEMENT_DYNCREATE(Derived, CDCBaseInFrame)

class Abstract : public CRuntimeObject {
    AIRVANE_DECLARE_DYNAMIC(Abstract)
};
AIRVANE_IMPLEMENT_DYNAMIC(Abstract, CRuntimeObject)

class Throwing : public CRuntimeObject {
    AIRVANE_DECLARE_DYNCREATE(Throwing)
public:
    Throwing() { throw std::runtime_error("no card"); }
};
AIRVANE_IMPLEMENT_DYNCREATE(Throwing, CRuntimeObject)

}  // namespace runtime_class_test
using namespace runtime_class_test;

TEST(RuntimeClass, DerivationFollowsTheBaseDescriptors)
{
    EXPECT_TRUE(RUNTIME_CLASS(Derived)->IsDerivedFrom(RUNTIME_CLASS(CDCBaseInFrame)));
    EXPECT_TRUE(RUNTIME_CLASS(Derived)->IsDerivedFrom(RUNTIME_CLASS(CRuntimeObject)));
    // A class counts as derived from itself.
    EXPECT_TRUE(RUNTIME_CLASS(Derived)->IsDerivedFrom(RUNTIME_CLASS(Derived)));
    // The two share only CRuntimeObject as an ancestor, which is not enough.
    EXPECT_FALSE(RUNTIME_CLASS(Abstract)->IsDerivedFrom(RUNTIME_CLASS(CDCBaseInFrame)));
    EXPECT_FALSE(RUNTIME_CLASS(CDCBaseInFrame)->IsDerivedFrom(RUNTIME_CLASS(Derived)));
    EXPECT_FALSE(RUNTIME_CLASS(Derived)->IsDerivedFrom(nullptr));
    EXPECT_STREQ(RUNTIME_CLASS(Derived)->m_lpszClassName, "Derived");

    // A descriptor that names itself as its base ends the walk instead of looping.
    static CRuntimeClass selfish{"Selfish", nullptr, nullptr};
    selfish.m_pBaseClass = &selfish;
    EXPECT_FALSE(selfish.IsDerivedFrom(RUNTIME_CLASS(CRuntimeObject)));
}

TEST(RuntimeClass, CreatesObjectsOfTheirClassOnly)
{
    // CreateObject hands over a raw owning pointer, so the unique_ptr takes it at once and frees
    // it even if an assertion returns early.
    std::unique_ptr<CRuntimeObject> object(RUNTIME_CLASS(Derived)->CreateObject());
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(object->GetRuntimeClass(), RUNTIME_CLASS(Derived));
    EXPECT_TRUE(object->IsKindOf(RUNTIME_CLASS(CDCBaseInFrame)));
    // The DYNAMIC macros give type information but no way to create, unlike the DYNCREATE ones.
    EXPECT_EQ(RUNTIME_CLASS(Abstract)->CreateObject(), nullptr);
    EXPECT_EQ(RUNTIME_CLASS(Throwing)->CreateObject(), nullptr);  // the exception stays inside
}
