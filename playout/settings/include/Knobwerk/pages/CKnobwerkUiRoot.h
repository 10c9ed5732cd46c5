#pragma once
// The folders page's model: the root folder ("RootDirectory"), the list and caption folders that
// follow from it ("<root>/Cuefolio", "<root>/CG"; not stored), the media folder
// ("MediaFileDirectory") and the extra media folders ("MediaDirectoryEx" children "dir" with "name"
// and "dir"; one "name$folder" text per row). The program reads them at start, so a saved change
// raises the restart notice and tells the file browser. Relative folders resolve against the
// program folder.
//
// Threads: the GUI thread of the settings dialog.
#include "Knobwerk/binding/CKnobwerkUI.h"

#include <QStringList>

class BasicGrid;
class QLineEdit;

class CKnobwerkUiRoot : public CKnobwerkUI {
public:
    using CKnobwerkUI::CKnobwerkUI;

    // The defaults of the demo configuration.
    static constexpr const char* kDefaultRoot = "Playout";
    static constexpr const char* kDefaultMedia = "Playout/Media";

    void Init(QLineEdit* root, QLineEdit* list, QLineEdit* caption, QLineEdit* media, BasicGrid* grid);

    bool ShowValue(QWidget* control, const SettingValues& values, int showFlag) override;
    bool RestoreDefault() override { return RestoreAll(); }
    bool Apply() override { return ApplyAll(); }
    bool OnOK() override { return OkAll(); }
    bool OnCancel() override { return CancelAll(); }

    // "<root>/<name>" ("/<name>" under the root "/"); "" for an empty root.
    static QString ChildFolder(const QString& root, const QString& name);
    // The folder as the file system sees it: relative ones under the program folder.
    QString Resolve(const QString& folder) const;

    CKnobwerkData m_rootFolder;
    CKnobwerkData m_listFolder;
    CKnobwerkData m_captionFolder;
    CKnobwerkData m_mediaFolder;
    CKnobwerkData m_extraFolders;

private:
    bool SaveRoot(SettingValues& values);
    bool SaveExisting(SettingValues& values);
    bool SaveMedia(SettingValues& values);
    bool SaveExtra(SettingValues& values);
    void Saved();

    QString m_strLoadedRoot;
    QStringList m_loadedNames;  // the rows' names in the file, which the saver replaces
};
