#pragma once
// Where list files may lie, one rule for every way a list comes in or goes out: the view's load,
// save, save as and append buttons and the outside load request. Any thread.
#include <QString>

namespace playout {

// A list file lies in the list folder or below it: the cleaned absolute paths are compared at a
// separator boundary, case-sensitive, so "/lists-old/a.ply" is not inside "/lists" and
// "/lists/../etc/a.ply" is not either. The folder itself is not a list file.
bool IsInListFolder(const QString& listFolder, const QString& path);
// The path with ".ply" appended unless it already ends with exactly ".ply".
QString WithPlyExtension(const QString& path);

}  // namespace playout
