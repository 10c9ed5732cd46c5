// Reading XML bytes into a document.
//
// pugixml parses; the rest is ours. Before it parses, the bytes are brought to UTF-8 (by byte-order
// mark, by the UTF-16 look of a leading "<", or by the declared encoding through the platform's
// codec) and checked for what pugixml lets through but XML forbids and our files must never hold:
// invalid UTF-8, control characters, references to characters XML cannot carry, and nesting deeper
// than our limit. A document with a document type declaration is read by Qt's stream reader
// instead, which expands the entities of its internal subset within a fixed budget and never
// fetches an external one.
#include "Gearbin/Gearbin.h"

#include "HandleAccess.h"
#include "PlatformOs/TextCodec.h"
#include "XmlCharacters.h"

#include <QRegularExpression>
#include <QStringDecoder>
#include <QXmlStreamReader>

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <string_view>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace gearbin {

namespace {

// ---- Reading ----------------------------------------------------------------------------

constexpr int kMaxNesting = 256;

// The encoding named by an 8-bit XML declaration, lower-case; empty without one.
QByteArray DeclaredEncoding(const QByteArray& bytes)
{
    // "<?xml" must be followed by white space: "<?xmlv ... encoding=..." is another processing
    // instruction, and taking its encoding would decode the file wrongly and garble it on every save.
    if (!bytes.startsWith("<?xml") || bytes.size() < 6 || !std::strchr(" \t\r\n", bytes[5]) || bytes[5] == '\0')
        return {};
    const qsizetype end = bytes.indexOf("?>");
    if (end < 0)
        return {};
    static const QRegularExpression encoding(QStringLiteral("\\sencoding\\s*=\\s*[\"']([A-Za-z0-9._:-]+)[\"']"));
    const QRegularExpressionMatch m = encoding.match(QString::fromLatin1(bytes.left(end)));
    return m.hasMatch() ? m.captured(1).toLatin1().toLower() : QByteArray();
}

// UTF-8 text in an array of its own: the file's bytes themselves when they are UTF-8 already (the
// usual case, not copied), the document starting `skip` bytes in (after a byte-order mark).
struct Utf8Text {
    QByteArray bytes;
    qsizetype skip = 0;

    std::string_view View() const
    {
        return {bytes.constData() + skip, static_cast<std::size_t>(bytes.size() - skip)};
    }
};

std::optional<Utf8Text> FromUtf16(const QByteArray& bytes, QStringDecoder::Encoding encoding, qsizetype skip,
                                  QString* error)
{
    // Stateless: half a character at the end is an error, not something to wait for.
    QStringDecoder decoder(encoding, QStringConverter::Flag::Stateless);
    QString text = decoder.decode(QByteArrayView(bytes).sliced(skip));
    // The decoder passes lone surrogates through, and UTF-8 has no form for them.
    if (decoder.hasError() || !IsXmlText(text)) {
        *error = QStringLiteral("bytes that are not valid in the file's encoding, or characters XML cannot carry");
        return std::nullopt;
    }
    if (text.startsWith(QChar(0xFEFF)))
        text.remove(0, 1);
    return Utf8Text{text.toUtf8()};
}

// Bytes -> UTF-8 by byte-order mark, by the UTF-16 look of a leading "<", or by the declaration.
// A declaration naming UTF-16 over 8-bit bytes is read as UTF-8: the bytes cannot be UTF-16.
std::optional<Utf8Text> ToUtf8Bytes(QByteArray bytes, QString* error)
{
    const auto* b = reinterpret_cast<const unsigned char*>(bytes.constData());
    const qsizetype n = bytes.size();
    if (n >= 3 && b[0] == 0xEF && b[1] == 0xBB && b[2] == 0xBF)
        return Utf8Text{std::move(bytes), 3};
    if (n >= 2 && b[0] == 0xFF && b[1] == 0xFE)
        return FromUtf16(bytes, QStringDecoder::Utf16LE, 2, error);
    if (n >= 2 && b[0] == 0xFE && b[1] == 0xFF)
        return FromUtf16(bytes, QStringDecoder::Utf16BE, 2, error);
    if (n >= 2 && b[0] == '<' && b[1] == 0)
        return FromUtf16(bytes, QStringDecoder::Utf16LE, 0, error);
    if (n >= 2 && b[0] == 0 && b[1] == '<')
        return FromUtf16(bytes, QStringDecoder::Utf16BE, 0, error);

    const QByteArray declared = DeclaredEncoding(bytes);
    if (declared.isEmpty() || declared == "utf-8" || declared == "utf8" || declared.startsWith("utf-16") ||
        declared == "ucs-2" || declared == "unicode")
        return Utf8Text{std::move(bytes)};
    const std::optional<std::string> converted = platform::ConvertToUtf8(
        std::string_view(bytes.constData(), static_cast<std::size_t>(n)),
        std::string_view(declared.constData(), static_cast<std::size_t>(declared.size())));
    if (!converted) {
        *error = QStringLiteral("encoding \"%1\" is unknown, or the bytes are not valid in it")
                     .arg(QString::fromLatin1(declared));
        return std::nullopt;
    }
    return Utf8Text{QByteArray::fromStdString(*converted)};
}

QString Where(std::string_view text, std::size_t offset)
{
    offset = std::min(offset, text.size());
    const std::string_view before = text.substr(0, offset);
    const std::size_t line = 1 + static_cast<std::size_t>(std::count(before.begin(), before.end(), '\n'));
    const std::size_t lastBreak = before.rfind('\n');
    const std::size_t column = lastBreak == std::string_view::npos ? offset + 1 : offset - lastBreak;
    return QStringLiteral("line %1, column %2").arg(line).arg(column);
}

bool IsBlank(std::string_view text)
{
    return text.find_first_not_of(" \t\r\n") == std::string_view::npos;
}

// The bytes of a plain ASCII name: letters, digits and "_:-.". One that starts with neither a
// digit nor "-." is an XML name by the same rule IsXmlNameUtf8 applies first.
constexpr std::array<bool, 256> kAsciiNameBytes = [] {
    std::array<bool, 256> table{};
    for (int c = 0; c < 256; ++c)
        table[static_cast<std::size_t>(c)] = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                                             (c >= '0' && c <= '9') || c == '_' || c == ':' || c == '-' || c == '.';
    return table;
}();

bool IsAsciiNameByte(char c)
{
    return kAsciiNameBytes[static_cast<unsigned char>(c)];
}

// The scan below looks at every tag of a document, and a list file has half a million of them,
// each a few bytes of name with a few bytes of text between: loops byte by byte would mispredict
// their exit at nearly every tag. Where the machine can, sixteen bytes are compared at once and
// the position is read from the bit mask; these helpers are inlined into the scan's loop.

// The first "<" at or after `from`, or npos.
[[gnu::always_inline]] inline std::size_t NextMarkup(std::string_view t, std::size_t from)
{
#if defined(__SSE2__)
    if (from + 16 <= t.size()) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(t.data() + from));
        const auto mask = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, _mm_set1_epi8('<'))));
        if (mask != 0)
            return from + static_cast<std::size_t>(std::countr_zero(mask));
        from += 16;
    }
#endif
    return from < t.size() ? t.find('<', from) : std::string_view::npos;
}

// The first position at or after `from` whose byte is no plain ASCII name byte (kAsciiNameBytes),
// or t.size().
[[gnu::always_inline]] inline std::size_t AsciiNameEnd(std::string_view t, std::size_t from)
{
#if defined(__SSE2__)
    // Signed comparisons: a byte from 0x80 up is negative and so falls outside every range.
    const auto inRange = [](__m128i b, char low, char high) {
        return _mm_and_si128(_mm_cmpgt_epi8(b, _mm_set1_epi8(static_cast<char>(low - 1))),
                             _mm_cmplt_epi8(b, _mm_set1_epi8(static_cast<char>(high + 1))));
    };
    while (from + 16 <= t.size()) {
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(t.data() + from));
        const __m128i name =
            _mm_or_si128(_mm_or_si128(inRange(_mm_or_si128(b, _mm_set1_epi8(0x20)), 'a', 'z'), inRange(b, '0', ':')),
                         _mm_or_si128(inRange(b, '-', '.'), _mm_cmpeq_epi8(b, _mm_set1_epi8('_'))));
        const unsigned mask = ~static_cast<unsigned>(_mm_movemask_epi8(name)) & 0xFFFFu;
        if (mask != 0)
            return from + static_cast<std::size_t>(std::countr_zero(mask));
        from += 16;
    }
#endif
    while (from < t.size() && IsAsciiNameByte(t[from]))
        ++from;
    return from;
}

bool CannotStartName(char c)
{
    return (c >= '0' && c <= '9') || c == '-' || c == '.';
}

// "&#...;" references in [from, to): true when each names a character XML may carry.
bool CharacterReferencesValid(std::string_view t, std::size_t from, std::size_t to, std::size_t& bad)
{
    for (std::size_t i = t.find("&#", from); i != std::string_view::npos && i < to; i = t.find("&#", i + 2)) {
        std::size_t j = i + 2;
        if (!ReadCharacterReference(t.substr(0, to), j)) {
            bad = i;
            return false;
        }
    }
    return true;
}

// Checks what a markup scan can: nesting depth (every element counts, an empty one too) and, when
// the text has any, character references in text and attribute values. Comments, CDATA sections,
// processing instructions and quoted attribute values are stepped over, so markup inside them does
// not count. Errors of form are left to the parser: on such text the scan may go astray only after
// the first error, where the parse stops anyway. Only for documents without a document type
// declaration, where no entity can hold markup.
//
// `plainNames` is set when the scan saw every start tag and each was a bare plain-ASCII name
// ("<name>" or "<name/>"): the elements the parser then builds carry exactly those names and no
// attribute, so they need no second look (see NamesAreWritable).
bool ScanMarkup(std::string_view t, QString* error, bool& plainNames)
{
    plainNames = false;
    bool allPlain = true;
    const bool refs = t.find("&#") != std::string_view::npos;
    const std::size_t n = t.size();
    std::size_t bad = 0;
    bool refsValid = true;
    int depth = 0;
    // The length of each open element's plain name, by depth: its end tag, when written as the
    // start tag was, ends that many bytes after "</" without a search for its '>'.
    std::array<std::uint32_t, kMaxNesting + 1> nameLength{};
    const auto skipTo = [&t](std::size_t& i, std::size_t from, std::string_view end) {
        const std::size_t at = t.find(end, from);
        if (at == std::string_view::npos)
            return false;
        i = at + end.size();
        return true;
    };
    std::size_t textFrom = 0;
    for (std::size_t i = NextMarkup(t, 0); i != std::string_view::npos && i < n; i = NextMarkup(t, i)) {
        if (refs && !(refsValid = CharacterReferencesValid(t, textFrom, i, bad)))
            break;
        if (depth <= 0 && !IsBlank(t.substr(textFrom, i - textFrom))) {
            *error = QStringLiteral("text outside the root element (%1)").arg(Where(t, textFrom));
            return false;
        }
        // Dispatched on the character after "<": a list file has hundreds of thousands of tags.
        const char kind = i + 1 < n ? t[i + 1] : '\0';
        if (kind == '!') {
            const std::string_view rest = t.substr(i);
            if (rest.starts_with("<!--")) {
                if (!skipTo(i, i + 4, "-->"))
                    return true;
            } else if (rest.starts_with("<![CDATA[")) {
                if (!skipTo(i, i + 9, "]]>"))
                    return true;
            } else {
                return true;  // nothing else of that form belongs in a document: the parser says so
            }
        } else if (kind == '?') {
            if (!skipTo(i, i + 2, "?>"))
                return true;
        } else if (kind == '/') {
            // An end tag closes an open element; one before the first start tag or after the root's
            // end would take the depth below 0, and the next start tag would index below the table.
            if (depth <= 0) {
                *error = QStringLiteral("an end tag with no open element (%1)").arg(Where(t, i));
                return false;
            }
            std::size_t j = i + 2;
            if (depth <= kMaxNesting)
                j += nameLength[static_cast<std::size_t>(depth)];
            if (j >= n || t[j] != '>') {
                // Not the open element's name, or blanks before '>': the parser judges the tag.
                j = i + 2;
                while (j < n && t[j] != '>')
                    ++j;
                if (j >= n)
                    return true;
            }
            --depth;
            i = j + 1;
        } else {
            // A start tag: its end is the first '>' outside quoted attribute values. The usual
            // tag of our files is a bare name ("<name>" or "<name/>"), stepped over first.
            std::size_t j = AsciiNameEnd(t, i + 1);
            const std::size_t nameEnd = j;
            bool plain = j > i + 1 && !CannotStartName(t[i + 1]);
            if (j + 1 < n && t[j] == '/' && t[j + 1] == '>') {
                ++j;
            } else if (j >= n || t[j] != '>') {
                plain = false;
                char quote = 0;
                for (; j < n; ++j) {
                    const char c = t[j];
                    if (quote != 0) {
                        if (c == quote)
                            quote = 0;
                    } else if (c == '"' || c == '\'') {
                        quote = c;
                    } else if (c == '>') {
                        break;
                    }
                }
            }
            if (j >= n)
                return true;
            if (depth + 1 > kMaxNesting) {
                *error = QStringLiteral("elements nested deeper than %1 levels").arg(kMaxNesting);
                return false;
            }
            if (refs && !(refsValid = CharacterReferencesValid(t, i, j, bad)))
                break;
            allPlain = allPlain && plain;
            if (t[j - 1] != '/') {
                ++depth;
                // A name of another form (attributes, blanks) gets no shortcut: 0 can never match,
                // since an end tag's name is not empty.
                nameLength[static_cast<std::size_t>(depth)] = plain ? static_cast<std::uint32_t>(nameEnd - i - 1) : 0;
            }
            i = j + 1;
        }
        textFrom = i;
    }
    if (textFrom < n && !IsBlank(t.substr(textFrom))) {
        *error = QStringLiteral("text outside the root element (%1)").arg(Where(t, textFrom));
        return false;
    }
    if (refs && refsValid && textFrom < n)
        refsValid = CharacterReferencesValid(t, textFrom, n, bad);
    if (!refsValid) {
        *error = QStringLiteral("a character reference names a character XML cannot carry (%1)").arg(Where(t, bad));
        return false;
    }
    plainNames = allPlain;
    return true;
}

// The document element: the first element child that is not the holder of detached nodes.
pugi::xml_node RootOf(const DocumentState& state)
{
    for (pugi::xml_node n = state.doc.first_child(); !n.empty(); n = n.next_sibling())
        if (n.type() == pugi::node_element && !IsHolder(state, n))
            return n;
    return {};
}

// pugixml takes element and attribute names XML does not allow, and an attribute twice; our writer
// refuses both, so such a document would load and then never save again (a configuration that can
// no longer be changed). It is refused at load instead.
bool NamesAreWritable(const pugi::xml_node& document, QString* error)
{
    for (pugi::xml_node n = document.first_child(); !n.empty();) {
        if (n.type() == pugi::node_element) {
            if (!IsXmlNameUtf8(n.name())) {
                *error = QStringLiteral("element name \"%1\" is not an XML name").arg(QString::fromUtf8(n.name()));
                return false;
            }
            for (pugi::xml_attribute a = n.first_attribute(); !a.empty(); a = a.next_attribute()) {
                if (!IsXmlNameUtf8(a.name())) {
                    *error = QStringLiteral("attribute name \"%1\" of <%2> is not an XML name")
                                 .arg(QString::fromUtf8(a.name()), QString::fromUtf8(n.name()));
                    return false;
                }
                for (pugi::xml_attribute b = n.first_attribute(); b != a; b = b.next_attribute())
                    if (std::strcmp(a.name(), b.name()) == 0) {
                        *error = QStringLiteral("attribute \"%1\" of <%2> is given twice")
                                     .arg(QString::fromUtf8(a.name()), QString::fromUtf8(n.name()));
                        return false;
                    }
            }
            if (!n.first_child().empty()) {
                n = n.first_child();
                continue;
            }
        }
        while (!n.empty() && n.next_sibling().empty() && n != document)
            n = n.parent();
        if (n.empty() || n == document)
            break;
        n = n.next_sibling();
    }
    return true;
}

// The text is parsed in place, in a buffer the document keeps (no copy of a list file's
// megabytes); the parser writes into it, so a failure is located in the `original` bytes instead,
// asked for only then.
bool ParseWithPugi(DocumentState& state, Utf8Text&& utf8, const std::function<QByteArray()>& original,
                   QString* error)
{
    bool plainNames = false;
    if (!ScanMarkup(utf8.View(), error, plainNames))
        return false;
    // Whitespace-only text is dropped (pugixml's default), as every reader of our files expects.
    constexpr unsigned kOptions = pugi::parse_cdata | pugi::parse_escapes | pugi::parse_wconv_attribute |
                                  pugi::parse_eol | pugi::parse_comments | pugi::parse_pi |
                                  pugi::parse_declaration;
    state.buffer = std::move(utf8.bytes);
    // data() copies only an array shared with the caller (a parse from memory), never a file's.
    char* const text = state.buffer.data() + utf8.skip;
    const auto size = static_cast<std::size_t>(state.buffer.size() - utf8.skip);
    const pugi::xml_parse_result result = state.doc.load_buffer_inplace(text, size, kOptions, pugi::encoding_utf8);
    if (!result) {
        QString ignored;
        const std::optional<Utf8Text> text = ToUtf8Bytes(original(), &ignored);
        *error = QStringLiteral("%1 (%2)")
                     .arg(QString::fromUtf8(result.description()),
                          Where(text ? text->View() : std::string_view(),
                                static_cast<std::size_t>(std::max<std::ptrdiff_t>(result.offset, 0))));
        return false;
    }
    // pugixml takes more at the top level than XML allows; we do not.
    int elements = 0;
    for (pugi::xml_node n = state.doc.first_child(); !n.empty(); n = n.next_sibling()) {
        if (n.type() == pugi::node_element)
            ++elements;
        else if (n.type() == pugi::node_pcdata || n.type() == pugi::node_cdata)
            elements = 2;
    }
    if (elements != 1) {
        *error = elements == 0 ? QStringLiteral("no root element")
                               : QStringLiteral("text or a second element outside the root element");
        return false;
    }
    // Every element came from a start tag the scan found to be a bare plain name: nothing to check.
    return plainNames || NamesAreWritable(state.doc, error);
}

// A document with a document type declaration: Qt's stream reader expands the entities of the
// internal subset (within its own budget against entity bombs), resolves no external entity, and
// reports the depth after expansion, so markup hidden in an entity counts too.
bool ParseWithStreamReader(DocumentState& state, std::string_view utf8, QString* error)
{
    QXmlStreamReader reader(QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size())));
    reader.setNamespaceProcessing(false);
    pugi::xml_node current = state.doc;
    int depth = 0;
    while (!reader.atEnd()) {
        switch (reader.readNext()) {
        case QXmlStreamReader::StartDocument:
            if (!reader.documentVersion().isEmpty()) {
                pugi::xml_node declaration = state.doc.append_child(pugi::node_declaration);
                declaration.append_attribute("version").set_value(ToUtf8(reader.documentVersion().toString()).c_str());
                if (reader.isStandaloneDocument())
                    declaration.append_attribute("standalone").set_value("yes");
            }
            break;
        case QXmlStreamReader::DTD: {
            QString value = reader.dtdName().toString();
            const QString pub = reader.dtdPublicId().toString();
            const QString sys = reader.dtdSystemId().toString();
            auto literal = [](const QString& s) { return s.contains(u'"') ? u'\'' + s + u'\'' : u'"' + s + u'"'; };
            if (!pub.isEmpty())
                value += QStringLiteral(" PUBLIC ") + literal(pub) + u' ' + literal(sys);
            else if (!sys.isEmpty())
                value += QStringLiteral(" SYSTEM ") + literal(sys);
            // The internal subset is not kept: its entities are expanded into the text here.
            state.doc.append_child(pugi::node_doctype).set_value(ToUtf8(value).c_str());
            break;
        }
        case QXmlStreamReader::StartElement: {
            if (++depth > kMaxNesting) {
                *error = QStringLiteral("elements nested deeper than %1 levels").arg(kMaxNesting);
                return false;
            }
            current = current.append_child(ToUtf8(reader.qualifiedName().toString()).c_str());
            for (const QXmlStreamAttribute& a : reader.attributes())
                current.append_attribute(ToUtf8(a.qualifiedName().toString()).c_str())
                    .set_value(ToUtf8(a.value().toString()).c_str());
            break;
        }
        case QXmlStreamReader::EndElement:
            --depth;
            current = current.parent();
            break;
        case QXmlStreamReader::Characters:
            if (reader.isCDATA()) {
                current.append_child(pugi::node_cdata).set_value(ToUtf8(reader.text().toString()).c_str());
            } else if (!reader.isWhitespace()) {
                const std::string text = ToUtf8(reader.text().toString());
                pugi::xml_node last = current.last_child();
                if (last.type() == pugi::node_pcdata)  // an expanded entity continues the text
                    last.set_value((std::string(last.value()) + text).c_str());
                else
                    current.append_child(pugi::node_pcdata).set_value(text.c_str());
            }
            break;
        case QXmlStreamReader::Comment:
            current.append_child(pugi::node_comment).set_value(ToUtf8(reader.text().toString()).c_str());
            break;
        case QXmlStreamReader::ProcessingInstruction: {
            pugi::xml_node pi = current.append_child(pugi::node_pi);
            pi.set_name(ToUtf8(reader.processingInstructionTarget().toString()).c_str());
            pi.set_value(ToUtf8(reader.processingInstructionData().toString()).c_str());
            break;
        }
        default:
            break;  // unresolved (external) entity references leave nothing behind
        }
    }
    if (reader.hasError()) {
        *error = QStringLiteral("%1 (line %2, column %3)")
                     .arg(reader.errorString())
                     .arg(reader.lineNumber())
                     .arg(reader.columnNumber());
        return false;
    }
    if (RootOf(state).empty()) {
        *error = QStringLiteral("no root element");
        return false;
    }
    return true;
}

// True when a document type declaration stands in the prolog (after the declaration, blanks,
// comments and processing instructions, before the first element).
bool HasDoctype(std::string_view t)
{
    std::size_t i = 0;
    for (;;) {
        while (i < t.size() && (t[i] == ' ' || t[i] == '\t' || t[i] == '\r' || t[i] == '\n'))
            ++i;
        const std::string_view rest = t.substr(i);
        if (rest.starts_with("<!DOCTYPE"))
            return true;
        std::string_view end;
        if (rest.starts_with("<?"))
            end = "?>";
        else if (rest.starts_with("<!--"))
            end = "-->";
        else
            return false;
        const std::size_t at = t.find(end, i + 2);
        if (at == std::string_view::npos)
            return false;
        i = at + end.size();
    }
}

}  // namespace

IXMLDOMDocumentPtr ParseOwnedBytes(QByteArray bytes, QString* error, const std::function<QByteArray()>& original)
{
    QString reason;
    const auto fail = [&]() -> IXMLDOMDocumentPtr {
        if (error)
            *error = reason;
        return nullptr;
    };
    std::optional<Utf8Text> utf8 = ToUtf8Bytes(std::move(bytes), &reason);
    if (!utf8)
        return fail();
    const std::string_view text = utf8->View();
    std::size_t bad = 0;
    if (!IsXmlUtf8(text.data(), text.size(), &bad)) {
        reason = QStringLiteral("bytes that are not UTF-8 or characters XML cannot carry (%1)").arg(Where(text, bad));
        return fail();
    }
    auto state = std::make_shared<DocumentState>();
    const bool parsed = HasDoctype(text) ? ParseWithStreamReader(*state, text, &reason)
                                         : ParseWithPugi(*state, std::move(*utf8), original, &reason);
    if (!parsed)
        return fail();
    return HandleAccess::NewDocument(std::move(state));
}

IXMLDOMDocumentPtr ParseDocument(const QByteArray& bytes, QString* error)
{
    return ParseOwnedBytes(bytes, error, [&bytes] { return bytes; });
}

pugi::xml_node DocumentElementOf(const DocumentState& state)
{
    return RootOf(state);
}

}  // namespace gearbin
