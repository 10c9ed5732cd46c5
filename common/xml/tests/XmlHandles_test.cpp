/*
 * Checks the ownership and identity rules of the node, element and document handles. A handle to
 * any node keeps the whole document alive, even if the node has been deleted, replaced or not yet
 * attached, and the document can be reached again through it. The tests let the other handles go
 * out of scope in an inner block and then work on with the survivor. Other tests cover conversion
 * between handle types, wrapping of raw pugixml nodes, the exception for null, and independent use
 * from several threads.
 */
#include "GearbinTestUtil.h"

#include <atomic>
#include <thread>
#include <vector>

using namespace gearbin_test;

TEST(XmlHandles, NullHandlesAreNullAndEqual)
{
    // Null handles can be queried as well as tested: they hand out empty pugixml objects and an
    // empty location. Nulls of different handle types also compare equal.
    const IXMLDOMNodePtr node;
    const IXMLDOMElementPtr element = nullptr;
    const IXMLDOMDocumentPtr document;
    EXPECT_FALSE(node);
    EXPECT_FALSE(element);
    EXPECT_FALSE(document);
    EXPECT_TRUE(element == nullptr);
    EXPECT_TRUE(node == element);
    EXPECT_TRUE(element.Node().empty());
    EXPECT_TRUE(document.Document().empty());
    EXPECT_TRUE(document.Location().isEmpty());
}

TEST(XmlHandles, RootElementKeepsItsDocumentAlive)
{
    // Declared outside the block so that it outlives the document handle it came from.
    IXMLDOMElementPtr root;
    {
        IXMLDOMDocumentPtr doc = Parse("<cfg><Item a=\"1\"/></cfg>");
        root = xmlGetDocElement(doc);
    }  // the only document handle is gone
    ASSERT_TRUE(root);
    const IXMLDOMDocumentPtr again = xmlGetDoc(root);
    ASSERT_TRUE(again);
    // Equality means the same node, not the same handle object, as this root was fetched anew.
    EXPECT_EQ(xmlGetDocElement(again), root);
    EXPECT_EQ(xmlGetAtt(xmlFindElement(root, "Item"), "a"), "1");
    // New elements still belong to the same, living document.
    EXPECT_TRUE(xmlAppendElement(root, QStringLiteral("New")));
    EXPECT_EQ(Xml(root), "<cfg><Item a=\"1\"/><New/></cfg>");
}

TEST(XmlHandles, RemovedElementKeepsItsDocumentAlive)
{
    IXMLDOMElementPtr removed;
    {
        // The document handle returned by Parse is a temporary that is gone after this statement,
        // so from here on the elements alone hold the document.
        IXMLDOMElementPtr root = xmlGetDocElement(Parse("<cfg><Item><Sub/></Item></cfg>"));
        removed = xmlFindElement(root, "Item");
        // Deleting takes the element out of the tree but leaves the handle and its children
        // usable.
        ASSERT_EQ(xmlDelNode(removed), 1);
    }
    ASSERT_TRUE(removed);
    EXPECT_EQ(Tag(xmlGetFirstChildElement(removed)), "Sub");
    EXPECT_FALSE(xmlGetParentElement(removed));
    const IXMLDOMDocumentPtr doc = xmlGetDoc(removed);
    ASSERT_TRUE(doc);
    // It can go back into the tree of its document.
    EXPECT_TRUE(xmlAppendElement(xmlGetDocElement(doc), removed));
    EXPECT_EQ(Xml(doc), "<cfg><Item><Sub/></Item></cfg>");
}

// The tree underneath cannot hold a node outside it; handles to such nodes must still outlive
// every other handle of their document, and the nodes must never show in the document.
TEST(XmlHandles, DetachedNodesOutliveTheOtherHandlesAndStayOutOfTheDocument)
{
    // The three stand for different ways to be outside the tree: made and not attached, pushed out
    // by a text change, and copied.
    IXMLDOMElementPtr created;
    IXMLDOMElementPtr replaced;
    IXMLDOMElementPtr copy;
    {
        const IXMLDOMDocumentPtr doc = Parse("<cfg><Old><Keep k=\"1\"/></Old></cfg>");
        const IXMLDOMElementPtr root = xmlGetDocElement(doc);
        created = xmlCreateElement(root, QStringLiteral("Fresh"));
        replaced = xmlFindElement(root, "Old");
        copy = xmlCopyElement(replaced, true);
        ASSERT_EQ(xmlSetTextValue(root, QStringLiteral("text")), 1);  // Old leaves the tree
        EXPECT_EQ(Xml(doc), "<cfg>text</cfg>");
        // If the library parks detached nodes near the root, they must not show up as the root's
        // siblings.
        EXPECT_FALSE(xmlGetNextElement(root));
        EXPECT_FALSE(xmlGetPreviousElement(root));
    }  // every other handle of the document is gone
    ASSERT_TRUE(created && replaced && copy);
    EXPECT_FALSE(xmlGetParentElement(replaced));
    EXPECT_FALSE(xmlGetNextElement(created));  // detached nodes are not each other's siblings
    EXPECT_FALSE(xmlGetPreviousElement(copy));
    // There is no parent to remove it from, so the call reports 0 and leaves the node intact for
    // the append below.
    EXPECT_EQ(xmlDelNode(created), 0);
    EXPECT_EQ(xmlGetAtt(xmlGetFirstChildElement(replaced), "k"), "1");
    EXPECT_EQ(xmlGetAtt(xmlGetFirstChildElement(copy), "k"), "1");
    const IXMLDOMDocumentPtr doc = xmlGetDoc(created);
    EXPECT_EQ(xmlGetDoc(replaced), doc);
    EXPECT_EQ(Xml(doc), "<cfg>text</cfg>");
    ASSERT_TRUE(xmlAppendElement(xmlGetDocElement(doc), created, XML_POS_LAST_CHILD));
    EXPECT_EQ(Xml(doc), "<cfg>text<Fresh/></cfg>");
}

TEST(XmlHandles, ElementToNodeAlwaysConvertsNodeToElementOnlyForElements)
{
    const IXMLDOMDocumentPtr doc = Parse("<r>text<e/></r>");
    const IXMLDOMElementPtr root = xmlGetDocElement(doc);
    const IXMLDOMNodePtr asNode = root;
    EXPECT_EQ(asNode, root);
    EXPECT_EQ(IXMLDOMElementPtr(asNode), root);

    // The first argument supplies the document to keep alive, the second the raw node to wrap.
    const IXMLDOMNodePtr text(root, root.Node().first_child());
    ASSERT_TRUE(text);
    EXPECT_EQ(text.Node().type(), pugi::node_pcdata);
    // A conversion to the wrong kind gives null, so the result has to be tested before use.
    EXPECT_FALSE(IXMLDOMElementPtr(text));
    EXPECT_FALSE(IXMLDOMDocumentPtr(text));

    const IXMLDOMNodePtr docNode = doc;
    EXPECT_TRUE(docNode);
    EXPECT_EQ(IXMLDOMDocumentPtr(docNode), doc);
    EXPECT_FALSE(IXMLDOMElementPtr(docNode));
}

TEST(XmlHandles, CopiesShareOneObject)
{
    const IXMLDOMElementPtr root = xmlGetDocElement(Parse("<r/>"));
    const IXMLDOMElementPtr copy = root;
    ASSERT_EQ(xmlSetAtt(copy, "k", "v"), 1);
    EXPECT_EQ(xmlGetAtt(root, "k"), "v");
    EXPECT_EQ(copy, root);
}

TEST(XmlHandles, WrappingRefusesNodesOfAnotherDocument)
{
    const IXMLDOMElementPtr one = xmlGetDocElement(Parse("<one/>"));
    const IXMLDOMElementPtr two = xmlGetDocElement(Parse("<two/>"));
    // Accepting the node would tie the handle to the wrong document: it would keep the first alive
    // while the node dies with the second.
    EXPECT_FALSE(IXMLDOMElementPtr(one, two.Element()));
    EXPECT_FALSE(IXMLDOMNodePtr(one, two.Node()));
    EXPECT_EQ(IXMLDOMElementPtr(one, one.Element()), one);
    EXPECT_FALSE(IXMLDOMElementPtr(one, pugi::xml_node()));
    // A node made with the raw tree of the same document can be wrapped.
    const pugi::xml_node raw = one.Element().append_child("raw");
    EXPECT_TRUE(IXMLDOMElementPtr(one, raw));
}

TEST(XmlHandles, ComErrorCarriesTheCode)
{
    try {
        xmlGetTextValue(nullptr);
        // Reached if nothing was thrown; without it the test would pass silently.
        FAIL() << "no exception";
    } catch (const gearbin::XmlComError& e) {
        // The code does not fit a positive 32-bit integer, so the cast makes it -2147467261, the
        // signed form in which COM results are compared.
        EXPECT_EQ(e.Error(), static_cast<std::int32_t>(0x80004003u));
        EXPECT_NE(std::string(e.what()).find("E_POINTER"), std::string::npos);
    }
}

// The library keeps no shared state: threads working on documents of their own do not meet.
TEST(XmlHandles, ThreadsWithTheirOwnDocumentsDoNotInterfere)
{
    constexpr int kThreads = 4;
    constexpr int kRounds = 200;
    std::atomic<int> good{0};
    {
        // The threads join when the vector is destroyed, so the block has to end before the
        // counter is read.
        std::vector<std::jthread> threads;
        for (int t = 0; t < kThreads; ++t) {
            // The thread number is captured by value because the loop goes on changing it. The
            // counter is shared by reference and outlives the threads.
            threads.emplace_back([t, &good] {
                for (int i = 0; i < kRounds; ++i) {
                    const IXMLDOMDocumentPtr doc = gearbin::ParseDocument("<cfg><Item v=\"0\"/></cfg>");
                    const IXMLDOMElementPtr item = xmlFindElement(xmlGetDocElement(doc), "Item");
                    // Values differ between threads as long as there are at most 1000 rounds:
                    // thread 3 in round 199 writes 3199. Data leaking from another document would
                    // therefore show in the bytes.
                    xmlSetAttLong(item, "v", t * 1000 + i);
                    xmlAppendElement(xmlGetDocElement(doc), QStringLiteral("More"));
                    const auto bytes = gearbin::SerializeDocument(doc);
                    const QByteArray expected =
                        "<cfg><Item v=\"" + QByteArray::number(t * 1000 + i) + "\"/><More/></cfg>";
                    if (bytes && *bytes == expected)
                        ++good;
                }
            });
        }
    }  // joined here
    // 4 threads times 200 rounds must give 800 exact matches.
    EXPECT_EQ(good.load(), kThreads * kRounds);
}
