#pragma once
// A station for the copy engine's tests: a host frame with a playlist store and media, caption and
// list folders in a temporary folder, and the local-folder stand-in for the playout servers whose
// shares are folders named like the station's.
#include "Corestead/frame/CDCBaseOutFrame.h"
#include "Corestead/playlist/CCuefolioStorageObject.h"

#include "Dupliq/copy/ILogicalCopy.h"

#include "AirvaneTest/TempDir.h"

#include <QStringList>

#include <filesystem>
#include <mutex>
#include <string>

namespace copy_test {

// A host frame that keeps its warning and information lines.
class RecordingHost : public CDCBaseOutFrame {
public:
    using CDCBaseOutFrame::CDCBaseOutFrame;
    int LogWriteWarningW(std::uint32_t, const QString& tag, const QString& text) override
    {
        std::lock_guard lock(m_linesLock);
        m_lines << tag + QLatin1Char('|') + text;
        return 0;
    }
    int LogWriteInfoW(std::uint32_t, const QString& tag, const QString& text) override
    {
        std::lock_guard lock(m_linesLock);
        m_lines << tag + QLatin1Char('|') + text;
        return 0;
    }
    bool WriteLog(const QString& text, enumLogLevel) override
    {
        std::lock_guard lock(m_linesLock);
        m_lines << text;
        return true;
    }
    QStringList Lines()
    {
        std::lock_guard lock(m_linesLock);
        return m_lines;
    }

private:
    std::mutex m_linesLock;
    QStringList m_lines;
};

class Station {
public:
    Station();
    std::filesystem::path Media() const { return m_dir / "station" / "media"; }
    std::filesystem::path Captions() const { return m_dir / "station" / "captions"; }
    std::filesystem::path Lists() const { return m_dir / "station" / "lists"; }
    // The server side of a host: <dir>/<name>/{media,captions,lists}.
    std::filesystem::path Server(const std::string& name) const { return m_dir / name; }
    // Writes a local file of `size` pattern bytes (below the media folder when relative) with the
    // given modification time.
    std::filesystem::path WriteMedia(const std::string& relative, std::size_t size, std::int64_t mtime = 1700000000,
                                     char seed = 'a');
    void AddItem(const QString& media, const QString& caption = {});
    RecordingHost& Host() { return *m_host; }
    const std::filesystem::path& Dir() const { return m_dir.Path(); }

private:
    airvane_test::TempDir m_dir;
    std::unique_ptr<RecordingHost> m_host;
    int m_nextIndex = 0;
};

std::string Bytes(std::size_t size, char seed);
void SetMTime(const std::filesystem::path& path, std::int64_t seconds);
std::int64_t MTime(const std::filesystem::path& path);
// Waits (bounded) until the engine has a result; 0 when none came.
int WaitForResult(ILogicalCopy& engine);

}  // namespace copy_test
