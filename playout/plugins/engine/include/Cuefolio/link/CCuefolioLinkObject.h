#pragma once
// CCuefolioLinkObject: whole playlists between the editing station (client) and the playout
// machines (servers) over one CWirelode connection. The station looks for the master among two
// configured machines, then fetches its list or sends the station's own; the master takes a sent
// list while it keeps playing.
//
// Safety: a server serves only stations on its allow-list (UpdateCuefolioAllow; loopback when not
// set) and logs every refusal and every accepted list with the peer's address. Every message is
// length-checked; a transfer's date, header and next item id are kept with its items and handed to
// the engine only at a well-formed end, so a cut or malformed transfer changes nothing. A backup
// takes part in no list transfer: it keeps nothing and answers LINK_ENGINE_NOTIFY 4.
//
// Threads: the link thread (owned; connect, disconnect and sending a list run there, never inside a
// CWirelode callback); callbacks on CWirelode's threads; RequestList and Stop on the GUI thread.
// Stopping from the GUI thread keeps its events flowing, so a box the link thread waits for closes.
#include "Corestead/playlist/ItemInfo.h"
#include "PlatformOs/Event.h"
#include "PlatformOs/OleDate.h"
#include "Wirelode/CWirelode.h"

#include <QString>
#include <QStringList>

#include <array>
#include <atomic>
#include <cstddef>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace playout {

struct LinkAddress {
    int port = 0;
    QString address;
};

inline constexpr int kDefaultUpdateCuefolioPort = 6000;
// UpdateCuefolioPort: 6000 when 0 or less.
inline int LinkPortFrom(int configured)
{
    return configured > 0 ? configured : kDefaultUpdateCuefolioPort;
}

// The playout machine's result codes in LINK_ENGINE_NOTIFY (2 the list was taken, 4 refused as it
// differs up to the item on air). Beyond the engine's 2 to 5: 10 this machine is the backup and
// takes no list, 11 the list had more items than a list may hold. The station shows each its text.
inline constexpr int kLinkListAccepted = 2;
inline constexpr int kLinkListRefused = 4;
inline constexpr int kLinkListOnBackup = 10;
inline constexpr int kLinkListTooLong = 11;
// The most items one transfer may carry; a longer list is dropped whole (a day's list holds hundreds).
inline constexpr std::size_t kMaxLinkListItems = 100'000;

// A complete list as it arrived.
struct ReceivedList {
    platform::OleDate baseDate;
    std::optional<ItemInfo> header;  // index: on-air row, totallen: position, mediapath: list name
    std::vector<ItemInfo> items;
    std::int32_t nextId = 0;
    QString peer;  // the sender's address (server side)
};

// What the link needs of the engine CQXLogicControl.
class ILinkEngine {
public:
    virtual ~ILinkEngine() = default;
    virtual bool IsBackup() = 0;
    virtual platform::OleDate GetBaseDate() = 0;  // m_baseDate under m_csBaseDate
    virtual ItemInfo GetListHeader() = 0;         // index m_nOnAirIndex, totallen m_nPlayPos, mediapath m_strListName
    virtual std::vector<ItemInfo> GetListData() = 0;
    virtual std::int32_t GetGlobalID() = 0;
    // Notify code 1 with the whole list. The engine applies it on its own thread and, on a playout
    // machine, answers with SendEngineNotify. Applying the date, name and next id belongs to the
    // engine's acceptance (result 2); the next id taken is the larger of the list's and its own.
    virtual void OnListReceived(ReceivedList list, void* connection) = 0;
    // The other notify codes: 0 no master, 2-5 the master's result, 6-9 connection ends.
    virtual void DealRecNotify(int code, void* connection) = 0;
};

// What the link needs of the host: log lines (the host's information log).
using LinkLog = std::function<void(const QString& tag, const QString& text)>;

// The allow-list setting: addresses separated by commas or blanks; not set: 127.0.0.1 and ::1;
// "*" lets everyone in. One parser for the play-control and the playlist link settings.
QStringList ParseAllowList(const QString& configured, bool present);

class CCuefolioLinkObject {
public:
    static constexpr int kRoleServer = 1;
    static constexpr int kRoleStation = 2;

    CCuefolioLinkObject(ILinkEngine& engine, LinkLog log, const wirelode::Settings& settings = {});
    ~CCuefolioLinkObject();
    CCuefolioLinkObject(const CCuefolioLinkObject&) = delete;
    CCuefolioLinkObject& operator=(const CCuefolioLinkObject&) = delete;

    // Station: role 2 and up to two peers. Playout machine: role 1 and one peer (its port; the
    // address may be empty), allowed stations; starts the server. TRUE when ready.
    int InitLink(int role, const std::vector<LinkAddress>& peers, const QStringList& allowed = {});
    int StartLinkThread();
    void StopLinkThread();

    // The view's fetch (1) or send (2); false while a request runs.
    bool RequestList(int request);
    int GetRequest() const { return m_request.load(); }
    // Playout machine: the engine's answer to a received list.
    bool SendEngineNotify(int code, void* connection);

    // For tests and the engine.
    int GetListenPort() const { return m_link.GetListenPort(); }
    void* GetCurrentConnection() const;
    int GetConnectIndex() const;
    int GetMasterIndex() const { return m_masterIndex.load(); }

    // The callbacks' bodies (public so that tests feed them directly).
    void AnalyReceiveMsg(int type, const char* data, int length, void* connection);
    void AnalyRecException(int type, void* connection);

private:
    static void RecvCallback(int type, char* data, int length, void* const linker, void* user);
    static void ExceptionCallback(int type, void* const handle, void* user);

    void LinkThread(std::stop_token stop);
    void RequestConnect();
    void DisConnect();
    void SendCurCuefolio();
    void SetLinker(void* connection);
    // The departure of `gone`: clears the current connection only while it is still that one.
    void ClearLinker(void* gone);
    bool IsCurrent(void* connection, const char* where) const;
    void QueryHotMachine(int index, void* connection);
    void AnalyMsgForPlayout(int type, const char* data, int length, void* connection);
    void AnalyMsgForEdit(int type, const char* data, int length, void* connection);
    void DealRebackMachineState(int index, int master, void* connection);
    void EndTransfer(const QString& why);
    // Every reply goes back on the connection its request came on (a station's own connection on
    // the station side): the current connection may be replaced or cleared while a request is
    // being answered, and the answer belongs to the station that asked.
    bool Send(int type, const std::string& payload, void* connection);
    void RefuseOnBackup(void* connection, const char* what);
    QString PeerOf(void* connection) const;
    void Log(const QString& tag, const QString& text) const;
    bool Allowed(const QString& address) const;

    ILinkEngine& m_engine;
    LinkLog m_log;
    std::atomic<int> m_role{kRoleStation};
    std::vector<LinkAddress> m_peers;  // set by InitLink before the thread and the link run
    QStringList m_allowed;             // likewise
    bool m_allowAll = false;
    std::atomic<int> m_masterIndex{-1};
    std::atomic<int> m_request{0};

    mutable std::mutex m_csItems;
    std::vector<ItemInfo> m_items;  // m_csItems: the list being sent
    void* m_sendTo = nullptr;       // m_csItems: the connection that asked for it
    struct Transfer {
        bool begun = false;
        platform::OleDate date;
        std::optional<ItemInfo> header;
        std::vector<ItemInfo> items;
        bool tooLong = false;  // more than kMaxLinkListItems came: the rest is dropped
    };
    Transfer m_in;  // m_csItems: the list being received

    mutable std::mutex m_csLinker;
    void* m_curLinker = nullptr;  // m_csLinker
    mutable std::mutex m_csIndex;
    int m_nConnectIndex = 0;  // m_csIndex

    std::array<platform::Event, 4> m_events;  // 0 send list, 1 connect, 2 quit, 3 disconnect
    std::atomic<bool> m_threadDone{true};
    CWirelode m_link;       // before the thread: its callbacks stop before we go
    std::jthread m_thread;  // last: stopped first
};

}  // namespace playout
