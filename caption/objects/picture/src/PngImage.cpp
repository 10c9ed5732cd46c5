#include "Figmora/PngImage.h"

#include "Figmora/PictureLimits.h"

#include <QFile>

#include <log4cplus/logger.h>
#include <log4cplus/loggingmacros.h>

#include <png.h>

#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstring>

#include <sys/stat.h>

namespace {

log4cplus::Logger& PictureLog()
{
    static log4cplus::Logger logger = log4cplus::Logger::getInstance(LOG4CPLUS_TEXT("caption.objects.picture"));
    return logger;
}

constexpr unsigned char kPngSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

// Where the decoder reads from: an open file, or bytes in memory.
struct PngSource {
    std::FILE* file = nullptr;
    const unsigned char* data = nullptr;
    std::size_t size = 0;
    std::size_t pos = 0;
};

// What the decoder hands back. Plain data only: it lives across setjmp/longjmp.
struct PngResult {
    unsigned char* reuse = nullptr;   // the caller's pixel buffer, written when the picture fits
    std::size_t reuseCapacity = 0;    // its size in bytes
    bool reuseOnly = false;           // a picture that does not fit `reuse` is an error
    unsigned char* pixels = nullptr;  // reuse, or a new malloc'ed buffer of width x height x 4
    bool allocated = false;           // pixels is new (and freed here on an error)
    unsigned char* scratch = nullptr;  // decoded rows before conversion (malloc'ed), if any
    png_bytep* rows = nullptr;         // row pointers for an interlaced picture (malloc'ed), if any
    int width = 0;
    int height = 0;
    char message[200] = {};
};

void OnPngError(png_structp png, png_const_charp message)
{
    if (auto* result = static_cast<PngResult*>(png_get_error_ptr(png)))
        std::snprintf(result->message, sizeof result->message, "%s", message ? message : "libpng error");
    png_longjmp(png, 1);
}

void OnPngWarning(png_structp, png_const_charp)
{
    // Warnings are about ancillary chunks the picture does not need; the picture still decodes.
}

void ReadFromMemory(png_structp png, png_bytep out, std::size_t length)
{
    auto* source = static_cast<PngSource*>(png_get_io_ptr(png));
    if (!source || length > source->size - source->pos)
        png_error(png, "file ends before the picture does");
    std::memcpy(out, source->data + source->pos, length);
    source->pos += length;
}

// RGBA rows to BGRA in place, four pixels a step (the default build does not vectorise the loop).
void SwapRedAndBlue(unsigned char* row, std::size_t width) noexcept
{
    using Pixels4 = std::uint32_t __attribute__((vector_size(16)));
    std::size_t x = 0;
    for (; x + 4 <= width; x += 4) {
        Pixels4 p;
        std::memcpy(&p, row + x * 4, sizeof p);
        p = (p & 0xFF00FF00u) | ((p >> 16) & 0xFFu) | ((p & 0xFFu) << 16);
        std::memcpy(row + x * 4, &p, sizeof p);
    }
    for (; x < width; ++x) {
        std::uint32_t p;
        std::memcpy(&p, row + x * 4, sizeof p);
        p = (p & 0xFF00FF00u) | ((p >> 16) & 0xFFu) | ((p & 0xFFu) << 16);
        std::memcpy(row + x * 4, &p, sizeof p);
    }
}

// One decoded row of 8-bit samples (gray, gray-alpha or RGB) to BGRA.
void ConvertRow(int colorType, const unsigned char* in, unsigned char* out, std::size_t width) noexcept
{
    switch (colorType) {
    case PNG_COLOR_TYPE_GRAY:
        for (std::size_t x = 0; x < width; ++x, out += 4) {
            out[0] = out[1] = out[2] = in[x];
            out[3] = 255;
        }
        break;
    case PNG_COLOR_TYPE_RGB:
        for (std::size_t x = 0; x < width; ++x, in += 3, out += 4) {
            out[0] = in[2];
            out[1] = in[1];
            out[2] = in[0];
            out[3] = 255;
        }
        break;
    case PNG_COLOR_TYPE_GRAY_ALPHA:
        for (std::size_t x = 0; x < width; ++x, in += 2, out += 4) {
            out[0] = out[1] = out[2] = in[0];
            out[3] = in[1];
        }
        break;
    default:  // RGBA
        std::memcpy(out, in, width * 4);
        SwapRedAndBlue(out, width);
        break;
    }
}

void FreeScratch(PngResult* result) noexcept
{
    std::free(result->scratch);
    result->scratch = nullptr;
    std::free(result->rows);
    result->rows = nullptr;
}

// Every libpng call of the library is in this function. libpng reports errors by longjmp back to
// the setjmp below, which skips destructors: so no C++ object with a destructor may live in this
// frame, and everything that must be let go on an error (libpng's structures, our pixels) is
// reachable from the setjmp branch. The file belongs to the caller, who closes it on every path.
bool DecodePng(PngSource* source, PngResult* result) noexcept
{
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, result, OnPngError, OnPngWarning);
    if (!png) {
        std::snprintf(result->message, sizeof result->message, "cannot create the PNG reader");
        return false;
    }
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_read_struct(&png, nullptr, nullptr);
        std::snprintf(result->message, sizeof result->message, "cannot create the PNG reader");
        return false;
    }
    if (setjmp(png_jmpbuf(png))) {
        if (result->allocated)
            std::free(result->pixels);
        result->pixels = nullptr;
        result->allocated = false;
        FreeScratch(result);
        png_destroy_read_struct(&png, &info, nullptr);
        return false;
    }

    // The header is refused before libpng allocates rows for it, and so before we do.
    png_set_user_limits(png, figmora::kMaxPictureSide, figmora::kMaxPictureSide);
    // The picture data is checked once, by the chunks' CRC-32 over the bytes as read (a damaged
    // chunk is still refused); zlib's second sum over the inflated rows cost 7% of an animation
    // frame's decode and finds nothing the CRC has not.
    png_set_option(png, PNG_IGNORE_ADLER32, PNG_OPTION_ON);
    if (source->file)
        png_init_io(png, source->file);
    else
        png_set_read_fn(png, source, ReadFromMemory);

    // Palettes, small gray depths and transparency chunks expand to 8-bit samples; 16-bit samples
    // are reduced to 8: the rows below are converted from 8-bit samples only.
    png_read_info(png, info);
    png_set_expand(png);
    png_set_strip_16(png);
    const int passes = png_set_interlace_handling(png);
    png_read_update_info(png, info);

    const png_uint_32 width = png_get_image_width(png, info);
    const png_uint_32 height = png_get_image_height(png, info);
    const int colorType = png_get_color_type(png, info);
    const int bitDepth = png_get_bit_depth(png, info);
    const std::size_t rowBytes = png_get_rowbytes(png, info);
    if (!figmora::IsPictureSizeAllowed(width, height))
        png_error(png, "picture larger than the largest the library decodes");
    if (bitDepth != 8)
        png_error(png, "samples are not 8 bits after expansion");
    int channels = 0;
    switch (colorType) {
    case PNG_COLOR_TYPE_GRAY: channels = 1; break;
    case PNG_COLOR_TYPE_RGB: channels = 3; break;
    case PNG_COLOR_TYPE_GRAY_ALPHA: channels = 2; break;
    case PNG_COLOR_TYPE_RGB_ALPHA: channels = 4; break;
    default: png_error(png, "colour type cannot be drawn");
    }
    if (rowBytes < std::size_t(width) * std::size_t(channels))
        png_error(png, "rows shorter than the picture");

    // Sizes are at most 8192 x 8192 here, so the byte count fits easily in 64 bits (and size_t).
    // An animation decodes a frame of the same size every 40 ms: reusing the buffer spares the
    // page faults of fresh memory for every frame.
    const std::size_t outRow = std::size_t(width) * 4;
    const std::size_t bytes = outRow * std::size_t(height);
    if (result->reuse && bytes <= result->reuseCapacity) {
        result->pixels = result->reuse;
    } else if (result->reuseOnly) {
        png_error(png, "picture larger than the buffer given for it");
    } else {
        result->pixels = static_cast<unsigned char*>(std::malloc(bytes));
        if (!result->pixels)
            png_error(png, "out of memory for the pixels");
        result->allocated = true;
    }

    // RGBA rows are decoded straight into the pixels and turned to BGRA while still in the cache;
    // other kinds go through one row of scratch. An interlaced picture needs all its rows at
    // once (each pass fills some of every row).
    const bool direct = colorType == PNG_COLOR_TYPE_RGB_ALPHA && rowBytes == outRow;
    if (passes == 1) {
        if (!direct) {
            result->scratch = static_cast<unsigned char*>(std::malloc(rowBytes));
            if (!result->scratch)
                png_error(png, "out of memory for a row");
        }
        for (png_uint_32 y = 0; y < height; ++y) {
            unsigned char* out = result->pixels + std::size_t(y) * outRow;
            if (direct) {
                png_read_row(png, out, nullptr);
                SwapRedAndBlue(out, width);
            } else {
                png_read_row(png, result->scratch, nullptr);
                ConvertRow(colorType, result->scratch, out, width);
            }
        }
    } else {
        result->rows = static_cast<png_bytep*>(std::malloc(std::size_t(height) * sizeof(png_bytep)));
        if (!result->rows)
            png_error(png, "out of memory for the rows");
        if (!direct) {
            result->scratch = static_cast<unsigned char*>(std::malloc(rowBytes * std::size_t(height)));
            if (!result->scratch)
                png_error(png, "out of memory for the rows");
        }
        for (png_uint_32 y = 0; y < height; ++y)
            result->rows[y] = direct ? result->pixels + std::size_t(y) * outRow
                                     : result->scratch + std::size_t(y) * rowBytes;
        png_read_image(png, result->rows);
        for (png_uint_32 y = 0; y < height; ++y) {
            unsigned char* out = result->pixels + std::size_t(y) * outRow;
            if (direct)
                SwapRedAndBlue(out, width);
            else
                ConvertRow(colorType, result->rows[y], out, width);
        }
    }
    png_read_end(png, nullptr);
    FreeScratch(result);
    result->width = static_cast<int>(width);
    result->height = static_cast<int>(height);
    png_destroy_read_struct(&png, &info, nullptr);
    return true;
}

bool HasPngSignature(const unsigned char* head, std::size_t size) noexcept
{
    return size >= sizeof kPngSignature && std::memcmp(head, kPngSignature, sizeof kPngSignature) == 0;
}

// Signature, then the image header chunk: length 13, "IHDR", width, height, bit depth, colour
// type, compression, filter, interlace.
constexpr std::size_t kPngHeadBytes = 8 + 4 + 4 + 13;

// The largest ratio deflate reaches (a run of 258-byte matches), with room to spare.
constexpr std::uint64_t kMaxDeflateRatio = 1100;

std::uint32_t Be32(const unsigned char* p) noexcept
{
    return (std::uint32_t(p[0]) << 24) | (std::uint32_t(p[1]) << 16) | (std::uint32_t(p[2]) << 8) | std::uint32_t(p[3]);
}

}  // namespace

PngImage::~PngImage() = default;

void PngImage::FreePixels() noexcept
{
    m_pPixels.reset();
    m_nPixelCapacity = 0;
}

bool PngImage::IsPngFile(const char* path)
{
    if (!path)
        return false;
    std::FILE* file = std::fopen(path, "rbe");
    if (!file)
        return false;
    unsigned char head[sizeof kPngSignature];
    const std::size_t got = std::fread(head, 1, sizeof head, file);
    std::fclose(file);
    return HasPngSignature(head, got);
}

bool PngImage::ReadHeader(const unsigned char* head, std::size_t size, std::uint64_t fileSize, int& width,
                          int& height, const char*& refusal) noexcept
{
    refusal = nullptr;
    if (!head || !HasPngSignature(head, size)) {
        refusal = "no PNG signature";
        return false;
    }
    if (size < kPngHeadBytes || Be32(head + 8) != 13 || std::memcmp(head + 12, "IHDR", 4) != 0) {
        refusal = "no image header after the signature";
        return false;
    }
    const std::uint64_t w = Be32(head + 16);
    const std::uint64_t h = Be32(head + 20);
    const unsigned bitDepth = head[24];
    unsigned samples = 0;
    switch (head[25]) {
    case 0: samples = 1; break;  // grey
    case 2: samples = 3; break;  // RGB
    case 3: samples = 1; break;  // palette
    case 4: samples = 2; break;  // grey and alpha
    case 6: samples = 4; break;  // RGBA
    default: refusal = "unknown colour type"; return false;
    }
    if (bitDepth == 0 || bitDepth > 16) {
        refusal = "unknown bit depth";
        return false;
    }
    if (!figmora::IsPictureSizeAllowed(std::int64_t(w), std::int64_t(h))) {
        refusal = "picture larger than the largest the library decodes";
        return false;
    }
    // The filtered rows deflate packs (each with its filter byte); all within 64 bits here.
    const std::uint64_t rowBytes = (w * samples * bitDepth + 7) / 8 + 1;
    if (rowBytes * h > fileSize * kMaxDeflateRatio) {
        refusal = "the header claims more pixels than the file can hold";
        return false;
    }
    width = int(w);
    height = int(h);
    return true;
}

bool PngImage::ReadSize(const QString& path, int& width, int& height, const char*& refusal)
{
    refusal = nullptr;
    std::FILE* file = std::fopen(QFile::encodeName(path).constData(), "rbe");
    if (!file) {
        refusal = "cannot open the file";
        return false;
    }
    unsigned char head[kPngHeadBytes];
    const std::size_t got = std::fread(head, 1, sizeof head, file);
    struct stat st {};
    const bool sized = ::fstat(fileno(file), &st) == 0;
    std::fclose(file);
    if (!sized) {
        refusal = "cannot read the file's size";
        return false;
    }
    return ReadHeader(head, got, std::uint64_t(st.st_size), width, height, refusal);
}

bool PngImage::Load(const QString& path)
{
    return Load(QFile::encodeName(path).constData());
}

bool PngImage::Load(const char* path)
{
    return LoadFile(path, nullptr, 0);
}

bool PngImage::LoadInto(const QString& path, unsigned char* pixels, std::size_t capacity)
{
    if (!pixels) {
        m_bLoaded = 0;
        FreePixels();
        LOG4CPLUS_WARN(PictureLog(), "PNG picture without a buffer to decode into refused");
        return false;
    }
    return LoadFile(QFile::encodeName(path).constData(), pixels, capacity);
}

bool PngImage::LoadFile(const char* path, unsigned char* target, std::size_t targetCapacity)
{
    m_bLoaded = 0;
    if (!path) {
        FreePixels();
        LOG4CPLUS_WARN(PictureLog(), "PNG picture without a path refused");
        return false;
    }
    std::FILE* file = std::fopen(path, "rbe");
    if (!file) {
        FreePixels();
        LOG4CPLUS_WARN(PictureLog(), "[" << path << "] cannot open the PNG picture: " << std::strerror(errno));
        return false;
    }
    unsigned char head[kPngHeadBytes];
    const std::size_t got = std::fread(head, 1, sizeof head, file);
    if (!HasPngSignature(head, got) || std::fseek(file, 0, SEEK_SET) != 0) {
        std::fclose(file);
        FreePixels();
        LOG4CPLUS_WARN(PictureLog(), "[" << path << "] not a PNG picture (no PNG signature)");
        return false;
    }
    struct stat st {};
    int width = 0, height = 0;
    const char* refusal = "cannot read the file's size";
    if (::fstat(fileno(file), &st) != 0 || !ReadHeader(head, got, std::uint64_t(st.st_size), width, height, refusal)) {
        std::fclose(file);
        FreePixels();
        LOG4CPLUS_WARN(PictureLog(), "[" << path << "] PNG picture refused: " << refusal);
        return false;
    }
    PngSource source;
    source.file = file;
    const bool decoded = Decode(&source, target, targetCapacity);
    std::fclose(file);
    if (!decoded)
        LOG4CPLUS_WARN(PictureLog(), "[" << path << "] PNG picture refused: " << m_lastError);
    return decoded;
}

bool PngImage::Decode(void* pngSource, unsigned char* target, std::size_t targetCapacity)
{
    PngResult result;
    if (target) {
        // The caller's memory: the object's own buffer is not needed for this picture.
        FreePixels();
        result.reuse = target;
        result.reuseCapacity = targetCapacity;
        result.reuseOnly = true;
    } else {
        result.reuse = m_pPixels.get();
        result.reuseCapacity = m_nPixelCapacity;
    }
    if (!DecodePng(static_cast<PngSource*>(pngSource), &result)) {
        // A refused picture leaves nothing of the one before it.
        FreePixels();
        std::snprintf(m_lastError, sizeof m_lastError, "%s", result.message);
        return false;
    }
    if (result.allocated) {
        m_pPixels.reset(result.pixels);
        m_nPixelCapacity = std::size_t(result.width) * std::size_t(result.height) * 4;
    }
    m_nWidth = result.width;
    m_nHeight = result.height;
    m_bLoaded = 1;
    return true;
}

bool PngImage::LoadFromMemory(const unsigned char* data, std::size_t size)
{
    m_bLoaded = 0;
    int width = 0, height = 0;
    const char* refusal = nullptr;
    if (!data || !ReadHeader(data, size, size, width, height, refusal)) {
        FreePixels();
        LOG4CPLUS_WARN(PictureLog(), "PNG data refused: " << (refusal ? refusal : "no data"));
        return false;
    }
    PngSource source;
    source.data = data;
    source.size = size;
    if (!Decode(&source)) {
        LOG4CPLUS_WARN(PictureLog(), "PNG data refused: " << m_lastError);
        return false;
    }
    return true;
}
