#pragma once
// Layout saving, shared by the playout program (command 10105) and the caption editor (command
// 40015): a settings group of the program's window layout is written as an INI file
// "UI/SavedStyle.ui" in the program folder, through a temporary file renamed over the old one, so a
// layout can be carried to another machine and a failed save leaves the old file as it was. No
// special rights are needed.
#include <QByteArray>
#include <QString>

class QSettings;

namespace look {

enum class SaveStyleResult { Invalid = 0, Saved, RemoveFailed, SaveFailed };

QString SavedStylePath(const QString& programFolder);

// Where the playout frame keeps its window layout between runs, one group per run mode
// ("Settings_Edit", "Settings_Playout"): "UI/Workspace.ini" in the program folder, so each run folder
// has its own.
QString WorkspaceSettingsPath(const QString& programFolder);

// Copies every key of `group` in `workspace` into the file, under the same group. When the group
// holds nothing yet, the arrangement on screen (`geometry`, `state`, as the frame stores them on
// close) is saved instead, so the command never silently writes nothing.
// RemoveFailed: the old file is there but cannot be replaced (not a regular file); SaveFailed: the
// folder "UI" is missing or the file cannot be written.
SaveStyleResult SaveWorkspaceLayout(QSettings& workspace, const QString& group, const QString& programFolder,
                                    const QByteArray& geometry, const QByteArray& state);

}  // namespace look
