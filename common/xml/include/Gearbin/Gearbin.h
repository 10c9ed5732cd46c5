#pragma once
// XML utility functions: create, load and save documents; find and walk elements (every walk
// skips nodes that are not elements); insert, copy and delete elements; get and set element text
// and attributes.
//
// The library keeps no state of its own: each function works only on the handles and texts it is
// given, so any thread may call it (see XmlHandles.h for sharing one document). Text arguments are
// QString; "null or empty" means QString::isEmpty(). Setters, xmlSaveDoc and xmlDelNode return
// short 1 (TRUE) or 0 (FALSE); xmlIsFileExist returns int 1 or 0.
//
// Failures show in the result (null, 0, empty text or the default) and are logged on the logger
// "common.xml". Only the functions listed at gearbin::XmlComError throw, and only for a null
// handle. Files are written as UTF-8 without indentation, through a temporary file that replaces
// the old one only when it was written completely; files are read as UTF-8 or UTF-16 (with or
// without byte-order mark or declaration) or in the encoding their declaration names (converted
// to UTF-8 by the platform's codec first). Whitespace-only text is dropped at load. Refused at
// load, with a log line: files over 256 MiB, bytes invalid in the encoding, characters XML cannot
// carry, elements nested deeper than 256 levels, and anything not well-formed. Only the entities
// of a document's own internal subset are expanded (within a fixed budget); external entities are
// never fetched.
#include "Gearbin/XmlHandles.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <optional>
#include <string>
#include <string_view>

// ---- Documents ----------------------------------------------------------------------------

// Loads the file at path; null when it is missing, unreadable or not well-formed XML.
IXMLDOMDocumentPtr xmlLoadFile(const QString& path);
// A new document whose root element has the tag and the attributes (pairs with an empty name are
// skipped). With an empty tag, or one that cannot be an element name, the document has no root.
// No XML declaration is added.
IXMLDOMDocumentPtr xmlCreateDoc(const QString& rootTag, const SXmlAttPair* pairs = nullptr, int count = 0);
// Saves the document to path, or with an empty path to the file it was loaded from. FALSE when
// there is no target, the document has no root element or holds text XML cannot carry, or the
// write fails (the old file is then left as it was). Throws XmlComError(kEPointer) for a null
// document.
short xmlSaveDoc(const IXMLDOMDocumentPtr& document, const QString& path = QString());
// Saves the element's owner document as above; FALSE for a null element.
short xmlSaveDoc(const IXMLDOMElementPtr& element, const QString& path = QString());
// The element's owner document; null for a null element.
IXMLDOMDocumentPtr xmlGetDoc(const IXMLDOMElementPtr& element);
// The document element; null for a null document or one without root.
IXMLDOMElementPtr xmlGetDocElement(const IXMLDOMDocumentPtr& document);
// Loads the file (document always receives the result of xmlLoadFile, so it becomes null when
// loading fails) and returns its root element.
IXMLDOMElementPtr xmlGetDocElement(const QString& path, IXMLDOMDocumentPtr& document);
// Loads the file and returns its root element, which keeps the document alive.
IXMLDOMElementPtr xmlGetDocElement(const QString& path);

// ---- Finding and walking ------------------------------------------------------------------

// The first child element of parent named tag. A non-empty key narrows the choice like an XPath
// predicate "tag[key]"; the supported keys are a position ("2", counted from 1), "@name",
// "@name='value'", "child" and "child='value'" (values in single or double quotes). Null for a
// null parent, an empty or invalid tag, an unsupported key or no match; deeper descendants are
// not searched.
IXMLDOMElementPtr xmlFindElement(const IXMLDOMElementPtr& parent, const QString& tag,
                                 const QString& key = QString());
IXMLDOMElementPtr xmlGetFirstChildElement(const IXMLDOMElementPtr& element);
IXMLDOMElementPtr xmlGetLastChildElement(const IXMLDOMElementPtr& element);
// The next (previous) sibling of node that is an element; null at the end or for a null node.
IXMLDOMElementPtr xmlGetNextElement(const IXMLDOMNodePtr& node);
IXMLDOMElementPtr xmlGetPreviousElement(const IXMLDOMNodePtr& node);
// The first (last) element among element's siblings, element itself included; null for null.
IXMLDOMElementPtr xmlGetFirstElement(const IXMLDOMElementPtr& element);
IXMLDOMElementPtr xmlGetLastElement(const IXMLDOMElementPtr& element);
// The parent when it is an element; null for the document element and for a null element.
IXMLDOMElementPtr xmlGetParentElement(const IXMLDOMElementPtr& element);

// ---- Creating, inserting, copying and deleting --------------------------------------------

// A new element of element's document, not inserted anywhere. Null for a null element, an empty
// or invalid tag, or an attribute (non-empty name) that XML cannot carry.
IXMLDOMElementPtr xmlCreateElement(const IXMLDOMElementPtr& element, const QString& tag,
                                   const SXmlAttPair* pairs = nullptr, int count = 0);
// Inserts newElement relative to reference at position (XML_POS_*, low 16 bits). An element
// already in the tree is moved. Returns the inserted element; null when nothing was inserted:
// null handles, an unknown position, a sibling position on the document element, an element of
// another document, or an element that would become its own descendant.
IXMLDOMElementPtr xmlAppendElement(const IXMLDOMElementPtr& reference, const IXMLDOMElementPtr& newElement,
                                   long position = XML_POS_LAST_CHILD);
// Creates the element in reference's document and inserts it as above; null when nothing was
// inserted (the created element is then dropped).
IXMLDOMElementPtr xmlAppendElement(const IXMLDOMElementPtr& reference, const QString& tag,
                                   const SXmlAttPair* pairs = nullptr, int count = 0,
                                   long position = XML_POS_LAST_CHILD);
// A copy of the element in the same document, not inserted; deep copies the descendants too,
// attributes are copied either way. Throws XmlComError(kEPointer) for a null element.
IXMLDOMElementPtr xmlCopyElement(const IXMLDOMElementPtr& element, bool deep);
// Removes the node from its parent; FALSE for a null node or one without parent.
short xmlDelNode(const IXMLDOMNodePtr& node);
// Removes every child element; text, comments and other child nodes stay. Null does nothing.
void xmlDelAllNode(const IXMLDOMElementPtr& element);

// ---- Text and attributes ------------------------------------------------------------------

// The text of the element and its descendants. Throws XmlComError(kEPointer) for a null element.
QString xmlGetTextValue(const IXMLDOMElementPtr& element);
// The element's content becomes one text node holding text. FALSE for a null element or a text
// holding characters XML cannot carry (the element is then unchanged).
short xmlSetTextValue(const IXMLDOMElementPtr& element, const QString& text);
// The attribute's value; empty when it is absent. An empty name gives an empty text without
// looking at the element; otherwise a null element throws XmlComError(kEPointer).
QString xmlGetAtt(const IXMLDOMElementPtr& element, const QString& name);
// As xmlGetAtt, but the name is not tested first: a null element always throws.
std::wstring xmlGetAttW(const IXMLDOMElementPtr& element, const QString& name);
// Sets (or replaces in place) the attribute. FALSE for a null element, an empty or invalid name,
// or a value holding characters XML cannot carry.
short xmlSetAtt(const IXMLDOMElementPtr& element, const QString& name, const QString& value);
// The attribute parsed as strGetLong parses; defaultValue for a null element or a missing or
// empty attribute (a text without digits gives 0).
long xmlGetAttLong(const IXMLDOMElementPtr& element, const QString& name, long defaultValue);
// Writes value as signed decimal text through xmlSetAtt; FALSE for a null element and for a value
// outside 32 bits (the range xmlGetAttLong reads back), which is refused with a log line.
short xmlSetAttLong(const IXMLDOMElementPtr& element, const QString& name, long value);
// A signed 32-bit integer with automatic base, as the C library's strtol with base 0 reads it:
// leading white space, an optional sign, "0x"/"0X" hexadecimal, a leading "0" octal, otherwise
// decimal; parsing stops at the first character that is not part of the number; no digits give 0;
// values beyond the 32-bit range give the largest or smallest 32-bit value. An empty text gives
// defaultValue.
long strGetLong(const QString& text, long defaultValue);

// ---- Files and folders --------------------------------------------------------------------

// TRUE when path is absolute (leading "/") and a file or folder matches it; wildcards ("*", "?",
// "[...]") match as in a file search.
int xmlIsFileExist(const QString& path);
// The folder of the running program, ending in "/" when withTrailingSlash is nonzero.
QString xmlGetExePath(int withTrailingSlash);

namespace gearbin {

// Parses XML from memory with the same rules as xmlLoadFile (encodings, no external entities).
// The document has no location. On failure the result is null and, when error is given, it
// receives a one-line reason with line and column.
IXMLDOMDocumentPtr ParseDocument(const QByteArray& bytes, QString* error = nullptr);

// The bytes xmlSaveDoc writes: UTF-8, no indentation, attributes in name order, an existing XML
// declaration rewritten to name UTF-8. nullopt (with a reason in error) for a null document, a
// document without root element, or any name or text that XML cannot carry.
std::optional<QByteArray> SerializeDocument(const IXMLDOMDocumentPtr& document, QString* error = nullptr);

// The same bytes handed to `sink` without a copy of their own: they lie in a buffer of the calling
// thread's, valid during the call. False when the document cannot be written (reason in error,
// `sink` not called) or when `sink` returns false.
bool SerializeDocumentTo(const IXMLDOMDocumentPtr& document, const std::function<bool(std::string_view)>& sink,
                         QString* error = nullptr);

// The text of a node of the tree and its descendants, as xmlGetTextValue gives it, for code that
// walks the tree directly (an empty node gives an empty text).
QString NodeText(pugi::xml_node node);
// The same text in UTF-8 and zero-ended, without making a QString: the node's own text where it
// holds just one (valid while the node is unchanged), else the text assembled in `scratch`. For
// readers of thousands of values, most of them numbers.
const char* NodeTextUtf8(pugi::xml_node node, std::string& scratch);

// True when the bytes are well-formed UTF-8 holding only characters an XML document may carry
// (what a load refuses otherwise).
bool IsXmlUtf8(std::string_view bytes);
// The character a reference "&#65;" or "&#x41;" names, read from `text` at `at` (just after its
// "&#") through its ';', after which `at` is left; nullopt when what stands there is no reference
// ended by ';' or names a character an XML document may not carry (`at` then undefined).
std::optional<char32_t> ReadCharacterReference(std::string_view text, std::size_t& at);

// True for a valid XML 1.0 name (element and attribute names).
bool IsXmlName(const QString& name);
// True when every character of text may appear in an XML 1.0 document.
bool IsXmlText(const QString& text);

}  // namespace gearbin
