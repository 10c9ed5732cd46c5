// Reading XML bytes into a document and writing a document back to bytes.
//
// Both directions are ours rather than QDom's own: QDom's reader would trust a declaration that
// names UTF-16 for a file that is plainly 8-bit, and its writer puts line breaks around comments
// (which grow mixed text by one line break per save), lists attributes in hash order (different
// on every run) and writes names and characters that no parser will read back. A file we write
// must always load again.
#include "Gearbin/Gearbin.h"

#include "HandleAccess.h"

#include <QDomCDATASection>
#include <QDomComment>
#include <QDomDocumentType>
#include <QDomNamedNodeMap>
#include <QDomProcessingInstruction>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QXmlStreamReader>

#include <algorithm>
#include <vector>

namespace gearbin {

namespace {

// ---- Characters and names (XML 1.0, fifth edition) -----------------------------------------

bool IsXmlChar(char32_t c)
{
    return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) || (c >= 0xE000 && c <= 0xFFFD) ||
           (c >= 0x10000 && c <= 0x10FFFF);
}

bool IsNameStartChar(char32_t c)
{
    return c == ':' || (c >= 'A' && c <= 'Z') || c == '_' || (c >= 'a' && c <= 'z') || (c >= 0xC0 && c <= 0xD6) ||
           (c >= 0xD8 && c <= 0xF6) || (c >= 0xF8 && c <= 0x2FF) || (c >= 0x370 && c <= 0x37D) ||
           (c >= 0x37F && c <= 0x1FFF) || (c >= 0x200C && c <= 0x200D) || (c >= 0x2070 && c <= 0x218F) ||
           (c >= 0x2C00 && c <= 0x2FEF) || (c >= 0x3001 && c <= 0xD7FF) || (c >= 0xF900 && c <= 0xFDCF) ||
           (c >= 0xFDF0 && c <= 0xFFFD) || (c >= 0x10000 && c <= 0xEFFFF);
}

bool IsNameChar(char32_t c)
{
    return IsNameStartChar(c) || c == '-' || c == '.' || (c >= '0' && c <= '9') || c == 0xB7 ||
           (c >= 0x300 && c <= 0x36F) || (c >= 0x203F && c <= 0x2040);
}

// Walks the code points of text; a lone surrogate comes out as itself (and is no XML character).
template <typename F>
bool AllCodePoints(const QString& text, F&& accept)
{
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        char32_t c = text.at(i).unicode();
        if (QChar::isHighSurrogate(c) && i + 1 < n && text.at(i + 1).isLowSurrogate()) {
            c = QChar::surrogateToUcs4(text.at(i), text.at(i + 1));
            ++i;
        }
        if (!accept(c, i))
            return false;
    }
    return true;
}

// ---- Reading ----------------------------------------------------------------------------

// The encoding named by an 8-bit XML declaration, lower-case; empty without one.
QByteArray DeclaredEncoding(const QByteArray& bytes)
{
    if (!bytes.startsWith("<?xml"))
        return {};
    const qsizetype end = bytes.indexOf("?>");
    if (end < 0)
        return {};
    static const QRegularExpression encoding(QStringLiteral("\\sencoding\\s*=\\s*[\"']([A-Za-z0-9._:-]+)[\"']"));
    const QRegularExpressionMatch m = encoding.match(QString::fromLatin1(bytes.left(end)));
    return m.hasMatch() ? m.captured(1).toLatin1().toLower() : QByteArray();
}

// Bytes -> text by byte-order mark, by the UTF-16 look of a leading "<", or by the declaration.
// A declaration naming UTF-16 over 8-bit bytes is read as UTF-8: the bytes cannot be UTF-16.
std::optional<QString> DecodeXmlBytes(const QByteArray& bytes, QString* error)
{
    auto decodeWith = [&](QStringDecoder decoder, qsizetype skip) -> std::optional<QString> {
        QString text = decoder.decode(QByteArrayView(bytes).sliced(skip));
        if (decoder.hasError()) {
            *error = QStringLiteral("bytes that are not valid in the file's encoding");
            return std::nullopt;
        }
        if (text.startsWith(QChar(0xFEFF)))
            text.remove(0, 1);
        return text;
    };
    const auto* b = reinterpret_cast<const unsigned char*>(bytes.constData());
    const qsizetype n = bytes.size();
    if (n >= 3 && b[0] == 0xEF && b[1] == 0xBB && b[2] == 0xBF)
        return decodeWith(QStringDecoder(QStringDecoder::Utf8), 3);
    if (n >= 2 && b[0] == 0xFF && b[1] == 0xFE)
        return decodeWith(QStringDecoder(QStringDecoder::Utf16LE), 2);
    if (n >= 2 && b[0] == 0xFE && b[1] == 0xFF)
        return decodeWith(QStringDecoder(QStringDecoder::Utf16BE), 2);
    if (n >= 2 && b[0] == '<' && b[1] == 0)
        return decodeWith(QStringDecoder(QStringDecoder::Utf16LE), 0);
    if (n >= 2 && b[0] == 0 && b[1] == '<')
        return decodeWith(QStringDecoder(QStringDecoder::Utf16BE), 0);

    const QByteArray declared = DeclaredEncoding(bytes);
    if (declared.isEmpty() || declared == "utf-8" || declared == "utf8" || declared.startsWith("utf-16") ||
        declared == "ucs-2" || declared == "unicode")
        return decodeWith(QStringDecoder(QStringDecoder::Utf8), 0);
    QStringDecoder decoder(declared.constData());
    if (!decoder.isValid()) {
        *error = QStringLiteral("unsupported encoding \"%1\"").arg(QString::fromLatin1(declared));
        return std::nullopt;
    }
    return decodeWith(std::move(decoder), 0);
}

// Our files nest a few levels; a hostile one nested thousands deep would exhaust the stack of
// the DOM's recursive copy and clean-up, and the DOM's builder slows down with the square of the
// depth. The depth is therefore checked before the DOM is built.
constexpr int kMaxNesting = 256;

// The depth check by the stream reader: exact for any document, entity expansion included.
bool NestingWithinLimitByReader(const QString& text)
{
    QXmlStreamReader scan(text);
    int depth = 0;
    while (!scan.atEnd()) {
        switch (scan.readNext()) {
        case QXmlStreamReader::StartElement:
            if (++depth > kMaxNesting)
                return false;
            break;
        case QXmlStreamReader::EndElement:
            --depth;
            break;
        default:
            break;
        }
    }
    return true;
}

// False when elements nest deeper than kMaxNesting. Errors are left for the real parse to report.
//
// Without a document type declaration no entity can hold markup, so the elements are exactly the
// tags of the text: they are counted by looking at the markup alone, several times faster than a
// full read (list files of tens of thousands of items are loaded after every change). Comments,
// CDATA sections, processing instructions and quoted attribute values are stepped over, so markup
// inside them does not count. On text that is not well-formed the count may go astray only after
// the first error, where the real parse stops anyway. A document with a declaration is read by the
// stream reader, which expands its entities.
bool NestingWithinLimit(const QString& text)
{
    if (text.contains(QLatin1String("<!DOCTYPE")))
        return NestingWithinLimitByReader(text);
    const QStringView t(text);
    const qsizetype n = t.size();
    int depth = 0;
    // Steps over a construct from `from` to just after `end`; false when it never ends.
    const auto skipTo = [&t](qsizetype& i, qsizetype from, QLatin1String end) {
        const qsizetype at = t.indexOf(end, from);
        if (at < 0)
            return false;
        i = at + end.size();
        return true;
    };
    for (qsizetype i = t.indexOf(u'<'); i >= 0 && i < n; i = t.indexOf(u'<', i)) {
        const QStringView rest = t.mid(i);
        if (rest.startsWith(QLatin1String("<!--"))) {
            if (!skipTo(i, i + 4, QLatin1String("-->")))
                return true;
        } else if (rest.startsWith(QLatin1String("<![CDATA["))) {
            if (!skipTo(i, i + 9, QLatin1String("]]>")))
                return true;
        } else if (rest.startsWith(QLatin1String("<?"))) {
            if (!skipTo(i, i + 2, QLatin1String("?>")))
                return true;
        } else if (rest.startsWith(QLatin1String("<!"))) {
            return NestingWithinLimitByReader(text);  // no other declaration belongs in a document
        } else if (rest.startsWith(QLatin1String("</"))) {
            --depth;
            if (!skipTo(i, i + 2, QLatin1String(">")))
                return true;
        } else {
            // A start tag: its end is the first '>' outside quoted attribute values.
            qsizetype j = i + 1;
            char16_t quote = 0;
            for (; j < n; ++j) {
                const char16_t c = t[j].unicode();
                if (quote != 0) {
                    if (c == quote)
                        quote = 0;
                } else if (c == u'"' || c == u'\'') {
                    quote = c;
                } else if (c == u'>') {
                    break;
                }
            }
            if (j >= n)
                return true;
            if (depth + 1 > kMaxNesting)
                return false;  // an empty element counts as a level too
            if (t[j - 1] != u'/')
                ++depth;
            i = j + 1;
        }
    }
    return true;
}

// ---- Writing ----------------------------------------------------------------------------

// Appends piece by piece: a list file has a million elements, and a temporary string per tag
// would cost as much as the rest of the writing.
class Writer {
public:
    explicit Writer(QString* error) : m_error(error) {}

    bool Document(const QDomDocument& doc)
    {
        bool first = true;
        bool doctypeWritten = false;
        for (QDomNode n = doc.firstChild(); !n.isNull(); n = n.nextSibling()) {
            const bool declaration = n.isProcessingInstruction() && n.nodeName() == QLatin1String("xml");
            if (declaration) {
                // Only a leading declaration is one; anywhere else it could not be read back.
                if (first)
                    Declaration(n.nodeValue());
                first = false;
                continue;
            }
            first = false;
            if (!doctypeWritten) {
                doctypeWritten = true;
                if (!Doctype(doc.doctype()))
                    return false;
            }
            if (!Node(n))
                return false;
        }
        return true;
    }

    // The document as UTF-8.
    QByteArray Bytes()
    {
        Flush();
        return m_bytes;
    }

private:
    bool Fail(const QString& why)
    {
        if (m_error)
            *m_error = why;
        return false;
    }

    void Declaration(const QString& data)
    {
        static const QRegularExpression version(QStringLiteral("version\\s*=\\s*[\"']([^\"']*)[\"']"));
        static const QRegularExpression standalone(QStringLiteral("standalone\\s*=\\s*[\"'](yes|no)[\"']"));
        const QRegularExpressionMatch v = version.match(data);
        const QRegularExpressionMatch s = standalone.match(data);
        const QString ver = v.hasMatch() && v.captured(1) == QLatin1String("1.1") ? QStringLiteral("1.1")
                                                                                : QStringLiteral("1.0");
        m_out += QStringLiteral("<?xml version=\"%1\" encoding=\"UTF-8\"").arg(ver);
        if (s.hasMatch())
            m_out += QStringLiteral(" standalone=\"%1\"").arg(s.captured(1));
        m_out += QStringLiteral("?>");
    }

    bool Doctype(const QDomDocumentType& type)
    {
        if (type.isNull() || type.name().isEmpty())
            return true;
        if (!IsXmlName(type.name()))
            return Fail(QStringLiteral("document type name is not an XML name"));
        m_out += QStringLiteral("<!DOCTYPE ") + type.name();
        const QString pub = type.publicId();
        const QString sys = type.systemId();
        auto literal = [](const QString& s) {
            return s.contains(u'"') ? u'\'' + s + u'\'' : u'"' + s + u'"';
        };
        if (!pub.isEmpty())
            m_out += QStringLiteral(" PUBLIC ") + literal(pub) + u' ' + literal(sys);
        else if (!sys.isEmpty())
            m_out += QStringLiteral(" SYSTEM ") + literal(sys);
        // The internal subset is not written: entities in it were expanded into the text when the
        // file was read, and external ones are never fetched.
        m_out += u'>';
        return true;
    }

    // Writes the node and everything below it. Iterative: a tree built in memory may be deeper
    // than any stack. Every step to another node costs a handle to it (and a list file has a
    // million nodes), so each node is reached once, an element holding one text is written whole,
    // and closing tags come from m_open, not from the DOM.
    bool Node(const QDomNode& top)
    {
        m_open.clear();
        QDomNode n = top;
        for (;;) {
            if (n.isElement() && n.hasChildNodes()) {
                const QDomNode first = n.firstChild();
                const bool onlyText = first.nodeType() == QDomNode::TextNode && first.nextSibling().isNull();
                if (!StartTag(n.toElement(), false))
                    return false;
                if (!onlyText) {
                    n = first;
                    continue;
                }
                // The usual element of our files, one text: written whole, without stepping in.
                if (!Escaped(first.nodeValue(), false))
                    return false;
                CloseTag();
            } else if (!Leaf(n)) {
                return false;
            }
            // Climb out of every element whose last child is done, closing it.
            for (;;) {
                if (n == top)
                    return true;
                const QDomNode next = n.nextSibling();
                if (!next.isNull()) {
                    n = next;
                    break;
                }
                n = n.parentNode();
                CloseTag();
            }
            if (m_out.size() >= kChunk)
                Flush();  // between nodes: a character pair is never split
        }
    }

    // "</tag>" of the innermost open element.
    void CloseTag()
    {
        m_out += u"</";
        m_out += m_open.back();
        m_out += u'>';
        m_open.pop_back();
    }

    // Moves the text written so far into the bytes. A document of tens of megabytes is thus never
    // held twice as text, nor copied over and over as one growing text.
    void Flush()
    {
        m_bytes += m_out.toUtf8();
        m_out.resize(0);
    }

    bool Leaf(const QDomNode& n)
    {
        switch (n.nodeType()) {
        case QDomNode::ElementNode:
            return StartTag(n.toElement(), true);
        case QDomNode::TextNode:
            return Escaped(n.nodeValue(), false);
        case QDomNode::CDATASectionNode: {
            const QString data = n.nodeValue();
            if (!IsXmlText(data))
                return Fail(QStringLiteral("CDATA section holds characters XML cannot carry"));
            // "]]>" cannot stand inside one section: split it across two.
            QString safe = data;
            safe.replace(QLatin1String("]]>"), QLatin1String("]]]]><![CDATA[>"));
            m_out += QStringLiteral("<![CDATA[") + safe + QStringLiteral("]]>");
            return true;
        }
        case QDomNode::CommentNode: {
            QString data = n.nodeValue();
            if (!IsXmlText(data))
                return Fail(QStringLiteral("comment holds characters XML cannot carry"));
            while (data.contains(QLatin1String("--")))
                data.replace(QLatin1String("--"), QLatin1String("- -"));
            if (data.endsWith(u'-'))
                data += u' ';
            m_out += QStringLiteral("<!--") + data + QStringLiteral("-->");
            return true;
        }
        case QDomNode::ProcessingInstructionNode: {
            const QString target = n.nodeName();
            const QString data = n.nodeValue();
            if (!IsXmlName(target) || target.compare(QLatin1String("xml"), Qt::CaseInsensitive) == 0 ||
                !IsXmlText(data) || data.contains(QLatin1String("?>")))
                return Fail(QStringLiteral("processing instruction that XML cannot carry"));
            m_out += QStringLiteral("<?") + target;
            if (!data.isEmpty())
                m_out += u' ' + data;
            m_out += QStringLiteral("?>");
            return true;
        }
        default:
            // Entity references are never resolved, so there is nothing to write that would read
            // back the same; other node kinds cannot stand in content.
            return true;
        }
    }

    // "<tag attributes>" (or "<tag attributes/>" when empty is set). An element left open has its
    // tag on m_open.
    bool StartTag(const QDomElement& e, bool empty)
    {
        QString tag = e.tagName();
        if (!IsXmlName(tag))
            return Fail(QStringLiteral("element name \"%1\" is not an XML name").arg(tag));
        m_out += u'<';
        m_out += tag;
        const QStringView end = empty ? QStringView(u"/>") : QStringView(u">");
        if (!empty)
            m_open.push_back(std::move(tag));
        // Attribute order is not kept by the DOM; name order makes every save of the same
        // document the same bytes.
        if (!e.hasAttributes()) {
            m_out += end;
            return true;
        }
        const QDomNamedNodeMap attributes = e.attributes();
        std::vector<std::pair<QString, QString>> sorted;
        sorted.reserve(static_cast<std::size_t>(attributes.count()));
        for (int i = 0; i < attributes.count(); ++i) {
            const QDomNode a = attributes.item(i);
            sorted.emplace_back(a.nodeName(), a.nodeValue());
        }
        std::sort(sorted.begin(), sorted.end());
        for (const auto& [name, value] : sorted) {
            if (!IsXmlName(name))
                return Fail(QStringLiteral("attribute name \"%1\" of <%2> is not an XML name").arg(name, e.tagName()));
            m_out += u' ';
            m_out += name;
            m_out += QLatin1String("=\"");
            if (!Escaped(value, true))
                return false;
            m_out += u'"';
        }
        m_out += end;
        return true;
    }

    // Markup characters become references. Carriage returns (and, in attributes, tabs and line
    // feeds) do too, since a reader would otherwise normalise them away.
    bool Escaped(const QString& text, bool attribute)
    {
        if (!IsXmlText(text))
            return Fail(QStringLiteral("text holds characters XML cannot carry"));
        // Plain runs are copied whole; only the characters that need a reference are looked at.
        const QChar* chars = text.constData();
        const qsizetype n = text.size();
        qsizetype run = 0;
        for (qsizetype i = 0; i < n; ++i) {
            QLatin1String reference;
            switch (chars[i].unicode()) {
            case '&': reference = QLatin1String("&amp;"); break;
            case '<': reference = QLatin1String("&lt;"); break;
            case '>': reference = QLatin1String("&gt;"); break;
            case '\r': reference = QLatin1String("&#xD;"); break;
            case '"':
                if (!attribute)
                    continue;
                reference = QLatin1String("&quot;");
                break;
            case '\n':
                if (!attribute)
                    continue;
                reference = QLatin1String("&#xA;");
                break;
            case '\t':
                if (!attribute)
                    continue;
                reference = QLatin1String("&#x9;");
                break;
            default: continue;
            }
            m_out.append(chars + run, i - run);
            m_out += reference;
            run = i + 1;
        }
        m_out.append(chars + run, n - run);
        return true;
    }

    static constexpr qsizetype kChunk = 1 << 20;  // characters
    QString* m_error;
    QString m_out;
    QByteArray m_bytes;
    std::vector<QString> m_open;  // tags of the elements around the node being written, innermost last
};

}  // namespace

// Names and texts are checked for every element a document is written with; nearly all of them
// are plain ASCII, which is settled here without the general rules.
bool IsXmlName(const QString& name)
{
    if (name.isEmpty())
        return false;
    bool ascii = true;
    for (qsizetype i = 0; i < name.size() && ascii; ++i) {
        const char16_t c = name.at(i).unicode();
        const bool letter = (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || c == u'_' || c == u':';
        if (letter || (i > 0 && ((c >= u'0' && c <= u'9') || c == u'-' || c == u'.')))
            continue;
        if (c < 0x80)
            return false;
        ascii = false;
    }
    if (ascii)
        return true;
    return AllCodePoints(name, [](char32_t c, qsizetype i) { return i == 0 ? IsNameStartChar(c) : IsNameChar(c); });
}

bool IsXmlText(const QString& text)
{
    for (const QChar ch : text) {
        const char16_t c = ch.unicode();
        if ((c >= 0x20 && c < 0xD800) || c == u'\t' || c == u'\n' || c == u'\r')
            continue;
        return AllCodePoints(text, [](char32_t c, qsizetype) { return IsXmlChar(c); });
    }
    return true;
}

IXMLDOMDocumentPtr ParseDocument(const QByteArray& bytes, QString* error)
{
    QString reason;
    const std::optional<QString> text = DecodeXmlBytes(bytes, &reason);
    if (!text) {
        if (error)
            *error = reason;
        return nullptr;
    }
    if (!NestingWithinLimit(*text)) {
        if (error)
            *error = QStringLiteral("elements nested deeper than %1 levels").arg(kMaxNesting);
        return nullptr;
    }
    // Reading from decoded text: the reader then ignores the declared encoding, which we honoured.
    // QXmlStreamReader resolves no external entity and caps internal entity expansion.
    QXmlStreamReader reader(*text);
    QDomDocument doc;
    int line = 0;
    int column = 0;
    if (!doc.setContent(&reader, false, &reason, &line, &column)) {
        if (error)
            *error = QStringLiteral("%1 (line %2, column %3)").arg(reason).arg(line).arg(column);
        return nullptr;
    }
    if (doc.documentElement().isNull()) {
        if (error)
            *error = QStringLiteral("no root element");
        return nullptr;
    }
    return HandleAccess::NewDocument(std::move(doc), QString());
}

std::optional<QByteArray> SerializeDocument(const IXMLDOMDocumentPtr& document, QString* error)
{
    auto fail = [error](const QString& why) -> std::optional<QByteArray> {
        if (error)
            *error = why;
        return std::nullopt;
    };
    if (!document)
        return fail(QStringLiteral("no document"));
    const QDomDocument doc = document.Document();
    if (doc.documentElement().isNull())
        return fail(QStringLiteral("the document has no root element"));
    Writer writer(error);
    if (!writer.Document(doc))
        return std::nullopt;
    return writer.Bytes();
}

}  // namespace gearbin
