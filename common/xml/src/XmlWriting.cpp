// Writing a document back to bytes: attributes in name order, no indentation, the declaration
// rewritten to name UTF-8, and names and characters that no parser would read back refused, so that
// a file we write always loads again.
#include "Gearbin/Gearbin.h"

#include "HandleAccess.h"
#include "XmlCharacters.h"
#include "XmlOutput.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <string_view>
#include <vector>

namespace gearbin {

namespace {

// ---- Writing ----------------------------------------------------------------------------

class Writer {
public:
    Writer(const DocumentState& state, QString* error) : m_state(state), m_error(error), m_out(DocumentScratch()) {}
    // Into the file a chunk at a time; Flush hands over the last one.
    Writer(const DocumentState& state, QString* error, SaveFileSink& file)
        : m_state(state), m_error(error), m_out(DocumentChunk(), file)
    {
    }
    Writer(const Writer&) = delete;
    Writer& operator=(const Writer&) = delete;

    bool Document()
    {
        bool first = true;
        for (pugi::xml_node n = m_state.doc.first_child(); !n.empty(); n = n.next_sibling()) {
            if (IsHolder(m_state, n))
                continue;
            if (n.type() == pugi::node_declaration) {
                // Only a leading declaration is one; anywhere else it could not be read back.
                if (first)
                    Declaration(n);
                first = false;
                continue;
            }
            first = false;
            if (n.type() == pugi::node_doctype) {
                if (!Doctype(n.value()))
                    return false;
                continue;
            }
            if (!Node(n))
                return false;
        }
        return true;
    }

    // What Document wrote; valid until the writer goes.
    std::string_view Written() const { return m_out.Written(); }
    bool Flush() { return m_out.Flush(); }

private:
    bool Fail(const QString& why)
    {
        if (m_error)
            *m_error = why;
        return false;
    }

    void Put(const char* s, std::size_t n) { m_out.Put(s, n); }
    void Put(std::string_view s) { m_out.Put(s); }
    void Put(char c) { m_out.Put(c); }

    void Declaration(pugi::xml_node n)
    {
        const std::string_view version = n.attribute("version").value();
        const std::string_view standalone = n.attribute("standalone").value();
        Put(version == "1.1" ? "<?xml version=\"1.1\" encoding=\"UTF-8\"" : "<?xml version=\"1.0\" encoding=\"UTF-8\"");
        if (standalone == "yes" || standalone == "no") {
            Put(" standalone=\"");
            Put(standalone);
            Put('"');
        }
        Put("?>");
    }

    bool Doctype(std::string_view value)
    {
        // The internal subset is never written: entities in it were expanded into the text when
        // the file was read, and external ones are never fetched.
        value = value.substr(0, value.find('['));
        while (!value.empty() && (value.back() == ' ' || value.back() == '\t' || value.back() == '\n' ||
                                  value.back() == '\r'))
            value.remove_suffix(1);
        const std::string name(value.substr(0, value.find_first_of(" \t\r\n")));
        if (name.empty())
            return true;
        if (!IsXmlNameUtf8(name.c_str()) || !IsXmlUtf8(value.data(), value.size()) ||
            value.find('>') != std::string_view::npos)
            return Fail(QStringLiteral("document type declaration that XML cannot carry"));
        Put("<!DOCTYPE ");
        Put(value);
        Put('>');
        return true;
    }

    // Writes the node and everything below it. Iterative: a tree built in memory may be deeper
    // than any stack. An element holding one text is written whole, and closing tags come from
    // m_open.
    bool Node(pugi::xml_node top)
    {
        m_open.clear();
        pugi::xml_node n = top;
        for (;;) {
            const pugi::xml_node first = n.type() == pugi::node_element ? n.first_child() : pugi::xml_node();
            if (!first.empty()) {
                const bool onlyText = first.type() == pugi::node_pcdata && first.next_sibling().empty();
                if (!StartTag(n, false))
                    return false;
                if (!onlyText) {
                    n = first;
                    continue;
                }
                // The usual element of our files, one text: written whole, without stepping in.
                if (!Escaped(first.value(), false))
                    return false;
                CloseTag();
            } else if (!Leaf(n)) {
                return false;
            }
            // Climb out of every element whose last child is done, closing it.
            for (;;) {
                if (n == top)
                    return true;
                const pugi::xml_node next = n.next_sibling();
                if (!next.empty()) {
                    n = next;
                    break;
                }
                n = n.parent();
                CloseTag();
            }
        }
    }

    void CloseTag()
    {
        Put("</");
        Put(m_open.back());
        Put('>');
        m_open.pop_back();
    }

    bool Leaf(pugi::xml_node n)
    {
        switch (n.type()) {
        case pugi::node_element:
            return StartTag(n, true);
        case pugi::node_pcdata:
            return Escaped(n.value(), false);
        case pugi::node_cdata: {
            const std::string_view data = n.value();
            if (!IsXmlUtf8(data.data(), data.size()))
                return Fail(QStringLiteral("CDATA section holds characters XML cannot carry"));
            // "]]>" cannot stand inside one section: split it across two.
            Put("<![CDATA[");
            std::size_t from = 0;
            for (std::size_t at = data.find("]]>"); at != std::string_view::npos; at = data.find("]]>", from)) {
                Put(data.substr(from, at - from));
                Put("]]]]><![CDATA[>");
                from = at + 3;
            }
            Put(data.substr(from));
            Put("]]>");
            return true;
        }
        case pugi::node_comment: {
            std::string data = n.value();
            if (!IsXmlUtf8(data.data(), data.size()))
                return Fail(QStringLiteral("comment holds characters XML cannot carry"));
            for (std::size_t at = data.find("--"); at != std::string::npos; at = data.find("--", at))
                data.replace(at, 2, "- -");
            if (!data.empty() && data.back() == '-')
                data += ' ';
            Put("<!--");
            Put(data);
            Put("-->");
            return true;
        }
        case pugi::node_pi: {
            const std::string_view target = n.name();
            const std::string_view data = n.value();
            const bool reserved = target.size() == 3 && (target[0] | 0x20) == 'x' && (target[1] | 0x20) == 'm' &&
                                  (target[2] | 0x20) == 'l';
            if (!IsXmlNameUtf8(n.name()) || reserved || !IsXmlUtf8(data.data(), data.size()) ||
                data.find("?>") != std::string_view::npos)
                return Fail(QStringLiteral("processing instruction that XML cannot carry"));
            Put("<?");
            Put(target);
            if (!data.empty()) {
                Put(' ');
                Put(data);
            }
            Put("?>");
            return true;
        }
        default:
            // Other node kinds cannot stand in content.
            return true;
        }
    }

    // "<tag attributes>" (or "<tag attributes/>" when empty is set). An element left open has its
    // tag on m_open.
    bool StartTag(pugi::xml_node e, bool empty)
    {
        const char* tag = e.name();
        if (!IsXmlNameUtf8(tag))
            return Fail(QStringLiteral("element name \"%1\" is not an XML name").arg(QString::fromUtf8(tag)));
        Put('<');
        Put(tag, std::strlen(tag));
        if (!empty)
            m_open.push_back(tag);
        const pugi::xml_attribute firstAttribute = e.first_attribute();
        if (!firstAttribute.empty()) {
            // Name order makes every save of the same document the same bytes, however the
            // attributes were set.
            m_attributes.clear();
            for (pugi::xml_attribute a = firstAttribute; !a.empty(); a = a.next_attribute())
                m_attributes.push_back(a);
            if (m_attributes.size() > 1)
                std::sort(m_attributes.begin(), m_attributes.end(),
                          [](const pugi::xml_attribute& x, const pugi::xml_attribute& y) {
                              return std::strcmp(x.name(), y.name()) < 0;
                          });
            for (std::size_t i = 0; i < m_attributes.size(); ++i) {
                const char* name = m_attributes[i].name();
                if (!IsXmlNameUtf8(name))
                    return Fail(QStringLiteral("attribute name \"%1\" of <%2> is not an XML name")
                                    .arg(QString::fromUtf8(name), QString::fromUtf8(tag)));
                if (i > 0 && std::strcmp(name, m_attributes[i - 1].name()) == 0)
                    return Fail(QStringLiteral("attribute \"%1\" of <%2> is set twice")
                                    .arg(QString::fromUtf8(name), QString::fromUtf8(tag)));
                Put(' ');
                Put(name, std::strlen(name));
                Put("=\"");
                if (!Escaped(m_attributes[i].value(), true))
                    return false;
                Put('"');
            }
        }
        Put(empty ? "/>" : ">");
        return true;
    }

    // Markup characters become references. Carriage returns (and, in attributes, tabs and line
    // feeds) do too, since a reader would otherwise normalise them away. Plain runs are copied
    // whole; the characters are checked on the way.
    bool Escaped(const char* text, bool attribute)
    {
        const auto* p = reinterpret_cast<const unsigned char*>(text);
        std::size_t run = 0;
        std::size_t i = 0;
        for (;;) {
            const unsigned char c = p[i];
            if (c == 0)
                break;
            const char* reference = nullptr;
            if (c >= 0x80) {
                char32_t cp = 0;
                const std::size_t len = DecodeUtf8(p + i, 4, cp);  // a NUL ends any short sequence first
                if (len == 0 || !IsXmlChar(cp))
                    return Fail(QStringLiteral("text holds characters XML cannot carry"));
                i += len;
                continue;
            }
            switch (c) {
            case '&': reference = "&amp;"; break;
            case '<': reference = "&lt;"; break;
            case '>': reference = "&gt;"; break;
            case '\r': reference = "&#xD;"; break;
            case '"': reference = attribute ? "&quot;" : nullptr; break;
            case '\n': reference = attribute ? "&#xA;" : nullptr; break;
            case '\t': reference = attribute ? "&#x9;" : nullptr; break;
            default:
                if (c < 0x20)
                    return Fail(QStringLiteral("text holds characters XML cannot carry"));
                break;
            }
            if (reference != nullptr) {
                Put(text + run, i - run);
                Put(std::string_view(reference));
                run = i + 1;
            }
            ++i;
        }
        Put(text + run, i - run);
        return true;
    }

    const DocumentState& m_state;
    QString* m_error;
    OutputBuffer m_out;
    std::vector<const char*> m_open;  // tags of the elements around the node being written, innermost last
    std::vector<pugi::xml_attribute> m_attributes;
};

}  // namespace

SaveScratch& DocumentScratch()
{
    thread_local SaveScratch scratch;
    return scratch;
}

SaveScratch& StreamScratch()
{
    thread_local SaveScratch scratch;
    return scratch;
}

SaveScratch& DocumentChunk()
{
    thread_local SaveScratch scratch;
    return scratch;
}

SaveScratch& StreamChunk()
{
    thread_local SaveScratch scratch;
    return scratch;
}

namespace {

// A document can be written only with a root element; otherwise says why.
const DocumentState* WritableState(const IXMLDOMDocumentPtr& document, QString* error)
{
    const auto fail = [error](const QString& why) -> const DocumentState* {
        if (error)
            *error = why;
        return nullptr;
    };
    if (!document)
        return fail(QStringLiteral("no document"));
    const DocumentState& state = *HandleAccess::State(document);
    if (DocumentElementOf(state).empty())
        return fail(QStringLiteral("the document has no root element"));
    return &state;
}

}  // namespace

bool SerializeDocumentTo(const IXMLDOMDocumentPtr& document, const std::function<bool(std::string_view)>& sink,
                         QString* error)
{
    const DocumentState* state = WritableState(document, error);
    if (!state)
        return false;
    Writer writer(*state, error);
    if (!writer.Document())
        return false;
    return sink(writer.Written());
}

bool SaveDocument(const IXMLDOMDocumentPtr& document, const QString& path, QString* error, bool* serialized)
{
    *serialized = false;
    const DocumentState* state = WritableState(document, error);
    if (!state)
        return false;
    SaveFileSink file(path);
    Writer writer(*state, error, file);
    if (!writer.Document()) {
        file.Cancel();
        return false;
    }
    *serialized = true;
    writer.Flush();
    return file.Commit();
}

std::optional<QByteArray> SerializeDocument(const IXMLDOMDocumentPtr& document, QString* error)
{
    QByteArray bytes;
    const bool written = SerializeDocumentTo(
        document,
        [&bytes](std::string_view text) {
            bytes = QByteArray(text.data(), static_cast<qsizetype>(text.size()));
            return true;
        },
        error);
    if (!written)
        return std::nullopt;
    return bytes;
}

}  // namespace gearbin
