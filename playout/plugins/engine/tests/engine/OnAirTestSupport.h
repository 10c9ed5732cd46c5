/*
 * The engine under test calls into these doubles through its host, storage, owner and pacer
 * interfaces, and each double appends what it was told to a list behind its own mutex. A test
 * reads those lists through accessors that return copies, so it can inspect them while another
 * thread is still writing. Results the engine needs back come from constants or from public fields
 * and callbacks the test sets beforehand. The fixture publishes the host and an availability check
 * outside itself before building the engine, and takes them down in reverse dependency order.
 */
#pragma once
// What the tests of the engine's on-air road, commands, files and roles stand on: a host frame that
// records what the engine tells the other plug-ins and its log lines and answers message boxes as
// scripted, over a recording card library; a list store that records every call; a pacer that
// records pauses without sleeping; and a fixture that wires them to one engine (its workers are
// not started, so their events can be read as the engine left them).
#include "Cuefolio/engine/CQXLogicControl.h"
#include "Cuefolio/engine/EnginePacer.h"
#include "Cuefolio/helpers/ListHelpers.h"

#include "Corestead/frame/CDCBaseOutFrame.h"
#include "CoresteadTest/RecordingCardLibrary.h"
#include "PlatformOs/Clock.h"
#include "PlatformOs/FileTime.h"

#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace onair_test {

// 2026-12-17 00:00 local, in 100 ns units since 1601 (days 1601-01-01 .. 2026-12-17: 155 578).
inline constexpr std::int64_t kTestDay = 155'578LL * 86'400LL * 10'000'000LL;

// A recorded SendMsg call; lParam is dropped, so a test cannot check it.
struct SentMessage {
    QString target;
    short id = 0;
    long wParam = 0;
};

class RecordingEngineHost : public CDCBaseOutFrame {
public:
    using CDCBaseOutFrame::CDCBaseOutFrame;
    // Tag and text are joined as "tag|text", which lets HasLine match on the tag, the text or both
    // across the bar. The line number argument is not kept.
    int LogWriteInfoW(std::uint32_t /*number*/, const QString& tag, const QString& text) override
    {
        std::lock_guard lock(m_lock);
        m_lines << tag + QLatin1Char('|') + text;
        return 0;
    }
    short SendMsg(const QString& target, short id, long wParam, long /*lParam*/) override
    {
        std::lock_guard lock(m_lock);
        m_sent.push_back({target, id, wParam});
        return 1;
    }
    // The box is recorded as "type|text", with the type in decimal, before the answer is worked
    // out, so a callback can already see its own box in Boxes().
    long OnMessageBox(const QString& /*caption*/, const QString& text, unsigned int type) override
    {
        // The callback is copied out under the lock and run after the lock is released. An answer
        // that calls Lines(), SetAnswer() or another locking method of this host would otherwise
        // deadlock, as std::mutex is not recursive.
        std::function<long()> answer;
        {
            std::lock_guard lock(m_lock);
            m_boxes << QStringLiteral("%1|%2").arg(type).arg(text);
            answer = m_answer;
        }
        // Without a scripted answer each box returns 1.
        return answer ? answer() : 1;
    }
    bool ShutDown() override
    {
        ++m_shutDowns;
        return true;
    }
    void WriteTheNotifyinfo(const QString& text) override
    {
        std::lock_guard lock(m_lock);
        m_notices << text;
    }
    void SetAnswer(std::function<long()> answer)
    {
        std::lock_guard lock(m_lock);
        m_answer = std::move(answer);
    }
    QStringList Lines()
    {
        std::lock_guard lock(m_lock);
        return m_lines;
    }
    // Searches the copy that Lines() returns. It must not take m_lock itself, since Lines() does.
    bool HasLine(const QString& part)
    {
        for (const QString& line : Lines())
            if (line.contains(part))
                return true;
        return false;
    }
    // An empty target selects the messages to every plug-in; otherwise the target must match
    // exactly. Ids come back in sending order, repeats included.
    std::vector<short> SentIds(const QString& target = QString())
    {
        std::lock_guard lock(m_lock);
        std::vector<short> ids;
        for (const SentMessage& m : m_sent)
            if (target.isEmpty() || m.target == target)
                ids.push_back(m.id);
        return ids;
    }
    // Filters by message id alone, so the values sent to different targets under one id appear
    // together in sending order.
    std::vector<long> SentParams(short id)
    {
        std::lock_guard lock(m_lock);
        std::vector<long> out;
        for (const SentMessage& m : m_sent)
            if (m.id == id)
                out.push_back(m.wParam);
        return out;
    }
    QStringList Boxes()
    {
        std::lock_guard lock(m_lock);
        return m_boxes;
    }
    QStringList Notices()
    {
        std::lock_guard lock(m_lock);
        return m_notices;
    }
    // Starts a new observation window for lines, messages and boxes. Notices, the shutdown count
    // and the scripted answer carry over.
    void ClearRecords()
    {
        std::lock_guard lock(m_lock);
        m_lines.clear();
        m_sent.clear();
        m_boxes.clear();
    }
    // Counted outside m_lock, hence atomic; tests read it directly.
    std::atomic<int> m_shutDowns{0};

private:
    std::mutex m_lock;
    QStringList m_lines;
    std::vector<SentMessage> m_sent;
    QStringList m_boxes;
    QStringList m_notices;
    std::function<long()> m_answer;
};

// A list store that keeps items in memory and records the calls the engine makes.
class RecordingStore final : public CCuefolioStorageObjectBase {
public:
    // Methods that merely return a constant, such as this one, MoveItemUp and SendItem, leave no
    // entry in m_calls, so their absence from Calls() proves nothing.
    bool NotifyPeerMessage(int, const int*, int) override { return true; }
    // Insert and delete are logged but do not touch m_items. The list changes through UpdateItem,
    // ClearItems, LoadFile or a test writing m_items itself.
    bool InsertItem(ItemInfo& item) override { return Call("InsertItem " + std::to_string(item.index)); }
    bool DeleteItem(int index) override { return Call("DeleteItem " + std::to_string(index)); }
    bool UpdateItem(const ItemInfo& item) override
    {
        std::lock_guard lock(m_lock);
        m_calls.push_back("UpdateItem " + std::to_string(item.index));
        // An index outside the list is still logged and reported as success, but nothing is stored
        // and the list does not grow.
        if (item.index >= 0 && item.index < static_cast<int>(m_items.size()))
            m_items[static_cast<std::size_t>(item.index)] = item;
        return true;
    }
    bool MoveItemUp(int) override { return true; }
    bool MoveItemDown(int) override { return true; }
    bool ClearItems() override
    {
        std::lock_guard lock(m_lock);
        // Pushed directly instead of through Call, which would lock m_lock a second time.
        m_calls.push_back("ClearItems");
        m_items.clear();
        return true;
    }
    bool ResetCuefolio() override { return Call("ResetCuefolio"); }
    bool NewList(const QString&) override { return Call("NewList"); }
    bool SaveList(const QString& path) override { return Call("SaveList " + path.toStdString()); }
    bool SyncPlay(int id, int tc) override { return Call("SyncPlay " + Pair(id, tc)); }
    bool SyncPause(int id, int tc) override { return Call("SyncPause " + Pair(id, tc)); }
    bool SyncEmergencySwitch() override { return Call("SyncEmergencySwitch"); }
    bool SyncSeek(int id, int tc) override { return Call("SyncSeek " + Pair(id, tc)); }
    // The pairs array is flat and must hold 2 * count ints. With op 1, count 2 and pairs 7, 100,
    // 8, 0 the entry reads "SyncPlayStatus 1 2 7,100 8,0".
    bool SyncPlayStatus(int op, int count, const int* pairs) override
    {
        std::string text = "SyncPlayStatus " + std::to_string(op) + " " + std::to_string(count);
        for (int i = 0; i < count; ++i)
            text += " " + Pair(pairs[2 * i], pairs[2 * i + 1]);
        return Call(text);
    }
    int GetGlobalID() override { return m_globalId; }
    void SetGlobalID(int id) override { m_globalId = id; }
    bool IsCuefolioFile(const QString&) override { return true; }
    bool LoadFile(const QString& path) override
    {
        // Logged before the result is decided, so a failed load shows up too. Call takes and
        // releases m_lock by itself, which is why the lock below comes after it.
        Call("LoadFile " + path.toStdString());
        if (!m_loadResult)
            return false;
        std::lock_guard lock(m_lock);
        m_items = m_fileItems;
        // Loaded items are renumbered from zero while m_fileItems keeps the original ids. File
        // soleids 40, 41 and 57 become 0, 1 and 2 in m_items, and m_globalId becomes 3, the next
        // unused id.
        for (std::size_t i = 0; i < m_items.size(); ++i)
            m_items[i].soleid = m_items[i].index = static_cast<int>(i);
        m_globalId = static_cast<int>(m_items.size());
        return true;
    }
    bool SaveFile(const QString& path) override
    {
        Call("SaveFile " + path.toStdString());
        return m_saveResult;
    }
    bool ImportOldFile(const char*) override { return false; }
    bool SaveImportedFile(const QString&) override { return false; }
    int GetItemCount() override
    {
        std::lock_guard lock(m_lock);
        return static_cast<int>(m_items.size());
    }
    // An index outside the list yields a default ItemInfo instead of failing.
    ItemInfo GetItem(int index) override
    {
        std::lock_guard lock(m_lock);
        return index >= 0 && index < static_cast<int>(m_items.size()) ? m_items[static_cast<std::size_t>(index)] : ItemInfo{};
    }
    std::uint32_t GetListCrc() override { return 0; }
    std::vector<ItemInfo> GetItems() override
    {
        std::lock_guard lock(m_lock);
        return m_items;
    }
    // Logs the request without changing m_inPlay; GetInPlay keeps returning what the test put
    // there.
    bool SetInPlay(int id, int tc) override { return Call("SetInPlay " + Pair(id, tc)); }
    bool SetWaitPlay(int id) override { return Call("SetWaitPlay " + std::to_string(id)); }
    int GetInPlay() override { return m_inPlay; }
    int GetWaitPlay() override { return -1; }
    bool SendCommand(int op, const void*, int) override { return Call("SendCommand " + std::to_string(op)); }
    bool SendItem(int, const ItemInfo&) override { return true; }
    bool SendValue(int, int) override { return true; }
    bool SendPair(int, int, int) override { return true; }
    void SetTimeStamp(int, int, int, int) override {}
    // Playback time stands still at kTestDay until the test moves m_clock.
    platform::LocalFileTime GetPlaybackTime() override { return m_clock.NowLocal(); }
    void GetTimeStamp(int rec[2]) override
    {
        rec[0] = -1;
        rec[1] = 0;
    }
    std::int64_t GetPeerClock() override { return 0; }
    std::string GetIP() override { return "127.0.0.1"; }
    std::string GetPort() override { return "1"; }
    platform::OleDate GetBaseDate() override { return m_baseDate; }
    bool SetBaseDate(platform::OleDate date) override
    {
        m_baseDate = date;
        return true;
    }
    int GetConsultResult() override { return 2; }
    int SwitchHottoBackup() override { return 0; }
    // Maps a renumbered soleid back to the one in the file: with file ids 40, 41 and 57, soleid 2
    // gives 57. An id out of range returns false and leaves fileSoleId untouched.
    bool GetFileSoleId(int soleid, int& fileSoleId) override
    {
        std::lock_guard lock(m_lock);
        if (soleid < 0 || soleid >= static_cast<int>(m_fileItems.size()))
            return false;
        fileSoleId = m_fileItems[static_cast<std::size_t>(soleid)].soleid;
        return true;
    }

    std::vector<std::string> Calls()
    {
        std::lock_guard lock(m_lock);
        return m_calls;
    }
    // The match is anchored at the start of the entry but not at a word end: "SyncPlay" also finds
    // "SyncPlayStatus", while "SyncPlay " with a trailing space does not.
    std::vector<std::string> CallsStartingWith(const std::string& prefix)
    {
        std::vector<std::string> out;
        for (const std::string& c : Calls())
            if (c.rfind(prefix, 0) == 0)
                out.push_back(c);
        return out;
    }
    void ClearCalls()
    {
        std::lock_guard lock(m_lock);
        m_calls.clear();
    }

    // The public fields from here on are the test's controls. Direct access bypasses m_lock, so
    // set them while no other thread is using the store.
    platform::ManualWallClock m_clock{platform::LocalFileTime{kTestDay}};
    std::vector<ItemInfo> m_fileItems;  // what LoadFile reads (soleids as the file kept them)
    std::vector<ItemInfo> m_items;
    bool m_loadResult = true;
    bool m_saveResult = true;
    int m_inPlay = -1;
    int m_globalId = 0;
    platform::OleDate m_baseDate{0.0};

private:
    static std::string Pair(int a, int b) { return std::to_string(a) + "," + std::to_string(b); }
    // Must be called without m_lock held. It returns true so that one-line overrides can log and
    // report success in a single expression.
    bool Call(const std::string& text)
    {
        std::lock_guard lock(m_lock);
        m_calls.push_back(text);
        return true;
    }
    std::mutex m_lock;
    std::vector<std::string> m_calls;
};

// The edit controller: records list loads and list changes.
class RecordingOwner final : public playout::IEngineOwner {
public:
    // Counts the request without loading anything; path and position are discarded.
    void QueueLoadList(const QString&, int) override { ++m_loads; }
    // Keeps the change code alone, in order of arrival; the items and other arguments are dropped.
    void SynLogicData(int code, const std::vector<ItemInfo>&, int, const QString&, int) override
    {
        std::lock_guard lock(m_lock);
        m_codes.push_back(code);
    }
    void SetPendingCommand(int) override {}
    std::vector<int> Codes()
    {
        std::lock_guard lock(m_lock);
        return m_codes;
    }
    std::atomic<int> m_loads{0};

private:
    std::mutex m_lock;
    std::vector<int> m_codes;
};

// Records each pause and returns at once.
class RecordingPacer final : public playout::IEnginePacer {
public:
    // The pause is recorded even when a stop is already requested; the return value then is false,
    // telling the caller to give up.
    bool Sleep(std::chrono::milliseconds duration, std::stop_token stop) override
    {
        std::lock_guard lock(m_lock);
        m_sleeps.push_back(duration);
        return !stop.stop_requested();
    }
    // Unlike Sleep, this really blocks, until the event is signalled or a stop is requested.
    // Waiting in 20 ms slices lets the loop notice a stop without the event firing. If the stop
    // came first, it returns false without looking at the event.
    bool WaitEvent(platform::Event& event, std::stop_token stop) override
    {
        while (!stop.stop_requested())
            if (event.Wait(std::chrono::milliseconds(20)))
                return true;
        return false;
    }
    std::vector<std::chrono::milliseconds> Sleeps()
    {
        std::lock_guard lock(m_lock);
        return m_sleeps;
    }

private:
    std::mutex m_lock;
    std::vector<std::chrono::milliseconds> m_sleeps;
};

// Builds a clip whose soleid differs from its index, so a mix-up of the two shows: Clip(2, ...)
// has index 2, soleid 102 and path "clip2.mxf". The breakpoint starts at the in point, and total
// is stored as given, without checking it against in and out.
inline ItemInfo Clip(int index, std::uint32_t in, std::uint32_t out, std::uint32_t total, int playmode = 3)
{
    ItemInfo item;
    item.index = index;
    item.soleid = 100 + index;
    item.mediatype = playout::kMediaTypeClip;
    item.inpoint = static_cast<std::int32_t>(in);
    item.breakpoint = static_cast<std::int32_t>(in);
    item.outpoint = static_cast<std::int32_t>(out);
    item.totallen = static_cast<std::int32_t>(total);
    item.mediafps = 25;
    item.playmode = playmode;
    item.mediapath = QStringLiteral("clip%1.mxf").arg(index);
    return item;
}

inline std::uint32_t Tc(int h, int m, int s, int f)
{
    return playout::PackTimeCode(h, m, s, f);
}

// One engine on a recording host over a recording card, a recording store, a manual steady clock
// and a recording pacer. The engine's workers are not started.
class EngineFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A failed assertion leaves SetUp here and skips the test body, but TearDown still runs;
        // its resets work on null pointers.
        ASSERT_TRUE(m_dir.isValid());
        // Shared with the host, so the fixture can read the calls made through it.
        m_card = std::make_shared<playout::fakes::RecordingCardLibrary>();
        m_host = std::make_unique<RecordingEngineHost>(m_dir.path(), m_card);
        // A made-up non-null address: it can be compared or passed on, but must not be
        // dereferenced.
        m_host->m_card.SetProgramChannelHandle(reinterpret_cast<void*>(0x1000));
        playout::FrameStartupHooks hooks;
        hooks.sleep = [](std::chrono::milliseconds) {};  // PlayoutMedia's wait for the card, virtual here
        m_host->SetStartupHooks(std::move(hooks));
        {
            // The host's configuration fields are written under its own lock, which the block
            // releases before the engine is built.
            std::lock_guard lock(m_host->m_csConfig);
            m_host->m_strMediaDir = m_dir.path();
            m_host->m_strCuefolioDir = m_dir.path() + QStringLiteral("/Cuefolio");
            m_host->m_nRunMode = 1;
        }
        playout::SetHostFrame(m_host.get());
        // Reports every source as available, so clips such as "clip2.mxf" need not exist on disk.
        playout::SetSourceAvailabilityCheck([](int, const QString&) { return 1; });
        playout::EngineEnvironment env;
        // The engine gets pointers to fixture members, so it must be gone before they are.
        env.steadyClock = &m_steady;
        env.pacer = &m_pacer;
        m_engine = std::make_unique<CQXLogicControl>(env);
        m_engine->m_pStorage = &m_store;
        m_engine->SetWorkPaths(m_dir.path(), m_dir.path() + QStringLiteral("/Cuefolio"));
        // Drops the card calls made during setup, so CardCalls() starts empty for the test body.
        m_card->ClearCalls();
    }
    // The engine goes first, while the host, store, clock and pacer it uses still exist. The host
    // pointer is then withdrawn before the host is destroyed, so no dangling pointer stays
    // published for the next test.
    void TearDown() override
    {
        m_engine.reset();
        playout::SetSourceAvailabilityCheck({});
        playout::SetHostFrame(nullptr);
        m_host.reset();
    }
    // The card functions called since the last clear, in order.
    std::vector<std::string> CardCalls() { return m_card->Functions(); }

    QTemporaryDir m_dir;
    std::shared_ptr<playout::fakes::RecordingCardLibrary> m_card;
    std::unique_ptr<RecordingEngineHost> m_host;
    RecordingStore m_store;
    platform::ManualSteadyClock m_steady;
    RecordingPacer m_pacer;
    // Declared last, so even without TearDown it would be destroyed before the members it points
    // to.
    std::unique_ptr<CQXLogicControl> m_engine;
};

}  // namespace onair_test
