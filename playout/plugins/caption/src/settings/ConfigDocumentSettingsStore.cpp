/*
 * Serves caption settings straight from a configuration document: calls are passed on to
 * m_document and its results come back unchanged. Nothing is cached or checked here, so result
 * codes and the value of a missing key are the document's own. Callers make their changes first
 * and then call SaveCfg, as LayerWriter does.
 */
#include "Capsway/settings/ConfigDocumentSettingsStore.h"

#include "Corestead/config/CConfigDocument.h"

namespace capsway {

namespace {
// Attribute that numbers are read from. GetStringValue passes no attribute name and leaves that
// choice to the document.
const QString kValue = QStringLiteral("value");
}

bool ConfigDocumentSettingsStore::HasKey(const QString& key) const { return m_document.HasKey(key); }

long ConfigDocumentSettingsStore::GetLongValue(const QString& key) const
{
    return m_document.GetLongValue(key, kValue);
}

QString ConfigDocumentSettingsStore::GetStringValue(const QString& key) const
{
    return m_document.GetStringValue(key);
}

int ConfigDocumentSettingsStore::SetLongValue(const QString& key, long value)
{
    return m_document.SetLongValue(key, value);
}

int ConfigDocumentSettingsStore::SetStringValue(const QString& key, const QString& value)
{
    return m_document.SetStringValue(key, value);
}

void ConfigDocumentSettingsStore::GetChildStringValue(const QString& key, const QString& attribute1, QStringList& out1,
                                                      const QString& attribute2, QStringList& out2,
                                                      const QString& attribute3, QStringList& out3) const
{
    // The document's call takes a fourth attribute and list that this interface does not offer. An
    // empty name and a throwaway list fill those places, and what lands in the list is dropped on
    // return.
    QStringList unused;
    m_document.GetChildStringValue(key, attribute1, out1, attribute2, out2, attribute3, out3, QString(), unused);
}

int ConfigDocumentSettingsStore::AddChildStringValue(const QString& key, const QString& childTag,
                                                     const QString& attribute1, const QString& value1,
                                                     const QString& attribute2, const QString& value2,
                                                     const QString& attribute3, const QString& value3)
{
    // The two trailing empty strings stand for a fourth attribute's name and value, since callers
    // here pass three pairs.
    return m_document.AddChildStringValue(key, childTag, attribute1, value1, attribute2, value2, attribute3, value3,
                                          QString(), QString());
}

int ConfigDocumentSettingsStore::DelChildStringValue(const QString& key, const QString& childTag,
                                                     const QString& attribute, const QString& value)
{
    return m_document.DelChildStringValue(key, childTag, attribute, value);
}

int ConfigDocumentSettingsStore::SaveCfg() { return m_document.SaveCfg(); }

QString ConfigDocumentSettingsStore::CfgPath() const { return m_document.GetPath(); }

}  // namespace capsway
