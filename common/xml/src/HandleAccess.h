#pragma once
// Private to the library: the state every handle of one document shares, the factory that makes
// handles from nodes, and the hidden holder of detached nodes.
#include "Gearbin/XmlHandles.h"

#include <QByteArray>

#include <log4cplus/logger.h>

#include <functional>

#include <memory>
#include <string>
#include <string_view>

namespace gearbin {

struct DocumentState {
    // The text a loaded document was parsed from, in place: its names and values point into it
    // (pugixml copies a text only when it is changed), so it lives as long as the document. For a
    // file in UTF-8 these are the bytes as read, without a copy.
    QByteArray buffer;
    pugi::xml_document doc;
    QString location;  // absolute path the document was loaded from; empty when made in memory
    // pugixml cannot hold a node outside the tree, yet the handles' rules need detached nodes
    // (created and not inserted yet, or removed while a handle may still point at them). They are
    // kept as children of this element, made on first need as the document's last child. Every
    // walk and the writer step over it; a node whose parent it is counts as having no parent.
    pugi::xml_node detached;
};

struct HandleAccess {
    static IXMLDOMDocumentPtr NewDocument(std::shared_ptr<DocumentState> state);
    static const std::shared_ptr<DocumentState>& State(const HandleBase& handle) { return handle.m_state; }

    // Handles for nodes of the same document as `of`; null for a null node (or, for Element, one
    // that is not an element).
    static IXMLDOMNodePtr Node(const HandleBase& of, pugi::xml_node node);
    static IXMLDOMElementPtr Element(const HandleBase& of, pugi::xml_node node);
    static IXMLDOMDocumentPtr Document(const HandleBase& of);
};

// The holder of detached nodes, made when missing.
pugi::xml_node DetachedHolder(DocumentState& state);
// True for the holder itself.
inline bool IsHolder(const DocumentState& state, pugi::xml_node node)
{
    return !node.empty() && node == state.detached;
}
// The node's parent as the handles see it: empty for a detached node and for the document.
inline pugi::xml_node VisibleParent(const DocumentState& state, pugi::xml_node node)
{
    const pugi::xml_node parent = node.parent();
    return IsHolder(state, parent) ? pugi::xml_node() : parent;
}
// The document element (the first element child that is not the holder); empty when none.
pugi::xml_node DocumentElementOf(const DocumentState& state);
// Takes the node out of the tree, keeping it (and every handle to it) usable; false when it has no
// visible parent.
bool Detach(DocumentState& state, pugi::xml_node node);

// A new element of the document of `of`, not inserted: null for an invalid tag, or for an
// attribute (pairs with an empty name are skipped) whose name or value XML cannot carry.
IXMLDOMElementPtr CreateElementIn(const HandleBase& of, const QString& tag, const SXmlAttPair* pairs, int count);

// The text of the node and its descendants (text and CDATA), as QDom and MSXML give it.
void AppendTextOf(pugi::xml_node node, std::string& out);
QString TextOf(pugi::xml_node node);

// ParseDocument for bytes the caller gives up (a file just read): UTF-8 bytes are parsed where they
// are. `original` gives the same bytes again, asked only to locate a parse error.
IXMLDOMDocumentPtr ParseOwnedBytes(QByteArray bytes, QString* error, const std::function<QByteArray()>& original);

// UTF-8 for pugixml from our texts.
inline std::string ToUtf8(const QString& text)
{
    const QByteArray bytes = text.toUtf8();
    return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

// Writes the bytes to a temporary file beside path and renames it over path only when every byte
// (and the flush to disk) succeeded; failures are logged.
bool WriteFileAtomically(const QString& path, std::string_view bytes);

// What xmlSaveDoc does: the document's bytes written into a temporary file beside path as they are
// made, which replaces path once complete and flushed to disk. `serialized` tells whether the
// document could be written (else the reason is in error and nothing was saved); a failed write of
// the file is logged, and leaves path unchanged either way.
bool SaveDocument(const IXMLDOMDocumentPtr& document, const QString& path, QString* error, bool* serialized);

// The library's one logger.
log4cplus::Logger& Logger();

}  // namespace gearbin
