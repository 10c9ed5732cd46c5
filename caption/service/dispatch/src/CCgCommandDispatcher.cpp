#include "Glyphhost/CCgCommandDispatcher.h"

#include "Glyphhost/CgCommandPack.h"
#include "Glyphhost/Logo_Update_Param.h"

#include <algorithm>

namespace glyphhost {

using ferrylink::GetI32;

CCgCommandDispatcher::CCgCommandDispatcher(ICgChannelTable& channels, std::mutex& serviceLock, LogFn log)
    : m_channels(channels), m_serviceLock(serviceLock), m_log(std::move(log))
{
}

void CCgCommandDispatcher::Log(const QString& text) const
{
    if (m_log)
        m_log(text);
}

std::optional<int> CCgCommandDispatcher::ChannelOfKey(std::int32_t key) const
{
    if (key == 0)
        return std::nullopt;  // 0 marks a free channel, never a connection
    for (int channel = 0; channel < kCgChannelCount; ++channel)
        if (m_channels.GetChannelKey(channel) == key)
            return channel;
    return std::nullopt;
}

template <typename Call>
auto CCgCommandDispatcher::WithRenderer(int channel, Call&& call)
{
    std::lock_guard lock(m_serviceLock);
    // A generator waiting for its client to take a page would otherwise hold the command up for
    // its whole wait.
    m_channels.SetBackEvent(channel);
    return call(m_channels.Renderer(channel));
}

void CCgCommandDispatcher::OnCgCommand(_DATA_PACK_INFO& pack)
{
    const CgPackHeader h = ReadHeader(pack);
    if (h.channel < 0 || h.channel >= kCgChannelCount) {
        WriteReply(pack, 0, 1);
        Log(QString::asprintf("CG channel number error! %d", h.channel));
        return;
    }
    const std::optional<std::size_t> payload = PayloadSize(h.command);
    if (!payload) {
        // Not ours: the pack goes back unchanged, as the caller expects; the line says who sends
        // codes no client of ours sends (the service log folds a flood of them into one line).
        Log(QString::asprintf("Unknown command %d on CG channel %d from connection %d ignored", h.command, h.channel,
                              h.key));
        return;
    }
    if (h.totalLength < std::int32_t(kHeaderSize) || h.totalLength > std::int32_t(kFerrylinkPackSize) ||
        std::size_t(h.totalLength) - kHeaderSize < *payload) {
        WriteReply(pack, 0, 1);
        Log(QString::asprintf("Command %d refused: total length %d, the command needs %d", h.command, h.totalLength,
                              int(kHeaderSize + *payload)));
        return;
    }
    const auto payloadBytes = Payload(pack);
    const auto payloadInt = [&](std::size_t offset) { return GetI32(pack, kHeaderSize + offset); };

    if (h.command == NETWORK_LOST) {
        // Release by the lost connection's key and wake that channel's generator; the channel field
        // of a transport pack names no channel of that connection.
        if (const auto channel = ChannelOfKey(h.key)) {
            m_channels.FreeCgChannel(*channel);
            m_channels.SetBackEvent(*channel);
        }
        Log(QStringLiteral("Receive Command:  NETWORK_LOST"));
        return;
    }
    if (h.command == CG_SERVER_START) {
        if (h.key == 0) {
            WriteReply(pack, 0, 1);
            Log(QStringLiteral("CG_SERVER_START refused: the pack names no connection"));
            return;
        }
        // A connection holds one channel: a repeated start answers the one it has, instead of
        // binding more that its release would never free.
        std::optional<int> channel = ChannelOfKey(h.key);
        if (!channel)
            channel = m_channels.AllocCgChannel(h.key);
        if (channel)
            WriteReply(pack, *channel, 0);
        else
            WriteReply(pack, 0, 1);
        Log(QStringLiteral("Receive Command: CG_SERVER_START"));
        return;
    }

    const int channel = h.channel;
    if (h.key == 0 || m_channels.GetChannelKey(channel) != h.key) {
        WriteReply(pack, 0, 1);
        Log(QString::asprintf("Command %d refused: CG channel %d is not bound to connection %d", h.command, channel,
                              h.key));
        return;
    }

    QString text;
    QString followUp;  // a second line after the command's own
    switch (h.command) {
    case CG_SERVER_STOP:
        m_channels.FreeCgChannel(channel);
        m_channels.SetBackEvent(channel);
        text = QStringLiteral("CG_SERVER_STOP");
        break;
    case CG_SERVER_SETCGMODE: {
        const int width = payloadInt(0);
        const int height = payloadInt(4);
        if (width < 1 || width > kMaxCanvasWidth || height < 1 || height > kMaxCanvasHeight) {
            WriteReply(pack, 0, 1);
            Log(QString::asprintf("CG_SERVER_SETCGMODE refused: %d x %d is outside 1..%d x 1..%d", width, height,
                                  kMaxCanvasWidth, kMaxCanvasHeight));
            return;
        }
        // Only a pack long enough to carry it has the pacing field; the 32-byte form keeps the
        // service's clock.
        const bool clientPaced = std::size_t(h.totalLength) >= kHeaderSize + kSetCgModePacedPayload &&
                                 payloadInt(8) == kCgPacingClient;
        m_channels.SetCanvasSize(width, height);
        WithRenderer(channel, [&](ICgPageRenderer& r) {
            r.SetMaxPageSize(width, height);
            return 0;
        });
        // The generator stopped with the resize and starts again only with the next page command.
        m_channels.SetClientPaced(channel, clientPaced);
        WriteReply(pack, 0, 0);
        text = QString::asprintf("CG_SERVER_SETCGMODE m_nWidth = %d,m_nHeight = %d", width, height);
        if (clientPaced)
            text += QStringLiteral(", paced by the client");
        break;
    }
    case CG_SERVER_CLEARCGSCREEN:
        WriteReply(pack, 0, WithRenderer(channel, [](ICgPageRenderer& r) { return r.StopCgScreen(); }));
        text = QStringLiteral("CG_SERVER_CLEARCGSCREEN");
        break;
    case CG_SERVER_OPENCGFILE: {
        const QString path = ReadAnsiField(payloadBytes.first(kCgPathBytes));
        figmora::MosaicTable mosaics;
        QString refusal;
        const int result = WithRenderer(channel, [&](ICgPageRenderer& r) {
            const int opened = r.OpenCgFile(path);
            mosaics = r.GetMosaicTable();
            refusal = r.GetOpenError();
            return opened;
        });
        // The reply keeps the renderer's result (0 also for a package it refused, as the caption
        // plug-in expects); the refusal is told here, where the operator looks for it.
        WriteReply(pack, 0, result);
        const auto table = mosaics.ToBytes();
        std::copy(table.begin(), table.end(), payloadBytes.begin());
        text = QStringLiteral("CG_SERVER_OPENCGFILE:\r\n") + path;
        if (!refusal.isEmpty())
            followUp = QStringLiteral("CG_SERVER_OPENCGFILE refused, the page is empty: ") + refusal;
        break;
    }
    case CG_SERVER_CLEARCGFILE:
        WriteReply(pack, 0, WithRenderer(channel, [](ICgPageRenderer& r) { return r.StopCgFile(); }));
        text = QStringLiteral("CG_SERVER_CLEARCGFILE");
        break;
    case CG_SERVER_UPDATECGLOGO: {
        Log(QStringLiteral("Before - CG_SERVER_UPDATECGLOGO"));
        const Logo_Update_Param param = *Logo_Update_Param::FromBytes(payloadBytes);
        const FontAtrribute attributes = param.Attributes();
        Logo_Ext_Param ext;
        ext.startTime = param.startTime;
        ext.endTime = param.endTime;
        const QString logoText = param.Text();
        const int result = WithRenderer(channel, [&](ICgPageRenderer& r) {
            return r.UpdateCGLogo(param.id, param.type, param.operation, param.visible, QPoint(param.x, param.y),
                                  param.flyRange, logoText, attributes, ext);
        });
        WriteReply(pack, 0, result);
        if (result == 0) {
            text = QString::asprintf("CG_SERVER_UPDATECGLOGO, ID: %d", param.id);
            if (const char* name = LogoTypeName(param.type))
                text += QStringLiteral(", Type: ") + QString::fromLatin1(name);
        } else {
            text = QStringLiteral("CG_SERVER_UPDATECGLOGO - failed!!!");
        }
        break;
    }
    case CG_SERVER_MOVELOGO: {
        const int id = payloadInt(0);
        const int kind = payloadInt(4);
        WriteReply(pack, 0, WithRenderer(channel, [&](ICgPageRenderer& r) { return r.MoveLogo(id, kind); }));
        text = QString::asprintf("CG_SERVER_MOVELOGO, ID: %d", id);
        break;
    }
    case CG_SERVER_DELETELOGO: {
        const int id = payloadInt(0);
        WriteReply(pack, 0, WithRenderer(channel, [&](ICgPageRenderer& r) { return r.DeleteLogo(id); }));
        text = QString::asprintf("CG_SERVER_DELETELOGO, ID: %d", id);
        break;
    }
    case CG_SERVER_SHOWLOGO: {
        const int id = payloadInt(0);
        const int visible = payloadInt(4);
        WriteReply(pack, 0, WithRenderer(channel, [&](ICgPageRenderer& r) { return r.ShowLogo(id, visible); }));
        text = QString::asprintf("CG_SERVER_SHOWLOGO, ID: %d", id);
        break;
    }
    case CG_SERVER_CLEARLOGO:
        WriteReply(pack, 0, WithRenderer(channel, [](ICgPageRenderer& r) { return r.ClearLogo(); }));
        text = QStringLiteral("CG_SERVER_CLEARLOGO");
        break;
    default:
        return;
    }
    Log(QStringLiteral("Receive Command: ") + text);
    if (!followUp.isEmpty())
        Log(followUp);
}

}  // namespace glyphhost
