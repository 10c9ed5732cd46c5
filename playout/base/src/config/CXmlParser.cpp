#include "Corestead/config/CXmlParser.h"

#include "Gearbin/Gearbin.h"

#include <QHash>

#include <algorithm>
#include <cstddef>
#include <vector>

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
    QHash<QString, QDomElement> first;
    bool built = false;
    bool trusted = true;

    void Build(const QDomElement& root)
    {
        first.clear();
        for (QDomElement child = root.firstChildElement(); !child.isNull(); child = child.nextSiblingElement())
            if (!first.contains(child.tagName()))
                first.insert(child.tagName(), child);
        built = true;
    }
};

// What SetChildValues learnt of a list of tags: which are XML names, and where each first occurs.
// A list file gives the same tags for each of its thousands of groups, so they are checked once
// rather than once per group: comparing a tag with the one of the plan is far cheaper than
// comparing it with every tag before it.
struct CXmlParser::TagPlan {
    std::vector<QString> tags;
    std::vector<std::size_t> first;  // index of the first tag equal to tags[i]; i itself when none before
    std::size_t firstInvalid = 0;    // index of the first tag that is no XML name; tags.size() when none

    explicit TagPlan(std::span<const std::pair<QString, QString>> values)
    {
        tags.reserve(values.size());
        first.reserve(values.size());
        firstInvalid = values.size();
        for (std::size_t i = 0; i < values.size(); ++i) {
            const QString& tag = values[i].first;
            tags.push_back(tag);
            std::size_t f = 0;
            while (values[f].first != tag)
                ++f;
            first.push_back(f);
            if (firstInvalid == values.size() && !gearbin::IsXmlName(tag))
                firstInvalid = i;
        }
    }

    // True when `values` carries these tags, in this order.
    bool Fits(std::span<const std::pair<QString, QString>> values) const
    {
        if (values.size() != tags.size())
            return false;
        for (std::size_t i = 0; i < tags.size(); ++i)
            if (values[i].first != tags[i])
                return false;
        return true;
    }
};

CXmlParser::CXmlParser() = default;
CXmlParser::~CXmlParser() = default;
CXmlParser::CXmlParser(const CXmlParser& other) = default;
CXmlParser& CXmlParser::operator=(const CXmlParser& other) = default;

bool CXmlParser::LoadXmlFile(const QString& path)
{
    const std::wstring wide = path.toStdWString();
    if (m_pDoc && wide == m_strPath)
        return true;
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
    if (!path.isEmpty())
        m_strPath = path.toStdWString();
    if (m_strPath.empty()) {
        LOG4CPLUS_WARN(Logger(), "a document with root <" << m_pRoot.Element().tagName().toStdString()
                                                           << "> has no file to be saved to");
        return false;
    }
    return xmlSaveDoc(m_pDoc, QString::fromStdWString(m_strPath)) != 0;
}

bool CXmlParser::CloseXmlFile()
{
    m_pDoc = nullptr;
    m_pRoot = nullptr;
    m_strPath.clear();
    m_rootIndex.reset();
    return true;
}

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
    if (m_rootIndex && m_rootIndex->trusted && parent == m_pRoot.Node()) {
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

QDomElement CXmlParser::FindPath(QDomElement current, QStringView rest)
{
    for (;;) {
        const qsizetype dot = rest.indexOf(u'.');
        const QString part = (dot < 0 ? rest : rest.left(dot)).toString();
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

bool CXmlParser::DoSetStringValue(const IXMLDOMElementPtr& element, QStringView rest, const QString& value)
{
    const QDomElement target = ReachPath(element.Element(), rest, nullptr);
    return !target.isNull() && xmlSetTextValue(IXMLDOMElementPtr(m_pRoot, target), value) != 0;
}

QDomElement CXmlParser::AppendChild(QDomElement& parent, const QString& tag)
{
    QDomElement child = m_pDoc.Document().createElement(tag);
    parent.appendChild(child);
    if (parent == m_pRoot.Node() && m_rootIndex && m_rootIndex->built)
        m_rootIndex->first.insert(tag, child);  // the only child of that tag: it was missing
    return child;
}

QDomElement CXmlParser::ReachPath(QDomElement current, QStringView rest, bool* createdLast)
{
    for (;;) {
        const qsizetype dot = rest.indexOf(u'.');
        const QString part = (dot < 0 ? rest : rest.left(dot)).toString();
        if (!gearbin::IsXmlName(part))
            return QDomElement();
        QDomElement child = FindChild(current, part);
        const bool created = child.isNull();
        if (created)
            child = AppendChild(current, part);
        current = child;
        if (dot < 0) {
            if (createdLast != nullptr)
                *createdLast = created;
            return current;
        }
        rest = rest.mid(dot + 1);
    }
}

bool CXmlParser::GetChildValues(const QString& path,
                                const std::function<void(const QString& tag, const QString& text)>& visit)
{
    const auto rest = RestAfterRoot(path);
    if (!rest)
        return false;
    const QDomElement parent = FindPath(m_pRoot.Element(), *rest);
    if (parent.isNull())
        return false;
    for (QDomElement child = parent.firstChildElement(); !child.isNull(); child = child.nextSiblingElement())
        visit(child.tagName(), child.text());
    return true;
}

bool CXmlParser::SetChildValues(const QString& path, std::span<const std::pair<QString, QString>> values)
{
    const auto rest = RestAfterRoot(path);
    if (!rest)
        return false;
    bool createdParent = false;
    QDomElement parent = ReachPath(m_pRoot.Element(), *rest, &createdParent);
    if (parent.isNull())
        return false;
    if (!m_tagPlan || !m_tagPlan->Fits(values))
        m_tagPlan = std::make_shared<const TagPlan>(values);
    const TagPlan& plan = *m_tagPlan;
    // A parent made just now has only the children made below: a value whose tag came earlier in
    // `values` goes to that child, any other gets a new one, without walking the DOM per value.
    // The parent is never the root, so the root index has nothing to learn of them.
    QDomDocument document = m_pDoc.Document();
    for (std::size_t i = 0; i < values.size(); ++i) {
        if (i == plan.firstInvalid)
            return false;
        const auto& [tag, value] = values[i];
        if (createdParent && plan.first[i] == i) {
            // New and empty: it only needs its text node.
            if (!gearbin::IsXmlText(value))
                return false;
            QDomElement created = document.createElement(tag);
            parent.appendChild(created);
            created.appendChild(document.createTextNode(value));
            continue;
        }
        QDomElement child;
        if (createdParent) {
            child = parent.firstChildElement(tag);  // a repeated tag: rare enough to look up
        } else {
            child = FindChild(parent, tag);
            if (child.isNull())
                child = AppendChild(parent, tag);
        }
        if (!xmlSetTextValue(IXMLDOMElementPtr(m_pRoot, child), value))
            return false;
    }
    return true;
}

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
    if (!parentElement || parentElement.Document() != m_pDoc.Document()) {
        LOG4CPLUS_WARN(Logger(), "InsertElement: <" << tag.toStdString() << "> needs an element of the open document as parent");
        return nullptr;
    }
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
    if (element == m_pRoot && m_rootIndex)
        m_rootIndex->built = false;  // the root's children are replaced by the text
    if (!xmlSetTextValue(element, text))
        return false;
    for (const auto& [name, value] : attributes)
        if (!xmlSetAtt(element, QString::fromStdWString(name), QString::fromStdWString(value)))
            return false;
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
    return static_cast<long>(m_pDoc.Document().elementsByTagName(tag).count());
}

bool CXmlParser::FindNodesWithTagAndID(IXMLDOMNodePtr& node, const QString& tag, const QString& id)
{
    if (!m_pDoc)
        return false;
    const QDomNodeList list = m_pDoc.Document().elementsByTagName(tag);
    for (int i = 0; i < list.count(); ++i) {
        const QDomElement element = list.item(i).toElement();
        if (!element.isNull() && element.hasAttribute(QStringLiteral("id")) && element.attribute(QStringLiteral("id")) == id) {
            node = IXMLDOMNodePtr(m_pRoot, element);
            if (m_rootIndex)
                m_rootIndex->trusted = false;
            return true;
        }
    }
    return false;
}
