// UpdateCGLogo: creates or changes one logo layer. New and recreated logos are built and rendered
// outside the page lock and only swapped into the list under it (only the command thread changes
// the lists). An update in place is applied to and rendered on a copy of the logo outside the lock
// and handed to the logo under it, so the generation thread never waits for a logo's rendering to
// compose a frame. The content list is read from its block before the lock is taken, since the
// wait for the client's block could otherwise stop every caption on air.
#include "Figmora/CCGPageSever.h"

#include "Figmora/Obj_TimeControl.h"

#include "RenderLog.h"

using figmora::RenderLog;

namespace {

bool In(int type, std::initializer_list<int> types)
{
    return std::find(types.begin(), types.end(), type) != types.end();
}

bool UsesContentList(int type) { return In(type, {1, 2, 4, 5, 6, 7, 8, 9, 12}); }
bool StepsByCount(int type) { return In(type, {1, 2, 6, 7}); }
bool Recreated(int type) { return In(type, {1, 2, 4, 5, 6, 7}); }
bool HasBackground(int type) { return In(type, {1, 2, 3, 6, 7, 8, 9, 12, 13}); }

// A background colour without alpha makes no box; a multi-line text then loses the one it had.
bool DropsBackground(const CgLogoRequest& request)
{
    return request.logoType == 12 && (request.attributes.bkColor >> 24) == 0;
}

// An update in place is prepared again when the logo changed on air meanwhile; after that many
// tries it runs on the logo under the lock.
constexpr int kStagingTries = 2;

// What the generation thread changes of a logo on air as it composes it: visibility, the run of
// its time window, its content list's stepping and the size a new item gives it. A copy taken
// before any of it changed no longer stands for the logo.
struct OnAirState {
    int visible = 0;
    int running = 0;
    int width = 0;
    int height = 0;
    int repeat = 0;
    int wrapped = 0;
    int liveTimeOver = 0;
    int interval = 0;
    int liveTime = 0;
    int countLeft = 0;
    int lastShown = 0;
    int item = 0;
    std::uint32_t itemStartTick = 0;
    friend bool operator==(const OnAirState&, const OnAirState&) = default;
};

OnAirState OnAirStateOf(const CCgObject& o)
{
    return {o.m_bVisible,      o.m_bRunningTime,  o.m_nWidth,         o.m_nHeight,   o.m_nRepeat,
            o.m_bListWrapped,  o.m_bLiveTimeOver, o.m_nItemInterval,  o.m_nItemLiveTime,
            o.m_nItemCountLeft, o.m_nLastShownItem, o.m_nCurItem,     o.m_dwItemStartTick};
}

// The copy carries no background box (CCgObject's copy). A box the update made replaces the
// logo's, and a box the update drops leaves it; either way the old box goes with the copy, to be
// freed outside the lock. Otherwise the logo keeps its box.
void HandOverBackground(CCgObject& live, CCgObject& staged, const CgLogoRequest& request)
{
    if (!staged.m_pBkObj && !DropsBackground(request))
        return;
    std::swap(live.m_pBkObj, staged.m_pBkObj);
    const int liveOwns = live.m_bBkObjBeDelete;
    live.SetBkCgObjBeDelete(staged.m_bBkObjBeDelete);
    staged.SetBkCgObjBeDelete(liveOwns);
}

}  // namespace

std::unique_ptr<CCgObject> CCGPageSever::CreateLogoObject(int logoType) const
{
    const std::string& name = m_classNames.ForType(logoType);
    if (name.empty())
        return nullptr;
    return CgRuntimeClass::CreateObjectByName(name);
}

bool CCGPageSever::ApplyLogoSettings(CCgObject& object, const CgLogoRequest& request, const Obj_TimeControl* sharedList)
{
    const int type = request.logoType;
    const bool service = request.runMode == PAGERUNMODE_SHAREMEMORY;
    if (request.create) {
        object.SetLogoID(request.logoId);
        object.SetLogo(1);
        object.SetHDC(&m_ownerContext);
        object.SetMaxPageSize(m_nMaxPageWidth, m_nMaxPageHeight);
    } else if (type != 13) {
        object.Uninit();  // a countdown keeps counting through an update
    }
    object.SetVisible(request.visible);
    object.SetPosition(request.position);

    const CgLogoClassSteps* steps = FindCgLogoClassSteps(object);
    if (steps && steps->apply && !steps->apply(object, request))
        return false;

    if (In(type, {1, 2, 4, 5, 6, 7, 8, 9}))
        object.m_nRepeat = service && request.attributes.repeat == 0 ? -1 : request.attributes.repeat;
    else if (type == 12)
        object.m_nRepeat = request.attributes.repeat;  // a multi-line text is never made endless

    if (UsesContentList(type)) {
        if (service) {
            if (sharedList)
                object.m_TimeControl = *sharedList;
        } else if (request.attributes.contentList != 0 && request.attributes.previewList) {
            object.m_TimeControl = *request.attributes.previewList;
            const Obj_TimeControlItem* first = object.m_TimeControl.GetItem(0);
            if (StepsByCount(type)) {
                object.m_nItemCountLeft = first ? first->playCount : 0;
                object.m_nItemInterval = first ? first->interval : 0;
            } else {
                object.m_nItemLiveTime = first ? first->liveTime : -1;
                object.m_nItemInterval = first ? first->interval : 0;
                object.m_dwItemStartTick = 0;
            }
        }
    }
    if (service && In(type, {1, 2, 4, 5, 6, 7}))
        if (Obj_TimeControlItem* first = object.m_TimeControl.GetItem(0))
            first->interval = request.attributes.listInterval;

    if (request.ext && type != 10) {
        object.m_tStartTime = request.ext->startTime;  // widened with the sign
        object.m_tEndTime = request.ext->endTime;
    }

    if (HasBackground(type)) {
        const std::uint32_t colour = request.attributes.bkColor;
        if ((colour >> 24) == 0) {
            if (DropsBackground(request))
                object.DeleteBkObj();  // other types keep a box made before
        } else if (steps && steps->createBackground) {
            figmora::CRect box;
            if (!service && request.ext) {
                box = {request.ext->bkLeft, request.ext->bkTop, request.ext->bkLeft + request.ext->bkWidth,
                       request.ext->bkTop + request.ext->bkHeight};
            } else {
                const int x = request.position.x;
                const int y = request.position.y;
                int width = object.GetWidth();
                int height = object.GetHeight();
                if (In(type, {1, 2, 12}))
                    width = request.flyRange;
                else if (In(type, {6, 7}))
                    height = request.flyRange;
                box = {x, y, x + width, y + height};
            }
            if (CCgObject* background = steps->createBackground(object, box, colour))
                background->PreviewDo(0);
        }
    }

    object.PreviewDo(service ? 1 : 0);
    return true;
}

void CCGPageSever::AfterLogoPreview(CCgObject& object, const CgLogoRequest& request)
{
    if (const CgLogoClassSteps* steps = FindCgLogoClassSteps(object); steps && steps->afterPreview)
        steps->afterPreview(object, request);
}

CCGPageSever::StagedUpdate CCGPageSever::UpdateLogoStaged(CCgObject& live, const CgLogoRequest& request,
                                                          const Obj_TimeControl* sharedList)
{
    const CgLogoClassSteps* steps = FindCgLogoClassSteps(live);
    if (!steps || !steps->stage || !steps->adopt)
        return StagedUpdate::NotStaged;
    for (int attempt = 0; attempt < kStagingTries; ++attempt) {
        std::unique_ptr<CCgObject> staged;
        OnAirState taken;
        {
            std::lock_guard lock(m_PageLock);  // the generation thread is composing the logo
            staged = steps->stage(live);
            taken = OnAirStateOf(live);
        }
        if (!staged)
            return StagedUpdate::NotStaged;
        // The expensive part (fitting, drawing the text or shape, its box) runs outside the lock.
        if (!ApplyLogoSettings(*staged, request, sharedList))
            return StagedUpdate::Refused;  // the logo on air is untouched
        {
            std::lock_guard lock(m_PageLock);
            if (OnAirStateOf(live) != taken) {
                LOG4CPLUS_DEBUG_FMT(RenderLog(), "[page %d] logo %u changed on air while its update was prepared; "
                                                 "prepared again", m_nChannel, request.logoId);
                continue;
            }
            HandOverBackground(live, *staged, request);
            steps->adopt(live, *staged);
            AfterLogoPreview(live, request);
        }
        return StagedUpdate::Done;  // the old rendering and box go with the copy, outside the lock
    }
    return StagedUpdate::NotStaged;
}

unsigned CCGPageSever::UpdateCGLogo(unsigned logoId, int logoType, unsigned op, int visible, CPoint pos, int flyRange,
                                    const QString& text, const FontAtrribute& attr, const Logo_Ext_Param* ext)
{
    return UpdateLogo(logoId, logoType, op, visible, pos, flyRange, text, attr, ext, nullptr);
}

unsigned CCGPageSever::UpdateLogo(unsigned logoId, int logoType, unsigned op, int visible, CPoint pos, int flyRange,
                                  const QString& text, const FontAtrribute& attr, const Logo_Ext_Param* ext,
                                  const Obj_TimeControl* givenList)
{
    if (op > 2)
        return 1;
    if (op != 0) {
        int index = 0;
        CCgObject* existing = FindLogoObj(logoId, index);
        if (!existing && op == 2)
            return 1;
        int type = logoType;
        if (type < 1 || type > 13) {
            LOG4CPLUS_WARN_FMT(RenderLog(), "[page %d] logo %u: type %d is outside 1..13; nothing changed", m_nChannel,
                               logoId, logoType);
            return 1;
        }
        if (existing) {
            // A picture or animation keeps its kind whatever type the update names.
            const long existingType = GetCgClassType(existing);
            if (existingType == 4 || existingType == 5)
                type = int(existingType);
        }
        const bool create = existing == nullptr || Recreated(type);
        if (!create && m_classNames.ForType(type) != existing->GetRuntimeClass()->m_lpszClassName) {
            LOG4CPLUS_WARN_FMT(RenderLog(), "[page %d] logo %u is a %s, not of type %d: update refused", m_nChannel,
                               logoId, existing->GetRuntimeClass()->m_lpszClassName, type);
            return 1;
        }

        CgLogoRequest request;
        request.logoId = logoId;
        request.logoType = type;
        request.create = create;
        request.visible = visible;
        request.position = pos;
        request.flyRange = flyRange;
        request.text = text;
        request.attributes = attr;
        request.ext = ext;
        request.runMode = m_eRunMode;
        request.pageWidth = m_nMaxPageWidth;
        request.pageHeight = m_nMaxPageHeight;
        request.smallLanReadOrder = m_eSmallLanReadOrder;
        request.useGdi = m_bUseGdi;
        request.ownerContext = &m_ownerContext;
        request.page = this;
        if (type == 3) {
            if (const qsizetype hash = text.indexOf(QLatin1Char('#')); hash >= 0) {
                // The display mode is the digit at the end; anything else keeps the clock's mode.
                const QChar last = text.back();
                if (last.isDigit() && last.unicode() < 0x80)
                    request.clockDisplayMode = last.digitValue();
                request.text = text.left(hash);
            }
        }

        std::optional<Obj_TimeControl> sharedList;
        if (givenList && m_eRunMode == PAGERUNMODE_SHAREMEMORY) {
            sharedList = *givenList;
        } else if (m_eRunMode == PAGERUNMODE_SHAREMEMORY && UsesContentList(type) && attr.HasContentListFlag()) {
            Obj_TimeControl list;
            if (GetTimeCtrlShareData(list))
                sharedList = std::move(list);
        }
        const Obj_TimeControl* shared = sharedList ? &*sharedList : nullptr;

        if (create) {
            std::unique_ptr<CCgObject> logo = CreateLogoObject(type);
            if (!logo) {
                LOG4CPLUS_WARN_FMT(RenderLog(), "[page %d] logo %u: no object of class %s can be made", m_nChannel,
                                   logoId, m_classNames.ForType(type).c_str());
                return 1;
            }
            PrepareMovingText(*logo);
            if (!ApplyLogoSettings(*logo, request, shared)) {
                LOG4CPLUS_WARN_FMT(RenderLog(), "[page %d] logo %u of type %d cannot be set up", m_nChannel, logoId,
                                   type);
                logo->Uninit();
                return 1;
            }
            AfterLogoPreview(*logo, request);
            std::unique_ptr<CCgObject> old;
            {
                std::lock_guard lock(m_PageLock);
                if (existing) {
                    old = std::move(m_LogoList[std::size_t(index)]);
                    m_LogoList.erase(m_LogoList.begin() + index);
                }
                m_LogoList.push_back(std::move(logo));  // on top
            }
            if (old)
                old->Uninit();
        } else {
            StagedUpdate staged =
                m_bUpdatesOffLock ? UpdateLogoStaged(*existing, request, shared) : StagedUpdate::NotStaged;
            if (staged == StagedUpdate::NotStaged) {
                // A class that cannot be copied, or a logo that kept changing on air.
                std::lock_guard lock(m_PageLock);
                staged = ApplyLogoSettings(*existing, request, shared) ? StagedUpdate::Done : StagedUpdate::Refused;
                if (staged == StagedUpdate::Done)
                    AfterLogoPreview(*existing, request);
            }
            if (staged == StagedUpdate::Refused) {
                LOG4CPLUS_WARN_FMT(RenderLog(), "[page %d] logo %u of type %d cannot be updated", m_nChannel, logoId,
                                   type);
                return 1;
            }
        }
    }

    // Enabled before the thread starts, as for a page.
    if (!m_LogoList.empty() && !m_bGenerate)
        EnableGenerate();
    if (!m_bThreadRun && !m_LogoList.empty())
        StartThreads();
    m_bPreviewing = 1;
    return 0;
}
