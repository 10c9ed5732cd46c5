// The logo steps of the text classes and the countdown: what each applies of a logo command, its
// background box, its type flag and its preparation on an opened page. The renderer does the rest
// (id, place, repeat, content list, time window) for every class alike.
#include "Figmora/CCgFlyTextObject.h"
#include "Figmora/CCgStaticTextObject.h"
#include "Figmora/CCgTextCrawlObject.h"
#include "Figmora/CCgTextObjectEx.h"
#include "Figmora/CCgTextRollObject.h"
#include "Figmora/CCgTimeCountingObject.h"
#include "Figmora/CCgTimeObject.h"
#include "Figmora/CgCanvasLimits.h"
#include "Figmora/CgLogoClasses.h"
#include "Figmora/Logo_Ext_Param.h"

#include <log4cplus/logger.h>
#include <log4cplus/loggingmacros.h>

#include <algorithm>
#include <memory>

namespace {

// Created on the first call and shared from then on.
log4cplus::Logger& TextLogoLog()
{
    static log4cplus::Logger logger = log4cplus::Logger::getInstance(LOG4CPLUS_TEXT("caption.render"));
    return logger;
}

// In a preview run the clock and the static text take the command's range as their drag size.
bool Preview(const CgLogoRequest& request) { return request.runMode == PAGERUNMODE_PREVIEW; }

// The sizes a text logo takes from its command lie within the largest canvas (CgCanvasLimits.h):
// its font, its outline and spacing and, where the command's range is the text's drag size, that.
// A command beyond it is refused with the size that was too large, before anything is measured.
bool TextSizesFit(const CgLogoRequest& request, bool rangeIsDragSize)
{
    const FontAtrribute& attr = request.attributes;
    // Doubles as the verdict: it stays null while everything fits. The chain stops at the first
    // size that is too large, so the log names one even if several are. The two spacings are
    // tested just when the command has extended parameters.
    const char* what = nullptr;
    std::int64_t value = 0;
    if (!figmora::FontHeightFits(attr.font.lfHeight)) {
        what = "font height";
        value = attr.font.lfHeight;
    } else if (!figmora::LengthFits(attr.font.lfWidth)) {
        what = "font width";
        value = attr.font.lfWidth;
    } else if (!figmora::LengthFits(attr.edgeWidth)) {
        what = "edge width";
        value = attr.edgeWidth;
    } else if (request.ext && !figmora::LengthFits(request.ext->charSpacing)) {
        what = "character spacing";
        value = request.ext->charSpacing;
    } else if (request.ext && !figmora::LengthFits(request.ext->lineSpacing)) {
        what = "line spacing";
        value = request.ext->lineSpacing;
    } else if (rangeIsDragSize && !figmora::LengthFits(request.flyRange)) {
        what = "drag size";
        value = request.flyRange;
    }
    if (!what)
        return true;
    LOG4CPLUS_WARN_FMT(TextLogoLog(), "logo %u of type %d refused: %s %lld is beyond the largest canvas (%d x %d)",
                       request.logoId, request.logoType, what, static_cast<long long>(value), figmora::kMaxCanvasWidth,
                       figmora::kMaxCanvasHeight);
    return false;
}

// The text attributes arrive whole: the font record starts from zero so that nothing of an earlier
// font (a face longer than the new one) survives an update in place.
void ResetFontAndApply(CCgTextObject& text, const CgLogoRequest& request)
{
    text.m_logFont = LOGFONTW{};
    // SetAtr takes a reference it may write to, while the request is const.
    FontAtrribute attributes = request.attributes;
    text.SetAtr(attributes);
}

// Without extended parameters the object keeps its spacing. The apply steps call this before
// ResetFontAndApply, so the font is applied with the new spacing in place. Line spacing is left
// out for the clock and the countdown.
void ApplySpacing(CCgTextObject& text, const CgLogoRequest& request, bool lines)
{
    if (!request.ext)
        return;
    text.m_nCharSpace = request.ext->charSpacing;
    if (lines)
        text.m_nLineSpace = request.ext->lineSpacing;
}

void ApplyTextSettings(CCgTextObject& text, const CgLogoRequest& request)
{
    text.m_eReadOrder = static_cast<figmora::Small_Lan_ReadOrder>(request.smallLanReadOrder);
    text.m_bUseGdi = request.useGdi;
}

// The colour is stored first because CreateBkObj copies it into the box as its fill. The rectangle
// is the text area; the paddings are added there. An empty rectangle gives null. The returned box
// stays owned by the text object.
CCgObject* CreateTextBackground(CCgObject& object, const figmora::CRect& rect, std::uint32_t colour)
{
    auto& text = static_cast<CCgTextObject&>(object);
    text.m_crBkColor = colour;
    if (!text.CreateBkObj({rect.left, rect.top}, text.m_nMaxPageWidth, text.m_nMaxPageHeight, rect.Width(),
                          rect.Height(), text.m_bVisible))
        return nullptr;
    return text.m_pBkObj;
}

// Shared by the crawl and the roll. The size check runs first, so a refused command leaves the
// object as it was; the other apply steps keep the same order.
bool ApplyFly(CCgObject& object, const CgLogoRequest& request)
{
    if (!TextSizesFit(request, false))
        return false;
    auto& fly = static_cast<CCgFlyTextObject&>(object);
    const int type = request.logoType;
    ApplyTextSettings(fly, request);
    // Types 1 and 6 run forward, the other types backward.
    fly.m_bForward = (type == 1 || type == 6) ? 1 : 0;
    fly.SetWord(request.text);
    fly.SetFlyRange(request.flyRange);
    ApplySpacing(fly, request, true);
    ResetFontAndApply(fly, request);
    // Set after SetAtr so that the limited value is the one that stays: 0 becomes 1 and 40 becomes
    // 15.
    fly.m_nSpeed = std::clamp(request.attributes.speed, 1, 15);  // whole pixels per field
    return true;
}

int FlyFlag(const CCgObject& object) { return static_cast<const CCgFlyTextObject&>(object).m_bForward; }

void PrepareFly(CCgObject& object, CCGPageSever&)
{
    auto& fly = static_cast<CCgFlyTextObject&>(object);
    // Called for what it stores, not for its result: the roll object keeps the visible range it
    // works out here. The range depends on the background box, so a box must already exist if
    // there is to be one.
    fly.GetFlyRange(figmora::CRect{0, 0, fly.m_nMaxPageWidth, fly.m_nMaxPageHeight});
}

// The range counts as a drag size, and is checked as one, just in a preview. An absent display
// mode leaves the current one in force.
bool ApplyClock(CCgObject& object, const CgLogoRequest& request)
{
    if (!TextSizesFit(request, Preview(request)))
        return false;
    auto& clock = static_cast<CCgTimeObject&>(object);
    // Goes before SetTimeFormat, which already formats the current time by this mode.
    if (request.clockDisplayMode)
        clock.m_nShowMode = *request.clockDisplayMode;
    clock.SetTimeFormat(request.text);
    if (Preview(request))
        clock.m_nDragSize = request.flyRange;
    ApplySpacing(clock, request, false);
    ResetFontAndApply(clock, request);
    return true;
}

bool ApplyStatic(CCgObject& object, const CgLogoRequest& request)
{
    if (!TextSizesFit(request, Preview(request)))
        return false;
    auto& text = static_cast<CCgStaticTextObject&>(object);
    const bool vertical = request.logoType == 9;
    ApplyTextSettings(text, request);
    text.SetWord(request.text);
    text.m_bVertical = vertical ? 1 : 0;
    // Outside a preview the text may use the whole page along its direction: on a 1920 x 1080 page
    // that is 1080 for type 9, which is vertical, and 1920 otherwise. Direction and drag size are
    // both set before the font is applied.
    text.m_nDragSize = Preview(request) ? request.flyRange : (vertical ? request.pageHeight : request.pageWidth);
    ApplySpacing(text, request, true);
    ResetFontAndApply(text, request);
    return true;
}

int TextVertical(const CCgObject& object) { return static_cast<const CCgTextObject&>(object).m_bVertical; }

// The range is the drag size in every run mode here. Without extended parameters the direction,
// size, rows and spacing of the object stay as they are.
bool ApplyMultiLine(CCgObject& object, const CgLogoRequest& request)
{
    if (!TextSizesFit(request, true))
        return false;
    auto& text = static_cast<CCgTextObjectEx&>(object);
    ApplyTextSettings(text, request);
    text.SetWord(request.text);
    if (const Logo_Ext_Param* ext = request.ext) {
        ApplySpacing(text, request, true);
        text.m_bVertical = ext->vertical ? 1 : 0;
        text.m_bDrawWhole = ext->wholeStringMode ? 1 : 0;
        // A width outside 1 to the page width is skipped, not limited: 2000 on a page 1920 wide
        // leaves the present width. The height is treated alike.
        if (ext->width > 0 && ext->width <= request.pageWidth)
            text.SetWidth(ext->width);
        if (ext->height > 0 && ext->height <= request.pageHeight)
            text.SetHeight(ext->height);
        text.SetBkModeVisible(ext->bkMode);
        // Rows are handed over after SetWord; an empty list leaves the content to the text alone.
        if (ext->rows && !ext->rows->empty())
            text.DuplicateContentRow(*ext->rows);
    }
    text.m_nDragSize = request.flyRange;
    ResetFontAndApply(text, request);
    return true;
}

// The command's fields carry other meanings here: the text is the display format, a positive range
// is the time to count, and the speed picks the unit.
bool ApplyCountdown(CCgObject& object, const CgLogoRequest& request)
{
    if (!TextSizesFit(request, false))
        return false;
    auto& counter = static_cast<CCgTimeCountingObject&>(object);
    counter.SetTheFormatStr(request.text);
    ApplySpacing(counter, request, false);
    // Must come before SetCountingSeq, which takes over the value set here.
    if (request.flyRange > 0)
        counter.SetCountingTime(request.flyRange);
    counter.SetCountingSeq(COUNT_SEQ_DOWN);  // the value becomes the total
    // Speed 0 shows seconds, 2 shows hours, and any other value shows minutes.
    counter.SetCountingShowFmt(request.attributes.speed == 0 ? COUNTING_SHOW_SECONDS
                               : request.attributes.speed == 2 ? COUNTING_SHOW_HOURS
                                                                : COUNTING_SHOW_MINUTES);
    counter.UpdateTimeString();
    ResetFontAndApply(counter, request);  // fitted for the display it starts with
    return true;
}

// A positive range starts the count. Zero hides the counter, and so does a negative range on a
// newly created one.
void StartCountdown(CCgObject& object, const CgLogoRequest& request)
{
    auto& counter = static_cast<CCgTimeCountingObject&>(object);
    if (request.flyRange > 0)
        counter.StartCounting();
    else if (request.create || request.flyRange == 0)
        counter.SetVisible(0);  // nothing to count; an update with a negative range keeps it shown
}

// The variable exists so that its initializer runs the registrations at program start. Each name
// must belong to a class that its steps may cast to, since the casts in them are not checked at
// run time.
[[maybe_unused]] const bool registeredTextClasses = [] {
    CgLogoClassSteps fly;
    fly.apply = &ApplyFly;
    fly.createBackground = &CreateTextBackground;
    fly.typeFlag = &FlyFlag;
    fly.prepareOnPage = &PrepareFly;
    // Both classes derive from CCgFlyTextObject, which is what the fly steps cast to, so one set
    // serves them. It leaves the stage and adopt steps unset.
    RegisterCgLogoClass("CCgTextCrawlObject", fly);
    RegisterCgLogoClass("CCgTextRollObject", fly);

    CgLogoClassSteps clock;
    clock.apply = &ApplyClock;
    clock.createBackground = &CreateTextBackground;
    // The template argument matches the class registered below, as it does in the later sets that
    // have a staged update.
    clock.stage = &CgStagedUpdate<CCgTimeObject>::Copy;
    clock.adopt = &CgStagedUpdate<CCgTimeObject>::Adopt;
    RegisterCgLogoClass("CCgTimeObject", clock);

    CgLogoClassSteps still;
    still.apply = &ApplyStatic;
    still.createBackground = &CreateTextBackground;
    still.stage = &CgStagedUpdate<CCgStaticTextObject>::Copy;
    still.adopt = &CgStagedUpdate<CCgStaticTextObject>::Adopt;
    still.typeFlag = &TextVertical;
    RegisterCgLogoClass("CCgStaticTextObject", still);

    CgLogoClassSteps multi;
    multi.apply = &ApplyMultiLine;
    multi.createBackground = &CreateTextBackground;
    multi.stage = &CgStagedUpdate<CCgTextObjectEx>::Copy;
    multi.adopt = &CgStagedUpdate<CCgTextObjectEx>::Adopt;
    multi.typeFlag = &TextVertical;
    RegisterCgLogoClass("CCgTextObjectEx", multi);

    CgLogoClassSteps counter;
    counter.apply = &ApplyCountdown;
    // The one set with a step after the preview: counting starts there, once ApplyCountdown has
    // prepared the total and the display.
    counter.afterPreview = &StartCountdown;
    counter.createBackground = &CreateTextBackground;
    counter.stage = &CgStagedUpdate<CCgTimeCountingObject>::Copy;
    counter.adopt = &CgStagedUpdate<CCgTimeCountingObject>::Adopt;
    RegisterCgLogoClass("CCgTimeCountingObject", counter);
    return true;
}();

}  // namespace
