/*
 * Finds the program's own folder, joins and normalises slash-separated paths, and clears out old
 * temporary files left beside a save target. The path helpers work on text alone and never touch
 * the disk; the cleanup reads the target's folder, deletes what matches and returns the deleted
 * paths.
 */
#include "PlatformOs/Paths.h"

#include <QFileInfo>
#include <QStringList>

#include <cctype>
#include <filesystem>
#include <system_error>

#include <limits.h>
#include <unistd.h>

namespace platform {

QString ProgramFolder()
{
    char buffer[PATH_MAX];
    // readlink adds no terminator, so the returned length n must bound the string.
    const ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof(buffer) - 1);
    if (n <= 0)
        return QStringLiteral(".");
    return QFileInfo(QString::fromLocal8Bit(buffer, static_cast<qsizetype>(n))).absolutePath();
}

QString JoinPath(const QString& first, const QString& second)
{
    // An empty side returns the other as it is; adding a slash would turn a relative second part
    // into an absolute path.
    if (first.isEmpty())
        return second;
    if (second.isEmpty())
        return first;
    const bool firstEnds = first.endsWith(u'/');
    const bool secondStarts = second.startsWith(u'/');
    // Exactly one slash remains at the seam: a/ and /b give a/b.
    if (firstEnds && secondStarts)
        return first + second.mid(1);
    if (firstEnds || secondStarts)
        return first + second;
    return first + u'/' + second;
}

std::optional<QString> StoredPathToNative(const QString& stored)
{
    QString unified = stored;
    unified.replace(u'\\', u'/');
    // Remembered now because the split drops empty parts, and the leading slash with them.
    // \data\.\maps becomes /data/maps.
    const bool absolute = unified.startsWith(u'/');
    QStringList kept;
    for (const QString& part : unified.split(u'/', Qt::SkipEmptyParts)) {
        // One .. anywhere refuses the whole path, so the result cannot climb upwards. Only a whole
        // part counts: a..b is kept.
        if (part == QLatin1String(".."))
            return std::nullopt;
        if (part == QLatin1String("."))
            continue;
        kept.append(part);
    }
    QString native = kept.join(u'/');
    if (absolute)
        native.prepend(u'/');
    return native;
}

bool IsAbsolutePath(const QString& path)
{
    return path.startsWith(u'/');
}

QStringList RemoveStaleSaveTemporaries(const QString& target, std::chrono::seconds minAge)
{
    namespace fs = std::filesystem;
    QStringList removed;
    const fs::path path(target.toStdString());
    const std::string base = path.filename().string();
    if (base.empty())
        return removed;
    const fs::path folder = path.has_parent_path() ? path.parent_path() : fs::path(".");
    const auto newest = fs::file_time_type::clock::now() - minAge;
    std::error_code ec;
    // A folder that cannot be read sets ec, which ends the loop and returns what was removed so
    // far.
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        // Matches the target's name, a dot and six more characters: for a.cfg, a.cfg.Ab12Cd with 5
        // + 7 = 12 characters. The length test comes first and keeps the index valid.
        if (name.size() != base.size() + 7 || name.compare(0, base.size(), base) != 0 || name[base.size()] != '.')
            continue;
        bool temporary = true;
        for (std::size_t i = base.size() + 1; i < name.size(); ++i)
            temporary = temporary && std::isalnum(static_cast<unsigned char>(name[i])) != 0;
        std::error_code entryError;
        // entryError is tested last because a failed last_write_time returns the earliest time,
        // which would otherwise pass as old enough.
        if (!temporary || !it->is_regular_file(entryError) || it->last_write_time(entryError) > newest || entryError)
            continue;
        if (fs::remove(it->path(), entryError))
            removed.append(QString::fromStdString(it->path().string()));
    }
    return removed;
}

}  // namespace platform
