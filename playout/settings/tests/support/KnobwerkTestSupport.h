#pragma once
// Fixtures of the settings library's tests: a run folder with its own configuration and language
// tables, a host frame that records its message boxes, a plug-in that records what it receives, and
// card lists for the recording card library.
#include "Corestead/frame/CDCBaseInFrame.h"
#include "Corestead/frame/CDCBaseOutFrame.h"

#include "AirvaneTest/TempDir.h"
#include "CoresteadTest/RecordingCardLibrary.h"

#include <QString>

#include <memory>
#include <string>
#include <vector>

namespace knobwerk_test {

// A run folder: "Airvane.cfg" from the keys given, the three language tables of the source tree.
class RunFolder {
public:
    RunFolder();
    void WriteConfig(const std::string& keys);
    std::string ReadConfig() const;
    QString Folder() const;
    std::filesystem::path Path() const { return m_dir.Path(); }
    std::filesystem::path ConfigPath() const { return m_dir / "Airvane.cfg"; }

private:
    airvane_test::TempDir m_dir;
};

struct MessageBoxCall {
    QString caption;
    QString text;
    unsigned int type = 0;
};

// A host frame over the recording card library whose message boxes are recorded, not shown.
class RecordingFrame : public CDCBaseOutFrame {
public:
    RecordingFrame(const QString& folder, std::shared_ptr<playout::fakes::RecordingCardLibrary> card);
    long OnMessageBox(const QString& caption, const QString& text, unsigned int type) override;
    std::vector<MessageBoxCall> m_messageBoxes;
};

struct DocProcCall {
    int id;
    long wParam;
    long lParam;
    bool operator==(const DocProcCall&) const = default;
};

// A plug-in registered under a system name that records every message.
class RecordingPlugIn : public CDCBaseInFrame {
public:
    explicit RecordingPlugIn(const QString& sysName);
    int _DocProc(int id, long wParam, long lParam) override;
    std::vector<DocProcCall> m_calls;
};

// Card lists for the recording card library.
struct ChannelSpec {
    int sequence;
    int similar;
    int type;       // 0 video, 1 audio
    int direction;  // 0 input, 1 output
};
struct CardSpec {
    std::uint32_t type;
    std::uint32_t subtype;
    int sequence;
    std::vector<ChannelSpec> channels;
};
VXTOTEL_PROPERTY MakeCardList(const std::vector<CardSpec>& cards);

// Texts of the language table the run folder's configuration selects (English unless said).
QString EnglishText(unsigned int id);

}  // namespace knobwerk_test
