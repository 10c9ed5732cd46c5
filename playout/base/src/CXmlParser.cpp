/*
 * Keeps one XML document open at a time and reads, changes and saves it through dotted paths that
 * start with the root's tag. Loading or creating fills the document, its root and a fresh
 * RootIndex together, and closing clears them together with the path. Path calls strip the root's
 * tag in RestAfterRoot and then go down one part at a time through FindChild, which answers from
 * the index at root level. Whatever alters the root's children must update that index or mark it
 * for rebuilding. Path edits stay in memory until SaveXmlFile, while InsertElement and
 * SetElementValue save at once.
 */
#include "Corestead/CXmlParser.h"

#include "Gearbin/Gearbin.h"

#include <QHash>

#include <log4cplus/logger.h>
#include <log4cplus/loggingmacros.h>

namespace {

log4cplus::Logger Logger()
{
    return log4cplus::Logger::getInstance("playout.base");
}

}  // namespace

// The first child element of the root for each tag. Playlists and play logs keep thousands of
// numbered siblings under the root; without this every dotted path would walk them all, and a file
// of n items would take n * n steps to write or read.
//
// The index is trusted only while no handle to an element of the document has left the parser
// (InsertElement, FindNodesWithTagAndID): a caller holding one may change the tree behind the
// parser's back, so from then on lookups walk the children again.
struct CXmlParser::RootIndex {
    // Holds only the first sibling of each tag; a tag that is absent yields a null element, just
    // as firstChildElement does.
    QHash<QString, QDomElement> first;
    // False means the map may be out of date, and the next look-up at root level fills it again.
    bool built = false;
    // Never goes back to true: only the new index made by a load or a create is trusted again.
    bool trusted = true;

    void Build(const QDomElement& root)
    {
        first.clear();
        // Walks in document order and keeps the first hit, so children item, note, item give two
        // entries, with item leading to the first of its two.
        for (QDomElement child = root.firstChildElement(); !child.isNull(); child = child.nextSiblingElement())
            if (!first.contains(child.tagName()))
                first.insert(child.tagName(), child);
        built = true;
    }
};

CXmlParser::CXmlParser() = default;
CXmlParser::~CXmlParser() = default;
// A copy shares the index object with its source, so a rebuild or a loss of trust through one
// parser is seen by the other.
CXmlParser::CXmlParser(const CXmlParser& other) = default;
CXmlParser& CXmlParser::operator=(const CXmlParser& other) = default;

bool CXmlParser::LoadXmlFile(const QString& path)
{
    const std::wstring wide = path.toStdWString();
    // Asking again for the open file keeps the document in memory with its unsaved edits and does
    // not look at the disk. CloseXmlFile first forces a fresh read.
    if (m_pDoc && wide == m_strPath)
        return true;
    // The former document is dropped before the new one is read, so it is gone even when the load
    // fails.
    CloseXmlFile();
    m_strPath = wide;
    IXMLDOMDocumentPtr document = xmlLoadFile(path);
    IXMLDOMElementPtr root = document ? xmlGetDocElement(document) : IXMLDOMElementPtr();
    if (!root) {
        // xmlLoadFile has said why; a failed load leaves the parser closed, so the next load reads again.
        CloseXmlFile();
        return false;
    }
    m_pDoc = document;
    m_pRoot = root;
    m_rootIndex = std::make_shared<RootIndex>();
    return true;
}

// Only sets up the document in memory under this path; the file is written by a later save.
bool CXmlParser::CreateXmlFile(const QString& path, const QString& rootTag)
{
    CloseXmlFile();
    m_strPath = path.toStdWString();
    IXMLDOMDocumentPtr document = xmlCreateDoc(rootTag);
    IXMLDOMElementPtr root = document ? xmlGetDocElement(document) : IXMLDOMElementPtr();
    if (!root) {
        LOG4CPLUS_WARN(Logger(), "cannot start a document with root <" << rootTag.toStdString() << ">");
        CloseXmlFile();
        return false;
    }
    m_pDoc = document;
    m_pRoot = root;
    m_rootIndex = std::make_shared<RootIndex>();
    return true;
}

bool CXmlParser::SaveXmlFile(const QString& path)
{
    if (!m_pDoc)
        return false;
    // A given path becomes the document's path before the write is tried. It stays so if the write
    // fails, and later saves without a path go there too.
    if (!path.isEmpty())
        m_strPath = path.toStdWString();
    if (m_strPath.empty()) {
        LOG4CPLUS_WARN(Logger(), "a document with root <" << m_pRoot.Element().tagName().toStdString()
                                                           << "> has no file to be saved to");
        return false;
    }
    return xmlSaveDoc(m_pDoc, QString::fromStdWString(m_strPath)) != 0;
}

// Does not save, so pending edits are lost. The fields are cleared together because other methods
// test only the document or only the root and rely on the rest to match.
bool CXmlParser::CloseXmlFile()
{
    m_pDoc = nullptr;
    m_pRoot = nullptr;
    m_strPath.clear();
    m_rootIndex.reset();
    return true;
}

// For root "list", the path "list.item.name" gives "item.name". A path without a dot gives
// nothing, so the root itself cannot be reached by path. The result is a view into the caller's
// string, which must outlive it.
std::optional<QStringView> CXmlParser::RestAfterRoot(const QString& path) const
{
    if (!m_pRoot)
        return std::nullopt;
    const qsizetype dot = path.indexOf(u'.');
    if (dot < 0)
        return std::nullopt;
    if (QStringView(path).left(dot) != m_pRoot.Element().tagName())
        return std::nullopt;
    return QStringView(path).mid(dot + 1);
}

QDomElement CXmlParser::FindChild(const QDomElement& parent, const QString& tag)
{
    // Only children of the root are indexed; deeper levels are walked each time. The map is built
    // on the first look-up that needs it.
    if (m_rootIndex && m_rootIndex->trusted && parent == m_pRoot.Element()) {
        if (!m_rootIndex->built)
            m_rootIndex->Build(parent);
        return m_rootIndex->first.value(tag);
    }
    return parent.firstChildElement(tag);
}

bool CXmlParser::GetStringValue(std::wstring& value, const QString& path)
{
    const auto rest = RestAfterRoot(path);
    return rest && DoGetStringValue(value, m_pRoot, *rest);
}

bool CXmlParser::GetStringValue(QString& value, const QString& path)
{
    // Straight to QString: list files read tens of thousands of values, each worth a detour saved.
    const auto rest = RestAfterRoot(path);
    if (!rest)
        return false;
    const QDomElement element = FindPath(m_pRoot.Element(), *rest);
    if (element.isNull())
        return false;
    // An element that exists but is empty succeeds with empty text, while a missing one returns
    // false and leaves the caller's value alone.
    value = element.text();
    return true;
}

bool CXmlParser::DoGetStringValue(std::wstring& value, const IXMLDOMElementPtr& element, QStringView rest)
{
    const QDomElement found = FindPath(element.Element(), rest);
    if (found.isNull())
        return false;
    value = found.text().toStdWString();
    return true;
}

// With "item2.name", the first turn finds item2 and shortens the rest to "name"; the second finds
// no dot and returns that child. Among siblings with the same tag the first is taken.
QDomElement CXmlParser::FindPath(QDomElement current, QStringView rest)
{
    for (;;) {
        const qsizetype dot = rest.indexOf(u'.');
        const QString part = (dot < 0 ? rest : rest.left(dot)).toString();
        // A refused name gives the same null element as a missing one, so callers cannot tell the
        // two apart.
        if (!gearbin::IsXmlName(part))
            return QDomElement();
        current = FindChild(current, part);
        if (current.isNull() || dot < 0)
            return current;
        rest = rest.mid(dot + 1);
    }
}

bool CXmlParser::SetStringValue(const QString& path, const QString& value)
{
    const auto rest = RestAfterRoot(path);
    return rest && DoSetStringValue(m_pRoot, *rest, value);
}

// Goes down like FindPath, but creates each missing element at the end of its parent, so one call
// can build a whole branch.
bool CXmlParser::DoSetStringValue(const IXMLDOMElementPtr& element, QStringView rest, const QString& value)
{
    QDomElement current = element.Element();
    for (;;) {
        const qsizetype dot = rest.indexOf(u'.');
        const QString part = (dot < 0 ? rest : rest.left(dot)).toString();
        if (!gearbin::IsXmlName(part))
            return false;
        QDomElement child = FindChild(current, part);
        if (child.isNull()) {
            child = m_pDoc.Document().createElement(part);
            current.appendChild(child);
            // An index not yet built needs no entry, because Build will come across the new child
            // by itself.
            if (current == m_pRoot.Element() && m_rootIndex && m_rootIndex->built)
                m_rootIndex->first.insert(part, child);  // the only child of that tag: it was missing
        }
        current = child;
        if (dot < 0)
            break;
        rest = rest.mid(dot + 1);
    }
    return xmlSetTextValue(IXMLDOMElementPtr(m_pRoot, current), value) != 0;
}

// Removes the first element that matches, with all it contains, and leaves the file on disk as it
// is.
bool CXmlParser::DeleteElement(const QString& path)
{
    const auto rest = RestAfterRoot(path);
    if (!rest)
        return false;
    QDomElement current = m_pRoot.Element();
    QStringView remaining = *rest;
    for (;;) {
        const qsizetype dot = remaining.indexOf(u'.');
        const QString part = (dot < 0 ? remaining : remaining.left(dot)).toString();
        if (!gearbin::IsXmlName(part))
            return false;
        current = FindChild(current, part);
        if (current.isNull())
            return false;
        if (dot < 0)
            break;
        remaining = remaining.mid(dot + 1);
    }
    // The parent is fetched before the removal, since a removed node no longer has one.
    QDomNode parent = current.parentNode();
    if (parent == m_pRoot.Element() && m_rootIndex)
        m_rootIndex->built = false;  // a later sibling of the same tag may now be the first
    parent.removeChild(current);
    return true;
}

IXMLDOMElementPtr CXmlParser::InsertElement(const IXMLDOMNodePtr& parent, const QString& tag, const QString& text,
                                            std::map<std::wstring, std::wstring>& attributes)
{
    if (!m_pDoc)
        return nullptr;
    const IXMLDOMElementPtr parentElement(parent);
    // An element of another document is refused here, before anything is created.
    if (!parentElement || parentElement.Document() != m_pDoc.Document()) {
        LOG4CPLUS_WARN(Logger(), "InsertElement: <" << tag.toStdString() << "> needs an element of the open document as parent");
        return nullptr;
    }
    // The element gets its text and attributes before it is attached, so a failure on the way
    // leaves the tree unchanged.
    const IXMLDOMElementPtr element = xmlCreateElement(m_pRoot, tag);
    if (!element)
        return nullptr;
    if (!xmlSetTextValue(element, text))
        return nullptr;
    for (const auto& [name, value] : attributes)
        if (!xmlSetAtt(element, QString::fromStdWString(name), QString::fromStdWString(value)))
            return nullptr;
    if (!xmlAppendElement(parentElement, element, XML_POS_LAST_CHILD))
        return nullptr;
    if (m_rootIndex)
        m_rootIndex->trusted = false;  // the caller now holds an element of the tree
    // A failed save is only logged: the element is already in the tree, so the caller still gets
    // it.
    if (!SaveXmlFile())
        LOG4CPLUS_ERROR(Logger(), "InsertElement: the document could not be saved to "
                                      << QString::fromStdWString(m_strPath).toStdString());
    return element;
}

bool CXmlParser::SetElementValue(const IXMLDOMElementPtr& element, const QString& text,
                                 std::map<std::wstring, std::wstring>& attributes)
{
    if (!element)
        return false;
    // Only a new text for the root itself touches the root's children; for other elements the
    // index still holds.
    if (element == m_pRoot && m_rootIndex)
        m_rootIndex->built = false;  // the root's children are replaced by the text
    if (!xmlSetTextValue(element, text))
        return false;
    for (const auto& [name, value] : attributes)
        if (!xmlSetAtt(element, QString::fromStdWString(name), QString::fromStdWString(value)))
            return false;
    // Unlike in InsertElement, a failed save makes the call fail, though the new text and
    // attributes stay in memory.
    if (!SaveXmlFile()) {
        LOG4CPLUS_ERROR(Logger(), "SetElementValue: the document could not be saved to "
                                      << QString::fromStdWString(m_strPath).toStdString());
        return false;
    }
    return true;
}

long CXmlParser::GetCountWithTag(const QString& tag)
{
    if (!m_pDoc)
        return 0;
    // Counts at every depth, not only below the root.
    return static_cast<long>(m_pDoc.Document().elementsByTagName(tag).count());
}

bool CXmlParser::FindNodesWithTagAndID(IXMLDOMNodePtr& node, const QString& tag, const QString& id)
{
    if (!m_pDoc)
        return false;
    const QDomNodeList list = m_pDoc.Document().elementsByTagName(tag);
    for (int i = 0; i < list.count(); ++i) {
        const QDomElement element = list.item(i).toElement();
        // The presence test matters for an empty id: attribute() also returns an empty string when
        // the attribute is absent, so such elements would match.
        if (!element.isNull() && element.hasAttribute(QStringLiteral("id")) && element.attribute(QStringLiteral("id")) == id) {
            node = IXMLDOMNodePtr(m_pRoot, element);
            if (m_rootIndex)
                m_rootIndex->trusted = false;
            return true;
        }
    }
    return false;
}
