// Creating, loading and saving documents; the file and folder helpers.
#include "Gearbin/Gearbin.h"

#include "HandleAccess.h"
#include "SaveFileSink.h"
#include "PlatformOs/Paths.h"

#include <QFile>
#include <QFileInfo>

#include <log4cplus/loggingmacros.h>

#include <glob.h>

#include <string_view>

namespace {

using gearbin::HandleAccess;
using gearbin::Logger;

// Configuration files and caption projects are small; anything near this size is not one of
// ours, and reading it whole would only exhaust memory.
constexpr qint64 kMaxXmlFileBytes = 256LL * 1024 * 1024;

std::string Utf8(const QString& text)
{
    return text.toStdString();
}

}  // namespace

namespace gearbin {

// Writes the bytes to a temporary file beside path and renames it over path only when every byte
// (and the flush to disk) succeeded, so a failed or interrupted save leaves the old file whole.
bool WriteFileAtomically(const QString& path, std::string_view bytes)
{
    SaveFileSink file(path);
    file.Write(bytes);
    return file.Commit();
}

}  // namespace gearbin

IXMLDOMDocumentPtr xmlLoadFile(const QString& path)
{
    if (path.isEmpty())
        return nullptr;
    const QFileInfo info(path);
    if (!info.exists()) {
        LOG4CPLUS_INFO(Logger(), "XML file \"" << Utf8(path) << "\" does not exist");
        return nullptr;
    }
    if (!info.isFile()) {
        LOG4CPLUS_WARN(Logger(), "cannot load \"" << Utf8(path) << "\": not a file");
        return nullptr;
    }
    if (info.size() > kMaxXmlFileBytes) {
        LOG4CPLUS_WARN(Logger(), "cannot load \"" << Utf8(path) << "\": " << info.size() << " bytes is too large");
        return nullptr;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        LOG4CPLUS_WARN(Logger(), "cannot load \"" << Utf8(path) << "\": " << Utf8(file.errorString()));
        return nullptr;
    }
    // Read what the size check allowed, plus one byte to notice a file that grew meanwhile (being
    // rewritten by someone else); never ask for the whole limit, which would allocate it.
    QByteArray bytes = file.read(info.size() + 1);
    if (bytes.size() > info.size()) {
        LOG4CPLUS_WARN(Logger(), "cannot load \"" << Utf8(path) << "\": the file changed while being read");
        return nullptr;
    }
    file.close();
    // The bytes are parsed where they were read. A parse error is located in the file read again:
    // the parse has written over the first reading.
    QString error;
    const IXMLDOMDocumentPtr parsed = gearbin::ParseOwnedBytes(std::move(bytes), &error, [&path, &info] {
        QFile again(path);
        return again.open(QIODevice::ReadOnly) ? again.read(info.size()) : QByteArray();
    });
    if (!parsed) {
        LOG4CPLUS_WARN(Logger(), "cannot load \"" << Utf8(path) << "\": " << Utf8(error));
        return nullptr;
    }
    // Remember the absolute location so that a later change of the working folder cannot move
    // where a save-back lands.
    HandleAccess::State(parsed)->location = info.absoluteFilePath();
    return parsed;
}

IXMLDOMDocumentPtr xmlCreateDoc(const QString& rootTag, const SXmlAttPair* pairs, int count)
{
    IXMLDOMDocumentPtr document = HandleAccess::NewDocument(std::make_shared<gearbin::DocumentState>());
    if (rootTag.isEmpty())
        return document;
    const IXMLDOMElementPtr root = gearbin::CreateElementIn(document, rootTag, pairs, count);
    if (!root)
        return document;
    if (document.Document().prepend_move(root.Node()).empty())
        return nullptr;
    return document;
}

short xmlSaveDoc(const IXMLDOMDocumentPtr& document, const QString& path)
{
    if (!document)
        throw gearbin::XmlComError(gearbin::kEPointer);
    const QString target = path.isEmpty() ? document.Location() : path;
    if (target.isEmpty()) {
        LOG4CPLUS_WARN(Logger(), "cannot save an XML document that was not loaded from a file without a path");
        return 0;
    }
    QString error;
    bool serialized = false;
    // Written into the file as it is made: a large list is never held whole in memory once more.
    const bool saved = gearbin::SaveDocument(document, target, &error, &serialized);
    if (!serialized) {
        LOG4CPLUS_ERROR(Logger(), "not saving \"" << Utf8(target) << "\": " << Utf8(error));
        return 0;
    }
    return saved ? 1 : 0;
}

short xmlSaveDoc(const IXMLDOMElementPtr& element, const QString& path)
{
    if (!element)
        return 0;
    return xmlSaveDoc(HandleAccess::Document(element), path);
}

IXMLDOMDocumentPtr xmlGetDoc(const IXMLDOMElementPtr& element)
{
    if (!element)
        return nullptr;
    return HandleAccess::Document(element);
}

IXMLDOMElementPtr xmlGetDocElement(const IXMLDOMDocumentPtr& document)
{
    if (!document)
        return nullptr;
    return HandleAccess::Element(document, gearbin::DocumentElementOf(*HandleAccess::State(document)));
}

IXMLDOMElementPtr xmlGetDocElement(const QString& path, IXMLDOMDocumentPtr& document)
{
    document = xmlLoadFile(path);
    return xmlGetDocElement(document);
}

IXMLDOMElementPtr xmlGetDocElement(const QString& path)
{
    return xmlGetDocElement(xmlLoadFile(path));
}

int xmlIsFileExist(const QString& path)
{
    // A relative path never counts: its meaning would depend on the working folder.
    if (!platform::IsAbsolutePath(path))
        return 0;
    // glob(3) without GLOB_TILDE or GLOB_BRACE expands nothing but the wildcards; no shell runs.
    glob_t found{};
    const QByteArray pattern = QFile::encodeName(path);
    const int rc = ::glob(pattern.constData(), GLOB_NOSORT | GLOB_NOESCAPE | GLOB_PERIOD, nullptr, &found);
    const bool exists = rc == 0 && found.gl_pathc > 0;
    ::globfree(&found);
    return exists ? 1 : 0;
}

QString xmlGetExePath(int withTrailingSlash)
{
    const QString folder = platform::ProgramFolder();
    if (!platform::IsAbsolutePath(folder))
        return QString();  // the program's own file could not be read
    QString result = folder;
    if (!result.endsWith(u'/'))
        result += u'/';
    if (!withTrailingSlash)
        result.chop(1);
    return result;
}
