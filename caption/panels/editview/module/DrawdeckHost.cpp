/*
 * Carries the presenter's requests over to the editor's main frame. Most methods forward straight
 * to one frame call and keep no state of their own, so each answer reflects the frame at the
 * moment of the call. SendMsg does a little more: when a preview begins, it first looks for the
 * preview library on disk and logs if it is absent.
 */
#include "DrawdeckHost.h"

#include "Panekit/CDCBaseOutFrame.h"
#include "Panes/MessageBox.h"

#include <QFileInfo>

#include <dlfcn.h>

#include <log4cplus/logger.h>
#include <log4cplus/loggingmacros.h>

namespace drawdeck {

namespace {

// Whether the preview panel is installed beside this library (plugin/Peekglyph.so).
bool PreviewInstalled()
{
    static const bool installed = [] {
        // Looked up on the first call and kept for the life of the process, so a library added
        // later goes unnoticed until a restart.
        Dl_info info{};
        static const char anchor = 0;
        // The address of a static in this library makes dladdr report this library's own path, not
        // the executable's.
        if (dladdr(&anchor, &info) == 0 || info.dli_fname == nullptr)
            return true;  // unknown: say nothing
        const QFileInfo self(QString::fromLocal8Bit(info.dli_fname));
        return QFileInfo::exists(self.absolutePath() + QStringLiteral("/Peekglyph.so"));
    }();
    return installed;
}

}  // namespace

long DrawdeckHost::SendMsg(int code, long value)
{
    // The frame's result matters for one code only (the closing answer), which comes to this panel,
    // not from it.
    if (code == DOC_PREVIEW_BEGIN && !PreviewInstalled())
        LOG4CPLUS_INFO(log4cplus::Logger::getInstance("caption.editview"),
                       "no preview panel (Peekglyph) is installed: the preview's codes are dropped");
    // The code is sent on even after the log line. The narrowing to short keeps the catalogue's
    // values, whose largest is 7270.
    return m_frame.SendMsg(static_cast<short>(code), value);
}

QString DrawdeckHost::LoadText(unsigned int id) const
{
    return m_frame.LoadStringW(id);
}

long DrawdeckHost::MessageBox(const QString& caption, const QString& text)
{
    return m_frame.OnMessageBox(caption, text, MB_OK);
}

QString DrawdeckHost::CgFilesPath() const
{
    return m_frame.GetCgFilesPath();
}

QString DrawdeckHost::CompanyLine() const
{
    return m_frame.m_strCompanyName;
}

unsigned int DrawdeckHost::Language() const
{
    return m_frame.GetLanguageTypeID();
}

void DrawdeckHost::PageSize(int& width, int& height) const
{
    m_frame.GetScreenWH(width, height);
}

int DrawdeckHost::UseGdiMode() const
{
    return m_frame.GetBeUseGdiMode();
}

void DrawdeckHost::FocusFrame()
{
    m_frame.activateWindow();
    m_frame.setFocus(Qt::OtherFocusReason);
}

void DrawdeckHost::RequestOpen(const QString& path)
{
    m_frame.PostOpenFileRequest(path);
}

bool DrawdeckHost::RequestInsertImage(const QString& path, int x, int y)
{
    return m_frame.PostInsertImageRequest(path, x, y);
}

}  // namespace drawdeck
