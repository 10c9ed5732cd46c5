// Finding, walking, creating, inserting, copying and deleting elements.
#include "Gearbin/Gearbin.h"

#include "HandleAccess.h"

#include <log4cplus/loggingmacros.h>

#include <optional>

namespace {

using gearbin::HandleAccess;
using gearbin::Logger;

// ---- Keys of xmlFindElement -------------------------------------------------------------

// One predicate of the small XPath subset that xmlFindElement accepts. Keys are parsed, never
// handed to a query engine, so a key from outside can select nothing but what it names.
struct Predicate {
    enum class Kind { Invalid = 0, Position, HasAttribute, AttributeEquals, HasChild, ChildEquals };
    Kind kind = Kind::Invalid;
    long position = 0;
    QString name;
    QString value;
};

std::optional<QString> ParseLiteral(const QString& text)
{
    if (text.size() < 2)
        return std::nullopt;
    const QChar quote = text.front();
    if ((quote != u'\'' && quote != u'"') || text.back() != quote)
        return std::nullopt;
    const QString inner = text.mid(1, text.size() - 2);
    if (inner.contains(quote))
        return std::nullopt;
    return inner;
}

Predicate ParseKey(const QString& key)
{
    const QString k = key.trimmed();
    Predicate p;
    bool isNumber = false;
    const long position = k.toLong(&isNumber);
    if (isNumber && !k.startsWith(u'+') && !k.startsWith(u'-')) {
        p.kind = Predicate::Kind::Position;
        p.position = position;
        return p;
    }
    QString left = k;
    std::optional<QString> literal;
    if (const qsizetype eq = k.indexOf(u'='); eq >= 0) {
        left = k.left(eq).trimmed();
        literal = ParseLiteral(k.mid(eq + 1).trimmed());
        if (!literal)
            return {};
    }
    const bool attribute = left.startsWith(u'@');
    if (attribute)
        left.remove(0, 1);
    if (!gearbin::IsXmlName(left))
        return {};
    p.name = left;
    if (literal)
        p.value = *literal;
    if (attribute)
        p.kind = literal ? Predicate::Kind::AttributeEquals : Predicate::Kind::HasAttribute;
    else
        p.kind = literal ? Predicate::Kind::ChildEquals : Predicate::Kind::HasChild;
    return p;
}

bool Matches(const QDomElement& e, const Predicate& p)
{
    switch (p.kind) {
    case Predicate::Kind::HasAttribute:
        return e.hasAttribute(p.name);
    case Predicate::Kind::AttributeEquals:
        return e.hasAttribute(p.name) && e.attribute(p.name) == p.value;
    case Predicate::Kind::HasChild:
        return !e.firstChildElement(p.name).isNull();
    case Predicate::Kind::ChildEquals:
        for (QDomElement c = e.firstChildElement(p.name); !c.isNull(); c = c.nextSiblingElement(p.name)) {
            if (c.text() == p.value)
                return true;
        }
        return false;
    default:
        return false;
    }
}

bool IsSameOrAncestor(const QDomNode& candidate, QDomNode node)
{
    for (; !node.isNull(); node = node.parentNode()) {
        if (node == candidate)
            return true;
    }
    return false;
}

}  // namespace

namespace gearbin {

IXMLDOMElementPtr CreateElementIn(const HandleBase& of, const QString& tag, const SXmlAttPair* pairs, int count)
{
    if (!of || tag.isEmpty())
        return nullptr;
    if (!IsXmlName(tag)) {
        LOG4CPLUS_WARN(Logger(), "cannot create element \"" << tag.toStdString() << "\": not an XML name");
        return nullptr;
    }
    QDomElement element = of.Document().createElement(tag);
    if (element.isNull())
        return nullptr;
    if (pairs != nullptr) {
        for (int i = 0; i < count; ++i) {
            const SXmlAttPair& pair = pairs[i];
            if (pair.name.isEmpty())
                continue;
            // An attribute the file could not carry would make the whole file unreadable on the
            // next load, so the element is not made at all.
            if (!IsXmlName(pair.name) || !IsXmlText(pair.value)) {
                LOG4CPLUS_WARN(Logger(), "cannot create element <" << tag.toStdString() << ">: attribute \""
                                                                   << pair.name.toStdString()
                                                                   << "\" has an invalid name or value");
                return nullptr;
            }
            element.setAttribute(pair.name, pair.value);
        }
    }
    return HandleAccess::Element(of, element);
}

}  // namespace gearbin

IXMLDOMElementPtr xmlFindElement(const IXMLDOMElementPtr& parent, const QString& tag, const QString& key)
{
    if (!parent || tag.isEmpty())
        return nullptr;
    if (!gearbin::IsXmlName(tag)) {
        LOG4CPLUS_WARN(Logger(), "xmlFindElement: \"" << tag.toStdString() << "\" is not an element name");
        return nullptr;
    }
    const QDomElement e = parent.Element();
    if (key.isEmpty())
        return HandleAccess::Element(parent, e.firstChildElement(tag));

    const Predicate p = ParseKey(key);
    if (p.kind == Predicate::Kind::Invalid) {
        LOG4CPLUS_WARN(Logger(), "xmlFindElement: unsupported key \"" << key.toStdString() << "\"");
        return nullptr;
    }
    long index = 0;
    for (QDomElement c = e.firstChildElement(tag); !c.isNull(); c = c.nextSiblingElement(tag)) {
        if (p.kind == Predicate::Kind::Position) {
            if (++index == p.position)
                return HandleAccess::Element(parent, c);
        } else if (Matches(c, p)) {
            return HandleAccess::Element(parent, c);
        }
    }
    return nullptr;
}

IXMLDOMElementPtr xmlGetNextElement(const IXMLDOMNodePtr& node)
{
    if (!node)
        return nullptr;
    for (QDomNode n = node.Node().nextSibling(); !n.isNull(); n = n.nextSibling()) {
        if (n.isElement())
            return HandleAccess::Element(node, n);
    }
    return nullptr;
}

IXMLDOMElementPtr xmlGetPreviousElement(const IXMLDOMNodePtr& node)
{
    if (!node)
        return nullptr;
    for (QDomNode n = node.Node().previousSibling(); !n.isNull(); n = n.previousSibling()) {
        if (n.isElement())
            return HandleAccess::Element(node, n);
    }
    return nullptr;
}

IXMLDOMElementPtr xmlGetFirstChildElement(const IXMLDOMElementPtr& element)
{
    if (!element)
        return nullptr;
    const QDomNode first = element.Node().firstChild();
    if (first.isNull())
        return nullptr;
    if (first.isElement())
        return HandleAccess::Element(element, first);
    return xmlGetNextElement(HandleAccess::Node(element, first));
}

IXMLDOMElementPtr xmlGetLastChildElement(const IXMLDOMElementPtr& element)
{
    // The same element as the last sibling of the first child element, found from the end.
    if (!element)
        return nullptr;
    for (QDomNode n = element.Node().lastChild(); !n.isNull(); n = n.previousSibling()) {
        if (n.isElement())
            return HandleAccess::Element(element, n);
    }
    return nullptr;
}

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
    return HandleAccess::Element(element, element.Node().parentNode());
}

IXMLDOMElementPtr xmlCreateElement(const IXMLDOMElementPtr& element, const QString& tag, const SXmlAttPair* pairs,
                                   int count)
{
    if (!element)
        return nullptr;
    return gearbin::CreateElementIn(element, tag, pairs, count);
}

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
        case XML_POS_AFTER: before = xmlGetNextElement(reference); break;
        default: break;
        }
        break;
    default:
        return nullptr;
    }
    if (!newElement)
        return nullptr;

    const QDomNode child = newElement.Node();
    QDomNode parentNode = parent.Node();
    // The DOM underneath does not check these; either would corrupt the tree (a node owned by
    // another document, or a cycle that no walk ever leaves).
    if (child.ownerDocument() != parentNode.ownerDocument()) {
        LOG4CPLUS_WARN(Logger(), "xmlAppendElement: the element belongs to another document");
        return nullptr;
    }
    if (IsSameOrAncestor(child, parentNode)) {
        LOG4CPLUS_WARN(Logger(), "xmlAppendElement: an element cannot be inserted into itself");
        return nullptr;
    }
    QDomNode refChild = before.Node();
    if (refChild == child)
        refChild = child.nextSibling();  // already where it should go; keep it there
    // QDom puts a node "before nothing" first, not last: ask for the end explicitly.
    const QDomNode inserted =
        refChild.isNull() ? parentNode.appendChild(child) : parentNode.insertBefore(child, refChild);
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

IXMLDOMElementPtr xmlCopyElement(const IXMLDOMElementPtr& element, bool deep)
{
    if (!element)
        throw gearbin::XmlComError(gearbin::kEPointer);
    return HandleAccess::Element(element, element.Node().cloneNode(deep));
}

short xmlDelNode(const IXMLDOMNodePtr& node)
{
    if (!node)
        return 0;
    QDomNode parent = node.Node().parentNode();
    if (parent.isNull())
        return 0;
    return parent.removeChild(node.Node()).isNull() ? 0 : 1;
}

void xmlDelAllNode(const IXMLDOMElementPtr& element)
{
    if (!element)
        return;
    QDomNode e = element.Node();
    for (IXMLDOMElementPtr child = xmlGetFirstChildElement(element); child;) {
        const IXMLDOMElementPtr next = xmlGetNextElement(child);  // found before child leaves the tree
        e.removeChild(child.Node());
        child = next;
    }
}
