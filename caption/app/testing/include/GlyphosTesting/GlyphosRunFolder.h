#pragma once
// Test support: a temporary run folder of the caption editor (plugin/, Log/, UI/, RuDiz.cfg) with
// panel libraries copied in under the panels' names, for running the editor in-process:
//
//   glyphos_testing::GlyphosRunFolder folder;
//   folder.AddRecordingPanels({"Branchly.dll", "Propwell.dll"});
//   folder.AddPanel("Drawdeck.dll", "<path of the real Drawdeck.so>");
//   glyphos::RunGlyphos(argc, argv, {folder.Path(), [](glyphos::CMainFrame& frame) { ...; frame.close(); }});
//
// Each copy is a file of its own, so each is loaded as a library of its own (with its own statics).
// The recording panels write to panekit_testing::PanelJournal.
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

namespace glyphos_testing {

class GlyphosRunFolder {
public:
    // With the shipped default RuDiz.cfg.
    GlyphosRunFolder();

    QString Path() const { return m_dir.path(); }
    QString FilePath(const QString& relative) const { return m_dir.filePath(relative); }

    // Copies `library` into plugin/ as "<Name>.so" for the panel file name "<Name>.dll"; false when
    // the copy fails.
    bool AddPanel(const QString& fileName, const QString& library);
    // The recording panel under each of these names.
    bool AddRecordingPanels(const QStringList& fileNames);
    // One of the test panel libraries by target name ("PanekitPanelNoFactory").
    static QString TestPanelLibrary(const QString& target);
    // The recording panel library.
    static QString RecordingPanelLibrary();
    // The six panel file names, in load order.
    static QStringList AllPanels();

    // Writes a file of the run folder (made with its folders); false on failure.
    bool WriteFile(const QString& relative, const QByteArray& bytes);

private:
    QTemporaryDir m_dir;
};

}  // namespace glyphos_testing

#include "Glyphos/CMainFrame.h"
#include "Glyphos/PanelRegistry.h"

#include <memory>
#include <vector>

namespace glyphos_testing {

// A message box the frame asked for.
struct ShownBox {
    QString caption;
    QString text;
    unsigned int type = 0;
};

// The editor's host in-process without its event loop: the panels of a run folder loaded and created
// on a main frame (not shown). Message boxes are recorded and answered with `boxAnswer`; the folder
// dialog answers `pickedFolder`; the window state of earlier runs is not restored.
class GlyphosTestHost {
public:
    explicit GlyphosTestHost(const GlyphosRunFolder& folder);
    ~GlyphosTestHost();
    GlyphosTestHost(const GlyphosTestHost&) = delete;
    GlyphosTestHost& operator=(const GlyphosTestHost&) = delete;

    glyphos::PanelRegistry registry;
    std::unique_ptr<glyphos::CMainFrame> frame;  // goes before the registry
    bool created = false;
    std::vector<ShownBox> boxes;
    long boxAnswer = 1;
    QString pickedFolder;
};

// Frame options for a test: boxes recorded into `boxes` and answered with `*answer`, the folder
// dialog answering `*picked`, no window state restored.
glyphos::MainFrameOptions TestFrameOptions(const QString& programFolder, std::vector<ShownBox>* boxes,
                                           const long* answer, const QString* picked);

}  // namespace glyphos_testing
