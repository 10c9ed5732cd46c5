#pragma once
// One INI file ("LockScreen.ini", "BreakPoint.ini", the switcher command tables) read and written the
// way the playout product has always used them:
// - section and key names are compared without regard to case; blanks around names and values are
//   ignored, and a value in matching quotes loses them;
// - a missing file or key reads as an empty value; values read are at most 259 characters;
// - the first write creates the file, the section and the key; later writes replace the key's value
//   in place, so comments, blank lines and the order of the file are kept;
// - every write goes to a temporary file that then replaces the old one, so a crash never leaves half
//   a file; lines starting with ';' or '#' are comments.
// Files are written as UTF-8 with LF; reading also accepts CRLF, a UTF-8 or UTF-16LE byte-order mark,
// and the GBK text of files written by older Windows machines.
//
// Threads: any thread. Writes in this process are serialised with each other; a read-modify-write
// made of several calls is not atomic.
#include <QString>
#include <QStringList>

#include <utility>
#include <vector>

class CIni {
public:
    static constexpr int kMaxValueChars = 259;
    static constexpr int kMaxSectionNamesChars = 2048;  // all names with their separators
    static constexpr int kMaxSectionChars = 6000;       // all lines of one section with separators

    // The running program's path with ".ini" appended ("/opt/airvane/Airvane.ini").
    CIni();
    // `name` in the running program's folder.
    explicit CIni(const QString& name);

    // The file becomes `name` in the running program's folder; TRUE.
    int SetFileName(const QString& name);
    // The file becomes exactly this path (a folder other than the program's, such as a test folder).
    void SetFilePath(const QString& path);
    QString GetFileName() const { return m_strFileName; }

    QString GetValue(const QString& section, const QString& key) const;
    // Writes the value, creating the file, the section and the key as needed. FALSE (and the file
    // unchanged) when a name is empty or holds a line break, a section name holds ']', a key '=', the
    // value holds a line break, or the file cannot be read or written. The bool is not used.
    int SetValue(const QString& section, const QString& key, const QString& value, bool = false);
    // Writes several keys of one section in one save, so a crash never leaves some of them new and
    // the others old. FALSE, and the file unchanged, when any entry would be refused by SetValue.
    int SetValues(const QString& section, const std::vector<std::pair<QString, QString>>& entries);
    // Files holding secrets: every later write leaves the file readable and writable by its owner
    // only (0600), whatever the umask and the file's earlier mode.
    void SetOwnerOnly(bool ownerOnly) { m_bOwnerOnly = ownerOnly; }
    // Remove a section (header and lines) or a key; TRUE when it is gone afterwards (also when it was
    // never there), FALSE when the file cannot be rewritten.
    int DelSection(const QString& section);
    int DelKey(const QString& section, const QString& key);

    // Empties `names`, fills it with the section names in file order (each cut to 259 characters, all
    // together cut to 2048 characters with separators) and returns their count.
    int GetSections(QStringList& names) const;
    // Empties both lists, then for each line of the section (all together at most 6000 characters with
    // separators) appends the text before the first "=" to `keys` and the text after it to `values`; a
    // line without "=" gives an empty key and the line as value. Returns the number of keys.
    int GetKeyValues(QStringList& keys, QStringList& values, const QString& section) const;
    // Removes every section in order; 0 when all went, else the error code (errno) of the first
    // removal that failed, where it stops.
    int DelAllSections();

private:
    QString m_strFileName;
    bool m_bOwnerOnly = false;
};
