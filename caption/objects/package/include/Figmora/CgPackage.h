#pragma once
// CgPackage: packs a caption page into a package file (.cg) and unpacks one (CgPackageFormat.h
// has the record format, CgPackageNames.h the entry names).
//
// Saving: Create, PackProject, Close. The package is written to a temporary file beside the target
// ("news.cg.Ab12Cd"); PackProject syncs it and renames it over the old package only when every
// record went out whole, so a failed save leaves the old package byte for byte as it was. Close (or
// the destructor) without a successful PackProject throws the temporary file away.
//
// Opening: Unpack, GetProjectFileName. Each package unpacks into a folder of its own beside it,
// "<package file name>.d" ("news.cg" -> "news.cg.d/"), so two packages in one folder never swap
// each other's pictures; the project's relative names resolve against that folder. The whole
// package is checked first (every name, every length), then each record is copied in chunks to a
// temporary file in its destination folder, and only when all are there are they renamed into
// place: a bad package changes no file, and no reader ever sees a half-written one. No symbolic
// link inside the unpack folder is followed.
//
// Failures return 0 with a log line naming the package; GetLastError() gives the reason for the
// caller's message. One object per save or open; one thread at a time.
#include "Figmora/CgPackageNames.h"
#include "Figmora/ObjectTypeArrayItem.h"

#include <QString>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

class CCgObject;

class CgPackage {
public:
    // Record kinds of WriteEntry.
    static constexpr int kEntryProject = 1;
    static constexpr int kEntryFile = 2;       // a picture or text file
    static constexpr int kEntryAnimation = 3;  // an animation frame

    // Most records a package may hold; each becomes a file on unpack.
    static constexpr std::size_t kMaxEntries = 65536;

    CgPackage();
    ~CgPackage();
    CgPackage(const CgPackage&) = delete;
    CgPackage& operator=(const CgPackage&) = delete;

    // Starts writing the package at `packagePath` (a native path): 1 when the temporary file beside
    // it could be created, else 0 (logged). A second call on an open package does nothing and
    // gives 1.
    int Create(const QString& packagePath);
    // Throws away a package not yet committed by PackProject; closes the file.
    void Close();
    // Writes the project record and the files of every object of the first `count` per-type
    // entries, then commits the package over the old one. 1 on success; 0 when the package is not
    // open, the project file is missing or cannot be stored, or any write or the commit fails (the
    // old package then stays). A picture, frame or text file that cannot be read is left out
    // (logged). The project XML is deleted once the package holding it is in place.
    int PackProject(const QString& projectXmlPath, const ObjectTypeArrayItem* perType, int count);
    // The same with names planned by the caller (the project writer plans them first, to write
    // them into the XML); the plan's entries are written in order, the first being the project.
    int PackProject(const QString& projectXmlPath, const figmora::CgPackageNames& plan);
    // Writes the records of the files the objects of one list use (names planned with the ones
    // written before).
    void PackObjectFiles(const std::vector<CCgObject*>& objects);
    // Appends one record from the file at sourcePath: kind 1 named by the file name alone, kinds 2
    // and 3 named folder + "\" + file name (no collision check). 1 on success; 0 when nothing was
    // written (not open, unreadable source, 2 GiB or more, a name over 127 units).
    int WriteEntry(int kind, const QString& sourcePath, const QString& folder);

    // Unpacks the package at `packagePath` into its own folder and returns that folder, with a
    // trailing "/", in `folder`. 1 on success, 0 (nothing changed) for a package that cannot be
    // read, any malformed record or name, or a file that cannot be written.
    int Unpack(const QString& packagePath, QString& folder);
    // folder + "/" + the entry name (as a native path) in outPath, creating the entry's missing
    // folders without following symbolic links. 0 for a name CheckEntryName refuses or a folder
    // that cannot be made.
    int PrepareEntryPath(const QString& folder, const QString& entryName, QString& outPath);
    // The project entry found by the last Unpack (the last name ending in ".xml"); empty for none.
    QString GetProjectFileName() const { return m_strProjectName; }

    // Why the last operation failed, for the caller's message.
    QString GetLastError() const { return m_lastError; }

    // The unpack folder of a package: "<dir>/<file name>.d".
    static QString UnpackFolderOf(const QString& packagePath);

    // Test seam: called before every write into the package file with the bytes written so far and
    // the size of the write; returning false makes that write fail as a full disk would.
    using WriteHook = std::function<bool(std::uint64_t offset, std::size_t length)>;
    void SetWriteHook(WriteHook hook) { m_writeHook = std::move(hook); }

private:
    bool WriteRecord(const figmora::CgPackageEntry& entry);
    bool WriteBytes(const void* data, std::size_t length);
    bool Commit();
    void Fail(const QString& reason);

    QString m_strPackagePath;   // the package being written
    QString m_strTempPath;      // its temporary file
    int m_fd = -1;              // open temporary file
    int m_bOpen = 0;
    bool m_bBroken = false;     // a record went out incomplete: the package must not be committed
    std::uint64_t m_written = 0;
    figmora::CgPackageNames m_names;
    QString m_strProjectName;
    QString m_lastError;
    WriteHook m_writeHook;
};
