#pragma once
// The host frame seen as the play logger's host.
#include "Corestead/playlog/IPlayLogHost.h"

class CDCBaseOutFrame;

namespace playout {

// Reads the frame's root folder and language under its configuration lock, its texts through
// LoadStringW, logs through its LogWrite operations, and shows pages on the frame's own thread (a
// queued call, so the logger's thread never waits for the user interface; dropped when the frame is
// gone).
class PlayLogFrameHost final : public IPlayLogHost {
public:
    explicit PlayLogFrameHost(CDCBaseOutFrame* frame) : m_pFrame(frame) {}

    QString GetRootFolder() const override;
    int GetLanguage() const override;
    QString LoadText(unsigned int id) const override;
    QString GetPlayModeName(int mode) const override;
    void LogInfo(const QString& tag, const QString& text) override;
    void LogError(const QString& tag, const QString& text) override;
    void BrowseHtmlFile(const QString& path) override;

private:
    CDCBaseOutFrame* m_pFrame;
};

}  // namespace playout
