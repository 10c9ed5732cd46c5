#include "Gearbin/XmlHandles.h"

#include "HandleAccess.h"

namespace gearbin {

namespace {

bool BelongsTo(const DocumentState& state, const QDomNode& node)
{
    if (node.isNull())
        return false;
    if (node.isDocument())
        return node == state.doc;
    return node.ownerDocument() == state.doc;
}

}  // namespace

const char* XmlComError::what() const noexcept
{
    return m_code == kEPointer ? "XML handle is null (E_POINTER)" : "XML DOM error";
}

HandleBase::HandleBase(std::shared_ptr<DocumentState> state, QDomNode node) noexcept
    : m_state(std::move(state)), m_node(std::move(node))
{
    if (m_node.isNull() || !m_state)
        *this = HandleBase();
}

HandleBase::HandleBase(const HandleBase& sameDocument, const QDomNode& node)
{
    if (sameDocument.m_state && BelongsTo(*sameDocument.m_state, node)) {
        m_state = sameDocument.m_state;
        m_node = node;
    }
}

QDomDocument HandleBase::Document() const
{
    return m_state ? m_state->doc : QDomDocument();
}

IXMLDOMDocumentPtr HandleAccess::NewDocument(QDomDocument doc, QString location)
{
    auto state = std::make_shared<DocumentState>();
    state->doc = std::move(doc);
    state->location = std::move(location);
    QDomNode node = state->doc;
    return IXMLDOMDocumentPtr(std::move(state), std::move(node));
}

IXMLDOMNodePtr HandleAccess::Node(const HandleBase& of, const QDomNode& node)
{
    if (node.isNull() || !of.m_state)
        return nullptr;
    return IXMLDOMNodePtr(of.m_state, node);
}

IXMLDOMElementPtr HandleAccess::Element(const HandleBase& of, const QDomNode& node)
{
    if (!node.isElement() || !of.m_state)
        return nullptr;
    return IXMLDOMElementPtr(of.m_state, node);
}

IXMLDOMDocumentPtr HandleAccess::Document(const HandleBase& of)
{
    if (!of.m_state)
        return nullptr;
    return IXMLDOMDocumentPtr(of.m_state, of.m_state->doc);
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

IXMLDOMElementPtr::IXMLDOMElementPtr(const IXMLDOMNodePtr& node)
    : HandleBase(node.Node().isElement() ? HandleAccess::State(node) : nullptr,
                 node.Node().isElement() ? node.Node() : QDomNode())
{
}

IXMLDOMElementPtr::IXMLDOMElementPtr(const gearbin::HandleBase& sameDocument, const QDomElement& element)
    : HandleBase(sameDocument, element)
{
}

IXMLDOMDocumentPtr::IXMLDOMDocumentPtr(const IXMLDOMNodePtr& node)
    : HandleBase(node.Node().isDocument() ? HandleAccess::State(node) : nullptr,
                 node.Node().isDocument() ? node.Node() : QDomNode())
{
}

QString IXMLDOMDocumentPtr::Location() const
{
    return m_state ? m_state->location : QString();
}
