// Finding, walking, creating, inserting, copying and deleting elements.
#include "Gearbin/Gearbin.h"

#include "HandleAccess.h"

#include <log4cplus/loggingmacros.h>

#include <optional>

namespace {

using gearbin::HandleAccess;
using gearbin::HandleBase;
using gearbin::Logger;

// ---- Keys of xmlFindElement -------------------------------------------------------------

// One predicate of the small XPath subset that xmlFindElement accepts. Keys are parsed, never
// handed to a query engine, so a key from outside can select nothing but what it names.
struct Predicate {
    // Invalid is zero and the default, so ParseKey rejects a key by returning an empty Predicate,
    // and xmlFindElement tests for that one value.
    enum class Kind { Invalid = 0, Position, HasAttribute, AttributeEquals, HasChild, ChildEquals };
    Kind kind = Kind::Invalid;
    // Counted from 1 among the children that carry the searched tag. Position 0 parses but selects
    // nothing, because the count is already 1 at the first candidate.
    long position = 0;
    std::string name;   // UTF-8, as the tree holds names
    std::string value;
};

// Strips the quotes from 'text' or "text". No value means the literal is malformed, while '' is a
// valid literal holding the empty string, so callers must test the optional and not the string.
std::optional<QString> ParseLiteral(const QString& text)
{
    // A lone quote mark would otherwise pass the next test, being both its own front and its own
    // back.
    if (text.size() < 2)
        return std::nullopt;
    const QChar quote = text.front();
    if ((quote != u'\'' && quote != u'"') || text.back() != quote)
        return std::nullopt;
    const QString inner = text.mid(1, text.size() - 2);
    // There is no escape syntax: a value containing one kind of quote has to be enclosed in the
    // other kind.
    if (inner.contains(quote))
        return std::nullopt;
    return inner;
}

// Accepts 3, @id, @id='x', name and name='x', with spaces allowed around the whole key and around
// the equals sign. For @id = 'x' the split leaves @id and 'x'; the @ is dropped, id is checked as
// a name, and the result is AttributeEquals with name id and value x.
Predicate ParseKey(const QString& key)
{
    const QString k = key.trimmed();
    Predicate p;
    bool isNumber = false;
    const long position = k.toLong(&isNumber);
    // toLong also accepts a sign, so +2 and -1 are kept out here; they then fail the name check
    // below and come back Invalid.
    if (isNumber && !k.startsWith(u'+') && !k.startsWith(u'-')) {
        p.kind = Predicate::Kind::Position;
        p.position = position;
        return p;
    }
    QString left = k;
    std::optional<QString> literal;
    // Splitting at the first equals sign is enough because a name cannot contain one, so @a='b=c'
    // still yields the value b=c.
    if (const qsizetype eq = k.indexOf(u'='); eq >= 0) {
        left = k.left(eq).trimmed();
        literal = ParseLiteral(k.mid(eq + 1).trimmed());
        // An unquoted right-hand side, as in id=5, makes the whole key invalid; it is not reduced
        // to a test for the name alone.
        if (!literal)
            return {};
    }
    const bool attribute = left.startsWith(u'@');
    if (attribute)
        left.remove(0, 1);
    if (!gearbin::IsXmlName(left))
        return {};
    p.name = gearbin::ToUtf8(left);
    if (literal)
        p.value = gearbin::ToUtf8(*literal);
    if (attribute)
        p.kind = literal ? Predicate::Kind::AttributeEquals : Predicate::Kind::HasAttribute;
    else
        p.kind = literal ? Predicate::Kind::ChildEquals : Predicate::Kind::HasChild;
    return p;
}

// Names are compared byte for byte, so case matters and a namespace prefix counts as part of the
// name.
bool IsElementNamed(pugi::xml_node n, const std::string& name)
{
    return n.type() == pugi::node_element && name == n.name();
}

pugi::xml_node FirstChildElement(pugi::xml_node parent, const std::string& name)
{
    for (pugi::xml_node c = parent.first_child(); !c.empty(); c = c.next_sibling())
        if (IsElementNamed(c, name))
            return c;
    return {};
}

// The node is passed by value, so stepping it along here leaves the caller's node where it was.
pugi::xml_node NextSiblingElement(pugi::xml_node n, const std::string& name)
{
    for (n = n.next_sibling(); !n.empty(); n = n.next_sibling())
        if (IsElementNamed(n, name))
            return n;
    return {};
}

// Decides the predicates that depend on the element alone. Position needs a running count, so
// xmlFindElement handles it itself and it never matches here.
bool Matches(pugi::xml_node e, const Predicate& p)
{
    switch (p.kind) {
    case Predicate::Kind::HasAttribute:
        return !e.attribute(p.name.c_str()).empty();
    case Predicate::Kind::AttributeEquals: {
        const pugi::xml_attribute a = e.attribute(p.name.c_str());
        // A missing attribute reads as an empty string in pugixml; without the first test, @id=''
        // would also match elements that have no id.
        return !a.empty() && p.value == a.value();
    }
    case Predicate::Kind::HasChild:
        return !FirstChildElement(e, p.name).empty();
    case Predicate::Kind::ChildEquals:
        // Every child of that name is tried, not just the first: name='b' matches an element whose
        // name children hold a and then b.
        for (pugi::xml_node c = FirstChildElement(e, p.name); !c.empty(); c = NextSiblingElement(c, p.name)) {
            // Declared inside the loop because AppendTextOf adds to the string; a shared one would
            // run the texts of successive children together.
            std::string text;
            gearbin::AppendTextOf(c, text);
            if (text == p.value)
                return true;
        }
        return false;
    default:
        return false;
    }
}

// The walk begins at the node itself, so a node counts as its own ancestor and the caller needs no
// separate test for equality.
bool IsSameOrAncestor(pugi::xml_node candidate, pugi::xml_node node)
{
    for (; !node.empty(); node = node.parent()) {
        if (node == candidate)
            return true;
    }
    return false;
}

}  // namespace

namespace gearbin {

// Checks the tag and all attributes before touching the tree, so a refusal leaves nothing half
// built. The new element hangs under the document's detached holder until xmlAppendElement moves
// it into place.
IXMLDOMElementPtr CreateElementIn(const HandleBase& of, const QString& tag, const SXmlAttPair* pairs, int count)
{
    if (!of || tag.isEmpty())
        return nullptr;
    if (!IsXmlName(tag)) {
        LOG4CPLUS_WARN(Logger(), "cannot create element \"" << tag.toStdString() << "\": not an XML name");
        return nullptr;
    }
    // An attribute the file could not carry would make the whole file unreadable on the next
    // load, so the element is not made at all.
    if (pairs != nullptr) {
        for (int i = 0; i < count; ++i) {
            const SXmlAttPair& pair = pairs[i];
            // A pair with an empty name is not an error; it is passed over here and again when the
            // attributes are set.
            if (!pair.name.isEmpty() && (!IsXmlName(pair.name) || !IsXmlText(pair.value))) {
                LOG4CPLUS_WARN(Logger(), "cannot create element <" << tag.toStdString() << ">: attribute \""
                                                                   << pair.name.toStdString()
                                                                   << "\" has an invalid name or value");
                return nullptr;
            }
        }
    }
    DocumentState& state = *HandleAccess::State(of);
    pugi::xml_node element = DetachedHolder(state).append_child(ToUtf8(tag).c_str());
    if (element.empty())
        return nullptr;
    if (pairs != nullptr) {
        for (int i = 0; i < count; ++i) {
            const SXmlAttPair& pair = pairs[i];
            if (pair.name.isEmpty())
                continue;
            const std::string name = ToUtf8(pair.name);
            // pugixml would append a second attribute of the same name, which is not well-formed
            // XML, so an existing one is looked up and reused.
            pugi::xml_attribute a = element.attribute(name.c_str());
            if (a.empty())
                a = element.append_attribute(name.c_str());
            a.set_value(ToUtf8(pair.value).c_str());  // a repeated name: the later value wins
        }
    }
    return HandleAccess::Element(of, element);
}

}  // namespace gearbin

// Searches direct children only and returns the first match, or the first child with the tag when
// the key is empty. With children a, b, a, the tag a and key 2 select the third child, since b is
// not counted.
IXMLDOMElementPtr xmlFindElement(const IXMLDOMElementPtr& parent, const QString& tag, const QString& key)
{
    if (!parent || tag.isEmpty())
        return nullptr;
    if (!gearbin::IsXmlName(tag)) {
        LOG4CPLUS_WARN(Logger(), "xmlFindElement: \"" << tag.toStdString() << "\" is not an element name");
        return nullptr;
    }
    const std::string name = gearbin::ToUtf8(tag);
    const pugi::xml_node e = parent.Element();
    if (key.isEmpty())
        return HandleAccess::Element(parent, FirstChildElement(e, name));

    const Predicate p = ParseKey(key);
    if (p.kind == Predicate::Kind::Invalid) {
        LOG4CPLUS_WARN(Logger(), "xmlFindElement: unsupported key \"" << key.toStdString() << "\"");
        return nullptr;
    }
    long index = 0;
    for (pugi::xml_node c = FirstChildElement(e, name); !c.empty(); c = NextSiblingElement(c, name)) {
        if (p.kind == Predicate::Kind::Position) {
            if (++index == p.position)
                return HandleAccess::Element(parent, c);
        } else if (Matches(c, p)) {
            return HandleAccess::Element(parent, c);
        }
    }
    return nullptr;
}

namespace {

// A detached node has no siblings, whatever else hangs under the holder with it.
bool IsDetached(const HandleBase& of, pugi::xml_node node)
{
    return gearbin::IsHolder(*HandleAccess::State(of), node.parent());
}

}  // namespace

// Starts from any kind of node and steps over siblings for which HandleAccess::Element gives an
// empty handle, such as text between elements.
IXMLDOMElementPtr xmlGetNextElement(const IXMLDOMNodePtr& node)
{
    if (!node || IsDetached(node, node.Node()))
        return nullptr;
    for (pugi::xml_node n = node.Node().next_sibling(); !n.empty(); n = n.next_sibling()) {
        if (const IXMLDOMElementPtr e = HandleAccess::Element(node, n))
            return e;
    }
    return nullptr;
}

IXMLDOMElementPtr xmlGetPreviousElement(const IXMLDOMNodePtr& node)
{
    if (!node || IsDetached(node, node.Node()))
        return nullptr;
    for (pugi::xml_node n = node.Node().previous_sibling(); !n.empty(); n = n.previous_sibling()) {
        if (const IXMLDOMElementPtr e = HandleAccess::Element(node, n))
            return e;
    }
    return nullptr;
}

IXMLDOMElementPtr xmlGetFirstChildElement(const IXMLDOMElementPtr& element)
{
    if (!element)
        return nullptr;
    for (pugi::xml_node n = element.Node().first_child(); !n.empty(); n = n.next_sibling()) {
        if (n.type() == pugi::node_element)
            return HandleAccess::Element(element, n);
    }
    return nullptr;
}

IXMLDOMElementPtr xmlGetLastChildElement(const IXMLDOMElementPtr& element)
{
    // The same element as the last sibling of the first child element, found from the end.
    if (!element)
        return nullptr;
    for (pugi::xml_node n = element.Node().last_child(); !n.empty(); n = n.previous_sibling()) {
        if (n.type() == pugi::node_element)
            return HandleAccess::Element(element, n);
    }
    return nullptr;
}

// Returns the element itself when nothing precedes it, which includes a detached element, and an
// empty handle when given one.
IXMLDOMElementPtr xmlGetFirstElement(const IXMLDOMElementPtr& element)
{
    IXMLDOMElementPtr result = element;
    for (IXMLDOMElementPtr p = xmlGetPreviousElement(result); p; p = xmlGetPreviousElement(result))
        result = p;
    return result;
}

IXMLDOMElementPtr xmlGetLastElement(const IXMLDOMElementPtr& element)
{
    IXMLDOMElementPtr result = element;
    for (IXMLDOMElementPtr n = xmlGetNextElement(result); n; n = xmlGetNextElement(result))
        result = n;
    return result;
}

IXMLDOMElementPtr xmlGetParentElement(const IXMLDOMElementPtr& element)
{
    if (!element)
        return nullptr;
    return HandleAccess::Element(element, gearbin::VisibleParent(*HandleAccess::State(element), element.Node()));
}

// The given element only determines which document owns the new one; nothing is inserted next to
// it or below it.
IXMLDOMElementPtr xmlCreateElement(const IXMLDOMElementPtr& element, const QString& tag, const SXmlAttPair* pairs,
                                   int count)
{
    if (!element)
        return nullptr;
    return gearbin::CreateElementIn(element, tag, pairs, count);
}

// Turns the position into a parent and a node to insert before, then moves the element there,
// taking it from wherever it was. An empty before means the end of the parent's children, which is
// how the last-child and last-sibling positions work.
IXMLDOMElementPtr xmlAppendElement(const IXMLDOMElementPtr& reference, const IXMLDOMElementPtr& newElement,
                                   long position)
{
    if (!reference)
        return nullptr;
    IXMLDOMElementPtr parent;
    IXMLDOMNodePtr before;
    switch (position & 0xFFFF) {
    case XML_POS_LAST_CHILD:
        parent = reference;
        break;
    case XML_POS_FIRST_CHILD:
        parent = reference;
        // This is the first child element, not the first node, so text or comments ahead of it
        // stay in front of the inserted element.
        before = xmlGetFirstChildElement(reference);
        break;
    case XML_POS_FIRST_SIBLING:
    case XML_POS_BEFORE:
    case XML_POS_AFTER:
    case XML_POS_LAST_SIBLING:
        parent = xmlGetParentElement(reference);
        if (!parent)
            return nullptr;  // the document element has no siblings to stand among
        switch (position & 0xFFFF) {
        case XML_POS_FIRST_SIBLING: before = xmlGetFirstElement(reference); break;
        case XML_POS_BEFORE: before = reference; break;
        // When the reference is the last element, this is empty and the new element is appended at
        // the end.
        case XML_POS_AFTER: before = xmlGetNextElement(reference); break;
        default: break;
        }
        break;
    default:
        return nullptr;
    }
    if (!newElement)
        return nullptr;

    const pugi::xml_node child = newElement.Node();
    pugi::xml_node parentNode = parent.Node();
    if (HandleAccess::State(newElement) != HandleAccess::State(parent)) {
        LOG4CPLUS_WARN(Logger(), "xmlAppendElement: the element belongs to another document");
        return nullptr;
    }
    // Moving an element below itself would cut the subtree off from the document and close it into
    // a loop.
    if (IsSameOrAncestor(child, parentNode)) {
        LOG4CPLUS_WARN(Logger(), "xmlAppendElement: an element cannot be inserted into itself");
        return nullptr;
    }
    pugi::xml_node refChild = before.Node();
    // With children a, b, c, placing b after a makes b its own reference. Stepping on to c leaves
    // the order unchanged, whereas pugixml refuses to insert a node before itself.
    if (refChild == child)
        refChild = child.next_sibling();  // already where it should go; keep it there
    const pugi::xml_node inserted =
        refChild.empty() ? parentNode.append_move(child) : parentNode.insert_move_before(child, refChild);
    return HandleAccess::Element(parent, inserted);
}

IXMLDOMElementPtr xmlAppendElement(const IXMLDOMElementPtr& reference, const QString& tag, const SXmlAttPair* pairs,
                                   int count, long position)
{
    const IXMLDOMElementPtr created = xmlCreateElement(reference, tag, pairs, count);
    if (!created)
        return nullptr;
    return xmlAppendElement(reference, created, position);
}

// The copy is detached but belongs to the same document, so xmlAppendElement can place it. An
// empty handle throws here, unlike the other functions, which return an empty result.
IXMLDOMElementPtr xmlCopyElement(const IXMLDOMElementPtr& element, bool deep)
{
    if (!element)
        throw gearbin::XmlComError(gearbin::kEPointer);
    pugi::xml_node holder = gearbin::DetachedHolder(*HandleAccess::State(element));
    const pugi::xml_node source = element.Node();
    pugi::xml_node copy;
    if (deep) {
        copy = holder.append_copy(source);
    } else {
        // A shallow copy takes the name and attributes only; text is a child node and is left
        // behind like the child elements.
        copy = holder.append_child(source.name());
        for (pugi::xml_attribute a = source.first_attribute(); !a.empty(); a = a.next_attribute())
            copy.append_copy(a);
    }
    return HandleAccess::Element(element, copy);
}

// Returns 1 when the node was detached, and 0 for an empty handle or when Detach declines.
short xmlDelNode(const IXMLDOMNodePtr& node)
{
    if (!node)
        return 0;
    return gearbin::Detach(*HandleAccess::State(node), node.Node()) ? 1 : 0;
}

// Removes child elements only; text, comments and other nodes directly under the element stay.
void xmlDelAllNode(const IXMLDOMElementPtr& element)
{
    if (!element)
        return;
    gearbin::DocumentState& state = *HandleAccess::State(element);
    for (pugi::xml_node child = element.Node().first_child(); !child.empty();) {
        const pugi::xml_node next = child.next_sibling();  // found before child leaves the tree
        if (child.type() == pugi::node_element)
            gearbin::Detach(state, child);
        child = next;
    }
}
