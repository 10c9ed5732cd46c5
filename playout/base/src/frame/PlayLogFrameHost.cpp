#include "Corestead/frame/PlayLogFrameHost.h"

#include "Corestead/frame/CCommonFunctions.h"
#include "Corestead/frame/CDCBaseOutFrame.h"

#include <QMetaObject>

#include <mutex>

namespace playout {

QString PlayLogFrameHost::GetRootFolder() const
{
    if (m_pFrame == nullptr)
        return QString();
    std::lock_guard lock(m_pFrame->m_csConfig);
    // Before the configuration is read the root is empty; the frame then uses its program folder.
    const QString root = m_pFrame->m_strRootDir.isEmpty() ? m_pFrame->GetProgramFolder() : m_pFrame->m_strRootDir;
    return m_pFrame->ResolveFolder(root);
}

int PlayLogFrameHost::GetLanguage() const
{
    if (m_pFrame == nullptr)
        return 0;
    std::lock_guard lock(m_pFrame->m_csConfig);
    return m_pFrame->m_nLanguage;
}

QString PlayLogFrameHost::LoadText(unsigned int id) const
{
    return m_pFrame != nullptr ? m_pFrame->LoadStringW(id) : QString();
}

QString PlayLogFrameHost::GetPlayModeName(int mode) const
{
    return CCommonFunctions(m_pFrame).GetPlayModeFromInt2Cstring(mode);
}

void PlayLogFrameHost::LogInfo(const QString& tag, const QString& text)
{
    if (m_pFrame != nullptr)
        m_pFrame->LogWriteInfoW(0, tag, text);
}

void PlayLogFrameHost::LogError(const QString& tag, const QString& text)
{
    if (m_pFrame != nullptr)
        m_pFrame->LogWriteErrorW(0, tag, text);
}

void PlayLogFrameHost::BrowseHtmlFile(const QString& path)
{
    if (m_pFrame == nullptr)
        return;
    CDCBaseOutFrame* frame = m_pFrame;
    // The desktop services belong to the user-interface thread. Queued with the frame as context:
    // the call is dropped if the frame goes first, and never waits for a busy interface.
    QMetaObject::invokeMethod(
        frame,
        [frame, path] {
            if (frame->m_pCommonFunctions)
                frame->m_pCommonFunctions->BrowseHtmlFile(path);
            else
                CCommonFunctions(frame).BrowseHtmlFile(path);
        },
        Qt::QueuedConnection);
}

}  // namespace playout
