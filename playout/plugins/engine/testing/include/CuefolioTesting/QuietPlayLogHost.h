#pragma once
// The as-run log's host for engine tests: day files under the given root, English, texts and play
// modes by their numbers, nothing logged or browsed. Tests read the day files back themselves.
#include "Corestead/playlog/IPlayLogHost.h"

#include <QString>

namespace engine_test {

class QuietPlayLogHost final : public IPlayLogHost {
public:
    explicit QuietPlayLogHost(QString root) : m_root(std::move(root)) {}
    QString GetRootFolder() const override { return m_root; }
    int GetLanguage() const override { return 2; }
    QString LoadText(unsigned int id) const override { return QString::number(id); }
    QString GetPlayModeName(int mode) const override { return QString::number(mode); }
    void LogInfo(const QString&, const QString&) override {}
    void LogError(const QString&, const QString&) override {}
    void BrowseHtmlFile(const QString&) override {}

private:
    QString m_root;
};

}  // namespace engine_test
