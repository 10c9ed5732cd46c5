/*
 * Exercises CXmlParser as a document store addressed by dotted paths such as Root.Item.Value, and
 * as an editor of single elements in a page. A parser has to be opened by a create or a load
 * before paths mean anything; changes by path stay in memory until SaveXmlFile, while the element
 * operations save by themselves. The tests mostly check in two ways, through the parser's own
 * lookups and through the raw bytes of the saved file. Recurring themes are what a failed call
 * leaves behind, and lookups that must stay right after changes made by other routes.
 */
#include "Corestead/config/CXmlParser.h"

#include "AirvaneTest/TempDir.h"
#include "Gearbin/Gearbin.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

// Read returns the bytes on disk, not the parser's view, so a test can tell a change in memory
// from one that was saved.
class XmlParserTest : public ::testing::Test {
protected:
    QString PathOf(const char* name) const { return QString::fromStdString((m_dir / name).string()); }
    std::string Read(const char* name) const { return airvane_test::ReadFileBytes(m_dir / name); }

    airvane_test::TempDir m_dir;
};

// The value starts as a marker instead of an empty string, because an element without text also
// reads as empty. A failed lookup must leave the caller's string alone, so the marker comes back
// unchanged.
QString Get(CXmlParser& parser, const QString& path, bool* found = nullptr)
{
    QString value = QStringLiteral("<untouched>");
    const bool ok = parser.GetStringValue(value, path);
    if (found != nullptr)
        *found = ok;
    return value;
}

}  // namespace

TEST_F(XmlParserTest, DottedPathsCreateReadReplaceAndDelete)
{
    CXmlParser parser;
    ASSERT_TRUE(parser.CreateXmlFile(PathOf("log.xml"), QStringLiteral("PlayLogger")));

    // Create: the missing elements are made as last children.
    const QString breakType = QStringLiteral("PlayLogger.Item%1.BreakType").arg(3, 4, 10, QLatin1Char('0'));
    // Width 4 and the fill '0' turn 3 into 0003.
    EXPECT_EQ(breakType, QStringLiteral("PlayLogger.Item0003.BreakType"));
    // Item0003 and BreakType are both missing here, and one call makes the two of them under the
    // existing root.
    ASSERT_TRUE(parser.SetStringValue(breakType, QStringLiteral("3")));
    ASSERT_TRUE(parser.SetStringValue(QStringLiteral("PlayLogger.ItemCount"), QStringLiteral("1")));
    EXPECT_EQ(Get(parser, breakType), QStringLiteral("3"));
    // The count covers the whole document at any depth, and takes a bare tag instead of a path.
    EXPECT_EQ(parser.GetCountWithTag(QStringLiteral("Item0003")), 1);

    // Replace: an element with children becomes one text.
    ASSERT_TRUE(parser.SetStringValue(QStringLiteral("PlayLogger.Item0003"), QStringLiteral("flat")));
    EXPECT_EQ(Get(parser, QStringLiteral("PlayLogger.Item0003")), QStringLiteral("flat"));
    bool found = true;
    // Setting text on Item0003 threw away its children, so the path that worked a moment ago has
    // to fail. A lookup remembered from before would still find the detached element.
    EXPECT_EQ(Get(parser, breakType, &found), QStringLiteral("<untouched>"));
    EXPECT_FALSE(found);
    EXPECT_EQ(parser.GetCountWithTag(QStringLiteral("BreakType")), 0);

    // Delete.
    EXPECT_TRUE(parser.DeleteElement(QStringLiteral("PlayLogger.Item0003")));
    EXPECT_FALSE(parser.DeleteElement(QStringLiteral("PlayLogger.Item0003")));
    Get(parser, QStringLiteral("PlayLogger.Item0003"), &found);
    EXPECT_FALSE(found);
    EXPECT_EQ(Get(parser, QStringLiteral("PlayLogger.ItemCount")), QStringLiteral("1"));

    ASSERT_TRUE(parser.SaveXmlFile());
    // The file carries no XML declaration, no indentation and no final line break; the comparison
    // is exact, so a change of format shows up here.
    EXPECT_EQ(Read("log.xml"), "<PlayLogger><ItemCount>1</ItemCount></PlayLogger>");
}

TEST_F(XmlParserTest, PathsThatNameNothing)
{
    CXmlParser parser;
    ASSERT_TRUE(parser.CreateXmlFile(PathOf("a.xml"), QStringLiteral("Cuefolio")));
    ASSERT_TRUE(parser.SetStringValue(QStringLiteral("Cuefolio.Name"), QStringLiteral("News")));
    // The root alone is not a valid target, names are compared with case, and empty parts,
    // wildcards, blanks and a leading digit are refused. Reading, setting and deleting share these
    // rules, so a path that cannot be read cannot create anything either.
    for (const char* path : {"Cuefolio", "cuefolio.Name", "Other.Name", "Cuefolio.", "Cuefolio..Name", "Cuefolio.Name.",
                             "Cuefolio.*", "Cuefolio.Na me", "Cuefolio.1abc", "", "."}) {
        bool found = true;
        EXPECT_EQ(Get(parser, QString::fromLatin1(path), &found), QStringLiteral("<untouched>")) << path;
        EXPECT_FALSE(found) << path;
        EXPECT_FALSE(parser.SetStringValue(QString::fromLatin1(path), QStringLiteral("x"))) << path;
        EXPECT_FALSE(parser.DeleteElement(QString::fromLatin1(path))) << path;
    }
    // A failed set keeps the elements it made before the bad part; the root is never created.
    EXPECT_FALSE(parser.SetStringValue(QStringLiteral("Cuefolio.Made.Bad part.X"), QStringLiteral("x")));
    // Made was created before "Bad part" was found to be no name, and it is not rolled back. A
    // caller that gets false may therefore still have a changed document.
    EXPECT_EQ(parser.GetCountWithTag(QStringLiteral("Made")), 1);
    EXPECT_EQ(parser.GetCountWithTag(QStringLiteral("Cuefolio")), 1);
    // A value XML cannot carry is refused.
    EXPECT_FALSE(parser.SetStringValue(QStringLiteral("Cuefolio.Name"), QStringLiteral("bell\x07")));
    // The control character 0x07 is not allowed in XML 1.0, and the refusal comes before the old
    // text is touched.
    EXPECT_EQ(Get(parser, QStringLiteral("Cuefolio.Name")), QStringLiteral("News"));

    // A parser that was never opened refuses changes and saves and counts nothing; the refused
    // save must not even leave an empty file.
    CXmlParser closed;
    EXPECT_FALSE(closed.SetStringValue(QStringLiteral("Cuefolio.Name"), QStringLiteral("x")));
    EXPECT_FALSE(closed.SaveXmlFile(PathOf("never.xml")));
    EXPECT_EQ(closed.GetCountWithTag(QStringLiteral("Name")), 0);
    EXPECT_FALSE(std::filesystem::exists(m_dir / "never.xml"));
}

TEST_F(XmlParserTest, TheFirstOfTwoSiblingsIsReadAndWritten)
{
    airvane_test::WriteFileBytes(m_dir / "two.xml", "<R><A>first</A><B/><A>second</A></R>");
    CXmlParser parser;
    ASSERT_TRUE(parser.LoadXmlFile(PathOf("two.xml")));
    EXPECT_EQ(Get(parser, QStringLiteral("R.A")), QStringLiteral("first"));
    // This change and the delete below use the same path. The saved file holds neither "first" nor
    // "changed", which shows that both calls went to the same element.
    ASSERT_TRUE(parser.SetStringValue(QStringLiteral("R.A"), QStringLiteral("changed")));
    // Deleting the first makes the second one first.
    ASSERT_TRUE(parser.DeleteElement(QStringLiteral("R.A")));
    EXPECT_EQ(Get(parser, QStringLiteral("R.A")), QStringLiteral("second"));
    ASSERT_TRUE(parser.SaveXmlFile());
    EXPECT_EQ(Read("two.xml"), "<R><B/><A>second</A></R>");
}

TEST_F(XmlParserTest, LoadingTheOpenPathAgainReadsNothing)
{
    airvane_test::WriteFileBytes(m_dir / "list.ply", "<Cuefolio><Name>old</Name></Cuefolio>");
    CXmlParser parser;
    ASSERT_TRUE(parser.LoadXmlFile(PathOf("list.ply")));
    airvane_test::WriteFileBytes(m_dir / "list.ply", "<Cuefolio><Name>new</Name></Cuefolio>");
    // The load succeeds without looking at the disk, so unsaved changes survive a repeated load
    // and changes from outside go unnoticed. Callers who want the new contents must close first.
    ASSERT_TRUE(parser.LoadXmlFile(PathOf("list.ply")));
    EXPECT_EQ(Get(parser, QStringLiteral("Cuefolio.Name")), QStringLiteral("old"));

    // Another spelling of the path reads the file.
    ASSERT_TRUE(parser.LoadXmlFile(QString::fromStdString((m_dir / "." / "list.ply").string())));
    EXPECT_EQ(Get(parser, QStringLiteral("Cuefolio.Name")), QStringLiteral("new"));
    // So does a load after closing.
    airvane_test::WriteFileBytes(m_dir / "list.ply", "<Cuefolio><Name>newest</Name></Cuefolio>");
    // Closing also forgets the path, which is why the same spelling reads the disk again.
    parser.CloseXmlFile();
    EXPECT_FALSE(parser.IsOpen());
    ASSERT_TRUE(parser.LoadXmlFile(PathOf("list.ply")));
    EXPECT_EQ(Get(parser, QStringLiteral("Cuefolio.Name")), QStringLiteral("newest"));
}

TEST_F(XmlParserTest, MissingAndMalformedFilesLeaveTheParserClosed)
{
    airvane_test::WriteFileBytes(m_dir / "bad.ply", "<Cuefolio><Name>cut");
    for (const char* name : {"bad.ply", "absent.ply"}) {
        CXmlParser parser;
        EXPECT_FALSE(parser.LoadXmlFile(PathOf(name))) << name;
        EXPECT_FALSE(parser.IsOpen());
        // The path must stay empty after a failed load: if it were kept, the save without an
        // argument below would have a target and could replace the damaged file.
        EXPECT_TRUE(parser.GetPath().isEmpty());
        bool found = true;
        Get(parser, QStringLiteral("Cuefolio.Name"), &found);
        EXPECT_FALSE(found);
        EXPECT_FALSE(parser.SaveXmlFile());
    }
    EXPECT_EQ(Read("bad.ply"), "<Cuefolio><Name>cut");  // a damaged file is never overwritten
}

TEST_F(XmlParserTest, SavingRemembersThePathAndStartsWithTheRootTag)
{
    CXmlParser parser;
    // An empty path is accepted; the document lives in memory until a save names a file.
    ASSERT_TRUE(parser.CreateXmlFile(QString(), QStringLiteral("Cuefolio")));
    EXPECT_FALSE(parser.SaveXmlFile());  // no path yet
    ASSERT_TRUE(parser.SetStringValue(QStringLiteral("Cuefolio.Name"), QString::fromUtf8("新闻")));
    ASSERT_TRUE(parser.SaveXmlFile(PathOf("first.ply")));
    EXPECT_EQ(parser.GetPath(), PathOf("first.ply"));
    ASSERT_TRUE(parser.SaveXmlFile());
    // The root start tag fills the first bytes of the file: list files are told apart by them.
    const std::string bytes = Read("first.ply");
    // The tag has 8 letters and two brackets, 10 bytes in all. A byte-order mark or a declaration
    // in front would shift it and break the recognition.
    EXPECT_EQ(bytes.substr(0, 10), "<Cuefolio>");
    EXPECT_EQ(bytes, "<Cuefolio><Name>\xE6\x96\xB0\xE9\x97\xBB</Name></Cuefolio>");
    // A save that fails still moves the remembered path.
    EXPECT_FALSE(parser.SaveXmlFile(PathOf("no/such/folder/x.ply")));
    // From here on a save without an argument aims at the path that failed, not at first.ply, so a
    // caller has to name the old path again to return to it.
    EXPECT_EQ(parser.GetPath(), PathOf("no/such/folder/x.ply"));
    EXPECT_FALSE(parser.CreateXmlFile(PathOf("x.xml"), QStringLiteral("bad tag")));
    // The refused create does not fall back to the document that was open: that one is gone as
    // well.
    EXPECT_FALSE(parser.IsOpen());
}

TEST_F(XmlParserTest, CopiesShareTheDocumentButNotThePath)
{
    CXmlParser original;
    ASSERT_TRUE(original.CreateXmlFile(PathOf("shared.xml"), QStringLiteral("R")));
    // Copying duplicates no elements. Both parsers work on one tree, and each has its own
    // remembered path.
    CXmlParser copy = original;
    ASSERT_TRUE(copy.SetStringValue(QStringLiteral("R.A"), QStringLiteral("1")));
    EXPECT_EQ(Get(original, QStringLiteral("R.A")), QStringLiteral("1"));
    // The element was added through the copy and is removed through the original, so a lookup kept
    // by either one must not outlive a change made by the other.
    ASSERT_TRUE(original.DeleteElement(QStringLiteral("R.A")));
    bool found = true;
    Get(copy, QStringLiteral("R.A"), &found);
    EXPECT_FALSE(found);  // the copy's lookups see the change
    ASSERT_TRUE(copy.SaveXmlFile(PathOf("other.xml")));
    EXPECT_EQ(original.GetPath(), PathOf("shared.xml"));
    copy.CloseXmlFile();
    // Closing gives up the copy's hold on the tree; the original keeps the document open.
    EXPECT_TRUE(original.IsOpen());
}

TEST_F(XmlParserTest, ElementOperationsForPages)
{
    airvane_test::WriteFileBytes(m_dir / "page.html",
                                 "<html><body><ol id=\"myol\"/><ol id=\"MYOL\"/><ol id=\"myol\">2</ol></body></html>");
    CXmlParser page;
    ASSERT_TRUE(page.LoadXmlFile(PathOf("page.html")));
    EXPECT_EQ(page.GetCountWithTag(QStringLiteral("ol")), 3);
    EXPECT_EQ(page.GetCountWithTag(QStringLiteral("li")), 0);

    // Found by tag and id, compared with case; the first in document order wins.
    IXMLDOMNodePtr ol;
    // "Myol" differs from both spellings in the page by case alone, so nothing is found and the
    // out pointer stays null.
    EXPECT_FALSE(page.FindNodesWithTagAndID(ol, QStringLiteral("ol"), QStringLiteral("Myol")));
    EXPECT_FALSE(ol);
    ASSERT_TRUE(page.FindNodesWithTagAndID(ol, QStringLiteral("ol"), QStringLiteral("myol")));
    // The first and the third list share the id; the empty text tells them apart, as the third one
    // holds "2".
    EXPECT_TRUE(xmlGetTextValue(IXMLDOMElementPtr(ol)).isEmpty());

    // Each insert and each change saves the page; attributes go in key order, text is escaped.
    std::map<std::wstring, std::wstring> link{{L"href", L"CuefolioLog_2024-5-1.html"}, {L"class", L"day"}};
    // The map sorts its keys, so class is written before href although href is listed first here.
    IXMLDOMElementPtr item = page.InsertElement(ol, QStringLiteral("li"), QStringLiteral("2024-5-1 & <after>"), link);
    ASSERT_TRUE(item);
    // No save was called in this test, so the bytes on disk prove that the insert wrote the page.
    EXPECT_EQ(Read("page.html"), "<html><body><ol id=\"myol\"><li class=\"day\" href=\"CuefolioLog_2024-5-1.html\">"
                                 "2024-5-1 &amp; &lt;after&gt;</li></ol><ol id=\"MYOL\"/><ol id=\"myol\">2</ol></body></html>");
    std::map<std::wstring, std::wstring> today{{L"class", L"today"}};
    EXPECT_TRUE(page.SetElementValue(item, QStringLiteral("today"), today));
    // The text and the class are replaced, while href stays because the map does not name it:
    // attributes are merged, not reset.
    EXPECT_NE(Read("page.html").find("<li class=\"today\" href=\"CuefolioLog_2024-5-1.html\">today</li>"), std::string::npos);

    // Refused: no element, no parent, a name XML cannot carry.
    std::map<std::wstring, std::wstring> none;
    std::map<std::wstring, std::wstring> badName{{L"bad name", L"x"}};
    EXPECT_FALSE(page.SetElementValue(IXMLDOMElementPtr(), QStringLiteral("x"), today));
    EXPECT_FALSE(page.InsertElement(IXMLDOMNodePtr(), QStringLiteral("li"), QString(), none));
    EXPECT_FALSE(page.InsertElement(ol, QStringLiteral("li"), QString(), badName));
    EXPECT_FALSE(page.InsertElement(ol, QStringLiteral("bad tag"), QString(), none));
    // The count is still 1, so the refused inserts left no half-made li behind, not even the one
    // whose tag was fine and whose attribute name was not.
    EXPECT_EQ(page.GetCountWithTag(QStringLiteral("li")), 1);

    // A page whose file cannot be written: the element stays in memory, and SetElementValue says so.
    EXPECT_FALSE(page.SaveXmlFile(PathOf("missing/folder/page.html")));
    EXPECT_FALSE(page.SetElementValue(item, QStringLiteral("unsaved"), today));
    // InsertElement returns the new element even though its save failed, so a non-null result says
    // nothing about the file. SetElementValue is the one of the two that reports it.
    EXPECT_TRUE(page.InsertElement(ol, QStringLiteral("li"), QStringLiteral("kept"), none));
    EXPECT_EQ(page.GetCountWithTag(QStringLiteral("li")), 2);

    CXmlParser closed;
    EXPECT_FALSE(closed.InsertElement(ol, QStringLiteral("li"), QString(), none));
    // On a closed parser the out pointer keeps what the caller had in it instead of being cleared.
    IXMLDOMNodePtr untouched = ol;
    EXPECT_FALSE(closed.FindNodesWithTagAndID(untouched, QStringLiteral("ol"), QStringLiteral("myol")));
    EXPECT_EQ(untouched, ol);
}

// Playlists and play logs hold thousands of numbered items under the root. Writing and reading them
// by dotted paths must stay correct however many siblings there are (speed: bench/).
TEST_F(XmlParserTest, ThousandsOfSiblingsRoundTrip)
{
    constexpr int kItems = 3000;
    CXmlParser writer;
    ASSERT_TRUE(writer.CreateXmlFile(PathOf("big.ply"), QStringLiteral("Cuefolio")));
    for (int i = 1; i <= kItems; ++i) {
        const QString item = QStringLiteral("Cuefolio.Item%1.").arg(i, 4, 10, QLatin1Char('0'));
        ASSERT_TRUE(writer.SetStringValue(item + QStringLiteral("soleid"), QString::number(i)));
        ASSERT_TRUE(writer.SetStringValue(item + QStringLiteral("mediapath"), QStringLiteral("MediaMain\\clip%1.mxf").arg(i)));
    }
    ASSERT_TRUE(writer.SetStringValue(QStringLiteral("Cuefolio.ItemCount"), QString::number(kItems)));
    // Rewriting an early item does not make a second one.
    ASSERT_TRUE(writer.SetStringValue(QStringLiteral("Cuefolio.Item0001.soleid"), QStringLiteral("77")));
    EXPECT_EQ(writer.GetCountWithTag(QStringLiteral("Item0001")), 1);
    ASSERT_TRUE(writer.SaveXmlFile());

    CXmlParser reader;
    ASSERT_TRUE(reader.LoadXmlFile(PathOf("big.ply")));
    EXPECT_EQ(Get(reader, QStringLiteral("Cuefolio.ItemCount")), QString::number(kItems));
    EXPECT_EQ(Get(reader, QStringLiteral("Cuefolio.Item0001.soleid")), QStringLiteral("77"));
    // The loop starts at 2 because item 1 now holds 77. The assertion stops at the first wrong
    // item instead of printing thousands of failures.
    for (int i = 2; i <= kItems; ++i) {
        const QString item = QStringLiteral("Cuefolio.Item%1.").arg(i, 4, 10, QLatin1Char('0'));
        ASSERT_EQ(Get(reader, item + QStringLiteral("soleid")), QString::number(i)) << i;
    }
    bool found = true;
    // One past the last item: a lookup among many similar names must miss cleanly.
    Get(reader, QStringLiteral("Cuefolio.Item3001.soleid"), &found);
    EXPECT_FALSE(found);
    // One soleid for each item, 3000 in all, so rewriting item 1 added none.
    EXPECT_EQ(reader.GetCountWithTag(QStringLiteral("soleid")), kItems);
}

// Once a caller holds an element of the tree, changes it makes behind the parser's back are seen.
TEST_F(XmlParserTest, ChangesThroughHandedOutElementsAreSeen)
{
    airvane_test::WriteFileBytes(m_dir / "p.xml", "<R><A id=\"a\">1</A></R>");
    CXmlParser parser;
    ASSERT_TRUE(parser.LoadXmlFile(PathOf("p.xml")));
    EXPECT_EQ(Get(parser, QStringLiteral("R.A")), QStringLiteral("1"));  // builds the lookup of the root
    IXMLDOMNodePtr a;
    ASSERT_TRUE(parser.FindNodesWithTagAndID(a, QStringLiteral("A"), QStringLiteral("a")));
    const IXMLDOMElementPtr element(a);
    // These two calls change the tree through free functions, without the parser being told. The
    // lookup built above knows neither the new B nor that A is gone.
    ASSERT_TRUE(xmlAppendElement(element, QStringLiteral("B"), nullptr, 0, XML_POS_AFTER));
    ASSERT_TRUE(xmlDelNode(a));
    bool found = true;
    Get(parser, QStringLiteral("R.A"), &found);
    EXPECT_FALSE(found);
    EXPECT_TRUE(parser.SetStringValue(QStringLiteral("R.B"), QStringLiteral("2")));
    // A stale lookup could miss a B that is already there and add a second one; the count of 1
    // rules that out.
    EXPECT_EQ(parser.GetCountWithTag(QStringLiteral("B")), 1);
}

namespace {

using Values = std::vector<std::pair<QString, QString>>;

// Walks the group twice, as QString and as UTF-8, and compares the two, so each test that reads
// through this helper checks both walks, including whether they agree that the group exists.
Values ChildValues(CXmlParser& parser, const QString& path, bool* found = nullptr)
{
    Values seen;
    const bool ok = parser.GetChildValues(path, [&seen](const QString& tag, const QString& text) {
        seen.emplace_back(tag, text);
    });
    // The UTF-8 walk the list store reads with must see exactly the same tags and texts.
    Values utf8;
    const bool okUtf8 = parser.GetChildValuesUtf8(path, [&utf8](const char* tag, const char* text) {
        utf8.emplace_back(QString::fromUtf8(tag), QString::fromUtf8(text));
    });
    EXPECT_EQ(okUtf8, ok) << path.toStdString();
    EXPECT_EQ(utf8, seen) << path.toStdString();
    if (found != nullptr)
        *found = ok;
    return seen;
}

}  // namespace

TEST_F(XmlParserTest, GroupsOfValuesAreWrittenAsOnePathPerValueWouldBe)
{
    // The same values, once a path at a time and once as groups, give the same document, also
    // with a tag repeated in a group and with groups written again.
    const std::vector<std::pair<QString, Values>> groups = {
        {QStringLiteral("List.item0000"), {{"a", "1"}, {"b", "x & <y>"}, {"a", "again"}, {"c", ""}}},
        {QStringLiteral("List.item0001"), {{"c", "3"}, {"a", "4"}}},
        {QStringLiteral("List.item0000"), {{"c", "5"}, {"d", "6"}}},
        {QStringLiteral("List.head.sub"), {{"n", "7"}}},
    };
    CXmlParser byPath;
    CXmlParser byGroup;
    ASSERT_TRUE(byPath.CreateXmlFile(PathOf("paths.xml"), QStringLiteral("List")));
    ASSERT_TRUE(byGroup.CreateXmlFile(PathOf("groups.xml"), QStringLiteral("List")));
    for (const auto& [path, values] : groups) {
        for (const auto& [tag, value] : values)
            ASSERT_TRUE(byPath.SetStringValue(path + u'.' + tag, value));
        // A repeated tag overwrites instead of adding: in the first group a is set to 1 and then
        // to "again", and keeps its place ahead of b. The third group returns to item0000, changes
        // c to 5 where it stands and appends d.
        ASSERT_TRUE(byGroup.SetChildValues(path, values));
    }
    ASSERT_TRUE(byPath.SaveXmlFile());
    ASSERT_TRUE(byGroup.SaveXmlFile());
    EXPECT_EQ(Read("groups.xml"), Read("paths.xml"));
    // The literal text guards against both routes being wrong in the same way, which the
    // comparison between them would not show.
    EXPECT_EQ(Read("groups.xml"), "<List><item0000><a>again</a><b>x &amp; &lt;y&gt;</b><c>5</c><d>6</d></item0000>"
                                  "<item0001><c>3</c><a>4</a></item0001><head><sub><n>7</n></sub></head></List>");
    EXPECT_EQ(Get(byGroup, QStringLiteral("List.item0001.a")), QStringLiteral("4"));
}

TEST_F(XmlParserTest, GroupsOfValuesSeeTagsChangedBetweenGroups)
{
    // A writer hands the same array of pairs for every group, changing only the values; the
    // parser must still see a tag that was replaced, edited in place or made invalid meanwhile.
    CXmlParser parser;
    ASSERT_TRUE(parser.CreateXmlFile(PathOf("reuse.xml"), QStringLiteral("List")));
    Values values = {{"a", "1"}, {"b", "2"}, {"c", "3"}};
    ASSERT_TRUE(parser.SetChildValues(QStringLiteral("List.g0"), values));
    values[2].first = QStringLiteral("a");  // replaced: now a repeat of the first tag
    // The tags are now a, b, a: the third pair overwrites the first, so g1 ends with a=3 and b=2.
    ASSERT_TRUE(parser.SetChildValues(QStringLiteral("List.g1"), values));
    values[1].first[0] = u'a';  // edited in place: "a" once more
    values[2].first = QStringLiteral("d");
    // The tags are now a, a, d, giving a=2 and d=3. The array is the same one as before, so a
    // parser that remembers tags between calls has to compare their text, not where they are
    // stored.
    ASSERT_TRUE(parser.SetChildValues(QStringLiteral("List.g2"), values));
    values[0].first[0] = u'1';  // no longer a name: nothing of the group is set
    // The very first tag is refused, yet the group element was already made, hence the empty g3 in
    // the file.
    EXPECT_FALSE(parser.SetChildValues(QStringLiteral("List.g3"), values));
    values[0].first = QStringLiteral("a");
    values[1].first = QStringLiteral("b c");  // the first pair is set, the rest is not
    EXPECT_FALSE(parser.SetChildValues(QStringLiteral("List.g4"), values));
    ASSERT_TRUE(parser.SaveXmlFile());
    EXPECT_EQ(Read("reuse.xml"), "<List><g0><a>1</a><b>2</b><c>3</c></g0><g1><a>3</a><b>2</b></g1>"
                                 "<g2><a>2</a><d>3</d></g2><g3/><g4><a>1</a></g4></List>");
}

TEST_F(XmlParserTest, GroupsOfValuesAreReadInDocumentOrder)
{
    airvane_test::WriteFileBytes(m_dir / "in.xml", "<List><g><a>1</a><b/><a>2</a>text<c><d>3</d>4</c></g><e/></List>");
    CXmlParser parser;
    ASSERT_TRUE(parser.LoadXmlFile(PathOf("in.xml")));
    // For c the text of its child and its own text are joined, "3" and "4" giving "34". The bare
    // text between the elements belongs to no tag and is passed over.
    EXPECT_EQ(ChildValues(parser, QStringLiteral("List.g")),
              (Values{{"a", "1"}, {"b", ""}, {"a", "2"}, {"c", "34"}}));  // elements only, their whole text
    bool found = false;
    EXPECT_TRUE(ChildValues(parser, QStringLiteral("List.e"), &found).empty());
    // An empty group exists and has no values, which is not the same as a missing one: the result
    // is true and no callback runs.
    EXPECT_TRUE(found);
    // The root by itself is not a group, just as it is not a value path. In the last case a exists
    // but has no child b.
    for (const char* nothing : {"List.missing", "List", "Other.g", "List..g", "List.g.a.b"}) {
        ChildValues(parser, QString::fromLatin1(nothing), &found);
        EXPECT_FALSE(found) << nothing;
    }
}

TEST_F(XmlParserTest, GroupsOfValuesRefuseWhatXmlCannotCarry)
{
    CXmlParser parser;
    EXPECT_FALSE(parser.SetChildValues(QStringLiteral("List.g"), Values{{"a", "1"}}));  // closed
    ASSERT_TRUE(parser.CreateXmlFile(PathOf("bad.xml"), QStringLiteral("List")));
    // The root cannot serve as the group, and neither can a name that starts with a digit; neither
    // call leaves a trace in the saved file.
    EXPECT_FALSE(parser.SetChildValues(QStringLiteral("List"), Values{{"a", "1"}}));
    EXPECT_FALSE(parser.SetChildValues(QStringLiteral("List.1g"), Values{{"a", "1"}}));
    // The values before the bad one stay set, as with one path per value.
    EXPECT_FALSE(parser.SetChildValues(QStringLiteral("List.g"), Values{{"a", "1"}, {"b c", "2"}, {"d", "3"}}));
    EXPECT_FALSE(parser.SetChildValues(QStringLiteral("List.h"), Values{{"a", "1"}, {"b", QString(QChar(0x01))}}));
    // 0xDC00 is half of a surrogate pair and stands for no character. The value is refused before
    // the old one is removed, so a still holds 1.
    EXPECT_FALSE(parser.SetChildValues(QStringLiteral("List.g"), Values{{"a", QString(QChar(0xDC00))}}));
    ASSERT_TRUE(parser.SaveXmlFile());
    EXPECT_EQ(Read("bad.xml"), "<List><g><a>1</a></g><h><a>1</a></h></List>");
}

TEST_F(XmlParserTest, RootChildrenAreWalkedOnceAsTextValuesOrSkipped)
{
    airvane_test::WriteFileBytes(m_dir / "walk.xml",
                                 "<R><!-- c --><N>one<b>two</b></N><G><x>1</x>text<y/><x>2</x></G><S><z>3</z></S>"
                                 "<G><w>4</w></G></R>");
    CXmlParser parser;
    std::vector<std::string> seen;
    // The choice is logged together with the visits, so the expected list fixes the order of the
    // calls as well as their content.
    const auto choose = [&](const char* tag) {
        seen.push_back(std::string("choose ") + tag);
        const std::string t = tag;
        return t == "N" ? CXmlParser::RootChild::Text
                        : t == "G" ? CXmlParser::RootChild::Values : CXmlParser::RootChild::Skip;
    };
    const auto visit = [&](const char* tag, const char* text) { seen.push_back(std::string(tag) + "=" + text); };
    EXPECT_FALSE(parser.GetRootChildrenUtf8(QStringLiteral("R"), choose, visit));  // closed
    ASSERT_TRUE(parser.LoadXmlFile(PathOf("walk.xml")));
    EXPECT_FALSE(parser.GetRootChildrenUtf8(QStringLiteral("Other"), choose, visit));
    // The root name is checked before the walk begins; neither callback ran.
    EXPECT_TRUE(seen.empty());
    ASSERT_TRUE(parser.GetRootChildrenUtf8(QStringLiteral("R"), choose, visit));
    // N gives its whole text, "one" and "two" joined. G gives its child elements in order,
    // including the empty y and the repeated x, without the bare text. S is asked about and then
    // left, so z does not appear. The second G is asked about again, since an answer holds for one
    // child and not for the tag. The comment node leads to no call.
    const std::vector<std::string> expected = {"choose N", "N=onetwo", "choose G", "x=1", "y=", "x=2",
                                               "choose S", "choose G", "w=4"};
    EXPECT_EQ(seen, expected);
}
