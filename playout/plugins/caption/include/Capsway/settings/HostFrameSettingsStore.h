#pragma once
// The settings seam over the playout host frame: its configuration accessors, SaveCfg, its
// document's HasKey and its m_nVideoMode (read at each conversion, as the frame holds it).
#include "Capsway/settings/ILayerSettingsStore.h"

class CDCBaseOutFrame;

namespace capsway {

class HostFrameSettingsStore final : public ILayerSettingsStore {
public:
    // The frame is not owned and must outlive the store. GUI thread.
    explicit HostFrameSettingsStore(CDCBaseOutFrame& frame) : m_frame(frame) {}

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
    int VideoMode() const override;
    QString CfgPath() const override;

private:
    CDCBaseOutFrame& m_frame;
};

}  // namespace capsway
