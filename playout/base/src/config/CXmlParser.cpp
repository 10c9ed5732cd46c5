#include "Corestead/config/CXmlParser.h"

#include "Gearbin/Gearbin.h"


#include <algorithm>
#include <cstddef>
#include <cstring>
#include <unordered_map>
#include <vector>

#include <log4cplus/logger.h>
#include <log4cplus/loggingmacros.h>

namespace {

log4cplus::Logger Logger()
{
    return log4cplus::Logger::getInstance("playout.base");
}

std::string Utf8(QStringView text)
{
    const QByteArray bytes = text.toUtf8();
    return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

bool IsElement(pugi::xml_node n)
{
    return n.type() == pugi::node_element;
}

pugi::xml_node FirstChildElement(pugi::xml_node parent)
{
    pugi::xml_node c = parent.first_child();
    while (!c.empty() && !IsElement(c))
        c = c.next_sibling();
    return c;
}

pugi::xml_node NextSiblingElement(pugi::xml_node n)
{
    for (n = n.next_sibling(); !n.empty() && !IsElement(n); n = n.next_sibling()) {
    }
    return n;
}

pugi::xml_node FirstChildElement(pugi::xml_node parent, const std::string& tag)
{
    for (pugi::xml_node c = parent.first_child(); !c.empty(); c = c.next_sibling())
        if (IsElement(c) && tag == c.name())
            return c;
    return {};
}

// True when the text equals the UTF-8 name; an ASCII name (the usual) is compared without a copy.
bool SameName(QStringView text, const char* name)
{
    const std::size_t length = std::strlen(name);
    bool ascii = true;
    for (std::size_t i = 0; i < length && ascii; ++i)
        ascii = static_cast<unsigned char>(name[i]) < 0x80;
    if (!ascii)
        return text == QString::fromUtf8(name);
    if (static_cast<std::size_t>(text.size()) != length)
        return false;
    for (std::size_t i = 0; i < length; ++i)
        if (text[static_cast<qsizetype>(i)].unicode() != static_cast<char16_t>(name[i]))
            return false;
    return true;
}

// The first part of `rest` (up to a dot) as an element name in UTF-8; nullopt when it is none.
std::optional<std::string> PartName(QStringView rest, qsizetype dot)
{
    const QStringView part = dot < 0 ? rest : rest.left(dot);
    // Nearly every part is plain ASCII ("item0042"): judged and converted here by the rule
    // IsXmlName applies to ASCII, without two text copies per part.
    std::string ascii;
    ascii.reserve(static_cast<std::size_t>(part.size()));
    for (qsizetype i = 0; i < part.size(); ++i) {
        const char16_t c = part[i].unicode();
        if (c >= 0x80) {
            ascii.clear();
            break;
        }
        const bool letter = (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || c == u'_' || c == u':';
        if (!letter && !(i > 0 && ((c >= u'0' && c <= u'9') || c == u'-' || c == u'.')))
            return std::nullopt;
        ascii.push_back(static_cast<char>(c));
    }
    if (!ascii.empty())
        return ascii;
    if (!gearbin::IsXmlName(part.toString()))
        return std::nullopt;
    return Utf8(part);
}

// Every element of the tree under (and including) top, in document order. Iterative: a tree may
// be deeper than any stack.
template <typename F>
bool ForEachElement(pugi::xml_node top, F&& visit)
{
    pugi::xml_node n = top;
    while (!n.empty()) {
        if (IsElement(n) && visit(n))
            return true;
        if (const pugi::xml_node first = n.first_child(); !first.empty()) {
            n = first;
            continue;
        }
        while (n != top && n.next_sibling().empty())
            n = n.parent();
        if (n == top)
            break;
        n = n.next_sibling();
    }
    return false;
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
    std::unordered_map<std::string, pugi::xml_node> first;
    bool built = false;
    bool trusted = true;

    void Build(pugi::xml_node root)
    {
        first.clear();
        for (pugi::xml_node child = FirstChildElement(root); !child.empty(); child = NextSiblingElement(child))
            first.emplace(child.name(), child);  // keeps the first of each tag
        built = true;
    }
};

// What SetChildValues learnt of a list of tags: which are XML names, and where each first occurs.
// A list file gives the same tags for each of its thousands of groups, so they are checked once
// rather than once per group: comparing a tag with the one of the plan is far cheaper than
// comparing it with every tag before it.
struct CXmlParser::TagPlan {
    std::vector<QString> tags;
    std::vector<std::string> names;  // the tags in UTF-8, as the tree holds them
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
            names.push_back(Utf8(tag));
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
        LOG4CPLUS_WARN(Logger(), "a document with root <" << m_pRoot.Element().name()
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
    if (!SameName(QStringView(path).left(dot), m_pRoot.Element().name()))
        return std::nullopt;
    return QStringView(path).mid(dot + 1);
}

pugi::xml_node CXmlParser::FindChild(pugi::xml_node parent, const std::string& tag)
{
    if (m_rootIndex && m_rootIndex->trusted && parent == m_pRoot.Node()) {
        if (!m_rootIndex->built)
            m_rootIndex->Build(parent);
        const auto it = m_rootIndex->first.find(tag);
        return it == m_rootIndex->first.end() ? pugi::xml_node() : it->second;
    }
    return FirstChildElement(parent, tag);
}

const QString& CXmlParser::TagText(std::size_t slot, const char* tag)
{
    if (slot >= m_tagTexts.size())
        m_tagTexts.resize(slot + 1);
    auto& [bytes, text] = m_tagTexts[slot];
    if (bytes != tag) {
        bytes = tag;
        text = QString::fromUtf8(tag);
    }
    return text;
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
    const pugi::xml_node element = FindPath(m_pRoot.Element(), *rest);
    if (element.empty())
        return false;
    value = gearbin::NodeText(element);
    return true;
}

bool CXmlParser::DoGetStringValue(std::wstring& value, const IXMLDOMElementPtr& element, QStringView rest)
{
    const pugi::xml_node found = FindPath(element.Element(), rest);
    if (found.empty())
        return false;
    value = gearbin::NodeText(found).toStdWString();
    return true;
}

pugi::xml_node CXmlParser::FindPath(pugi::xml_node current, QStringView rest)
{
    for (;;) {
        const qsizetype dot = rest.indexOf(u'.');
        const std::optional<std::string> part = PartName(rest, dot);
        if (!part)
            return {};
        current = FindChild(current, *part);
        if (current.empty() || dot < 0)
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
    const pugi::xml_node target = ReachPath(element.Element(), rest, nullptr);
    return !target.empty() && xmlSetTextValue(IXMLDOMElementPtr(m_pRoot, target), value) != 0;
}

pugi::xml_node CXmlParser::AppendChild(pugi::xml_node parent, const std::string& tag)
{
    const pugi::xml_node child = parent.append_child(tag.c_str());
    if (parent == m_pRoot.Node() && m_rootIndex && m_rootIndex->built)
        m_rootIndex->first.emplace(tag, child);  // the only child of that tag: it was missing
    return child;
}

pugi::xml_node CXmlParser::ReachPath(pugi::xml_node current, QStringView rest, bool* createdLast)
{
    for (;;) {
        const qsizetype dot = rest.indexOf(u'.');
        const std::optional<std::string> part = PartName(rest, dot);
        if (!part)
            return {};
        pugi::xml_node child = FindChild(current, *part);
        const bool created = child.empty();
        if (created)
            child = AppendChild(current, *part);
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
    const pugi::xml_node parent = FindPath(m_pRoot.Element(), *rest);
    if (parent.empty())
        return false;
    // One pass over the children; each tag's text is shared with the same child of the last group.
    std::size_t slot = 0;
    for (pugi::xml_node child = FirstChildElement(parent); !child.empty(); child = NextSiblingElement(child), ++slot)
        visit(TagText(slot, child.name()), gearbin::NodeText(child));
    return true;
}

bool CXmlParser::GetChildValuesUtf8(const QString& path, const std::function<void(const char* tag, const char* text)>& visit)
{
    const auto rest = RestAfterRoot(path);
    if (!rest)
        return false;
    const pugi::xml_node parent = FindPath(m_pRoot.Element(), *rest);
    if (parent.empty())
        return false;
    std::string scratch;
    // One call into pugixml per step (the type of the end is node_null): a list has a quarter of
    // a million values.
    for (pugi::xml_node child = parent.first_child();; child = child.next_sibling()) {
        const pugi::xml_node_type type = child.type();
        if (type == pugi::node_null)
            break;
        if (type == pugi::node_element)
            visit(child.name(), gearbin::NodeTextUtf8(child, scratch));
    }
    return true;
}

bool CXmlParser::GetRootChildrenUtf8(const QString& rootTag, const std::function<RootChild(const char* tag)>& choose,
                                     const std::function<void(const char* tag, const char* text)>& visit)
{
    if (!m_pRoot || !SameName(rootTag, m_pRoot.Element().name()))
        return false;
    std::string scratch;
    for (pugi::xml_node group = m_pRoot.Element().first_child();; group = group.next_sibling()) {
        const pugi::xml_node_type type = group.type();
        if (type == pugi::node_null)
            break;
        if (type != pugi::node_element)
            continue;
        switch (choose(group.name())) {
        case RootChild::Skip:
            break;
        case RootChild::Text:
            visit(group.name(), gearbin::NodeTextUtf8(group, scratch));
            break;
        case RootChild::Values:
            for (pugi::xml_node child = group.first_child();; child = child.next_sibling()) {
                const pugi::xml_node_type childType = child.type();
                if (childType == pugi::node_null)
                    break;
                if (childType == pugi::node_element)
                    visit(child.name(), gearbin::NodeTextUtf8(child, scratch));
            }
            break;
        }
    }
    return true;
}

bool CXmlParser::SetChildValues(const QString& path, std::span<const std::pair<QString, QString>> values)
{
    const auto rest = RestAfterRoot(path);
    if (!rest)
        return false;
    bool createdParent = false;
    pugi::xml_node parent = ReachPath(m_pRoot.Element(), *rest, &createdParent);
    if (parent.empty())
        return false;
    if (!m_tagPlan || !m_tagPlan->Fits(values))
        m_tagPlan = std::make_shared<const TagPlan>(values);
    const TagPlan& plan = *m_tagPlan;
    // A parent made just now has only the children made below: a value whose tag came earlier in
    // `values` goes to that child, any other gets a new one, without walking the DOM per value.
    // The parent is never the root, so the root index has nothing to learn of them.
    for (std::size_t i = 0; i < values.size(); ++i) {
        if (i == plan.firstInvalid)
            return false;
        const QString& value = values[i].second;
        if (createdParent && plan.first[i] == i) {
            // New and empty: it only needs its text node.
            if (!gearbin::IsXmlText(value))
                return false;
            parent.append_child(plan.names[i].c_str()).append_child(pugi::node_pcdata).set_value(Utf8(value).c_str());
            continue;
        }
        pugi::xml_node child;
        if (createdParent) {
            child = FirstChildElement(parent, plan.names[i]);  // a repeated tag: rare enough to look up
        } else {
            child = FindChild(parent, plan.names[i]);
            if (child.empty())
                child = AppendChild(parent, plan.names[i]);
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
    const pugi::xml_node current = FindPath(m_pRoot.Element(), *rest);
    if (current.empty())
        return false;
    pugi::xml_node parent = current.parent();
    if (parent == m_pRoot.Element() && m_rootIndex)
        m_rootIndex->built = false;  // a later sibling of the same tag may now be the first
    // While no element has left the parser nothing can point into the subtree, and its memory goes
    // at once; otherwise it leaves the tree as xmlDelNode takes it out, so handles stay usable.
    if (m_rootIndex && m_rootIndex->trusted)
        parent.remove_child(current);
    else
        xmlDelNode(IXMLDOMNodePtr(m_pRoot, current));
    return true;
}

IXMLDOMElementPtr CXmlParser::InsertElement(const IXMLDOMNodePtr& parent, const QString& tag, const QString& text,
                                            std::map<std::wstring, std::wstring>& attributes)
{
    if (!m_pDoc)
        return nullptr;
    const IXMLDOMElementPtr parentElement(parent);
    if (!parentElement || xmlGetDoc(parentElement) != m_pDoc) {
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
    // Elements outside the root (only detached ones can be) are not part of the document.
    const std::string name = Utf8(tag);
    long count = 0;
    ForEachElement(m_pRoot.Node(), [&](pugi::xml_node e) {
        count += name == e.name() ? 1 : 0;
        return false;
    });
    return count;
}

bool CXmlParser::FindNodesWithTagAndID(IXMLDOMNodePtr& node, const QString& tag, const QString& id)
{
    if (!m_pDoc)
        return false;
    const std::string name = Utf8(tag);
    const std::string wanted = Utf8(id);
    pugi::xml_node found;
    ForEachElement(m_pRoot.Node(), [&](pugi::xml_node e) {
        const pugi::xml_attribute a = e.attribute("id");
        if (name != e.name() || a.empty() || wanted != a.value())
            return false;
        found = e;
        return true;
    });
    if (found.empty())
        return false;
    node = IXMLDOMNodePtr(m_pRoot, found);
    if (m_rootIndex)
        m_rootIndex->trusted = false;
    return true;
}
