// One editing instance per machine, across processes, and no stale lock after a crash.
#include "Airvane/CEditModeLock.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

namespace {

using namespace airvane;

// Runs Acquire in a child process; its exit code is the result.
int AcquireInChild(const QString& path)
{
    const pid_t pid = ::fork();
    if (pid == 0) {
        CEditModeLock lock;
        ::_exit(static_cast<int>(lock.Acquire(path)));
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(EditModeLock, SecondEditorOnTheMachineIsRefused)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("Airvane_EditMode.lock"));

    CEditModeLock first;
    ASSERT_EQ(first.Acquire(path), EditLockResult::Acquired);
    EXPECT_TRUE(first.IsHeld());
    EXPECT_EQ(AcquireInChild(path), static_cast<int>(EditLockResult::HeldElsewhere));
    CEditModeLock sameProcess;  // a second open file of this process does not share the lock
    EXPECT_EQ(sameProcess.Acquire(path), EditLockResult::HeldElsewhere);
}

TEST(EditModeLock, FreedWhenTheHolderEnds)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("Airvane_EditMode.lock"));
    // A child takes the lock and dies without any clean-up: the next start may edit.
    EXPECT_EQ(AcquireInChild(path), static_cast<int>(EditLockResult::Acquired));
    {
        CEditModeLock lock;
        EXPECT_EQ(lock.Acquire(path), EditLockResult::Acquired);
    }
    CEditModeLock again;
    EXPECT_EQ(again.Acquire(path), EditLockResult::Acquired);
}

TEST(EditModeLock, LinkPlantedUnderTheNameIsNotFollowed)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString target = dir.filePath(QStringLiteral("victim"));
    const QString path = dir.filePath(QStringLiteral("Airvane_EditMode.lock"));
    ASSERT_EQ(::symlink(target.toLocal8Bit().constData(), path.toLocal8Bit().constData()), 0);
    CEditModeLock lock;
    EXPECT_EQ(lock.Acquire(path), EditLockResult::Failed);
    EXPECT_FALSE(QFileInfo::exists(target));
}

}  // namespace
