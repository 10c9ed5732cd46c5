#include "Propwell/LoadTextFileContent.h"

#include "PlatformOs/TextFile.h"

#include <QFile>

#include <log4cplus/logger.h>
#include <log4cplus/loggingmacros.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace propwell {
namespace {

log4cplus::Logger& Logger()
{
    static log4cplus::Logger logger = log4cplus::Logger::getInstance(LOG4CPLUS_TEXT("caption.propwell"));
    return logger;
}

// Closes a descriptor on every way out.
class FileDescriptor {
public:
    explicit FileDescriptor(int fd) : m_fd(fd) {}
    ~FileDescriptor()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    int Get() const noexcept { return m_fd; }

private:
    int m_fd;
};

void RemoveLineBreaks(QString& text)
{
    text.remove(QStringLiteral("\r\n"));
    text.remove(u'\n');
    text.remove(u'\r');
}

}  // namespace

bool LoadTextFileContent(QString& text, const QString& path, int* length, bool keepLineBreaks)
{
    const QByteArray native = QFile::encodeName(path);
    if (path.isEmpty()) {
        LOG4CPLUS_WARN(Logger(), "text file: no path given");
        return false;
    }
    // Opened without blocking and checked on the open descriptor: a pipe or a device picked in the
    // dialog would otherwise hang the editor, and a check by name could be raced by a rename.
    const FileDescriptor fd(::open(native.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    if (fd.Get() < 0) {
        LOG4CPLUS_WARN(Logger(), "text file " << native.constData() << ": cannot open: " << std::strerror(errno));
        return false;
    }
    struct stat info {};
    if (::fstat(fd.Get(), &info) != 0 || !S_ISREG(info.st_mode)) {
        LOG4CPLUS_WARN(Logger(), "text file " << native.constData() << ": not a regular file");
        return false;
    }
    // One byte past the limit tells the decoder whether a character at the limit goes on behind it.
    std::string bytes(static_cast<std::size_t>(kTextFileMaxBytes) + 1, '\0');
    std::size_t got = 0;
    while (got < bytes.size()) {
        const ssize_t n = ::read(fd.Get(), bytes.data() + got, bytes.size() - got);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            LOG4CPLUS_WARN(Logger(), "text file " << native.constData() << ": cannot read: " << std::strerror(errno));
            return false;
        }
        if (n == 0)
            break;
        got += static_cast<std::size_t>(n);
    }
    bytes.resize(got);

    platform::DecodedTextFile decoded =
        platform::DecodeTextFile(bytes, static_cast<std::size_t>(kTextFileMaxBytes));
    if (!keepLineBreaks)
        RemoveLineBreaks(decoded.text);
    text = decoded.text;
    if (length)
        *length = static_cast<int>(decoded.bytesUsed);
    return true;
}

}  // namespace propwell
