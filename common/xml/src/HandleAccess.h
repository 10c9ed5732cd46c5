#pragma once
// Private to the library: the state every handle of one document shares, and the factory that
// makes handles from DOM nodes.
#include "Gearbin/XmlHandles.h"

#include <log4cplus/logger.h>

#include <memory>

namespace gearbin {

struct DocumentState {
    QDomDocument doc;
    QString location;  // absolute path the document was loaded from; empty when made in memory
};

struct HandleAccess {
    static IXMLDOMDocumentPtr NewDocument(QDomDocument doc, QString location);
    static const std::shared_ptr<DocumentState>& State(const HandleBase& handle) { return handle.m_state; }

    // Handles for nodes of the same document as `of`; null for a null node (or, for Element, one
    // that is not an element).
    static IXMLDOMNodePtr Node(const HandleBase& of, const QDomNode& node);
    static IXMLDOMElementPtr Element(const HandleBase& of, const QDomNode& node);
    static IXMLDOMDocumentPtr Document(const HandleBase& of);
};

// A new element of the document of `of`, not inserted: null for an invalid tag, or for an
// attribute (pairs with an empty name are skipped) whose name or value XML cannot carry.
IXMLDOMElementPtr CreateElementIn(const HandleBase& of, const QString& tag, const SXmlAttPair* pairs, int count);

// The library's one logger.
log4cplus::Logger& Logger();

}  // namespace gearbin
