#pragma once
// The settings seam served by a CConfigDocument and a fixed video mode: tests use it on a
// temporary file, and the host frame's store is the same calls on the frame's document.
#include "Capsway/settings/ILayerSettingsStore.h"

class CConfigDocument;

namespace capsway {

class ConfigDocumentSettingsStore final : public ILayerSettingsStore {
public:
    // The document is not owned and must outlive the store.
    ConfigDocumentSettingsStore(CConfigDocument& document, int videoMode)
        : m_document(document), m_videoMode(videoMode)
    {
    }
    void SetVideoMode(int videoMode) { m_videoMode = videoMode; }

    bool HasKey(const QString& key) const override;
    long GetLongValue(const QString& key) const override;
    QString GetStringValue(const QString& key) const override;
    int SetLongValue(const QString& key, long value) override;
    int SetStringValue(const QString& key, const QString& value) override;
    void GetChildStringValue(const QString& key, const QString& attribute1, QStringList& out1,
                             const QString& attribute2, QStringList& out2, const QString& attribute3,
                             QStringList& out3) const override;
    int AddChildStringValue(const QString& key, const QString& childTag, const QString& attribute1,
                            const QString& value1, const QString& attribute2, const QString& value2,
                            const QString& attribute3, const QString& value3) override;
    int DelChildStringValue(const QString& key, const QString& childTag, const QString& attribute,
                            const QString& value) override;
    int SaveCfg() override;
    int VideoMode() const override { return m_videoMode; }
    QString CfgPath() const override;

private:
    CConfigDocument& m_document;
    int m_videoMode;
};

}  // namespace capsway
