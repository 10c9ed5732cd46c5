#pragma once
// Writes an XML document element by element straight into bytes, for documents too large to build
// as a tree first (a day list of tens of thousands of items, saved after every change). The bytes
// are those xmlSaveDoc writes for the same tree: UTF-8, no declaration, no indentation, text with
// "&", "<", ">" and carriage returns as references, and an element given a text, even an empty
// one, as "<tag>text</tag>".
//
// A writer made with a path writes the file while the document is made: its bytes go out a chunk
// at a time into a temporary file beside the path, and Commit flushes that to disk and renames it
// over the path. A list of tens of thousands of items then never lives whole in memory, and what
// the kernel copies out is still in the processor's cache. A writer made without a path keeps the
// bytes (Written) until Save.
//
// A tag that is no XML name or a text holding characters XML cannot carry stops the writer: the
// rest is ignored, Ok() turns false with the reason in Error(), and Save or Commit refuses. Closing
// more elements than were opened is such an error too; Save closes nothing by itself. A failed
// write of the file (a full disk) stops the writer the same way from the next element on. Whatever
// stopped it, the file on disk is unchanged and the temporary is removed.
//
// Threads: a writer belongs to the thread that made it, and writes into a buffer that thread keeps
// between saves (one writer of each kind at a time on a thread).
#include <QString>
#include <QStringView>

#include <cstdint>
#include <memory>
#include <string_view>

namespace gearbin {

class XmlStreamWriter {
public:
    // Into memory: Written, then Save.
    XmlStreamWriter();
    // Into a temporary file beside path as it goes: Commit.
    explicit XmlStreamWriter(const QString& path);
    // A writer into a file that was not committed removes its temporary.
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
    // A writer into memory: what was written so far; valid until the writer goes or writes again.
    std::string_view Written() const;
    // A writer into memory: writes the bytes to path through a temporary file beside it that
    // replaces the file only once complete and flushed to disk. False (logged) when the writer
    // failed, an element is still open, or the file could not be written; the file on disk is then
    // unchanged.
    bool Save(const QString& path);
    // A writer into a file: writes what is left, flushes the temporary to disk and renames it over
    // the path. False (logged, the reason in Error()) as Save; the file on disk is then unchanged.
    bool Commit();

private:
    struct State;
    std::unique_ptr<State> m_state;
};

}  // namespace gearbin
