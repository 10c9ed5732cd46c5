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
