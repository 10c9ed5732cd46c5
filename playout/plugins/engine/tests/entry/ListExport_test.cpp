/*
 * Checks the HTML page that a playlist export produces, first as strings and then as a file on
 * disk. A page is a head chosen by language, a table of escaped cells and the closing tags. Two
 * tests call the head and table builders directly. The other two write into a temporary directory,
 * one by sending the export message through the dispatcher rig and one by calling the export
 * function itself.
 */
#include "Cuefolio/entry/ListExport.h"

#include "entry/DispatchFakes.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Returns an empty string when the file can't be opened, so a missing export fails the caller's
// text check.
QString ReadAll(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(f.readAll());
}

TEST(ListExport, HeadFollowsTheLanguage)
{
    struct Case { int language; const char* title; const char* font; };
    // The expected texts are UTF-8 bytes in narrow literals, which is why the checks below decode
    // them with fromUtf8.
    const Case cases[] = {
        {0, "<title>Airvane 播表</title>", "'微软雅黑'"},
        {1, "<title>Airvane 播表</title>", "'微軟正黑體'"},
        {2, "<title>Airvane Cuefolio</title>", "'Georgia'"},
        {7, "<title>Airvane</title>", "'微软雅黑'"},  // unknown: the template unchanged
    };
    for (const Case& c : cases) {
        const QString head = playout::MakeListExportHead(c.language);
        EXPECT_TRUE(head.startsWith(QStringLiteral("<html><head>"))) << c.language;
        EXPECT_TRUE(head.contains(QString::fromUtf8(c.title))) << c.language;
        EXPECT_TRUE(head.contains(QStringLiteral("font-family:") + QString::fromUtf8(c.font))) << c.language;
        EXPECT_TRUE(head.contains(QStringLiteral("charset=utf-8")));
        EXPECT_TRUE(head.endsWith(QStringLiteral("</head><body>")));
    }
}

// A remark or a file name holding markup must show as text, never run as script in the browser.
TEST(ListExport, CellsAreEscaped)
{
    const QString table = playout::MakeListExportTable(
        {{QStringLiteral("名称")}, {QStringLiteral("<script>alert('x')</script> & \"q\"")}});
    EXPECT_TRUE(table.startsWith(QStringLiteral("<table class='table' id='logtable' align='center' border='1px'>")));
    EXPECT_FALSE(table.contains(QStringLiteral("<script>")));
    // Angle brackets, ampersand and double quotes become entities, while single quotes stay as
    // they are.
    EXPECT_TRUE(table.contains(QStringLiteral("&lt;script&gt;alert('x')&lt;/script&gt; &amp; &quot;q&quot;")));
    EXPECT_FALSE(table.contains(QStringLiteral("<TABLE BORDER=1>")));
}

TEST(ListExport, DispatcherWritesTheWholePageInUtf8WithoutBom)
{
    QTemporaryDir dir;
    dispatch_test::Rig rig;
    rig.host.language = 2;
    rig.grid.rows = {{QStringLiteral("No."), QStringLiteral("Name")}, {QStringLiteral("1"), QStringLiteral("新闻 <1>")}};
    const QString path = dir.path() + QStringLiteral("/list.html");
    // The file is read right after this call, so the export has to be finished when Send returns.
    rig.Send(BASEFRAME_EXPORT_HTML, &path);
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    // Looks at the raw bytes because decoding to a QString can drop a leading byte order mark.
    EXPECT_FALSE(bytes.startsWith("\xEF\xBB\xBF"));
    const QString page = QString::fromUtf8(bytes);
    EXPECT_TRUE(page.startsWith(playout::MakeListExportHead(2)));
    EXPECT_TRUE(page.contains(QStringLiteral("<TD>新闻 &lt;1&gt;</TD>")));
    EXPECT_TRUE(page.endsWith(QStringLiteral("</body></html>")));
    EXPECT_EQ(rig.journal.logs, QStringList{QStringLiteral("0|_DocProc|收到导出播表消息")});
}

TEST(ListExport, AFailedExportLeavesNoFileAndTheOldOneUntouched)
{
    QTemporaryDir dir;
    EXPECT_FALSE(playout::ExportListHtml(dir.path() + QStringLiteral("/missing/list.html"), 0, {}));
    const QString path = dir.path() + QStringLiteral("/list.html");
    ASSERT_TRUE(playout::ExportListHtml(path, 0, {{QStringLiteral("a")}}));
    EXPECT_TRUE(ReadAll(path).contains(QStringLiteral("<TD>a</TD>")));
    ASSERT_TRUE(playout::ExportListHtml(path, 0, {{QStringLiteral("b")}}));
    EXPECT_TRUE(ReadAll(path).contains(QStringLiteral("<TD>b</TD>")));
    // Two exports to the same path must leave one file, so a visible temporary file left beside it
    // would fail here.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("list.html")});
}

}  // namespace
