/*
 * Carries playlists between a playout engine (kRoleServer) and an editing station (kRoleStation);
 * one class plays either role. m_link reports messages and connection changes through two static
 * callbacks, which leave connecting and sending whole lists to LinkThread by setting events. A
 * station's RequestList tries its peers in turn until one answers that it is no backup, then
 * fetches or sends the list. InitLink must run before the thread starts, since it fills m_peers
 * and m_allowed without a lock. m_csItems guards the lists, m_csIndex the peer index and
 * m_csLinker the current connection.
 */
#include "Cuefolio/link/CCuefolioLinkObject.h"

#include "Corestead/playlist/PlaylistLinkPayloads.h"
#include "Corestead/playlist/PlayoutMessages.h"

#include <QCoreApplication>
#include <QHostAddress>
#include <QRegularExpression>
#include <QThread>

#include <log4cplus/logger.h>
#include <log4cplus/loggingmacros.h>

#include <chrono>

namespace playout {

namespace {

log4cplus::Logger Logger()
{
    return log4cplus::Logger::getInstance("playout.cuefolio.link");
}

// These values are indexes into m_events, and LinkThread compares them with the position WaitAny
// returns, so its wait array must keep the same order.
constexpr int kEventSend = 0;
constexpr int kEventConnect = 1;
constexpr int kEventQuit = 2;
constexpr int kEventDisconnect = 3;

std::span<const std::uint8_t> Bytes(const char* data, int length)
{
    return {reinterpret_cast<const std::uint8_t*>(data), static_cast<std::size_t>(std::max(length, 0))};
}

// Brings both sides of the allow-list comparison to one spelling: an IPv4 address that arrives
// mapped into IPv6 comes out in dotted form. Text that is no address gives an empty string, which
// InitLink skips and Allowed refuses.
QString Normalised(const QString& address)
{
    QHostAddress host(address.trimmed());
    if (host.isNull())
        return {};
    bool v4 = false;
    const quint32 ipv4 = host.toIPv4Address(&v4);
    return v4 ? QHostAddress(ipv4).toString() : host.toString();
}

// A list name the engine will save under: a plain file name only.
bool IsPlainFileName(const QString& name)
{
    return !name.contains(QLatin1Char('/')) && !name.contains(QLatin1Char('\\')) && name != QStringLiteral(".") &&
           name != QStringLiteral("..");
}

}  // namespace

// A missing setting and an empty one differ: without the setting only the local machine is listed,
// while a present but empty setting gives an empty list, which admits no station. Entries are not
// checked here; InitLink does that.
QStringList ParseAllowList(const QString& configured, bool present)
{
    if (!present)
        return {QStringLiteral("127.0.0.1"), QStringLiteral("::1")};
    return configured.split(QRegularExpression(QStringLiteral("[,\\s]+")), Qt::SkipEmptyParts);
}

CCuefolioLinkObject::CCuefolioLinkObject(ILinkEngine& engine, LinkLog log, const wirelode::Settings& settings)
    : m_engine(engine), m_log(std::move(log)), m_link(settings)
{
    m_link.SetCallBackFunction(&CCuefolioLinkObject::RecvCallback, &CCuefolioLinkObject::ExceptionCallback, this);
}

CCuefolioLinkObject::~CCuefolioLinkObject()
{
    // The order matters. The link thread uses m_link and m_engine, so it ends first; then the
    // callbacks are removed, so that closing the connections below does not report into an object
    // that is being destroyed.
    StopLinkThread();
    int error = 0;
    m_link.SetCallBackFunction(nullptr, nullptr, nullptr);
    m_link.Disconnect(error);
    m_link.StopServer(error);
}

void CCuefolioLinkObject::Log(const QString& tag, const QString& text) const
{
    if (m_log)
        m_log(tag, text);
}

int CCuefolioLinkObject::InitLink(int role, const std::vector<LinkAddress>& peers, const QStringList& allowed)
{
    m_role = role;
    // At most two peers are kept. A station tries them in order, whereas a server listens on the
    // first one and ignores the second.
    m_peers.assign(peers.begin(), peers.begin() + std::min<std::size_t>(peers.size(), 2));
    m_allowed.clear();
    m_allowAll = false;
    for (const QString& entry : allowed) {
        if (entry.trimmed() == QStringLiteral("*")) {
            m_allowAll = true;
            continue;
        }
        const QString address = Normalised(entry);
        if (address.isEmpty())
            LOG4CPLUS_WARN(Logger(), "[link] UpdateCuefolioAllow entry \"" << entry.toStdString() << "\" ignored");
        else
            m_allowed.append(address);
    }
    SetLinker(nullptr);
    // A station opens nothing here and returns 1; its connection waits for RequestList. A server
    // returns 0 without a peer entry, and otherwise whatever StartServer reports.
    if (role != kRoleServer)
        return 1;
    if (m_peers.empty())
        return 0;
    // A station sends whole lists: bounded, but far above any real list.
    m_link.SetMaxLinkerCount(4);
    m_link.SetServerIPAndPort(m_peers[0].port, m_peers[0].address);
    int error = 0;
    return m_link.StartServer(error);
}

int CCuefolioLinkObject::StartLinkThread()
{
    if (m_thread.joinable())
        return 1;
    // The flag must be cleared before the thread exists. Cleared afterwards, it could overwrite
    // the true of a thread that had already ended, and StopLinkThread would then wait forever.
    m_threadDone = false;
    m_thread = std::jthread([this](std::stop_token st) { LinkThread(st); });
    return 1;
}

void CCuefolioLinkObject::StopLinkThread()
{
    if (!m_thread.joinable())
        return;
    // The stop request alone does not wake a thread blocked in WaitAny, so the quit event follows
    // it. This must not be called on the link thread itself, which would wait for its own
    // m_threadDone.
    m_thread.request_stop();
    m_events[kEventQuit].Set();
    const auto* app = QCoreApplication::instance();
    const bool gui = app != nullptr && QThread::currentThread() == app->thread();
    // On the GUI thread, events keep being processed during the wait, so a link thread that is
    // waiting for work queued there can still finish. A plain join would block both. The join
    // below then has next to nothing left to wait for.
    while (!m_threadDone.load()) {
        if (gui)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        else
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    m_thread.join();
}

void CCuefolioLinkObject::LinkThread(std::stop_token stop)
{
    std::array<platform::Event*, 4> events{&m_events[0], &m_events[1], &m_events[2], &m_events[3]};
    while (!stop.stop_requested()) {
        const auto which = platform::Event::WaitAny(events);
        if (!which || *which == kEventQuit || stop.stop_requested())
            break;
        // A failed step is logged and the loop goes on; an exception leaving the thread function
        // would end the whole process.
        try {
            switch (*which) {
            case kEventSend: SendCurCuefolio(); break;
            case kEventConnect: RequestConnect(); break;
            case kEventDisconnect: DisConnect(); break;
            default: break;
            }
        } catch (const std::exception& e) {
            LOG4CPLUS_ERROR(Logger(), "[link] " << e.what());
        }
    }
    m_threadDone = true;
}

bool CCuefolioLinkObject::RequestList(int request)
{
    if (request != 1 && request != 2)
        return false;
    int idle = 0;
    // Claims the link in one atomic step, so of two simultaneous calls one gets false. Request 1
    // fetches the engine's list and 2 sends the station's own. The claim lasts until DisConnect or
    // a reported disconnection sets m_request back to 0. The index is reset only after the claim,
    // so a refused call does not disturb a running search.
    if (!m_request.compare_exchange_strong(idle, request))
        return false;
    {
        std::lock_guard lock(m_csIndex);
        m_nConnectIndex = 0;
    }
    m_events[kEventConnect].Set();
    return true;
}

void CCuefolioLinkObject::SetLinker(void* connection)
{
    {
        std::lock_guard lock(m_csLinker);
        m_curLinker = connection;
    }
    if (connection != nullptr)
        Log(QStringLiteral("AnalyRecException"),
            QStringLiteral("CCuefolioLinkObject::SetLinker 成功建立链接%1").arg(reinterpret_cast<quintptr>(connection)));
    else
        Log(QStringLiteral("CuefolioLinkObject"), QStringLiteral("SetLinker,未连接"));
}

void CCuefolioLinkObject::ClearLinker(void* gone)
{
    {
        std::lock_guard lock(m_csLinker);
        // A station accepted after the check that let this departure through is the current one
        // now; clearing it would drop its requests as foreign until it reconnects.
        if (m_curLinker != gone)
            return;
        m_curLinker = nullptr;
    }
    Log(QStringLiteral("CuefolioLinkObject"), QStringLiteral("SetLinker,未连接"));
}

void* CCuefolioLinkObject::GetCurrentConnection() const
{
    std::lock_guard lock(m_csLinker);
    return m_curLinker;
}

int CCuefolioLinkObject::GetConnectIndex() const
{
    std::lock_guard lock(m_csIndex);
    return m_nConnectIndex;
}

bool CCuefolioLinkObject::IsCurrent(void* connection, const char* where) const
{
    void* current = GetCurrentConnection();
    // Two null handles match as well, so while no linker is set, events that carry a null handle
    // pass.
    if (current == connection)
        return true;
    Log(QString::fromUtf8(where), QStringLiteral("连接句柄不一致 cur:%1,rec:%2")
                                      .arg(reinterpret_cast<quintptr>(current))
                                      .arg(reinterpret_cast<quintptr>(connection)));
    return false;
}

QString CCuefolioLinkObject::PeerOf(void* connection) const
{
    // The index can equal the number of peers once the search has run out, so it is clamped: with
    // two peers, index 2 names the second one.
    if (m_role == kRoleStation)
        return m_peers.empty() ? QString() : m_peers[static_cast<std::size_t>(std::clamp(GetConnectIndex(), 0, static_cast<int>(m_peers.size()) - 1))].address;
    return m_link.GetLinkerAddress(connection);
}

bool CCuefolioLinkObject::Allowed(const QString& address) const
{
    if (m_allowAll)
        return true;
    const QString normalised = Normalised(address);
    return !normalised.isEmpty() && m_allowed.contains(normalised);
}

bool CCuefolioLinkObject::Send(int type, const std::string& payload, void* connection)
{
    return m_link.SendData(type, const_cast<char*>(payload.data()), static_cast<int>(payload.size()), connection) == 1;
}

// ---- station side: searching ---------------------------------------------------------------------

void CCuefolioLinkObject::RequestConnect()
{
    // Runs on the link thread for each step of the search. An index past the last peer means every
    // machine was tried. DisConnect then frees m_request before the engine is told with code 0, so
    // the engine may issue a new request from that notice. The handle is read beforehand to be
    // passed along.
    const int index = GetConnectIndex();
    if (index < 0 || index >= static_cast<int>(m_peers.size())) {
        void* connection = GetCurrentConnection();
        DisConnect();
        m_engine.DealRecNotify(0, connection);
        return;
    }
    Log(QStringLiteral("RequestConnect"), QStringLiteral("请求连接"));
    const LinkAddress& peer = m_peers[static_cast<std::size_t>(index)];
    int error = 0;
    m_link.Disconnect(error);
    m_link.SetServerIPAndPort(LinkPortFrom(peer.port), peer.address);
    // The outcome arrives later in AnalyRecException: a connection leads to QueryHotMachine, a
    // failure to the next peer.
    m_link.Connect(error);
}

void CCuefolioLinkObject::DisConnect()
{
    int error = 0;
    m_link.Disconnect(error);
    m_request = 0;
    Log(QStringLiteral("DisConnect"), QStringLiteral("编单机断开连接"));
}

void CCuefolioLinkObject::QueryHotMachine(int index, void* connection)
{
    Log(QStringLiteral("QueryHotMachine"), QStringLiteral("请求主备状态"));
    // The index travels with the query and comes back in the reply, which is how
    // DealRebackMachineState knows which peer answered.
    Send(LINK_QUERY_HOT_MACHINE, EncodeHotMachinePayload({index, m_engine.IsBackup() ? 0 : 1}), connection);
}

void CCuefolioLinkObject::AnalyRecException(int type, void* connection)
{
    const QString tag = QStringLiteral("AnalyRecException");
    // Handled ahead of the IsCurrent test, because a newly accepted connection cannot be the
    // current one yet. An allowed station replaces the previous one as current.
    if (type == NETEXC_LINKER_ACCEPTED) {
        const QString address = m_link.GetLinkerAddress(connection);
        if (!Allowed(address)) {
            // Never the current connection: a station not listed may neither read nor replace the list.
            int error = 0;
            m_link.DisconnectClientLinker(connection, error);
            LOG4CPLUS_WARN(Logger(), "[link] station " << address.toStdString() << " is not in UpdateCuefolioAllow; dropped");
            Log(tag, QStringLiteral("拒绝编单机 ") + address);
            return;
        }
        SetLinker(connection);
        return;
    }
    if (!IsCurrent(connection, "CCuefolioLinkObject::AnalyRecException"))
        return;
    switch (type) {
    case NETEXC_LINKER_GONE:
    case NETEXC_RESERVED_6:
        m_engine.DealRecNotify(type == NETEXC_LINKER_GONE ? 8 : 9, connection);
        Log(tag, QStringLiteral("客户端") + (type == NETEXC_LINKER_GONE ? QStringLiteral("正常断开") : QStringLiteral("心跳断开")));
        ClearLinker(connection);
        break;
    case NETEXC_SERVER_STOPPED:
        Log(tag, QStringLiteral("服务器断开所有连接"));
        SetLinker(nullptr);
        break;
    case NETEXC_DISCONNECTED:
    case NETEXC_IMPULSE_TIMEOUT:
        // Released before the engine is notified, so that it can start a new request while
        // handling the notice.
        m_request = 0;
        Log(tag, type == NETEXC_DISCONNECTED ? QStringLiteral("服务器正常断开") : QStringLiteral("服务器心跳断开"));
        m_engine.DealRecNotify(type == NETEXC_DISCONNECTED ? 6 : 7, connection);
        break;
    case NETEXC_CONNECTED:
        QueryHotMachine(GetConnectIndex(), connection);
        break;
    case NETEXC_CONNECT_TIMEOUT:
        // A time-out is always followed by event 9, which moves on: advancing here too would skip
        // the second machine.
        Log(tag, QStringLiteral("客户端连接超时"));
        break;
    case NETEXC_CONNECT_FAILED: {
        Log(tag, QStringLiteral("客户端连接失败"));
        {
            // The index may reach the number of peers but not pass it; that value is what makes
            // RequestConnect give up. With two peers, failures move it 0, 1, 2. Setting the event
            // leaves the reconnect to the link thread instead of doing it inside the callback.
            std::lock_guard lock(m_csIndex);
            if (m_nConnectIndex < static_cast<int>(m_peers.size()))
                ++m_nConnectIndex;
        }
        m_events[kEventConnect].Set();
        break;
    }
    default:
        break;
    }
}

// ---- receiving ----------------------------------------------------------------------------------

void CCuefolioLinkObject::EndTransfer(const QString& why)
{
    // Takes m_csItems itself, so callers that hold the lock release it first. The reset also
    // clears begun: items still on their way are refused until a new LINK_LIST_BEGIN arrives.
    LOG4CPLUS_WARN(Logger(), "[link] list transfer ended: " << why.toStdString());
    Log(QStringLiteral("AnalyReceiveMsg"), QStringLiteral("播表传输中断: ") + why);
    std::lock_guard lock(m_csItems);
    m_in = Transfer{};
}

void CCuefolioLinkObject::RefuseOnBackup(void* connection, const char* what)
{
    const QString peer = PeerOf(connection);
    LOG4CPLUS_WARN(Logger(), "[link] this machine is the backup: " << what << " from " << peer.toStdString() << " refused");
    Log(QStringLiteral("AnalyMsgForPlayout"), QStringLiteral("备机拒绝播表 ") + peer);
    {
        std::lock_guard lock(m_csItems);
        m_in = Transfer{};
    }
    Send(LINK_ENGINE_NOTIFY, EncodeInt32Payload(kLinkListOnBackup), connection);
}

// A list arrives as begin, header, items and end, collected in m_in. A second begin silently
// discards an unfinished list. Begin, header and item messages return from inside the switch; an
// accepted end and the message types without a case go on to the handler for this machine's role.
void CCuefolioLinkObject::AnalyReceiveMsg(int type, const char* data, int length, void* connection)
{
    if (!IsCurrent(connection, "CCuefolioLinkObject::AnalyReceiveMsg"))
        return;
    const auto bytes = Bytes(data, length);
    const QString tag = QStringLiteral("AnalyReceiveMsg");
    std::string error;
    switch (type) {
    case LINK_LIST_BEGIN: {
        const auto date = DecodeListBeginPayload(bytes, &error);
        if (!date || !date->IsValid()) {
            EndTransfer(QStringLiteral("bad list begin: ") + QString::fromStdString(error.empty() ? "invalid date" : error));
            return;
        }
        Log(tag, QStringLiteral("开始播表"));
        std::lock_guard lock(m_csItems);
        m_in = Transfer{};
        m_in.begun = true;
        m_in.date = *date;
        return;
    }
    case LINK_LIST_HEADER:
    case LINK_LIST_ITEM: {
        auto item = DecodeItemPayload(bytes, &error);
        std::unique_lock lock(m_csItems);
        if (!m_in.begun || !item) {
            lock.unlock();
            EndTransfer(item ? QStringLiteral("item outside a list") : QStringLiteral("bad item: ") + QString::fromStdString(error));
            return;
        }
        if (type == LINK_LIST_ITEM) {
            // An oversized list stays open with its items freed, and further items are swallowed.
            // So the end message is still recognised, and the refusal is sent once rather than for
            // each surplus item.
            if (m_in.tooLong)
                return;
            if (m_in.items.size() >= kMaxLinkListItems) {
                m_in.tooLong = true;
                m_in.items = {};
                lock.unlock();
                LOG4CPLUS_WARN(Logger(), "[link] a list from " << PeerOf(connection).toStdString() << " has more than "
                                                               << kMaxLinkListItems << " items; it is dropped");
                Log(tag, QStringLiteral("播表项数超过%1，已丢弃").arg(kMaxLinkListItems));
                return;
            }
            m_in.items.push_back(std::move(*item));
            return;
        }
        if (!IsPlainFileName(item->mediapath)) {
            // The engine saves under this name: nothing that could leave its list folder.
            LOG4CPLUS_WARN(Logger(), "[link] list name \"" << item->mediapath.toStdString() << "\" is no plain file name; dropped");
            item->mediapath.clear();
        }
        m_in.header = std::move(*item);
        return;
    }
    case LINK_LIST_END: {
        const auto nextId = DecodeInt32Payload(bytes, &error);
        std::unique_lock lock(m_csItems);
        if (!m_in.begun || !nextId) {
            lock.unlock();
            EndTransfer(nextId ? QStringLiteral("end outside a list") : QStringLiteral("bad list end: ") + QString::fromStdString(error));
            return;
        }
        // Moves the list out and leaves m_in empty under the lock, so the next transfer can begin
        // while this one is checked and handed over without the lock held.
        Transfer done = std::exchange(m_in, Transfer{});
        lock.unlock();
        Log(tag, QStringLiteral("结束播表"));
        if (done.tooLong) {
            // Refused whole: the sender learns why; a station that fetched it is told itself.
            if (m_role == kRoleServer)
                Send(LINK_ENGINE_NOTIFY, EncodeInt32Payload(kLinkListTooLong), connection);
            else
                m_engine.DealRecNotify(kLinkListTooLong, nullptr);
            // This path returns before AnalyMsgForEdit, which normally ends the session on
            // LINK_LIST_END, so the station has to ask for the disconnect here.
            if (m_role == kRoleStation)
                m_events[kEventDisconnect].Set();
            return;
        }
        if (m_role == kRoleServer && m_engine.IsBackup()) {
            RefuseOnBackup(connection, "a sent list");
            return;
        }
        ReceivedList list{done.date, std::move(done.header), std::move(done.items), *nextId, PeerOf(connection)};
        LOG4CPLUS_INFO(Logger(), "[link] list of " << list.items.size() << " items from " << list.peer.toStdString());
        Log(tag, QStringLiteral("收到播表 %1 项, 来自 %2").arg(list.items.size()).arg(list.peer));
        // The connection goes along with the list so that an answer can be addressed to its sender
        // through SendEngineNotify.
        m_engine.OnListReceived(std::move(list), connection);
        break;
    }
    default:
        break;
    }
    if (m_role == kRoleStation)
        AnalyMsgForEdit(type, data, length, connection);
    else
        AnalyMsgForPlayout(type, data, length, connection);
}

void CCuefolioLinkObject::AnalyMsgForPlayout(int type, const char* data, int length, void* connection)
{
    const auto bytes = Bytes(data, length);
    std::string error;
    const QString tag = QStringLiteral("AnalyMsgForPlayout");
    switch (type) {
    case LINK_QUERY_HOT_MACHINE: {
        const auto query = DecodeHotMachinePayload(bytes, &error);
        if (!query) {
            LOG4CPLUS_WARN(Logger(), "[link] bad machine query from " << PeerOf(connection).toStdString() << ": " << error);
            return;
        }
        // The reply is built in its own buffer: the received one is never written to.
        const bool master = !m_engine.IsBackup();
        if (Send(LINK_HOT_MACHINE_REPLY, EncodeHotMachinePayload({query->addressIndex, master ? 1 : 0}), connection))
            Log(tag, master ? QStringLiteral("回复，主播") : QStringLiteral("回复，备播"));
        break;
    }
    case LINK_REBACK_MACHINE_STATE:
        if (!CheckEmptyPayload(bytes, &error)) {
            LOG4CPLUS_WARN(Logger(), "[link] bad list request from " << PeerOf(connection).toStdString() << ": " << error);
            return;
        }
        if (m_engine.IsBackup()) {
            RefuseOnBackup(connection, "a list request");
            return;
        }
        {
            // List and receiver are stored together under one lock, and the event is set only
            // afterwards; set earlier, it could make SendCurCuefolio send the previous list or
            // address the wrong station. A second request that arrives before the thread wakes
            // replaces both.
            std::lock_guard lock(m_csItems);
            m_items = m_engine.GetListData();
            m_sendTo = connection;
        }
        LOG4CPLUS_INFO(Logger(), "[link] sending the list to " << PeerOf(connection).toStdString());
        m_events[kEventSend].Set();
        break;
    default:
        break;
    }
}

void CCuefolioLinkObject::AnalyMsgForEdit(int type, const char* data, int length, void* connection)
{
    const auto bytes = Bytes(data, length);
    std::string error;
    switch (type) {
    case LINK_HOT_MACHINE_REPLY: {
        const auto reply = DecodeHotMachinePayload(bytes, &error);
        if (!reply) {
            LOG4CPLUS_WARN(Logger(), "[link] bad machine reply: " << error);
            return;
        }
        Log(QStringLiteral("AnalyMsgForEdit"), QStringLiteral("收到回复主备%1").arg(reply->notBackup));
        DealRebackMachineState(reply->addressIndex, reply->notBackup, connection);
        break;
    }
    case LINK_LIST_END:
        // The list itself was already delivered by AnalyReceiveMsg. The event lets the link thread
        // close the connection, and DisConnect then frees m_request for the next request.
        m_events[kEventDisconnect].Set();
        break;
    case LINK_ENGINE_NOTIFY: {
        const auto code = DecodeInt32Payload(bytes, &error);
        if (!code) {
            LOG4CPLUS_WARN(Logger(), "[link] bad engine notice: " << error);
            return;
        }
        m_engine.DealRecNotify(*code, nullptr);
        // A notice from the engine, whatever its code, ends the session. After a station has sent
        // its list, this is the answer that closes the connection.
        m_events[kEventDisconnect].Set();
        break;
    }
    default:
        break;
    }
}

// Decides what follows a machine's answer. A machine on air gets the pending request; if m_request
// has gone back to 0 meanwhile, nothing is sent. A backup moves the search on: with two peers, an
// answer from index 0 leads to index 1, and one from index 1 gives 2, at which RequestConnect
// gives up.
void CCuefolioLinkObject::DealRebackMachineState(int index, int master, void* connection)
{
    const QString tag = QStringLiteral("DealRebackMachineState");
    if (master) {
        Log(tag, QStringLiteral("收到回复主播"));
        m_masterIndex = index;
        if (m_request == 1) {
            Send(LINK_REBACK_MACHINE_STATE, std::string(), connection);
        } else if (m_request == 2) {
            {
                std::lock_guard lock(m_csItems);
                m_items = m_engine.GetListData();
                m_sendTo = connection;
            }
            m_events[kEventSend].Set();
        }
        return;
    }
    // The index comes from the received reply, so it is checked before the search position is
    // derived from it.
    if (index < 0 || index >= static_cast<int>(m_peers.size())) {
        Log(tag, QStringLiteral("备机,越界"));
        return;
    }
    Log(tag, QStringLiteral("连接序号 %1").arg(index + 1));
    {
        std::lock_guard lock(m_csIndex);
        m_nConnectIndex = index + 1;
    }
    m_events[kEventConnect].Set();
}

// ---- sending ------------------------------------------------------------------------------------

void CCuefolioLinkObject::SendCurCuefolio()
{
    // Runs on the link thread after m_items and m_sendTo were stored. Begin has to go first and
    // end last, because the receiver refuses items outside that pair. If the header cannot be
    // encoded, the list goes out without one.
    const QString tag = QStringLiteral("SendCurCuefolio");
    void* to = nullptr;
    {
        std::lock_guard lock(m_csItems);
        to = m_sendTo;
    }
    Send(LINK_LIST_BEGIN, EncodeListBeginPayload(m_engine.GetBaseDate()), to);
    Log(tag, QStringLiteral("开始发送"));
    std::string error;
    if (auto header = EncodeItemPayload(m_engine.GetListHeader(), &error))
        Send(LINK_LIST_HEADER, *header, to);
    std::size_t count = 0;
    {
        // The lock is held for the whole loop, so a new request cannot swap m_items halfway
        // through a list. Incoming list messages wait for the same lock until the loop ends.
        std::lock_guard lock(m_csItems);
        for (const ItemInfo& item : m_items) {
            auto payload = EncodeItemPayload(item, &error);
            // One item that cannot be encoded is left out and the rest still go, so the receiver
            // can get fewer items than m_items holds; count covers only those passed to Send.
            if (!payload) {
                LOG4CPLUS_ERROR(Logger(), "[link] item " << item.soleid << " cannot be sent: " << error);
                continue;
            }
            Send(LINK_LIST_ITEM, *payload, to);
            ++count;
        }
    }
    Send(LINK_LIST_END, EncodeInt32Payload(m_engine.GetGlobalID()), to);
    LOG4CPLUS_INFO(Logger(), "[link] sent a list of " << count << " items to " << PeerOf(to).toStdString());
    Log(tag, QStringLiteral("结束发送"));
}

bool CCuefolioLinkObject::SendEngineNotify(int code, void* connection)
{
    // The station that sent the list waits for this answer, even when another has connected since;
    // a station that has gone takes nothing (the send fails).
    return Send(LINK_ENGINE_NOTIFY, EncodeInt32Payload(code), connection);
}

// The user pointer is the object registered in the constructor; it is null once the destructor has
// removed the callbacks, hence the test.
void CCuefolioLinkObject::RecvCallback(int type, char* data, int length, void* const linker, void* user)
{
    if (auto* self = static_cast<CCuefolioLinkObject*>(user))
        self->AnalyReceiveMsg(type, data, length, linker);
}

void CCuefolioLinkObject::ExceptionCallback(int type, void* const handle, void* user)
{
    if (auto* self = static_cast<CCuefolioLinkObject*>(user))
        self->AnalyRecException(type, handle);
}

}  // namespace playout
