/*
 * Saves one settings group to an INI file in steps that leave the old file untouched until the
 * end. SaveWorkspaceLayout checks the target and its folder, writes the group to a temporary file
 * next to the target, and renames that file over it once the settings are written. Each failure is
 * logged and returned, and a temporary file already made is removed by its QTemporaryFile object.
 */
#include "NorvaleLook/LayoutSaving.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QTemporaryFile>

#include <cstdio>

#include <log4cplus/logger.h>
#include <log4cplus/loggingmacros.h>

namespace look {

namespace {
log4cplus::Logger Logger()
{
    return log4cplus::Logger::getInstance(LOG4CPLUS_TEXT("look.layout"));
}
}  // namespace

QString SavedStylePath(const QString& programFolder)
{
    return QDir(programFolder).filePath(QStringLiteral("UI/SavedStyle.ui"));
}

QString WorkspaceSettingsPath(const QString& programFolder)
{
    return QDir(programFolder).filePath(QStringLiteral("UI/Workspace.ini"));
}

SaveStyleResult SaveWorkspaceLayout(QSettings& workspace, const QString& group, const QString& programFolder,
                                    const QByteArray& geometry, const QByteArray& state)
{
    const QString path = SavedStylePath(programFolder);
    const QFileInfo target(path);
    if (target.exists() && !target.isFile()) {
        LOG4CPLUS_ERROR(Logger(), path.toStdString() << " is no regular file and cannot be replaced");
        return SaveStyleResult::RemoveFailed;
    }
    const QFileInfo folder(target.absolutePath());
    if (!folder.isDir()) {
        LOG4CPLUS_ERROR(Logger(), "no folder " << folder.absoluteFilePath().toStdString() << " for the saved layout");
        return SaveStyleResult::SaveFailed;
    }

    // Made in the same folder as the target, so the rename stays within one file system.
    QTemporaryFile temp(path + QStringLiteral(".XXXXXX"));
    if (!temp.open()) {
        LOG4CPLUS_ERROR(Logger(), "cannot write in " << folder.absoluteFilePath().toStdString());
        return SaveStyleResult::SaveFailed;
    }
    temp.close();
    {
        // The block ends before the rename, so the QSettings object is gone by then and cannot
        // write to the old name afterwards.
        QSettings out(temp.fileName(), QSettings::IniFormat);
        out.clear();
        out.beginGroup(group);
        workspace.beginGroup(group);
        const QStringList keys = workspace.allKeys();
        for (const QString& key : keys)
            out.setValue(key, workspace.value(key));
        // Closed before any return below, so the caller's object gets back the group it came with.
        workspace.endGroup();
        if (keys.isEmpty()) {
            LOG4CPLUS_INFO(Logger(), "no layout stored yet; saving the arrangement on screen");
            out.setValue(QStringLiteral("Geometry"), geometry);
            out.setValue(QStringLiteral("WindowState"), state);
        }
        out.endGroup();
        // Values may still be waiting in memory; sync() writes them, so that status() can tell of
        // a write error.
        out.sync();
        if (out.status() != QSettings::NoError) {
            LOG4CPLUS_ERROR(Logger(), "cannot write " << temp.fileName().toStdString());
            return SaveStyleResult::SaveFailed;
        }
    }
    if (std::rename(QFile::encodeName(temp.fileName()).constData(), QFile::encodeName(path).constData()) != 0) {
        LOG4CPLUS_ERROR(Logger(), "cannot rename the saved layout to " << path.toStdString());
        return SaveStyleResult::SaveFailed;
    }
    // The file now has its final name, and the temporary object has nothing left to remove.
    temp.setAutoRemove(false);
    LOG4CPLUS_INFO(Logger(), "layout of " << group.toStdString() << " saved to " << path.toStdString());
    return SaveStyleResult::Saved;
}

}  // namespace look
