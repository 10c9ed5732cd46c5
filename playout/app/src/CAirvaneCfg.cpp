/*
 * Reads whole-number attributes from Airvane.cfg, which is opened once at construction and then
 * searched under a lock.
 */
#include "Airvane/CAirvaneCfg.h"

#include "Gearbin/Gearbin.h"

#include <QDir>

struct CAirvaneCfg::Document {
    IXMLDOMDocumentPtr document;
    IXMLDOMElementPtr root;
};

CAirvaneCfg::CAirvaneCfg(const QString& programFolder) : m_doc(std::make_unique<Document>())
{
    m_doc->root = xmlGetDocElement(QDir(programFolder).filePath(QStringLiteral("Airvane.cfg")), m_doc->document);
}

CAirvaneCfg::~CAirvaneCfg() = default;

long CAirvaneCfg::GetLongValue(const QString& key, const QString& attribute)
{
    std::lock_guard lock(m_lock);
    // No root or no such key gives -1; the attribute lookup gets 0 as its default.
    if (!m_doc->root)
        return -1;
    const IXMLDOMElementPtr element = xmlFindElement(m_doc->root, key);
    if (!element)
        return -1;
    return xmlGetAttLong(element, attribute, 0);
}
