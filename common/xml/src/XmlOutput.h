#pragma once
// The buffer the writers put a document's bytes into (not part of the library's interface).
//
// Every save on a thread writes into one buffer kept between saves: a list saved after every change
// grows it once, instead of growing a fresh one by reallocation (each step a copy of all written so
// far into memory the kernel has to fault in) on every save. A buffer grown beyond kKeptScratch by
// an unusual document is let go after that save.
//
// A buffer given a sink (a file being saved) is not grown with the document: each time its chunk
// is full, the bytes go to the sink and the chunk is used again, so a large list never lives whole
// in memory and the chunk the kernel copies from is still in the processor's cache.
#include "SaveFileSink.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <memory>
#include <string_view>

namespace gearbin {

struct SaveScratch {
    std::unique_ptr<char[]> data;
    std::size_t room = 0;
};
inline constexpr std::size_t kKeptScratch = std::size_t{64} << 20;
// What a buffer with a sink holds before handing it over: small enough to stay in a core's own
// cache while it is written and copied out, large enough that a system call carries a lot.
inline constexpr std::size_t kSaveChunk = std::size_t{256} << 10;

// The calling thread's buffer for the document writer, and the one for stream writers (kept apart:
// a document may be saved on a thread while a stream writer of that thread is alive).
SaveScratch& DocumentScratch();
SaveScratch& StreamScratch();
// The calling thread's chunks for the two kinds of writer with a sink.
SaveScratch& DocumentChunk();
SaveScratch& StreamChunk();

// A document is written in millions of pieces of a few bytes (names, brackets, values): they are
// copied into room made ahead (the thread's buffer, doubled when full), rather than appended one
// by one.
class OutputBuffer {
public:
    explicit OutputBuffer(SaveScratch& scratch)
        : m_scratch(scratch), m_base(scratch.data.get()), m_room(scratch.room)
    {
    }
    // Chunk by chunk into the sink, the chunk in `scratch`; Flush hands over the last piece.
    OutputBuffer(SaveScratch& scratch, SaveFileSink& sink) : OutputBuffer(scratch)
    {
        m_sink = &sink;
        if (m_room < kSaveChunk)
            Grow(kSaveChunk);
        m_room = kSaveChunk;  // of a scratch once grown for a large piece, the chunk's share
    }
    ~OutputBuffer()
    {
        if (m_scratch.room > kKeptScratch) {
            m_scratch.data.reset();
            m_scratch.room = 0;
        }
    }
    OutputBuffer(const OutputBuffer&) = delete;
    OutputBuffer& operator=(const OutputBuffer&) = delete;

    void Put(const char* s, std::size_t n)
    {
        if (n > m_room - m_used)
            MakeRoom(n);
        std::memcpy(m_base + m_used, s, n);
        m_used += n;
    }
    void Put(std::string_view s) { Put(s.data(), s.size()); }
    void Put(char c)
    {
        if (m_used == m_room)
            MakeRoom(1);
        m_base[m_used++] = c;
    }
    // Room for n more bytes at the returned place; Advance tells how many of them were written.
    char* Reserve(std::size_t n)
    {
        if (n > m_room - m_used)
            MakeRoom(n);
        return m_base + m_used;
    }
    void Advance(std::size_t n) { m_used += n; }

    // What was put (with a sink: since the last chunk went out); valid until the buffer goes or grows.
    std::string_view Written() const { return {m_base, m_used}; }

    // With a sink: hands over what the chunk holds. False once the sink has failed.
    bool Flush()
    {
        const bool ok = m_sink->Write(Written());
        m_used = 0;
        return ok;
    }

private:
    void MakeRoom(std::size_t n)
    {
        if (m_sink != nullptr) {
            // After a failed write the rest is dropped as it comes (the sink says why); the writer
            // goes on only to reach its end.
            Flush();
            if (n > m_room)
                Grow(n);  // one piece larger than a chunk (a very long text): the chunk grows for it
            return;
        }
        Grow(std::max({m_room * 2, m_used + n, std::size_t{64} << 10}));
    }

    void Grow(std::size_t room)
    {
        std::unique_ptr<char[]> grown(new char[room]);  // left uninitialised: every byte used is written
        if (m_used > 0)
            std::memcpy(grown.get(), m_base, m_used);
        m_scratch.data = std::move(grown);
        m_scratch.room = room;
        m_base = m_scratch.data.get();
        m_room = room;
    }

    SaveScratch& m_scratch;
    SaveFileSink* m_sink = nullptr;
    char* m_base = nullptr;  // the scratch buffer: m_used bytes written, m_room made
    std::size_t m_room = 0;
    std::size_t m_used = 0;
};

}  // namespace gearbin
