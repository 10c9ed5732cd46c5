/*
 * Writes a set of source files into one package and unpacks a package into a folder beside it, in
 * both directions through temporary files that are renamed at the end. Saving runs Create, then
 * PackProject, which sends each planned entry through WriteRecord and WriteBytes to the temporary
 * file and finishes in Commit; Close drops whatever was not committed. Once a record has gone out
 * incomplete, m_bBroken blocks further writes and stops the commit. Unpack works in three passes
 * over a list of entries: check all records, copy each to a temporary file, rename. Create and
 * Unpack both set m_strPackagePath, which Commit uses as its target, so a save and an unpack need
 * separate objects.
 */
#include "Figmora/CgPackage.h"

#include "Figmora/CgPackageFormat.h"
#include "Figmora/FrameSequence.h"

#include <PlatformOs/Paths.h>

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <log4cplus/logger.h>
#include <log4cplus/loggingmacros.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <map>
#include <memory>
#include <set>

namespace {

log4cplus::Logger& PackageLog()
{
    // Function-local static, so the logger is fetched on first use and not during static
    // initialisation, when log4cplus may not be set up yet.
    static log4cplus::Logger logger = log4cplus::Logger::getInstance(LOG4CPLUS_TEXT("caption.objects.package"));
    return logger;
}

// Records are copied through a buffer of this size: a package may hold hundreds of megabytes of
// frames, and none of it is held whole.
constexpr std::size_t kCopyChunk = 1 << 20;

// Sole owner of a file descriptor, with -1 meaning none. Moving hands the descriptor over and
// leaves -1 behind, so each descriptor is closed once, on early returns too. Get() only lends the
// number; it must not be closed or used after the owner is gone.
class UniqueFd {
public:
    UniqueFd() = default;
    explicit UniqueFd(int fd) : m_fd(fd) {}
    ~UniqueFd() { Reset(); }
    UniqueFd(UniqueFd&& other) noexcept : m_fd(std::exchange(other.m_fd, -1)) {}
    UniqueFd& operator=(UniqueFd&& other) noexcept
    {
        // Without the self-assignment check, Reset() would close the very descriptor about to be
        // taken over.
        if (this != &other) {
            Reset();
            m_fd = std::exchange(other.m_fd, -1);
        }
        return *this;
    }
    int Get() const noexcept { return m_fd; }
    bool Valid() const noexcept { return m_fd >= 0; }
    void Reset() noexcept
    {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = -1;
    }

private:
    int m_fd = -1;
};

// Takes the error number as an argument so that callers can save errno before another call
// overwrites it.
QString Errno(int error) { return QString::fromLocal8Bit(std::strerror(error)); }

// Loops because write() may take only part of the data. A signal before anything was written
// (EINTR) is retried; a return of 0 counts as failure, since the loop would otherwise spin without
// progress.
bool WriteAll(int fd, const char* data, std::size_t length)
{
    while (length > 0) {
        const ssize_t n = ::write(fd, data, length);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        data += n;
        length -= std::size_t(n);
    }
    return true;
}

// One record of a package being unpacked, as the check pass found it.
struct UnpackEntry {
    QString name;
    // Empty for an entry at the top of the package: "img\logo.png" gives {"img"} here, "page.xml"
    // gives {}.
    QStringList folders;   // segments of the folders the entry lies in
    int folderFd = -1;     // its folder, opened once (owned by the unpack's folder table)
    QByteArray fileName;   // the last segment, native
    // Counted from the start of the package, so it points just past the record's 259 header bytes.
    std::uint64_t dataOffset = 0;
    std::uint32_t length = 0;
    // Also the marker for rolling back: entries with an empty name here have no temporary file to
    // delete, because none was made or it has already been renamed.
    QByteArray tempName;   // set once its temporary file exists
};

// Opens the folder `segments` below rootFd, one level at a time and never through a symbolic link
// (O_NOFOLLOW on every level). With `created` set, missing folders are made and their paths
// relative to the root are appended there, so that a failed unpack can take them away again.
UniqueFd OpenFolderChain(int rootFd, const QStringList& segments, std::vector<QByteArray>* created, int& error)
{
    // Works on a duplicate, because the loop closes each level as it moves to the next and rootFd
    // must stay open for the caller. With no segments the duplicate itself is returned, so entries
    // at the top level need no special case.
    UniqueFd current(::fcntl(rootFd, F_DUPFD_CLOEXEC, 0));
    if (!current.Valid()) {
        error = errno;
        return {};
    }
    QByteArray relative;
    for (const QString& segment : segments) {
        const QByteArray native = QFile::encodeName(segment);
        relative += (relative.isEmpty() ? QByteArray() : QByteArray("/")) + native;
        // An existing name (EEXIST) is accepted here and judged by the openat below, which fails
        // if it is a file or a link. Only folders made by this call are recorded: for {"img",
        // "Animation1"} with "img" already there, `created` gets just "img/Animation1".
        if (created && ::mkdirat(current.Get(), native.constData(), 0755) == 0)
            created->push_back(relative);
        else if (created && errno != EEXIST) {
            error = errno;
            return {};
        }
        UniqueFd next(::openat(current.Get(), native.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (!next.Valid()) {
            error = errno;
            return {};
        }
        // Closes the parent level; the child stays reachable through its own descriptor even if
        // the path above it is renamed.
        current = std::move(next);
    }
    return current;
}

// A dot and six characters, such as ".Ab12Cd". The name is not guaranteed to be free, so the
// caller creates the file with O_EXCL and tries again on a clash.
QByteArray RandomSuffix()
{
    static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    QByteArray suffix(".");
    // sizeof counts the string's closing zero byte; subtracting 1 keeps it out of the choice.
    for (int i = 0; i < 6; ++i)
        suffix += kLetters[QRandomGenerator::global()->bounded(int(sizeof kLetters - 1))];
    return suffix;
}

// Copies length bytes from offset of `from` to the end of `to`; false on any error or short read.
bool CopyRange(int from, std::uint64_t offset, std::uint64_t length, int to)
{
    // copy_file_range advances `in` itself and, given no output offset, also the file position of
    // `to`. If it stops being usable partway, the buffered loop below therefore goes on exactly
    // where it left off.
    off_t in = off_t(offset);
    while (length > 0) {
        // Each request is capped at 1 GiB, so the largest record, 2 GiB less one byte, takes at
        // least two rounds.
        const ssize_t n = ::copy_file_range(from, &in, to, nullptr, std::size_t(std::min<std::uint64_t>(length, 1u << 30)), 0);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EXDEV || errno == ENOSYS || errno == EOPNOTSUPP || errno == EINVAL))
            break;  // not for these files: copy through a buffer below
        // Zero means the package ended before the record did, for instance because it was
        // shortened after its size was read.
        if (n <= 0)
            return false;
        length -= std::uint64_t(n);
    }
    if (length == 0)
        return true;
    // Allocated only when the kernel copy could not finish the job.
    std::unique_ptr<char[]> buffer(new char[kCopyChunk]);
    while (length > 0) {
        const ssize_t n = ::pread(from, buffer.get(), std::size_t(std::min<std::uint64_t>(length, kCopyChunk)), in);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0 || !WriteAll(to, buffer.get(), std::size_t(n)))
            return false;
        in += n;
        length -= std::uint64_t(n);
    }
    return true;
}

}  // namespace

CgPackage::CgPackage() = default;

CgPackage::~CgPackage() { Close(); }

// Keeps the reason for GetLastError and logs it under m_strPackagePath, so that path has to be set
// before the first failure can be reported.
void CgPackage::Fail(const QString& reason)
{
    m_lastError = reason;
    LOG4CPLUS_WARN(PackageLog(), "[" << m_strPackagePath.toStdString() << "] " << reason.toStdString());
}

// Works on the path text alone, whether or not the folder exists. Unpack builds the same last part
// itself when it creates the folder; the two must keep the same ".d" rule or callers would be
// given a folder that was not filled.
QString CgPackage::UnpackFolderOf(const QString& packagePath)
{
    const QFileInfo info(packagePath);
    return info.absolutePath() + u'/' + info.fileName() + QStringLiteral(".d");
}

// ---------------------------------------------------------------------------------------------
// Writing

int CgPackage::Create(const QString& packagePath)
{
    // The package already being written stays the target, even when packagePath names another one.
    if (m_bOpen)
        return 1;
    m_strPackagePath = packagePath;
    m_lastError.clear();
    if (packagePath.isEmpty()) {
        Fail(QStringLiteral("cannot create a package without a path"));
        return 0;
    }
    // A save killed before its rename leaves its temporary (a whole package, megabytes) beside the
    // package for ever; the next save of that package clears those nothing has written for a while.
    for (const QString& stale : platform::RemoveStaleSaveTemporaries(packagePath))
        LOG4CPLUS_INFO(PackageLog(), "[" << packagePath.toStdString() << "] removed " << stale.toStdString()
                                         << ", left by a save that did not finish");
    // The temporary file lies in the target's own folder because rename() only works within one
    // file system. mkostemp replaces the six X in place, so `temp` holds the real name afterwards.
    QByteArray temp = QFile::encodeName(packagePath) + ".XXXXXX";
    const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0) {
        Fail(QStringLiteral("cannot create the package: ") + Errno(errno));
        return 0;
    }
    ::fchmod(fd, 0644);  // a package is read by the render service, not only its writer
    m_fd = fd;
    m_strTempPath = QFile::decodeName(temp);
    m_bOpen = 1;
    // The only place where m_bBroken is cleared: a package that broke cannot be continued, only
    // started again after Close.
    m_bBroken = false;
    m_written = 0;
    m_names = figmora::CgPackageNames();
    return 1;
}

// May be called at any time and more than once. After a successful Commit m_fd is -1 and
// m_strTempPath is empty, so nothing is deleted; in every other state the temporary file goes and
// the package at m_strPackagePath is not touched.
void CgPackage::Close()
{
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
    if (!m_strTempPath.isEmpty())
        ::unlink(QFile::encodeName(m_strTempPath).constData());
    m_strTempPath.clear();
    m_bOpen = 0;
}

// Any failure here marks the package broken, since part of a record may already be in the file and
// the next record would start at the wrong offset.
bool CgPackage::WriteBytes(const void* data, std::size_t length)
{
    if (m_bBroken || m_fd < 0)
        return false;
    // The hook sees the offset before the write. A first record with a 10-byte file gives the
    // calls (0, 255), (255, 4) and (259, 10).
    if (m_writeHook && !m_writeHook(m_written, length)) {
        m_bBroken = true;
        return false;
    }
    if (!WriteAll(m_fd, static_cast<const char*>(data), length)) {
        m_bBroken = true;
        return false;
    }
    m_written += length;
    return true;
}

// False has two meanings, told apart by m_bBroken. If it is still unset, nothing of the record was
// written and the package may go on without it; if it is set, the record is incomplete and the
// package is lost. For this reason the checks of name, source and size all come before the first
// WriteBytes.
bool CgPackage::WriteRecord(const figmora::CgPackageEntry& entry)
{
    if (!m_bOpen || m_bBroken)
        return false;
    const auto field = figmora::EncodeEntryNameField(entry.name);
    if (!field) {
        LOG4CPLUS_WARN(PackageLog(), "[" << m_strPackagePath.toStdString() << "] " << entry.source.toStdString()
                                         << " left out: its entry name does not fit a record");
        return false;
    }
    unsigned char length[4];
    if (entry.substitute) {
        if (std::uint64_t(entry.substitute->size()) > figmora::kMaxEntryBytes)
            return false;
        figmora::WriteBigEndian32(length, std::uint32_t(entry.substitute->size()));
        return WriteBytes(field->data(), field->size()) && WriteBytes(length, 4)
            && WriteBytes(entry.substitute->constData(), std::size_t(entry.substitute->size()));
    }

    // The size is taken from the open descriptor, not from the path, so it belongs to the same
    // file that is read below even if the path is replaced meanwhile.
    UniqueFd source(::open(QFile::encodeName(entry.source).constData(), O_RDONLY | O_CLOEXEC));
    struct stat st {};
    if (!source.Valid() || ::fstat(source.Get(), &st) != 0 || !S_ISREG(st.st_mode)) {
        LOG4CPLUS_WARN(PackageLog(), "[" << m_strPackagePath.toStdString() << "] " << entry.source.toStdString()
                                         << " left out: not a readable file");
        return false;
    }
    if (std::uint64_t(st.st_size) > figmora::kMaxEntryBytes) {
        LOG4CPLUS_WARN(PackageLog(), "[" << m_strPackagePath.toStdString() << "] " << entry.source.toStdString()
                                         << " left out: 2 GiB or more does not fit a record");
        return false;
    }
    // Fixes the record's length now. Bytes appended to the source during the copy are not read, so
    // the data still matches the header; an empty file becomes a record of 259 header bytes alone.
    std::uint64_t left = std::uint64_t(st.st_size);
    figmora::WriteBigEndian32(length, std::uint32_t(left));
    if (!WriteBytes(field->data(), field->size()) || !WriteBytes(length, 4))
        return false;
    std::unique_ptr<char[]> buffer(new char[kCopyChunk]);
    while (left > 0) {
        const ssize_t n = ::read(source.Get(), buffer.get(), std::size_t(std::min<std::uint64_t>(left, kCopyChunk)));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            // The header promised more bytes than the file gave (it shrank while being read): the
            // record cannot be finished, so the package must not be committed.
            m_bBroken = true;
            LOG4CPLUS_WARN(PackageLog(), "[" << m_strPackagePath.toStdString() << "] " << entry.source.toStdString()
                                             << " ended before its stated length while being packed");
            return false;
        }
        if (!WriteBytes(buffer.get(), std::size_t(n)))
            return false;
        left -= std::uint64_t(n);
    }
    return true;
}

int CgPackage::WriteEntry(int kind, const QString& sourcePath, const QString& folder)
{
    if (!m_bOpen)
        return 0;
    // The name is built here without asking m_names, so two sources with the same file name and
    // folder produce two records of one name, and on unpack the later one wins.
    const QString fileName = figmora::FileNameOfPath(sourcePath);
    const QString name = kind == kEntryProject ? fileName : folder + u'\\' + fileName;
    return WriteRecord({name, sourcePath, std::nullopt}) ? 1 : 0;
}

void CgPackage::PackObjectFiles(const std::vector<CCgObject*>& objects)
{
    // Entries before this index were planned earlier and must not be written twice. With 5 planned
    // and 3 added by AddObjects, only indexes 5 to 7 are written; objects whose files are all
    // planned already add nothing.
    const std::size_t before = m_names.Entries().size();
    m_names.AddObjects(objects);
    const auto& entries = m_names.Entries();
    for (std::size_t i = before; i < entries.size(); ++i)
        WriteRecord(entries[i]);  // an unreadable file is left out (logged there)
}

// The order matters: the data is synced before the rename, so that after a power loss the
// package's name does not lead to a file whose bytes never reached the disk. On failure the
// temporary file is still there, and the caller must run Close to remove it.
bool CgPackage::Commit()
{
    if (::fsync(m_fd) != 0) {
        Fail(QStringLiteral("cannot sync the package: ") + Errno(errno));
        return false;
    }
    const int closed = ::close(m_fd);
    // Cleared before the result is looked at: Linux releases the descriptor even when close()
    // reports an error, and a second close could hit a descriptor opened since by another thread.
    m_fd = -1;
    if (closed != 0) {
        Fail(QStringLiteral("cannot close the package: ") + Errno(errno));
        return false;
    }
    const QByteArray target = QFile::encodeName(m_strPackagePath);
    if (::rename(QFile::encodeName(m_strTempPath).constData(), target.constData()) != 0) {
        Fail(QStringLiteral("cannot put the package in place: ") + Errno(errno));
        return false;
    }
    // From here on the temporary name no longer exists; clearing it keeps Close from trying to
    // delete it.
    m_strTempPath.clear();
    m_bOpen = 0;
    // The rename is durable only once the folder is.
    UniqueFd dir(::open(QFile::encodeName(QFileInfo(m_strPackagePath).absolutePath()).constData(),
                        O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    // Errors are ignored because the new package is already in place and the old one is gone, so
    // the save can no longer be reported as not done.
    if (dir.Valid())
        ::fsync(dir.Get());
    return true;
}

// Plans the project first, because the other overload expects it as the front entry.
int CgPackage::PackProject(const QString& projectXmlPath, const ObjectTypeArrayItem* perType, int count)
{
    figmora::CgPackageNames plan;
    plan.AddProject(projectXmlPath);
    plan.AddPerType(perType, count);
    return PackProject(projectXmlPath, plan);
}

int CgPackage::PackProject(const QString& projectXmlPath, const figmora::CgPackageNames& plan)
{
    m_lastError.clear();
    if (!m_bOpen) {
        Fail(QStringLiteral("package not created; nothing saved"));
        return 0;
    }
    const QFileInfo project(projectXmlPath);
    const auto& entries = plan.Entries();
    // The front entry must be this very project file. A plan whose AddProject refused the name has
    // no such entry and is turned away here, before a byte is written.
    if (projectXmlPath.isEmpty() || !project.isFile() || entries.empty() || entries.front().source != projectXmlPath) {
        Fail(QStringLiteral("project file %1 missing; nothing saved").arg(projectXmlPath));
        Close();
        return 0;
    }
    // The project is the one record that may not be left out, so any failure counts here, while
    // the entries after it stop the save only when they set m_bBroken.
    if (!WriteRecord(entries.front())) {
        Fail(QStringLiteral("cannot store the project %1; the old package stays").arg(projectXmlPath));
        Close();
        return 0;
    }
    m_names = plan;
    for (std::size_t i = 1; i < entries.size() && !m_bBroken; ++i)
        WriteRecord(entries[i]);  // an unreadable file is left out (logged there)
    if (m_bBroken) {
        Fail(QStringLiteral("writing the package failed; the old package stays"));
        Close();
        return 0;
    }
    // Commit has already recorded the reason, and Close leaves m_lastError alone.
    if (!Commit()) {
        Close();
        return 0;
    }
    // The project XML exists only while a package is written; it goes once the package holds it.
    QFile::remove(projectXmlPath);
    return 1;
}

// ---------------------------------------------------------------------------------------------
// Reading

int CgPackage::PrepareEntryPath(const QString& folder, const QString& entryName, QString& outPath)
{
    const char* reason = nullptr;
    if (!figmora::CheckEntryName(entryName, reason)) {
        m_lastError = QString::fromLatin1(reason);
        return 0;
    }
    QStringList segments = figmora::SplitEntryName(entryName);
    QString base = folder;
    while (base.endsWith(u'/') && base.size() > 1)
        base.chop(1);
    // Joined while the last segment is still in the list; it is removed next, since it names the
    // file and must not be made as a folder.
    outPath = base + u'/' + segments.join(u'/');
    segments.removeLast();
    UniqueFd root(::open(QFile::encodeName(base).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    int error = 0;
    // Passing this list is what makes OpenFolderChain create missing folders; its contents are not
    // used here, so folders made before a failure stay.
    std::vector<QByteArray> created;
    if (!root.Valid() || !OpenFolderChain(root.Get(), segments, &created, error).Valid()) {
        m_lastError = QStringLiteral("cannot make the folders of %1: %2").arg(entryName, Errno(root.Valid() ? error : errno));
        return 0;
    }
    return 1;
}

int CgPackage::Unpack(const QString& packagePath, QString& folder)
{
    // Set first so that every failure below is logged under this package, and the results of an
    // earlier Unpack are cleared so that a failed one leaves no old project name.
    m_strPackagePath = packagePath;
    m_strProjectName.clear();
    m_lastError.clear();

    UniqueFd package(::open(QFile::encodeName(packagePath).constData(), O_RDONLY | O_CLOEXEC));
    struct stat st {};
    if (!package.Valid() || ::fstat(package.Get(), &st) != 0 || !S_ISREG(st.st_mode)) {
        // When the file did open but is not a regular one, such as a folder, errno says nothing
        // useful, so EINVAL stands in for it.
        Fail(QStringLiteral("cannot open the package: ") + Errno(package.Valid() ? EINVAL : errno));
        return 0;
    }
    const std::uint64_t size = std::uint64_t(st.st_size);

    // Pass 1: every record's name and length, before anything is written.
    std::vector<UnpackEntry> entries;
    QString projectName;
    std::set<QString> files;
    std::set<QString> folders;
    // Every round moves on by at least 259 bytes, so the loop ends. Records of 10 and 0 bytes
    // start at 0 and 269 and end at 528, which must be the file's size: left-over bytes are taken
    // for another record and checked as such. An empty file passes with no entries and gives an
    // empty unpack folder.
    for (std::uint64_t offset = 0; offset < size;) {
        const auto refuse = [&](const QString& why) {
            Fail(QStringLiteral("package refused: entry %1 at offset %2: %3").arg(entries.size() + 1).arg(offset).arg(why));
            return 0;
        };
        // Tested before the record is read, so 65536 entries pass and the next one is refused.
        if (entries.size() >= kMaxEntries)
            return refuse(QStringLiteral("more than %1 entries").arg(kMaxEntries));
        // Cannot wrap, as the loop condition keeps offset below size. It also guarantees that the
        // subtraction in the length check further down does not go below zero.
        if (size - offset < figmora::kRecordHeaderBytes)
            return refuse(QStringLiteral("cut short in its name or length"));
        unsigned char header[figmora::kRecordHeaderBytes];
        if (::pread(package.Get(), header, sizeof header, off_t(offset)) != ssize_t(sizeof header))
            return refuse(QStringLiteral("cannot read its header"));
        QString name;
        const char* reason = nullptr;
        if (!figmora::DecodeEntryNameField(std::span<const unsigned char, figmora::kEntryNameFieldBytes>(header, figmora::kEntryNameFieldBytes), name, reason)
            || !figmora::CheckEntryName(name, reason))
            return refuse(QString::fromLatin1(reason));
        const std::uint32_t length = figmora::ReadBigEndian32(header + figmora::kEntryNameFieldBytes);
        if (length > figmora::kMaxEntryBytes)
            return refuse(QStringLiteral("length %1 is not valid").arg(length));
        // Compared by subtraction, so a large length cannot overflow a sum. In a package of 300
        // bytes the first record may claim at most 300 - 259 = 41.
        if (length > size - offset - figmora::kRecordHeaderBytes)
            return refuse(QStringLiteral("length %1 past the end of the package").arg(length));
        UnpackEntry entry;
        entry.name = name;
        entry.folders = figmora::SplitEntryName(name);
        // takeLast removes the file name from the list, leaving only the folders in entry.folders.
        entry.fileName = QFile::encodeName(entry.folders.takeLast());
        entry.dataOffset = offset + figmora::kRecordHeaderBytes;
        entry.length = length;
        // A name that is a file in one record and a folder in another cannot both be made.
        QString path;
        // Both orders are caught: after a file "a", the entry "a\b" finds "a" in `files`; after
        // "a\b", a file "a" finds it in `folders` below. Two files of one name are no conflict.
        for (const QString& segment : entry.folders) {
            path += (path.isEmpty() ? QString() : QStringLiteral("/")) + segment;
            if (files.count(path))
                return refuse(QStringLiteral("%1 is a file and a folder").arg(path));
            folders.insert(path);
        }
        path += (path.isEmpty() ? QString() : QStringLiteral("/")) + QFile::decodeName(entry.fileName);
        if (folders.count(path))
            return refuse(QStringLiteral("%1 is a file and a folder").arg(path));
        files.insert(path);
        if (figmora::IsProjectEntryName(name))
            projectName = name;
        // At most `size`, thanks to the length check above.
        offset = entry.dataOffset + length;
        entries.push_back(std::move(entry));
    }

    // Pass 2: every record into a temporary file in its destination folder.
    const QFileInfo info(packagePath);
    // The unpack folder is created, opened and, on failure, removed relative to this descriptor,
    // so all three act in the same folder even if its path changes meanwhile.
    UniqueFd parent(::open(QFile::encodeName(info.absolutePath()).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!parent.Valid()) {
        Fail(QStringLiteral("cannot open the package's folder: ") + Errno(errno));
        return 0;
    }
    const QByteArray rootName = QFile::encodeName(info.fileName() + QStringLiteral(".d"));
    bool rootCreated = false;
    // An unpack folder left by an earlier run is used again. Files in it that the package does not
    // name stay as they are, and rollBack does not try to remove the folder.
    if (::mkdirat(parent.Get(), rootName.constData(), 0755) == 0)
        rootCreated = true;
    else if (errno != EEXIST) {
        Fail(QStringLiteral("cannot make the unpack folder: ") + Errno(errno));
        return 0;
    }
    UniqueFd root(::openat(parent.Get(), rootName.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    std::vector<QByteArray> created;
    // Each folder is opened once, link-free, and every later step works through that descriptor,
    // so a folder swapped for a link while unpacking is never entered.
    std::map<QStringList, UniqueFd> folderFds;
    // The order matters: temporary files go first, while the descriptors in folderFds are still
    // open, then the new folders in reverse order, so "img/Animation1" goes before "img".
    // AT_REMOVEDIR removes only empty folders, so one that something else has put a file into
    // stays. `why` is put together before the call, so the cleanup cannot change the errno it
    // reports.
    const auto rollBack = [&](const QString& why) {
        for (const UnpackEntry& entry : entries)
            if (!entry.tempName.isEmpty() && entry.folderFd >= 0)
                ::unlinkat(entry.folderFd, entry.tempName.constData(), 0);
        folderFds.clear();
        for (auto it = created.rbegin(); it != created.rend(); ++it)
            ::unlinkat(root.Get(), it->constData(), AT_REMOVEDIR);
        if (rootCreated)
            ::unlinkat(parent.Get(), rootName.constData(), AT_REMOVEDIR);
        Fail(why);
        return 0;
    };
    if (!root.Valid()) {
        // Saved at once, because the unlinkat below may overwrite errno.
        const int error = errno;
        if (rootCreated)
            ::unlinkat(parent.Get(), rootName.constData(), AT_REMOVEDIR);
        Fail(QStringLiteral("cannot open the unpack folder (a link is not followed): ") + Errno(error));
        return 0;
    }
    for (std::size_t i = 0; i < entries.size(); ++i) {
        UnpackEntry& entry = entries[i];
        // Looked up by the list of segments, so a thousand frames in one folder open and create it
        // only once.
        auto folderIt = folderFds.find(entry.folders);
        if (folderIt == folderFds.end()) {
            int error = 0;
            UniqueFd dir = OpenFolderChain(root.Get(), entry.folders, &created, error);
            if (!dir.Valid())
                return rollBack(QStringLiteral("entry %1 (%2): cannot make its folder (a link is not followed): %3")
                                    .arg(i + 1).arg(entry.name, Errno(error)));
            folderIt = folderFds.emplace(entry.folders, std::move(dir)).first;
        }
        // Borrowed from folderFds, which keeps it open until the renames are done; the entry must
        // not close it.
        entry.folderFd = folderIt->second.Get();
        UniqueFd file;
        // Only a name clash (EEXIST) is worth another suffix; any other error would come back, so
        // the loop stops and errno still holds the cause.
        for (int attempt = 0; attempt < 16 && !file.Valid(); ++attempt) {
            entry.tempName = entry.fileName + RandomSuffix();
            file = UniqueFd(::openat(entry.folderFd, entry.tempName.constData(),
                                     O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644));
            if (!file.Valid() && errno != EEXIST)
                break;
        }
        if (!file.Valid()) {
            const int openError = errno;
            // No file of this entry exists. If the last try met a name already in use, rollBack
            // would otherwise delete somebody else's file.
            entry.tempName.clear();
            return rollBack(QStringLiteral("entry %1 (%2): cannot create its file: %3").arg(i + 1).arg(entry.name, Errno(openError)));
        }
        if (!CopyRange(package.Get(), entry.dataOffset, entry.length, file.Get()))
            return rollBack(QStringLiteral("entry %1 (%2): cannot copy its bytes").arg(i + 1).arg(entry.name));
        file.Reset();  // a copy: it needs no sync, and a crash leaves only its temporary name
    }

    // Pass 3: nothing may stand in the way of a rename (a folder where a file goes), then rename.
    for (std::size_t i = 0; i < entries.size(); ++i) {
        struct stat target {};
        if (::fstatat(entries[i].folderFd, entries[i].fileName.constData(), &target, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(target.st_mode))
            return rollBack(QStringLiteral("entry %1 (%2): a folder of that name is in the way").arg(i + 1).arg(entries[i].name));
    }
    // Runs in record order: of two records with the same name, the later rename replaces the
    // earlier file, so the last record wins.
    for (std::size_t i = 0; i < entries.size(); ++i) {
        UnpackEntry& entry = entries[i];
        if (::renameat(entry.folderFd, entry.tempName.constData(), entry.folderFd, entry.fileName.constData()) != 0)
            return rollBack(QStringLiteral("entry %1 (%2): cannot put it in place: %3").arg(i + 1).arg(entry.name, Errno(errno)));
        entry.tempName.clear();
    }
    // The results are set only here, so after a failure the caller's `folder` keeps its old value
    // and the project name stays empty. A package without a project entry still succeeds, with an
    // empty name.
    m_strProjectName = projectName;
    folder = CgPackage::UnpackFolderOf(packagePath) + u'/';
    return 1;
}
