#pragma once
// Handles to XML documents and their nodes, shared by every XML reader and writer of the suite.
//
// A handle is either null ("no object") or shares one DOM object. Copying a handle shares the same
// object; the object lives while any handle to it (or to any node of its document) lives. Every node
// handle also keeps its whole document alive, so a caller may keep only the root element of a
// loaded file. The tree underneath is pugixml's (names and texts in UTF-8); Node()/Element()/
// Document() give direct access for code that needs more than the free functions of Gearbin.h.
//
// A node removed from the tree by the library (xmlDelNode, xmlDelAllNode, the old content replaced
// by xmlSetTextValue) and an element created or copied but not yet inserted are kept, detached,
// until the document itself goes away, so that every handle to them stays usable as it always was.
// Direct access must respect that: it may remove with pugixml only nodes that no handle can reach,
// and it never sees the detached ones (they hang under a hidden holder that no walk of the library
// and no save reports; use xmlGetDocElement, not document_element(), to find the root).
//
// Threads: handles are cheap to copy from any thread, but a document and its nodes are not guarded;
// callers that share one document between threads serialise their use of it themselves.
#include <QString>

#include <pugixml.hpp>

#include <cstddef>
#include <cstdint>
#include <exception>
#include <memory>
#include <utility>

namespace gearbin {

struct DocumentState;  // the document plus where it was loaded from; private to the library
struct HandleAccess;   // the library's own factory for handles

// The code XmlComError carries for a null handle (the COM code E_POINTER the callers were
// written against).
inline constexpr std::int32_t kEPointer = static_cast<std::int32_t>(0x80004003u);

// Thrown only by the functions documented to dereference a handle without testing it
// (xmlGetTextValue, xmlGetAtt with a non-empty name, xmlGetAttW, xmlCopyElement,
// xmlSaveDoc(document)) when that handle is null. Their callers test the handle first.
class XmlComError : public std::exception {
public:
    explicit XmlComError(std::int32_t code) noexcept : m_code(code) {}
    std::int32_t Error() const noexcept { return m_code; }
    const char* what() const noexcept override;

private:
    std::int32_t m_code;
};

// Common part of the three handle types: the shared document and one node of it.
class HandleBase {
public:
    explicit operator bool() const noexcept { return !m_node.empty(); }
    bool IsNull() const noexcept { return m_node.empty(); }

    // The node (an empty pugi::xml_node for a null handle).
    pugi::xml_node Node() const noexcept { return m_node; }
    // The document node the node belongs to (empty for a null handle).
    pugi::xml_node Document() const noexcept;

    // Same node (two null handles are equal).
    friend bool operator==(const HandleBase& a, const HandleBase& b) noexcept { return a.m_node == b.m_node; }
    friend bool operator==(const HandleBase& a, std::nullptr_t) noexcept { return a.m_node.empty(); }

protected:
    HandleBase() = default;
    HandleBase(std::shared_ptr<DocumentState> state, pugi::xml_node node) noexcept;
    // For a node of the document of sameDocument: empty state and node when the node is null or
    // belongs to another document.
    HandleBase(const HandleBase& sameDocument, pugi::xml_node node) noexcept;

    std::shared_ptr<DocumentState> m_state;
    pugi::xml_node m_node;

    friend struct HandleAccess;
};

}  // namespace gearbin

class IXMLDOMElementPtr;
class IXMLDOMDocumentPtr;

// Any node: element, text, comment, processing instruction, the document itself...
class IXMLDOMNodePtr : public gearbin::HandleBase {
public:
    IXMLDOMNodePtr() = default;
    IXMLDOMNodePtr(std::nullptr_t) noexcept {}
    // An element or a document is always a node.
    IXMLDOMNodePtr(const IXMLDOMElementPtr& element) noexcept;
    IXMLDOMNodePtr(const IXMLDOMDocumentPtr& document) noexcept;
    // A handle to another node of the document of sameDocument; null when node is null or belongs
    // to another document.
    IXMLDOMNodePtr(const gearbin::HandleBase& sameDocument, pugi::xml_node node) noexcept
        : HandleBase(sameDocument, node) {}

private:
    IXMLDOMNodePtr(std::shared_ptr<gearbin::DocumentState> state, pugi::xml_node node) noexcept
        : HandleBase(std::move(state), std::move(node)) {}
    friend struct gearbin::HandleAccess;
};

// An element. Converting a node handle gives null unless the node is an element.
class IXMLDOMElementPtr : public gearbin::HandleBase {
public:
    IXMLDOMElementPtr() = default;
    IXMLDOMElementPtr(std::nullptr_t) noexcept {}
    explicit IXMLDOMElementPtr(const IXMLDOMNodePtr& node) noexcept;
    // A handle to an element of the document of sameDocument; null when element is null or
    // belongs to another document.
    IXMLDOMElementPtr(const gearbin::HandleBase& sameDocument, pugi::xml_node element) noexcept;

    pugi::xml_node Element() const noexcept { return m_node; }

private:
    IXMLDOMElementPtr(std::shared_ptr<gearbin::DocumentState> state, pugi::xml_node node) noexcept
        : HandleBase(std::move(state), std::move(node)) {}
    friend struct gearbin::HandleAccess;
};

// A document. Converting a node handle gives null unless the node is a document.
class IXMLDOMDocumentPtr : public gearbin::HandleBase {
public:
    IXMLDOMDocumentPtr() = default;
    IXMLDOMDocumentPtr(std::nullptr_t) noexcept {}
    explicit IXMLDOMDocumentPtr(const IXMLDOMNodePtr& node) noexcept;

    // The absolute path the document was loaded from; empty for a document made in memory.
    // xmlSaveDoc with an empty path saves here.
    QString Location() const;

private:
    IXMLDOMDocumentPtr(std::shared_ptr<gearbin::DocumentState> state, pugi::xml_node node) noexcept
        : HandleBase(std::move(state), std::move(node)) {}
    friend struct gearbin::HandleAccess;
};

// One attribute for the functions that create elements; a pair with an empty name is skipped.
struct SXmlAttPair {
    QString name;
    QString value;
};

// Insert positions of xmlAppendElement; only the low 16 bits are looked at.
inline constexpr long XML_POS_LAST_CHILD = 0x0;      // last child of the reference
inline constexpr long XML_POS_FIRST_CHILD = 0x1;     // before the reference's first child element
inline constexpr long XML_POS_FIRST_SIBLING = 0x10;  // before the first element among the reference's siblings
inline constexpr long XML_POS_BEFORE = 0x20;         // just before the reference
inline constexpr long XML_POS_AFTER = 0x40;          // just before the reference's next element sibling
inline constexpr long XML_POS_LAST_SIBLING = 0x80;   // last child of the reference's parent
