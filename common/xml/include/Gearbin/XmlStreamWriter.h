#pragma once
// Writes an XML document element by element straight into bytes, for documents too large to build
// as a tree first (a day list of tens of thousands of items, saved after every change). The bytes
// are those xmlSaveDoc writes for the same tree: UTF-8, no declaration, no indentation, text with
// "&", "<", ">" and carriage returns as references, and an element given a text, even an empty
// one, as "<tag>text</tag>".
//
// A tag that is no XML name or a text holding characters XML cannot carry stops the writer: the
// rest is ignored, Ok() turns false with the reason in Error(), and Save refuses. Closing more
// elements than were opened is such an error too; Save closes nothing by itself.
//
// Threads: a writer belongs to the thread that made it, and writes into a buffer that thread keeps
// between saves (one writer at a time on a thread).
#include <QString>
#include <QStringView>

#include <cstdint>
#include <memory>
#include <string_view>

namespace gearbin {

class XmlStreamWriter {
public:
    XmlStreamWriter();
    ~XmlStreamWriter();
    XmlStreamWriter(const XmlStreamWriter&) = delete;
    XmlStreamWriter& operator=(const XmlStreamWriter&) = delete;

    // "<tag>"; the element stays open until Close.
    void Open(const char* tag);
    // "</tag>" of the innermost open element.
    void Close();
    // "<tag>text</tag>".
    void Text(const char* tag, QStringView text);
    // "<tag>value</tag>", in plain decimal whatever the locale.
    void Number(const char* tag, std::int64_t value);

    bool Ok() const noexcept;
    QString Error() const;
    // What was written so far; valid until the writer goes or writes again.
    std::string_view Written() const;
    // Writes the bytes to path through a temporary file beside it that replaces the file only once
    // complete and flushed to disk. False (logged) when the writer failed, an element is still open,
    // or the file could not be written; the file on disk is then unchanged.
    bool Save(const QString& path);

private:
    struct State;
    std::unique_ptr<State> m_state;
};

}  // namespace gearbin
