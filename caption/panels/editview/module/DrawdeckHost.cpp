#include "DrawdeckHost.h"

#include "Panekit/CDCBaseOutFrame.h"
#include "Panes/MessageBox.h"

namespace drawdeck {

long DrawdeckHost::SendMsg(int code, long value)
{
    // The frame's result matters for one code only (the closing answer), which comes to this panel,
    // not from it.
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
