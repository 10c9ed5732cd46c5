/*
 * Keeps an in-memory item list and a handful of plain values, and writes a text line with the
 * arguments for the calls that change or command something, so a test can read back what was asked
 * for and in which order. Test code sets up state through setters that leave no journal line,
 * while the code under test uses the journalled calls. Journal, list and values share one lock,
 * which the public methods take before they use the unlocked helpers Record and Renumber. The
 * consult hook has a lock of its own, because it runs outside the main one.
 */
#include "CuefolioTesting/RecordingStore.h"

#include <algorithm>
#include <cstring>

namespace engine_test {

QStringList RecordingStore::Journal() const
{
    std::lock_guard lock(m_lock);
    return m_journal;
}

void RecordingStore::ClearJournal()
{
    std::lock_guard lock(m_lock);
    m_journal.clear();
}

// Matches from the start of the line, so the prefix "SyncPlay" also brings in the
// "SyncPlayStatus(" lines. Put the opening bracket into the prefix to get one call's lines alone.
QStringList RecordingStore::JournalOf(const QString& prefix) const
{
    std::lock_guard lock(m_lock);
    QStringList out;
    for (const QString& line : m_journal)
        if (line.startsWith(prefix))
            out << line;
    return out;
}

// Replaces the list without a journal line. Indexes are rewritten before the fingerprints are
// computed, so each fingerprint is taken from an item that already carries its final position.
void RecordingStore::SetItems(std::vector<ItemInfo> items)
{
    std::lock_guard lock(m_lock);
    m_items = std::move(items);
    Renumber();
    for (ItemInfo& item : m_items)
        item.crc = playout::ComputeItemFingerprint(item);
}

// The value is stored and m_lock released before the hook runs, so whatever the hook wakes can
// read the new value through GetConsultResult at once.
void RecordingStore::SetConsultResult(int result)
{
    {
        std::lock_guard lock(m_lock);
        m_consult = result;
    }
    // Held while the hook runs: another thread replacing the hook waits for a running one to
    // return, so what the old hook captured can be dropped after SetConsultChangedHook is back. An
    // empty function switches the hook off.
    std::lock_guard hook(m_hookLock);
    if (m_consultChanged)
        m_consultChanged();
}

void RecordingStore::SetConsultChangedHook(std::function<void()> hook)
{
    std::lock_guard lock(m_hookLock);
    m_consultChanged = std::move(hook);
}

// Sets the pair that GetTimeStamp hands out, with no journal line. The overload with four
// arguments does the reverse: it is journalled and leaves this pair as it was.
void RecordingStore::SetTimeStamp(int playId, int timeCode)
{
    std::lock_guard lock(m_lock);
    m_stamp[0] = playId;
    m_stamp[1] = timeCode;
}

void RecordingStore::SetBaseDateValue(platform::OleDate date)
{
    std::lock_guard lock(m_lock);
    m_baseDate = date;
}

// SaveFile returns this value; SaveList does not look at it.
void RecordingStore::SetSaveResult(bool ok)
{
    std::lock_guard lock(m_lock);
    m_saveResult = ok;
}

// Counts SaveFile calls, including those that were answered with false.
int RecordingStore::SavedCount() const
{
    std::lock_guard lock(m_lock);
    return m_saved;
}

// Takes no lock: the caller must already hold m_lock.
void RecordingStore::Record(const QString& line)
{
    m_journal << line;
}

// Needs m_lock held by the caller, and must follow each change of order in m_items so that index
// equals the position again. The crc of an item is left as it is.
void RecordingStore::Renumber()
{
    // Indexes only: a fingerprint per item per call would make every edit of a long list quadratic.
    for (std::size_t i = 0; i < m_items.size(); ++i)
        m_items[i].index = static_cast<int>(i);
}

bool RecordingStore::NotifyPeerMessage(int type, const int*, int)
{
    std::lock_guard lock(m_lock);
    Record(QStringLiteral("NotifyPeerMessage(%1)").arg(type));
    return true;
}

// The item goes in front of the row at item.index; a negative index or one past the end appends.
// With three items, 1 stays 1, while -1 and 7 both become 3. The caller's item receives the crc
// but keeps the index it came with; the stored copy gets its real position from Renumber.
bool RecordingStore::InsertItem(ItemInfo& item)
{
    std::lock_guard lock(m_lock);
    Record(QStringLiteral("InsertItem(%1,%2)").arg(item.index).arg(item.soleid));
    const std::size_t at = item.index < 0 ? m_items.size() : std::min<std::size_t>(item.index, m_items.size());
    item.crc = playout::ComputeItemFingerprint(item);
    m_items.insert(m_items.begin() + static_cast<std::ptrdiff_t>(at), item);
    Renumber();
    return true;
}

// Journalled before the range check, so a refused call shows up in the journal as well.
bool RecordingStore::DeleteItem(int index)
{
    std::lock_guard lock(m_lock);
    Record(QStringLiteral("DeleteItem(%1)").arg(index));
    if (index < 0 || index >= static_cast<int>(m_items.size()))
        return false;
    m_items.erase(m_items.begin() + index);
    Renumber();
    return true;
}

// Overwrites the whole row. No Renumber is needed, since the item's own index names the slot it is
// stored in. The crc goes into the stored copy because the caller's item is const.
bool RecordingStore::UpdateItem(const ItemInfo& item)
{
    std::lock_guard lock(m_lock);
    Record(QStringLiteral("UpdateItem(%1)").arg(item.index));
    if (item.index < 0 || item.index >= static_cast<int>(m_items.size()))
        return false;
    m_items[static_cast<std::size_t>(item.index)] = item;
    m_items[static_cast<std::size_t>(item.index)].crc = playout::ComputeItemFingerprint(item);
    return true;
}

// Row 0 has nothing above it and is refused. For index 2, rows 1 and 2 change places; their index
// fields travel with them, which is why Renumber follows.
bool RecordingStore::MoveItemUp(int index)
{
    std::lock_guard lock(m_lock);
    Record(QStringLiteral("MoveItemUp(%1)").arg(index));
    if (index <= 0 || index >= static_cast<int>(m_items.size()))
        return false;
    std::swap(m_items[static_cast<std::size_t>(index)], m_items[static_cast<std::size_t>(index - 1)]);
    Renumber();
    return true;
}

bool RecordingStore::MoveItemDown(int index)
{
    std::lock_guard lock(m_lock);
    Record(QStringLiteral("MoveItemDown(%1)").arg(index));
    return false;
}

bool RecordingStore::ClearItems()
{
    std::lock_guard lock(m_lock);
    Record(QStringLiteral("ClearItems()"));
    m_items.clear();
    return true;
}

// Leaves a journal line and nothing else: the items stay, unlike with ClearItems.
bool RecordingStore::ResetCuefolio()
{
    std::lock_guard lock(m_lock);
    Record(QStringLiteral("ResetCuefolio()"));
    return true;
}

bool RecordingStore::NewList(const QString& path)
{
    std::lock_guard lock(m_lock);
    Record(QStringLiteral("NewList(%1)").arg(path));
    return true;
}

bool RecordingStore::SaveList(const QString& path)
{
    std::lock_guard lock(m_lock);
    Record(QStringLiteral("SaveList(%1)").arg(path));
    return true;
}

bool RecordingStore::SyncPlay(int playId, int timeCode)
{
    std::lock_guard lock(m_lock);
    Record(QStringLiteral("SyncPlay(%1,%2)").arg(playId).arg(timeCode));
    return true;
}

bool RecordingStore::SyncPause(int playId, int timeCode)
{
    std::lock_guard lock(m_lock);
    Record(QStringLiteral("SyncPause(%1,%2)").arg(playId).arg(timeCode));
    return true;
}

bool RecordingStore::SyncEmergencySwitch()
{
    std::lock_guard lock(m_lock);
    Record(QStringLiteral("SyncEmergencySwitch()"));
    return true;
}

bool RecordingStore::SyncSeek(int playId, int timeCode)
{
    std::lock_guard lock(m_lock);
    Record(QStringLiteral("SyncSeek(%1,%2)").arg(playId).arg(timeCode));
    return true;
}

bool RecordingStore::SyncPlayStatus(int op, int count, const int*)
{
    std::lock_guard lock(m_lock);
    Record(QStringLiteral("SyncPlayStatus(%1,%2)").arg(op).arg(count));
    return true;
}

int RecordingStore::GetGlobalID()
{
    std::lock_guard lock(m_lock);
    return m_globalId;
}

void RecordingStore::SetGlobalID(int id)
{
    std::lock_guard lock(m_lock);
    Record(QStringLiteral("SetGlobalID(%1)").arg(id));
    m_globalId = id;
}

bool RecordingStore::IsCuefolioFile(const QString&)
{
    return true;
}

// Reads no file and keeps the current items; a test that wants rows after a load provides them
// with SetItems.
bool RecordingStore::LoadFile(const QString& path)
{
    std::lock_guard lock(m_lock);
    Record(QStringLiteral("LoadFile(%1)").arg(path));
    return true;
}

bool RecordingStore::SaveFile(const QString& path)
{
    std::lock_guard lock(m_lock);
    Record(QStringLiteral("SaveFile(%1)").arg(path));
    ++m_saved;
    return m_saveResult;
}

bool RecordingStore::ImportOldFile(const char*)
{
    return false;
}

bool RecordingStore::SaveImportedFile(const QString&)
{
    return false;
}

int RecordingStore::GetItemCount()
{
    std::lock_guard lock(m_lock);
    return static_cast<int>(m_items.size());
}

// Returns a copy, or a default ItemInfo when the index is out of range, so a caller cannot tell a
// missing row from a default one by the call alone.
ItemInfo RecordingStore::GetItem(int index)
{
    std::lock_guard lock(m_lock);
    if (index < 0 || index >= static_cast<int>(m_items.size()))
        return ItemInfo{};
    return m_items[static_cast<std::size_t>(index)];
}

std::uint32_t RecordingStore::GetListCrc()
{
    std::lock_guard lock(m_lock);
    return playout::ComputeListFingerprint(m_items);
}

// A copy, so the caller can walk the rows after the lock is gone while other threads go on
// editing.
std::vector<ItemInfo> RecordingStore::GetItems()
{
    std::lock_guard lock(m_lock);
    return m_items;
}

bool RecordingStore::SetInPlay(int playId, int timeCode)
{
    std::lock_guard lock(m_lock);
    Record(QStringLiteral("SetInPlay(%1,%2)").arg(playId).arg(timeCode));
    m_inPlay = playId;
    return true;
}

bool RecordingStore::SetWaitPlay(int id)
{
    std::lock_guard lock(m_lock);
    Record(QStringLiteral("SetWaitPlay(%1)").arg(id));
    m_waitPlay = id;
    return true;
}

int RecordingStore::GetInPlay()
{
    std::lock_guard lock(m_lock);
    return m_inPlay;
}

int RecordingStore::GetWaitPlay()
{
    std::lock_guard lock(m_lock);
    return m_waitPlay;
}

// The first four bytes are journalled as an int: op 5 with a pointer to the value 7 and len 4
// gives "SendCommand(5,7)". Null data or fewer than four bytes give 0, and bytes after the fourth
// are ignored. The copy through memcpy works for data of any alignment.
bool RecordingStore::SendCommand(int op, const void* data, int len)
{
    std::lock_guard lock(m_lock);
    int value = 0;
    if (data != nullptr && len >= 4)
        std::memcpy(&value, data, 4);
    Record(QStringLiteral("SendCommand(%1,%2)").arg(op).arg(value));
    return true;
}

bool RecordingStore::SendItem(int op, const ItemInfo& item)
{
    std::lock_guard lock(m_lock);
    Record(QStringLiteral("SendItem(%1,%2)").arg(op).arg(item.index));
    return true;
}

bool RecordingStore::SendValue(int op, int value)
{
    std::lock_guard lock(m_lock);
    Record(QStringLiteral("SendValue(%1,%2)").arg(op).arg(value));
    return true;
}

bool RecordingStore::SendPair(int op, int a, int b)
{
    std::lock_guard lock(m_lock);
    Record(QStringLiteral("SendPair(%1,%2,%3)").arg(op).arg(a).arg(b));
    return true;
}

void RecordingStore::SetTimeStamp(int timeCode, int kind, int c, int playId)
{
    std::lock_guard lock(m_lock);
    Record(QStringLiteral("SetTimeStamp(%1,%2,%3,%4)").arg(timeCode).arg(kind).arg(c).arg(playId));
}

platform::LocalFileTime RecordingStore::GetPlaybackTime()
{
    return m_clock.NowLocal();
}

// Both numbers are read under one lock, so they come from the same SetTimeStamp call.
void RecordingStore::GetTimeStamp(int rec[2])
{
    std::lock_guard lock(m_lock);
    rec[0] = m_stamp[0];
    rec[1] = m_stamp[1];
}

std::int64_t RecordingStore::GetPeerClock()
{
    return 0;
}

std::string RecordingStore::GetIP()
{
    return "127.0.0.1";
}

std::string RecordingStore::GetPort()
{
    return "1";
}

platform::OleDate RecordingStore::GetBaseDate()
{
    std::lock_guard lock(m_lock);
    return m_baseDate;
}

// The journalled counterpart of SetBaseDateValue. The parts are written without padding, so 1
// April 2026 reads "SetBaseDate(2026-4-1)".
bool RecordingStore::SetBaseDate(platform::OleDate date)
{
    std::lock_guard lock(m_lock);
    Record(QStringLiteral("SetBaseDate(%1-%2-%3)").arg(date.GetYear()).arg(date.GetMonth()).arg(date.GetDay()));
    m_baseDate = date;
    return true;
}

int RecordingStore::GetConsultResult()
{
    std::lock_guard lock(m_lock);
    return m_consult;
}

int RecordingStore::SwitchHottoBackup()
{
    return 0;
}

bool RecordingStore::GetFileSoleId(int, int&)
{
    return false;
}

}  // namespace engine_test
