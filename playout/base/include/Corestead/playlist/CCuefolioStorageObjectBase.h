#pragma once
// The playlist store as every other module sees it: the one shared copy of the current playlist,
// and the place where each list change and play command of the master machine is mirrored to the
// backup. All operations are virtual, in a fixed order. Bool results: true for success.
//
// Threads: every operation may be called from any thread. Operations that notify the playlist
// plug-in (on the backup) do so after releasing the store's locks, so a receiver may call back into
// the store. Readers get copies of records, never pointers into the list.
#include "Corestead/playlist/ItemInfo.h"
#include "PlatformOs/FileTime.h"
#include "PlatformOs/OleDate.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// Payload of BASEFRAME_UPDATE_ITEMINFO, BASEFRAME_NEW_LIST and BASEFRAME_SAVE_LIST on the backup:
// the op code (6 insert, 7 delete, 8 update, 9 move up) and the record. For a delete or a move only
// the record's index is meaningful; for a new or saved list only its mediapath (the list path), and
// the op code keeps its previous value.
struct SyncItemRecord {
    std::int32_t op = 0;
    ItemInfo item;
};

// Payload of BASEFRAME_UPDATE_ONAIR_ITEM, BASEFRAME_PLAY, BASEFRAME_PAUSE and BASEFRAME_MARK.
struct SyncPlayMark {
    std::int32_t playId = 0;
    std::int32_t timeCode = 0;  // packed time code
};

// Payload of BASEFRAME_UPDATE_PLAY_STATUS: the arguments of SyncPlayStatus.
struct SyncPlayStatusArgs {
    std::int32_t op = 0;
    std::int32_t count = 0;
    const int* pairs = nullptr;  // count pairs {index, play state}
};

class CCuefolioStorageObjectBase {
public:
    virtual ~CCuefolioStorageObjectBase() = default;

    // Peer notices 21 to 24 from the link become BASEFRAME_PEER_STATE, _NOTIFY, _EXIT and
    // _AUTO_SHUTDOWN with the first int32 of the data; other types do nothing. `len` is in bytes.
    virtual bool NotifyPeerMessage(int type, const int* data, int len) = 0;
    // Inserts before the item with the record's index, or appends when the index is past the last
    // item's. Sets item.crc. false when neither applies.
    virtual bool InsertItem(ItemInfo& item) = 0;
    virtual bool DeleteItem(int index) = 0;
    virtual bool UpdateItem(const ItemInfo& item) = 0;
    virtual bool MoveItemUp(int index) = 0;
    virtual bool MoveItemDown(int index) = 0;
    virtual bool ClearItems() = 0;
    // Full resend of the list to the backup; master only.
    virtual bool ResetCuefolio() = 0;
    virtual bool NewList(const QString& path) = 0;
    virtual bool SaveList(const QString& path) = 0;
    virtual bool SyncPlay(int playId, int timeCode) = 0;
    virtual bool SyncPause(int playId, int timeCode) = 0;
    virtual bool SyncEmergencySwitch() = 0;
    virtual bool SyncSeek(int playId, int timeCode) = 0;
    // Play states of the whole list as `count` pairs {index, play state}.
    virtual bool SyncPlayStatus(int op, int count, const int* pairs) = 0;
    virtual int GetGlobalID() = 0;
    virtual void SetGlobalID(int id) = 0;
    // List files (".ply"): an XML document, root <Cuefolio>, one element per value.
    // True when the file starts with "<Cuefolio>" (any letter case); false for any other file, and
    // for one that cannot be opened.
    virtual bool IsCuefolioFile(const QString& path) = 0;
    // Replaces the list, its ids, version, dates and on-air/waiting ids by the file's. Every item
    // is renumbered: soleid = index = its position in the file (GetFileSoleId keeps the old ids), and
    // the next global id becomes the file's item count. False, with everything left as it was, for a
    // file that cannot be read or is not well-formed, and for an item count that is missing, zero,
    // negative or beyond any list.
    virtual bool LoadFile(const QString& path) = 0;
    // Writes the list; the old file is replaced only by a complete new one. False when the list is
    // empty (nothing written) or the file could not be written (the old one left as it was).
    virtual bool SaveFile(const QString& path) = 0;
    // Reads a list of the old binary format (1212-byte records of GBK text) into the import list.
    // `path` is in the ANSI code page (GBK). False when the file cannot be opened.
    virtual bool ImportOldFile(const char* path) = 0;
    // Writes the import list as a list file, as SaveFile does. False when the import list is empty
    // or the file could not be written.
    virtual bool SaveImportedFile(const QString& path) = 0;
    virtual int GetItemCount() = 0;
    // A copy of the first item with that index; a default record (index -1) when none has it.
    virtual ItemInfo GetItem(int index) = 0;
    virtual std::uint32_t GetListCrc() = 0;
    // A copy of the whole list.
    virtual std::vector<ItemInfo> GetItems() = 0;
    virtual bool SetInPlay(int playId, int timeCode) = 0;
    virtual bool SetWaitPlay(int id) = 0;
    virtual int GetInPlay() = 0;
    virtual int GetWaitPlay() = 0;
    // Sends a message of the engine's own (peer notices 21 to 24) to the peer.
    virtual bool SendCommand(int op, const void* data, int len) = 0;
    virtual bool SendItem(int op, const ItemInfo& item) = 0;
    virtual bool SendValue(int op, int value) = 0;
    virtual bool SendPair(int op, int a, int b) = 0;
    virtual void SetTimeStamp(int timeCode, int kind, int c, int playId) = 0;
    // The play clock shared with the peer; local time when there is none.
    virtual platform::LocalFileTime GetPlaybackTime() = 0;
    // rec[0] = play id, rec[1] = time code of the last time stamp received; unchanged without link.
    virtual void GetTimeStamp(int rec[2]) = 0;
    virtual std::int64_t GetPeerClock() = 0;
    virtual std::string GetIP() = 0;
    virtual std::string GetPort() = 0;
    virtual platform::OleDate GetBaseDate() = 0;
    virtual bool SetBaseDate(platform::OleDate date) = 0;
    // This machine's role as last published (CONSULT_RESULT_*).
    virtual int GetConsultResult() = 0;
    // Master only: asks the peer to take over the master role. Returns 0.
    virtual int SwitchHottoBackup() = 0;

    // Added after the slots above, which keep their order.
    // The soleid that the item now numbered `soleid` had in the list file last loaded (LoadFile
    // renumbers every item). A resume point kept against the running list ("BreakPoint.ini" holds
    // the soleid of the item on air, and the temporary list file the same ids) thus still finds its
    // item after the list is loaded again. False, `fileSoleId` untouched, for an item that did not
    // come from that file; the record is dropped by the next load and by ClearItems.
    virtual bool GetFileSoleId(int soleid, int& fileSoleId) = 0;
    // Called, on a thread of the store's, each time the role is published (also an unchanged one),
    // so a reader of GetConsultResult need not poll. Setting an empty hook clears it and waits for a
    // call in flight; the hook must take none of the store's locks. A store that publishes no roles
    // never calls it.
    virtual void SetConsultChangedHook(std::function<void()> hook) { (void)hook; }
};
