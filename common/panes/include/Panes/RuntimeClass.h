#pragma once
// Run-time class descriptors: a class name, the descriptor of the base class and a factory, so that a
// host can create an object of a class it only knows by descriptor (a plug-in's panel frame, a view)
// and check what it derives from before it creates it.
//
// A class takes part with two macros:
//   class CMyPlugIn : public CDCBaseInFrame { AIRVANE_DECLARE_DYNCREATE(CMyPlugIn) ... };
//   AIRVANE_IMPLEMENT_DYNCREATE(CMyPlugIn, CDCBaseInFrame)      // in one .cpp
// and RUNTIME_CLASS(CMyPlugIn) names its descriptor. AIRVANE_IMPLEMENT_DYNAMIC gives a descriptor
// without a factory (an abstract class).
//
// Descriptors are immutable statics: any thread may read them. Base checks compare descriptor
// addresses, so the descriptor of a base class must come from one place (the shared library that
// defines the class), never be copied. This code is built into both host libraries (the playout's
// and the caption editor's), each with its own CRuntimeObject descriptor: no process loads both.

struct CRuntimeClass;

// Root of every class with a run-time class descriptor.
class CRuntimeObject {
public:
    virtual ~CRuntimeObject();
    static const CRuntimeClass* GetThisClass();
    virtual const CRuntimeClass* GetRuntimeClass() const;
    bool IsKindOf(const CRuntimeClass* cls) const;
};

struct CRuntimeClass {
    const char* m_lpszClassName;
    const CRuntimeClass* m_pBaseClass;      // null only for CRuntimeObject itself
    CRuntimeObject* (*m_pfnCreateObject)();  // null for a class that cannot be created

    // True when this class is `base` or derives from it (following the base descriptors).
    bool IsDerivedFrom(const CRuntimeClass* base) const noexcept;
    // A new object of this class, owned by the caller; null when the class has no factory or its
    // constructor threw (exceptions never leave this call).
    CRuntimeObject* CreateObject() const noexcept;
};

#define RUNTIME_CLASS(ClassName) (ClassName::GetThisClass())

#define AIRVANE_DECLARE_DYNCREATE(ClassName)                                   \
public:                                                                        \
    static const CRuntimeClass* GetThisClass();                                \
    const CRuntimeClass* GetRuntimeClass() const override;                     \
                                                                               \
private:

#define AIRVANE_DECLARE_DYNAMIC(ClassName) AIRVANE_DECLARE_DYNCREATE(ClassName)

#define AIRVANE_IMPLEMENT_RUNTIME_CLASS(ClassName, BaseName, Factory)          \
    const CRuntimeClass* ClassName::GetThisClass()                             \
    {                                                                          \
        static const CRuntimeClass descriptor{#ClassName, BaseName::GetThisClass(), Factory}; \
        return &descriptor;                                                    \
    }                                                                          \
    const CRuntimeClass* ClassName::GetRuntimeClass() const { return GetThisClass(); }

#define AIRVANE_IMPLEMENT_DYNCREATE(ClassName, BaseName)                       \
    AIRVANE_IMPLEMENT_RUNTIME_CLASS(ClassName, BaseName,                       \
                                    []() -> CRuntimeObject* { return new ClassName; })

#define AIRVANE_IMPLEMENT_DYNAMIC(ClassName, BaseName)                         \
    AIRVANE_IMPLEMENT_RUNTIME_CLASS(ClassName, BaseName, nullptr)
