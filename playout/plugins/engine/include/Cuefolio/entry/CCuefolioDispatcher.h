#pragma once
// The playlist plug-in's message dispatcher: the one receiver of every SendMsg to "Cuefolio.dll".
// One table maps each id to its role rule (always, backup only, not on the backup), its log line
// and its call on the engine, the editor or the grid.
//
// Rules that keep master and backup in step: an id marked "not on the backup" does nothing and logs
// nothing on the backup; an id marked "backup only" writes away from the backup only the log line
// meant for every machine. Every id returns 0; unknown ids are ignored; a null pointer payload is
// logged and dropped. The role is read once per message from the engine.
//
// Threads: DocProc on the sender's thread; the dispatcher has no state of its own besides the
// target pointers, which are set before the first message and outlive the dispatcher.
#include "Cuefolio/entry/DispatchTargets.h"

#include <QString>

namespace playout {

struct DispatchTargets {
    IDispatchEngine* engine = nullptr;
    IDispatchEditor* editor = nullptr;
    IDispatchGrid* grid = nullptr;
    IDispatchHost* host = nullptr;
};

enum class DispatchRule { Invalid = 0, Always, BackupOnly, NotOnBackup };

// 7021: a plain file name ending in ".ply" (any case): no folder separators, no "..", not empty.
// The name comes from the master over the network, so anything else could write outside the list
// folder (and later be handed to the save hook).
bool IsPlainListFileName(const QString& name);
// The list folder joined with a plain name: one "/" between them.
QString JoinListFolder(const QString& folder, const QString& name);
// 20001: an existing regular ".ply" file (any case) whose canonical path lies inside the canonical
// list folder by the rule of the operator's load button (IsInListFolder). Symbolic links are
// followed before the test.
bool IsLoadableListFile(const QString& path, const QString& listFolder, QString* reason = nullptr);

class CCuefolioDispatcher {
public:
    explicit CCuefolioDispatcher(DispatchTargets targets);
    // Acts on one message; always 0. lParam is never read.
    int DocProc(int id, long wParam, long lParam);
    // The rule of an id; Invalid for an id the dispatcher ignores.
    static DispatchRule RuleOf(int id);

private:
    struct Entry;
    static const Entry* Find(int id);
    void Log(const QString& text, std::uint32_t number = 0);
    void SaveList(const SyncItemRecord& record);
    void LoadList(const QString& path);
    void ExportHtml(const QString& path);

    DispatchTargets m_targets;
};

}  // namespace playout
