#include "Corestead/config/CIni.h"

#include "PlatformOs/Paths.h"
#include "PlatformOs/TextCodec.h"

#include <QFile>
#include <QSaveFile>
#include <QStringDecoder>

#include <log4cplus/logger.h>
#include <log4cplus/loggingmacros.h>

#include <algorithm>
#include <cerrno>
#include <limits.h>
#include <mutex>
#include <optional>
#include <unistd.h>
#include <vector>

namespace {

log4cplus::Logger Logger()
{
    return log4cplus::Logger::getInstance("playout.base");
}

// Writes of every CIni object of the process go one at a time, so two writers of one file cannot
// lose each other's change between reading and renaming.
std::mutex& WriteLock()
{
    static std::mutex lock;
    return lock;
}

struct IniLine {
    enum class Kind { Invalid = 0, Blank, Comment, Section, Key, Other };
    Kind kind = Kind::Invalid;
    QString raw;    // the line as it stands in the file (without its line end)
    QString name;   // Section: the section name; Key: the key
    QString value;  // Key: the value without blanks and quotes
};

QString Unquote(const QString& value)
{
    if (value.size() >= 2 && (value.front() == u'"' || value.front() == u'\'') && value.back() == value.front())
        return value.mid(1, value.size() - 2);
    return value;
}

IniLine ParseLine(const QString& raw)
{
    IniLine line;
    line.raw = raw;
    const QString trimmed = raw.trimmed();
    if (trimmed.isEmpty()) {
        line.kind = IniLine::Kind::Blank;
    } else if (trimmed.startsWith(u';') || trimmed.startsWith(u'#')) {
        line.kind = IniLine::Kind::Comment;
    } else if (trimmed.startsWith(u'[')) {
        line.kind = IniLine::Kind::Section;
        const qsizetype close = trimmed.indexOf(u']');
        line.name = (close < 0 ? trimmed.mid(1) : trimmed.mid(1, close - 1)).trimmed();
    } else if (const qsizetype eq = trimmed.indexOf(u'='); eq >= 0) {
        line.kind = IniLine::Kind::Key;
        line.name = trimmed.left(eq).trimmed();
        line.value = Unquote(trimmed.mid(eq + 1).trimmed());
    } else {
        line.kind = IniLine::Kind::Other;
        line.value = trimmed;
    }
    return line;
}

// A half of a surrogate pair cannot be written as UTF-8; it reads as U+FFFD here already, so the
// lines a write does not touch read the same before and after it.
QString WithoutLoneSurrogates(QString text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate())
            ++i;
        else if (text[i].isSurrogate())
            text[i] = QChar::ReplacementCharacter;
    }
    return text;
}

QString DecodeFile(const QByteArray& bytes)
{
    if (bytes.startsWith("\xEF\xBB\xBF"))
        return QString::fromUtf8(bytes.mid(3));
    if (bytes.startsWith("\xFF\xFE"))
        return WithoutLoneSurrogates(
            platform::DecodeUtf16Le(std::string_view(bytes.constData() + 2, static_cast<std::size_t>(bytes.size() - 2))));
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8.decode(bytes);
    if (!utf8.hasError())
        return text;
    // Not UTF-8: a file written by an older Windows machine in its ANSI code page.
    return platform::FromAnsi(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
}

// The lines of the file; an empty list for a missing file; nullopt when it exists but cannot be read.
std::optional<std::vector<IniLine>> ReadLines(const QString& path)
{
    QFile file(path);
    if (!file.exists())
        return std::vector<IniLine>();
    if (!file.open(QIODevice::ReadOnly)) {
        LOG4CPLUS_WARN(Logger(), "cannot read " << path.toStdString() << ": " << file.errorString().toStdString());
        return std::nullopt;
    }
    const QString text = DecodeFile(file.readAll());
    std::vector<IniLine> lines;
    const QStringList raw = text.split(u'\n');
    for (qsizetype i = 0; i < raw.size(); ++i) {
        QString line = raw[i];
        if (line.endsWith(u'\r'))
            line.chop(1);
        if (i == raw.size() - 1 && line.isEmpty())
            break;  // the end of the last line, not an empty line
        lines.push_back(ParseLine(line));
    }
    return lines;
}

// 0 on success, else an errno value.
int WriteLines(const QString& path, const std::vector<IniLine>& lines, bool ownerOnly)
{
    for (const QString& stale : platform::RemoveStaleSaveTemporaries(path))
        LOG4CPLUS_INFO(Logger(), "removed " << stale.toStdString() << ", left by a save that did not finish");
    QByteArray bytes;
    for (const IniLine& line : lines) {
        bytes += line.raw.toUtf8();
        bytes += '\n';
    }
    QSaveFile file(path);
    errno = 0;
    // An owner-only file is never readable by others, not even for the moment of its first write.
    const bool opened = file.open(QIODevice::WriteOnly) &&
                        (!ownerOnly || file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner));
    if (!opened || file.write(bytes) != bytes.size() || !file.commit()) {
        const int code = errno != 0 ? errno : EIO;
        LOG4CPLUS_WARN(Logger(), "cannot write " << path.toStdString() << ": " << file.errorString().toStdString());
        return code;
    }
    return 0;
}

bool SameName(const QString& a, const QString& b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

// Index of the first header of that section, or -1.
qsizetype FindSection(const std::vector<IniLine>& lines, const QString& section)
{
    for (std::size_t i = 0; i < lines.size(); ++i)
        if (lines[i].kind == IniLine::Kind::Section && SameName(lines[i].name, section))
            return static_cast<qsizetype>(i);
    return -1;
}

// One past the last line of the section that starts at `header`.
std::size_t SectionEnd(const std::vector<IniLine>& lines, std::size_t header)
{
    std::size_t end = header + 1;
    while (end < lines.size() && lines[end].kind != IniLine::Kind::Section)
        ++end;
    return end;
}

qsizetype FindKey(const std::vector<IniLine>& lines, qsizetype header, const QString& key)
{
    if (header < 0)
        return -1;
    const std::size_t end = SectionEnd(lines, static_cast<std::size_t>(header));
    for (std::size_t i = static_cast<std::size_t>(header) + 1; i < end; ++i)
        if (lines[i].kind == IniLine::Kind::Key && SameName(lines[i].name, key))
            return static_cast<qsizetype>(i);
    return -1;
}

bool HasLineBreak(const QString& text)
{
    return text.contains(u'\n') || text.contains(u'\r');
}

// Cuts to `max` characters without separating the halves of a surrogate pair.
QString CutChars(const QString& text, qsizetype max)
{
    if (text.size() <= max)
        return text;
    qsizetype cut = max;
    if (cut > 0 && text[cut - 1].isHighSurrogate())
        --cut;
    return text.left(cut);
}

QString ProgramPath()
{
    char buffer[PATH_MAX];
    const ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof(buffer) - 1);
    if (n <= 0)
        return platform::JoinPath(platform::ProgramFolder(), QStringLiteral("program"));
    return QString::fromLocal8Bit(buffer, static_cast<qsizetype>(n));
}

// Appends `items` to `out` while they fit in `budget` characters, each taking its length plus one
// separator, with one more for the final terminator; the item that does not fit is cut.
void FillWithin(const QStringList& items, qsizetype budget, QStringList& out)
{
    qsizetype remaining = budget - 1;
    for (const QString& item : items) {
        if (item.size() + 1 <= remaining) {
            out.append(item);
            remaining -= item.size() + 1;
            continue;
        }
        if (remaining > 1)
            out.append(CutChars(item, remaining - 1));
        break;
    }
}

}  // namespace

CIni::CIni() : m_strFileName(ProgramPath() + QStringLiteral(".ini")) {}

CIni::CIni(const QString& name)
{
    SetFileName(name);
}

int CIni::SetFileName(const QString& name)
{
    m_strFileName = platform::JoinPath(platform::ProgramFolder(), name);
    return 1;
}

void CIni::SetFilePath(const QString& path)
{
    m_strFileName = path;
}

QString CIni::GetValue(const QString& section, const QString& key) const
{
    const auto lines = ReadLines(m_strFileName);
    if (!lines)
        return QString();
    const qsizetype index = FindKey(*lines, FindSection(*lines, section), key);
    return index < 0 ? QString() : CutChars((*lines)[static_cast<std::size_t>(index)].value, kMaxValueChars);
}

int CIni::SetValue(const QString& section, const QString& key, const QString& value, bool)
{
    return SetValues(section, {{key, value}});
}

int CIni::SetValues(const QString& section, const std::vector<std::pair<QString, QString>>& entries)
{
    for (const auto& [key, value] : entries) {
        if (section.trimmed().isEmpty() || key.trimmed().isEmpty() || HasLineBreak(section) || HasLineBreak(key) ||
            HasLineBreak(value) || section.contains(u']') || key.contains(u'=')) {
            LOG4CPLUS_WARN(Logger(), "refused to write an INI entry that would break " << m_strFileName.toStdString()
                                         << " (section \"" << section.toStdString() << "\", key \"" << key.toStdString() << "\")");
            return 0;
        }
    }
    std::lock_guard lock(WriteLock());
    auto lines = ReadLines(m_strFileName);
    if (!lines)
        return 0;

    for (const auto& [key, value] : entries) {
        IniLine entry = ParseLine(key.trimmed() + u'=' + value);
        const qsizetype header = FindSection(*lines, section);
        if (header < 0) {
            if (!lines->empty() && lines->back().kind != IniLine::Kind::Blank)
                lines->push_back(ParseLine(QString()));
            lines->push_back(ParseLine(u'[' + section.trimmed() + u']'));
            lines->push_back(std::move(entry));
        } else if (const qsizetype index = FindKey(*lines, header, key); index >= 0) {
            IniLine& existing = (*lines)[static_cast<std::size_t>(index)];
            existing = ParseLine(existing.name + u'=' + value);
        } else {
            // After the section's last line that is not blank, so a blank line before the next section stays.
            std::size_t at = SectionEnd(*lines, static_cast<std::size_t>(header));
            while (at > static_cast<std::size_t>(header) + 1 && (*lines)[at - 1].kind == IniLine::Kind::Blank)
                --at;
            lines->insert(lines->begin() + static_cast<std::ptrdiff_t>(at), std::move(entry));
        }
    }
    return WriteLines(m_strFileName, *lines, m_bOwnerOnly) == 0 ? 1 : 0;
}

int CIni::DelSection(const QString& section)
{
    std::lock_guard lock(WriteLock());
    auto lines = ReadLines(m_strFileName);
    if (!lines)
        return 0;
    const qsizetype header = FindSection(*lines, section);
    if (header < 0)
        return 1;
    const std::size_t end = SectionEnd(*lines, static_cast<std::size_t>(header));
    lines->erase(lines->begin() + header, lines->begin() + static_cast<std::ptrdiff_t>(end));
    return WriteLines(m_strFileName, *lines, m_bOwnerOnly) == 0 ? 1 : 0;
}

int CIni::DelKey(const QString& section, const QString& key)
{
    std::lock_guard lock(WriteLock());
    auto lines = ReadLines(m_strFileName);
    if (!lines)
        return 0;
    const qsizetype index = FindKey(*lines, FindSection(*lines, section), key);
    if (index < 0)
        return 1;
    lines->erase(lines->begin() + index);
    return WriteLines(m_strFileName, *lines, m_bOwnerOnly) == 0 ? 1 : 0;
}

int CIni::GetSections(QStringList& names) const
{
    names.clear();
    const auto lines = ReadLines(m_strFileName);
    if (!lines)
        return 0;
    QStringList all;
    for (const IniLine& line : *lines)
        if (line.kind == IniLine::Kind::Section)
            all.append(CutChars(line.name, kMaxValueChars));
    FillWithin(all, kMaxSectionNamesChars, names);
    return static_cast<int>(names.size());
}

int CIni::GetKeyValues(QStringList& keys, QStringList& values, const QString& section) const
{
    keys.clear();
    values.clear();
    const auto lines = ReadLines(m_strFileName);
    if (!lines)
        return 0;
    const qsizetype header = FindSection(*lines, section);
    if (header < 0)
        return 0;
    QStringList entries;
    const std::size_t end = SectionEnd(*lines, static_cast<std::size_t>(header));
    for (std::size_t i = static_cast<std::size_t>(header) + 1; i < end; ++i) {
        const IniLine& line = (*lines)[i];
        if (line.kind == IniLine::Kind::Key)
            entries.append(line.name + u'=' + line.value);
        else if (line.kind == IniLine::Kind::Other)
            entries.append(line.value);
    }
    QStringList kept;
    FillWithin(entries, kMaxSectionChars, kept);
    for (const QString& entry : kept) {
        const qsizetype eq = entry.indexOf(u'=');
        keys.append(eq < 0 ? QString() : entry.left(eq));
        values.append(eq < 0 ? entry : entry.mid(eq + 1));
    }
    return static_cast<int>(keys.size());
}

int CIni::DelAllSections()
{
    // Sections are found by their headers in the file, not by the names GetSections hands out: those
    // are cut to a value's length and to a budget, so a long name or a long file would be left
    // behind while "all removed" was reported.
    while (true) {
        std::lock_guard lock(WriteLock());
        auto lines = ReadLines(m_strFileName);
        if (!lines)
            return EIO;
        const auto header = std::find_if(lines->begin(), lines->end(),
                                         [](const IniLine& line) { return line.kind == IniLine::Kind::Section; });
        if (header == lines->end())
            return 0;
        const std::size_t end = SectionEnd(*lines, static_cast<std::size_t>(header - lines->begin()));
        lines->erase(header, lines->begin() + static_cast<std::ptrdiff_t>(end));
        if (const int code = WriteLines(m_strFileName, *lines, m_bOwnerOnly); code != 0)
            return code;
    }
}
