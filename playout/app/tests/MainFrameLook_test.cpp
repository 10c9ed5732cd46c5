// The main frame's layout saving and default layouts, on a frame that has not started its plug-ins.
#include "Airvane/CMainFrame.h"
#include "Airvane/LayoutSaving.h"
#include "Corestead/frame/MessageBox.h"

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Each test gets its own empty temporary program folder, and message boxes are recorded in a list,
// so no dialog can block the run.
class MainFrameLook : public ::testing::Test {
protected:
    void SetUp() override
    {
        options.programFolder = dir.path();
        options.settingsFile = dir.filePath(QStringLiteral("settings.ini"));
        // The callback captures the fixture, which outlives the frame because each test makes its
        // frame as a local.
        options.showBox = [this](const QString&, const QString& text, unsigned int) {
            boxes << text;
            return long{IDOK};
        };
    }
    QTemporaryDir dir;
    airvane::MainFrameOptions options;
    QStringList boxes;
};

}  // namespace

TEST_F(MainFrameLook, SaveStyleReportsAMissingFolderAndSavesOnceItExists)
{
    CMainFrame frame(options);
    // Drops anything the constructor reported, so the exact comparison below sees only the save's
    // box.
    boxes.clear();
    EXPECT_EQ(frame.OnMenuSaveStyle(), airvane::SaveStyleResult::SaveFailed);
    EXPECT_EQ(boxes, QStringList{QString::fromUtf8("保存界面布局失败!")});

    boxes.clear();
    // mkdir returns false for an existing folder, so this also shows that the failed save did not
    // create "UI" itself.
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("UI")));
    EXPECT_EQ(frame.OnMenuSaveStyle(), airvane::SaveStyleResult::Saved);
    EXPECT_TRUE(boxes.isEmpty());
    // Nothing was stored yet: the arrangement on screen went into the file.
    QSettings saved(airvane::SavedStylePath(dir.path()), QSettings::IniFormat);
    // QSettings reads a missing file as merely empty; opening it directly proves it exists and
    // supplies its text for the failure message.
    QFile raw(airvane::SavedStylePath(dir.path()));
    ASSERT_TRUE(raw.open(QIODevice::ReadOnly));
    // value(0) yields an empty string when there are no groups, so the next check fails instead of
    // indexing out of range.
    const QString group = saved.childGroups().value(0);
    EXPECT_FALSE(group.isEmpty()) << raw.readAll().toStdString();
    EXPECT_EQ(saved.value(group + QStringLiteral("/WindowState")).toByteArray(), frame.saveState());
}

TEST_F(MainFrameLook, DefaultLayoutWithoutPanesChangesNothing)
{
    CMainFrame frame(options);
    EXPECT_TRUE(frame.LayoutPanes().empty());
    for (int layout : {0, 1, 2})
        frame.RunDefaultLayout(layout);
    EXPECT_TRUE(frame.LayoutPanes().empty());
}
