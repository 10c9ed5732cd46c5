#pragma once
// The three forms of a media path, and a few shared helpers.
//
//   logical path  "MediaMain\news\a.mxf"   kept in playlists and sent between machines
//   display path  "<text 10300>\news\a.mxf" shown to the operator
//   real path     "/srv/media/news/a.mxf"   the file on this machine
//
// Logical roots: "MediaMain" (the media folder), "CGMain" (the caption folder), "Capture" and
// "Switcher" (live sources: no file), "MediaExt1" to "MediaExt5" (the extra media folders, counted
// only up to the number configured). A path splits at its first backslash into the root and the rest,
// which keeps its backslash; names compare exactly. An unknown root converts to an empty text.
//
// Logical paths arrive from playlist files and from the network, so the real path is made by one
// resolver: backslashes become "/", and a path with a ".." component gives an empty text (logged),
// never a file outside its root folder.
//
// Threads: any thread. Folders and names are read from the host frame under its m_csConfig.
#include <QString>

class CDCBaseOutFrame;
class QWidget;

class CCommonFunctions {
public:
    // Unset: assign one made with the frame before use.
    CCommonFunctions() = default;
    explicit CCommonFunctions(CDCBaseOutFrame* frame) : m_pFrame(frame) {}

    // Does nothing; 1.
    int Initial() { return 1; }

    // Interface texts 17012 to 17017 for play modes 0 to 5; empty for any other mode.
    QString GetPlayModeFromInt2Cstring(int mode) const;
    // The play mode whose name equals `name`, or -1.
    int GetPlayModeFromCstring2int(const QString& name) const;

    // Empty for a path shorter than two characters; otherwise the part after the first backslash,
    // or the whole path when it has none.
    static QString GetFileNameFromPath(const QString& path);

    QString GetLogicalPathFromPathName(const QString& displayPath) const;
    QString GetPathNameFromLogicalPath(const QString& logicalPath) const;
    // The real path: the root's folder followed by the rest as a native path; "Capture" and "Switcher"
    // give the rest alone. Empty for an empty path, an unknown or unconfigured root, or ".." anywhere.
    QString GetPathFromLogicalPath(const QString& logicalPath) const;

    // Opens the page in the desktop's web browser; FALSE when the file does not exist or the desktop
    // refuses. No command line is built from the name.
    int BrowseHtmlFile(const QString& file) const;
    // Asks the operator for a folder (title, owner may be null). TRUE with the chosen folder ending in
    // "/" (the root "/" stays as it is); FALSE with `folder` empty on cancel.
    int BrowseForFolder(QWidget* owner, const QString& title, QString& folder) const;
    // The folder as BrowseForFolder hands it back.
    static QString FolderWithSeparator(const QString& folder);

private:
    CDCBaseOutFrame* m_pFrame = nullptr;
};
