/*
 * Runs the functions that walk, search and change an XML tree on small parsed documents, then
 * compares a tag, an attribute or the whole serialised tree. Walking, finding and inserting are
 * tables, each fed through one parameterised test; the other tests stand alone. Tests on the mixed
 * document parse it afresh through Fixture, so changes to the tree do not reach another test. A
 * refused insert is checked twice, by its null handle and by a document that still serialises as
 * before. Elements taken out of the tree are read again through their old handles, which have to
 * stay valid.
 */
#include "GearbinTestUtil.h"

#include <functional>

using namespace gearbin_test;

namespace {

// Mixed content: text, a comment and a processing instruction stand between the elements, and
// text stands after the last one.
constexpr const char* kMixed =
    "<root>lead<!--note--><a id=\"1\"/>mid<b id=\"2\"><x/></b><?pi data?><c id=\"3\">only text</c>tail</root>";

// The members are initialised in the order they are declared and each needs an earlier one: root
// needs doc, and x needs b. x is looked up under b because xmlFindElement sees direct children
// only. Tests hold a const Fixture and still change the tree, since const covers the handles and
// not the nodes behind them.
struct Fixture {
    IXMLDOMDocumentPtr doc = Parse(kMixed);
    IXMLDOMElementPtr root = xmlGetDocElement(doc);
    IXMLDOMElementPtr a = xmlFindElement(root, "a");
    IXMLDOMElementPtr b = xmlFindElement(root, "b");
    IXMLDOMElementPtr c = xmlFindElement(root, "c");
    IXMLDOMElementPtr x = xmlFindElement(b, "x");
};

}  // namespace

// ---- Walking ------------------------------------------------------------------------------

struct WalkCase {
    const char* name;
    // Takes the fixture as an argument because the table is built before any test runs. The case
    // names its starting node, and the test supplies a fresh tree.
    std::function<IXMLDOMElementPtr(const Fixture&)> walk;
    const char* expected;  // tag, or "null"
};

class XmlWalk : public ::testing::TestWithParam<WalkCase> {};

TEST_P(XmlWalk, SkipsNodesThatAreNotElements)
{
    const Fixture f;
    // Without this check a fixture handle that came out null could make the cases expecting "null"
    // pass for the wrong reason.
    ASSERT_TRUE(f.a && f.b && f.c && f.x);
    EXPECT_EQ(Tag(GetParam().walk(f)), GetParam().expected);
}

// First and last element are sought among the siblings of the start, itself included: from c the
// first is a, and x, an only child, is its own last. NextFromTextNode starts at the text "lead"
// and has to pass the comment to reach a. The parent of the document element is the document,
// which is no element, so that walk ends in null.
INSTANTIATE_TEST_SUITE_P(
    Table, XmlWalk,
    ::testing::Values(
        WalkCase{"FirstChildAfterTextAndComment", [](const Fixture& f) { return xmlGetFirstChildElement(f.root); }, "a"},
        WalkCase{"LastChildBeforeTrailingText", [](const Fixture& f) { return xmlGetLastChildElement(f.root); }, "c"},
        WalkCase{"LastChildOfTextOnlyElement", [](const Fixture& f) { return xmlGetLastChildElement(f.c); }, "null"},
        WalkCase{"FirstChildOfTextOnlyElement", [](const Fixture& f) { return xmlGetFirstChildElement(f.c); }, "null"},
        WalkCase{"FirstChildOfEmptyElement", [](const Fixture& f) { return xmlGetFirstChildElement(f.x); }, "null"},
        WalkCase{"NextOverText", [](const Fixture& f) { return xmlGetNextElement(f.a); }, "b"},
        WalkCase{"NextOverProcessingInstruction", [](const Fixture& f) { return xmlGetNextElement(f.b); }, "c"},
        WalkCase{"NextOfLastIsNull", [](const Fixture& f) { return xmlGetNextElement(f.c); }, "null"},
        WalkCase{"NextFromTextNode",
                 [](const Fixture& f) { return xmlGetNextElement(IXMLDOMNodePtr(f.root, f.root.Node().first_child())); },
                 "a"},
        WalkCase{"PreviousOverProcessingInstruction", [](const Fixture& f) { return xmlGetPreviousElement(f.c); }, "b"},
        WalkCase{"PreviousOfFirstIsNull", [](const Fixture& f) { return xmlGetPreviousElement(f.a); }, "null"},
        WalkCase{"FirstElementOfFirstIsItself", [](const Fixture& f) { return xmlGetFirstElement(f.a); }, "a"},
        WalkCase{"FirstElementOfLast", [](const Fixture& f) { return xmlGetFirstElement(f.c); }, "a"},
        WalkCase{"LastElementOfFirst", [](const Fixture& f) { return xmlGetLastElement(f.a); }, "c"},
        WalkCase{"LastElementOfOnlyChild", [](const Fixture& f) { return xmlGetLastElement(f.x); }, "x"},
        WalkCase{"ParentOfChild", [](const Fixture& f) { return xmlGetParentElement(f.x); }, "b"},
        WalkCase{"ParentOfDocumentElementIsNull", [](const Fixture& f) { return xmlGetParentElement(f.root); }, "null"},
        WalkCase{"NextOfDocumentIsNull", [](const Fixture& f) { return xmlGetNextElement(f.doc); }, "null"},
        WalkCase{"NullFirstChild", [](const Fixture&) { return xmlGetFirstChildElement(nullptr); }, "null"},
        WalkCase{"NullLastChild", [](const Fixture&) { return xmlGetLastChildElement(nullptr); }, "null"},
        WalkCase{"NullNext", [](const Fixture&) { return xmlGetNextElement(nullptr); }, "null"},
        WalkCase{"NullPrevious", [](const Fixture&) { return xmlGetPreviousElement(nullptr); }, "null"},
        WalkCase{"NullFirst", [](const Fixture&) { return xmlGetFirstElement(nullptr); }, "null"},
        WalkCase{"NullLast", [](const Fixture&) { return xmlGetLastElement(nullptr); }, "null"},
        WalkCase{"NullParent", [](const Fixture&) { return xmlGetParentElement(nullptr); }, "null"}),
    [](const ::testing::TestParamInfo<WalkCase>& info) { return std::string(info.param.name); });

// ---- Finding ------------------------------------------------------------------------------

struct FindCase {
    const char* name;
    const char* tag;
    // Narrows the match among children with the tag. An empty key sets no condition; otherwise it
    // is a position, an attribute or child that must exist, or one of these with a quoted value it
    // must equal.
    const char* key;
    // Ids are unique in the test document, so one id tells exactly which element was found.
    const char* expectedId;  // the "id" attribute of the element found, or nullptr for null
};

class XmlFind : public ::testing::TestWithParam<FindCase> {};

TEST_P(XmlFind, FindsFirstMatchingChildOnly)
{
    // The root has four children, with ids 1, 2, 4 and 5, three of them Items; Deep, id 3, sits
    // one level lower. Only the root's handle is kept, so it has to keep the parsed tree alive.
    const IXMLDOMElementPtr root = xmlGetDocElement(Parse(
        "<cfg><Item id=\"1\"/><Other id=\"2\"><Deep id=\"3\"/></Other><Item id=\"4\" on=\"yes\"><Name>x</Name></Item>"
        "<Item id=\"5\"><Name>y</Name></Item></cfg>"));
    const IXMLDOMElementPtr found = xmlFindElement(root, QString::fromUtf8(GetParam().tag), QString::fromUtf8(GetParam().key));
    if (GetParam().expectedId == nullptr) {
        // The message is put together only when the check fails, so the id is read only from an
        // element that was really found.
        EXPECT_FALSE(found) << "found id " << xmlGetAtt(found, "id").toStdString();
    } else {
        ASSERT_TRUE(found);
        EXPECT_EQ(xmlGetAtt(found, "id").toStdString(), GetParam().expectedId);
    }
}

// Positions start at one and count only children with the tag: Item 2 is id 4, although it is the
// third child, and Item 4 is past the end of three. Quotes may be single or double, with spaces
// around the equals sign. Put in brackets after Item, the last key would read as a union of two
// paths; it has to give null, as the function call and the unquoted value do.
INSTANTIATE_TEST_SUITE_P(
    Table, XmlFind,
    ::testing::Values(FindCase{"PlainTag", "Item", "", "1"},
                      FindCase{"OtherTag", "Other", "", "2"},
                      FindCase{"GrandchildIsNotSearched", "Deep", "", nullptr},
                      FindCase{"EmptyTagAndKey", "", "", nullptr},
                      FindCase{"EmptyTagWithKey", "", "1", nullptr},
                      FindCase{"Absent", "Missing", "", nullptr},
                      FindCase{"CaseSensitive", "item", "", nullptr},
                      FindCase{"PathIsNotAName", "Other/Deep", "", nullptr},
                      FindCase{"WildcardIsNotAName", "*", "", nullptr},
                      FindCase{"Position", "Item", "2", "4"},
                      FindCase{"PositionPastEnd", "Item", "4", nullptr},
                      FindCase{"PositionZero", "Item", "0", nullptr},
                      FindCase{"HasAttribute", "Item", "@on", "4"},
                      FindCase{"AttributeEqualsSingleQuotes", "Item", "@id='5'", "5"},
                      FindCase{"AttributeEqualsDoubleQuotes", "Item", "@id = \"4\"", "4"},
                      FindCase{"HasChild", "Item", "Name", "4"},
                      FindCase{"ChildEquals", "Item", "Name='y'", "5"},
                      FindCase{"NoMatch", "Item", "@id='9'", nullptr},
                      FindCase{"UnquotedValueRefused", "Item", "@id=5", nullptr},
                      FindCase{"FunctionRefused", "Item", "position()>1", nullptr},
                      FindCase{"InjectionRefused", "Item", "1] | /cfg/Other/Deep[1", nullptr}),
    [](const ::testing::TestParamInfo<FindCase>& info) { return std::string(info.param.name); });

TEST(XmlFindNull, NullParentGivesNull)
{
    // A null parent is an ordinary "not found", so callers can chain lookups without testing each
    // step.
    EXPECT_FALSE(xmlFindElement(nullptr, "Item"));
}

// ---- Inserting ----------------------------------------------------------------------------

struct InsertCase {
    const char* name;
    const char* reference;  // "root", "a", "b" or "c" of the mixed fixture
    // One of the XML_POS_ values, or a plain number to try values outside them.
    long position;
    const char* expected;  // whole document after the insert; nullptr: nothing inserted
};

class XmlInsert : public ::testing::TestWithParam<InsertCase> {};

TEST_P(XmlInsert, PlacesNewElementByPosition)
{
    const Fixture f;
    const std::string ref = GetParam().reference;
    // Any name other than root, a or b falls through to c, so a misspelt reference in the table
    // would quietly test c.
    const IXMLDOMElementPtr reference = ref == "root" ? f.root : ref == "a" ? f.a : ref == "b" ? f.b : f.c;
    const IXMLDOMElementPtr inserted = xmlAppendElement(reference, QStringLiteral("n"), nullptr, 0, GetParam().position);
    if (GetParam().expected == nullptr) {
        EXPECT_FALSE(inserted);
        // A refusal must leave no trace: the new element may not stay anywhere in the tree.
        EXPECT_EQ(Xml(f.doc), kMixed);
    } else {
        ASSERT_TRUE(inserted);
        EXPECT_EQ(Tag(inserted), "n");
        EXPECT_EQ(Xml(f.doc), GetParam().expected);
    }
}

// Places are reckoned between elements, not nodes. After b means directly before c, so the new
// element lands behind the processing instruction; after c, with no element following, it goes to
// the very end, behind "tail". The first child of root goes before a, behind the text and comment,
// and c, which has only text, takes it last. 0x10020 must act like XML_POS_BEFORE, so its high bit
// counts for nothing. Next to the document element every position is refused, as a document has
// just one root element.
INSTANTIATE_TEST_SUITE_P(
    Table, XmlInsert,
    ::testing::Values(
        InsertCase{"LastChild", "b", XML_POS_LAST_CHILD,
                   "<root>lead<!--note--><a id=\"1\"/>mid<b id=\"2\"><x/><n/></b><?pi data?><c id=\"3\">only text</c>tail</root>"},
        InsertCase{"FirstChildBeforeFirstElement", "root", XML_POS_FIRST_CHILD,
                   "<root>lead<!--note--><n/><a id=\"1\"/>mid<b id=\"2\"><x/></b><?pi data?><c id=\"3\">only text</c>tail</root>"},
        InsertCase{"FirstChildWithoutChildElementsGoesLast", "c", XML_POS_FIRST_CHILD,
                   "<root>lead<!--note--><a id=\"1\"/>mid<b id=\"2\"><x/></b><?pi data?><c id=\"3\">only text<n/></c>tail</root>"},
        InsertCase{"FirstSibling", "c", XML_POS_FIRST_SIBLING,
                   "<root>lead<!--note--><n/><a id=\"1\"/>mid<b id=\"2\"><x/></b><?pi data?><c id=\"3\">only text</c>tail</root>"},
        InsertCase{"Before", "b", XML_POS_BEFORE,
                   "<root>lead<!--note--><a id=\"1\"/>mid<n/><b id=\"2\"><x/></b><?pi data?><c id=\"3\">only text</c>tail</root>"},
        InsertCase{"HighBitsIgnored", "b", 0x10020,
                   "<root>lead<!--note--><a id=\"1\"/>mid<n/><b id=\"2\"><x/></b><?pi data?><c id=\"3\">only text</c>tail</root>"},
        InsertCase{"AfterGoesBeforeNextElement", "b", XML_POS_AFTER,
                   "<root>lead<!--note--><a id=\"1\"/>mid<b id=\"2\"><x/></b><?pi data?><n/><c id=\"3\">only text</c>tail</root>"},
        InsertCase{"AfterLastElementAppendsAtEnd", "c", XML_POS_AFTER,
                   "<root>lead<!--note--><a id=\"1\"/>mid<b id=\"2\"><x/></b><?pi data?><c id=\"3\">only text</c>tail<n/></root>"},
        InsertCase{"LastSibling", "a", XML_POS_LAST_SIBLING,
                   "<root>lead<!--note--><a id=\"1\"/>mid<b id=\"2\"><x/></b><?pi data?><c id=\"3\">only text</c>tail<n/></root>"},
        InsertCase{"UnknownPosition2", "b", 2, nullptr},
        InsertCase{"NegativePosition", "b", -1, nullptr},
        InsertCase{"FirstSiblingOfDocumentElement", "root", XML_POS_FIRST_SIBLING, nullptr},
        InsertCase{"BeforeDocumentElement", "root", XML_POS_BEFORE, nullptr},
        InsertCase{"AfterDocumentElement", "root", XML_POS_AFTER, nullptr},
        InsertCase{"LastSiblingOfDocumentElement", "root", XML_POS_LAST_SIBLING, nullptr}),
    [](const ::testing::TestParamInfo<InsertCase>& info) { return std::string(info.param.name); });

TEST(XmlInsertElement, MovesAnElementThatIsInTheTree)
{
    const Fixture f;
    // Inserting an element already in the tree moves it: the same handle comes back and a stands
    // only once in the result. The text and comment that surrounded it stay where they were.
    EXPECT_EQ(xmlAppendElement(f.c, f.a, XML_POS_AFTER), f.a);
    EXPECT_EQ(Xml(f.doc),
              "<root>lead<!--note-->mid<b id=\"2\"><x/></b><?pi data?><c id=\"3\">only text</c>tail<a id=\"1\"/></root>");
}

// In all three calls the place to insert before turns out to be the moved element itself: b before
// b, a as the first of its siblings, a as the first child of root. Taking the element out first
// would lose the very node the place is measured from.
TEST(XmlInsertElement, InsertingBeforeItselfKeepsThePlace)
{
    const Fixture f;
    EXPECT_EQ(xmlAppendElement(f.b, f.b, XML_POS_BEFORE), f.b);
    EXPECT_EQ(xmlAppendElement(f.a, f.a, XML_POS_FIRST_SIBLING), f.a);
    EXPECT_EQ(xmlAppendElement(f.root, f.a, XML_POS_FIRST_CHILD), f.a);
    EXPECT_EQ(Xml(f.doc), kMixed);
}

// The ban covers more than the direct case. b may not go under its own child x, and root may not
// go before x, since the new parent would then be b, which lies inside root.
TEST(XmlInsertElement, RefusesToMakeAnElementItsOwnDescendant)
{
    const Fixture f;
    EXPECT_FALSE(xmlAppendElement(f.root, f.root, XML_POS_LAST_CHILD));
    EXPECT_FALSE(xmlAppendElement(f.x, f.b, XML_POS_LAST_CHILD));
    EXPECT_FALSE(xmlAppendElement(f.x, f.root, XML_POS_BEFORE));
    EXPECT_EQ(Xml(f.doc), kMixed);
}

// Elements do not cross from one document to another. The refusal must leave both sides alone, so
// the stranger's own tree is checked as well.
TEST(XmlInsertElement, RefusesAnElementOfAnotherDocument)
{
    const Fixture f;
    const IXMLDOMElementPtr stranger = xmlGetDocElement(Parse("<stranger/>"));
    EXPECT_FALSE(xmlAppendElement(f.root, stranger, XML_POS_LAST_CHILD));
    EXPECT_EQ(Xml(f.doc), kMixed);
    EXPECT_EQ(Xml(stranger), "<stranger/>");
}

TEST(XmlInsertElement, NullHandlesInsertNothing)
{
    const Fixture f;
    // A missing reference and a missing new element are both refused, in the overload that takes
    // an element and in the one that takes a tag.
    EXPECT_FALSE(xmlAppendElement(nullptr, f.a, XML_POS_LAST_CHILD));
    EXPECT_FALSE(xmlAppendElement(f.root, IXMLDOMElementPtr(), XML_POS_LAST_CHILD));
    EXPECT_FALSE(xmlAppendElement(nullptr, QStringLiteral("n")));
    EXPECT_EQ(Xml(f.doc), kMixed);
}

TEST(XmlInsertElement, CreatesWithAttributesInOrderAndSkipsEmptyNames)
{
    const IXMLDOMElementPtr root = xmlGetDocElement(Parse("<r/>"));
    // Four pairs give two attributes. The empty name is skipped, and the second b replaces the
    // first and then stands after a, so the element reads a="1" b="3".
    const SXmlAttPair pairs[] = {{"b", "2"}, {"", "ignored"}, {"a", "1"}, {"b", "3"}};
    const IXMLDOMElementPtr e = xmlAppendElement(root, QStringLiteral("Item"), pairs, 4, XML_POS_LAST_CHILD);
    ASSERT_TRUE(e);
    EXPECT_EQ(xmlGetAtt(e, "b"), "3");  // later pairs win, as with repeated sets
    EXPECT_EQ(Xml(root), "<r><Item a=\"1\" b=\"3\"/></r>");
    // A count below one, or no array, means no attributes.
    EXPECT_EQ(Xml(xmlGetDoc(xmlAppendElement(root, QStringLiteral("None"), pairs, 0))),
              "<r><Item a=\"1\" b=\"3\"/><None/></r>");
}

TEST(XmlInsertElement, RefusesNamesAndValuesAFileCannotCarry)
{
    const IXMLDOMElementPtr root = xmlGetDocElement(Parse("<r/>"));
    const SXmlAttPair badName[] = {{"a b", "1"}};
    // The name is good and only the value holds a character XML does not allow, so names and
    // values both need checking.
    const SXmlAttPair badValue[] = {{"a", QString("x") + QChar(0x1)}};
    EXPECT_FALSE(xmlAppendElement(root, QStringLiteral("Item"), badName, 1));
    EXPECT_FALSE(xmlAppendElement(root, QStringLiteral("Item"), badValue, 1));
    EXPECT_FALSE(xmlAppendElement(root, QStringLiteral("1tag")));
    EXPECT_FALSE(xmlAppendElement(root, QStringLiteral("a<b")));
    EXPECT_FALSE(xmlAppendElement(root, QString()));
    // In the two attribute cases the tag Item is valid by itself, so this also shows that no
    // element without its attributes is left behind.
    EXPECT_EQ(Xml(root), "<r/>");
    // Names of other scripts are fine.
    EXPECT_TRUE(xmlAppendElement(root, QString::fromUtf8("节目")));
}

// ---- Creating, copying, deleting ----------------------------------------------------------

TEST(XmlCreateElement, BelongsToTheDocumentButIsNotInserted)
{
    const Fixture f;
    const SXmlAttPair pairs[] = {{"k", "v"}};
    // f.x only tells which document the new element belongs to. Nothing is put under x, which is
    // why the parent is null while xmlGetDoc gives the fixture's document.
    const IXMLDOMElementPtr e = xmlCreateElement(f.x, QStringLiteral("fresh"), pairs, 1);
    ASSERT_TRUE(e);
    EXPECT_FALSE(xmlGetParentElement(e));
    EXPECT_EQ(xmlGetDoc(e), f.doc);
    EXPECT_EQ(xmlGetAtt(e, "k"), "v");
    EXPECT_EQ(Xml(f.doc), kMixed);
    EXPECT_FALSE(xmlCreateElement(nullptr, QStringLiteral("fresh")));
    EXPECT_FALSE(xmlCreateElement(f.x, QString()));
}

TEST(XmlCopyElement, DeepAndShallowCopiesStayOutOfTheTree)
{
    const Fixture f;
    // The flag decides whether the children come along: the deep copy of b has its own x, the
    // shallow one has no child element.
    const IXMLDOMElementPtr deep = xmlCopyElement(f.b, true);
    const IXMLDOMElementPtr shallow = xmlCopyElement(f.b, false);
    ASSERT_TRUE(deep && shallow);
    // Handles compare by node, so a copy with equal content is still a different element.
    EXPECT_NE(deep, f.b);
    EXPECT_EQ(Tag(xmlGetFirstChildElement(deep)), "x");
    EXPECT_FALSE(xmlGetFirstChildElement(shallow));
    EXPECT_EQ(xmlGetAtt(shallow, "id"), "2");  // attributes are copied either way
    EXPECT_FALSE(xmlGetParentElement(deep));
    EXPECT_EQ(xmlGetDoc(deep), f.doc);
    EXPECT_EQ(Xml(f.doc), kMixed);
    // The copy can be inserted into the same document.
    ASSERT_TRUE(xmlAppendElement(f.c, deep, XML_POS_AFTER));
    // The original b keeps its place before c. The copy went in after c, the last element, so the
    // last child element is now the second b.
    EXPECT_EQ(Tag(xmlGetLastChildElement(f.root)), "b");
}

TEST(XmlCopyElement, NullElementThrowsEPointer)
{
    // Unlike the lookups and inserts, which answer a null handle with null, copying throws. The
    // try block is there to check the error code as well as the type, and FAIL catches the case
    // where nothing is thrown.
    try {
        xmlCopyElement(nullptr, true);
        FAIL() << "no exception";
    } catch (const gearbin::XmlComError& e) {
        EXPECT_EQ(e.Error(), gearbin::kEPointer);
    }
}

TEST(XmlDelNode, RemovesFromParentOnly)
{
    const Fixture f;
    // Returns 1 when the node was taken from a parent and 0 when it had none. An element already
    // removed, one never inserted, the document itself and a null handle therefore all give 0.
    EXPECT_EQ(xmlDelNode(f.b), 1);
    EXPECT_EQ(Xml(f.doc), "<root>lead<!--note--><a id=\"1\"/>mid<?pi data?><c id=\"3\">only text</c>tail</root>");
    EXPECT_EQ(xmlDelNode(f.b), 0);  // no parent any more
    // Removal only detaches: b keeps its child x and can be read through the old handle.
    EXPECT_EQ(Tag(xmlGetFirstChildElement(f.b)), "x");
    EXPECT_EQ(xmlDelNode(xmlCreateElement(f.root, QStringLiteral("loose"))), 0);
    EXPECT_EQ(xmlDelNode(f.doc), 0);
    EXPECT_EQ(xmlDelNode(nullptr), 0);
    // A text node is a node like any other.
    EXPECT_EQ(xmlDelNode(IXMLDOMNodePtr(f.root, f.root.Node().first_child())), 1);
    // The first child of root was the text "lead", so that is what is missing here, while the
    // comment after it stays.
    EXPECT_EQ(Xml(f.doc), "<root><!--note--><a id=\"1\"/>mid<?pi data?><c id=\"3\">only text</c>tail</root>");
}

TEST(XmlDelAllNode, RemovesChildElementsAndKeepsTextAndComments)
{
    const Fixture f;
    // Removes the direct child elements a, b and c with all they contain, so "only text" goes
    // along with c. The text, comment and processing instruction directly under root stay in their
    // order.
    xmlDelAllNode(f.root);
    EXPECT_EQ(Xml(f.doc), "<root>lead<!--note-->mid<?pi data?>tail</root>");
    xmlDelAllNode(f.root);  // nothing left to remove
    EXPECT_EQ(Xml(f.doc), "<root>lead<!--note-->mid<?pi data?>tail</root>");
    // There is no result to check; the call just has to return without throwing.
    xmlDelAllNode(nullptr);
    // Removed children stay usable through their handles.
    EXPECT_EQ(Tag(xmlGetFirstChildElement(f.b)), "x");
}
