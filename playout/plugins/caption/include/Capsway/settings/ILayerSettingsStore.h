#pragma once
// What the caption layer settings need of the host frame: the configuration accessors (each key an
// element under the root, its value in the attribute "value", content rows as child elements), the
// save of the whole file and the playout channel's video mode. HostFrameSettingsStore is the real
// one over CDCBaseOutFrame; ConfigDocumentSettingsStore serves a CConfigDocument directly (tests,
// tools). Calls come from the GUI thread; each accessor is atomic on its own, a sequence is not.
#include <QString>
#include <QStringList>

namespace capsway {

class ILayerSettingsStore {
public:
    virtual ~ILayerSettingsStore() = default;

    // Whether the configuration has an element for the key.
    virtual bool HasKey(const QString& key) const = 0;
    // The key's "value" as a number: -1 when the element is missing, 0 when it has no value.
    virtual long GetLongValue(const QString& key) const = 0;
    // The key's "value" as text; empty when missing.
    virtual QString GetStringValue(const QString& key) const = 0;
    // Set the key's "value", appending its element when missing; 0 when it could not be set.
    virtual int SetLongValue(const QString& key, long value) = 0;
    virtual int SetStringValue(const QString& key, const QString& value) = 0;
    // Appends, for every child of the key's element in document order, the child's value of each
    // named attribute to its list (empty text when absent); the lists are not cleared.
    virtual void GetChildStringValue(const QString& key, const QString& attribute1, QStringList& out1,
                                     const QString& attribute2, QStringList& out2, const QString& attribute3,
                                     QStringList& out3) const = 0;
    // Appends a child with the tag and the three attributes to the key's element; 0 when it could not.
    virtual int AddChildStringValue(const QString& key, const QString& childTag, const QString& attribute1,
                                    const QString& value1, const QString& attribute2, const QString& value2,
                                    const QString& attribute3, const QString& value3) = 0;
    // Removes the first child whose attribute equals the value (an empty name and value: the first
    // child); the tag is not looked at. 0 when nothing was removed.
    virtual int DelChildStringValue(const QString& key, const QString& childTag, const QString& attribute,
                                    const QString& value) = 0;
    // Writes the whole configuration to its file; 0 when that failed (the file is then as it was).
    virtual int SaveCfg() = 0;

    // The playout channel's video mode: 0 720 x 480, 1 720 x 576, any other 1920 x 1080.
    virtual int VideoMode() const = 0;
    // The configuration file, for log lines and notices.
    virtual QString CfgPath() const = 0;
};

}  // namespace capsway
