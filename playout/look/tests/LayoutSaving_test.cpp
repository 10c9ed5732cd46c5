/*
 * Checks layout saving against real files in temporary program folders. Each test builds the
 * folder it needs, calls SaveWorkspaceLayout and looks at the returned result, then at the saved
 * file or at what the folder UI holds. A QSettings object on an INI file plays the part of the
 * frame's stored layout.
 */
#include "NorvaleLook/LayoutSaving.h"

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using look::SaveStyleResult;

namespace {
// Hidden files are listed too, so a leftover under any name shows up; folders are not counted.
QStringList FilesIn(const QString& folder)
{
    return QDir(folder).entryList(QDir::Files | QDir::Hidden);
}
}  // namespace

TEST(LayoutSaving, WritesTheGroupTwiceOverTheOldFile)
{
    QTemporaryDir program;
    ASSERT_TRUE(QDir(program.path()).mkdir(QStringLiteral("UI")));
    QSettings workspace(program.filePath(QStringLiteral("workspace.ini")), QSettings::IniFormat);
    workspace.setValue(QStringLiteral("Settings_Playout/WindowState"), QByteArray("state-1"));
    workspace.setValue(QStringLiteral("Settings_Playout/Geometry"), QByteArray("geometry-1"));
    // A second group that must stay out of the saved file.
    workspace.setValue(QStringLiteral("Settings_Edit/WindowState"), QByteArray("other mode"));

    EXPECT_EQ(look::SaveWorkspaceLayout(workspace, QStringLiteral("Settings_Playout"), program.path(), "g", "s"),
              SaveStyleResult::Saved);
    // The second save has an existing SavedStyle.ui to replace, and the new state must be the one
    // found in it.
    workspace.setValue(QStringLiteral("Settings_Playout/WindowState"), QByteArray("state-2"));
    EXPECT_EQ(look::SaveWorkspaceLayout(workspace, QStringLiteral("Settings_Playout"), program.path(), "g", "s"),
              SaveStyleResult::Saved);

    const QString path = look::SavedStylePath(program.path());
    EXPECT_EQ(path, program.filePath(QStringLiteral("UI/SavedStyle.ui")));
    QSettings saved(path, QSettings::IniFormat);
    EXPECT_EQ(saved.value(QStringLiteral("Settings_Playout/WindowState")).toByteArray(), QByteArray("state-2"));
    EXPECT_EQ(saved.value(QStringLiteral("Settings_Playout/Geometry")).toByteArray(), QByteArray("geometry-1"));
    EXPECT_FALSE(saved.contains(QStringLiteral("Settings_Edit/WindowState")));
    EXPECT_EQ(FilesIn(program.filePath(QStringLiteral("UI"))), QStringList{QStringLiteral("SavedStyle.ui")});
}

TEST(LayoutSaving, NothingStoredYetSavesTheArrangementOnScreen)
{
    QTemporaryDir program;
    ASSERT_TRUE(QDir(program.path()).mkdir(QStringLiteral("UI")));
    QSettings workspace(program.filePath(QStringLiteral("workspace.ini")), QSettings::IniFormat);
    // The workspace has no key, so the two byte arrays passed in must end up under the keys
    // Geometry and WindowState.
    EXPECT_EQ(look::SaveWorkspaceLayout(workspace, QStringLiteral("Settings_Edit"), program.path(), "geo", "dock"),
              SaveStyleResult::Saved);
    QSettings saved(look::SavedStylePath(program.path()), QSettings::IniFormat);
    EXPECT_EQ(saved.value(QStringLiteral("Settings_Edit/WindowState")).toByteArray(), QByteArray("dock"));
    EXPECT_EQ(saved.value(QStringLiteral("Settings_Edit/Geometry")).toByteArray(), QByteArray("geo"));
}

TEST(LayoutSaving, FailuresLeaveNoTemporaryFile)
{
    QTemporaryDir program;
    QSettings workspace(program.filePath(QStringLiteral("workspace.ini")), QSettings::IniFormat);
    workspace.setValue(QStringLiteral("Settings_Playout/WindowState"), QByteArray("x"));
    // A plain file named UI where the folder should be.
    QFile plain(program.filePath(QStringLiteral("UI")));
    ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
    plain.close();
    EXPECT_EQ(look::SaveWorkspaceLayout(workspace, QStringLiteral("Settings_Playout"), program.path(), {}, {}),
              SaveStyleResult::SaveFailed);
    // The plain file must go before the last case, since it would block the making of a folder of
    // that name.
    ASSERT_TRUE(QFile::remove(program.filePath(QStringLiteral("UI"))));
    // No folder at all.
    EXPECT_EQ(look::SaveWorkspaceLayout(workspace, QStringLiteral("Settings_Playout"), program.path(), {}, {}),
              SaveStyleResult::SaveFailed);
    // The old layout is a folder: it cannot be replaced.
    ASSERT_TRUE(QDir(program.path()).mkpath(QStringLiteral("UI/SavedStyle.ui")));
    // The folder UI exists now, so it is the target itself, being a folder, that makes this fail.
    EXPECT_EQ(look::SaveWorkspaceLayout(workspace, QStringLiteral("Settings_Playout"), program.path(), {}, {}),
              SaveStyleResult::RemoveFailed);
    // SavedStyle.ui is a folder here and so is not in the list of files.
    EXPECT_TRUE(FilesIn(program.filePath(QStringLiteral("UI"))).isEmpty());
}
