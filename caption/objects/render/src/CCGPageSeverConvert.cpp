// UpdateCgLogo: an object of the page being edited shown as a logo of its own. The editor's preview
// hands the renderer the object; the renderer describes it as the logo command the render service
// would send for it and runs that command, so a preview shows exactly what the channel will.
#include "Figmora/CCGPageSever.h"

#include "Figmora/CCgFillRectObject.h"
#include "Figmora/CCgFlyTextObject.h"
#include "Figmora/CCgImage.h"
#include "Figmora/CCgRectObject.h"
#include "Figmora/CCgTextObject.h"
#include "Figmora/CCgTextObjectEx.h"
#include "Figmora/CCgTimeObject.h"
#include "Figmora/Obj_TimeControl.h"

#include "RenderLog.h"

#include <algorithm>
#include <limits>

using figmora::RenderLog;

namespace {

std::uint16_t Spacing(int value)
{
    return static_cast<std::uint16_t>(std::clamp(value, 0, int(std::numeric_limits<std::uint16_t>::max())));
}

// What every text object carries into the command: font, colours, alphas, edge, background colour
// and the spacing.
void DescribeText(const CCgTextObject& text, CgLogoArguments& args)
{
    FontAtrribute& attr = args.attributes;
    attr.font = text.m_logFont;
    attr.textColor = text.m_crTextColor;
    attr.textAlpha = text.m_nTextAlpha;
    attr.edgeColor = text.m_crEdgeColor;
    attr.edgeWidth = text.m_nEdgeWidth;
    attr.edgeAlpha = text.m_nEdgeAlpha;
    attr.bkColor = text.m_crBkColor;
    attr.bkAlpha = static_cast<std::int32_t>(text.m_crBkColor >> 24);
    args.ext.charSpacing = Spacing(text.m_nCharSpace);
    args.ext.lineSpacing = Spacing(text.m_nLineSpace);
    args.ext.vertical = text.m_bVertical;
    args.ext.wholeStringMode = text.m_bDrawWhole;
    args.flyRange = text.m_nDragSize;
    args.text = text.GetWord();
}

// The object's content list goes as a copy: the logo must not share the list of an object the
// editor may change or delete meanwhile.
void DescribeContentList(const CCgObject& object, CgLogoArguments& args)
{
    args.attributes.repeat = object.m_nRepeat;
    auto list = std::make_shared<Obj_TimeControl>(object.m_TimeControl);
    args.attributes.contentList = list->GetCount() > 0 ? 1u : 0u;
    args.attributes.previewList = std::move(list);
}

}  // namespace

CgLogoArguments CCGPageSever::DescribeCgLogo(const CCgObject& object) const
{
    CgLogoArguments args;
    args.attributes.SetDefault();
    args.logoId = object.GetGlobalID();
    args.visible = object.IsVisible();
    args.position = {object.GetStartPointX(), object.GetStartPointY()};
    args.ext.startTime = static_cast<std::int32_t>(object.m_tStartTime);  // the low 32 bits
    args.ext.endTime = static_cast<std::int32_t>(object.m_tEndTime);
    args.ext.bkMode = object.GetBkModeVisible();
    args.ext.width = object.GetWidth();
    args.ext.height = object.GetHeight();
    if (const CCgObject* box = object.m_pBkObj) {
        args.ext.bkLeft = box->GetStartPointX();
        args.ext.bkTop = box->GetStartPointY();
        args.ext.bkWidth = box->GetWidth();
        args.ext.bkHeight = box->GetHeight();
    }
    const auto flag = [](const CCgObject& o) {
        const CgLogoClassSteps* steps = FindCgLogoClassSteps(o);
        return steps && steps->typeFlag ? steps->typeFlag(o) : 0;
    };

    // The kinds as the type table names them; the countdown, a text only by its declared base,
    // is made by no logo command of an object.
    const bool text = IsKind(object, m_classNames.textObject);
    if (text && object.GetRuntimeClass()->m_lpszClassName == m_classNames.countdown)
        args.logoType = -1;
    else if (text && IsKind(object, m_classNames.crawl))
        args.logoType = flag(object) ? 1 : 2;
    else if (text && IsKind(object, m_classNames.roll))
        args.logoType = flag(object) ? 6 : 7;
    else if (text && IsKind(object, m_classNames.clock))
        args.logoType = 3;
    else if (text && IsKind(object, m_classNames.multiText))
        args.logoType = 12;
    else if (text && IsKind(object, m_classNames.staticText))
        args.logoType = flag(object) ? 9 : 8;
    else if (IsKind(object, m_classNames.animation))
        args.logoType = 5;
    else if (IsKind(object, m_classNames.picture))
        args.logoType = 4;
    else if (IsKind(object, m_classNames.fillRect))
        args.logoType = 10;
    else if (IsKind(object, m_classNames.rect))
        args.logoType = 11;
    if (args.logoType < 0)
        return args;

    // The library's own classes carry their data; stand-ins of other names carry only the above.
    if (const auto* textObject = dynamic_cast<const CCgTextObject*>(&object)) {
        DescribeText(*textObject, args);
        DescribeContentList(object, args);
    }
    if (const auto* fly = dynamic_cast<const CCgFlyTextObject*>(&object)) {
        args.flyRange = fly->m_nFlyRange;
        args.attributes.speed = fly->m_nSpeed;  // else the logo would move at the default speed
    }
    if (const auto* clock = dynamic_cast<const CCgTimeObject*>(&object))
        args.text = clock->m_strTimeFormat + QLatin1Char('#') + QString::number(std::clamp(clock->m_nShowMode, 1, 3));
    if (const auto* multi = dynamic_cast<const CCgTextObjectEx*>(&object))
        args.ext.rows = multi->m_vecRows;
    if (const auto* image = dynamic_cast<const CCgImage*>(&object)) {
        args.text = image->GetImageFile();
        DescribeContentList(object, args);
    }
    if (const auto* fill = dynamic_cast<const CCgFillRectObject*>(&object)) {
        args.attributes.bkColor = fill->m_clrFill;
        args.attributes.bkAlpha = static_cast<std::int32_t>(fill->m_clrFill >> 24);
    }
    if (args.logoType == 10 || args.logoType == 11) {
        args.attributes.edgeColor = static_cast<std::uint32_t>(std::max(object.GetWidth(), 0));
        args.attributes.edgeAlpha = object.GetHeight();
    }
    if (const auto* rect = dynamic_cast<const CCgRectObject*>(&object))
        args.ext.particleSize = rect->m_nParticleSize;
    return args;
}

unsigned CCGPageSever::UpdateCgLogo(const CCgObject* object)
{
    if (object == nullptr)
        return static_cast<unsigned>(-1);
    const CgLogoArguments args = DescribeCgLogo(*object);
    if (args.logoType < 0) {
        // Nothing is made and the answer is 0, as the editor's preview expects of every object;
        // only the preview's own state follows (op 0 runs only the closing steps).
        LOG4CPLUS_WARN_FMT(RenderLog(), "[page %d] an object of class %s cannot be shown as a logo", m_nChannel,
                           object->GetRuntimeClass()->m_lpszClassName);
        return UpdateLogo(args.logoId, args.logoType, 0, args.visible, args.position, args.flyRange, args.text,
                          args.attributes, &args.ext, nullptr);
    }
    // An empty list stays behind: the logo then keeps the list its text gives it.
    const Obj_TimeControl* list = args.attributes.contentList != 0 ? args.attributes.previewList.get() : nullptr;
    return UpdateLogo(args.logoId, args.logoType, 1, args.visible, args.position, args.flyRange, args.text,
                      args.attributes, &args.ext, list);
}
