#include "Cuefolio/view/ViewRules.h"

#include <QDir>
#include <QFileInfo>

namespace playout::view {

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
    if (!folder.endsWith(QLatin1Char('/')))
        folder += QLatin1Char('/');
    return file.startsWith(folder) && file.size() > folder.size();
}

QString WithPlyExtension(const QString& path)
{
    return path.endsWith(QStringLiteral(".ply")) ? path : path + QStringLiteral(".ply");
}

LockDecision DecideLockEvent(QEvent::Type type, Qt::MouseButton button, bool onLockButton, bool boxShowing)
{
    switch (type) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
    case QEvent::Shortcut:
        return LockDecision::Swallow;
    case QEvent::MouseButtonPress:
        if (boxShowing)
            return LockDecision::Pass;
        if (button == Qt::LeftButton && onLockButton)
            return LockDecision::Pass;
        if (button == Qt::LeftButton || button == Qt::RightButton)
            return LockDecision::Warn;
        return LockDecision::Swallow;
    case QEvent::ContextMenu:
        return boxShowing ? LockDecision::Pass : LockDecision::Swallow;
    case QEvent::Wheel:
    case QEvent::HoverEnter:
    case QEvent::HoverLeave:
    case QEvent::HoverMove:
        return boxShowing ? LockDecision::Pass : LockDecision::Swallow;
    default:
        return LockDecision::Pass;
    }
}

}  // namespace playout::view
