#pragma once
// Private to the host frame: the adapter through which the playlist store sees the frame.
#include "Corestead/frame/CDCBaseOutFrame.h"
#include "Corestead/log/CLogger.h"
#include "Corestead/playlist/IStorageHost.h"

// The playlist store's view of the frame. The store's host operations have names the frame already
// uses with other parameter types, so an adapter keeps both sets unambiguous.
class CDCBaseOutFrame::StorageHost final : public IStorageHost {
public:
    explicit StorageHost(CDCBaseOutFrame& frame) : m_frame(frame) {}
    short SendMsg(const QString& target, short id, long wParam, long lParam) override
    {
        return m_frame.SendMsg(target, id, wParam, lParam);
    }
    bool WriteLog(const QString& text, int level) override
    {
        return m_frame.WriteLog(text, static_cast<enumLogLevel>(CLogger::RoundLogLevel(level)));
    }
    int LogWriteInfoW(unsigned long number, const QString& tag, const QString& text) override
    {
        return m_frame.LogWriteInfoW(static_cast<std::uint32_t>(number), tag, text);
    }
    int GetRunMode() const override
    {
        std::lock_guard lock(m_frame.m_csConfig);
        return m_frame.m_nRunMode;
    }
    QString GetChannelName() const override { return m_frame.GetStringValue(QStringLiteral("ChannelName")); }
    std::string GetIP() override { return m_frame.GetIP(); }
    std::string GetPort() override { return m_frame.GetPort(); }
    QString LoadStringW(unsigned int id) const override { return m_frame.LoadStringW(id); }

private:
    CDCBaseOutFrame& m_frame;
};

