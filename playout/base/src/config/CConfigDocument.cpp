/*
 * Keeps an XML configuration in memory and reads or edits it by key, where a key is the tag of an
 * element directly below the root and the data sits in attributes of that element or of its
 * children. Load has to succeed first; until then reads give empty or fallback values and writes
 * return 0. Edits change the tree in memory, and SaveCfg puts them on disk. The public methods
 * guard the shared document with one mutex, held for a single call, so a read followed by a write
 * is not atomic.
 */
#include "Corestead/config/CConfigDocument.h"

#include "Gearbin/Gearbin.h"

#include <cstring>
#include <string>

#include <log4cplus/logger.h>
#include <log4cplus/loggingmacros.h>

namespace {

log4cplus::Logger Logger()
{
    return log4cplus::Logger::getInstance("playout.base");
}

// Checked before the tree is touched, so that a name or text XML cannot represent never enters the
// document.
bool CanWrite(const QString& name, const QString& value)
{
    return gearbin::IsXmlName(name) && gearbin::IsXmlText(value);
}

// QString holds UTF-16 while pugixml is given UTF-8 here. The returned string owns its bytes, so
// c_str() stays valid until the end of the calling expression.
std::string Utf8(const QString& text)
{
    const QByteArray bytes = text.toUtf8();
    return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

bool IsElement(pugi::xml_node n)
{
    return n.type() == pugi::node_element;
}

// Steps over comments and text between elements. A null tag accepts any element, and an empty node
// means nothing matched.
pugi::xml_node FirstChildElement(pugi::xml_node parent, const char* tag = nullptr)
{
    for (pugi::xml_node c = parent.first_child(); !c.empty(); c = c.next_sibling())
        if (IsElement(c) && (tag == nullptr || std::strcmp(tag, c.name()) == 0))
            return c;
    return {};
}

pugi::xml_node NextSiblingElement(pugi::xml_node n)
{
    for (n = n.next_sibling(); !n.empty() && !IsElement(n); n = n.next_sibling()) {
    }
    return n;
}

// The attribute's value; empty when it is missing.
QString Attribute(pugi::xml_node element, const QString& name)
{
    // A missing attribute and one holding an empty text give the same result, because pugixml
    // returns an empty string for both.
    return QString::fromUtf8(element.attribute(Utf8(name).c_str()).value());
}

void SetAttribute(pugi::xml_node element, const QString& name, const QString& value)
{
    const std::string key = Utf8(name);
    pugi::xml_attribute a = element.attribute(key.c_str());
    // Appending just when the name is absent keeps an element from getting the same attribute
    // twice.
    if (a.empty())
        a = element.append_attribute(key.c_str());
    a.set_value(Utf8(value).c_str());
}

}  // namespace

CConfigDocument::CConfigDocument() = default;
CConfigDocument::~CConfigDocument() = default;

// Replaces whatever was loaded before, and a failed load leaves the object closed even if a
// document was open until then.
bool CConfigDocument::Load(const QString& path)
{
    std::lock_guard lock(m_csCfgDoc);
    m_pCfgDoc = xmlLoadFile(path);
    m_pCfgRoot = m_pCfgDoc ? xmlGetDocElement(m_pCfgDoc) : IXMLDOMElementPtr();
    if (!m_pCfgRoot) {
        LOG4CPLUS_ERROR(Logger(), "the configuration " << path.toStdString()
                                                       << " is missing or unreadable; every setting takes its default and nothing is saved");
        // A document without a root is dropped as well, because SaveCfg looks at this pointer to
        // decide whether there is something to save.
        m_pCfgDoc = nullptr;
        return false;
    }
    return true;
}

bool CConfigDocument::IsOpen() const
{
    std::lock_guard lock(m_csCfgDoc);
    return static_cast<bool>(m_pCfgRoot);
}

QString CConfigDocument::GetPath() const
{
    std::lock_guard lock(m_csCfgDoc);
    return m_pCfgDoc ? m_pCfgDoc.Location() : QString();
}

// Takes no lock itself; callers must already hold m_csCfgDoc. When a key occurs twice, the first
// one in the document wins.
pugi::xml_node CConfigDocument::FindKey(const QString& key) const
{
    if (!m_pCfgRoot || key.isEmpty())
        return {};
    return FirstChildElement(m_pCfgRoot.Element(), Utf8(key).c_str());
}

bool CConfigDocument::HasKey(const QString& key) const
{
    std::lock_guard lock(m_csCfgDoc);
    return !FindKey(key).empty();
}

QString CConfigDocument::GetStringValue(const QString& key) const
{
    std::lock_guard lock(m_csCfgDoc);
    const pugi::xml_node element = FindKey(key);
    // A missing key and a missing value both read as empty; HasKey tells them apart.
    return element.empty() ? QString() : QString::fromUtf8(element.attribute("value").value());
}

// A missing key gives -1, which a stored -1 also gives. When the key exists without the attribute,
// an empty text goes to strGetLong.
long CConfigDocument::GetLongValue(const QString& key, const QString& attribute) const
{
    std::lock_guard lock(m_csCfgDoc);
    const pugi::xml_node element = FindKey(key);
    if (element.empty())
        return -1;
    return strGetLong(Attribute(element, attribute), 0);
}

// Returns 1 when the attribute was set and 0 when nothing changed. A key that does not exist yet
// is created below the root.
int CConfigDocument::SetStringValue(const QString& key, const QString& attribute, const QString& value)
{
    std::lock_guard lock(m_csCfgDoc);
    if (!m_pCfgRoot)
        return 0;
    // Comes before the key is created, so a refused value does not leave an empty element behind.
    if (!gearbin::IsXmlName(key) || !CanWrite(attribute, value)) {
        LOG4CPLUS_WARN(Logger(), "configuration key " << key.toStdString() << ": attribute " << attribute.toStdString()
                                                      << " cannot hold the value given");
        return 0;
    }
    pugi::xml_node element = FindKey(key);
    if (element.empty())
        element = m_pCfgRoot.Element().append_child(Utf8(key).c_str());
    SetAttribute(element, attribute, value);
    return 1;
}

int CConfigDocument::SetStringValue(const QString& key, const QString& value)
{
    // The lock is left to the overload that does the work, as in the other forwarding methods.
    return SetStringValue(key, QStringLiteral("value"), value);
}

int CConfigDocument::SetLongValue(const QString& key, const QString& attribute, long value)
{
    return SetStringValue(key, attribute, QString::number(static_cast<int>(value)));
}

int CConfigDocument::SetLongValue(const QString& key, long value)
{
    return SetLongValue(key, QStringLiteral("value"), value);
}

// Appends to the lists without clearing them. Each child adds one entry to each list, so lists
// that start out equally long stay aligned by index.
void CConfigDocument::GetChildren(const QString& key,
                                  std::initializer_list<std::pair<const QString*, QStringList*>> outs) const
{
    std::lock_guard lock(m_csCfgDoc);
    const pugi::xml_node element = FindKey(key);
    if (element.empty())
        return;
    for (pugi::xml_node child = FirstChildElement(element); !child.empty(); child = NextSiblingElement(child))
        for (const auto& [attribute, out] : outs)
            out->append(attribute->isEmpty() ? QString() : Attribute(child, *attribute));
}

void CConfigDocument::GetChildStringValue(const QString& key, const QString& attribute1, QStringList& out1,
                                          const QString& attribute2, QStringList& out2) const
{
    GetChildren(key, {{&attribute1, &out1}, {&attribute2, &out2}});
}

void CConfigDocument::GetChildStringValue(const QString& key, const QString& attribute1, QStringList& out1,
                                          const QString& attribute2, QStringList& out2, const QString& attribute3,
                                          QStringList& out3, const QString& attribute4, QStringList& out4) const
{
    GetChildren(key, {{&attribute1, &out1}, {&attribute2, &out2}, {&attribute3, &out3}, {&attribute4, &out4}});
}

// Changes the first child with the given tag and returns 0 if the key or child is missing. Pairs
// with an empty name are ignored.
int CConfigDocument::SetChildAttributes(const QString& key, const QString& childTag, std::initializer_list<Pair> pairs)
{
    std::lock_guard lock(m_csCfgDoc);
    const pugi::xml_node element = FindKey(key);
    if (element.empty() || !gearbin::IsXmlName(childTag))
        return 0;
    pugi::xml_node child = FirstChildElement(element, Utf8(childTag).c_str());
    if (child.empty())
        return 0;
    // All pairs are checked before the first is written, so a bad second value cannot leave the
    // first one half applied.
    for (const Pair& pair : pairs)
        if (!pair.name->isEmpty() && !CanWrite(*pair.name, *pair.value))
            return 0;
    for (const Pair& pair : pairs)
        if (!pair.name->isEmpty())
            SetAttribute(child, *pair.name, *pair.value);
    return 1;
}

int CConfigDocument::SetChildStringValue(const QString& key, const QString& childTag, const QString& attribute1,
                                         const QString& value1, const QString& attribute2, const QString& value2)
{
    return SetChildAttributes(key, childTag, {{&attribute1, &value1}, {&attribute2, &value2}});
}

int CConfigDocument::SetChildStringValue(const QString& key, const QString& childTag, const QString& attribute1,
                                         const QString& value1, const QString& attribute2, const QString& value2,
                                         const QString& attribute3, const QString& value3, const QString& attribute4,
                                         const QString& value4)
{
    return SetChildAttributes(key, childTag,
                              {{&attribute1, &value1}, {&attribute2, &value2}, {&attribute3, &value3}, {&attribute4, &value4}});
}

// Appends a new child even when one with the same tag exists. Unlike SetStringValue, it does not
// create a missing key.
int CConfigDocument::AddChild(const QString& key, const QString& childTag, std::initializer_list<Pair> pairs)
{
    std::lock_guard lock(m_csCfgDoc);
    pugi::xml_node element = FindKey(key);
    if (element.empty() || !gearbin::IsXmlName(childTag))
        return 0;
    for (const Pair& pair : pairs)
        if (!pair.name->isEmpty() && !CanWrite(*pair.name, *pair.value))
            return 0;
    pugi::xml_node child = element.append_child(Utf8(childTag).c_str());
    for (const Pair& pair : pairs)
        if (!pair.name->isEmpty())
            SetAttribute(child, *pair.name, *pair.value);
    return 1;
}

int CConfigDocument::AddChildStringValue(const QString& key, const QString& childTag, const QString& attribute1,
                                         const QString& value1, const QString& attribute2, const QString& value2)
{
    return AddChild(key, childTag, {{&attribute1, &value1}, {&attribute2, &value2}});
}

int CConfigDocument::AddChildStringValue(const QString& key, const QString& childTag, const QString& attribute1,
                                         const QString& value1, const QString& attribute2, const QString& value2,
                                         const QString& attribute3, const QString& value3, const QString& attribute4,
                                         const QString& value4)
{
    return AddChild(key, childTag,
                    {{&attribute1, &value1}, {&attribute2, &value2}, {&attribute3, &value3}, {&attribute4, &value4}});
}

// Removes the first child whose attribute equals the value, whatever its tag. An absent attribute
// reads as empty, so an empty value also matches a child that lacks it.
int CConfigDocument::DelChildStringValue(const QString& key, const QString& /*childTag*/, const QString& attribute,
                                         const QString& value)
{
    std::lock_guard lock(m_csCfgDoc);
    pugi::xml_node element = FindKey(key);
    if (element.empty())
        return 0;
    for (pugi::xml_node child = FirstChildElement(element); !child.empty(); child = NextSiblingElement(child)) {
        const QString current = attribute.isEmpty() ? QString() : Attribute(child, attribute);
        if (current == value) {
            // Out of the tree the way the library takes nodes out: a handle to it stays usable.
            xmlDelNode(IXMLDOMNodePtr(m_pCfgRoot, child));
            // Stops at one removal; the loop must not go on from a child that has left the tree.
            return 1;
        }
    }
    return 0;
}

int CConfigDocument::SaveCfg()
{
    std::lock_guard lock(m_csCfgDoc);
    if (!m_pCfgDoc) {
        LOG4CPLUS_WARN(Logger(), "the configuration was not loaded; nothing is saved");
        return 0;
    }
    // The library's nonzero result counts as success and is reduced to 1. The lock is held during
    // the write, so no edit can slip in halfway.
    return xmlSaveDoc(m_pCfgDoc) != 0 ? 1 : 0;
}
