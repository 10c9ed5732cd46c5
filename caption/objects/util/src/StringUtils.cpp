#include "Figmora/StringUtils.h"

#include <PlatformOs/TextCodec.h>

#include <QFile>
#include <QString>

#include <log4cplus/logger.h>
#include <log4cplus/loggingmacros.h>

#include <algorithm>
#include <cstring>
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
    QFile file(name);
    if (!file.open(QIODevice::ReadOnly)) {
        LOG4CPLUS_WARN(UtilLog(), "read_text: cannot open \"" << name.toStdString() << "\": "
                                                             << file.errorString().toStdString());
        return false;
    }
    const QByteArray bytes = file.readAll();
    // Decoded as one stream, so a two-byte character across a chunk border stays whole; the
    // chunks count decoded characters, as the wide stream this replaces read them.
    const QString text = platform::FromAnsi(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
    out.clear();
    for (qsizetype start = 0; start < text.size(); start += kReadChunkChars) {
        const QStringView chunk = QStringView(text).mid(start, kReadChunkChars);
        const qsizetype nul = chunk.indexOf(QChar(u'\0'));
        const QStringView kept = nul < 0 ? chunk : chunk.left(nul);
        out.append(reinterpret_cast<const char16_t*>(kept.utf16()), static_cast<std::size_t>(kept.size()));
    }
    return true;
}
