// Content text files and word reversal of the text object.
#include "Figmora/CCgTextObject.h"

#include <PlatformOs/TextCodec.h>

#include <QFile>
#include <QSaveFile>

#include <log4cplus/logger.h>
#include <log4cplus/loggingmacros.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

namespace {

log4cplus::Logger Logger()
{
    return log4cplus::Logger::getInstance("caption.text");
}

// Closes a descriptor on every path out.
struct FileDescriptor {
    int fd = -1;
    ~FileDescriptor()
    {
        if (fd >= 0)
            ::close(fd);
    }
};

}  // namespace

bool CCgTextObject::read_text(QString& out, const QString& path, int maxBytes, int keepLineBreaks)
{
    const QByteArray local = QFile::encodeName(path);
    if (local.isEmpty())
        return false;
    // Non-blocking, so that opening a FIFO some peer named does not wait for a writer; the type is
    // checked on the open descriptor, so nothing can be swapped in between.
    FileDescriptor file{::open(local.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC)};
    if (file.fd < 0) {
        LOG4CPLUS_WARN(Logger(), "content file " << local.constData() << " cannot be opened");
        return false;
    }
    struct stat info {};
    if (::fstat(file.fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        LOG4CPLUS_WARN(Logger(), "content file " << local.constData() << " is not a regular file; not read");
        return false;
    }
    std::int64_t n = info.st_size;
    if (maxBytes >= 0 && maxBytes < n)
        n = maxBytes;
    if (n > figmora::kMaxContentFileBytes) {
        LOG4CPLUS_WARN(Logger(), "content file " << local.constData() << " has " << info.st_size
                                                 << " bytes, more than a caption may show; not read");
        return false;
    }
    std::string bytes(static_cast<std::size_t>(n), '\0');
    std::size_t have = 0;
    while (have < bytes.size()) {
        const ssize_t got = ::read(file.fd, bytes.data() + have, bytes.size() - have);
        if (got < 0) {
            if (errno == EINTR)
                continue;
            LOG4CPLUS_WARN(Logger(), "content file " << local.constData() << " cannot be read");
            return false;
        }
        if (got == 0)
            break;  // shorter than it was a moment ago: take what is there
        have += static_cast<std::size_t>(got);
    }
    bytes.resize(have);

    QString text;
    if (bytes.size() >= 2 && std::uint8_t(bytes[0]) == 0xFF && std::uint8_t(bytes[1]) == 0xFE) {
        text = platform::DecodeUtf16Le(bytes);
        if (bytes.size() % 2)
            text.append(QChar(char16_t(std::uint8_t(bytes.back()))));  // the odd byte, high byte zero
    } else {
        text = platform::FromAnsi(bytes);
    }
    if (!keepLineBreaks)
        text.remove(QStringLiteral("\r\n"));
    out = text;
    return true;
}

int CCgTextObject::SaveContentToFile(const QString& text, const QString& path)
{
    QString lines = text;
    lines.replace(QStringLiteral("\n"), QStringLiteral("\r\n"));
    std::string bytes;
    if (auto ansi = platform::ToAnsi(lines, platform::Unconvertible::Fail)) {
        bytes = std::move(*ansi);
    } else {
        // A character outside GBK would become '?' in the code page: write UTF-16 instead, which
        // read_text knows by its byte-order mark.
        bytes = "\xFF\xFE" + platform::EncodeUtf16Le(lines);
    }
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes.data(), qint64(bytes.size())) != qint64(bytes.size()) ||
        !file.commit()) {
        LOG4CPLUS_WARN(Logger(), "content file " << path.toStdString() << " cannot be written: "
                                                 << file.errorString().toStdString());
        file.cancelWriting();
        return 0;
    }
    return 1;
}

void CCgTextObject::MakeStringReverseBySpace(QString& text, int alignEnd)
{
    if (text.isEmpty())
        return;
    const qsizetype length = text.size();
    const QStringList words = text.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    QString reversed;
    for (auto it = words.crbegin(); it != words.crend(); ++it) {
        reversed += *it;
        reversed += QLatin1Char(' ');
    }
    text = alignEnd ? reversed.right(length) : reversed.left(length);
}
