/*
 * Builds the temporary run folder for editor tests and starts a main frame on it without an event
 * loop. Panels have to be copied in before a GlyphosTestHost is made, as its constructor loads
 * them from the folder at once. The frame's callbacks write to and read from the host's own
 * fields, which ties the frame's life to theirs.
 */
#include "GlyphosTesting/GlyphosRunFolder.h"

#include "Glyphos/PanelRegistry.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace glyphos_testing {

GlyphosRunFolder::GlyphosRunFolder()
{
    QDir root(m_dir.path());
    root.mkpath(QStringLiteral("plugin"));
    root.mkpath(QStringLiteral("UI"));
    QFile::copy(QStringLiteral(AIRVANE_SOURCE_DIR "/data/Glyphos/RuDiz.cfg"), m_dir.filePath(QStringLiteral("RuDiz.cfg")));
    // QFile::copy carries the source's permissions over, so a read-only source would give a
    // settings file the editor could not write.
    QFile(m_dir.filePath(QStringLiteral("RuDiz.cfg"))).setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

bool GlyphosRunFolder::AddPanel(const QString& fileName, const QString& library)
{
    // Only the last suffix is cut: "Branchly.dll" becomes plugin/Branchly.so.
    const QString target = m_dir.filePath(QStringLiteral("plugin/") + QFileInfo(fileName).completeBaseName() +
                                          QStringLiteral(".so"));
    // QFile::copy refuses to overwrite, so an earlier panel of that name has to go first.
    QFile::remove(target);
    return QFile::copy(library, target);
}

bool GlyphosRunFolder::AddRecordingPanels(const QStringList& fileNames)
{
    bool ok = true;
    // AddPanel stands before `&& ok`, so the remaining names are still copied after one has
    // failed.
    for (const QString& name : fileNames)
        ok = AddPanel(name, RecordingPanelLibrary()) && ok;
    return ok;
}

QString GlyphosRunFolder::TestPanelLibrary(const QString& target)
{
    return QStringLiteral(GLYPHOS_TEST_PANEL_DIR "/") + target + QStringLiteral(".so");
}

QString GlyphosRunFolder::RecordingPanelLibrary()
{
    return QStringLiteral(GLYPHOS_RECORDING_PANEL);
}

QStringList GlyphosRunFolder::AllPanels()
{
    QStringList names;
    for (const glyphos::PanelLibrary& library : glyphos::PanelLoadTable())
        names.append(QString::fromLatin1(library.fileName));
    return names;
}

bool GlyphosRunFolder::WriteFile(const QString& relative, const QByteArray& bytes)
{
    const QString path = m_dir.filePath(relative);
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

}  // namespace glyphos_testing

namespace glyphos_testing {

// The pointers are kept in the callbacks and read at each call. They must outlive the frame, and a
// test can change the answer between two boxes. Null pointers give answer 1 and an empty folder.
glyphos::MainFrameOptions TestFrameOptions(const QString& programFolder, std::vector<ShownBox>* boxes,
                                           const long* answer, const QString* picked)
{
    glyphos::MainFrameOptions options;
    options.programFolder = programFolder;
    options.showBox = [boxes, answer](const QString& caption, const QString& text, unsigned int type) -> long {
        if (boxes != nullptr)
            boxes->push_back({caption, text, type});
        return answer != nullptr ? *answer : 1;
    };
    options.pickFolder = [picked](QWidget*, const QString&, const QString&) {
        return picked != nullptr ? *picked : QString();
    };
    options.restoreWindowState = false;
    return options;
}

GlyphosTestHost::GlyphosTestHost(const GlyphosRunFolder& folder)
{
    registry.LoadPanels(folder.Path());
    frame = std::make_unique<glyphos::CMainFrame>(registry,
                                                  TestFrameOptions(folder.Path(), &boxes, &boxAnswer, &pickedFolder));
    // When OnCreate fails the frame is kept and only `created` tells, so tests should check it
    // first.
    created = frame->OnCreate() == 0;
}

GlyphosTestHost::~GlyphosTestHost()
{
    // Members are destroyed in reverse order, so `boxes`, `boxAnswer` and `pickedFolder` would go
    // before the frame whose callbacks point at them. The reset ends the frame while they still
    // exist.
    frame.reset();
}

}  // namespace glyphos_testing
