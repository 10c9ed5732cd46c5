// The root's children walked straight from a document's bytes (CXmlParser::WalkPlainRootChildren).
//
// A list file is loaded while on air, and a tree of its half a million elements cost most of a load:
// a pass to check the bytes, one to check the markup, the parse building the tree, then the walk
// over it. The files the store writes have a plain form, read here in one pass that checks as it
// goes. The form is narrow on purpose: a document in it is one the full reader loads, and the
// texts it holds are its bytes as they stand but for the references our writer uses (no line end
// to convert), so the calls made are the ones the tree walk would make. Anything else stops the walk; the caller
// then loads the document as a tree, which refuses what is wrong with its reason.
#include "Corestead/config/CXmlParser.h"

#include "Gearbin/Gearbin.h"

#include <QFile>
#include <QFileInfo>

#include <cstddef>
#include <cstring>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace {

// The tree's load refuses larger files; they are left to it to refuse.
constexpr qint64 kMaxPlainFileBytes = 256LL * 1024 * 1024;

// What the full reader drops as a text of blanks only. A carriage return is one too, but the
// reader turns line ends into line feeds, so a text holding one is not its bytes: not plain.
bool IsBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\n';
}

// Byte by byte: tags are a few bytes, where a library call per comparison cost more than comparing.
bool SameBytes(const char* a, std::string_view b)
{
    for (std::size_t i = 0; i < b.size(); ++i)
        if (a[i] != b[i])
            return false;
    return true;
}

bool IsNameStart(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == ':';
}

bool IsNameByte(char c)
{
    return IsNameStart(c) || (c >= '0' && c <= '9') || c == '-' || c == '.';
}

class PlainReader {
public:
    explicit PlainReader(std::string_view text) : m_t(text) {}

    bool AtEnd() const { return m_i >= m_t.size(); }
    std::size_t Position() const { return m_i; }
    // The byte at the position and the one after it ('\0' past the end).
    char Here() const { return m_i < m_t.size() ? m_t[m_i] : '\0'; }
    char Next() const { return m_i + 1 < m_t.size() ? m_t[m_i + 1] : '\0'; }

    void SkipBlanks()
    {
        while (m_i < m_t.size() && IsBlank(m_t[m_i]))
            ++m_i;
    }

    // Steps over `literal` when it stands at the position.
    bool Take(std::string_view literal)
    {
        if (m_t.size() - m_i < literal.size() || !SameBytes(m_t.data() + m_i, literal))
            return false;
        m_i += literal.size();
        return true;
    }

    // "<name" at the position: the name, the position after it.
    bool StartTag(std::string_view& name)
    {
        if (Here() != '<' || !IsNameStart(Next()))
            return false;
        const std::size_t from = ++m_i;
        for (++m_i; m_i < m_t.size() && IsNameByte(m_t[m_i]);)
            ++m_i;
        name = m_t.substr(from, m_i - from);
        return true;
    }

    // "</name>" at the position, exactly: a name of another element, or blanks before the '>',
    // are for the full reader to judge.
    bool EndTag(std::string_view name)
    {
        if (Here() != '<' || Next() != '/' || m_t.size() - m_i < name.size() + 3 ||
            !SameBytes(m_t.data() + m_i + 2, name) || m_t[m_i + 2 + name.size()] != '>')
            return false;
        m_i += name.size() + 3;
        return true;
    }

    // The text from the position to the next '<', which it stops at: empty when it is only blanks
    // (the reader keeps no text node for it), its references replaced as the reader replaces them
    // (then the view is into a buffer of the reader's, valid until the next text). False for a text
    // that is not plain (a carriage return, a reference of another form), one holding what XML
    // cannot carry, or one running to the end.
    bool Text(std::string_view& text)
    {
        const std::size_t from = m_i;
        bool blank = true;
        bool ascii = true;
        bool references = false;
        for (; m_i < m_t.size(); ++m_i) {
            const auto c = static_cast<unsigned char>(m_t[m_i]);
            if (c == '<')
                break;
            if (c == '\r')
                return false;
            references = references || c == '&';
            if (c < 0x20 && c != '\t' && c != '\n')
                return false;
            if (c >= 0x80)
                ascii = false;
            blank = blank && IsBlank(static_cast<char>(c));
        }
        if (m_i >= m_t.size())
            return false;
        text = m_t.substr(from, m_i - from);
        if (!ascii && !gearbin::IsXmlUtf8(text))
            return false;
        if (blank)
            text = {};
        return !references || Unescape(text);
    }

private:
    // The references of a text replaced: the five named ones and character references ("&#65;",
    // "&#x41;") naming a character XML may carry, each ended by ';'. Any other use of '&' is for the
    // full reader to judge (it refuses some, keeps others as they stand): not plain.
    bool Unescape(std::string_view& text)
    {
        static constexpr std::pair<std::string_view, char> kNamed[] = {
            {"&amp;", '&'}, {"&lt;", '<'}, {"&gt;", '>'}, {"&quot;", '"'}, {"&apos;", '\''}};
        m_scratch.clear();
        for (std::size_t i = 0; i < text.size();) {
            if (text[i] != '&') {
                m_scratch += text[i++];
                continue;
            }
            bool named = false;
            for (const auto& [reference, c] : kNamed)
                if (text.substr(i, reference.size()) == reference) {
                    m_scratch += c;
                    i += reference.size();
                    named = true;
                    break;
                }
            if (named)
                continue;
            if (text.substr(i, 2) != "&#")
                return false;
            i += 2;
            const std::optional<char32_t> value = gearbin::ReadCharacterReference(text, i);
            if (!value)
                return false;
            AppendUtf8(*value);
        }
        text = m_scratch;
        return true;
    }

    void AppendUtf8(char32_t c)
    {
        if (c < 0x80) {
            m_scratch += static_cast<char>(c);
        } else if (c < 0x800) {
            m_scratch += static_cast<char>(0xC0 | (c >> 6));
            m_scratch += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            m_scratch += static_cast<char>(0xE0 | (c >> 12));
            m_scratch += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            m_scratch += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            m_scratch += static_cast<char>(0xF0 | (c >> 18));
            m_scratch += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            m_scratch += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            m_scratch += static_cast<char>(0x80 | (c & 0x3F));
        }
    }

    std::string_view m_t;
    std::size_t m_i = 0;
    std::string m_scratch;
};

using Choose = std::function<CXmlParser::RootChild(std::string_view tag)>;
using Visit = std::function<void(std::string_view tag, std::string_view text)>;

// Blanks and the root's start tag "<root>".
bool RootStarts(PlainReader& in, std::string_view root)
{
    std::string_view tag;
    in.SkipBlanks();
    return in.StartTag(tag) && tag.size() == root.size() && SameBytes(tag.data(), root) && in.Take(">");
}

enum class Step { Child, RootEnd, NotPlain };

// Blanks, then one child of the root walked (choose, and visit as GetRootChildrenUtf8 would), or
// the root's end tag.
Step WalkChild(PlainReader& in, std::string_view root, const Choose& choose, const Visit& visit)
{
    using RootChild = CXmlParser::RootChild;
    in.SkipBlanks();  // text of the root's own must be blanks
    if (in.Here() != '<')
        return Step::NotPlain;
    if (in.Next() == '/')
        return in.EndTag(root) ? Step::RootEnd : Step::NotPlain;
    std::string_view tag;
    if (!in.StartTag(tag))
        return Step::NotPlain;
    const RootChild use = choose(tag);
    if (in.Take("/>")) {
        if (use == RootChild::Text)
            visit(tag, {});
        return Step::Child;
    }
    std::string_view text;
    if (!in.Take(">") || !in.Text(text))
        return Step::NotPlain;
    if (in.Next() == '/') {
        // One text (or none): the child's own value. Its group of values is empty.
        if (!in.EndTag(tag))
            return Step::NotPlain;
        if (use == RootChild::Text)
            visit(tag, text);
        return Step::Child;
    }
    // Child elements follow: with text between them, or asked for as one text (which the tree joins
    // from every descendant), the child is not plain.
    if (!text.empty() || use == RootChild::Text)
        return Step::NotPlain;
    for (;;) {
        if (in.Next() == '/')
            return in.EndTag(tag) ? Step::Child : Step::NotPlain;
        std::string_view valueTag;
        std::string_view value;
        if (!in.StartTag(valueTag))
            return Step::NotPlain;
        if (!in.Take("/>") && !(in.Take(">") && in.Text(value) && in.EndTag(valueTag)))
            return Step::NotPlain;  // an element deeper down, or not well-formed
        if (use == RootChild::Values)
            visit(valueTag, value);
        in.SkipBlanks();
        if (in.Here() != '<')
            return Step::NotPlain;
    }
}

// Blanks only from the position to the end.
bool OnlyBlanksLeft(PlainReader& in)
{
    in.SkipBlanks();
    return in.AtEnd();
}

}  // namespace

bool CXmlParser::WalkPlainRootChildren(std::string_view bytes, const QString& rootTag, const Choose& choose,
                                       const Visit& visit)
{
    const QByteArray root = rootTag.toUtf8();
    const std::string_view rootName(root.constData(), static_cast<std::size_t>(root.size()));
    PlainReader in(bytes);
    if (!RootStarts(in, rootName))
        return false;
    for (;;) {
        const Step step = WalkChild(in, rootName, choose, visit);
        if (step == Step::NotPlain)
            return false;
        if (step == Step::RootEnd)
            return OnlyBlanksLeft(in);
    }
}

bool CXmlParser::WalkPlainFile(const QString& path, const QString& rootTag, const Choose& choose,
                               const Visit& visit, std::size_t window)
{
    // The file is read a window at a time into one buffer, which stays in the caches: a buffer of
    // the whole file would be fresh memory to fault in page by page on every load. Each child is
    // walked only with a window of bytes ahead of it (or the rest of the file) in the buffer, so a
    // child that runs past the buffer is larger than a window, or cut short: not plain either way.
    // Whatever is not plain here (also a file that cannot be read, or that grows while read) is for
    // the tree's load to read again and judge, with its reasons.
    const QByteArray root = rootTag.toUtf8();
    const std::string_view rootName(root.constData(), static_cast<std::size_t>(root.size()));
    QFile file(path);
    const QFileInfo info(path);
    if (window == 0 || !info.isFile() || info.size() > kMaxPlainFileBytes ||
        !file.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        return false;
    std::vector<char> buffer(2 * window);
    std::size_t begin = 0;  // the unwalked bytes are [begin, end)
    std::size_t end = 0;
    qint64 total = 0;
    bool atEof = false;
    // With less than a window ahead: moves the unwalked bytes to the front and reads until the
    // buffer is full or the file ends.
    const auto fill = [&] {
        if (atEof || end - begin >= window)
            return true;
        std::memmove(buffer.data(), buffer.data() + begin, end - begin);
        end -= begin;
        begin = 0;
        while (end < buffer.size()) {
            const qint64 got = file.read(buffer.data() + end, static_cast<qint64>(buffer.size() - end));
            if (got < 0)
                return false;
            if (got == 0) {
                atEof = true;
                break;
            }
            end += static_cast<std::size_t>(got);
            total += got;
        }
        return total <= info.size();  // a file growing while read is for the tree's load to judge
    };
    const auto view = [&] { return std::string_view(buffer.data() + begin, end - begin); };
    if (!fill())
        return false;
    {
        PlainReader in(view());
        if (!RootStarts(in, rootName))
            return false;
        begin += in.Position();
    }
    for (;;) {
        if (!fill())
            return false;
        PlainReader in(view());
        const Step step = WalkChild(in, rootName, choose, visit);
        if (step == Step::NotPlain)
            return false;
        begin += in.Position();
        if (step == Step::RootEnd)
            break;
    }
    // Only blanks after the root, to the end of the file.
    for (;;) {
        if (!fill())
            return false;
        PlainReader in(view());
        if (!OnlyBlanksLeft(in))
            return false;
        if (atEof)
            return true;
        begin = end;
    }
}

