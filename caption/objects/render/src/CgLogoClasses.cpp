#include "Figmora/CgLogoClasses.h"

#include "Figmora/CCgFillRectObject.h"
#include "Figmora/CCgObject.h"
#include "Figmora/CCgRectObject.h"
#include "Figmora/Logo_Ext_Param.h"

#include "RenderLog.h"

#include <map>
#include <mutex>

namespace figmora {

log4cplus::Logger& RenderLog()
{
    static log4cplus::Logger logger = log4cplus::Logger::getInstance(LOG4CPLUS_TEXT("caption.render"));
    return logger;
}

}  // namespace figmora

namespace {

struct Registry {
    std::mutex mutex;
    std::map<std::string, CgLogoClassSteps, std::less<>> steps;
};

Registry& TheRegistry()
{
    static Registry registry;
    return registry;
}

// Logo types 10 and 11 carry their size in the attribute record's edge colour and edge alpha. The
// size comes from a client: one beyond the page would be a surface of gigabytes (the default edge
// colour alone reads as 16,777,215 pixels wide), so it is refused.
bool SizeFromAttributes(CCgObject& object, const CgLogoRequest& request)
{
    const std::uint32_t width = request.attributes.edgeColor;
    const int height = request.attributes.edgeAlpha;
    if (width < 1 || width > std::uint32_t(request.pageWidth) || height < 1 || height > request.pageHeight) {
        LOG4CPLUS_WARN_FMT(figmora::RenderLog(), "logo %u: rectangle of %u x %d refused, the page is %d x %d",
                           request.logoId, width, height, request.pageWidth, request.pageHeight);
        return false;
    }
    object.SetWidth(static_cast<int>(width));
    object.SetHeight(height);
    return true;
}

bool ApplyFillRect(CCgObject& object, const CgLogoRequest& request)
{
    auto& fill = static_cast<CCgFillRectObject&>(object);
    if (!SizeFromAttributes(fill, request))
        return false;
    // The checker colour stays the object's own: the checkerboard shows wherever it differs from
    // the fill, on a logo as on a page.
    fill.m_clrFill = request.attributes.bkColor;
    return true;
}

bool ApplyRect(CCgObject& object, const CgLogoRequest& request)
{
    auto& rect = static_cast<CCgRectObject&>(object);
    if (!SizeFromAttributes(rect, request))
        return false;
    if (request.ext)
        rect.m_nParticleSize = request.ext->particleSize;
    return true;
}

// The shape classes of this library register their steps here; the text and picture classes do so
// in their own folders.
[[maybe_unused]] const bool registeredShapes = [] {
    CgLogoClassSteps fill;
    fill.apply = &ApplyFillRect;
    fill.stage = &CgStagedUpdate<CCgFillRectObject>::Copy;
    fill.adopt = &CgStagedUpdate<CCgFillRectObject>::Adopt;
    CgLogoClassSteps rect;
    rect.apply = &ApplyRect;
    rect.stage = &CgStagedUpdate<CCgRectObject>::Copy;
    rect.adopt = &CgStagedUpdate<CCgRectObject>::Adopt;
    RegisterCgLogoClass("CCgFillRectObject", fill);
    RegisterCgLogoClass("CCgRectObject", rect);
    return true;
}();

}  // namespace

bool RegisterCgLogoClass(std::string_view className, const CgLogoClassSteps& steps)
{
    Registry& r = TheRegistry();
    std::lock_guard lock(r.mutex);
    const bool added = r.steps.emplace(std::string(className), steps).second;
    if (!added)
        LOG4CPLUS_WARN_FMT(figmora::RenderLog(), "logo steps of class %.*s registered twice; the first stay",
                           int(className.size()), className.data());
    return added;
}

const CgLogoClassSteps* FindCgLogoClassSteps(const CCgObject& object)
{
    Registry& r = TheRegistry();
    std::lock_guard lock(r.mutex);
    for (const CgRuntimeClass* cls = object.GetRuntimeClass(); cls != nullptr; cls = cls->m_pBaseClass)
        if (auto it = r.steps.find(std::string_view(cls->m_lpszClassName)); it != r.steps.end())
            return &it->second;  // entries are never removed, so the address stays good
    return nullptr;
}

const std::string& CgLogoClassNames::ForType(int logoType) const
{
    static const std::string none;
    switch (logoType) {
    case 1:
    case 2: return crawl;
    case 3: return clock;
    case 4: return picture;
    case 5: return animation;
    case 6:
    case 7: return roll;
    case 8:
    case 9: return staticText;
    case 10: return fillRect;
    case 11: return rect;
    case 12: return multiText;
    case 13: return countdown;
    default: return none;
    }
}
