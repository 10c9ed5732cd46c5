/*
 * Replaces the engine, editor, grid and host behind a CCuefolioDispatcher, so messages can be
 * tested without any of them. A test sets the fakes' public fields, sends a message through Rig,
 * then reads the Journal. The engine, editor and grid write to the calls list under their own
 * prefix, while the host writes only log lines. Plain state queries, such as the role or the list
 * folder, leave no entry.
 */
#pragma once
// Recording fakes of the dispatcher's targets: each call appends one line to a shared journal, so a
// test compares what happened, in order, with one list of strings.
#include "Cuefolio/entry/CCuefolioDispatcher.h"

#include <QString>
#include <QStringList>

#include <atomic>
#include <vector>

namespace dispatch_test {

// The calls of three fakes share one list, which keeps their order across targets; the order
// between a call and a log line is lost. Nothing here locks, so messages are to be sent from one
// thread at a time.
struct Journal {
    QStringList calls;  // "engine.DealPeekairMsg(4,0)", ...
    QStringList logs;   // "number|tag|text"
};

// Records are cut down to one field in the journal, such as op, playId, count or the year, so a
// test cannot see a difference in the others.
class FakeEngine : public playout::IDispatchEngine {
public:
    explicit FakeEngine(Journal& j) : m_j(j) {}
    std::atomic<int> role{playout::kRoleMaster};
    int countDown = 42;
    QString listPath = QStringLiteral("/lists/Morning.ply");
    // Not journaled, so expected calls do not depend on how often the role is asked for.
    int GetConsultState() const override { return role.load(); }
    // Answers with the countDown field whatever the arguments are; they show up only in the
    // journal.
    int CheckCountDown(int compute, int start) override { Call(QStringLiteral("CheckCountDown(%1,%2)").arg(compute).arg(start)); return countDown; }
    void SetLoopPlay(long loop) override { Call(QStringLiteral("SetLoopPlay(%1)").arg(loop)); }
    void DealPeekairMsg(int code, long value) override { Call(QStringLiteral("DealPeekairMsg(%1,%2)").arg(code).arg(value)); }
    void DealBaseFrameMsg(const SyncItemRecord& r) override { Call(QStringLiteral("DealBaseFrameMsg(%1)").arg(r.op)); }
    void SetPlayProgram(const SyncPlayMark& m) override { Call(QStringLiteral("SetPlayProgram(%1)").arg(m.playId)); }
    void SetBackupWaitItem(long row) override { Call(QStringLiteral("SetBackupWaitItem(%1)").arg(row)); }
    void UpdateBackupPlayState(const SyncPlayStatusArgs& u) override { Call(QStringLiteral("UpdateBackupPlayState(%1)").arg(u.count)); }
    void SaveCuefolio(const QString& path) override { Call(QStringLiteral("SaveCuefolio(%1)").arg(path)); }
    void SetPeerBackup(int value) override { Call(QStringLiteral("SetPeerBackup(%1)").arg(value)); }
    void RestoreOnAirSource(long sender) override { Call(QStringLiteral("RestoreOnAirSource(%1)").arg(sender)); }
    void SetBackupDate(const platform::OleDate& d) override { Call(QStringLiteral("SetBackupDate(%1)").arg(d.GetYear())); }
    void HostMachineShutDown(long sender) override { Call(QStringLiteral("HostMachineShutDown(%1)").arg(sender)); }
    void DealBaseFrameSeekMsg(int code, const SyncPlayMark* m) override
    {
        // A null mark is valid here and is written as -1, as for BASEFRAME_EMERGENCY_SWITCH, which
        // gives "engine.DealBaseFrameSeekMsg(5,-1)".
        Call(QStringLiteral("DealBaseFrameSeekMsg(%1,%2)").arg(code).arg(m == nullptr ? -1 : m->playId));
    }
    void PlayProgramFromBegin() override { Call(QStringLiteral("PlayProgramFromBegin()")); }
    void ReportWaitingInfo() override { Call(QStringLiteral("ReportWaitingInfo()")); }
    QString GetCurrentListPath() override { Call(QStringLiteral("GetCurrentListPath()")); return listPath; }

private:
    void Call(const QString& s) { m_j.calls << QStringLiteral("engine.") + s; }
    Journal& m_j;
};

class FakeEditor : public playout::IDispatchEditor {
public:
    explicit FakeEditor(Journal& j) : m_j(j) {}
    // Several paths are joined with commas: a.mxf and b.mxf give
    // "editor.DropMediaFiles(a.mxf,b.mxf)". Insert and replace write the record's kind instead of
    // its paths.
    void DropMediaFiles(const FileInsertRecord& f) override { Call(QStringLiteral("DropMediaFiles(%1)").arg(f.paths.join(','))); }
    void DropCgFile(const FileDropList& f) override { Call(QStringLiteral("DropCgFile(%1)").arg(f.join(','))); }
    void AddMediaFile(const FileDropList& f) override { Call(QStringLiteral("AddMediaFile(%1)").arg(f.join(','))); }
    void InsertMediaFiles(const FileInsertRecord& f) override { Call(QStringLiteral("InsertMediaFiles(%1)").arg(f.kind)); }
    void ReplaceMediaFile(const FileInsertRecord& f) override { Call(QStringLiteral("ReplaceMediaFile(%1)").arg(f.kind)); }
    void ApplyPreviewClip(const ClipRangeInfo& c) override { Call(QStringLiteral("ApplyPreviewClip(%1)").arg(c.mediaPath)); }
    void ClearList() override { Call(QStringLiteral("ClearList()")); }
    void QueuePlayEmergencyList(const QString& p) override { Call(QStringLiteral("QueuePlayEmergencyList(%1)").arg(p)); }
    void QueueReturnNormalList() override { Call(QStringLiteral("QueueReturnNormalList()")); }

private:
    void Call(const QString& s) { m_j.calls << QStringLiteral("editor.") + s; }
    Journal& m_j;
};

class FakeGrid : public playout::IDispatchGrid {
public:
    explicit FakeGrid(Journal& j) : m_j(j) {}
    // Set to false to play a grid that refuses the file.
    bool acceptLoad = true;
    std::vector<QStringList> rows{{QStringLiteral("序号"), QStringLiteral("名称")}};
    void OnDragOver(const ScreenPoint& p) override { Call(QStringLiteral("OnDragOver(%1,%2)").arg(p.x()).arg(p.y())); }
    void OnDragRow(const ScreenPoint& p) override { Call(QStringLiteral("OnDragRow(%1,%2)").arg(p.x()).arg(p.y())); }
    void ShowOnAirRow() override { Call(QStringLiteral("ShowOnAirRow()")); }
    void ClearRows() override { Call(QStringLiteral("ClearRows()")); }
    bool LoadListFile(const QString& path, int flag) override
    {
        // Recorded before the answer is given, so a refused load still leaves its line.
        Call(QStringLiteral("LoadListFile(%1,%2)").arg(path).arg(flag));
        return acceptLoad;
    }
    // Only recorded: the engine fake goes on answering GetCurrentListPath with its own listPath
    // field.
    void SetCurrentListPath(const QString& path) override { Call(QStringLiteral("SetCurrentListPath(%1)").arg(path)); }
    std::vector<QStringList> GetExportRows() override { Call(QStringLiteral("GetExportRows()")); return rows; }

private:
    void Call(const QString& s) { m_j.calls << QStringLiteral("grid.") + s; }
    Journal& m_j;
};

class FakeHost : public playout::IDispatchHost {
public:
    explicit FakeHost(Journal& j) : m_j(j) {}
    QString listFolder;
    int language = 0;
    bool shutDown = false;
    void LogInfo(std::uint32_t number, const QString& tag, const QString& text) override
    {
        // Tag and text are filled in by one arg call, so a place marker inside the tag is not
        // replaced by the text. The test's L() builds the same form.
        m_j.logs << QStringLiteral("%1|%2|%3").arg(number).arg(tag, text);
    }
    QString GetListFolder() override { return listFolder; }
    int GetLanguage() override { return language; }
    bool GetShutDownFlag() override { return shutDown; }

private:
    Journal& m_j;
};

// The four fakes wired to one dispatcher.
struct Rig {
    // Declared first because the fakes below keep a reference to it; it is built before them and
    // destroyed after them.
    Journal journal;
    FakeEngine engine{journal};
    FakeEditor editor{journal};
    FakeGrid grid{journal};
    FakeHost host{journal};
    // Takes the fakes by address in the order engine, editor, grid, host, so it comes after them
    // and the Rig has to stay where it was built.
    playout::CCuefolioDispatcher dispatcher{{&engine, &editor, &grid, &host}};
    // For ids that expect a record. The address is passed as a long, and the object behind it must
    // live until the call returns.
    int Send(int id, const void* payload) { return dispatcher.DocProc(id, reinterpret_cast<long>(payload), 0); }
    // For ids that take a plain value. Write a zero as 0L, since a bare 0 fits both overloads
    // equally well and does not compile.
    int Send(int id, long value) { return dispatcher.DocProc(id, value, 0); }
};

}  // namespace dispatch_test
