#pragma once
// The entry names of one caption package, planned before anything is written. The packer writes
// exactly these entries, and the project writer puts the same names into the project XML, so the
// XML names what the package holds.
//
// Names follow the package's folder layout: the project "<base>.xml" first, then "img\<file>" for
// a picture, "img\Animation<k>\<frame>" for the frames of item k of an animation, "TEXT\<file>" for
// a text file. Without collisions the names are exactly these. Two different sources that would
// get one name do not overwrite each other on unpack: the later gets a free variant (a numbered
// file name "logo_2.png"; for an animation item the next free "Animation<k>" folder). One source
// used twice is stored once under one name. Names are compared without letter case, since the
// editing stations' file systems do not tell "Logo.png" from "logo.png". A name over 127 UTF-16
// units does not fit a record and is refused (empty name; the source is left out, logged).
//
// Plain value type; one thread at a time.
#include "Figmora/ObjectTypeArrayItem.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <map>
#include <optional>
#include <set>
#include <utility>
#include <vector>

class CCgObject;

namespace figmora {

struct CgPackageEntry {
    QString name;                          // entry name, backslash separators
    QString source;                        // the file whose bytes are stored (native path)
    std::optional<QByteArray> substitute;  // bytes stored instead of the source's
};

class CgPackageNames {
public:
    // The project record: its file name, always the first entry. Empty for a name that does not fit.
    QString AddProject(const QString& projectXmlPath);
    // A picture or text file stored into `folder` ("img", "TEXT"). The entry name, or empty when
    // refused.
    QString AddFile(const QString& folder, const QString& source,
                    const std::optional<QByteArray>& substitute = std::nullopt);
    // The frames of item `itemNumber` (1-based) of an animation, in playing order, stored into
    // "img\Animation<k>". The entry names of the frames (empty when refused; a frame whose name
    // does not fit refuses the item).
    QStringList AddAnimation(int itemNumber, const QStringList& frames);

    // Bytes to store for item `item` of `object` instead of its file (the project writer passes the
    // edited rows of a multi-line text). Set before AddObjects.
    void SetSubstitute(const CCgObject* object, int item, QByteArray bytes);
    // Plans the files of every object of a list, in list order and item order: the frames of an
    // animation's items (a path without a frame number is a single picture), a picture's items, a
    // text object's items read from files; other objects store nothing.
    void AddObjects(const std::vector<CCgObject*>& objects);
    // The lists of the first `count` entries of a per-type array, in index order.
    void AddPerType(const ObjectTypeArrayItem* perType, int count);
    // The entry name planned for item `item` of `object` (for an animation item, its first
    // frame's); empty when none.
    QString EntryNameFor(const CCgObject* object, int item) const;

    const std::vector<CgPackageEntry>& Entries() const noexcept { return m_entries; }

private:
    bool IsTaken(const QString& name) const;
    void Take(const QString& name);
    // The first free variant of `folder\fileName`: the name itself, then "stem_2.ext", ...
    QString FreeFileName(const QString& folder, const QString& fileName) const;

    std::vector<CgPackageEntry> m_entries;
    std::set<QString> m_takenFiles;    // lowered entry names
    std::set<QString> m_takenFolders;  // lowered folder names every entry lies in
    // Sources already stored: (lowered folder or "anim", source identity) -> entry names.
    std::map<std::pair<QString, QString>, QStringList> m_stored;
    std::map<std::pair<const CCgObject*, int>, QByteArray> m_substitutes;
    std::map<std::pair<const CCgObject*, int>, QString> m_itemNames;
};

}  // namespace figmora
