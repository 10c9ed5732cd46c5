/*
 * Pairs a pugixml node with shared ownership of its document's state, so a node handle keeps the
 * whole tree alive. The base constructors give a handle both parts or neither, and the typed
 * handles and the HandleAccess factories build on them. Detached nodes are not destroyed: they
 * move under a holder element inside the same pugixml document, so code that lists or wraps nodes
 * has to test IsHolder. The text functions gather the character data beneath a node for callers
 * that want a QString or raw UTF-8.
 */
#include "Gearbin/XmlHandles.h"

#include "HandleAccess.h"
#include "Gearbin/Gearbin.h"

namespace gearbin {

namespace {

// Detached nodes pass too, since their holder lives in the same pugixml document; only the holder
// itself is refused.
bool BelongsTo(const DocumentState& state, pugi::xml_node node)
{
    // root() is the document node of the node's own document, found without walking up.
    return !node.empty() && !IsHolder(state, node) && node.root() == state.doc;
}

}  // namespace

const char* XmlComError::what() const noexcept
{
    return m_code == kEPointer ? "XML handle is null (E_POINTER)" : "XML DOM error";
}

HandleBase::HandleBase(std::shared_ptr<DocumentState> state, pugi::xml_node node) noexcept
    : m_state(std::move(state)), m_node(node)
{
    // Half a handle becomes an empty one, so other methods may test either member alone.
    if (m_node.empty() || !m_state)
        *this = HandleBase();
}

HandleBase::HandleBase(const HandleBase& sameDocument, pugi::xml_node node) noexcept
{
    // A node of another document leaves the handle empty; pairing it with this state would keep
    // the wrong tree alive.
    if (sameDocument.m_state && BelongsTo(*sameDocument.m_state, node)) {
        m_state = sameDocument.m_state;
        m_node = node;
    }
}

pugi::xml_node HandleBase::Document() const noexcept
{
    return m_state ? pugi::xml_node(m_state->doc) : pugi::xml_node();
}

IXMLDOMDocumentPtr HandleAccess::NewDocument(std::shared_ptr<DocumentState> state)
{
    // Taken before the move below, which empties state; state must not be null.
    const pugi::xml_node node = state->doc;
    return IXMLDOMDocumentPtr(std::move(state), node);
}

IXMLDOMNodePtr HandleAccess::Node(const HandleBase& of, pugi::xml_node node)
{
    if (node.empty() || !of.m_state)
        return nullptr;
    return IXMLDOMNodePtr(of.m_state, node);
}

IXMLDOMElementPtr HandleAccess::Element(const HandleBase& of, pugi::xml_node node)
{
    // An empty node has type node_null, so this test covers it as well.
    if (node.type() != pugi::node_element || !of.m_state || IsHolder(*of.m_state, node))
        return nullptr;
    return IXMLDOMElementPtr(of.m_state, node);
}

IXMLDOMDocumentPtr HandleAccess::Document(const HandleBase& of)
{
    if (!of.m_state)
        return nullptr;
    return IXMLDOMDocumentPtr(of.m_state, of.m_state->doc);
}

pugi::xml_node DetachedHolder(DocumentState& state)
{
    // Made on the first detach. It is a top-level element, which is why a search for the document
    // element must skip it.
    if (state.detached.empty())
        state.detached = state.doc.append_child(pugi::node_element);
    return state.detached;
}

bool Detach(DocumentState& state, pugi::xml_node node)
{
    if (node.empty() || VisibleParent(state, node).empty() || IsHolder(state, node))
        return false;
    // Moving keeps the node's identity, so existing handles to it and its descendants stay valid.
    return !DetachedHolder(state).append_move(node).empty();
}

// Appends to out without clearing it, in document order: <a>x<b>y</b>z</a> gives "xyz". Comments
// and processing instructions add nothing.
void AppendTextOf(pugi::xml_node node, std::string& out)
{
    // Iterative: a tree built in memory may be deeper than any stack.
    const pugi::xml_node top = node;
    pugi::xml_node n = node.first_child();
    while (!n.empty() && n != top) {
        const pugi::xml_node_type type = n.type();
        if (type == pugi::node_pcdata || type == pugi::node_cdata)
            out += n.value();
        if (type == pugi::node_element && !n.first_child().empty()) {
            n = n.first_child();
            continue;
        }
        // Climbs to the nearest ancestor with a next sibling; stopping at top keeps the walk out
        // of the node's own siblings.
        while (n != top && n.next_sibling().empty())
            n = n.parent();
        if (n != top)
            n = n.next_sibling();
    }
}

QString TextOf(pugi::xml_node node)
{
    // The usual element of our files holds one text: no detour through a copy.
    const pugi::xml_node first = node.first_child();
    if (first.empty())
        return QString();
    if ((first.type() == pugi::node_pcdata || first.type() == pugi::node_cdata) && first.next_sibling().empty())
        return QString::fromUtf8(first.value());
    std::string text;
    AppendTextOf(node, text);
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

QString NodeText(pugi::xml_node node)
{
    return node.empty() ? QString() : TextOf(node);
}

// The result points into the document or into scratch, so it lasts only until that text or scratch
// changes.
const char* NodeTextUtf8(pugi::xml_node node, std::string& scratch)
{
    // Few calls into pugixml on the usual path: the type of an empty node is node_null.
    const pugi::xml_node first = node.first_child();
    const pugi::xml_node_type type = first.type();
    if (type == pugi::node_null)
        return "";
    if ((type == pugi::node_pcdata || type == pugi::node_cdata) && first.next_sibling().empty())
        return first.value();
    scratch.clear();
    AppendTextOf(node, scratch);
    return scratch.c_str();
}

log4cplus::Logger& Logger()
{
    static log4cplus::Logger logger = log4cplus::Logger::getInstance(LOG4CPLUS_TEXT("common.xml"));
    return logger;
}

}  // namespace gearbin

using gearbin::HandleAccess;

IXMLDOMNodePtr::IXMLDOMNodePtr(const IXMLDOMElementPtr& element) noexcept
    : HandleBase(HandleAccess::State(element), element.Node())
{
}

IXMLDOMNodePtr::IXMLDOMNodePtr(const IXMLDOMDocumentPtr& document) noexcept
    : HandleBase(HandleAccess::State(document), document.Node())
{
}

// Any other node type passes a null state and an empty node, which yields an empty handle, not an
// error.
IXMLDOMElementPtr::IXMLDOMElementPtr(const IXMLDOMNodePtr& node) noexcept
    : HandleBase(node.Node().type() == pugi::node_element ? HandleAccess::State(node) : nullptr,
                 node.Node().type() == pugi::node_element ? node.Node() : pugi::xml_node())
{
}

IXMLDOMElementPtr::IXMLDOMElementPtr(const gearbin::HandleBase& sameDocument, pugi::xml_node element) noexcept
    : HandleBase(sameDocument, element.type() == pugi::node_element ? element : pugi::xml_node())
{
}

IXMLDOMDocumentPtr::IXMLDOMDocumentPtr(const IXMLDOMNodePtr& node) noexcept
    : HandleBase(node.Node().type() == pugi::node_document ? HandleAccess::State(node) : nullptr,
                 node.Node().type() == pugi::node_document ? node.Node() : pugi::xml_node())
{
}

QString IXMLDOMDocumentPtr::Location() const
{
    return m_state ? m_state->location : QString();
}
