#pragma once
// Paths on Linux for a system whose stored files keep Windows-style logical paths.
// All functions are thread-safe and never throw.
#include <QString>
#include <QStringList>

#include <chrono>
#include <optional>

namespace platform {

// Folder of the running program (from /proc/self/exe), without a trailing "/".
QString ProgramFolder();

// Joins two path pieces with exactly one "/" between them; an empty piece adds nothing.
QString JoinPath(const QString& first, const QString& second);

// Turns a stored path ("MediaMain\news\a.mxf", backslashes or slashes) into a native relative or
// absolute path with "/" separators. Empty components (doubled separators) collapse. Refuses, with
// nullopt, any ".." component: stored paths arrive from playlist files and from the network and must
// never climb out of the folder they are resolved against. "." components are dropped.
std::optional<QString> StoredPathToNative(const QString& stored);

// True for a native absolute path (a leading "/").
bool IsAbsolutePath(const QString& path);

// Removes the temporary files an atomic save of `target` leaves beside it when the process dies
// before the rename ("list.ply.Ab12Cd": the target's name, a dot and six letters or digits) and that
// nothing has written for `minAge`, so a save in progress elsewhere keeps its file. Returns the
// paths removed (callers log them).
QStringList RemoveStaleSaveTemporaries(const QString& target,
                                       std::chrono::seconds minAge = std::chrono::seconds(60));

}  // namespace platform
