#pragma once
// One XML document read and written by dotted paths: "PlayLogger.ItemCount" names the root element
// PlayLogger and its child ItemCount, and the value is that element's text. Playlist files and the
// as-run log are stored this way, with thousands of numbered siblings ("PlayLogger.Item0001.Name"),
// so finding a child of the root takes constant time, and loading and saving are linear.
//
// A parser is closed, or open with a document, its root element and a remembered path. Copies share
// the document (and see each other's changes) but keep their own remembered path.
//
// Rules of a dotted path: parts separated by "."; the first part must equal the root's tag exactly;
// every further part is an element name (no index, no wildcard) selecting the first child element of
// that name. A path without ".", or with an empty or invalid part, names nothing.
//
// Threads: none of its own and no lock; callers that share a parser serialise their calls. Failures
// show in the results (false, null, 0), with a log line where a file is involved.
#include "Gearbin/XmlHandles.h"

#include <QString>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

class CXmlParser {
public:
    CXmlParser();
    virtual ~CXmlParser();
    CXmlParser(const CXmlParser& other);
    CXmlParser& operator=(const CXmlParser& other);

    // Opens the file. When a document is open and `path` is exactly the remembered path, true at once
    // without reading the file again. Otherwise the parser is closed first; false (closed) when the
    // file is missing or not well-formed.
    bool LoadXmlFile(const QString& path);
    // Opens a new document in memory whose root element has that tag, to be saved to `path` (which
    // may be empty until SaveXmlFile names one). Nothing is written. False (closed) for an invalid tag.
    bool CreateXmlFile(const QString& path, const QString& rootTag);
    // Writes the document to `path`, which becomes the remembered path (also when the save fails), or
    // with an empty path to the remembered one. The old file is replaced only by a complete new one.
    // False when closed, without a path, or when the write fails.
    bool SaveXmlFile(const QString& path = QString());
    // Releases the document and forgets the path; true.
    bool CloseXmlFile();
    bool IsOpen() const noexcept { return static_cast<bool>(m_pDoc); }
    QString GetPath() const { return QString::fromStdWString(m_strPath); }

    // The text of the element the path names; false (value unchanged) when any element is missing.
    bool GetStringValue(std::wstring& value, const QString& path);
    bool GetStringValue(QString& value, const QString& path);
    // Makes the element the path names hold one text node with the value, creating missing elements
    // as last children (the root is never created). Elements created before a failure stay. False
    // when closed, for a malformed path, or for a value XML cannot carry. Memory only.
    bool SetStringValue(const QString& path, const QString& value);
    // Removes the element the path names (with its content); false when there is none. Memory only.
    bool DeleteElement(const QString& path);

    // A group of values at once (a list item's two dozen values): one path to the group element
    // instead of one per value, so reading or writing a group costs one walk over its children.
    // Calls visit(tag, text) for every child element of the element the path names, in document
    // order (a tag may repeat: the first one is the one GetStringValue reads). False when the path
    // names nothing.
    bool GetChildValues(const QString& path, const std::function<void(const QString& tag, const QString& text)>& visit);
    // The same walk with tag and text in UTF-8 and zero-ended, as the tree holds them, for readers
    // that turn most values into numbers: no text object per value. Both last only for the call.
    bool GetChildValuesUtf8(const QString& path, const std::function<void(const char* tag, const char* text)>& visit);
    // What GetRootChildrenUtf8 does with one child element of the root.
    enum class RootChild { Skip, Text, Values };
    // One walk over the root's child elements in document order, for readers of files with
    // thousands of numbered groups (no lookup by name per group): choose(tag) says per child whether
    // to skip it, to have its own text given as visit(tag, text), or its child elements' values as
    // GetChildValuesUtf8 gives them. Tag and text last only for the call. False when closed or
    // when the root's tag is not `rootTag`.
    bool GetRootChildrenUtf8(const QString& rootTag, const std::function<RootChild(const char* tag)>& choose,
                             const std::function<void(const char* tag, const char* text)>& visit);
    // GetRootChildrenUtf8 straight from a document's bytes, without loading it as a tree, for
    // documents of the plain form the list files have: nothing but elements with plain ASCII names
    // ("item0007", not starting with a digit, "-" or "."), no attributes, comments, declarations or
    // other markup, at most two levels below the root, and texts with no carriage return and no
    // references but the five named ones and character references. Tags and texts are views, valid
    // for the call; a text of blanks only is given empty, as the tree drops it, and references are
    // replaced as the tree replaces them. True when the document was walked: it is one LoadXmlFile
    // would load, and the calls made are those GetRootChildrenUtf8 would make on it. False for any
    // other document, also part way through a walk: the caller drops what the calls gave and loads
    // the document as a tree, which judges it (refusals and their log lines are the tree's).
    static bool WalkPlainRootChildren(std::string_view bytes, const QString& rootTag,
                                      const std::function<RootChild(std::string_view tag)>& choose,
                                      const std::function<void(std::string_view tag, std::string_view text)>& visit);
    // The same walk over the file at `path`, read into a buffer of two windows that holds at least a
    // window ahead of each child of the root (no buffer of the whole file): a child up to a window
    // long (with the blanks before it) is always walked, one longer than the buffer is not plain.
    // False also for a file that cannot be read or that grows while read, which the tree's load then
    // judges.
    static bool WalkPlainFile(const QString& path, const QString& rootTag,
                              const std::function<RootChild(std::string_view tag)>& choose,
                              const std::function<void(std::string_view tag, std::string_view text)>& visit,
                              std::size_t window = 64 * 1024);
    // As SetStringValue(path + "." + tag, value) for each pair in order: the element the path names
    // and missing children are created. False as SetStringValue would be for the first pair that
    // fails; the pairs before it stay set. Memory only.
    bool SetChildValues(const QString& path, std::span<const std::pair<QString, QString>> values);

    // Appends a new element to `parent` (an element of this document) with the text and the
    // attributes (in key order), then saves the document to the remembered path. Null when closed,
    // for a null parent or for a tag, text or attribute XML cannot carry. A failed save is logged; the
    // element stays in the document and is returned.
    IXMLDOMElementPtr InsertElement(const IXMLDOMNodePtr& parent, const QString& tag, const QString& text,
                                    std::map<std::wstring, std::wstring>& attributes);
    // Makes the element hold the text and sets the attributes (in key order), then saves the document.
    // False for a null element, a text or attribute XML cannot carry, or a failed save.
    bool SetElementValue(const IXMLDOMElementPtr& element, const QString& text,
                         std::map<std::wstring, std::wstring>& attributes);
    // The number of elements with that tag anywhere in the document; 0 when closed.
    long GetCountWithTag(const QString& tag);
    // The first element (document order) with that tag whose "id" attribute equals `id` exactly.
    // False (node unchanged) when closed or when there is none.
    bool FindNodesWithTagAndID(IXMLDOMNodePtr& node, const QString& tag, const QString& id);

private:
    struct RootIndex;
    struct TagPlan;

    bool DoGetStringValue(std::wstring& value, const IXMLDOMElementPtr& element, QStringView rest);
    bool DoSetStringValue(const IXMLDOMElementPtr& element, QStringView rest, const QString& value);
    // The element `rest` (the path after the root's part) names below `current`, or a null element.
    pugi::xml_node FindPath(pugi::xml_node current, QStringView rest);
    // As FindPath, creating missing elements as last children; `createdLast` (may be null) tells
    // whether the element named by the last part was created. Null for an invalid part.
    pugi::xml_node ReachPath(pugi::xml_node current, QStringView rest, bool* createdLast);
    // A new element appended to `parent`, kept in the root index when `parent` is the root.
    pugi::xml_node AppendChild(pugi::xml_node parent, const std::string& tag);
    // The first child element of `parent` with that tag (UTF-8), or a null element.
    pugi::xml_node FindChild(pugi::xml_node parent, const std::string& tag);
    // The tag as a text, without a new copy for each of the thousands of elements sharing it.
    const QString& TagText(std::size_t slot, const char* tag);
    // Splits "Root.rest" and checks the root's tag; nullopt for a path that names nothing.
    std::optional<QStringView> RestAfterRoot(const QString& path) const;

    IXMLDOMDocumentPtr m_pDoc;
    IXMLDOMElementPtr m_pRoot;
    std::wstring m_strPath;
    std::shared_ptr<RootIndex> m_rootIndex;  // first child of the root per tag; shared with copies
    std::shared_ptr<const TagPlan> m_tagPlan;  // what SetChildValues learnt of the tags it was last given
    std::vector<std::pair<std::string, QString>> m_tagTexts;  // GetChildValues: tags by child position
};
