/*
 * Checks how an old playlist becomes one in the new format, from the name of the copy to the
 * dialog that starts the work. NewListPath derives the target, then ConvertList takes the file
 * through the store (already new, import, save) and returns an outcome with its message. The store
 * is a fake and the dialog gets its message sink and file chooser as callables, so these tests
 * touch no playlist on disk and wait for no operator. In the dialog a browse has to come before a
 * convert.
 */
#include "Airvane/CXDialogCuefolioConvert.h"

#include <QLineEdit>

#include <gtest/gtest.h>

using airvane::ConvertOutcome;

namespace {

// The flags decide how each step answers, and their defaults let a conversion succeed. The paths
// handed over are kept, so a test can tell how far ConvertList went before it stopped.
class FakeStore : public airvane::IListConversionStore {
public:
    bool isNew = false;
    bool importOk = true;
    bool saveOk = true;
    std::string imported;
    QStringList saved;
    bool IsCuefolioFile(const QString&) override { return isNew; }
    bool ImportOldFile(const char* path) override
    {
        imported = path;
        return importOk;
    }
    bool SaveImportedFile(const QString& path) override
    {
        // Recorded before the result is returned, so a save that fails leaves its path here too.
        saved.append(path);
        return saveOk;
    }
};

}  // namespace

TEST(ConvertNaming, NewGoesBeforeTheFileNamesExtension)
{
    // Only the last dot of the file name counts, and a leading dot starts no extension:
    // "/a/day.2024.ply" is split before ".ply", while "/a/.ply" gets "_new" at its end.
    const std::pair<QString, QString> cases[] = {
        {QStringLiteral("/lists/day.ply"), QStringLiteral("/lists/day_new.ply")},
        // The folder's dot is no extension: the copy stays in the same folder.
        {QStringLiteral("/lists.old/day"), QStringLiteral("/lists.old/day_new")},
        {QStringLiteral("day"), QStringLiteral("day_new")},
        {QStringLiteral("/a/day.2024.ply"), QStringLiteral("/a/day.2024_new.ply")},
        {QStringLiteral("/a/.ply"), QStringLiteral("/a/.ply_new")},
        {QString(), QString()},
    };
    for (const auto& [in, out] : cases)
        EXPECT_EQ(airvane::NewListPath(in), out) << in.toStdString();
}

TEST(ConvertList, EachOutcomeHasItsMessageAndWritesOnlyOnSuccess)
{
    const QString oldPath = QStringLiteral("/lists/播表.ply");
    const QString newPath = airvane::NewListPath(oldPath);
    {
        const auto r = airvane::ConvertList(nullptr, oldPath, newPath);
        EXPECT_EQ(r.outcome, ConvertOutcome::NoStore);
        EXPECT_EQ(r.message, QStringLiteral("播表存取对象尚未创建，无法转换"));
    }
    {
        FakeStore store;
        store.isNew = true;
        const auto r = airvane::ConvertList(&store, oldPath, newPath);
        EXPECT_EQ(r.outcome, ConvertOutcome::AlreadyNew);
        EXPECT_EQ(r.message, QStringLiteral("要转换的文件已经是新格式"));
        // The format check comes first: a file that is already new is neither imported nor saved.
        EXPECT_TRUE(store.imported.empty());
        EXPECT_TRUE(store.saved.isEmpty());
    }
    {
        FakeStore store;
        store.importOk = false;
        const auto r = airvane::ConvertList(&store, oldPath, newPath);
        EXPECT_EQ(r.outcome, ConvertOutcome::ImportFailed);
        EXPECT_FALSE(r.message.isEmpty());
        EXPECT_TRUE(store.saved.isEmpty());
    }
    {
        // A failed save is no success.
        FakeStore store;
        store.saveOk = false;
        const auto r = airvane::ConvertList(&store, oldPath, newPath);
        EXPECT_EQ(r.outcome, ConvertOutcome::SaveFailed);
        EXPECT_NE(r.message, QStringLiteral("播表转换完成"));
    }
    {
        FakeStore store;
        const auto r = airvane::ConvertList(&store, oldPath, newPath);
        EXPECT_EQ(r.outcome, ConvertOutcome::Converted);
        EXPECT_EQ(r.message, QStringLiteral("播表转换完成"));
        // The import takes a narrow path, two GBK bytes for each Chinese character, while the save
        // gets the QString unchanged.
        EXPECT_EQ(store.imported, std::string("/lists/\xb2\xa5\xb1\xed.ply"));  // GBK
        EXPECT_EQ(store.saved, QStringList{QStringLiteral("/lists/播表_new.ply")});
    }
}

TEST(ConvertList, PathsTheImportCannotTakeAreRefused)
{
    FakeStore store;
    // 1 + 2047 + 4 = 2052 bytes, five over the longest path the import takes.
    const QString tooLong = QStringLiteral("/") + QString(2047, QLatin1Char('a')) + QStringLiteral(".ply");
    EXPECT_EQ(airvane::ConvertList(&store, tooLong, airvane::NewListPath(tooLong)).outcome, ConvertOutcome::PathNotAnsi);
    const QString notGbk = QStringLiteral("/lists/\U0001F600.ply");
    EXPECT_EQ(airvane::ConvertList(&store, notGbk, airvane::NewListPath(notGbk)).outcome, ConvertOutcome::PathNotAnsi);
    // Exactly 2047 bytes still fits.
    const QString fits = QStringLiteral("/") + QString(2042, QLatin1Char('a')) + QStringLiteral(".ply");
    EXPECT_EQ(airvane::ConvertList(&store, fits, airvane::NewListPath(fits)).outcome, ConvertOutcome::Converted);
    // All three conversions share this store, so a single save means the two refused paths wrote
    // nothing.
    EXPECT_TRUE(store.saved.size() == 1);
}

TEST(CXDialogCuefolioConvert, ConvertBeforeBrowseIsRefusedAndEditsAreReadOnly)
{
    FakeStore store;
    QStringList messages;
    // Captured by reference below: changing it later changes what the next browse returns, and an
    // empty string stands for a cancelled choice.
    QString chosen = QStringLiteral("/lists.old/day.ply");
    CXDialogCuefolioConvert dialog(
        &store, [&messages](const QString& caption, const QString& text) { messages << caption + '|' + text; },
        [&chosen](QWidget*) { return chosen; });
    EXPECT_TRUE(dialog.OldPathEdit()->isReadOnly());
    EXPECT_TRUE(dialog.NewPathEdit()->isReadOnly());

    dialog.OnConvert();
    EXPECT_EQ(dialog.LastOutcome(), ConvertOutcome::NoOldPath);
    EXPECT_TRUE(store.imported.empty());
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages[0].startsWith(QStringLiteral("播表转换|")));

    dialog.OnBrowse();
    EXPECT_EQ(dialog.OldPathEdit()->text(), QStringLiteral("/lists.old/day.ply"));
    EXPECT_EQ(dialog.NewPathEdit()->text(), QStringLiteral("/lists.old/day_new.ply"));
    dialog.OnConvert();
    EXPECT_EQ(dialog.LastOutcome(), ConvertOutcome::Converted);
    EXPECT_EQ(messages.back(), QStringLiteral("播表转换|播表转换完成"));
    // Converting twice writes the same new file twice.
    dialog.OnConvert();
    EXPECT_EQ(store.saved, (QStringList{QStringLiteral("/lists.old/day_new.ply"), QStringLiteral("/lists.old/day_new.ply")}));

    // A cancelled file dialog keeps the paths chosen before.
    chosen.clear();
    dialog.OnBrowse();
    EXPECT_EQ(dialog.OldPath(), QStringLiteral("/lists.old/day.ply"));
}
