/*
 * Tells by path text alone whether a file lies below the list folder, and completes list names
 * with the .ply ending.
 */
#include "Cuefolio/helpers/ListFolderRule.h"

#include <QDir>
#include <QFileInfo>

namespace playout {

namespace {
QString Clean(const QString& path)
{
    return QDir::cleanPath(QFileInfo(QDir::fromNativeSeparators(path)).absoluteFilePath());
}
}  // namespace

bool IsInListFolder(const QString& listFolder, const QString& path)
{
    if (listFolder.isEmpty() || path.isEmpty())
        return false;
    QString folder = Clean(listFolder);
    const QString file = Clean(path);
    // Without the closing slash, /lists would also accept /lists2/a.ply; a root folder already
    // ends with one.
    if (!folder.endsWith(QLatin1Char('/')))
        folder += QLatin1Char('/');
    return file.startsWith(folder) && file.size() > folder.size();
}

QString WithPlyExtension(const QString& path)
{
    return path.endsWith(QStringLiteral(".ply")) ? path : path + QStringLiteral(".ply");
}

}  // namespace playout
