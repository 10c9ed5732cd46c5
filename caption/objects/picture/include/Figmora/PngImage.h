#pragma once
// PngImage: decodes a PNG file into 32-bit pixels, top row first, bytes blue, green, red, alpha per
// pixel. The picture objects use it to learn a picture's size and to draw it.
//
// Pictures come from caption packages and peer-written content lists, so a damaged or crafted file
// must fail cleanly: every failure returns false with a log line, frees what libpng held and closes
// the file, and sizes are checked against kMaxPictureSide before anything is allocated for them.
//
// One thread at a time per object; different objects may decode on different threads.
#include <QString>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>

class PngImage {
public:
    PngImage() = default;
    PngImage(const PngImage&) = delete;
    PngImage& operator=(const PngImage&) = delete;
    virtual ~PngImage();

    // Decodes the file at `path`, given as native bytes (UTF-8 on this system: QFile::encodeName of
    // the path). True with width, height and pixels set and the loaded flag 1; false, the loaded
    // flag 0 and no pixels, for a missing or unreadable file, a file without the PNG signature, a
    // picture past kMaxPictureSide, or any libpng error.
    bool Load(const char* path);
    // The same for a path in the library's own strings.
    bool Load(const QString& path);
    // The same for a whole PNG file already in memory.
    bool LoadFromMemory(const unsigned char* data, std::size_t size);
    // Load, into the caller's `pixels` (capacity bytes, the layout of GetPixels) instead of a buffer
    // of the object's own: an animation decodes every frame into the frame it no longer shows. A
    // picture that needs more than `capacity` bytes is refused (false) before a row is decoded;
    // after a failure the bytes there are undefined. GetPixels stays null either way.
    bool LoadInto(const QString& path, unsigned char* pixels, std::size_t capacity);

    // True when the file's first 8 bytes are the PNG signature.
    static bool IsPngFile(const char* path);

    // What a PNG's header says, read without decoding: the signature and the image header chunk
    // among the first bytes of the file (`head`, at least 29 of them), checked against the whole
    // file's size. False, with a static reason, when they are not there, a side is 0 or past
    // kMaxPictureSide, or the picture needs more data than a file of fileSize bytes can hold: zlib
    // packs at most 1032 bytes into one, so a header claiming more rows than that is crafted or
    // cut short, and is refused before anything is allocated for its rows.
    static bool ReadHeader(const unsigned char* head, std::size_t size, std::uint64_t fileSize, int& width,
                           int& height, const char*& refusal) noexcept;
    // The same for a file: its size without decoding it.
    static bool ReadSize(const QString& path, int& width, int& height, const char*& refusal);

    bool IsLoaded() const noexcept { return m_bLoaded != 0; }
    int GetWidth() const noexcept { return m_nWidth; }
    int GetHeight() const noexcept { return m_nHeight; }
    // width x height x 4 bytes (BGRA, top row first), or null before a successful decode.
    const unsigned char* GetPixels() const noexcept { return m_pPixels.get(); }
    // Frees the pixels; width and height stay (the picture objects keep a PNG's size).
    void FreePixels() noexcept;

private:
    struct FreeDeleter {
        void operator()(unsigned char* p) const noexcept { std::free(p); }
    };

    // Decodes from a source of the decoder's own (file or memory); sets the picture, or frees the
    // pixels and keeps libpng's reason in m_lastError.
    bool Decode(void* pngSource, unsigned char* target = nullptr, std::size_t targetCapacity = 0);
    // Load and LoadInto: into `target` when given, else into the object's own buffer.
    bool LoadFile(const char* path, unsigned char* target, std::size_t targetCapacity);

    int m_bLoaded = 0;
    int m_nWidth = 0;
    int m_nHeight = 0;
    // Kept across decodes while the next picture fits, so that an animation's frames of one size
    // reuse one buffer.
    std::unique_ptr<unsigned char, FreeDeleter> m_pPixels;
    std::size_t m_nPixelCapacity = 0;  // bytes m_pPixels holds
    char m_lastError[200] = {};
};
