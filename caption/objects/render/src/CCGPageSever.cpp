/*
 * Runs the life cycle of one page channel: its size and mode, its two shared block sets, and the
 * lists m_PageList (objects of the opened package) and m_LogoList (logo layers) that the
 * generation thread composes. Init comes first, as it sets the page size, run mode and owner
 * context that loading and previewing use. Lists change in one pattern: new objects are prepared
 * outside m_PageLock, swapped in under it, and the old ones released after it, so the generation
 * thread waits only for a swap. Generation is enabled, then started, once there is something to
 * show, and the thread is ended before the page size changes.
 */
#include "Figmora/CCGPageSever.h"

#include "Figmora/CCgAnimation.h"
#include "Figmora/CCgRectObject.h"
#include "Figmora/ContentListBlock.h"
#include "Figmora/Obj_TimeControl.h"

#include "PageComposition.h"
#include "PageRunGate.h"
#include "RenderLog.h"


#include <span>
#include <thread>

using figmora::RenderLog;

CCGPageSever::CCGPageSever()
    : m_hRunEvent(std::make_unique<RunGate>()), m_composition(std::make_unique<Composition>())
{
    m_nMaxPageWidth = 0;
    m_nMaxPageHeight = 0;
    m_nMaxPageBytes = 0;
}

CCGPageSever::~CCGPageSever()
{
    // Uninit ends the generation thread, which has to happen before the block sets it may still be
    // using are closed.
    Uninit();
    DestroySharebuffer();
    DestroyTimeCtrShareBuffer();
}

// Both limits are inclusive. Callers ask before they tear anything down, so a refused size leaves
// the running page as it was.
bool CCGPageSever::ValidPageSize(int width, int height)
{
    return width >= 1 && width <= kMaxPageWidth && height >= 1 && height <= kMaxPageHeight;
}

int CCGPageSever::Init(std::shared_ptr<ICgTextMeasurer> measurer, int width, int height, PAGERUNMODE mode,
                       CPoint origin, PreviewOutput previewOutput, float scale)
{
    if (!ValidPageSize(width, height)) {
        LOG4CPLUS_WARN_FMT(RenderLog(), "[page %d] Init refused: %d x %d is outside 1..%d x 1..%d", m_nChannel, width,
                           height, kMaxPageWidth, kMaxPageHeight);
        return 0;
    }
    // Ends the thread and releases the old objects while the mode, size and owner context they
    // were set up with still stand. Init can therefore be called again on a page in use.
    Uninit();
    m_eRunMode = mode;
    m_ownerContext = CgDrawContext(std::move(measurer));
    SetHDC(&m_ownerContext);
    SetPosition(origin);
    m_nMaxPageWidth = width;
    m_nMaxPageHeight = height;
    // Four bytes a pixel: 1920 x 1080 gives 8294400.
    m_nMaxPageBytes = width * height * 4;
    SetWidth(width);
    SetHeight(height);
    // Only a preview is scaled down to the screen; in other modes the divisor stays 1.
    m_nViewDivisor = mode == PAGERUNMODE_PREVIEW ? GetPageViewDivisor(width, height, m_nScreenWidth) : 1;
    m_fScale = scale;
    m_pfnPreviewOutput = std::move(previewOutput);
    NotifyPageFrame();
    return 1;
}

// Empties both lists as well as resizing, so the page has to be filled again afterwards.
// OnScreenViewSizeChanged is the gentler way: outside a preview it keeps the objects.
void CCGPageSever::SetMaxPageSize(int width, int height)
{
    if (!ValidPageSize(width, height)) {
        LOG4CPLUS_WARN_FMT(RenderLog(), "[page %d] page size %d x %d refused: outside 1..%d x 1..%d; keeping %d x %d",
                           m_nChannel, width, height, kMaxPageWidth, kMaxPageHeight, m_nMaxPageWidth, m_nMaxPageHeight);
        return;
    }
    Uninit();
    ResizePage(width, height);
}

// Takes no lock and checks nothing: the caller has validated the size and ended the generation
// thread, since the sizes, the divisor and the blank frame change one after another here.
void CCGPageSever::ResizePage(int width, int height)
{
    m_nMaxPageWidth = width;
    m_nMaxPageHeight = height;
    m_nMaxPageBytes = width * height * 4;
    SetWidth(width);
    SetHeight(height);
    m_nViewDivisor = m_eRunMode == PAGERUNMODE_PREVIEW ? GetPageViewDivisor(width, height, m_nScreenWidth) : 1;
    m_nFrameBytes = width * height * 4;
    // No blank frame is kept: the block takes zeros straight in, and only a preview that could not
    // compose a frame makes one. Eight channels zero-filling a page each made a third of the
    // service's start-up.
    if (m_BlankFrame.size() != std::size_t(width) * std::size_t(height))
        std::vector<std::uint32_t>().swap(m_BlankFrame);
    NotifyPageFrame();
}

void CCGPageSever::NotifyPageFrame()
{
    if (m_eRunMode == PAGERUNMODE_PREVIEW && m_previewSink) {
        // The divisor is held at 1 or more because it divides the size below. With a divisor of 2,
        // a 1920 x 1080 page is reported as 960 x 540; the start position is passed undivided.
        const int divisor = std::max(1, m_nViewDivisor);
        m_previewSink->SetPageFrame(m_nStartX, m_nStartY, m_nMaxPageWidth / divisor, m_nMaxPageHeight / divisor);
    }
}

void CCGPageSever::SetPreviewSink(ICgPreviewSink* sink)
{
    m_previewSink = sink;
    NotifyPageFrame();
}

void CCGPageSever::OnScreenViewSizeChanged(int width, int height)
{
    if (!ValidPageSize(width, height)) {
        LOG4CPLUS_WARN_FMT(RenderLog(), "[page %d] view size %d x %d refused: outside 1..%d x 1..%d", m_nChannel, width,
                           height, kMaxPageWidth, kMaxPageHeight);
        return;
    }
    // A preview's objects are dropped rather than carried over to the new size.
    if (m_bPreviewing)
        Uninit();
    // The frame's size changes under the generation thread's feet otherwise: it pauses meanwhile.
    const bool running = m_bThreadRun != 0;
    if (running)
        EndThreads();
    ResizePage(width, height);
    if (running) {
        StartThreads();
        if (!m_bGenerate)
            m_hRunEvent->Reset();  // a disabled renderer stays idle
    }
}

// The thread ends first, then the lists are emptied under the lock and their objects released
// outside it. A repeated call finds empty lists, so Init, SetMaxPageSize and the destructor can
// call it in any state.
void CCGPageSever::Uninit()
{
    EndThreads();
    ObjectList logos;
    ObjectList page;
    {
        std::lock_guard lock(m_PageLock);
        logos.swap(m_LogoList);
        page.swap(m_PageList);
    }
    ReleaseObjList(logos);
    ReleaseObjList(page);
    CCgObject::Uninit();
    m_bPreviewing = 0;
}

// ---- block sets ----

int CCGPageSever::CreateSharebuffer()
{
    if (m_bFrameShareCreated)
        m_FrameShare.Close();
    // A new block set starts its frame count afresh and holds no frame yet; this is reset even
    // when creation then fails.
    m_nFrameSeq = 0;
    m_bFrameShareCreated = 0;
    m_bBlockHoldsFrame = false;
    if (m_strFrameShareName.isEmpty()) {
        // Unnamed sets of every channel would be one set.
        LOG4CPLUS_WARN_FMT(RenderLog(), "[page %d] no name for the rendered-page block", m_nChannel);
        return 0;
    }
    m_bFrameShareCreated = m_FrameShare.Create(1, kFrameBlockBytes, m_strFrameShareName.toStdString()) ? 1 : 0;
    return m_bFrameShareCreated;
}

int CCGPageSever::DestroySharebuffer()
{
    if (m_bFrameShareCreated) {
        m_FrameShare.Close();
        m_bFrameShareCreated = 0;
    }
    return 1;
}

int CCGPageSever::CreateTimeCtrShareBuffer()
{
    if (m_bListShareCreated)
        m_ListShare.Close();
    m_bListShareCreated = 0;
    if (m_strListShareName.isEmpty()) {
        LOG4CPLUS_WARN_FMT(RenderLog(), "[page %d] no name for the content-list block", m_nChannel);
        return 0;
    }
    m_bListShareCreated = m_ListShare.Create(1, kListBlockBytes, m_strListShareName.toStdString()) ? 1 : 0;
    return m_bListShareCreated;
}

int CCGPageSever::DestroyTimeCtrShareBuffer()
{
    if (m_bListShareCreated) {
        m_ListShare.Close();
        // Cleared, so that a later read returns at once rather than waiting on a closed set.
        m_bListShareCreated = 0;
    }
    return 1;
}

// The retries come on top of a first attempt: 5 retries with a 20 ms pause mean up to 6 reads and
// at least 100 ms of waiting before the list is given up.
void CCGPageSever::SetListReadRetries(int retries, std::chrono::milliseconds pause)
{
    m_nListReadRetries = retries;
    m_listReadPause = pause;
}

// Returns 1 only when the whole block was parsed. The caller should read into a list of its own
// and take it over on 1, as UpdateLogo does, so that a malformed block never reaches a layer.
int CCGPageSever::GetTimeCtrlShareData(Obj_TimeControl& list)
{
    if (!m_bListShareCreated) {
        LOG4CPLUS_WARN_FMT(RenderLog(), "[page %d] no content-list block: the layer keeps its list", m_nChannel);
        return 0;
    }
    // Held through the retries and the parsing; each way out below has to unlock.
    m_ListShare.Lock();
    void* view = m_ListShare.BeginRead();
    for (int i = 0; view == nullptr && i < m_nListReadRetries; ++i) {
        std::this_thread::sleep_for(m_listReadPause);
        view = m_ListShare.BeginRead();
    }
    if (view == nullptr) {
        m_ListShare.Unlock();
        LOG4CPLUS_WARN_FMT(RenderLog(), "[page %d] the client filled no content-list block: the layer keeps its list",
                           m_nChannel);
        return 0;
    }
    // A negative size would turn into a huge one in the cast, so it is taken as 0.
    const auto size = static_cast<std::size_t>(std::max(0, m_ListShare.GetSize()));
    const figmora::ContentListResult result =
        figmora::ReadContentListBlock(std::span(static_cast<const std::uint8_t*>(view), size), list);
    // The view may be read only up to this point, which is why parsing comes before it.
    m_ListShare.EndRead(view);
    m_ListShare.Unlock();
    if (!result.Ok()) {
        LOG4CPLUS_WARN_FMT(RenderLog(), "[page %d] malformed content-list block (%s): the layer keeps its list",
                           m_nChannel, result.reason.c_str());
        return 0;
    }
    return 1;
}

void CCGPageSever::SetNewPageObsver(NewPageEvent* observer, int channel)
{
    m_pNewPageObserver = observer;
    m_nChannel = channel;
}

// ---- lists ----

void CCGPageSever::ReleaseObjList(ObjectList& list)
{
    // Meant for a list already swapped out of the page: Uninit runs on each object before clear
    // destroys it, and no lock is taken here.
    for (auto& object : list)
        if (object)
            object->Uninit();
    list.clear();
}

// Takes no lock: the caller either holds m_PageLock or is the thread that changes the lists. The
// first match wins, index is left alone when there is none, and it is good only until the list
// changes. Entries are used unchecked, so m_LogoList must hold no null.
CCgObject* CCGPageSever::FindLogoObj(unsigned logoId, int& index) const
{
    for (std::size_t i = 0; i < m_LogoList.size(); ++i)
        if (m_LogoList[i]->GetLogoID() == logoId) {
            index = static_cast<int>(i);
            return m_LogoList[i].get();
        }
    return nullptr;
}

// Derived classes count as well, and a class name that is not registered gives false.
bool CCGPageSever::IsKind(const CCgObject& object, const std::string& className) const
{
    const CgRuntimeClass* cls = CgRuntimeClass::FromName(className);
    return cls != nullptr && object.IsKindOf(cls);
}

void CCGPageSever::PreDoAllObj(ObjectList& list)
{
    m_MosaicTable.Reset();
    const CgRuntimeClass* rectClass = FIGMORA_RUNTIME_CLASS(CCgRectObject);
    for (auto& object : list) {
        // The page size goes in before any preview step of the object runs.
        object->SetMaxPageSize(m_nMaxPageWidth, m_nMaxPageHeight);
        if (object->m_pBkObj && IsKind(*object, m_classNames.textObject))
            object->m_pBkObj->PreviewDo(0);
        PrepareMovingText(*object);
        if (const CgLogoClassSteps* steps = FindCgLogoClassSteps(*object); steps && steps->prepareOnPage)
            steps->prepareOnPage(*object, *this);
        if (object->IsKindOf(rectClass)) {
            // A mosaic area: the card blurs it, nothing is drawn. Past 100 areas the rest stay
            // hidden as well, as the card takes no more.
            object->SetVisible(0);
            const auto& rect = static_cast<const CCgRectObject&>(*object);
            m_MosaicTable.Add({rect.GetStartPointX(), rect.GetStartPointY(), rect.GetWidth(), rect.GetHeight(),
                               rect.m_nParticleSize});
            continue;
        }
        object->PreviewDo(0);
    }
}

// Returns 0 even on failure; the outcome is in m_openError, empty after a successful open. A
// failed open still replaces the previous page, with an empty one.
unsigned CCGPageSever::OpenCgFile(const QString& packagePath)
{
    // Zeroed first: a failed open must not leave the previous page's areas on the card.
    m_MosaicTable.Reset();
    ObjectList page;
    std::string error;
    bool loaded = false;
    if (!m_loader) {
        error = "no package reader";
    } else {
        try {
            loaded = m_loader->LoadPackage(packagePath, m_ownerContext, page, error);
        } catch (const std::exception& e) {
            error = e.what();
        }
    }
    m_openError = loaded ? std::string() : (error.empty() ? std::string("the package cannot be opened") : error);
    if (loaded) {
        PreDoAllObj(page);
    } else {
        LOG4CPLUS_WARN(RenderLog(), "[page " << m_nChannel << "] cannot open caption package \""
                                            << packagePath.toStdString() << "\": " << error << "; the page is empty");
        // A reader that failed midway may have left objects in the list.
        ReleaseObjList(page);
    }
    // Loaded and prepared outside the lock: the frames on air go on meanwhile.
    ObjectList old;
    {
        std::lock_guard lock(m_PageLock);
        old.swap(m_PageList);
        m_PageList = std::move(page);
    }
    ReleaseObjList(old);
    if (!m_PageList.empty()) {
        // Enabled first: a thread started disabled drops a frame that finds the block still
        // taken instead of waiting for the client, and this thread may run only after it.
        if (!m_bGenerate)
            EnableGenerate();
        if (!m_bThreadRun)
            StartThreads();
    }
    return 0;
}

// Takes only the page's objects off; logos and generation go on.
unsigned CCGPageSever::StopCgFile()
{
    ObjectList old;
    {
        std::lock_guard lock(m_PageLock);
        old.swap(m_PageList);
    }
    ReleaseObjList(old);
    return 0;
}

unsigned CCGPageSever::StopCgScreen()
{
    // Generation is disabled before the lists are emptied. The thread itself is not ended here,
    // and the next page or logo enables it again.
    if (m_bGenerate)
        DisableGenerate();
    ObjectList logos;
    ObjectList page;
    {
        std::lock_guard lock(m_PageLock);
        logos.swap(m_LogoList);
        page.swap(m_PageList);
    }
    ReleaseObjList(logos);
    ReleaseObjList(page);
    m_nFrameSeq = 0;
    m_bPreviewing = 0;
    return 0;
}

unsigned CCGPageSever::ShowLogo(unsigned logoId, int visible)
{
    std::lock_guard lock(m_PageLock);
    int index = 0;
    CCgObject* logo = FindLogoObj(logoId, index);
    if (!logo)
        return 1;
    logo->SetVisible(visible);
    return 0;
}

unsigned CCGPageSever::DeleteLogo(unsigned logoId)
{
    // Searched without the lock, as only the command thread changes the list; the index therefore
    // still holds when the lock is taken below.
    int index = 0;
    if (!FindLogoObj(logoId, index))
        return 1;
    std::unique_ptr<CCgObject> old;
    {
        std::lock_guard lock(m_PageLock);
        old = std::move(m_LogoList[std::size_t(index)]);
        m_LogoList.erase(m_LogoList.begin() + index);
    }
    old->Uninit();
    return 0;
}

unsigned CCGPageSever::ClearLogo()
{
    ObjectList old;
    {
        std::lock_guard lock(m_PageLock);
        old.swap(m_LogoList);
    }
    ReleaseObjList(old);
    return 0;
}

// List order is drawing order, with the tail on top. Returns 1 for an unknown move or logo, and 0
// for a logo already at the end it is sent to.
unsigned CCGPageSever::MoveLogo(unsigned logoId, int how)
{
    if (how < 1 || how > 4)
        return 1;
    std::lock_guard lock(m_PageLock);
    int index = 0;
    if (!FindLogoObj(logoId, index))
        return 1;
    const auto i = static_cast<std::size_t>(index);
    const std::size_t last = m_LogoList.size() - 1;
    auto begin = m_LogoList.begin();
    switch (how) {
    case 1:  // one step to the front (towards the tail, drawn later)
        if (i < last)
            std::swap(m_LogoList[i], m_LogoList[i + 1]);
        break;
    case 2:  // one step to the back
        if (i > 0)
            std::swap(m_LogoList[i], m_LogoList[i - 1]);
        break;
    case 3:  // to the front
        // With A B C D and index 1, B goes to the tail and the others close up: A C D B.
        std::rotate(begin + index, begin + index + 1, m_LogoList.end());
        break;
    case 4:  // to the back
        // The same list and index give B A C D.
        std::rotate(begin, begin + index, begin + index + 1);
        break;
    }
    return 0;
}

void CCGPageSever::OnAnimationTimer(unsigned int timerId)
{
    // The animation's stepping state (its live-time flag, item start tick, repeat count, visible
    // flag) is also written by its Doit on the generation thread: the page lock is the one lock of
    // both. The next frame is decoded outside it, so no caption waits for a decode; the object
    // stays alive meanwhile, as only this thread removes objects from the lists.
    const CgRuntimeClass* animationClass = FIGMORA_RUNTIME_CLASS(CCgAnimation);
    // One slot for each list, page and logos: the first visible animation with this timer ends the
    // search of its list, whether or not its next picture is due.
    CCgAnimation* due[2] = {};
    {
        std::lock_guard lock(m_PageLock);
        int slot = 0;
        for (ObjectList* list : {&m_PageList, &m_LogoList}) {
            for (const auto& object : *list) {
                if (!object || !object->IsVisible() || !object->IsKindOf(animationClass))
                    continue;
                auto& animation = static_cast<CCgAnimation&>(*object);
                if (animation.GetTimerID() != timerId)
                    continue;
                if (animation.m_bLiveTimeOver)
                    animation.RestartTimer();  // stops it for good at repeat 0
                else if (animation.IsTimeToGotoItem())
                    due[slot] = &animation;
                break;
            }
            ++slot;
        }
    }
    for (CCgAnimation* animation : due)
        if (animation)
            animation->MakeNextAnimationPic();
}

// Gives the logo type number, or -1 for an object of no such kind. UpdateLogo relies on 4 and 5 to
// keep a picture or animation what it is. The order of the tests matters, since IsKind also
// accepts derived classes.
long CCGPageSever::GetCgClassType(const CCgObject* object) const
{
    if (object == nullptr)
        return -1;
    // A class without steps or without a typeFlag counts as flag 0, so such a crawl is type 2, not
    // 1.
    const auto flag = [](const CCgObject& o) {
        const CgLogoClassSteps* steps = FindCgLogoClassSteps(o);
        return steps && steps->typeFlag ? steps->typeFlag(o) : 0;
    };
    const auto exactly = [](const CCgObject& o, const std::string& name) {
        return name == o.GetRuntimeClass()->m_lpszClassName;
    };
    if (IsKind(*object, m_classNames.textObject)) {
        // Matched by exact name and ahead of the other texts, so that a countdown is not taken for
        // a kind it derives from.
        if (exactly(*object, m_classNames.countdown))
            return -1;
        if (IsKind(*object, m_classNames.crawl))
            return flag(*object) ? 1 : 2;
        if (IsKind(*object, m_classNames.clock))
            return 3;
        if (IsKind(*object, m_classNames.roll))
            return flag(*object) ? 6 : 7;
        if (IsKind(*object, m_classNames.staticText) || IsKind(*object, m_classNames.multiText))
            return flag(*object) ? 9 : 8;
        return -1;
    }
    // Asked before the picture, so an object that is both kinds counts as 5.
    if (IsKind(*object, m_classNames.animation))
        return 5;
    if (IsKind(*object, m_classNames.picture))
        return 4;
    if (IsKind(*object, m_classNames.fillRect))
        return 10;
    return -1;
}
