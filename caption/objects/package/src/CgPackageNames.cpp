/*
 * Plans the entries of a package: it looks for names not yet taken, letter case ignored, and keeps
 * a list of name, source and optional substitute bytes. AddPerType feeds objects to AddObjects,
 * which passes their items to AddFile or AddAnimation by kind and notes the resulting name for
 * EntryNameFor. Both share the taken names and the map of stored sources, so a source met again
 * gets its earlier name back instead of a second entry. Substitutes must be set before AddObjects
 * runs, as it reads them while it goes through the items.
 */
#include "Figmora/CgPackageNames.h"

#include "Figmora/CCgObject.h"
#include "Figmora/CgPackageFormat.h"
#include "Figmora/FrameSequence.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>

#include <log4cplus/logger.h>
#include <log4cplus/loggingmacros.h>

namespace figmora {

namespace {

log4cplus::Logger& PackageLog()
{
    // Made on first use, so it does not depend on the order in which static objects are
    // initialised.
    static log4cplus::Logger logger = log4cplus::Logger::getInstance(LOG4CPLUS_TEXT("caption.objects.package"));
    return logger;
}

const QString kImageFolder = QStringLiteral("img");
const QString kTextFolder = QStringLiteral("TEXT");

// Two paths name one source when they resolve to the same absolute file.
QString SourceIdentity(const QString& source, const std::optional<QByteArray>& substitute)
{
    // This works on the text of the path: "x/sub/../logo.png" becomes "x/logo.png" even if neither
    // exists, while a symbolic link and its target stay two sources.
    QString id = QDir::cleanPath(QFileInfo(source).absoluteFilePath());
    // The digest keeps edited bytes apart from the file on disk, and equal substitutes for one
    // path still count as one source.
    if (substitute)
        id += u'\n' + QString::fromLatin1(QCryptographicHash::hash(*substitute, QCryptographicHash::Sha256).toHex());
    return id;
}

// The kind tests follow the declared run-time bases; the classes are looked up by name so that the
// package does not depend on which object families are built into the library.
bool IsKind(const CCgObject* object, const char* className)
{
    // A class name that is not registered makes the test false rather than an error.
    const CgRuntimeClass* cls = CgRuntimeClass::FromName(className);
    return cls && object->IsKindOf(cls);
}

}  // namespace

bool CgPackageNames::IsTaken(const QString& name) const
{
    // Both sets are searched because a file may not bear the name of a folder in the package, nor
    // a folder that of a file.
    const QString lowered = name.toLower();
    return m_takenFiles.count(lowered) || m_takenFolders.count(lowered);
}

void CgPackageNames::Take(const QString& name)
{
    const QString lowered = name.toLower();
    m_takenFiles.insert(lowered);
    // Each parent folder is taken too: "img\animation1\run0001.png" adds "img" and
    // "img\animation1". The loop ends when indexOf returns -1.
    for (qsizetype cut = lowered.indexOf(u'\\'); cut > 0; cut = lowered.indexOf(u'\\', cut + 1))
        m_takenFolders.insert(lowered.left(cut));
}

QString CgPackageNames::FreeFileName(const QString& folder, const QString& fileName) const
{
    const QString prefix = folder.isEmpty() ? QString() : folder + u'\\';
    QString name = prefix + fileName;
    if (!IsTaken(name))
        return name;
    const qsizetype dot = fileName.lastIndexOf(u'.');
    // A dot in first place belongs to the stem, so a taken ".name" is tried next as ".name_2".
    const QString stem = dot > 0 ? fileName.left(dot) : fileName;
    const QString extension = dot > 0 ? fileName.mid(dot) : QString();
    for (int n = 2;; ++n) {
        name = prefix + stem + u'_' + QString::number(n) + extension;
        if (!IsTaken(name))
            return name;
    }
}

QString CgPackageNames::AddProject(const QString& projectXmlPath)
{
    const QString name = FileNameOfPath(projectXmlPath);
    if (name.isEmpty() || name.size() > kMaxEntryNameUnits) {
        LOG4CPLUS_WARN(PackageLog(), "[" << projectXmlPath.toStdString() << "] project name does not fit a package record");
        return {};
    }
    // The project keeps its own file name, with no search for a free one; taking it makes later
    // files go round it.
    Take(name);
    m_entries.push_back({name, projectXmlPath, std::nullopt});
    return name;
}

QString CgPackageNames::AddFile(const QString& folder, const QString& source, const std::optional<QByteArray>& substitute)
{
    const auto key = std::make_pair(folder.toLower(), SourceIdentity(source, substitute));
    if (auto it = m_stored.find(key); it != m_stored.end())
        return it->second.value(0);
    const QString fileName = FileNameOfPath(source);
    if (fileName.isEmpty())
        return {};
    const QString name = FreeFileName(folder, fileName);
    // The length is checked after any "_2" has been added and before Take, so a refused name stays
    // free and nothing is recorded.
    if (name.size() > kMaxEntryNameUnits) {
        LOG4CPLUS_WARN(PackageLog(), "[" << source.toStdString() << "] left out of the package: its entry name "
                                     << name.toStdString() << " is over " << kMaxEntryNameUnits << " units");
        return {};
    }
    Take(name);
    m_entries.push_back({name, source, substitute});
    m_stored[key] = QStringList{name};
    return name;
}

QStringList CgPackageNames::AddAnimation(int itemNumber, const QStringList& frames)
{
    if (frames.isEmpty())
        return {};
    QString identity;
    // Order counts: the same frames in another order make another animation.
    for (const QString& frame : frames)
        identity += SourceIdentity(frame, std::nullopt) + u'\n';
    // The leading line feed keeps this key apart from the folder keys of AddFile, such as "img".
    const auto key = std::make_pair(QStringLiteral("\nanimation"), identity);
    if (auto it = m_stored.find(key); it != m_stored.end())
        return it->second;
    QString folder;
    // The item number is only where the search starts: with "img\Animation1" and "img\Animation2"
    // taken, item 1 gets "img\Animation3".
    for (int k = std::max(itemNumber, 1);; ++k) {
        folder = kImageFolder + QStringLiteral("\\Animation") + QString::number(k);
        if (!IsTaken(folder))
            break;
    }
    // All names are built and measured before the first one is taken, so an animation goes in
    // whole or leaves no trace.
    QStringList names;
    for (const QString& frame : frames) {
        const QString name = folder + u'\\' + FileNameOfPath(frame);
        if (name.size() > kMaxEntryNameUnits) {
            LOG4CPLUS_WARN(PackageLog(), "[" << frame.toStdString() << "] animation left out of the package: the entry name "
                                         << name.toStdString() << " is over " << kMaxEntryNameUnits << " units");
            return {};
        }
        names.push_back(name);
    }
    for (int i = 0; i < names.size(); ++i) {
        Take(names[i]);
        m_entries.push_back({names[i], frames[i], std::nullopt});
    }
    m_stored[key] = names;
    return names;
}

void CgPackageNames::SetSubstitute(const CCgObject* object, int item, QByteArray bytes)
{
    // Keyed by the object's address and its zero-based item; a later call for the same item
    // replaces the bytes.
    m_substitutes[{object, item}] = std::move(bytes);
}

void CgPackageNames::AddObjects(const std::vector<CCgObject*>& objects)
{
    for (const CCgObject* object : objects) {
        if (!object)
            continue;
        const auto& items = object->m_TimeControl.Items();
        // An animation is also a picture, so it is tested first.
        if (IsKind(object, "CCgAnimation")) {
            for (int i = 0; i < int(items.size()); ++i) {
                const QString& path = items[std::size_t(i)].text;
                QStringList frames;
                if (const auto split = SplitFramePath(path))
                    frames = ListFrameFiles(*split);
                if (frames.isEmpty())
                    frames = QStringList{path};  // not a numbered frame: a single picture
                const QStringList names = AddAnimation(i + 1, frames);
                // The item keeps the name of its first frame only; the other frames appear just in
                // the entry list.
                if (!names.isEmpty())
                    m_itemNames[{object, i}] = names.front();
            }
        } else if (IsKind(object, "CCgImage")) {
            for (int i = 0; i < int(items.size()); ++i)
                if (QString name = AddFile(kImageFolder, items[std::size_t(i)].text); !name.isEmpty())
                    m_itemNames[{object, i}] = std::move(name);
        } else if (IsKind(object, "CCgTextObject")) {
            for (int i = 0; i < int(items.size()); ++i) {
                if (!items[std::size_t(i)].fromFile)
                    continue;  // literal text, stored in the project itself
                std::optional<QByteArray> substitute;
                if (auto it = m_substitutes.find({object, i}); it != m_substitutes.end())
                    substitute = it->second;
                if (QString name = AddFile(kTextFolder, items[std::size_t(i)].text, substitute); !name.isEmpty())
                    m_itemNames[{object, i}] = std::move(name);
            }
        }
    }
}

void CgPackageNames::AddPerType(const ObjectTypeArrayItem* perType, int count)
{
    // A null array is treated as an empty one, whatever count says.
    for (int i = 0; perType && i < count; ++i)
        AddObjects(perType[i].objects);
}

QString CgPackageNames::EntryNameFor(const CCgObject* object, int item) const
{
    // An empty result means the item has no entry, as with literal text or a name that was too
    // long.
    auto it = m_itemNames.find({object, item});
    return it == m_itemNames.end() ? QString() : it->second;
}

}  // namespace figmora
