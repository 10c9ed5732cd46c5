/*
 * Lets tests drive a CFaceObj with no real engine, window, host or media files behind it. A test
 * builds a Rig, fills the engine's list with Load, issues commands on the controller and then
 * compares what the fakes recorded. An accepted list edit in FakeEngine runs in a fixed order: log
 * the call, change the list, renumber it, then report the change to the controller while the list
 * lock is still held. Call logs, grid messages and host texts sit behind their own mutexes, so
 * they can arrive from other threads. Plain public fields carry no lock of their own and are best
 * set or read while no command is running; WaitIdle tells when the command gate is free.
 */
#pragma once
// Fakes around the editing controller: an engine that keeps a list and reports every change back
// through SynLogicData on the calling thread (as the real engine does), a recording grid, a host
// and a probe answering from a table.
#include "Cuefolio/edit/CFaceObj.h"
#include "Showpipe/MediaFileInfo.h"

#include <QStringList>

#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace edit_test {

inline ItemInfo Clip(const QString& path, int playmode = 3)
{
    ItemInfo item;
    item.mediatype = playout::kMediaTypeClip;
    item.mediapath = path;
    item.playmode = playmode;
    // Length and out point get the same value, 10 << 8 = 2560, so the two agree from the start.
    item.totallen = item.outpoint = 10 << 8;
    return item;
}

inline ItemInfo NextList(const QString& name)
{
    // Starts from Clip, so the row also carries its play mode 3 and its 2560 length; only the
    // media type differs.
    ItemInfo item = Clip(name);
    item.mediatype = playout::kMediaTypeListFile;
    return item;
}

inline ItemInfo Separator(const QString& text = QStringLiteral("sep"))
{
    // The text travels in mediapath, which lets Paths() show separators among the clips.
    ItemInfo item = Clip(text);
    item.mediatype = playout::kMediaTypeSeparator;
    item.enablestate = 2;
    return item;
}

class FakeEngine final : public playout::IEditEngine {
public:
    // One logged engine call. The row and flag slots are reused where a method has other
    // arguments: UpdateSelectData puts the number of rows in row, and LoadCuefolio puts its flag
    // there.
    struct Call {
        std::string name;
        int row = 0;
        int flag = 0;
        ItemInfo item;
        std::vector<ItemInfo> items;
    };

    void InitHandle(CFaceObj* owner) override { m_owner = owner; }
    int GetConsultState() const override { return role; }
    int GetOnAirIndex() const override { return onAir; }
    int GetWaitIndex() const override { return wait; }
    // A negative id means there is no resume row. Otherwise the row is looked up anew at each
    // call, so it follows the item when edits shift the list.
    int GetResumeIndex() override { return resumeSoleId < 0 ? -1 : FindRowBySoleId(resumeSoleId); }
    int GetResumeSoleId() const override { return resumeSoleId; }
    bool IsBaseDateSet() const override { return false; }
    void ClearBaseDateSet() override {}
    int FindRowBySoleId(int soleid) override
    {
        std::lock_guard lock(m_lock);
        for (std::size_t i = 0; i < list.size(); ++i)
            if (list[i].soleid == soleid)
                return static_cast<int>(i);
        return -1;
    }

    int InSertData(int row, const std::vector<ItemInfo>& items) override
    {
        std::lock_guard lock(m_lock);
        // Logged before the range check, so a refused call still shows up in TakeCalls; the other
        // list edits do the same.
        Record({"InSertData", row, 0, {}, items});
        // A row equal to the list size is accepted and appends.
        if (row < 0 || row > static_cast<int>(list.size()))
            return 0;
        // Ids go onto a copy because the caller's items are const. With nextId at 100, two
        // inserted items become 100 and 101, while the logged call keeps the ids the caller
        // passed.
        std::vector<ItemInfo> numbered = items;
        for (ItemInfo& item : numbered)
            item.soleid = nextId++;
        list.insert(list.begin() + row, numbered.begin(), numbered.end());
        Renumber();
        Report(100, row, static_cast<int>(items.size()));
        return 1;
    }
    int MoveData(int row, int up) override
    {
        std::lock_guard lock(m_lock);
        Record({"MoveData", row, up, {}, {}});
        // Row 0 is refused because the swap needs a row above it.
        if (row <= 0 || row >= static_cast<int>(list.size()))
            return 0;
        std::swap(list[static_cast<std::size_t>(row)], list[static_cast<std::size_t>(row - 1)]);
        Renumber();
        // The swap is the same for both directions; only the reported index differs. Swapping rows
        // 2 and 3 (row = 3) reports 3 when up is nonzero and 4 when it is 0.
        Report(104, up ? row : row + 1, 1);
        return 1;
    }
    int DeleteData(int row) override
    {
        std::lock_guard lock(m_lock);
        Record({"DeleteData", row, 0, {}, {}});
        // The on-air row cannot be deleted. onAir is a plain index that edits do not shift, so a
        // test that deletes a row above it must set it again.
        if (row < 0 || row >= static_cast<int>(list.size()) || row == onAir)
            return 0;
        list.erase(list.begin() + row);
        Renumber();
        Report(101, row, 1);
        return 1;
    }
    int UpdateData(int row, const ItemInfo& item, int regroup, int caption, int) override
    {
        std::lock_guard lock(m_lock);
        // Packs two arguments into one number: regroup 1 with caption 0 logs 10, and with caption
        // 1 logs 11.
        Record({"UpdateData", row, regroup * 10 + caption, item, {}});
        if (row < 0 || row >= static_cast<int>(list.size()))
            return 0;
        // The row keeps its own id whatever id the new item carries, so lookups by soleid still
        // find it after an update.
        const int soleid = list[static_cast<std::size_t>(row)].soleid;
        list[static_cast<std::size_t>(row)] = item;
        list[static_cast<std::size_t>(row)].soleid = soleid;
        Renumber();
        // Runs after the list has changed but before the controller hears of it, with the list
        // lock held. A hook that blocks here holds up other threads that need the list.
        if (duringUpdate)
            duringUpdate();
        Report(102, row, 1);
        return 1;
    }
    int UpdateSelectData(const ItemInfo& item, const std::vector<int>& rows, int withCaption) override
    {
        std::lock_guard lock(m_lock);
        Record({"UpdateSelectData", static_cast<int>(rows.size()), withCaption, item, {}});
        // Only the media path is copied into the chosen rows. Rows outside the list are skipped
        // silently, and the call still returns 1.
        for (int row : rows)
            if (row >= 0 && row < static_cast<int>(list.size()))
                list[static_cast<std::size_t>(row)].mediapath = item.mediapath;
        if (duringUpdate)
            duringUpdate();
        // Sent as index 0 with count 0, since the chosen rows need not be adjacent.
        Report(102, 0, 0);
        return 1;
    }
    int MamualPlayPrograme(int row) override { return Simple("MamualPlayPrograme", row); }
    int LoadCuefolio(const QString& path, int flag, int) override
    {
        std::lock_guard lock(m_lock);
        Record({"LoadCuefolio", flag, 0, Clip(path), {}});
        auto it = files.find(path);
        // An unknown path fails with no report and leaves the current list as it was.
        if (it == files.end())
            return 0;
        list = it->second;
        // Loaded rows get fresh ids, so loading the same file twice gives different ids each time.
        for (ItemInfo& item : list)
            item.soleid = nextId++;
        Renumber();
        Report(103, 0, static_cast<int>(list.size()), path);
        return 1;
    }
    int CheckAllFileExist() override { return Simple("CheckAllFileExist", 0); }
    void GetTimingGapText(int row) override { Simple("GetTimingGapText", row); }
    int FindBestPositionProgramPlay() override { return Simple("FindBestPositionProgramPlay", 0); }
    platform::OleDate GetStartDate() override { return baseDate; }
    int SetStartDate(const platform::OleDate& date, int) override
    {
        // Stored before Simple runs, so a duringSimple hook already sees the new date.
        baseDate = date;
        return Simple("SetStartDate", 0);
    }
    void RectifyStartDate(int) override { Simple("RectifyStartDate", 0); }
    int CheckCountDown(int, int) override { return Simple("CheckCountDown", 0); }
    int PlayEmergencyCuefolio(const QString&) override { return Simple("PlayEmergencyCuefolio", 0); }
    int PlayNormalCuefolio() override { return Simple("PlayNormalCuefolio", 0); }
    void StopCuefolio() override { Simple("StopCuefolio", 0); }
    void LogicUnload() override { Simple("LogicUnload", 0); }
    // Simple returns 1 every time, so the answer is saveResult, read after the hook has run; a
    // duringSimple hook can therefore still decide the outcome of this save.
    int SaveCuefolio(const QString&) override { return Simple("SaveCuefolio", 0) != 0 ? saveResult.load() : 0; }
    void NewCuefolioMsg() override { Simple("NewCuefolioMsg", 0); }

    // Sets the list and tells the controller as a full load.
    void Load(std::vector<ItemInfo> items)
    {
        std::lock_guard lock(m_lock);
        list = std::move(items);
        for (ItemInfo& item : list)
            item.soleid = nextId++;
        Renumber();
        Report(103, 0, static_cast<int>(list.size()));
    }
    // Calls the controller directly and hands it a pointer to the live list, not a copy. The
    // editing methods call this with m_lock held so the list cannot change under the receiver.
    // Until InitHandle has set an owner, reports are dropped.
    void Report(int code, int index, int count, const QString& path = QString())
    {
        if (m_owner != nullptr)
            m_owner->SynLogicData(playout::ListChange{code, &list, index, path, count});
    }
    std::vector<Call> TakeCalls()
    {
        // Empties the log as it returns it, so the next call yields only what came later. It takes
        // just the log's lock and does not wait for an edit in progress.
        std::lock_guard lock(m_callLock);
        return std::exchange(m_calls, {});
    }
    std::vector<QString> Paths()
    {
        std::lock_guard lock(m_lock);
        std::vector<QString> out;
        for (const ItemInfo& item : list)
            out.push_back(item.mediapath);
        return out;
    }

    int role = 2;
    int onAir = -1;
    int wait = -1;
    int resumeSoleId = -1;
    // Only grows, so an id is not handed out again after its row is deleted.
    int nextId = 100;
    platform::OleDate baseDate{2026, 3, 1};
    std::vector<ItemInfo> list;
    std::map<QString, std::vector<ItemInfo>> files;
    std::function<void()> duringUpdate;
    std::function<void()> duringSimple;
    std::atomic<int> saveResult{1};  // what SaveCuefolio answers (0: the list could not be written)

private:
    // Restores the rule that each item's index equals its position. Call it with m_lock held,
    // after a change and before Report.
    void Renumber()
    {
        for (std::size_t i = 0; i < list.size(); ++i)
            list[i].index = static_cast<int>(i);
    }
    void Record(Call call)
    {
        std::lock_guard lock(m_callLock);
        m_calls.push_back(std::move(call));
    }
    // Logs first, then runs the hook on the calling thread. It takes no list lock itself, so a
    // hook may wait here while other threads go on editing the list.
    int Simple(const char* name, int row)
    {
        Record({name, row, 0, {}, {}});
        if (duringSimple)
            duringSimple();
        return 1;
    }

    CFaceObj* m_owner = nullptr;
    // Recursive so that the controller, or a duringUpdate hook, can call back into the engine on
    // the same thread, for instance FindRowBySoleId from within a report.
    std::recursive_mutex m_lock;  // the engine's list lock, held while it reports
    std::mutex m_callLock;
    std::vector<Call> m_calls;
};

class RecordingGrid final : public playout::IRowMessageSink {
public:
    struct Message {
        int row;
        int code;
        QString path;  // of the item, when one came
        bool operator==(const Message&) const = default;
    };
    void PostRowMessage(int row, const ItemInfo* item, int code) override
    {
        std::lock_guard lock(m_lock);
        // Copies the path out at once, so the message does not depend on the item pointer after
        // the call.
        messages.push_back({row, code, item != nullptr ? item->mediapath : QString()});
    }
    void ShowListFileName(const QString& path) override
    {
        std::lock_guard lock(m_lock);
        listName = path;
    }
    void ShowNextListName(const QString& name) override
    {
        std::lock_guard lock(m_lock);
        nextListName = name;
    }
    std::vector<Message> Take()
    {
        std::lock_guard lock(m_lock);
        return std::exchange(messages, {});
    }
    std::vector<Message> messages;
    QString listName;
    QString nextListName;

private:
    std::mutex m_lock;
};

class FakeHost final : public playout::IEditHost {
public:
    // Makes text ids visible in results: id 12 gives "T12".
    QString LoadText(unsigned int id) override { return QStringLiteral("T%1").arg(id); }
    int GetLanguage() override { return language; }
    void LogInfo(std::uint32_t, const QString& tag, const QString& text) override
    {
        std::lock_guard lock(m_lock);
        logs.push_back(tag + QLatin1Char(' ') + text);
    }
    void WriteTheNotifyinfo(const QString& text) override
    {
        std::lock_guard lock(m_lock);
        notices.push_back(text);
    }
    void SetProgramText(int index, const QString& text) override
    {
        std::lock_guard lock(m_lock);
        // The mask keeps the index inside the four slots; 5 lands in slot 1.
        programText[index & 3] = text;
    }
    long OnMessageBox(const QString&, const QString& text, unsigned int) override
    {
        std::lock_guard lock(m_lock);
        boxes.push_back(text);
        return 1;
    }
    void SendMsg(const QString& target, short id, const void* wParam, long lParam) override
    {
        std::lock_guard lock(m_lock);
        QString text;
        // wParam is untyped, so the message id decides how it is read: a QString for the folder
        // message, a PreviewClipInfo for the preview one. Other ids leave the text empty, and
        // their pointer is not touched.
        if (id == CUEFOLIO_CG_FOLDER)
            text = *static_cast<const QString*>(wParam);
        else if (id == CUEFOLIO_PREVIEW_CLIP)
            text = static_cast<const PreviewClipInfo*>(wParam)->mediaPath;
        sent.push_back(QStringLiteral("%1 %2 %3 %4").arg(target).arg(id).arg(text).arg(lParam));
    }
    QString GetMediaPhysicalPath(const QString& logical) override { return logical; }
    QString GetPhysicalPath(const QString& logical) override { return logical; }
    int IsItemSourceAvailable(int, const QString&) override { return available; }
    QString GetSwitcherRootName() override { return QStringLiteral("Switcher"); }
    QString GetCaptureRootName() override { return QStringLiteral("Capture"); }
    QString GetProgramFolder() override { return programFolder; }
    void EnableUndoButton(bool enable) override { undoEnabled = enable; }
    // Runs the steps at once on the calling thread. The cancel test comes before the step:
    // cancelAt 2 runs steps 0 and 1, then returns false. The default -1 matches no step, and a
    // count of 0 succeeds but still counts as a batch.
    bool RunSteps(int count, const std::function<bool(int)>& step) override
    {
        ++batches;
        for (int i = 0; i < count; ++i) {
            if (cancelAt == i)
                return false;
            if (!step(i))
                return false;
        }
        return true;
    }

    int language = 2;
    int available = 1;
    int cancelAt = -1;
    std::atomic<int> batches{0};
    std::atomic<bool> undoEnabled{false};
    QString programFolder;
    std::vector<QString> logs, notices, boxes, sent;
    QString programText[4];

private:
    std::mutex m_lock;
};

class FakeProbe final : public playout::IMediaProbe {
public:
    bool GetMediaFileInformation(const QString& path, tagMEDIAFILEINFO& info) override
    {
        auto it = files.find(path);
        // A path not in the table fails and leaves info as the caller passed it.
        if (it == files.end())
            return false;
        info = it->second;
        return true;
    }
    static tagMEDIAFILEINFO Info(int width, int height, std::int64_t frameDuration = 400'000, int seconds = 12,
                                 int frames = 3)
    {
        tagMEDIAFILEINFO info{};
        info.width = width;
        info.height = height;
        info.frameDuration = frameDuration;
        // Minutes are fixed at 1, so the defaults describe 1 minute, 12 seconds and 3 frames.
        info.minutes = 1;
        info.seconds = seconds;
        info.frames = frames;
        return info;
    }
    std::map<QString, tagMEDIAFILEINFO> files;
};

// Waits until the controller's command gate is free again.
inline bool WaitIdle(const CFaceObj& face, std::chrono::milliseconds limit = std::chrono::seconds(5))
{
    const auto end = std::chrono::steady_clock::now() + limit;
    // The gate is checked before the deadline, so a controller that is already idle returns true
    // without sleeping. A timeout returns false instead of failing the test, so the caller must
    // check the result.
    while (face.GetPendingCommand() != CFaceObj::kCommandFree) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// A controller wired to the fakes, started.
struct Rig {
    // Members are built in declaration order, so the engine, host, probe and grid already exist
    // when face takes them.
    Rig() : face(engine, host, probe) { face.Init(&grid); }
    FakeEngine engine;
    RecordingGrid grid;
    FakeHost host;
    FakeProbe probe;
    CFaceObj face;  // last: destroyed (workers stopped) first
};

}  // namespace edit_test
