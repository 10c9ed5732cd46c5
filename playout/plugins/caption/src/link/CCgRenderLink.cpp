/*
 * Keeps one client link to a caption rendering service on the local machine and puts layers,
 * packages and canvas size on air through it. Setters stage the values, and SendCommand connects
 * if necessary, builds the staged values into m_pack, exchanges it and reads the reply from the
 * same buffer. What went on air is recorded in m_layers and m_openPackage, so ConnectAndRestore
 * can hand it to a fresh channel: start, size, then replay. A retry timer repeats the connection
 * while the link is started but down. The pump gets its channel, card and wake-ups from here.
 */
#include "Capsway/link/CCgRenderLink.h"

#include "Corestead/card/CNVCard.h"
#include "Corestead/frame/CDCBaseOutFrame.h"
#include "Figmora/ContentListBlock.h"
#include "Figmora/FontAtrribute.h"
#include "Figmora/MosaicTable.h"
#include "Figmora/wr_share_memory.h"
#include "Glyphhost/CgCommandPack.h"
#include "Glyphhost/CgObjectNames.h"
#include "PlatformOs/NamedEvent.h"

#include <algorithm>
#include <span>
#include <thread>

using capsway::ContentListWrite;
using capsway::LinkLogLevel;
using ferrylink::GetI32;
using namespace glyphhost;
using namespace capsway;

namespace {

constexpr char kLoopback[] = "127.0.0.1";
constexpr std::chrono::milliseconds kConnectPause{10};
constexpr std::size_t kListFlagOffset = FontAtrribute::kOffsetContentList;

bool HasListFlag(const Logo_Update_Param& param)
{
    return param.attributes[kListFlagOffset] != 0;
}

void SetListFlag(Logo_Update_Param& param, bool on)
{
    param.attributes[kListFlagOffset] = on ? 1 : 0;
}

// Out-of-range values become the fallback instead of being clamped: 65535 is kept, while 0, -1 and
// 65536 all give the fallback.
int ValidPort(int port, int fallback)
{
    return port >= 1 && port <= 65535 ? port : fallback;
}

}  // namespace

// A null transport selects the Ferrylink one, so a caller can pass its own implementation. The
// pump begins without a card; SetCard supplies it later.
CCgRenderLink::CCgRenderLink(std::unique_ptr<capsway::ICgTransport> transport)
    : m_transport(transport ? std::move(transport) : capsway::MakeFerrylinkTransport()),
      m_listWriter(std::make_unique<wr_share_memory>()),
      m_pump(nullptr, m_frameBytes, [this](LinkLogLevel level, const QString& text) { Log(level, text); })
{
    m_retryTimer.setInterval(kRetryPeriod);
    m_retryTimer.callOnTimeout([this] { RetryConnect(); });
}

// The timer and the pump stop first, so neither a reconnection nor the pump's log callback, which
// captures this, can run into the closing of the transport and the list block.
CCgRenderLink::~CCgRenderLink()
{
    m_retryTimer.stop();
    m_pump.Stop();
    m_transport->Close();
    m_listWriter->Close();
}

void CCgRenderLink::Log(LinkLogLevel level, const QString& text) const
{
    if (m_log)
        m_log(level, text);
}

// The log function keeps the bare host pointer, so the host must outlive the link's logging. A
// null host changes nothing: an earlier host, log and card stay in place.
void CCgRenderLink::SetHostFrame(CDCBaseOutFrame* host)
{
    if (host == nullptr)
        return;
    m_log = [host](LinkLogLevel level, const QString& text) {
        const QString tag = QStringLiteral("Capsway.dll");
        if (level == LinkLogLevel::Error)
            host->LogWriteErrorW(1, tag, text);
        else if (level == LinkLogLevel::Warning)
            host->LogWriteWarningW(1, tag, text);
        else
            host->LogWriteInfoW(1, tag, text);
    };
    SetCard(&host->m_card, host->m_hProgramChannel);
}

// The pump must be told of the same card as the link. Start refuses to run until both the card and
// its handle are non-null.
void CCgRenderLink::SetCard(CNVCard* card, void* cardHandle)
{
    m_card = card;
    m_cardHandle = cardHandle;
    m_pump.SetCard(card);
}

// The address is stored but not used for connecting, which goes to kLoopback; another address only
// causes a warning. Ports take effect at the next connection, not on one already open.
void CCgRenderLink::SetServerAddress(const QString& address, int port1, int port2)
{
    m_address = address.left(kMaxAddressLength);
    if (!m_address.isEmpty() && m_address != QLatin1String(kLoopback))
        Log(LinkLogLevel::Warning, QStringLiteral("字幕服务地址 %1 不用：页面经本机共享内存传递，连接 %2")
                                       .arg(m_address, QLatin1String(kLoopback)));
    if (port1 > 65535 || port2 > 65535)
        Log(LinkLogLevel::Warning,
            QStringLiteral("字幕服务端口 %1,%2 超出 1..65535，用默认端口").arg(port1).arg(port2));
    // Zero marks a port as unset, and ValidPort turns it into the default later. For example,
    // port2 = 70000 is stored as 0 and Start then makes it kDefaultPort2. Negative values are
    // stored as they are and end at the default the same way.
    m_port1 = port1 > 65535 ? 0 : port1;
    m_port2 = port2 > 65535 ? 0 : port2;
}

// Returns 0 only when the card or its handle is absent. A failed connection still returns 1,
// because the retry timer then carries on in the background.
int CCgRenderLink::Start()
{
    if (m_cardHandle == nullptr || m_card == nullptr)
        return 0;
    m_port1 = ValidPort(m_port1, kDefaultPort1);
    m_port2 = ValidPort(m_port2, kDefaultPort2);
    // Both flags are set before Connect, since its failure paths call UpdateRetry, which reads
    // them to decide whether the timer should run.
    m_started = true;
    m_stopped = false;
    Connect();
    StartFrameThread();
    UpdateRetry();
    return 1;
}

int CCgRenderLink::StartFrameThread()
{
    return m_pump.Start() ? 1 : 0;
}

int CCgRenderLink::Connect()
{
    return ConnectAndRestore(nullptr) ? 1 : 0;
}

// Returns true at once on a live connection. Otherwise it opens one and rebuilds the channel's
// state. sizeSent, which may be null, becomes true only when this call itself sent the size, so
// SendCommand can avoid resizing a second time and emptying the page it just refilled.
bool CCgRenderLink::ConnectAndRestore(bool* sizeSent)
{
    if (sizeSent)
        *sizeSent = false;
    if (m_connected)
        return true;
    const auto now = std::chrono::steady_clock::now();
    if (m_service && !m_service->IsRunning() && (!m_serviceStarted || now - *m_serviceStarted >= kServiceStartGrace)) {
        // Started, not waited for: the tries below may find it still starting, and the retry
        // finds it later (and does not start another meanwhile).
        Log(LinkLogLevel::Warning, QStringLiteral("字幕服务未运行，重新启动"));
        // The start time is stored only on success, so a start that failed is tried again at the
        // next connection attempt without waiting for kServiceStartGrace.
        if (m_service->StartDetached())
            m_serviceStarted = now;
    }
    const int port = ValidPort(m_port2, kDefaultPort2);
    Log(LinkLogLevel::Info, QStringLiteral("发送长连接命令前"));
    bool connected = false;
    // Blocks the caller: the pause follows each try, including the one that succeeds, so the
    // service also gets 10 ms before the start command arrives.
    for (int i = 0; i < kConnectTries && !connected; ++i) {
        connected = m_transport->Start(kLoopback, port) == 0;
        std::this_thread::sleep_for(kConnectPause);
    }
    Log(LinkLogLevel::Info, QStringLiteral("发送长连接命令后"));
    if (!connected) {
        Log(LinkLogLevel::Info, QStringLiteral("服务器连接失败，IP:%1,Port:%2").arg(QLatin1String(kLoopback)).arg(port));
        UpdateRetry();
        return false;
    }
    // Set before the restoring steps. When one of them fails, Disconnect clears it again and lets
    // the retry timer run.
    m_connected = true;
    // SendStart does not disconnect by itself, so it is done here. SendSize and Replay go through
    // Transfer, which has already disconnected when they return false.
    if (!SendStart()) {
        Disconnect();
        return false;
    }
    // The size goes before the replay because a resize empties the service's page; the other order
    // would wipe the layers just restored.
    if (m_sizeRequested) {
        if (!SendSize())
            return false;
        if (sizeSent)
            *sizeSent = true;
    }
    if (!Replay())
        return false;
    UpdateRetry();
    return true;
}

// Asks the service for a channel and opens that channel's objects. The command carries channel 0
// because none is assigned yet; the real number comes back in the reply. The members change only
// after both events are open, so a failure leaves m_channel at -1.
bool CCgRenderLink::SendStart()
{
    BuildCommand(m_pack, CG_SERVER_START, 0);
    if (m_transport->Ferrylink(&m_pack) != 0) {
        Log(LinkLogLevel::Error, QStringLiteral("CG_SERVER_START 数据传输失败"));
        return false;
    }
    const int status = GetI32(m_pack, kOffsetStatus);
    const int channel = GetI32(m_pack, kOffsetChannel);
    if (status != 0 || channel < 0 || channel >= kCgChannelCount) {
        // Without a channel of its own the link must not go on: channel 0 is another client's.
        Log(LinkLogLevel::Error, QStringLiteral("CG_SERVER_START 被拒绝（状态 %1），断开连接").arg(status));
        return false;
    }
    std::string error;
    std::shared_ptr<platform::NamedEvent> read =
        platform::NamedEvent::Open(ReadEventName(m_prefix, channel), platform::ResetMode::Auto, error);
    // The second event is tried only if the first opened, so the error text logged below belongs
    // to the open that failed first.
    std::shared_ptr<platform::NamedEvent> back =
        read ? std::shared_ptr<platform::NamedEvent>(
                   platform::NamedEvent::Open(BackEventName(m_prefix, channel), platform::ResetMode::Auto, error))
             : nullptr;
    if (!read || !back) {
        Log(LinkLogLevel::Error,
            QStringLiteral("CG channel %1 events cannot be opened: %2").arg(channel).arg(QString::fromStdString(error)));
        return false;
    }
    m_channel = channel;
    m_readEvent = std::move(read);
    m_backEvent = std::move(back);
    // Needs m_channel, set just above. Its result is not checked because WriteList opens the block
    // again when it finds no blocks in it.
    OpenTimeCtrlBuffer();
    // Number, events and frame block name reach the pump as one new object, so it is never given
    // the events of one channel with the frames of another.
    auto pumpChannel = std::make_shared<capsway::CgPumpChannel>();
    pumpChannel->number = channel;
    pumpChannel->readEvent = m_readEvent;
    pumpChannel->backEvent = m_backEvent;
    pumpChannel->frameBlockName = FrameBlockBaseName(m_prefix, channel).toStdString();
    m_pump.SetChannel(std::move(pumpChannel));
    std::this_thread::sleep_for(kConnectPause);
    return true;
}

// True means the exchange succeeded, not that the size was accepted; the service's answer is left
// in m_lastStatus. After a refusal the current size and m_frameBytes keep their earlier values.
bool CCgRenderLink::SendSize()
{
    if (m_clientPacing)
        BuildSetCgMode(m_pack, m_channel, m_requestedWidth, m_requestedHeight, kCgPacingClient);
    else
        BuildSetCgMode(m_pack, m_channel, m_requestedWidth, m_requestedHeight);
    if (!Transfer()) {
        Log(LinkLogLevel::Error, QStringLiteral("CG_SETCGMODE 数据传输失败"));
        return false;
    }
    m_lastStatus = GetI32(m_pack, kOffsetStatus);
    if (m_lastStatus == 0) {
        // Taken only once the service accepted it: a size it refused (above 1920 x 1080) would
        // have the pump copy past the block.
        m_currentWidth = m_requestedWidth;
        m_currentHeight = m_requestedHeight;
        // Four bytes per pixel: 1920 x 1080 gives 8,294,400 bytes.
        m_frameBytes = m_requestedWidth * m_requestedHeight * 4;
        Log(LinkLogLevel::Info, QStringLiteral("Set CgMode Succes：%1,%2").arg(m_currentWidth).arg(m_currentHeight));
    }
    return true;
}

// Runs after a reconnection and after an accepted resize. False means the link broke and Transfer
// has already disconnected; a layer the service refuses is only logged and the rest still go out.
// m_lastStatus is left alone, so the caller's own result survives.
bool CCgRenderLink::Replay()
{
    // A resize empties the service's page: what was on air goes back, layers in the order they
    // were created (so they stack as before), each with its list and visibility, then the package.
    for (LayerRecord& record : m_layers) {
        // Works on a copy: the operation and list flag forced below belong to this sending alone
        // and must not alter the record.
        Logo_Update_Param param = record.param;
        param.operation = 1;
        bool withList = false;
        if (record.list) {
            const ContentListWrite written = WriteList(*record.list);
            withList = written == ContentListWrite::Written;
            if (!withList)
                Log(LinkLogLevel::Warning,
                    QStringLiteral("layer %1 replayed without its content list (block busy or too small)").arg(param.id));
        }
        // The flag follows what is really in the block, not what was recorded. If the list could
        // not be written, the layer goes out without it, and the service is not told to read a
        // list that is not there.
        SetListFlag(param, withList);
        BuildUpdateCgLogo(m_pack, m_channel, param);
        if (!Transfer()) {
            Log(LinkLogLevel::Warning, QStringLiteral("CG_UPDATECGLOGO  数据传输失败"));
            return false;
        }
        // The list in the block belonged to this layer. A later update with the list flag must
        // write its own first.
        m_listWritten = false;
        if (GetI32(m_pack, kOffsetStatus) != 0)
            Log(LinkLogLevel::Warning, QStringLiteral("layer %1 refused on replay").arg(param.id));
    }
    if (m_openPackage) {
        if (!BuildOpenCgFile(m_pack, m_channel, *m_openPackage))
            return true;  // staged only when it fitted
        // The card's rectangles belong to the package opened before. They are cleared first, so
        // none remain if this open is refused or its mosaic table is unusable.
        if (m_card)
            m_card->SetMosaicRectangles(nullptr, 0, 0, 0);
        if (!Transfer()) {
            Log(LinkLogLevel::Warning, QStringLiteral("CG_OPENCGFILE  数据传输失败"));
            return false;
        }
        if (GetI32(m_pack, kOffsetStatus) == 0)
            ApplyMosaics();
    }
    if (!m_layers.empty() || m_openPackage)
        m_pump.Wake();
    return true;
}

// Exchanges m_pack, whose content is replaced by the reply. On false the link is already
// disconnected and the channel objects are gone, so callers just return. On true they still have
// to check the status field.
bool CCgRenderLink::Transfer()
{
    const int result = m_transport->Ferrylink(&m_pack);
    if (result == 0)
        return true;
    Disconnect();
    return false;
}

// The pump is detached before the events and the list block are released. Channel -1 makes
// WriteList answer NoBlock until a new channel is assigned. The recorded layers and package are
// kept for the replay.
void CCgRenderLink::CloseChannelObjects()
{
    m_pump.SetChannel(nullptr);
    m_listWriter->Close();
    m_readEvent.reset();
    m_backEvent.reset();
    m_listWritten = false;
    m_channel = -1;
}

void CCgRenderLink::Disconnect()
{
    // The transport closed after the failure; the service frees the channel when it sees the
    // connection go. The next command (or the retry) starts over.
    m_transport->Close();
    // Must be cleared before UpdateRetry below, which would otherwise take the link for connected
    // and leave the timer off.
    m_connected = false;
    CloseChannelObjects();
    UpdateRetry();
}

// Keeps the timer running exactly while the link is started, not stopped and not connected. Call
// it after changing any of these three flags. A running timer is not started again, since that
// would restart its period and put off the next try.
void CCgRenderLink::UpdateRetry()
{
    const bool wanted = m_started && !m_stopped && !m_connected;
    if (wanted && !m_retryTimer.isActive())
        m_retryTimer.start();
    else if (!wanted && m_retryTimer.isActive())
        m_retryTimer.stop();
}

void CCgRenderLink::RetryConnect()
{
    if (m_started && !m_stopped && !m_connected)
        Connect();
    UpdateRetry();
}

// Closes the block of an earlier channel before opening the current one, as the block's name
// contains the channel number. Returns false without a channel.
bool CCgRenderLink::OpenTimeCtrlBuffer()
{
    m_listWriter->Lock();
    m_listWriter->Close();
    const bool opened = m_channel >= 0 &&
                        m_listWriter->Open(ListBlockBaseName(m_prefix, m_channel).toStdString(), 1,
                                           int(kContentListBlockBytes));
    m_listWriter->Unlock();
    return opened;
}

// Derives the canvas from the card's video mode and remembers it as the requested size, which
// later reconnections send again. m_sizeRequested is set before SendCommand, so if that call has
// to connect first, the size goes with the connection and is not sent twice.
void CCgRenderLink::SetVideoMode(int videoChannel, int cardNumber)
{
    unsigned mode = unsigned(-1);
    if (m_card == nullptr || m_card->GetVideoMode(&mode, unsigned(cardNumber), unsigned(videoChannel)) != 0)
        mode = unsigned(-1);  // no answer: the standard-definition canvas, as for any unknown mode
    const capsway::CgCanvas canvas = capsway::CanvasForVideoMode(int(mode));
    m_requestedWidth = canvas.width;
    m_requestedHeight = canvas.height;
    m_sizeRequested = true;
    Log(LinkLogLevel::Info, QStringLiteral("Norvale_SYS_GetVideoMode:%1").arg(int(mode)));
    m_pump.SetCardNumber(cardNumber);
    SendCommand(kCmdSetCgMode);
}

// Sends nothing; the pair is used by the next kCmdShowLogo and, once that is recorded, changes the
// layer's visibility for replays.
void CCgRenderLink::SetShowStaging(std::int32_t logoId, std::int32_t visible)
{
    m_showId = logoId;
    m_showVisible = visible;
}

// The path is converted into a local field first, so one that does not fit leaves the previously
// staged package untouched. The bytes serve the open command, while the text is what RecordSent
// keeps for the replay.
bool CCgRenderLink::SetPackagePath(const QString& path)
{
    std::array<std::uint8_t, 260> field{};
    if (!WriteAnsiField(field, path)) {
        Log(LinkLogLevel::Warning, QStringLiteral("字幕包路径太长，不能打开：") + path);
        return false;
    }
    m_packagePath = field;
    m_packagePathText = path;
    return true;
}

void CCgRenderLink::SendStop()
{
    SendCommand(kCmdStop);
}

// Closes the link locally without sending a stop command; SendStop does that. The flags change
// first so that the timer cannot reconnect during the shutdown. Recorded layers and package
// survive, so a later Start puts them back.
int CCgRenderLink::Stop()
{
    m_stopped = true;
    m_started = false;
    UpdateRetry();
    StopFrameThread();
    m_transport->Close();
    m_connected = false;
    CloseChannelObjects();
    return 1;
}

int CCgRenderLink::StopFrameThread()
{
    m_pump.Stop();
    Log(LinkLogLevel::Info, QStringLiteral("Exit ReadThread Success"));
    return 1;
}

// Call this before sending an update whose list flag is set, on the same connection: a disconnect
// clears m_listWritten, and SendCommand then refuses the update. The copy in m_pendingList is what
// RecordSent attaches to the layer.
ContentListWrite CCgRenderLink::WriteContentList(const Obj_TimeControl& list)
{
    const ContentListWrite written = WriteList(list);
    if (written == ContentListWrite::Written)
        m_pendingList = list;
    else if (written == ContentListWrite::TooBig)
        Log(LinkLogLevel::Warning, QStringLiteral("内容列表太大（%1 字节），没有写入").arg(figmora::ContentListBlockBytes(list)));
    return written;
}

// Shared by WriteContentList and Replay; it leaves m_pendingList alone, so a replay does not
// replace the list staged by the caller. The size is checked first, so an oversized list gives
// TooBig even without a channel.
ContentListWrite CCgRenderLink::WriteList(const Obj_TimeControl& list)
{
    if (figmora::ContentListBlockBytes(list) > kContentListBlockBytes)
        return ContentListWrite::TooBig;
    if (m_channel < 0)
        return ContentListWrite::NoBlock;
    m_listWriter->Lock();
    if (m_listWriter->GetBlockCount() == 0)
        m_listWriter->Open(ListBlockBaseName(m_prefix, m_channel).toStdString(), 1, int(kContentListBlockBytes));
    void* view = m_listWriter->BeginWrite();
    if (view == nullptr) {
        // Still filled: the service only reads the block within the update command that carries
        // the list, and commands are ours and one at a time, so what lies there is a list of ours
        // that an update never took (its send failed or was refused). Take it back; the update
        // that follows must carry the new list, never the stale one.
        if (void* stale = m_listWriter->BeginRead()) {
            m_listWriter->EndRead(stale);
            view = m_listWriter->BeginWrite();
        }
    }
    ContentListWrite result = ContentListWrite::NoBlock;
    if (view != nullptr) {
        const int size = m_listWriter->GetSize();
        const auto outcome = figmora::WriteContentListBlock(
            list, std::span(static_cast<std::uint8_t*>(view), std::size_t(std::max(size, 0))));
        // Ends the write even if the list did not fit, because the view has to be given back. In
        // that case m_listWritten becomes false below, which keeps a flagged update from being
        // sent.
        m_listWriter->EndWrite(view);
        result = outcome.Ok() ? ContentListWrite::Written : ContentListWrite::TooBig;
    }
    m_listWriter->Unlock();
    m_listWritten = result == ContentListWrite::Written;
    return result;
}

// Reads the table from m_pack, so it must run while that still holds the reply to the open
// command, before another command is built. A count of 0 sets nothing, and the callers have
// already cleared the old rectangles.
void CCgRenderLink::ApplyMosaics()
{
    figmora::MosaicTable table;
    std::string reason;
    const auto payload = Payload(m_pack);
    if (!figmora::MosaicTable::FromBytes(std::span(payload.data(), figmora::MosaicTable::kWireSize), table, &reason)) {
        Log(LinkLogLevel::Warning, QStringLiteral("mosaic table refused: ") + QString::fromStdString(reason));
        return;
    }
    const int count = table.m_nMosaicCount;
    if (count < 1 || count > figmora::MosaicTable::kMaxRects || m_card == nullptr)
        return;
    std::array<MOSAIC_RECTANGLE, figmora::MosaicTable::kMaxRects> rects{};
    for (int i = 0; i < count; ++i) {
        const figmora::MosaicRect& r = table.m_MosaicRects[std::size_t(i)];
        rects[std::size_t(i)] = MOSAIC_RECTANGLE{r.x, r.y, r.width, r.height, r.particleSize};
    }
    m_card->SetMosaicRectangles(rects.data(), unsigned(count), 0, 1);
}

// Updates what a reconnection will replay, from the staged values of the command. SendCommand
// calls it after an accepted command and also after a failed exchange for the layer and package
// commands, but not after a refusal.
void CCgRenderLink::RecordSent(int index)
{
    switch (index) {
    case kCmdUpdateCgLogo: {
        // Layers are matched by id. A known one keeps its place and a new one goes to the end,
        // which preserves the stacking order on replay.
        const auto it = std::find_if(m_layers.begin(), m_layers.end(),
                                     [&](const LayerRecord& r) { return r.param.id == m_layerStaging.id; });
        LayerRecord& record = it != m_layers.end() ? *it : m_layers.emplace_back();
        const std::optional<Obj_TimeControl> keptList = record.list;
        record.param = m_layerStaging;
        // An update without the list flag keeps the layer's earlier list. If layer 5 was sent with
        // list A and then updated without a list, the replay still sends it with A.
        record.list = HasListFlag(m_layerStaging) ? m_pendingList : keptList;
        break;
    }
    case kCmdShowLogo:
        for (LayerRecord& record : m_layers)
            if (record.param.id == m_showId)
                record.param.visible = m_showVisible;
        break;
    case kCmdDeleteLogo:
        std::erase_if(m_layers, [&](const LayerRecord& r) { return r.param.id == m_deleteId; });
        break;
    case kCmdClearLogo:
        m_layers.clear();
        break;
    case kCmdOpenCgFile:
        m_openPackage = m_packagePathText;
        break;
    case kCmdClearCgFile:
        m_openPackage.reset();
        break;
    default:
        break;
    }
}

std::vector<std::int32_t> CCgRenderLink::ReplayedLayerIds() const
{
    std::vector<std::int32_t> ids;
    for (const LayerRecord& record : m_layers)
        ids.push_back(record.param.id);
    return ids;
}

// Returns 0 when the exchange worked, even if the service refused the command: the refusal shows
// only in m_lastStatus. Returns 1 when nothing was sent, and the transport's own non-zero result
// when the exchange failed; m_lastStatus is -1 in both cases.
int CCgRenderLink::SendCommand(int index)
{
    static constexpr int kUnused = 2;
    if (index != kCmdClearScreen && index != kCmdSetCgMode && index != kUnused && index != kCmdStop &&
        index != kCmdOpenCgFile && index != kCmdClearCgFile && index != kCmdUpdateCgLogo && index != kCmdDeleteLogo &&
        index != kCmdShowLogo && index != kCmdClearLogo) {
        Log(LinkLogLevel::Warning, QStringLiteral("render command index %1 is not offered").arg(index));
        m_lastStatus = -1;
        return 1;
    }
    if (index == kCmdUpdateCgLogo && HasListFlag(m_layerStaging) && !m_listWritten) {
        // The block holds no list for this update: the service would take whatever lies there.
        Log(LinkLogLevel::Warning, QStringLiteral("layer %1 not sent: its content list is not in the block")
                                       .arg(m_layerStaging.id));
        m_lastStatus = -1;
        return 1;
    }
    bool sizeSent = false;
    if (!ConnectAndRestore(&sizeSent)) {
        m_lastStatus = -1;
        return 1;
    }
    // This index sends no command of its own, but by now it has made sure that the link is up and
    // restored.
    if (index == kUnused)
        return 0;
    if (index == kCmdSetCgMode && sizeSent)
        return 0;  // the size just went with the reconnection, layers replayed after it

    switch (index) {
    case kCmdSetCgMode:
        if (m_clientPacing)
            BuildSetCgMode(m_pack, m_channel, m_requestedWidth, m_requestedHeight, kCgPacingClient);
        else
            BuildSetCgMode(m_pack, m_channel, m_requestedWidth, m_requestedHeight);
        break;
    case kCmdOpenCgFile:
        // The command is built first and the staged path bytes are then copied into its payload.
        BuildCommand(m_pack, CG_SERVER_OPENCGFILE, m_channel);
        std::copy(m_packagePath.begin(), m_packagePath.end(), Payload(m_pack).begin());
        break;
    case kCmdUpdateCgLogo:
        BuildUpdateCgLogo(m_pack, m_channel, m_layerStaging);
        break;
    case kCmdDeleteLogo:
        BuildDeleteLogo(m_pack, m_channel, m_deleteId);
        break;
    case kCmdShowLogo:
        BuildShowLogo(m_pack, m_channel, m_showId, m_showVisible);
        break;
    case kCmdClearScreen:
        BuildCommand(m_pack, CG_SERVER_CLEARCGSCREEN, m_channel);
        break;
    case kCmdStop:
        BuildCommand(m_pack, CG_SERVER_STOP, m_channel);
        break;
    case kCmdClearCgFile:
        BuildCommand(m_pack, CG_SERVER_CLEARCGFILE, m_channel);
        break;
    case kCmdClearLogo:
        BuildCommand(m_pack, CG_SERVER_CLEARLOGO, m_channel);
        break;
    default:
        break;
    }

    if (index == kCmdClearCgFile && m_card)
        m_card->SetMosaicRectangles(nullptr, 0, 0, 0);
    if (index == kCmdClearScreen)
        Log(LinkLogLevel::Warning, QStringLiteral("清屏命令前"));
    if (index == kCmdStop) {
        // The service closes the connection while it stops the channel; its reply may never come.
        m_stopped = true;
        UpdateRetry();
    }
    const int result = m_transport->Ferrylink(&m_pack);
    // The old package's rectangles go whatever the outcome; ApplyMosaics sets new ones further
    // down only if the service accepted the package.
    if (index == kCmdOpenCgFile && m_card)
        m_card->SetMosaicRectangles(nullptr, 0, 0, 0);
    if (index == kCmdClearScreen)
        Log(LinkLogLevel::Warning, QStringLiteral("清屏命令后"));
    if (index == kCmdUpdateCgLogo)
        m_listWritten = false;  // the service took it, or the block is taken back at the next write

    if (result != 0) {
        m_lastStatus = -1;
        switch (index) {
        case kCmdSetCgMode:
            Log(LinkLogLevel::Error, QStringLiteral("CG_SETCGMODE 数据传输失败"));
            break;
        case kCmdOpenCgFile:
            Log(LinkLogLevel::Warning, QStringLiteral("CG_OPENCGFILE  数据传输失败"));
            break;
        case kCmdClearCgFile:
            Log(LinkLogLevel::Warning, QStringLiteral("CG_CLEARCGFILE  数据传输失败"));
            break;
        case kCmdUpdateCgLogo:
            Log(LinkLogLevel::Warning, QStringLiteral("CG_UPDATECGLOGO  数据传输失败"));
            break;
        case kCmdDeleteLogo:
            Log(LinkLogLevel::Warning, QStringLiteral("CG_DELETELOGO  数据传输失败"));
            break;
        case kCmdShowLogo:
            Log(LinkLogLevel::Warning, QStringLiteral("CG_SHOWLOGO  数据传输失败"));
            break;
        default:
            break;
        }
        // What the command meant to put on air is still wanted: a reconnection replays it.
        if (index == kCmdUpdateCgLogo || index == kCmdShowLogo || index == kCmdDeleteLogo || index == kCmdOpenCgFile ||
            index == kCmdClearCgFile || index == kCmdClearLogo)
            RecordSent(index);
        // A stop closes by hand, since m_stopped has already turned the retry off. Other commands
        // use Disconnect, which lets the retry run. A failed size command needs no record, because
        // the requested size is sent at each reconnection anyway.
        if (index == kCmdStop) {
            m_transport->Close();
            m_connected = false;
            CloseChannelObjects();
        } else {
            Disconnect();
        }
        return result;
    }

    // The reply's status is not read: once the exchange succeeds, the stop counts as done and the
    // channel is given up.
    if (index == kCmdStop) {
        m_transport->Close();
        m_connected = false;
        CloseChannelObjects();
        m_lastStatus = 0;
        return 0;
    }
    m_lastStatus = GetI32(m_pack, kOffsetStatus);
    // A refused command is not recorded, so a replay repeats the last accepted state and not the
    // rejected one.
    if (m_lastStatus != 0)
        return 0;
    RecordSent(index);
    switch (index) {
    // Same bookkeeping as in SendSize, for a link that was already up. The replay's result is not
    // needed here: if it fails, Transfer has disconnected and the records remain for the next
    // connection.
    case kCmdSetCgMode:
        m_currentWidth = m_requestedWidth;
        m_currentHeight = m_requestedHeight;
        m_frameBytes = m_requestedWidth * m_requestedHeight * 4;
        Log(LinkLogLevel::Info, QStringLiteral("Set CgMode Succes：%1,%2").arg(m_currentWidth).arg(m_currentHeight));
        // The resize emptied the service's page: what was on air goes back.
        if (!m_layers.empty() || m_openPackage)
            Replay();
        break;
    case kCmdOpenCgFile:
        // Comes before anything else can reuse m_pack, which still holds the mosaic table from the
        // reply.
        ApplyMosaics();
        m_pump.Wake();
        break;
    case kCmdUpdateCgLogo:
        m_pump.Wake();
        break;
    default:
        break;
    }
    return 0;
}
