/*
 * Turns operator edits into commands for the playout engine and keeps the edited copy of the list
 * with its selection. An edit such as a move or an insert checks that this machine is not the
 * backup, claims the single command slot through Gate, fills m_stage and publishes a code; the
 * command thread runs it in RunCommand and then frees the slot. While one command is staged or
 * running, further ones are refused, not lined up. A second thread sums the length of a multiple
 * selection for display. Init starts both threads, so nothing queued runs before it.
 */
#include "Cuefolio/edit/CFaceObj.h"

#include "Cuefolio/helpers/ListHelpers.h"
#include "Showpipe/MediaFileInfo.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QThread>

#include <log4cplus/logger.h>
#include <log4cplus/loggingmacros.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>

using playout::kRowReselect;

namespace {

log4cplus::Logger Logger()
{
    return log4cplus::Logger::getInstance("playout.cuefolio.edit");
}

constexpr int kTrue = 1;
constexpr int kFalse = 0;
constexpr int kMaxWidth = 1920;
constexpr int kMaxHeight = 1080;

// One byte for each part, hours on top: 1 h 2 min 3 s 4 frames becomes 0x01020304.
std::int32_t PackTime(int h, int m, int s, int f)
{
    return (h & 0xFF) << 24 | (m & 0xFF) << 16 | (s & 0xFF) << 8 | (f & 0xFF);
}

bool OnGuiThread()
{
    auto* app = QCoreApplication::instance();
    return app != nullptr && QThread::currentThread() == app->thread();
}

}  // namespace

// Holds the admission gate for one queueing call: claimed on construction, freed on destruction
// unless the command was published.
class CFaceObj::Gate {
public:
    explicit Gate(CFaceObj& face) : m_face(face), m_held(face.ClaimCommand()) {}
    ~Gate()
    {
        if (m_held)
            m_face.ReleaseCommand();
    }
    explicit operator bool() const { return m_held; }
    int Publish(int code)
    {
        m_face.Publish(code);
        // Given up here, because from now on the command thread frees the slot. If the destructor
        // still released it, it could free a claim that another caller made after this command had
        // finished.
        m_held = false;
        return kTrue;
    }

private:
    CFaceObj& m_face;
    bool m_held;
};

// Shared tail of the single-row edits: stages the changed copy of the item for command 4, which
// notes the undo entry and then calls UpdateData. The gate must be held, since m_stage belongs to
// its holder.
int CFaceObj::PublishRowUpdate(Gate& gate, int row, const ItemInfo& item, int regroup, int captionChanged,
                               int editCode)
{
    m_stage.row = row;
    m_stage.item = item;
    m_stage.regroup = regroup;
    m_stage.captionChanged = captionChanged;
    m_stage.editCode = editCode;
    return gate.Publish(4);
}

CFaceObj::CFaceObj(playout::IEditEngine& engine, playout::IEditHost& host, playout::IMediaProbe& probe)
    : m_engine(engine), m_host(host), m_probe(probe)
{
}

CFaceObj::~CFaceObj()
{
    StopSyncThread();
    StopCommandThread();
}

void CFaceObj::Init(playout::IRowMessageSink* grid)
{
    m_pGrid.store(grid);
    if (!m_commandThread.joinable()) {
        // Reset before the thread starts: StopWorker waits for this flag, and a true left from an
        // earlier run would end its wait too soon.
        m_commandDone = false;
        m_commandThread = std::jthread([this](std::stop_token st) { CommandLoop(st); });
        m_commandThreadId = m_commandThread.get_id();
    }
    if (!m_syncThread.joinable()) {
        m_syncDone = false;
        m_syncThread = std::jthread([this](std::stop_token st) { SyncLoop(st); });
    }
    m_engine.InitHandle(this);
}

// Ends one worker: requests the stop, wakes it, waits for its done flag and joins. A thread that
// was not started or is already joined is skipped, so the destructor may repeat the stops made in
// UnLoad. A command in progress is finished first, as the loops look at the stop request between
// rounds.
void CFaceObj::StopWorker(std::jthread& thread, std::atomic<bool>& done, std::condition_variable_any& cv,
                          std::mutex& lock)
{
    if (!thread.joinable())
        return;
    thread.request_stop();
    {
        // Taken and dropped at once: a worker that has just tested its condition under this lock
        // is truly waiting before the notify goes out.
        std::lock_guard guard(lock);
    }
    cv.notify_all();
    // A worker may be waiting for a box the GUI thread shows for it: keep the GUI thread's events
    // flowing between short waits instead of blocking in join.
    const bool gui = OnGuiThread();
    while (!done.load()) {
        if (gui)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        else
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    thread.join();
}

void CFaceObj::StopCommandThread()
{
    StopWorker(m_commandThread, m_commandDone, m_commandCv, m_commandLock);
}

void CFaceObj::StopSyncThread()
{
    StopWorker(m_syncThread, m_syncDone, m_syncCv, m_syncLock);
}

// ---- the gate -----------------------------------------------------------------------------------

bool CFaceObj::ClaimCommand()
{
    // The slot is one atomic value: free, claimed while a caller fills m_stage, or a positive code
    // while that command waits or runs. The exchange succeeds from free alone, so two callers
    // cannot stage at once.
    int expected = kCommandFree;
    if (!m_nCommand.compare_exchange_strong(expected, kCommandClaimed))
        return false;
    if (m_mirroring.load() > 0) {  // the list is being rewritten under us
        m_nCommand.store(kCommandFree);
        return false;
    }
    m_stage = Staging{};  // nothing of the previous command leaks into this one
    return true;
}

void CFaceObj::ReleaseCommand()
{
    // Frees a claim but leaves a published code alone: the exchange fails for it, and the command
    // still runs.
    int claimed = kCommandClaimed;
    m_nCommand.compare_exchange_strong(claimed, kCommandFree);
}

void CFaceObj::Publish(int code)
{
    {
        // Stored under the lock the command thread tests the code with; otherwise the notify could
        // fall between its test and its wait and be lost. What was written to m_stage beforehand
        // is visible to that thread once it reads the code.
        std::lock_guard lock(m_commandLock);
        m_nCommand.store(code);
    }
    m_commandCv.notify_all();
}

void CFaceObj::CommandLoop(std::stop_token stop)
{
    while (!stop.stop_requested()) {
        int code = 0;
        {
            std::unique_lock lock(m_commandLock);
            m_commandCv.wait(lock, stop, [this] { return m_nCommand.load() > 0; });
            if (stop.stop_requested())
                break;
            code = m_nCommand.load();
        }
        m_commandRunning = true;
        try {
            // m_stage is passed by reference. That holds because the slot keeps its positive code
            // until the command returns, so nobody can claim it and overwrite the staging
            // meanwhile.
            RunCommand(code, m_stage);
        } catch (const std::exception& e) {
            LOG4CPLUS_ERROR(Logger(), "[edit] command " << code << " failed: " << e.what());
        } catch (...) {
            LOG4CPLUS_ERROR(Logger(), "[edit] command " << code << " failed");
        }
        m_commandRunning = false;
        // Reached after a failure too, since the catches above swallow the exception; without this
        // store every later claim would be refused.
        m_nCommand.store(kCommandFree);
    }
    // A command published just as the stop came is dropped here unrun, and the slot is opened
    // again.
    m_nCommand.store(kCommandFree);
    m_commandDone = true;
}

// Moves, updates and date changes note their undo entry before the engine call, while the list is
// still in its old state; an insert is noted afterwards, and only if the engine accepted it.
void CFaceObj::RunCommand(int code, const Staging& s)
{
    switch (code) {
    case 1:
        if (m_engine.InSertData(s.row, s.items))
            RecordUndoInsert(s.editCode, s.row, static_cast<int>(s.items.size()));
        break;
    case 2: {
        // Both directions name the lower row of the pair that changes places: moving row 4 down
        // and moving row 5 up are each staged as row 5, with moveUp telling them apart.
        MoveAndRecord(s.editCode, s.row);
        m_engine.MoveData(s.row, s.moveUp);
        int first = 0;
        {
            std::lock_guard lock(m_csList);
            first = FirstItemRow();
        }
        // If the upper row of the pair is the first one that is not a separator, the list has a
        // new first item and its start date is rectified. With one separator, in row 0, that is
        // the case for s.row 2.
        if (s.row - 1 == first)
            m_engine.RectifyStartDate(1);
        break;
    }
    case 3: DeleteAndRecord(s.editCode, s.row, 0); break;
    case 4:
        RecordUndoUpdate(s.editCode, s.row, 0);
        m_engine.UpdateData(s.row, s.item, s.regroup, s.captionChanged, 0);
        break;
    case 5: {
        RecordUndoUpdate(s.editCode, s.row, 1);
        // A copy, not the lock held across the call: the engine reports back on this thread, and
        // the mirror may clear the selection (lock order engine, selection, list).
        m_engine.UpdateSelectData(s.item, GetSelectRows(), s.withCaption);
        break;
    }
    case 6: m_engine.MamualPlayPrograme(s.row); break;
    case 7: m_engine.LoadCuefolio(s.path, s.flag, 0); break;
    case 8: m_engine.CheckAllFileExist(); break;
    case 9: m_engine.GetTimingGapText(s.row); break;
    case 10: m_engine.FindBestPositionProgramPlay(); break;
    case 11: DeleteAndRecord(s.editCode, s.row, 1); break;
    case 12: Undo(); break;
    case 13: {
        // Read before SetStartDate replaces it, or undo would have no date to go back to.
        const platform::OleDate old = m_engine.GetStartDate();
        RecordUndoDate(s.editCode, s.row, old);
        m_engine.SetStartDate(s.baseDate, 1);
        break;
    }
    case 14: CopyRows(); break;
    case 15: PasteRows(s.row); break;
    case 16: m_engine.CheckCountDown(1, 1); break;
    case 52: m_engine.PlayEmergencyCuefolio(s.path); break;
    case 53: m_engine.PlayNormalCuefolio(); break;
    default: break;  // 17-51 run nothing
    }
}

// ---- helpers ------------------------------------------------------------------------------------

bool CFaceObj::IsBackup() const
{
    return m_engine.GetConsultState() == playout::kConsultBackup;
}

void CFaceObj::Post(int row, const ItemInfo* item, int code)
{
    if (auto* grid = m_pGrid.load())
        grid->PostRowMessage(row, item, code);
}

bool CFaceObj::HasTrailingNextList() const
{
    // A next-list entry is expected in the last row, so just that row is looked at; inserts and
    // moves below use this to keep other rows from landing behind it. The caller holds m_csList.
    return !m_rows.empty() && m_rows.back().item.mediatype == playout::kMediaTypeListFile;
}

int CFaceObj::FirstItemRow() const
{
    // Skips separators from the top. An empty list, or one made of separators alone, gives the row
    // count, which is no valid row. The caller holds m_csList.
    int row = 0;
    while (row < RowCountLocked() && m_rows[static_cast<std::size_t>(row)].item.mediatype == playout::kMediaTypeSeparator)
        ++row;
    return row;
}

int CFaceObj::GetInheritedPlayMode(int before) const
{
    // Walks up from the row above the insert position to the nearest item that is not a separator.
    // Its mode is passed on unless it is 0 or 1: a 5 there gives 5, a 1 gives 3, and with no item
    // above the result is 3. The caller holds m_csList.
    for (int row = std::min(before, RowCountLocked()) - 1; row >= 0; --row) {
        const ItemInfo& item = m_rows[static_cast<std::size_t>(row)].item;
        if (item.mediatype == playout::kMediaTypeSeparator)
            continue;
        return item.playmode != 0 && item.playmode != 1 ? item.playmode : 3;
    }
    return 3;
}

bool CFaceObj::IsProtectedRow(int row) const
{
    const int onAir = m_engine.GetOnAirIndex();
    const int resume = m_nResumeRow.load();
    return row == onAir || row == resume;
}

bool CFaceObj::RowEditable(int row)
{
    if (!IsProtectedRow(row))
        return true;
    m_host.WriteTheNotifyinfo(m_host.LoadText(17139));
    return false;
}

bool CFaceObj::SelectionHasProtected() const
{
    std::lock_guard lock(m_csSelect);
    // A negative row counts as protected, so a selection that holds one is refused as a whole. An
    // empty selection gives false.
    return std::any_of(m_selectRows.begin(), m_selectRows.end(),
                       [this](int row) { return row < 0 || IsProtectedRow(row); });
}

// Target of an insert from a drop or an add: before or after the drop row, or the end of the list.
bool CFaceObj::InsertTarget(int& target)
{
    // A multiple selection is dropped first, along with the current row. This happens before
    // m_csList is taken, because ClearSelectRows locks m_csSelect, which comes before the list in
    // the lock order.
    bool several = false;
    {
        std::lock_guard lock(m_csSelect);
        several = m_selectRows.size() >= 2;
    }
    if (several) {
        m_nCurRow = -1;
        ClearSelectRows();
    }
    std::lock_guard lock(m_csList);
    // With 10 rows and drop row 4, position 0 gives target 5 and other positions give 4; a drop
    // row outside the list gives 10. False means the new rows would land behind the trailing next
    // list.
    const int drop = m_nDropRow.load();
    const int count = RowCountLocked();
    if (drop < 0 || drop >= count) {
        if (HasTrailingNextList())
            return false;
        target = count;
        return true;
    }
    if (m_nDropPos.load() == 0) {
        if (drop == count - 1 && HasTrailingNextList())
            return false;
        target = drop + 1;
    } else {
        target = drop;
    }
    return true;
}

bool CFaceObj::GetMediaInfo(const QString& path, ItemInfo& item)
{
    // Zeroed, because the probe's return value is not used: a frame duration still at 0 marks a
    // file without pictures. The test below also guards the division.
    tagMEDIAFILEINFO info{};
    m_probe.GetMediaFileInformation(m_host.GetMediaPhysicalPath(path), info);
    if (info.frameDuration <= 0) {
        m_host.WriteTheNotifyinfo(m_host.LoadText(17054));
        LOG4CPLUS_WARN(Logger(), "[edit] no pictures in " << path.toStdString() << ", not inserted");
        return false;
    }
    if (info.width > kMaxWidth || info.height > kMaxHeight) {
        const int language = m_host.GetLanguage();
        m_host.WriteTheNotifyinfo(language == 0   ? QStringLiteral("不支持的视频分辨率")
                                  : language == 1 ? QStringLiteral("不支持的視頻分辨率")
                                                  : QStringLiteral("Unsupported video resolution"));
        LOG4CPLUS_WARN(Logger(), "[edit] " << path.toStdString() << " is " << info.width << "x" << info.height
                                           << ", larger than 1920x1080: not inserted");
        return false;
    }
    // Whole frames per second from a duration in ten-millionths of a second: 400000 gives 25, and
    // 333667 gives 29 because the fraction is cut off. Path, type and in and out points are left
    // to the caller.
    item.mediafps = static_cast<std::int32_t>(10'000'000 / info.frameDuration);
    item.totallen = PackTime(info.hours, info.minutes, info.seconds, info.frames);
    item.mediawidth = info.width;
    item.mediaheight = info.height;
    return true;
}

// Probes every path into one item each; all or nothing.
bool CFaceObj::ProbeFiles(const QStringList& paths, std::vector<ItemInfo>& items, int playmode)
{
    // Sized before the first step, so each step writes its own element and the vector does not
    // move while a worker fills it. items is replaced only after every file has passed; a failure
    // leaves it untouched.
    std::vector<ItemInfo> built(static_cast<std::size_t>(paths.size()));
    auto step = [&](int i) {
        ItemInfo& item = built[static_cast<std::size_t>(i)];
        item.mediatype = playout::kMediaTypeClip;
        item.mediapath = paths[i];
        item.playmode = playmode;
        if (!GetMediaInfo(paths[i], item))
            return false;
        item.outpoint = item.totallen;
        return true;
    };
    bool ok = true;
    // Larger batches go through the host, which may show progress; a cancel there counts as a
    // failed probe. The callers hold the gate meanwhile, so commands queued while the dialog
    // handles events are refused.
    if (paths.size() > kProbeBatchLimit) {
        ok = m_host.RunSteps(static_cast<int>(paths.size()), step);
    } else {
        for (int i = 0; i < paths.size() && ok; ++i)
            ok = step(i);
    }
    if (!ok)
        return false;
    items = std::move(built);
    return true;
}

// ---- queueing operations ------------------------------------------------------------------------

int CFaceObj::ClearList()
{
    // Not queued: it runs on the caller's thread, without the gate or a backup test. Playback
    // stops before the rows go, and the undo history goes too, since its entries refer to the list
    // just emptied.
    m_engine.StopCuefolio();
    ClearEditedList();
    ClearUndo();
    return kTrue;
}

void CFaceObj::ClearEditedList()
{
    {
        std::lock_guard lock(m_csList);
        m_rows.clear();
    }
    m_nCurRow = -1;
    ClearSelectRows();
}

int CFaceObj::QueueLoadList(const QString& path, int flag)
{
    if (IsBackup())
        return kFalse;
    Gate gate(*this);
    if (!gate)
        return kFalse;
    m_stage.path = path;
    m_stage.flag = flag;
    return gate.Publish(7);
}

int CFaceObj::QueueClaimedLoad(const QString& path, int flag)
{
    // For a caller that has already claimed the slot, so Gate is not used: its own claim would
    // fail. A free slot or a running command is refused.
    if (m_nCommand.load() != kCommandClaimed)
        return kFalse;
    m_stage.path = path;
    m_stage.flag = flag;
    Publish(7);
    return kTrue;
}

int CFaceObj::SaveListFile(const QString& path)
{
    if (IsBackup())
        return kFalse;
    return m_engine.SaveCuefolio(path);
}

int CFaceObj::AddCuefolioToEnd(const QString& path)
{
    if (IsBackup())
        return kFalse;
    Gate gate(*this);
    if (!gate)
        return kFalse;
    m_host.LogInfo(0, QStringLiteral("CFaceObj::AddCuefolioToEnd"), QStringLiteral("加待播播表"));
    ItemInfo item;
    item.mediatype = playout::kMediaTypeListFile;
    QString name = path;
    // Both kinds of slash are handled and only the file name is kept: lists\night.ply and
    // lists/night.ply both give night.ply.
    name.replace(QLatin1Char('\\'), QLatin1Char('/'));
    item.mediapath = name.section(QLatin1Char('/'), -1);
    // Held until the publish, so that the staged row number still fits the list. Publish takes
    // m_commandLock inside it, which works because the command thread lets go of that lock before
    // it runs a command.
    std::lock_guard lock(m_csList);
    // An existing next-list entry is updated in place and keeps its play mode; otherwise a new one
    // is appended with mode 3.
    if (HasTrailingNextList()) {
        m_stage.row = RowCountLocked() - 1;
        item.playmode = m_rows.back().item.playmode;
        m_stage.item = item;
        m_stage.regroup = 0;
        m_stage.captionChanged = 0;
        m_stage.editCode = 22;
        return gate.Publish(4);
    }
    item.playmode = 3;
    m_stage.row = RowCountLocked();
    m_stage.items = {item};
    m_stage.editCode = 15;
    return gate.Publish(1);
}

int CFaceObj::DeleteSelectRows()
{
    if (IsBackup())
        return kFalse;
    Gate gate(*this);
    if (!gate)
        return kFalse;
    std::vector<int> selected = GetSelectRows();
    if (selected.size() < 2) {
        const int cur = m_nCurRow.load();
        if (!RowEditable(cur))
            return kFalse;
        if (cur < 0 || cur >= GetRowCount())
            return kFalse;
        m_stage.row = cur;
        m_stage.editCode = -1;
        return gate.Publish(3);
    }
    // Two or more selected rows go out as command 11 without a staged row, and one protected row
    // among them refuses the whole deletion.
    if (SelectionHasProtected())
        return kFalse;
    m_stage.editCode = -1;
    return gate.Publish(11);
}

int CFaceObj::MoveRowUp()
{
    if (IsBackup())
        return kFalse;
    // The early returns after a claim need no cleanup: the destructor of gate frees the slot if
    // nothing was published.
    Gate gate(*this);
    if (!gate || GetSelectRows().size() >= 2)
        return kFalse;
    const int cur = m_nCurRow.load();
    {
        std::lock_guard lock(m_csList);
        // The trailing next list neither moves nor is passed by another row. With 6 rows, the last
        // a next list, limit is 5: rows 1 to 4 can go up, and in MoveRowDown rows 0 to 3 can go
        // down.
        const int limit = RowCountLocked() - (HasTrailingNextList() ? 1 : 0);
        if (!(cur > 0 && cur < limit))
            return kFalse;
    }
    m_stage.row = cur;
    m_stage.moveUp = 1;
    m_stage.editCode = 43;
    return gate.Publish(2);
}

int CFaceObj::MoveRowDown()
{
    if (IsBackup())
        return kFalse;
    Gate gate(*this);
    if (!gate || GetSelectRows().size() >= 2)
        return kFalse;
    const int cur = m_nCurRow.load();
    {
        std::lock_guard lock(m_csList);
        const int limit = RowCountLocked() - (HasTrailingNextList() ? 1 : 0);
        if (!(cur >= 0 && cur + 1 < limit))
            return kFalse;
    }
    m_stage.row = cur + 1;
    m_stage.moveUp = 0;
    m_stage.editCode = 44;
    return gate.Publish(2);
}

int CFaceObj::PlaySelectRow()
{
    if (IsBackup())
        return kFalse;
    Gate gate(*this);
    if (!gate || GetSelectRows().size() >= 2)
        return kFalse;
    const int cur = m_nCurRow.load();
    if (cur < 0 || cur >= GetRowCount())
        return kFalse;
    m_stage.row = cur;
    return gate.Publish(6);
}

int CFaceObj::AddMediaFile(const FileDropList& paths)
{
    if (IsBackup() || paths.isEmpty())
        return kFalse;
    Gate gate(*this);
    if (!gate)
        return kFalse;
    m_host.LogInfo(0, QStringLiteral("AddMediaFile"), QStringLiteral("moveRow,%1").arg(m_nDropRow.load()));
    int target = 0;
    if (!InsertTarget(target))
        return kFalse;
    int playmode = 3;
    {
        std::lock_guard lock(m_csList);
        playmode = GetInheritedPlayMode(target);
    }
    std::vector<ItemInfo> items;
    // Probing may take long; the gate stays held throughout, so no other queued edit can shift the
    // target row in between.
    if (!ProbeFiles(paths, items, playmode))
        return kFalse;
    m_stage.row = target;
    m_stage.items = std::move(items);
    m_stage.editCode = 11;
    return gate.Publish(1);
}

int CFaceObj::DropMediaFiles(const FileInsertRecord& record)
{
    if (IsBackup() || record.paths.isEmpty())
        return kFalse;
    Gate gate(*this);
    if (!gate)
        return kFalse;
    int target = 0;
    if (!InsertTarget(target))
        return kFalse;
    int playmode = 3;
    {
        std::lock_guard lock(m_csList);
        playmode = GetInheritedPlayMode(target);
    }
    std::vector<ItemInfo> items;
    for (const QString& path : record.paths) {
        ItemInfo item;
        item.mediapath = path;
        item.playmode = playmode;
        // Nothing is probed here: one fixed length serves as both total length and out point.
        item.totallen = item.outpoint = kRelayLength;
        if (record.kind == 2)
            item.mediatype = playout::kMediaTypeSwitcher;
        else if (record.kind == 1)
            item.mediatype = playout::kMediaTypeCapture;
        items.push_back(item);
    }
    m_stage.row = target;
    m_stage.items = std::move(items);
    m_stage.editCode = 11;
    return gate.Publish(1);
}

int CFaceObj::InsertMediaFiles(const FileInsertRecord& record)
{
    if (IsBackup() || record.paths.isEmpty() || GetSelectRows().size() >= 2)
        return kFalse;
    Gate gate(*this);
    if (!gate)
        return kFalse;
    const int cur = m_nCurRow.load();
    int target = 0;
    int playmode = 3;
    ItemInfo current;
    {
        std::lock_guard lock(m_csList);
        const int count = RowCountLocked();
        const int trailing = HasTrailingNextList() ? count - 1 : -1;
        // New rows go below the current row, or to the end when there is none; both are refused
        // where they would land behind a trailing next list.
        if (cur < 0 || cur >= count) {
            if (trailing >= 0)
                return kFalse;
            target = count;
        } else {
            if (trailing >= 0 && cur >= trailing)
                return kFalse;
            target = cur + 1;
            current = m_rows[static_cast<std::size_t>(cur)].item;
        }
        playmode = GetInheritedPlayMode(target);
    }
    if (record.kind == 5) {
        // Without a current row files can still be appended, but a caption needs a row to belong
        // to, and current would be blank.
        if (cur < 0 || cur >= GetRowCount())
            return kFalse;
        current.cgpath = record.paths.first();
        return PublishRowUpdate(gate, cur, current, 0, 1, 32);
    }
    if (record.kind < 0 || record.kind > 2)
        return kFalse;
    std::vector<ItemInfo> items;
    if (record.kind == 0) {
        if (!ProbeFiles(record.paths, items, playmode))
            return kFalse;
    } else {
        for (const QString& path : record.paths) {
            ItemInfo item;
            item.mediatype = record.kind == 1 ? playout::kMediaTypeCapture : playout::kMediaTypeSwitcher;
            item.mediapath = path;
            item.playmode = playmode;
            item.totallen = item.outpoint = kRelayLength;
            items.push_back(item);
        }
    }
    m_stage.row = target;
    m_stage.items = std::move(items);
    m_stage.editCode = 11;
    return gate.Publish(1);
}

int CFaceObj::ReplaceMediaFile(const FileInsertRecord& record)
{
    if (IsBackup() || record.paths.isEmpty())
        return kFalse;
    Gate gate(*this);
    if (!gate)
        return kFalse;
    const bool several = GetSelectRows().size() >= 2;
    const int cur = m_nCurRow.load();
    ItemInfo item;
    if (!several) {
        if (!GetProgram(cur, item) || IsProtectedRow(cur))
            return kFalse;
        {
            std::lock_guard lock(m_csList);
            if (HasTrailingNextList() && cur == RowCountLocked() - 1)
                return kFalse;
        }
    } else {
        // With several rows selected, one row supplies the item that takes the new values: the
        // current row, or the first selected one if there is no current row.
        if (SelectionHasProtected() || !GetProgram(cur < 0 ? GetSelectRows().front() : cur, item))
            return kFalse;
    }
    if (item.mediatype == playout::kMediaTypeSeparator)
        return kFalse;
    int kind = record.kind;
    int editCode = 22;
    m_stage.withCaption = 0;
    // Kinds 10 to 12 are kinds 0 to 2 with the caption removed as well: 11 becomes 1, the caption
    // path is emptied and the edit code is 21 in place of 22.
    if (kind >= 10 && kind <= 12) {
        kind -= 10;
        item.cgpath.clear();
        m_stage.withCaption = 1;
        editCode = 21;
    }
    item.mediapath = record.paths.first();
    if (kind == 1 || kind == 2) {
        item.mediatype = kind == 1 ? playout::kMediaTypeCapture : playout::kMediaTypeSwitcher;
        item.mediafps = 25;
        item.totallen = item.outpoint = kRelayLength;
    } else if (kind == 0) {
        item.mediatype = playout::kMediaTypeClip;
        if (!GetMediaInfo(item.mediapath, item))
            return kFalse;
        // The old in and out points belong to the replaced file, so the new clip is set to run
        // from 0 to its full length.
        item.outpoint = item.totallen;
        item.inpoint = item.breakpoint = 0;
    } else {
        return kFalse;
    }
    item.fileexist = 1;
    m_stage.item = item;
    m_stage.row = cur;
    m_stage.regroup = 1;
    m_stage.captionChanged = 0;
    m_stage.editCode = editCode;
    // Command 4 updates the row staged here; command 5 reads the selection again when it runs.
    return gate.Publish(several ? 5 : 4);
}

int CFaceObj::ApplyPreviewClip(const ClipRangeInfo& clip)
{
    if (IsBackup())
        return kFalse;
    Gate gate(*this);
    if (!gate)
        return kFalse;
    // Both modes need a current row that is not the trailing next list: mode 0 rewrites it, or the
    // whole selection, and other modes insert the clip below it.
    const int cur = m_nCurRow.load();
    ItemInfo item;
    if (!GetProgram(cur, item))
        return kFalse;
    {
        std::lock_guard lock(m_csList);
        if (HasTrailingNextList() && cur >= RowCountLocked() - 1)
            return kFalse;
    }
    // Probed into an item of its own, because the in and out points come from the previewed clip
    // and only length, frame rate and picture size from the file.
    ItemInfo probed;
    if (!GetMediaInfo(clip.mediaPath, probed))
        return kFalse;
    const bool several = GetSelectRows().size() >= 2;
    if (clip.mode == 0) {
        if (several ? SelectionHasProtected() : IsProtectedRow(cur))
            return kFalse;
        if (item.mediatype == playout::kMediaTypeSeparator)
            return kFalse;
        // item is a copy of the existing row, so what is not set here, such as caption, play mode
        // and start time, stays.
        item.mediatype = playout::kMediaTypeClip;
        item.mediapath = clip.mediaPath;
        item.inpoint = item.breakpoint = static_cast<std::int32_t>(clip.inPoint);
        item.outpoint = static_cast<std::int32_t>(clip.outPoint);
        item.totallen = probed.totallen;
        item.mediafps = probed.mediafps;
        item.mediawidth = probed.mediawidth;
        item.mediaheight = probed.mediaheight;
        item.fileexist = 1;
        m_stage.item = item;
        m_stage.row = cur;
        m_stage.regroup = 1;
        m_stage.captionChanged = 0;
        m_stage.editCode = 23;
        return gate.Publish(several ? 5 : 4);
    }
    if (several)
        return kFalse;
    ItemInfo added;
    added.mediatype = playout::kMediaTypeClip;
    added.mediapath = clip.mediaPath;
    added.inpoint = added.breakpoint = static_cast<std::int32_t>(clip.inPoint);
    added.outpoint = static_cast<std::int32_t>(clip.outPoint);
    added.totallen = probed.totallen;
    added.mediafps = probed.mediafps;
    added.mediawidth = probed.mediawidth;
    added.mediaheight = probed.mediaheight;
    {
        std::lock_guard lock(m_csList);
        added.playmode = GetInheritedPlayMode(cur + 1);
    }
    m_stage.row = cur + 1;
    m_stage.items = {added};
    m_stage.editCode = 14;
    return gate.Publish(1);
}

int CFaceObj::DropCgFile(const FileDropList& paths)
{
    if (IsBackup() || paths.isEmpty())
        return kFalse;
    Gate gate(*this);
    if (!gate)
        return kFalse;
    const int drop = m_nDropRow.load();
    ItemInfo item;
    if (!GetProgram(drop, item))
        return kFalse;
    {
        std::lock_guard lock(m_csList);
        if (HasTrailingNextList() && drop == RowCountLocked() - 1)
            return kFalse;
    }
    // Only the first path is used, since a row holds one caption path.
    item.cgpath = paths.first();
    return PublishRowUpdate(gate, drop, item, 0, 1, 32);
}

int CFaceObj::AllProgramExist()
{
    Gate gate(*this);
    if (!gate)
        return kFalse;
    m_host.LogInfo(0, QStringLiteral("CFaceObj::AllProgramExist"), QStringLiteral("判断文件存在性"));
    return gate.Publish(8);
}

int CFaceObj::RemoveCgFile()
{
    if (IsBackup())
        return kFalse;
    Gate gate(*this);
    if (!gate)
        return kFalse;
    const int cur = m_nCurRow.load();
    ItemInfo item;
    if (!GetProgram(cur, item))
        return kFalse;
    item.cgpath.clear();
    return PublishRowUpdate(gate, cur, item, 0, 1, 32);
}

int CFaceObj::SetRowEnableState(int state)
{
    if (IsBackup())
        return kFalse;
    Gate gate(*this);
    if (!gate)
        return kFalse;
    const int cur = m_nCurRow.load();
    ItemInfo item;
    if (!GetProgram(cur, item) || !RowEditable(cur))
        return kFalse;
    item.enablestate = state;
    return PublishRowUpdate(gate, cur, item, 1, 0, 41);
}

int CFaceObj::SetRowStopLine(int value)
{
    if (IsBackup())
        return kFalse;
    Gate gate(*this);
    if (!gate)
        return kFalse;
    const int cur = m_nCurRow.load();
    ItemInfo item;
    // An unchanged value is refused as well, so it causes no command and no undo entry.
    if (!GetProgram(cur, item) || !RowEditable(cur) || item.StopLineState == value)
        return kFalse;
    item.StopLineState = value;
    return PublishRowUpdate(gate, cur, item, 0, 0, 42);
}

// The cell edits: one changed field of one row, command 4.
#define CUEFOLIO_ROW_UPDATE(ROW, REGROUP, CODE, CHANGE)                                                           \
    if (IsBackup())                                                                                                \
        return kFalse;                                                                                              \
    Gate gate(*this);                                                                                              \
    if (!gate)                                                                                                     \
        return kFalse;                                                                                              \
    ItemInfo item;                                                                                                 \
    if (!GetProgram((ROW), item))                                                                                  \
        return kFalse;                                                                                              \
    CHANGE;                                                                                                        \
    return PublishRowUpdate(gate, (ROW), item, (REGROUP), 0, (CODE))

int CFaceObj::SetRowPlayMode(int row, int mode)
{
    // The macro holds the returns of this method, so nothing placed after it would run. A comma
    // outside parentheses in the change block would be read as a new macro argument. Mode 5 also
    // resets the start time.
    CUEFOLIO_ROW_UPDATE(row, 1, 63, {
        item.playmode = mode;
        if (mode == 5)
            item.starttime = 0;
    });
}

int CFaceObj::SetRowStartTime(int row, std::int32_t ms, int withDate)
{
    CUEFOLIO_ROW_UPDATE(row, 1, withDate ? 61 : 62, item.starttime = ms);
}

int CFaceObj::SetRowDuration(int row, std::int32_t length)
{
    CUEFOLIO_ROW_UPDATE(row, 1, 64, item.totallen = item.outpoint = length);
}

int CFaceObj::SetRowAudioChannel(int row, const QString& text)
{
    // The cell holds text, so it is matched against three loaded labels to get 0, 1 or 2; a text
    // that fits none of them becomes 3.
    int value = 3;
    if (text == m_host.LoadText(17019))
        value = 0;
    else if (text == m_host.LoadText(17020))
        value = 1;
    else if (text == m_host.LoadText(17021))
        value = 2;
    CUEFOLIO_ROW_UPDATE(row, 0, 65, item.audiochannel = value);
}

int CFaceObj::SetRowRemark(int row, const QString& text)
{
    CUEFOLIO_ROW_UPDATE(row, 0, -1, item.remark = text);
}

int CFaceObj::SetRowMediaPath(int row, const QString& path)
{
    CUEFOLIO_ROW_UPDATE(row, 0, -1, item.mediapath = path);
}

int CFaceObj::ToggleRowCountDown(int code, int row, int flag)
{
    // Read once into a local: the macro uses its row argument twice, and the current row could
    // change between the two.
    const int target = row == -1 ? m_nCurRow.load() : row;
    CUEFOLIO_ROW_UPDATE(target, 0, -1, {
        if (code == 1000)
            item.CountDownState ^= flag;
    });
}

#undef CUEFOLIO_ROW_UPDATE

int CFaceObj::SetRowStartDate(int row, const platform::OleDate& date)
{
    if (IsBackup())
        return kFalse;
    int first = 0;
    ItemInfo item;
    {
        std::lock_guard lock(m_csList);
        first = FirstItemRow();
    }
    if (!GetProgram(row, item))
        return kFalse;
    // The first item carries the list's own date, so changing it moves the base from which the
    // other rows count. Other rows get a start time relative to that base.
    if (row == first) {
        // Claimed in this branch only: the other path ends in SetRowStartTime, which claims the
        // slot itself and would be refused if it were held here.
        Gate gate(*this);
        if (!gate)
            return kFalse;
        m_stage.row = row;
        m_stage.baseDate = date;
        m_stage.editCode = 61;
        return gate.Publish(13);
    }
    const platform::OleDate base = m_engine.GetStartDate().DateOnly();
    // Dates without their time are subtracted, so the result is whole apart from rounding; -0.5
    // lets a tiny negative error pass and refuses a date before the list's.
    const double days = (date.DateOnly() - base).GetTotalDays();
    if (days < -0.5)
        return kFalse;
    // Keeps the time of day and replaces the day: 10:00 is 36,000,000 ms, and a date two days
    // after the list's gives 172,800,000 + 36,000,000 = 208,800,000.
    const std::uint64_t timeOfDay = static_cast<std::uint32_t>(item.starttime) % 86'400'000u;
    const long whole = std::lround(days);
    const std::uint64_t ms = timeOfDay + static_cast<std::uint64_t>(std::max(whole, 0L)) * 86'400'000u;
    // A start time counts milliseconds from the list's date in 32 bits: some 49 days at most. A
    // later date would wrap round to an early time on the list's first days.
    if (ms > std::numeric_limits<std::uint32_t>::max()) {
        LOG4CPLUS_WARN(Logger(), "[edit] a start date " << whole << " days after the list's date is refused: an item's"
                                                        " start time reaches 49 days at most");
        m_host.LogInfo(0, QStringLiteral("CFaceObj::SetRowStartDate"),
                       QStringLiteral("开始日期超出播表日期后49天，已拒绝"));
        return kFalse;
    }
    // Values above 2,147,483,647, from the evening of day 24 on, turn negative in the signed field
    // and must be cast back to unsigned when read, as above. Day 49 fits up to 17:02:47.295.
    return SetRowStartTime(row, static_cast<std::int32_t>(static_cast<std::uint32_t>(ms)), kTrue);
}

int CFaceObj::InsertSeparatorRow()
{
    // Refused on the backup too: its list follows the master's and a local row would drift from it.
    if (IsBackup())
        return kFalse;
    Gate gate(*this);
    if (!gate)
        return kFalse;
    const int cur = m_nCurRow.load();
    if (cur < 0 || cur > GetRowCount())
        return kFalse;
    ItemInfo item;
    item.mediatype = playout::kMediaTypeSeparator;
    item.mediapath = m_host.LoadText(17073);
    item.enablestate = 2;
    // The separator takes the current row's place and pushes that row down, unlike inserted files,
    // which go below it.
    m_stage.row = cur;
    m_stage.items = {item};
    m_stage.editCode = 16;
    return gate.Publish(1);
}

int CFaceObj::CopyOrPasteProgram(int copy)
{
    if (IsBackup())
        return kFalse;
    Gate gate(*this);
    if (!gate)
        return kFalse;
    if (copy)
        return gate.Publish(14);
    if (GetSelectRows().size() >= 2) {
        m_host.LogInfo(1, QStringLiteral("CopyOrPasteProgram"), QStringLiteral("选中多行，粘贴无效"));
        return kFalse;
    }
    const int cur = m_nCurRow.load();
    // Held until the publish, as in AddCuefolioToEnd. Paste goes below the current row, or to the
    // end without one, and not behind a next list: with 8 rows and row 3 current, the target is 4.
    std::lock_guard lock(m_csList);
    const int count = RowCountLocked();
    if (cur >= 0 && cur < count) {
        if (HasTrailingNextList() && cur == count - 1)
            return kFalse;
        m_stage.row = cur + 1;
    } else {
        if (HasTrailingNextList())
            return kFalse;
        m_stage.row = count;
    }
    return gate.Publish(15);
}

int CFaceObj::QueuePlayEmergencyList(const QString& path)
{
    if (IsBackup())
        return kFalse;
    Gate gate(*this);
    if (!gate)
        return kFalse;
    m_stage.path = path;
    return gate.Publish(52);
}

int CFaceObj::QueueReturnNormalList()
{
    if (IsBackup())
        return kFalse;
    Gate gate(*this);
    if (!gate)
        return kFalse;
    return gate.Publish(53);
}

int CFaceObj::QueueBestPosition()
{
    if (IsBackup())
        return kFalse;
    Gate gate(*this);
    return gate ? gate.Publish(10) : kFalse;
}

int CFaceObj::QueueUndo()
{
    if (IsBackup())
        return kFalse;
    Gate gate(*this);
    return gate ? gate.Publish(12) : kFalse;
}

int CFaceObj::QueueCountDown()
{
    Gate gate(*this);
    return gate ? gate.Publish(16) : kFalse;
}

// ---- row actions --------------------------------------------------------------------------------

int CFaceObj::PreviewCurrentRow()
{
    ItemInfo item;
    if (!GetProgram(m_nCurRow.load(), item))
        return kFalse;
    PreviewClipInfo info;
    info.mediaPath = item.mediapath;
    info.inPoint = static_cast<std::uint32_t>(item.inpoint);
    info.outPoint = static_cast<std::uint32_t>(item.outpoint);
    // info lives on this stack, so its address is good just for the length of the SendMsg call; a
    // receiver that wants it later has to copy it. The same goes for the text pointers sent below.
    m_host.SendMsg(kPeekreelSysName, CUEFOLIO_PREVIEW_CLIP, &info, 0);
    return kTrue;
}

int CFaceObj::OpenCgFile()
{
    ItemInfo item;
    if (!GetProgram(m_nCurRow.load(), item))
        return kFalse;
    const QString path = m_host.GetPhysicalPath(item.cgpath);
    const QString tag = QStringLiteral("CFaceObj::OpenCgFile");
    if (path.isEmpty()) {
        LOG4CPLUS_WARN(Logger(), "[edit] caption package '" << item.cgpath.toStdString()
                                                            << "' has no real path; editor not started");
        m_host.LogInfo(0, tag, QStringLiteral("打开Glyphos失败!"));
        return kFalse;
    }
    const QString program = QDir(m_host.GetProgramFolder()).filePath(QStringLiteral("Glyphos/Glyphos"));
    // An argument vector, never a shell line: a '"' or a blank is legal in a Linux file name.
    const bool started = QProcess::startDetached(program, QStringList{path});
    m_host.LogInfo(0, tag, started ? QStringLiteral("打开Glyphos成功!") : QStringLiteral("打开Glyphos失败!"));
    m_host.LogInfo(0, tag, QStringLiteral("打开字幕路径:") + path);
    return started ? kTrue : kFalse;
}

int CFaceObj::ShowSourceInBrowser()
{
    ItemInfo item;
    if (!GetProgram(m_nCurRow.load(), item) || item.mediatype == playout::kMediaTypeListFile)
        return kFalse;
    if (!m_host.IsItemSourceAvailable(item.mediatype, item.mediapath)) {
        m_host.OnMessageBox(QString(), m_host.LoadText(17052), 0);
        return kFalse;
    }
    // The browser gets the logical path, with the root name put before it for live sources: a
    // switcher path In1 is sent as "Switcher - In1" with kind 3. Capture has kind 2, other items
    // 0.
    QString text = item.mediapath;
    long kind = 0;
    if (item.mediatype == playout::kMediaTypeSwitcher) {
        text = m_host.GetSwitcherRootName() + QStringLiteral(" - ") + item.mediapath;
        kind = 3;
    } else if (item.mediatype == playout::kMediaTypeCapture) {
        text = m_host.GetCaptureRootName() + QStringLiteral(" - ") + item.mediapath;
        kind = 2;
    }
    m_host.SendMsg(kCliprackSysName, CUEFOLIO_CG_FOLDER, &text, kind);
    return kTrue;
}

int CFaceObj::ShowCgFileInBrowser()
{
    ItemInfo item;
    if (!GetProgram(m_nCurRow.load(), item))
        return kFalse;
    const QString physical = m_host.GetPhysicalPath(item.cgpath);
    if (physical.isEmpty() || !QFileInfo::exists(physical)) {
        m_host.OnMessageBox(QString(), m_host.LoadText(17053), 0);
        return kFalse;
    }
    // The physical path served only to check that the file is there; the browser is sent the
    // logical one.
    QString text = item.cgpath;
    m_host.SendMsg(kCliprackSysName, CUEFOLIO_CG_FOLDER, &text, 1);
    return kTrue;
}

int CFaceObj::ShowNamedCgFileInBrowser()
{
    ItemInfo item;
    if (!GetProgram(m_nCurRow.load(), item) || !item.mediapath.contains(QLatin1Char('\\')))
        return kFalse;
    // Derives the caption name from the clip's: Clips\News\open.mpg gives CGMain\open.cg. A dot in
    // first place does not count as the start of an extension.
    const QString name = item.mediapath.section(QLatin1Char('\\'), -1);
    const int dot = name.lastIndexOf(QLatin1Char('.'));
    QString text = QStringLiteral("CGMain\\") + (dot > 0 ? name.left(dot) : name) + QStringLiteral(".cg");
    m_host.SendMsg(kCliprackSysName, CUEFOLIO_CG_FOLDER, &text, 1);
    return kTrue;
}

// ---- reads and selection ------------------------------------------------------------------------

int CFaceObj::GetProgram(int row, ItemInfo& out) const
{
    std::lock_guard lock(m_csList);
    if (row < 0 || row >= RowCountLocked())
        return kFalse;
    // Gives a copy, so the caller can change it without holding the lock; index is set to the row
    // asked for. A row out of range, such as -1 for no current row, leaves out as it was.
    out = m_rows[static_cast<std::size_t>(row)].item;
    out.index = row;
    return kTrue;
}

int CFaceObj::GetRowCount() const
{
    std::lock_guard lock(m_csList);
    return RowCountLocked();
}

std::vector<ItemInfo> CFaceObj::GetRows() const
{
    std::lock_guard lock(m_csList);
    std::vector<ItemInfo> rows;
    rows.reserve(m_rows.size());
    for (const EditedRow& row : m_rows)
        rows.push_back(row.item);
    return rows;
}

std::vector<int> CFaceObj::GetSelectRows() const
{
    std::lock_guard lock(m_csSelect);
    return m_selectRows;
}

void CFaceObj::AddSelectRow(int row)
{
    {
        std::lock_guard lock(m_csSelect);
        const int cur = m_nCurRow.load();
        // The first added row brings the current one along: with row 3 current and row 7 added,
        // the selection becomes 3 and 7, which the edits treat as several rows.
        if (m_selectRows.empty() && cur >= 0)
            m_selectRows.push_back(cur);
        m_selectRows.push_back(row);
    }
    Post(0, nullptr, kRowReselect);
    RefreshSelectionInfo();
}

void CFaceObj::SelectRowRange(int row)
{
    const int cur = m_nCurRow.load();
    if (cur < 0 || row < 0)
        return;
    {
        std::lock_guard lock(m_csSelect);
        m_selectRows.clear();
        // The range includes both ends in rising order: current 7 and row 4 give 4, 5, 6, 7.
        // Choosing the current row itself leaves the selection empty, and the edits then work on
        // the current row.
        if (cur != row)
            for (int r = std::min(cur, row); r <= std::max(cur, row); ++r)
                m_selectRows.push_back(r);
    }
    Post(0, nullptr, kRowReselect);
    RefreshSelectionInfo();
}

void CFaceObj::ClearSelectRows()
{
    {
        std::lock_guard lock(m_csSelect);
        m_selectRows.clear();
    }
    m_host.SetProgramText(0, QString());
    m_host.SetProgramText(1, QString());
    Post(0, nullptr, kRowReselect);
}

void CFaceObj::SelectSameMediaRows(const QString& text)
{
    ItemInfo current;
    if (text.isEmpty() || !GetProgram(m_nCurRow.load(), current))
        return;
    {
        // Both locks are taken in one step that avoids deadlock with code taking them one after
        // the other. text just has to be non-empty; the comparison uses the current row's media
        // path.
        std::scoped_lock lock(m_csSelect, m_csList);
        m_selectRows.clear();
        for (int r = 0; r < RowCountLocked(); ++r)
            if (m_rows[static_cast<std::size_t>(r)].item.mediapath == current.mediapath)
                m_selectRows.push_back(r);
    }
    Post(0, nullptr, kRowReselect);
}

void CFaceObj::RefreshSelectionInfo()
{
    if (GetSelectRows().size() >= 2) {
        {
            // Set under the lock the sync thread waits with, so the wake is not lost; the summing
            // is left to that thread.
            std::lock_guard lock(m_syncLock);
            m_syncWake = true;
        }
        m_syncCv.notify_all();
        return;
    }
    const int cur = m_nCurRow.load();
    ItemInfo item;
    // A single row with time error 2 has its gap text requested by command 9. If the slot is busy
    // the request is simply left out.
    if (GetProgram(cur, item) && item.timeerror == 2 && !IsBackup()) {
        Gate gate(*this);
        if (gate) {
            m_stage.row = cur;
            gate.Publish(9);
        }
    }
}

void CFaceObj::SyncLoop(std::stop_token stop)
{
    while (!stop.stop_requested()) {
        {
            std::unique_lock lock(m_syncLock);
            m_syncCv.wait(lock, stop, [this] { return m_syncWake; });
            if (stop.stop_requested())
                break;
            // Cleared before the pause: a click during the pause sets it again and causes one more
            // sum, so the last selection is the one shown in the end.
            m_syncWake = false;
        }
        // Let a burst of selection clicks settle before summing.
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        std::uint64_t total = 0;
        {
            std::scoped_lock lock(m_csSelect, m_csList);
            // More selected rows than list rows means the selection no longer fits the list; this
            // round is left out and the shown text stays.
            if (m_selectRows.size() > m_rows.size())
                continue;
            for (int row : m_selectRows) {
                if (row < 0 || row >= RowCountLocked())
                    continue;
                const ItemInfo& item = m_rows[static_cast<std::size_t>(row)].item;
                // Separators get enable state 2 in InsertSeparatorRow, so they are left out of the
                // sum, as are rows whose file is missing.
                if (item.fileexist != 0 && item.enablestate == 0)
                    total += TimeCodeDurationMs(static_cast<std::uint32_t>(item.outpoint),
                                                static_cast<std::uint32_t>(item.inpoint),
                                                static_cast<unsigned>(item.mediafps));
            }
        }
        // 3,725,000 ms are 3725 s and show as 01:02:05. Hours do not wrap at 24: 90,000 s show as
        // 25:00:00.
        const std::uint64_t seconds = total / 1000;
        m_host.SetProgramText(0, m_host.LoadText(17059) + QString::asprintf("%02d:%02d:%02d",
                                                                              static_cast<int>(seconds / 3600),
                                                                              static_cast<int>(seconds / 60 % 60),
                                                                              static_cast<int>(seconds % 60)));
    }
    m_syncDone = true;
}
