#include "Figmora/CgRuntimeClass.h"

#include "Figmora/CCgObject.h"

#include <log4cplus/logger.h>
#include <log4cplus/loggingmacros.h>

#include <map>
#include <mutex>
#include <string>

namespace {

log4cplus::Logger& ObjectLog()
{
    static log4cplus::Logger logger = log4cplus::Logger::getInstance(LOG4CPLUS_TEXT("caption.objects"));
    return logger;
}

// Filled while the library (and any library with caption classes of its own) loads, read later
// from any thread.
struct Registry {
    std::mutex mutex;
    std::map<std::string, const CgRuntimeClass*, std::less<>> byName;
};

Registry& TheRegistry()
{
    static Registry registry;
    return registry;
}

}  // namespace

bool CgRuntimeClass::IsDerivedFrom(const CgRuntimeClass* base) const noexcept
{
    if (!base)
        return false;
    // Bounded walk: a declared chain that loops back on itself (two classes naming each other)
    // must not hang the caller.
    int steps = 0;
    for (const CgRuntimeClass* cls = this; cls && steps < 256; cls = cls->m_pBaseClass, ++steps) {
        if (cls == base)
            return true;
    }
    return false;
}

std::unique_ptr<CCgObject> CgRuntimeClass::CreateObject() const noexcept
{
    if (!m_pfnCreateObject)
        return nullptr;
    try {
        return m_pfnCreateObject();
    } catch (const std::exception& e) {
        LOG4CPLUS_ERROR(ObjectLog(), "[" << m_lpszClassName << "] creating an object failed: " << e.what());
    } catch (...) {
        LOG4CPLUS_ERROR(ObjectLog(), "[" << m_lpszClassName << "] creating an object failed");
    }
    return nullptr;
}

const CgRuntimeClass* CgRuntimeClass::FromName(std::string_view name) noexcept
{
    Registry& registry = TheRegistry();
    const std::lock_guard lock(registry.mutex);
    const auto it = registry.byName.find(name);
    return it == registry.byName.end() ? nullptr : it->second;
}

std::unique_ptr<CCgObject> CgRuntimeClass::CreateObjectByName(std::string_view name) noexcept
{
    const CgRuntimeClass* cls = FromName(name);
    if (!cls) {
        LOG4CPLUS_WARN(ObjectLog(), "no caption object class named \"" << std::string(name) << "\"");
        return nullptr;
    }
    return cls->CreateObject();
}

bool RegisterCgRuntimeClass(const CgRuntimeClass* cls) noexcept
{
    if (!cls || !cls->m_lpszClassName)
        return false;
    try {
        Registry& registry = TheRegistry();
        const std::lock_guard lock(registry.mutex);
        const auto [it, inserted] = registry.byName.emplace(cls->m_lpszClassName, cls);
        if (!inserted && it->second != cls) {
            LOG4CPLUS_ERROR(ObjectLog(), "caption object class \"" << cls->m_lpszClassName
                                                                   << "\" is registered twice; the first stays");
            return false;
        }
        return true;
    } catch (...) {
        return false;  // out of memory while the library loads; the class just cannot be named
    }
}
