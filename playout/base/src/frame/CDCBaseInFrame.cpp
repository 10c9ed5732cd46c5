/*
 * Gives plug-ins their base class: it stores the host frame and the identity the frame assigns,
 * and answers messages and style changes with do-nothing defaults. The frame calls SetInfo before
 * Load, so a derived Load can already use its identity.
 */
#include "Corestead/frame/CDCBaseInFrame.h"

#include "Corestead/frame/CDCBaseOutFrame.h"

AIRVANE_IMPLEMENT_DYNCREATE(CDCBaseInFrame, CRuntimeObject)

CDCBaseInFrame::CDCBaseInFrame() = default;
CDCBaseInFrame::~CDCBaseInFrame() = default;

short CDCBaseInFrame::Load(CDCBaseOutFrame* host)
{
    if (host == nullptr)
        return 0;
    m_pOutFrame = host;
    return 1;
}

short CDCBaseInFrame::UnLoad()
{
    return 1;
}

void CDCBaseInFrame::SetStyleColor(std::uint32_t, std::uint32_t) {}

short CDCBaseInFrame::CommDo(unsigned int, unsigned int, long, long)
{
    return 0;
}

int CDCBaseInFrame::_DocProc(int, long, long)
{
    return 0;
}

void CDCBaseInFrame::SetInfo(long id, const QString& sysName, const QString& caption, PlugInModuleHandle module,
                             PlugInExitEvent* exitEvent)
{
    m_nSysID = id;
    m_strSysName = sysName;
    m_strCaption = caption;
    // A null module or event leaves the earlier value in place; the id and both names are
    // overwritten regardless.
    if (module != nullptr)
        m_hInstance = module;
    if (exitEvent != nullptr)
        m_hExitEvent = exitEvent;
}

QWidget* CDCBaseInFrame::GetHostWindow() const
{
    return m_pOutFrame;
}
