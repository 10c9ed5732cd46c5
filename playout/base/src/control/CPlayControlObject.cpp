/*
 * Runs a small control server for remote clients and passes their requests on to the playout host.
 * SetPortAndIP loads the allow-list and starts the network object, whose callbacks then drive the
 * rest: connection events keep the client list, and requests are checked against that list before
 * they become playlist messages. In the other direction the Send methods copy status records to
 * the listed clients. One lock guards the live and departed clients, another the allow-list and
 * the preview resolver; host calls and log calls are made with neither held.
 */
#include "Corestead/control/CPlayControlObject.h"

#include "Corestead/playlist/BaseFrameMessages.h"
#include "Wirelode/CWirelode.h"

#include <log4cplus/logger.h>
#include <log4cplus/loggingmacros.h>

#include <QHostAddress>

#include <algorithm>
#include <exception>

namespace {

log4cplus::Logger Logger()
{
    return log4cplus::Logger::getInstance("playout.playcontrol");
}

const QString kSetPortTag = QStringLiteral("CPlayControlObject::SetPortAndIP");
const QString kReceiveTag = QStringLiteral("CPlayControlObject::AnalyReceiveMsg");
const QString kExceptionTag = QStringLiteral("CPlayControlObject::AnalyRecException");
const QString kAddTag = QStringLiteral("CPlayControlObject::AddLinker");
const QString kRemoveTag = QStringLiteral("CPlayControlObject::RemoveLinker");
const QString kStopTag = QStringLiteral("CPlayControlObject::StopServer");
// An allow-list entry equal to this after trimming admits every peer, even one whose address
// cannot be read. GetAllowList reports it as the first entry.
const QString kAllowAll = QStringLiteral("*");

// Requests below these sizes would be read past their end.
constexpr int kPreviewRequestBytes = 8;  // window count, first window
constexpr int kLoopRequestBytes = 4;     // loop flag
// Departed clients remembered for their last requests; a handle is never reused, so this only
// bounds memory.
constexpr std::size_t kDepartedKept = 32;

QString HandleText(void* handle)
{
    return QString::number(reinterpret_cast<quintptr>(handle));
}

// One text per address: an IPv4 peer seen through an IPv6 socket compares as IPv4. Empty for text
// that is no numeric address.
QString NormalisedAddress(const QString& text)
{
    QHostAddress address;
    if (!address.setAddress(text.trimmed()))
        return QString();
    bool mapped = false;
    const quint32 v4 = address.toIPv4Address(&mapped);
    // toIPv4Address also succeeds for a plain IPv4 address, which needs no rewriting; the protocol
    // test leaves just the mapped ones.
    if (mapped && address.protocol() == QAbstractSocket::IPv6Protocol)
        address = QHostAddress(v4);
    return address.toString();
}

// Generic over the element, so one predicate serves the searches of the live and the departed
// clients. Handles are compared as opaque values and not dereferenced.
auto HasHandle(void* handle)
{
    return [handle](const auto& client) { return client.handle == handle; };
}

// The null test makes an empty or unreadable address count as remote, so a peer whose address
// could not be found gets no local rights.
bool IsLoopback(const QString& address)
{
    const QHostAddress host(address);
    return !host.isNull() && host.isLoopback();
}

}  // namespace

// The host pointer is not owned and may be null; the methods using it then fall back to defaults
// or only log. The network object exists from here on, so no method tests it, but nothing listens
// before SetPortAndIP.
CPlayControlObject::CPlayControlObject(IPlayControlHost* frame) : m_pFrame(frame), m_server(std::make_unique<CWirelode>()) {}

CPlayControlObject::~CPlayControlObject()
{
    // Joins the network threads while everything their callbacks use, the network object itself
    // included, still exists (a client may be connecting at this very moment).
    int error = 0;
    m_server->StopServer(error);
}

// With a host the tag and text go to it separately; without one they are joined by a tab and
// written to this module's own logger. Callers release their locks first, because the host's code
// runs inside this call.
void CPlayControlObject::LogInfo(const QString& tag, const QString& text) const
{
    if (m_pFrame != nullptr)
        m_pFrame->PlayControlLogInfo(tag, text);
    else
        LOG4CPLUS_INFO(Logger(), (tag + u'\t' + text).toStdString());
}

void CPlayControlObject::LogWarning(const QString& tag, const QString& text) const
{
    if (m_pFrame != nullptr)
        m_pFrame->PlayControlLogWarning(tag, text);
    else
        LOG4CPLUS_WARN(Logger(), (tag + u'\t' + text).toStdString());
}

// ---- Start and stop ----------------------------------------------------------------------------

int CPlayControlObject::SetPortAndIP(int port, const QString& address)
{
    // A new port, address or allow-list takes effect only on a fresh start.
    if (IsListening())
        StopServer();
    // The allow-list and the callbacks must be in place before StartServer: a client may connect
    // as soon as the server runs, and OnClientConnected checks it against the list at once. The
    // pointer given as user data is what the static callbacks cast back to this object.
    LoadAllowList();
    m_server->SetCallBackFunction(&CPlayControlObject::RecvCallback, &CPlayControlObject::ExceptionCallback, this);
    const int serverPort = ServerPortFor(port);
    const QString listenAddress = address.trimmed();
    m_server->SetServerIPAndPort(serverPort, listenAddress);
    m_server->SetImpulseInterval(kImpulseIntervalSeconds);
    const int maxClients =
        m_pFrame != nullptr ? m_pFrame->GetPlayControlMaxClients() : playout::kDefaultPlayControlMaxClients;
    m_server->SetMaxMessageSize(kMaxRequestBytes);
    m_server->SetMaxSendQueueSize(kMaxQueuedOutputBytes);
    m_server->SetMaxLinkerCount(maxClients);
    // The byte limit is the request limit times the largest request, so a queue of full-size
    // requests reaches both limits together and smaller requests are bounded by their count.
    m_server->SetReceiveQueueLimit(kMaxWaitingRequests, kMaxWaitingRequests * kMaxRequestBytes);
    int error = 0;
    // Just a result of 1 from StartServer counts as listening. The caller gets 1 or 0, and the
    // reason for a failure is not passed on.
    const bool listening = m_server->StartServer(error) == 1;
    LogInfo(kSetPortTag, listening ? QString::fromUtf8("服务器启动") : QString::fromUtf8("服务器启动失败"));
    const QString where = (listenAddress.isEmpty() ? QStringLiteral("every local IPv4 address") : listenAddress) +
                          QStringLiteral(" port %1").arg(serverPort);
    if (listening) {
        const std::vector<QString> allowed = GetAllowList();
        const QStringList shown(allowed.begin(), allowed.end());
        LogInfo(kSetPortTag, QStringLiteral("listening on %1; at most %2 clients, allowed from: %3")
                                 .arg(where)
                                 .arg(maxClients)
                                 .arg(shown.isEmpty() ? QStringLiteral("(none)") : shown.join(QStringLiteral(", "))));
    } else {
        LogWarning(kSetPortTag, QStringLiteral("cannot listen on %1").arg(where));
    }
    return listening ? 1 : 0;
}

bool CPlayControlObject::StopServer()
{
    // Read before the stop, since afterwards the state no longer tells whether there was anything
    // to stop. The result and the log line depend on it, but the stop and the clearing are done
    // either way.
    const bool wasListening = m_server->GetState() == NETSTATE_SERVER_RUNNING;
    int error = 0;
    // Called without the client lock. Stopping joins the network threads, and a callback running
    // on one of them may be waiting for that lock, so holding it here could leave both waiting
    // forever.
    m_server->StopServer(error);
    // The network library closes the clients without an event: the list must not keep them.
    {
        std::lock_guard lock(m_clientLock);
        m_clients.clear();
        m_departed.clear();
    }
    if (wasListening)
        LogInfo(kStopTag, QString::fromUtf8("服务器断开所有连接"));
    return wasListening;
}

bool CPlayControlObject::IsListening() const
{
    return m_server->GetState() == NETSTATE_SERVER_RUNNING;
}

int CPlayControlObject::GetListenPort() const
{
    return m_server->GetListenPort();
}

int CPlayControlObject::GetServerPort() const
{
    return m_server->GetServerPort();
}

// Includes clients that are listed but not yet greeted; departed ones are not counted.
int CPlayControlObject::GetClientCount() const
{
    std::lock_guard lock(m_clientLock);
    return static_cast<int>(m_clients.size());
}

// ---- Who may connect ---------------------------------------------------------------------------

void CPlayControlObject::LoadAllowList()
{
    const QStringList configured =
        m_pFrame != nullptr ? m_pFrame->GetPlayControlAllowList() : playout::DefaultPlayControlAllowList();
    bool all = false;
    std::vector<QString> list;
    for (const QString& entry : configured) {
        // Tested before normalising, which would turn the asterisk into an empty text and have it
        // reported as a bad entry. The loop goes on, so later entries are still checked and kept.
        if (entry.trimmed() == kAllowAll) {
            all = true;
            continue;
        }
        const QString address = NormalisedAddress(entry);
        if (address.isEmpty()) {
            LogWarning(kSetPortTag, QStringLiteral("PlayControlAllow entry \"%1\" is no numeric address; ignored").arg(entry));
            continue;
        }
        if (std::find(list.begin(), list.end(), address) == list.end())
            list.push_back(address);
    }
    // An empty list admits nobody. The server still starts in that case, so this warning explains
    // why every connection is then turned away.
    if (!all && list.empty())
        LogWarning(kSetPortTag, QStringLiteral("PlayControlAllow names no usable address: every client is refused"));
    std::lock_guard lock(m_settingsLock);
    m_allowAll = all;
    m_allowList = std::move(list);
}

std::vector<QString> CPlayControlObject::GetAllowList() const
{
    std::lock_guard lock(m_settingsLock);
    std::vector<QString> out = m_allowList;
    if (m_allowAll)
        out.insert(out.begin(), kAllowAll);
    return out;
}

// Accepts any spelling of an address. Text that is no numeric address becomes empty and is
// refused, unless all peers are allowed.
bool CPlayControlObject::IsAllowed(const QString& address) const
{
    const QString normalised = NormalisedAddress(address);
    std::lock_guard lock(m_settingsLock);
    if (m_allowAll)
        return true;
    return !normalised.isEmpty() && std::find(m_allowList.begin(), m_allowList.end(), normalised) != m_allowList.end();
}

// May be called while the server runs: a preview request copies the resolver under the same lock,
// so a replacement takes effect from the next request.
void CPlayControlObject::SetPreviewWindowResolver(PreviewWindowResolver resolver)
{
    std::lock_guard lock(m_settingsLock);
    m_previewResolver = std::move(resolver);
}

// ---- Clients -----------------------------------------------------------------------------------

bool CPlayControlObject::AddLinker(void* handle)
{
    return handle != nullptr && AddLinker(handle, m_server->GetLinkerAddress(handle));
}

bool CPlayControlObject::AddLinker(void* handle, const QString& address)
{
    return ListClient(handle, address, true);
}

// Shared by AddLinker and OnClientConnected. A null handle or one already listed gives false and
// leaves the existing entry as it was, so a client cannot be listed twice and receive each message
// twice.
bool CPlayControlObject::ListClient(void* handle, const QString& address, bool greeted)
{
    if (handle == nullptr)
        return false;
    Client client{handle, NormalisedAddress(address), greeted, {}};
    std::size_t count = 0;
    {
        std::lock_guard lock(m_clientLock);
        if (std::any_of(m_clients.begin(), m_clients.end(), HasHandle(handle)))
            return false;
        m_clients.push_back(std::move(client));
        // The count is taken under the lock and logged after it, so the logged number belongs to
        // this very change even if another client comes or goes meanwhile.
        count = m_clients.size();
    }
    LogInfo(kAddTag, QString::fromUtf8("成功建立链接%1,连接数%2").arg(HandleText(handle)).arg(count));
    return true;
}

// False for a handle that is not listed, which is also what a disconnect event for a refused
// client meets, as such a client was never added.
bool CPlayControlObject::RemoveLinker(void* handle)
{
    if (handle == nullptr)
        return false;
    std::size_t count = 0;
    {
        std::lock_guard lock(m_clientLock);
        const auto it = std::find_if(m_clients.begin(), m_clients.end(), HasHandle(handle));
        if (it == m_clients.end())
            return false;
        // The client moves to the departed list under the same lock, so FindClient sees it in one
        // list or the other without a gap. Beyond 32 entries the oldest is dropped: the 33rd
        // departure pushes out the first.
        m_departed.push_back(std::move(*it));
        m_clients.erase(it);
        while (m_departed.size() > kDepartedKept)
            m_departed.pop_front();
        count = m_clients.size();
    }
    LogInfo(kRemoveTag, QString::fromUtf8("成功断开连接%1,连接数%2").arg(HandleText(handle)).arg(count));
    return true;
}

// Looks among the live clients first, then the departed, so a request handled after its sender's
// disconnect event still finds an address. On false the address is left untouched.
bool CPlayControlObject::FindClient(void* handle, QString& address) const
{
    if (handle == nullptr)
        return false;
    std::lock_guard lock(m_clientLock);
    const auto same = HasHandle(handle);
    if (const auto it = std::find_if(m_clients.begin(), m_clients.end(), same); it != m_clients.end()) {
        address = it->address;
        return true;
    }
    if (const auto it = std::find_if(m_departed.begin(), m_departed.end(), same); it != m_departed.end()) {
        address = it->address;
        return true;
    }
    return false;
}

// ---- Sending -----------------------------------------------------------------------------------

void CPlayControlObject::SendToClients(int type, const char* data, int length, bool greetedOnly)
{
    // SendData only copies the message into the connection's queue, so holding the lock keeps every
    // client's messages in one order without waiting on the network.
    std::lock_guard lock(m_clientLock);
    for (Client& client : m_clients) {
        if (client.greeted || !greetedOnly)
            m_server->SendData(type, const_cast<char*>(data), length, client.handle);
        else
            client.heldOnAir.assign(data, data + length);  // the newest one goes out after the greeting
    }
}

// The caller must supply a full record of kOnAirRecordBytes; the length is not checked, and null
// sends nothing. Clients still being greeted get theirs at the end of OnClientConnected.
void CPlayControlObject::SendPlayProgramInfo(const char* data)
{
    if (data != nullptr)
        SendToClients(PLAYCONTROL_ONAIR_INFO, data, static_cast<int>(playout::kOnAirRecordBytes), true);
}

// Sent to ungreeted clients too, because this record is itself part of the greeting: held back, it
// would never reach the client that caused it to be requested. The data must hold
// kWaitingRecordBytes.
void CPlayControlObject::SendWaitProgramInfo(const char* data)
{
    if (data != nullptr)
        SendToClients(PLAYCONTROL_WAITING_INFO, data, static_cast<int>(playout::kWaitingRecordBytes), false);
}

// Goes to every listed client, greeted or not, as a fixed little-endian record, so its layout does
// not depend on the machine's byte order.
void CPlayControlObject::SendLoopState(int loop)
{
    char bytes[playout::kLoopStateBytes];
    playout::PutLittleEndian32(bytes, static_cast<std::uint32_t>(loop));
    SendToClients(PLAYCONTROL_LOOP_STATE, bytes, static_cast<int>(sizeof bytes), false);
}

// ---- Callbacks ---------------------------------------------------------------------------------

void CPlayControlObject::RecvCallback(int type, char* data, int length, void* const linker, void* user)
{
    if (user == nullptr)
        return;
    auto* self = static_cast<CPlayControlObject*>(user);
    try {
        self->AnalyReceiveMsg(type, data, length, linker);
    } catch (const std::exception& e) {
        LOG4CPLUS_ERROR(Logger(), "play-control request " << type << " failed: " << e.what());
    } catch (...) {
        LOG4CPLUS_ERROR(Logger(), "play-control request " << type << " failed with an unknown exception");
    }
}

void CPlayControlObject::ExceptionCallback(int type, void* const handle, void* user)
{
    if (user == nullptr)
        return;
    auto* self = static_cast<CPlayControlObject*>(user);
    try {
        self->AnalyRecException(type, handle);
    } catch (const std::exception& e) {
        LOG4CPLUS_ERROR(Logger(), "play-control connection event " << type << " failed: " << e.what());
    } catch (...) {
        LOG4CPLUS_ERROR(Logger(), "play-control connection event " << type << " failed with an unknown exception");
    }
}

// Turns connection events into changes of the client list. The two ways of losing a client differ
// only in the logged text; both move it to the departed list. Unknown events are ignored.
void CPlayControlObject::AnalyRecException(int type, void* handle)
{
    switch (type) {
    case NETEXC_LINKER_ACCEPTED:
        OnClientConnected(handle);
        break;
    case NETEXC_LINKER_GONE:
        LogInfo(kExceptionTag, QString::fromUtf8("客户端") + QString::fromUtf8("正常断开"));
        RemoveLinker(handle);
        break;
    case NETEXC_RESERVED_6:
        LogInfo(kExceptionTag, QString::fromUtf8("客户端") + QString::fromUtf8("心跳断开"));
        RemoveLinker(handle);
        break;
    // The braces give the lock its own scope; without them the jump to the default label would
    // cross its initialisation, which does not compile. The log call comes first so that the host
    // is not entered with the lock held.
    case NETEXC_SERVER_STOPPED: {
        LogInfo(kExceptionTag, QString::fromUtf8("服务器断开所有连接"));
        std::lock_guard lock(m_clientLock);
        m_clients.clear();
        break;
    }
    default:
        break;
    }
}

// Greets a new client in a fixed order: check the address, list it as ungreeted, ask for the
// waiting program, send the loop state, then release the on-air record. Listing has to come before
// the requests, since the answers are sent to whoever is listed at that moment.
void CPlayControlObject::OnClientConnected(void* handle)
{
    const QString address = NormalisedAddress(m_server->GetLinkerAddress(handle));
    // A refused client is disconnected before it is listed, so it receives no records, and
    // FindClient does not know it should a request of its own still arrive.
    if (!IsAllowed(address)) {
        int error = 0;
        m_server->DisconnectClientLinker(handle, error);
        LogWarning(kExceptionTag, QStringLiteral("client %1 refused: not in PlayControlAllow")
                                      .arg(address.isEmpty() ? QStringLiteral("(unknown address)") : address));
        return;
    }
    if (!ListClient(handle, address, false))
        return;
    LogInfo(kExceptionTag, QStringLiteral("client %1 connected").arg(address));
    if (m_pFrame != nullptr) {
        // The playout engine answers with the waiting program (UpdateWaitProgramInfo), which reaches
        // the new client among the others.
        m_pFrame->SendToPlaylist(PLAYCONTROL_GET_WAITING, 0, 0);
        // Sent through the common path, so clients already connected receive the loop state again
        // as well.
        SendLoopState(m_pFrame->GetCuefolioLoop() ? 1 : 0);
    }
    // Marking the client greeted and sending the held record happen under one lock. If on-air
    // records A and B arrived during the greeting, B alone is held and goes out here; a record C
    // sent meanwhile by another thread waits for the lock and follows B.
    std::lock_guard lock(m_clientLock);
    // Looked up anew because the list was unlocked during the host calls: the client may have
    // left, or the vector may have moved its entries. If it is gone there is nothing to send.
    if (const auto it = std::find_if(m_clients.begin(), m_clients.end(), HasHandle(handle)); it != m_clients.end()) {
        it->greeted = true;
        if (!it->heldOnAir.empty()) {
            m_server->SendData(PLAYCONTROL_ONAIR_INFO, it->heldOnAir.data(), static_cast<int>(it->heldOnAir.size()),
                               handle);
            it->heldOnAir.clear();
        }
    }
}

// ---- Requests ----------------------------------------------------------------------------------

void CPlayControlObject::AnalyReceiveMsg(int type, const char* data, int length, void* linker)
{
    // Missing data becomes a length of zero, so the size checks of the loop and preview requests
    // reject it before any byte is read.
    if (data == nullptr || length < 0)
        length = 0;
    QString peer;
    if (!FindClient(linker, peer)) {
        LOG4CPLUS_WARN(Logger(), "request " << type << " from connection " << reinterpret_cast<quintptr>(linker)
                                            << ", which this server did not accept; ignored");
        return;
    }
    switch (type) {
    case PLAYCONTROL_REQ_FROM_BEGIN:
        PassOn(PLAYCONTROL_PLAY_FROM_BEGIN, "play from the beginning", peer);
        break;
    case PLAYCONTROL_REQ_PLAY:
        PassOn(PLAYCONTROL_PLAY, "play", peer);
        break;
    case PLAYCONTROL_REQ_PAUSE:
        PassOn(PLAYCONTROL_PAUSE, "pause", peer);
        break;
    case PLAYCONTROL_REQ_EMERGENCY_PLAY:
        PassOn(PLAYCONTROL_EMERGENCY_LIST_PLAY, "emergency list", peer);
        break;
    case PLAYCONTROL_REQ_EMERGENCY_RETURN:
        PassOn(PLAYCONTROL_EMERGENCY_LIST_RETURN, "return from the emergency list", peer);
        break;
    case PLAYCONTROL_REQ_PREVIEW_WINDOWS:
        OnPreviewWindows(data, length, peer);
        break;
    case PLAYCONTROL_LOOP_STATE:
        OnLoopState(data, length, peer);
        break;
    default:
        LOG4CPLUS_DEBUG(Logger(), "request type " << type << " from " << peer.toStdString() << " ignored");
        break;
    }
}

// Logs the command with its sender, then forwards it without parameters. Without a host the
// request is logged and goes no further.
void CPlayControlObject::PassOn(short id, const char* what, const QString& peer)
{
    LogInfo(kReceiveTag, QStringLiteral("request \"%1\" from %2").arg(QString::fromLatin1(what), peer));
    if (m_pFrame != nullptr)
        m_pFrame->SendToPlaylist(id, 0, 0);
}

void CPlayControlObject::OnLoopState(const char* data, int length, const QString& peer)
{
    if (length < kLoopRequestBytes) {
        LogInfo(kReceiveTag, QStringLiteral("loop request from %1 has %2 bytes, %3 needed; ignored").arg(peer).arg(length).arg(kLoopRequestBytes));
        return;
    }
    // The four bytes are read as a signed number and passed on unchanged, not reduced to 0 or 1.
    // For example, 01 00 00 00 gives 1.
    std::int32_t loop = static_cast<std::int32_t>(playout::GetLittleEndian32(data));
    LogInfo(kReceiveTag, QStringLiteral("request \"loop play %1\" from %2").arg(loop).arg(peer));
    if (m_pFrame == nullptr)
        return;
    // A failed save is only warned about; the playlist is still told, so the request takes effect
    // for the running playout.
    if (!m_pFrame->SetCuefolioLoop(loop))
        LogWarning(kReceiveTag, QStringLiteral("the loop setting could not be saved"));
    m_pFrame->SendToPlaylist(PLAYCONTROL_LOOP_PLAY, reinterpret_cast<long>(&loop), 0);
}

// Opens a copy of the output preview in a window named by the client. The checks run from the
// sender to the size, the count and the window, and the host is reached only when all of them
// pass.
void CPlayControlObject::OnPreviewWindows(const char* data, int length, const QString& peer)
{
    if (!IsLoopback(peer)) {
        LogInfo(kReceiveTag, QStringLiteral("preview request from %1 ignored: only a client on this machine can name a window here").arg(peer));
        return;
    }
    if (length < kPreviewRequestBytes) {
        LogInfo(kReceiveTag,
                QStringLiteral("preview request from %1 has %2 bytes, %3 needed; ignored").arg(peer).arg(length).arg(kPreviewRequestBytes));
        return;
    }
    const std::int32_t count = static_cast<std::int32_t>(playout::GetLittleEndian32(data));
    // The count just has to be positive, and only the first window is used: a request with count 3
    // opens one preview, in the window read at offset 4.
    if (count <= 0)
        return;
    const std::int32_t window = static_cast<std::int32_t>(playout::GetLittleEndian32(data + 4));
    LogInfo(kReceiveTag, QStringLiteral("request \"preview windows\" from %1").arg(peer));
    LogInfo(kReceiveTag, QStringLiteral("WndNum:%1, WndHand[0] : %2").arg(count).arg(window));
    // The resolver is copied and then called without the lock, so it may take its time or call
    // back into this object without blocking the allow-list checks.
    PreviewWindowResolver resolver;
    {
        std::lock_guard lock(m_settingsLock);
        resolver = m_previewResolver;
    }
    // The number from the client is only a key for the resolver and is never turned into a pointer
    // itself. Without a resolver, or for a window it does not know, the target is null and the
    // request is dropped.
    NV_FRAME_SINK* target = resolver ? resolver(window) : nullptr;
    if (target == nullptr) {
        LogInfo(kReceiveTag, QStringLiteral("preview request from %1: window %2 is no preview target of this program; ignored").arg(peer).arg(window));
        return;
    }
    if (m_pFrame == nullptr)
        return;
    _PREVIDW_PARAM param{};
    param.hWnd = target;
    param.dwReserved = 0;
    param.hAudioWnd = nullptr;
    param.bShowVideo = 1;
    param.bShowAudio = 1;
    param.nOffsetX = 0;
    param.nOffsetY = 0;
    param.crFrame = 0;
    param.crBackground = 0x404040;
    param.bAudioCardOutput = 0;
    LOG4CPLUS_DEBUG(Logger(), "Airvane - CPlayControlObject::AnalyReceiveMsg - before CNVCard::SetPlaybackPreview_Copy");
    // Zero means the copy was opened. Any other result is just logged, as no reply goes back to
    // the client.
    const int result = m_pFrame->SetPlaybackPreviewCopy(param);
    LOG4CPLUS_DEBUG(Logger(), "Airvane - CPlayControlObject::AnalyReceiveMsg - after CNVCard::SetPlaybackPreview_Copy: " << result);
    if (result != 0)
        LogWarning(kReceiveTag, QStringLiteral("the output preview copy could not be opened (card result %1)").arg(result));
}
