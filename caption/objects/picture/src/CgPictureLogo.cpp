// The steps of the picture classes for the page renderer's logos (logo types 4 and 5), registered
// beside the classes. The registry is a function-local static of the renderer, so registering here
// at library load does not depend on the order the library's files are initialised in.
#include "Figmora/CCGPageSever.h"
#include "Figmora/CCgAnimation.h"
#include "Figmora/CCgImage.h"
#include "Figmora/CgLogoClasses.h"

#include <log4cplus/logger.h>
#include <log4cplus/loggingmacros.h>

namespace {

log4cplus::Logger& PictureLogoLog()
{
    static log4cplus::Logger logger = log4cplus::Logger::getInstance(LOG4CPLUS_TEXT("caption.objects.picture"));
    return logger;
}

// A content list brought with the command names the pictures itself, so the logo's own path may
// be empty or missing then.
bool BringsContentList(const CgLogoRequest& request)
{
    if (request.runMode == PAGERUNMODE_SHAREMEMORY)
        return request.attributes.HasContentListFlag();
    return request.attributes.contentList != 0 && request.attributes.previewList != nullptr;
}

// A picture that cannot be shown would otherwise be reported as done and show nothing on air; the
// client hears of it instead, unless a content list will supply the pictures.
bool Refused(const CgLogoRequest& request, const char* what)
{
    if (BringsContentList(request)) {
        LOG4CPLUS_INFO(PictureLogoLog(), "logo " << request.logoId << ": " << what << " "
                                                 << request.text.toStdString() << "; its content list follows");
        return false;
    }
    LOG4CPLUS_WARN(PictureLogoLog(), "logo " << request.logoId << ": " << what << " " << request.text.toStdString()
                                             << "; command refused");
    return true;
}

bool ApplyPicture(CCgObject& object, const CgLogoRequest& request)
{
    auto& image = static_cast<CCgImage&>(object);
    if (image.Init(request.ownerContext, request.position.x, request.position.y, request.text))
        return true;
    return !Refused(request, "no picture can be shown from");
}

// The first frame is drawn and the timer started with the renderer as the receiver of its ticks. A
// path without a frame number shows as a single picture, as an animation's content items do.
bool ApplyAnimation(CCgObject& object, const CgLogoRequest& request)
{
    auto& animation = static_cast<CCgAnimation&>(object);
    AnimationTimerDelegate* delegate = request.page;
    if (animation.Init(request.ownerContext, request.position.x, request.position.y, request.text, delegate))
        return true;
    if (Refused(request, "no animation can be shown from"))
        return false;
    animation.SetTimerDelegate(delegate);  // the list's items play on the timer
    return true;
}

// On an opened page: the first frame is published at once and the next prepared for the first tick.
void PrepareAnimationOnPage(CCgObject& object, CCGPageSever& page)
{
    auto& animation = static_cast<CCgAnimation&>(object);
    animation.LoadCurrentAnimationFile();
    animation.SetTimerDelegate(&page);
    animation.MakeNextAnimationPic();
}

[[maybe_unused]] const bool registeredPictures = [] {
    CgLogoClassSteps picture;
    picture.apply = &ApplyPicture;
    CgLogoClassSteps animation;
    animation.apply = &ApplyAnimation;
    animation.prepareOnPage = &PrepareAnimationOnPage;
    RegisterCgLogoClass("CCgImage", picture);
    RegisterCgLogoClass("CCgAnimation", animation);
    return true;
}();

}  // namespace
