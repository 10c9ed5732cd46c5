#pragma once
// Run-time classes of caption objects: each class has a name, a factory and a declared base, so
// that the project reader can create an object from the class name it finds in a file and the
// editor and the page renderer can test an object's kind. The declared base is what the kind test
// follows, and it need not be the C++ base: the file format knows several text classes as direct
// kinds of the text object although they share C++ code with one another.
//
// A class takes part with two macros:
//   class CCgFoo : public CCgBar { FIGMORA_DECLARE_DYNCREATE(CCgFoo) ... };
//   FIGMORA_IMPLEMENT_DYNCREATE(CCgFoo, CCgDeclaredBase)          // in its .cpp
// which also enters the class into the name registry when the library loads.
//
// Descriptors are immutable statics and the registry is guarded by its own mutex: any thread may
// look up, create and test.
#include <memory>
#include <string_view>

class CCgObject;

struct CgRuntimeClass {
    const char* m_lpszClassName;
    const CgRuntimeClass* m_pBaseClass;          // declared base; null only for CCgObject
    std::unique_ptr<CCgObject> (*m_pfnCreateObject)();  // null for a class that cannot be created

    // True when this class is `base` or reaches it along the declared bases.
    bool IsDerivedFrom(const CgRuntimeClass* base) const noexcept;
    // A new object of this class; null when the class has no factory or its constructor threw.
    std::unique_ptr<CCgObject> CreateObject() const noexcept;

    // The registered class of that exact name (case-sensitive), or null.
    static const CgRuntimeClass* FromName(std::string_view name) noexcept;
    // A new object of the registered class of that name; null for an unknown name (logged).
    static std::unique_ptr<CCgObject> CreateObjectByName(std::string_view name) noexcept;
};

// Enters a class into the name registry. False, and the first registration stays, for a null
// descriptor or a name already taken by another descriptor (logged).
bool RegisterCgRuntimeClass(const CgRuntimeClass* cls) noexcept;

#define FIGMORA_RUNTIME_CLASS(ClassName) (ClassName::GetThisClass())

#define FIGMORA_DECLARE_DYNCREATE(ClassName)                                   \
public:                                                                        \
    static const CgRuntimeClass* GetThisClass();                               \
    static std::unique_ptr<CCgObject> CreateObject();                          \
    const CgRuntimeClass* GetRuntimeClass() const override;                    \
                                                                               \
private:

#define FIGMORA_IMPLEMENT_RUNTIME_CLASS_(ClassName, BaseDescriptor, Factory)   \
    const CgRuntimeClass* ClassName::GetThisClass()                            \
    {                                                                          \
        static const CgRuntimeClass descriptor{#ClassName, BaseDescriptor, Factory}; \
        return &descriptor;                                                    \
    }                                                                          \
    const CgRuntimeClass* ClassName::GetRuntimeClass() const { return GetThisClass(); } \
    [[maybe_unused]] static const bool figmoraRegistered_##ClassName = RegisterCgRuntimeClass(ClassName::GetThisClass());

// A creatable class whose declared base is DeclaredBase.
#define FIGMORA_IMPLEMENT_DYNCREATE(ClassName, DeclaredBase)                   \
    std::unique_ptr<CCgObject> ClassName::CreateObject() { return std::make_unique<ClassName>(); } \
    FIGMORA_IMPLEMENT_RUNTIME_CLASS_(ClassName, DeclaredBase::GetThisClass(), &ClassName::CreateObject)

// A class that cannot be created by name (an abstract kind); CreateObject gives null.
#define FIGMORA_IMPLEMENT_DYNAMIC(ClassName, DeclaredBase)                     \
    std::unique_ptr<CCgObject> ClassName::CreateObject() { return nullptr; } \
    FIGMORA_IMPLEMENT_RUNTIME_CLASS_(ClassName, DeclaredBase::GetThisClass(), nullptr)
