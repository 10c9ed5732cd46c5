/*
 * Edits the folders the program works with: a root folder, the list and caption folders below it,
 * a media folder, and a grid of extra named folders. Init gives each setting its default, loader
 * and saver. The list and caption folders are derived from m_strLoadedRoot and have no key of
 * their own, so the root's loader has to run before theirs. The savers test that a folder exists,
 * store it where it has a key, and end in Saved, which marks a restart and announces the change.
 */
#include "Knobwerk/pages/CKnobwerkUiRoot.h"

#include "Knobwerk/binding/CKnobwerkCfg.h"
#include "Knobwerk/binding/GridRowValues.h"
#include "Knobwerk/binding/KnobwerkNotify.h"
#include "Knobwerk/helpers/PageHelpers.h"
#include "Knobwerk/pages/BasicGrid.h"
#include "binding/KnobwerkLog.h"

#include "Corestead/frame/CDCBaseOutFrame.h"

#include <QFileInfo>
#include <QLineEdit>

using playout::SettingValue;
using playout::knobwerk::Logger;
using playout::knobwerk::Utf8;

namespace {
// Parent key of the extra folders; each child holds a "name" and a "dir" string.
const QString kMediaDirectoryEx = QStringLiteral("MediaDirectoryEx");
}

// An empty root gives an empty result, not a bare child name that would read as a relative path.
// With name "CG", both "D:/a" and "D:/a/" give "D:/a/CG".
QString CKnobwerkUiRoot::ChildFolder(const QString& root, const QString& name)
{
    if (root.isEmpty())
        return {};
    return root.endsWith(u'/') ? root + name : root + u'/' + name;
}

// Used for the existence tests; what gets stored is the folder before resolving. Without a frame
// the path is tested as it stands.
QString CKnobwerkUiRoot::Resolve(const QString& folder) const
{
    return m_pFrame != nullptr ? m_pFrame->ResolveFolder(folder) : folder;
}

void CKnobwerkUiRoot::Init(QLineEdit* root, QLineEdit* list, QLineEdit* caption, QLineEdit* media, BasicGrid* grid)
{
    // The loaders below capture this helper by value because they are called after Init has
    // returned.
    auto text = [](const QString& t) { return SettingValues{SettingValue::Text(t)}; };
    const QString defaultRoot = QString::fromLatin1(kDefaultRoot);
    m_rootFolder.Init(
        this, root, text(defaultRoot),
        [this, text](SettingValues& out) {
            // Kept as read; the list and caption loaders normalize it before they append their own
            // folder name.
            m_strLoadedRoot = g_KnobwerkCfg.GetStringValue(QStringLiteral("RootDirectory"));
            out = text(m_strLoadedRoot);
            return true;
        },
        [this](SettingValues& v) { return SaveRoot(v); }, {}, 0);
    m_listFolder.Init(
        this, list, text(ChildFolder(defaultRoot, QStringLiteral("Cuefolio"))),
        [this, text](SettingValues& out) {
            out = text(ChildFolder(NormalizeFolderPath(m_strLoadedRoot), QStringLiteral("Cuefolio")));
            return true;
        },
        [this](SettingValues& v) { return SaveExisting(v); }, {}, 0);
    m_captionFolder.Init(
        this, caption, text(ChildFolder(defaultRoot, QStringLiteral("CG"))),
        [this, text](SettingValues& out) {
            out = text(ChildFolder(NormalizeFolderPath(m_strLoadedRoot), QStringLiteral("CG")));
            return true;
        },
        [this](SettingValues& v) { return SaveExisting(v); }, {}, 0);
    m_mediaFolder.Init(
        this, media, text(QString::fromLatin1(kDefaultMedia)),
        [text](SettingValues& out) {
            out = text(g_KnobwerkCfg.GetStringValue(QStringLiteral("MediaFileDirectory")));
            return true;
        },
        [this](SettingValues& v) { return SaveMedia(v); }, {}, 0);
    m_extraFolders.Init(
        this, grid, {},
        [this](SettingValues& out) {
            // SaveExtra deletes the old rows by these names, so they must match what the
            // configuration held at the last load or save.
            m_loadedNames.clear();
            QStringList folders;
            g_KnobwerkCfg.GetChildStringValue(kMediaDirectoryEx, QStringLiteral("name"), m_loadedNames,
                                              QStringLiteral("dir"), folders);
            // Names and folders are paired by position, up to the shorter of the two lists. Name
            // "A" with folder "D:/x" becomes the row "A$D:/x".
            for (qsizetype i = 0; i < m_loadedNames.size() && i < folders.size(); ++i)
                out.push_back(SettingValue::Text(m_loadedNames[i] + u'$' + folders[i]));
            return true;
        },
        [this](SettingValues& v) { return SaveExtra(v); }, {}, 0);
}

// The grid is rebuilt from the values, and a value that does not parse as a folder row is left
// out. Other controls, and a null one, go to the base class.
bool CKnobwerkUiRoot::ShowValue(QWidget* control, const SettingValues& values, int showFlag)
{
    if (auto* grid = qobject_cast<BasicGrid*>(control)) {
        grid->RemoveAllRows();
        for (const SettingValue& value : values) {
            if (const auto row = playout::ParseFolderRowValue(value))
                grid->AddFolderRow(row->name, row->folder);
        }
        return true;
    }
    return CKnobwerkUI::ShowValue(control, values, showFlag);
}

// Comes last in each saver, so a rejected folder neither asks for a restart nor announces a
// change.
void CKnobwerkUiRoot::Saved()
{
    g_bNeedRestart = true;
    PostNotify(KNOBWERK_NOTIFY_FOLDERS_CHANGED, 0);
}

bool CKnobwerkUiRoot::SaveRoot(SettingValues& values)
{
    const QString folder = values.empty() ? QString() : NormalizeFolderPath(values.front().ToText());
    // isDir() is false for a missing path and for a plain file, so both are refused, as is an
    // empty root.
    if (folder.isEmpty() || !QFileInfo(Resolve(folder)).isDir()) {
        LOG4CPLUS_WARN(Logger(), "settings: root folder \"" << Utf8(folder) << "\" does not exist; not saved");
        return false;
    }
    g_KnobwerkCfg.SetStringValue(QStringLiteral("RootDirectory"), folder);
    Saved();
    return true;
}

bool CKnobwerkUiRoot::SaveExisting(SettingValues& values)
{
    // The list and caption folders follow the root: only their existence is tested.
    const QString folder = values.empty() ? QString() : NormalizeFolderPath(values.front().ToText());
    // An empty folder passes, which is what an empty root yields. No key is written for these two.
    if (!folder.isEmpty() && !QFileInfo(Resolve(folder)).isDir())
        return false;
    Saved();
    return true;
}

bool CKnobwerkUiRoot::SaveMedia(SettingValues& values)
{
    const QString folder = values.empty() ? QString() : NormalizeFolderPath(values.front().ToText());
    // An empty field keeps the stored media folder and still counts as saved.
    if (!folder.isEmpty()) {
        if (!QFileInfo(Resolve(folder)).isDir()) {
            LOG4CPLUS_WARN(Logger(), "settings: media folder \"" << Utf8(folder) << "\" does not exist; not saved");
            return false;
        }
        g_KnobwerkCfg.SetStringValue(QStringLiteral("MediaFileDirectory"), folder);
    }
    Saved();
    return true;
}

bool CKnobwerkUiRoot::SaveExtra(SettingValues& values)
{
    // The rows are replaced as one step: nobody reads the configuration between removal and addition.
    auto lock = g_KnobwerkCfg.LockDocument();
    // The parent key has to exist before children are added under it.
    if (!g_KnobwerkCfg.HasKey(kMediaDirectoryEx))
        g_KnobwerkCfg.SetStringValue(kMediaDirectoryEx, QString());
    // Removes the rows known from the last load or save, whether or not the operator kept them;
    // the kept ones are added again below.
    for (const QString& name : m_loadedNames)
        g_KnobwerkCfg.DelChildStringValue(kMediaDirectoryEx, QString(), QStringLiteral("name"), name);
    QStringList names;
    for (const SettingValue& value : values) {
        const auto row = playout::ParseFolderRowValue(value);
        // A row that does not parse is dropped: it is not stored and its name is not remembered.
        if (!row)
            continue;
        g_KnobwerkCfg.AddChildStringValue(kMediaDirectoryEx, QStringLiteral("dir"), QStringLiteral("name"), row->name,
                                          QStringLiteral("dir"), NormalizeFolderPath(row->folder));
        names << row->name;
    }
    // These are the names stored now. An Apply followed by OK deletes exactly the rows the Apply
    // added, so none appears twice.
    m_loadedNames = names;
    Saved();
    return true;
}
