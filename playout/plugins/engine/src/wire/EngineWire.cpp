/*
 * Joins the engine to its two partners. EditEngineBridge passes the controller's calls to the
 * engine and the engine's notices back to the controller; while either pointer is null, calls in
 * that direction do nothing or return a fixed value. EngineLinkBridge serves the playlist link
 * with the engine's data and holds received lists in two slots. OnListReceived fills the waiting
 * slot and wakes the engine's worker, GetReceivedItems moves the list to the applying slot,
 * ApplyReceivedHeader takes its header data from there, and SendEngineNotify empties the slot and
 * answers the sender.
 */
#include "Cuefolio/wire/EngineWire.h"

#include "Cuefolio/edit/CFaceObj.h"
#include "Cuefolio/engine/CQXLogicControl.h"

#include <log4cplus/logger.h>
#include <log4cplus/loggingmacros.h>

#include <algorithm>
#include <utility>

namespace playout {

namespace {

log4cplus::Logger Logger()
{
    return log4cplus::Logger::getInstance("playout.cuefolio.wire");
}

}  // namespace

// ---- the controller's engine --------------------------------------------------------------------------------

void EditEngineBridge::InitHandle(CFaceObj* owner)
{
    // The controller is stored before the engine learns of this bridge, so a notice sent during
    // registration already finds it. It is stored even when there is no engine yet.
    m_face.store(owner);
    CQXLogicControl* e = m_engine.load();
    if (e == nullptr)
        return;
    e->InitHandle(this);
}

int EditEngineBridge::GetConsultState() const
{
    // The pointer is loaded once into a local, here and in the methods below, so the null check
    // and the call use the same value even if the member changes in between.
    CQXLogicControl* e = m_engine.load();
    if (e == nullptr)
        return 0;
    return e->m_nConsultState.load();
}
int EditEngineBridge::GetOnAirIndex() const
{
    CQXLogicControl* e = m_engine.load();
    // Without an engine the index is -1, since 0 is a real row.
    if (e == nullptr)
        return -1;
    return e->m_nOnAirIndex.load();
}
int EditEngineBridge::GetWaitIndex() const
{
    CQXLogicControl* e = m_engine.load();
    if (e == nullptr)
        return -1;
    return e->m_nWaitIndex.load();
}
int EditEngineBridge::GetResumeIndex()
{
    CQXLogicControl* e = m_engine.load();
    if (e == nullptr)
        return -1;
    return e->GetResumeIndex();
}
int EditEngineBridge::GetResumeSoleId() const
{
    CQXLogicControl* e = m_engine.load();
    if (e == nullptr)
        return -1;
    return e->m_nResumeSoleId.load();
}
bool EditEngineBridge::IsBaseDateSet() const
{
    CQXLogicControl* e = m_engine.load();
    if (e == nullptr)
        return false;
    return e->m_bBaseDateSet.load() != 0;
}
void EditEngineBridge::ClearBaseDateSet()
{
    CQXLogicControl* e = m_engine.load();
    if (e == nullptr)
        return;
    e->m_bBaseDateSet = 0;
}

int EditEngineBridge::FindRowBySoleId(int soleid)
{
    // The row is the position in the engine's flat list (flat items, then every group's items),
    // which is what the controller's rows mirror.
    std::vector<ItemInfo> list;
    CQXLogicControl* e = m_engine.load();
    if (e == nullptr)
        return -1;
    e->GetListData(list);
    // The first match wins: with soleids 7, 9, 12, asking for 9 gives row 1. The search runs on a
    // copy, so the row holds only until the list changes.
    const auto it = std::find_if(list.begin(), list.end(), [soleid](const ItemInfo& i) { return i.soleid == soleid; });
    return it == list.end() ? -1 : static_cast<int>(it - list.begin());
}

int EditEngineBridge::InSertData(int row, const std::vector<ItemInfo>& items)
{
    CQXLogicControl* e = m_engine.load();
    if (e == nullptr)
        return 0;
    std::vector<ItemInfo> copy = items;  // the engine renumbers and stamps what it inserts
    // The new numbers stay in the copy; the caller's items keep their old ones.
    return e->InSertData(row, copy);
}

int EditEngineBridge::MoveData(int row, int up)
{
    CQXLogicControl* e = m_engine.load();
    if (e == nullptr)
        return 0;
    return e->MoveData(row, up);
}
int EditEngineBridge::DeleteData(int row)
{
    CQXLogicControl* e = m_engine.load();
    if (e == nullptr)
        return 0;
    return e->DeleteData(row);
}

int EditEngineBridge::UpdateData(int row, const ItemInfo& item, int regroup, int caption, int newPlayState)
{
    CQXLogicControl* e = m_engine.load();
    if (e == nullptr)
        return 0;
    return e->UpdateData(UpdateDataArgs{row, item, regroup != 0, caption != 0, newPlayState != 0});
}

int EditEngineBridge::UpdateSelectData(const ItemInfo& item, const std::vector<int>& rows, int withCaption)
{
    CQXLogicControl* e = m_engine.load();
    if (e == nullptr)
        return 0;
    return e->UpdateSelectData(UpdateSelectArgs{item, rows, withCaption != 0});
}

int EditEngineBridge::MamualPlayPrograme(int row)
{
    CQXLogicControl* e = m_engine.load();
    if (e == nullptr)
        return 0;
    return e->MamualPlayPrograme(row);
}

int EditEngineBridge::LoadCuefolio(const QString& path, int flag, int resume)
{
    CQXLogicControl* e = m_engine.load();
    if (e == nullptr)
        return 0;
    return e->LoadCuefolio(path, flag, resume);
}

int EditEngineBridge::CheckAllFileExist()
{
    CQXLogicControl* e = m_engine.load();
    // Without an engine this answers 1, unlike the other int calls of this bridge, which answer 0
    // or -1.
    if (e == nullptr)
        return 1;
    return e->CheckAllFileExist();
}

void EditEngineBridge::GetTimingGapText(int row)
{
    CQXLogicControl* e = m_engine.load();
    if (e == nullptr)
        return;
    QString unused;  // the engine puts it into the host's second status text itself
    e->GetTimingGapText(unused, row);
}

int EditEngineBridge::FindBestPositionProgramPlay()
{
    CQXLogicControl* e = m_engine.load();
    if (e == nullptr)
        return 0;
    return e->FindBestPositionProgramPlay();
}

platform::OleDate EditEngineBridge::GetStartDate()
{
    platform::OleDate date{0.0};
    if (CQXLogicControl* e = m_engine.load())
        e->GetStartDate(&date);
    return date;
}

int EditEngineBridge::SetStartDate(const platform::OleDate& date, int recompute)
{
    CQXLogicControl* e = m_engine.load();
    if (e == nullptr)
        return 0;
    e->SetStartDate(date, recompute);
    // The 1 says only that an engine was there to take the call, as it does in the two play calls
    // below.
    return 1;
}

void EditEngineBridge::RectifyStartDate(int recompute)
{
    CQXLogicControl* e = m_engine.load();
    if (e == nullptr)
        return;
    e->RectifyStartDate(recompute);
}
int EditEngineBridge::CheckCountDown(int compute, int start)
{
    CQXLogicControl* e = m_engine.load();
    if (e == nullptr)
        return 0;
    return e->CheckCountDown(compute, start);
}

int EditEngineBridge::PlayEmergencyCuefolio(const QString& path)
{
    CQXLogicControl* e = m_engine.load();
    if (e == nullptr)
        return 0;
    e->PlayEmergencyCuefolio(path);
    return 1;
}

int EditEngineBridge::PlayNormalCuefolio()
{
    CQXLogicControl* e = m_engine.load();
    if (e == nullptr)
        return 0;
    e->PlayNormalCuefolio();
    return 1;
}

void EditEngineBridge::StopCuefolio()
{
    CQXLogicControl* e = m_engine.load();
    if (e == nullptr)
        return;
    e->StopCuefolio();
}

void EditEngineBridge::LogicUnload()
{
    if (CQXLogicControl* e = m_engine.load())
        e->LogicUnload();
}
int EditEngineBridge::SaveCuefolio(const QString& path)
{
    CQXLogicControl* e = m_engine.load();
    if (e == nullptr)
        return 0;
    return e->SaveCuefolio(path);
}
void EditEngineBridge::NewCuefolioMsg()
{
    CQXLogicControl* e = m_engine.load();
    if (e == nullptr)
        return;
    e->NewCuefolioMsg();
}

bool EditEngineBridge::GetLoop()
{
    CQXLogicControl* e = m_engine.load();
    if (e == nullptr)
        return false;
    return e->m_bLoop.load() != 0;
}

void EditEngineBridge::SetLoopAndRefresh(bool loop)
{
    // Unlike the engine's SetLoopPlay this refreshes also when the flag did not change: the watcher
    // calls it after the operator confirmed the play options, and the waiting item follows them.
    CQXLogicControl* e = m_engine.load();
    if (e == nullptr)
        return;
    // The flag and the list change are handled under one hold of the list lock, so code that takes
    // this lock never sees the new flag before the change was dealt with.
    std::lock_guard lock(e->m_csList);
    e->m_bLoop = loop ? 1 : 0;
    e->DealListChange({kListChanged, 0, true, true, QString(), 0, false});
}

bool EditEngineBridge::GetReturnedByCounter()
{
    CQXLogicControl* e = m_engine.load();
    if (e == nullptr)
        return false;
    return e->m_bReturnedByCounter.load() != 0;
}
void EditEngineBridge::SetReturnedByCounter(bool value)
{
    CQXLogicControl* e = m_engine.load();
    if (e == nullptr)
        return;
    // Only stores the flag; unlike the loop setter it announces no list change.
    e->m_bReturnedByCounter = value ? 1 : 0;
}
bool EditEngineBridge::GetBestRecoveryPoint()
{
    CQXLogicControl* e = m_engine.load();
    if (e == nullptr)
        return false;
    return e->m_bBestRecoveryPoint.load() != 0;
}
void EditEngineBridge::SetBestRecoveryPoint(bool value)
{
    CQXLogicControl* e = m_engine.load();
    if (e == nullptr)
        return;
    e->m_bBestRecoveryPoint = value ? 1 : 0;
}

void EditEngineBridge::QueueLoadList(const QString& path, int flag)
{
    if (CFaceObj* face = m_face.load())
        face->QueueLoadList(path, flag);
}

void EditEngineBridge::SynLogicData(int code, const std::vector<ItemInfo>& items, int row, const QString& path,
                                    int count)
{
    // The change carries a pointer to the caller's vector, not a copy, so it is good only as long
    // as that vector lives. Without a controller the notice is dropped.
    if (CFaceObj* face = m_face.load())
        face->SynLogicData(ListChange{code, &items, row, path, count});
}

void EditEngineBridge::SetPendingCommand(int code)
{
    CFaceObj* face = m_face.load();
    if (face == nullptr)
        return;
    // The engine says 51 when it starts applying a received list and -1 when it is done; the
    // controller counts brackets, so each begin gets exactly one end.
    if (code == 51) {
        // exchange returns the old flag, so only a real change gets through: 51, 51, -1 makes one
        // begin and one end, and a lone -1 makes none.
        if (!m_linkApplying.exchange(true))
            face->BeginLinkApply();
    } else if (code == -1) {
        if (m_linkApplying.exchange(false))
            face->EndLinkApply();
    }
}

// ---- the playlist link ----------------------------------------------------------------------------------------

EngineLinkBridge::EngineLinkBridge(CQXLogicControl& engine, LinkLog log, std::function<QStringList()> allowed,
                                   const wirelode::Settings& settings)
    : m_engine(engine), m_allowed(std::move(allowed)), m_link(*this, std::move(log), settings)
{
}

EngineLinkBridge::~EngineLinkBridge()
{
    // The link calls back into this bridge, so its thread is stopped while the members those calls
    // use still exist.
    m_link.StopLinkThread();
}

bool EngineLinkBridge::IsBackup() { return m_engine.IsBackup(); }

platform::OleDate EngineLinkBridge::GetBaseDate()
{
    std::lock_guard lock(m_engine.m_csBaseDate);
    return m_engine.m_baseDate;
}

ItemInfo EngineLinkBridge::GetListHeader()
{
    // An ItemInfo is borrowed as the header: index carries the on-air row, totallen the play
    // position and mediapath the list name. The locks are taken one after the other, never nested,
    // so the three values can stem from slightly different moments.
    ItemInfo header;
    header.index = m_engine.m_nOnAirIndex.load();
    {
        std::lock_guard lock(m_engine.m_csOnAir);
        header.totallen = static_cast<decltype(header.totallen)>(m_engine.m_nPlayPos);
    }
    {
        std::lock_guard lock(m_engine.m_csList);  // the name changes with the list
        header.mediapath = m_engine.m_strListName;
    }
    return header;
}

std::vector<ItemInfo> EngineLinkBridge::GetListData()
{
    std::vector<ItemInfo> list;
    m_engine.GetListData(list);
    return list;
}

std::int32_t EngineLinkBridge::GetGlobalID() { return m_engine.GetGlobalID(); }

void EngineLinkBridge::OnListReceived(ReceivedList list, void* connection)
{
    {
        std::lock_guard lock(m_csReceived);
        // There is one waiting slot and the newest list wins; the one it replaces is never applied
        // or answered.
        if (m_waiting)
            LOG4CPLUS_WARN(Logger(), "[link] a list from " << m_waiting->list.peer.toStdString()
                                                           << " was replaced by a newer one before it was applied");
        m_waiting = Pending{std::move(list), connection};
    }
    // Set after the lock is released, so the woken worker does not run straight into m_csReceived.
    if (m_engine.m_linkNotifyWorker)
        m_engine.m_linkNotifyWorker->Set();
}

void EngineLinkBridge::DealRecNotify(int code, void* /*connection*/)
{
    if (code == 1) {  // a whole list comes through OnListReceived
        if (m_engine.m_linkNotifyWorker)
            m_engine.m_linkNotifyWorker->Set();
        return;
    }
    CQXLogicControl::DealRecNotify(code, 0);
}

bool EngineLinkBridge::InitLink(int role, const std::vector<LinkPeer>& peers)
{
    std::vector<LinkAddress> addresses;
    addresses.reserve(peers.size());
    for (const LinkPeer& peer : peers)
        addresses.push_back(LinkAddress{peer.port, QString::fromStdString(peer.address)});
    // The allowed list is asked for only in the server role; in another role, or without the hook,
    // the link gets an empty one.
    const QStringList allowed =
        role == CCuefolioLinkObject::kRoleServer && m_allowed ? m_allowed() : QStringList();
    // Kept for SendEngineNotify, and stored before the link is set up with the same role.
    m_role = role;
    return m_link.InitLink(role, addresses, allowed) != 0;
}

bool EngineLinkBridge::StartLinkThread() { return m_link.StartLinkThread() != 0; }
void EngineLinkBridge::StopLinkThread() { m_link.StopLinkThread(); }

std::vector<ItemInfo> EngineLinkBridge::GetReceivedItems()
{
    std::lock_guard lock(m_csReceived);
    m_applying = std::move(m_waiting);
    // A moved-from optional still holds a value, so without the reset the next list would be
    // reported as replacing one that was already taken.
    m_waiting.reset();
    // The items are copied, because the applying slot must keep the list for the header and the
    // answer. An empty result can mean no list or a list without items.
    return m_applying ? m_applying->list.items : std::vector<ItemInfo>{};
}

bool EngineLinkBridge::SendEngineNotify(int result)
{
    std::optional<Pending> taken;
    {
        std::lock_guard lock(m_csReceived);
        // Taking the list out of the slot allows one answer per list; a second call finds nothing
        // and returns false. The answer itself is sent after the lock is released.
        taken = std::move(m_applying);
        m_applying.reset();
    }
    if (!taken)
        return false;
    // Outside the server role no answer goes out, and true means only that a list was being
    // applied.
    if (m_role.load() != CCuefolioLinkObject::kRoleServer)
        return true;
    return m_link.SendEngineNotify(result, taken->connection);
}

void EngineLinkBridge::ApplyReceivedHeader()
{
    std::optional<ItemInfo> header;
    platform::OleDate baseDate;
    std::int32_t nextId = 0;
    std::size_t count = 0;
    QString peer;
    {
        std::lock_guard lock(m_csReceived);
        // The flag is set in the same step that tests it, so a list's header is applied once
        // however often this is called. What is needed is copied here, and the engine's locks are
        // taken only after this one is released.
        if (!m_applying || std::exchange(m_applying->headerApplied, true))
            return;
        header = m_applying->list.header;
        baseDate = m_applying->list.baseDate;
        nextId = m_applying->list.nextId;
        count = m_applying->list.items.size();
        peer = m_applying->list.peer;
    }
    if (header) {
        std::lock_guard lock(m_engine.m_csList);
        m_engine.SetListHeader(&*header);
    }
    if (baseDate.IsValid())
        m_engine.SetStartDate(baseDate, 0);  // the list's replacement, right after, recomputes the times
    {
        // The larger of the two: ids the station handed out and ids this machine handed out since
        // must both stay unused.
        std::lock_guard lock(m_engine.m_csGlobalId);
        // With 120 from the station and 135 reached here, the counter stays at 135; with 150 from
        // the station it moves up to 150.
        m_engine.SetGlobalID(std::max<int>(nextId, m_engine.GetGlobalID()));
    }
    LOG4CPLUS_INFO(Logger(), "[link] list from " << peer.toStdString() << " applied: " << count
                                                 << " items, next id " << m_engine.GetGlobalID());
}

}  // namespace playout
