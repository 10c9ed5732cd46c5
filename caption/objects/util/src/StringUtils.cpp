#include "Figmora/StringUtils.h"

#include <PlatformOs/TextCodec.h>

#include <QFile>
#include <QString>

#include <log4cplus/logger.h>
#include <log4cplus/loggingmacros.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>
#include <string_view>

namespace {

log4cplus::Logger& UtilLog()
{
    static log4cplus::Logger logger = log4cplus::Logger::getInstance(LOG4CPLUS_TEXT("caption.objects"));
    return logger;
}

constexpr qsizetype kReadChunkChars = 1024;

}  // namespace

bool Unicode2Ansi(std::string& out, const char16_t* text)
{
    if (!text)
        return false;
    const auto ansi = platform::ToAnsi(QString::fromUtf16(text), platform::Unconvertible::Replace, '?');
    if (!ansi)
        return false;
    out = *ansi;
    return true;
}

bool Ansi2Unicode(std::u16string& out, const char* text)
{
    if (!text)
        return false;
    out = platform::FromAnsi(std::string_view(text)).toStdU16String();
    return true;
}

bool IsDigit(char c)
{
    // A plain comparison, not isdigit(): a GBK byte is negative as char, and isdigit of a
    // negative value other than EOF is undefined.
    return c >= '0' && c <= '9';
}

bool RefindFirstDigitStr(std::string& out, const char* text)
{
    if (!text)
        return false;
    const std::string_view s(text);
    std::size_t i = s.size();
    while (i > 0) {
        if (!IsDigit(s[i - 1])) {
            out.assign(s.substr(i));
            return !out.empty();
        }
        --i;
    }
    return false;
}

bool TrimStr(std::u16string& s, char16_t ch)
{
    if (s.empty())
        return false;
    const auto first = s.find_first_not_of(ch);
    if (first == std::u16string::npos) {
        s.clear();
        return true;
    }
    const auto last = s.find_last_not_of(ch);
    s = s.substr(first, last - first + 1);
    return true;
}

bool DelDisprintableChar(std::u16string& s)
{
    if (s.empty())
        return false;
    s.erase(std::remove_if(s.begin(), s.end(), [](char16_t c) { return c <= 31; }), s.end());
    return true;
}

bool read_text(std::u16string& out, const char16_t* path)
{
    if (!path)
        return false;
    const QString name = QString::fromUtf16(path);
    const QByteArray local = QFile::encodeName(name);
    // Non-blocking, so that a FIFO named here does not wait for a writer; the type and the size are
    // checked on the open descriptor, so nothing can be swapped in between.
    const int fd = local.isEmpty() ? -1 : ::open(local.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        LOG4CPLUS_WARN(UtilLog(), "read_text: cannot open \"" << name.toStdString() << "\": " << std::strerror(errno));
        return false;
    }
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_size > figmora::kMaxTextFileBytes) {
        LOG4CPLUS_WARN(UtilLog(), "read_text: \"" << name.toStdString() << "\" is not a regular file of at most "
                                                 << figmora::kMaxTextFileBytes << " bytes; not read");
        ::close(fd);
        return false;
    }
    // One byte more than the limit is asked for: a file that grew meanwhile is refused as well.
    std::string bytes(static_cast<std::size_t>(figmora::kMaxTextFileBytes) + 1, '\0');
    std::size_t have = 0;
    for (;;) {
        const ssize_t got = ::read(fd, bytes.data() + have, bytes.size() - have);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        have += static_cast<std::size_t>(got);
        if (have == bytes.size())
            break;
    }
    ::close(fd);
    if (have > static_cast<std::size_t>(figmora::kMaxTextFileBytes)) {
        LOG4CPLUS_WARN(UtilLog(), "read_text: \"" << name.toStdString() << "\" grew past "
                                                 << figmora::kMaxTextFileBytes << " bytes; not read");
        return false;
    }
    bytes.resize(have);
    // Decoded as one stream, so a two-byte character across a chunk border stays whole; the
    // chunks count decoded characters, as the wide stream this replaces read them.
    const QString text = platform::FromAnsi(std::string_view(bytes.data(), bytes.size()));
    out.clear();
    for (qsizetype start = 0; start < text.size(); start += kReadChunkChars) {
        const QStringView chunk = QStringView(text).mid(start, kReadChunkChars);
        const qsizetype nul = chunk.indexOf(QChar(u'\0'));
        const QStringView kept = nul < 0 ? chunk : chunk.left(nul);
        out.append(reinterpret_cast<const char16_t*>(kept.utf16()), static_cast<std::size_t>(kept.size()));
    }
    return true;
}
