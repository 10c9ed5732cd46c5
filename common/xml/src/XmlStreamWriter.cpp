// Element by element into the thread's stream buffer, escaped as the document writer escapes text,
// and from our UTF-16 texts straight into UTF-8 without a converted copy of each.
#include "Gearbin/XmlStreamWriter.h"

#include "HandleAccess.h"
#include "XmlCharacters.h"
#include "XmlOutput.h"

#include <log4cplus/loggingmacros.h>

#include <charconv>
#include <cstring>
#include <vector>

namespace gearbin {

struct XmlStreamWriter::State {
    State() : out(StreamScratch()) {}
    explicit State(const QString& path)
        : path(path), file(std::make_unique<SaveFileSink>(path)), out(StreamChunk(), *file)
    {
    }

    bool Fail(const QString& why)
    {
        if (error.isEmpty())
            error = why;
        return false;
    }

    // Whether the writer holds a whole document to save; logs why not.
    bool Whole(const QString& target)
    {
        if (!Failed() && !open.empty())
            Fail(QStringLiteral("<%1> is still open").arg(QString::fromUtf8(open.back().first)));
        if (!Failed() && !begun)
            Fail(QStringLiteral("nothing was written"));
        if (Failed()) {
            LOG4CPLUS_ERROR(Logger(), "not saving \"" << target.toStdString() << "\": " << error.toStdString());
            return false;
        }
        return true;
    }

    // True once the writer has failed; a failed write of the file counts from the next element on
    // (what comes before it is dropped by the buffer).
    bool Failed()
    {
        if (error.isEmpty() && file != nullptr && !file->Ok())
            error = file->Error();
        return !error.isEmpty();
    }

    // The tag's length when it is an XML name, else 0 (and the writer fails). A list's tags are
    // short ASCII names, settled in the pass that measures them; others take the general rules.
    std::size_t Name(const char* tag)
    {
        std::size_t n = 0;
        bool plain = tag != nullptr;
        for (; plain && tag[n] != 0; ++n) {
            const char c = tag[n];
            const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == ':';
            plain = letter || (n > 0 && ((c >= '0' && c <= '9') || c == '-' || c == '.'));
        }
        if (plain && n > 0)
            return n;
        if (tag != nullptr && IsXmlNameUtf8(tag))
            return std::strlen(tag);
        Fail(QStringLiteral("element name \"%1\" is not an XML name").arg(QString::fromUtf8(tag)));
        return 0;
    }

    void StartTag(const char* tag, std::size_t length)
    {
        begun = true;
        out.Put('<');
        out.Put(tag, length);
        out.Put('>');
    }

    void EndTag(const char* tag, std::size_t length)
    {
        out.Put("</", 2);
        out.Put(tag, length);
        out.Put('>');
    }

    // The text in UTF-8, "&", "<", ">" and carriage returns as references; false for a character
    // XML cannot carry (a control character, a lone surrogate, U+FFFE, U+FFFF).
    bool PutText(QStringView text)
    {
        const char16_t* p = text.utf16();
        const std::size_t n = static_cast<std::size_t>(text.size());
        // At most five bytes per UTF-16 unit ("&amp;", "&#xD;"; three for any other unit, four for
        // a pair of two).
        char* const start = out.Reserve(n * 5);
        char* d = start;
        for (std::size_t i = 0; i < n; ++i) {
            const char16_t c = p[i];
            if (c < 0x80) {
                switch (c) {
                case u'&': std::memcpy(d, "&amp;", 5); d += 5; continue;
                case u'<': std::memcpy(d, "&lt;", 4); d += 4; continue;
                case u'>': std::memcpy(d, "&gt;", 4); d += 4; continue;
                case u'\r': std::memcpy(d, "&#xD;", 5); d += 5; continue;
                case u'\t':
                case u'\n': break;
                default:
                    if (c < 0x20)
                        return Fail(QStringLiteral("text holds characters XML cannot carry"));
                    break;
                }
                *d++ = static_cast<char>(c);
            } else if (c < 0x800) {
                *d++ = static_cast<char>(0xC0 | (c >> 6));
                *d++ = static_cast<char>(0x80 | (c & 0x3F));
            } else if (QChar::isHighSurrogate(c) && i + 1 < n && QChar::isLowSurrogate(p[i + 1])) {
                const char32_t cp = QChar::surrogateToUcs4(c, p[++i]);
                *d++ = static_cast<char>(0xF0 | (cp >> 18));
                *d++ = static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
                *d++ = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
                *d++ = static_cast<char>(0x80 | (cp & 0x3F));
            } else {
                if (QChar::isSurrogate(c) || !IsXmlChar(c))
                    return Fail(QStringLiteral("text holds characters XML cannot carry"));
                *d++ = static_cast<char>(0xE0 | (c >> 12));
                *d++ = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
                *d++ = static_cast<char>(0x80 | (c & 0x3F));
            }
        }
        out.Advance(static_cast<std::size_t>(d - start));
        return true;
    }

    QString path;                        // of a writer into a file
    std::unique_ptr<SaveFileSink> file;  // the file being written, or none (into memory)
    OutputBuffer out;
    std::vector<std::pair<const char*, std::size_t>> open;  // tags of the open elements, innermost last
    QString error;
    bool begun = false;  // an element was written
};

XmlStreamWriter::XmlStreamWriter() : m_state(std::make_unique<State>()) {}

XmlStreamWriter::XmlStreamWriter(const QString& path) : m_state(std::make_unique<State>(path)) {}

XmlStreamWriter::~XmlStreamWriter() = default;

void XmlStreamWriter::Open(const char* tag)
{
    State& s = *m_state;
    const std::size_t length = s.Failed() ? 0 : s.Name(tag);
    if (length == 0)
        return;
    s.StartTag(tag, length);
    s.open.emplace_back(tag, length);
}

void XmlStreamWriter::Close()
{
    State& s = *m_state;
    if (!s.error.isEmpty())
        return;
    if (s.open.empty()) {
        s.Fail(QStringLiteral("an element closed that was never opened"));
        return;
    }
    s.EndTag(s.open.back().first, s.open.back().second);
    s.open.pop_back();
}

void XmlStreamWriter::Text(const char* tag, QStringView text)
{
    State& s = *m_state;
    const std::size_t length = s.error.isEmpty() ? s.Name(tag) : 0;
    if (length == 0)
        return;
    s.StartTag(tag, length);
    if (s.PutText(text))
        s.EndTag(tag, length);
}

void XmlStreamWriter::Number(const char* tag, std::int64_t value)
{
    State& s = *m_state;
    const std::size_t length = s.error.isEmpty() ? s.Name(tag) : 0;
    if (length == 0)
        return;
    s.StartTag(tag, length);
    char digits[24];
    const auto written = std::to_chars(digits, digits + sizeof digits, value);
    s.out.Put(digits, static_cast<std::size_t>(written.ptr - digits));
    s.EndTag(tag, length);
}

bool XmlStreamWriter::Ok() const noexcept
{
    return m_state->error.isEmpty() && (m_state->file == nullptr || m_state->file->Ok());
}

QString XmlStreamWriter::Error() const
{
    if (m_state->error.isEmpty() && m_state->file != nullptr)
        return m_state->file->Error();
    return m_state->error;
}

std::string_view XmlStreamWriter::Written() const
{
    return m_state->out.Written();
}

bool XmlStreamWriter::Save(const QString& path)
{
    State& s = *m_state;
    if (s.file != nullptr) {
        s.Fail(QStringLiteral("a writer into a file is finished with Commit"));
        s.Whole(path);
        s.file->Cancel();
        return false;
    }
    return s.Whole(path) && WriteFileAtomically(path, s.out.Written());
}

bool XmlStreamWriter::Commit()
{
    State& s = *m_state;
    if (s.file == nullptr) {
        s.Fail(QStringLiteral("a writer into memory is saved with Save"));
        s.Whole(QString());
        return false;
    }
    if (!s.Whole(s.path)) {
        s.file->Cancel();
        return false;
    }
    s.out.Flush();
    const bool saved = s.file->Commit();  // logs why not
    s.Failed();
    return saved;
}

}  // namespace gearbin
