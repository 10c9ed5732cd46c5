#include "PlatformOs/Paths.h"

#include <QFileInfo>
#include <QStringList>

#include <limits.h>
#include <unistd.h>

namespace platform {

QString ProgramFolder()
{
    char buffer[PATH_MAX];
    const ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof(buffer) - 1);
    if (n <= 0)
        return QStringLiteral(".");
    return QFileInfo(QString::fromLocal8Bit(buffer, static_cast<qsizetype>(n))).absolutePath();
}

QString JoinPath(const QString& first, const QString& second)
{
    if (first.isEmpty())
        return second;
    if (second.isEmpty())
        return first;
    const bool firstEnds = first.endsWith(u'/');
    const bool secondStarts = second.startsWith(u'/');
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
    const bool absolute = unified.startsWith(u'/');
    QStringList kept;
    for (const QString& part : unified.split(u'/', Qt::SkipEmptyParts)) {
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

}  // namespace platform
