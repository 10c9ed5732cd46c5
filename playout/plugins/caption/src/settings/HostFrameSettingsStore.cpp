/*
 * Serves caption settings through the host's output frame, so that the caption code works on the
 * configuration the host holds. Calls go to m_frame, or to the document inside it, and results
 * come back unchanged. It also supplies the frame's video mode, on which the conversion between
 * stored and shown positions depends.
 */
#include "Capsway/settings/HostFrameSettingsStore.h"

#include "Corestead/frame/CDCBaseOutFrame.h"

namespace capsway {

namespace {
const QString kValue = QStringLiteral("value");
}

// Asks the frame's document directly, while the value calls go through the frame. Both have to
// describe the same configuration, because ReadField uses HasKey to decide whether a number from
// GetLongValue may be taken.
bool HostFrameSettingsStore::HasKey(const QString& key) const { return m_frame.m_cfgDocument.HasKey(key); }

long HostFrameSettingsStore::GetLongValue(const QString& key) const { return m_frame.GetLongValue(key, kValue); }

QString HostFrameSettingsStore::GetStringValue(const QString& key) const { return m_frame.GetStringValue(key); }

int HostFrameSettingsStore::SetLongValue(const QString& key, long value) { return m_frame.SetLongValue(key, value); }

int HostFrameSettingsStore::SetStringValue(const QString& key, const QString& value)
{
    return m_frame.SetStringValue(key, value);
}

void HostFrameSettingsStore::GetChildStringValue(const QString& key, const QString& attribute1, QStringList& out1,
                                                 const QString& attribute2, QStringList& out2,
                                                 const QString& attribute3, QStringList& out3) const
{
    // Takes the fourth list that the frame's call requires; its content is discarded on return.
    QStringList unused;
    m_frame.GetChildStringValue(key, attribute1, out1, attribute2, out2, attribute3, out3, QString(), unused);
}

int HostFrameSettingsStore::AddChildStringValue(const QString& key, const QString& childTag,
                                                const QString& attribute1, const QString& value1,
                                                const QString& attribute2, const QString& value2,
                                                const QString& attribute3, const QString& value3)
{
    // As in the reading call, the fourth attribute's name and value are passed empty.
    return m_frame.AddChildStringValue(key, childTag, attribute1, value1, attribute2, value2, attribute3, value3,
                                       QString(), QString());
}

int HostFrameSettingsStore::DelChildStringValue(const QString& key, const QString& childTag, const QString& attribute,
                                                const QString& value)
{
    return m_frame.DelChildStringValue(key, childTag, attribute, value);
}

int HostFrameSettingsStore::SaveCfg() { return m_frame.SaveCfg(); }

// Read from the frame on each call rather than remembered, so a changed mode applies from the next
// conversion on. LayerSettingsIo scales for modes 0 and 1 and stores values unchanged in the
// others.
int HostFrameSettingsStore::VideoMode() const { return m_frame.m_nVideoMode; }

QString HostFrameSettingsStore::CfgPath() const { return m_frame.m_cfgDocument.GetPath(); }

}  // namespace capsway
