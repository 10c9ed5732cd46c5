/*
 * Links class descriptors into a chain that ends at CRuntimeObject, answers ancestry questions by
 * walking it, and creates objects through the descriptor's factory. Failures in a factory are
 * logged and become null.
 */
#include "Panes/RuntimeClass.h"

#include <log4cplus/logger.h>
#include <log4cplus/loggingmacros.h>

CRuntimeObject::~CRuntimeObject() = default;

const CRuntimeClass* CRuntimeObject::GetThisClass()
{
    // Both pointers are null: the chain ends here, and the root itself cannot be created by
    // descriptor.
    static const CRuntimeClass descriptor{"CRuntimeObject", nullptr, nullptr};
    return &descriptor;
}

const CRuntimeClass* CRuntimeObject::GetRuntimeClass() const
{
    return GetThisClass();
}

bool CRuntimeObject::IsKindOf(const CRuntimeClass* cls) const
{
    // The virtual call starts the walk at the object's own class, even through a base pointer.
    return GetRuntimeClass()->IsDerivedFrom(cls);
}

bool CRuntimeClass::IsDerivedFrom(const CRuntimeClass* base) const noexcept
{
    if (base == nullptr)
        return false;
    // The chain is short; the bound only protects against a descriptor that names itself as base.
    int depth = 0;
    // Starts at this class, so a class counts as derived from itself. At most 64 descriptors are
    // compared.
    for (const CRuntimeClass* cls = this; cls != nullptr && depth < 64; cls = cls->m_pBaseClass, ++depth) {
        if (cls == base)
            return true;
    }
    return false;
}

CRuntimeObject* CRuntimeClass::CreateObject() const noexcept
{
    if (m_pfnCreateObject == nullptr)
        return nullptr;
    try {
        // The caller must delete the result or pass it to an owner.
        return m_pfnCreateObject();
    } catch (const std::exception& e) {
        LOG4CPLUS_ERROR(log4cplus::Logger::getInstance("common.panes"),
                        "creating an object of class " << (m_lpszClassName ? m_lpszClassName : "?")
                                                       << " failed: " << e.what());
    } catch (...) {
        LOG4CPLUS_ERROR(log4cplus::Logger::getInstance("common.panes"),
                        "creating an object of class " << (m_lpszClassName ? m_lpszClassName : "?")
                                                       << " failed with an unknown exception");
    }
    return nullptr;
}
