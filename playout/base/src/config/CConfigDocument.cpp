#include "Corestead/config/CConfigDocument.h"

#include "Gearbin/Gearbin.h"

#include <log4cplus/logger.h>
#include <log4cplus/loggingmacros.h>

namespace {

log4cplus::Logger Logger()
{
    return log4cplus::Logger::getInstance("playout.base");
}

bool CanWrite(const QString& name, const QString& value)
{
    return gearbin::IsXmlName(name) && gearbin::IsXmlText(value);
}

}  // namespace

CConfigDocument::CConfigDocument() = default;
CConfigDocument::~CConfigDocument() = default;

bool CConfigDocument::Load(const QString& path)
{
    std::lock_guard lock(m_csCfgDoc);
    m_pCfgDoc = xmlLoadFile(path);
    m_pCfgRoot = m_pCfgDoc ? xmlGetDocElement(m_pCfgDoc) : IXMLDOMElementPtr();
    if (!m_pCfgRoot) {
        LOG4CPLUS_ERROR(Logger(), "the configuration " << path.toStdString()
                                                       << " is missing or unreadable; every setting takes its default and nothing is saved");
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

QDomElement CConfigDocument::FindKey(const QString& key) const
{
    if (!m_pCfgRoot || key.isEmpty())
        return QDomElement();
    return m_pCfgRoot.Element().firstChildElement(key);
}

bool CConfigDocument::HasKey(const QString& key) const
{
    std::lock_guard lock(m_csCfgDoc);
    return !FindKey(key).isNull();
}

QString CConfigDocument::GetStringValue(const QString& key) const
{
    std::lock_guard lock(m_csCfgDoc);
    const QDomElement element = FindKey(key);
    return element.isNull() ? QString() : element.attribute(QStringLiteral("value"));
}

long CConfigDocument::GetLongValue(const QString& key, const QString& attribute) const
{
    std::lock_guard lock(m_csCfgDoc);
    const QDomElement element = FindKey(key);
    if (element.isNull())
        return -1;
    return strGetLong(element.attribute(attribute), 0);
}

int CConfigDocument::SetStringValue(const QString& key, const QString& attribute, const QString& value)
{
    std::lock_guard lock(m_csCfgDoc);
    if (!m_pCfgRoot)
        return 0;
    if (!gearbin::IsXmlName(key) || !CanWrite(attribute, value)) {
        LOG4CPLUS_WARN(Logger(), "configuration key " << key.toStdString() << ": attribute " << attribute.toStdString()
                                                      << " cannot hold the value given");
        return 0;
    }
    QDomElement element = FindKey(key);
    if (element.isNull()) {
        element = m_pCfgDoc.Document().createElement(key);
        m_pCfgRoot.Element().appendChild(element);
    }
    element.setAttribute(attribute, value);
    return 1;
}

int CConfigDocument::SetStringValue(const QString& key, const QString& value)
{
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

void CConfigDocument::GetChildren(const QString& key,
                                  std::initializer_list<std::pair<const QString*, QStringList*>> outs) const
{
    std::lock_guard lock(m_csCfgDoc);
    const QDomElement element = FindKey(key);
    if (element.isNull())
        return;
    for (QDomElement child = element.firstChildElement(); !child.isNull(); child = child.nextSiblingElement())
        for (const auto& [attribute, out] : outs)
            out->append(attribute->isEmpty() ? QString() : child.attribute(*attribute));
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

int CConfigDocument::SetChildAttributes(const QString& key, const QString& childTag, std::initializer_list<Pair> pairs)
{
    std::lock_guard lock(m_csCfgDoc);
    const QDomElement element = FindKey(key);
    if (element.isNull() || !gearbin::IsXmlName(childTag))
        return 0;
    QDomElement child = element.firstChildElement(childTag);
    if (child.isNull())
        return 0;
    for (const Pair& pair : pairs)
        if (!pair.name->isEmpty() && !CanWrite(*pair.name, *pair.value))
            return 0;
    for (const Pair& pair : pairs)
        if (!pair.name->isEmpty())
            child.setAttribute(*pair.name, *pair.value);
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

int CConfigDocument::AddChild(const QString& key, const QString& childTag, std::initializer_list<Pair> pairs)
{
    std::lock_guard lock(m_csCfgDoc);
    QDomElement element = FindKey(key);
    if (element.isNull() || !gearbin::IsXmlName(childTag))
        return 0;
    for (const Pair& pair : pairs)
        if (!pair.name->isEmpty() && !CanWrite(*pair.name, *pair.value))
            return 0;
    QDomElement child = m_pCfgDoc.Document().createElement(childTag);
    for (const Pair& pair : pairs)
        if (!pair.name->isEmpty())
            child.setAttribute(*pair.name, *pair.value);
    element.appendChild(child);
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

int CConfigDocument::DelChildStringValue(const QString& key, const QString& /*childTag*/, const QString& attribute,
                                         const QString& value)
{
    std::lock_guard lock(m_csCfgDoc);
    QDomElement element = FindKey(key);
    if (element.isNull())
        return 0;
    for (QDomElement child = element.firstChildElement(); !child.isNull(); child = child.nextSiblingElement()) {
        const QString current = attribute.isEmpty() ? QString() : child.attribute(attribute);
        if (current == value) {
            element.removeChild(child);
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
    return xmlSaveDoc(m_pCfgDoc) != 0 ? 1 : 0;
}
