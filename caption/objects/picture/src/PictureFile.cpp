#include "Figmora/PictureFile.h"

#include "Figmora/PictureLimits.h"
#include "Figmora/PngImage.h"
#include "Figmora/TgaCodec.h"

#include <QFile>

#include <atomic>
#include <cstring>
#include <utility>
#include <vector>

namespace figmora {

namespace {

std::atomic<std::uint64_t> g_decodes{0};

QImage DecodeTga(const QString& path, QString& reason, std::int64_t maxPixels)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        reason = QStringLiteral("cannot open: ") + file.errorString();
        return {};
    }
    const std::uint64_t fileSize = std::uint64_t(file.size());
    unsigned char head[kTgaHeaderLength] = {};
    const qint64 headBytes = file.read(reinterpret_cast<char*>(head), sizeof head);
    TgaHeader header;
    if (headBytes < 0 || !ParseTgaHeader(std::span<const unsigned char>(head, std::size_t(headBytes)), fileSize, header)) {
        reason = QStringLiteral("TGA header refused: ") + QString::fromLatin1(header.refusal ? header.refusal : "unreadable");
        return {};
    }
    if (std::int64_t(header.width) * std::int64_t(header.height) > maxPixels) {
        reason = QStringLiteral("TGA picture of %1 x %2 is larger than the page needs").arg(header.width).arg(header.height);
        return {};
    }
    ++g_decodes;
    if (!file.seek(qint64(header.dataOffset))) {
        reason = QStringLiteral("cannot reach the TGA pixel data");
        return {};
    }
    // Sizes are within kMaxPictureSide here, so these products fit comfortably in 64 bits.
    const std::uint64_t pixelBytes = header.PixelBytes();
    const long width = header.width, height = header.height, depth = header.pixelDepth;
    std::vector<unsigned char> raw(std::size_t(pixelBytes), 0);
    std::uint64_t rawBytes = 0;
    if (header.IsCompressed()) {
        // A run-length stream never needs more than twice the picture (one header byte per pixel
        // at worst), so no more than that is read whatever the file's size.
        const std::uint64_t available = fileSize - header.dataOffset;
        std::vector<unsigned char> packed(std::size_t(std::min(available, 2 * pixelBytes)));
        const qint64 got = file.read(reinterpret_cast<char*>(packed.data()), qint64(packed.size()));
        if (got < 0 || !decompress_gta(raw.data(), packed.data(), long(got), width, height, depth)) {
            reason = QStringLiteral("TGA run-length data damaged or cut short");
            return {};
        }
        rawBytes = pixelBytes;
    } else {
        const qint64 got = file.read(reinterpret_cast<char*>(raw.data()), qint64(raw.size()));
        if (got < 0) {
            reason = QStringLiteral("cannot read the TGA pixel data");
            return {};
        }
        rawBytes = std::uint64_t(got);
    }
    QImage image(int(width), int(height), QImage::Format_ARGB32);
    if (image.isNull()) {
        reason = QStringLiteral("no memory for the picture");
        return {};
    }
    image.fill(0);
    auto* pixels = reinterpret_cast<std::uint32_t*>(image.bits());  // rows of width x 4 bytes: contiguous
    if (depth == 32) {
        std::memcpy(pixels, raw.data(), std::size_t(rawBytes));
    } else if (!trans_pixel_24_to_32(pixels, width * height, raw.data(), long(rawBytes))) {
        reason = QStringLiteral("24-bit TGA data cut short inside a pixel");
        return {};
    }
    if (!header.IsTopDown())
        image = image.mirrored(false, true);
    return image;
}

QImage DecodePng(const QString& path, QString& reason, std::int64_t maxPixels, QImage reuse)
{
    int width = 0, height = 0;
    const char* refusal = nullptr;
    if (!PngImage::ReadSize(path, width, height, refusal)) {
        reason = QStringLiteral("PNG picture refused: ") + QString::fromLatin1(refusal);
        return {};
    }
    if (std::int64_t(width) * std::int64_t(height) > maxPixels) {
        reason = QStringLiteral("PNG picture of %1 x %2 is larger than the page needs").arg(width).arg(height);
        return {};
    }
    ++g_decodes;
    // Decoded straight into the picture handed back: into `reuse` when it is a picture of this
    // size nobody else holds (its pages are already there), else into a new one. A decoded copy
    // of the pixels in between cost a fifth of an animation frame.
    QImage image;
    if (!reuse.isNull() && reuse.format() == QImage::Format_ARGB32 && reuse.width() == width &&
        reuse.height() == height && reuse.isDetached())
        image = std::move(reuse);
    else
        image = QImage(width, height, QImage::Format_ARGB32);
    if (image.isNull()) {
        reason = QStringLiteral("no memory for the picture");
        return {};
    }
    // Rows of an ARGB32 picture are width x 4 bytes, back to back: the layout the decoder writes.
    PngImage png;
    if (!png.LoadInto(path, image.bits(), std::size_t(image.sizeInBytes()))) {
        reason = QStringLiteral("PNG picture refused");
        return {};
    }
    if (png.GetWidth() != width || png.GetHeight() != height) {
        // The file was replaced between its header and its decode by a smaller picture.
        QImage smaller(png.GetWidth(), png.GetHeight(), QImage::Format_ARGB32);
        if (smaller.isNull()) {
            reason = QStringLiteral("no memory for the picture");
            return {};
        }
        std::memcpy(smaller.bits(), image.constBits(), std::size_t(smaller.sizeInBytes()));
        return smaller;
    }
    return image;
}

}  // namespace

QImage DecodePictureFile(const QString& path, ImageType kind, QString& reason, std::int64_t maxPixels, QImage reuse)
{
    switch (kind) {
    case ImageType::Tga:
        return DecodeTga(path, reason, maxPixels);
    case ImageType::Png:
        return DecodePng(path, reason, maxPixels, std::move(reuse));
    default:
        reason = QStringLiteral("not a TGA or PNG picture");
        return {};
    }
}

bool ReadPictureSize(const QString& path, ImageType kind, long& width, long& height, QString* reason)
{
    if (kind == ImageType::Tga) {
        QFile file(path);
        unsigned char head[kTgaHeaderLength] = {};
        if (!file.open(QIODevice::ReadOnly)) {
            if (reason)
                *reason = QStringLiteral("cannot open: ") + file.errorString();
            return false;
        }
        const qint64 got = file.read(reinterpret_cast<char*>(head), sizeof head);
        TgaHeader header;
        if (got < 0 || !ParseTgaHeader(std::span<const unsigned char>(head, std::size_t(got)), std::uint64_t(file.size()), header)) {
            if (reason)
                *reason = QStringLiteral("TGA header refused: ") +
                          QString::fromLatin1(header.refusal ? header.refusal : "unreadable");
            return false;
        }
        width = header.width;
        height = header.height;
        return true;
    }
    if (kind == ImageType::Png) {
        // The image header only: decoding a whole picture to learn its size cost as much as
        // showing it, and a page asked for the size twice before drawing it.
        int w = 0, h = 0;
        const char* refusal = nullptr;
        if (!PngImage::ReadSize(path, w, h, refusal)) {
            if (reason)
                *reason = QStringLiteral("PNG picture refused: ") + QString::fromLatin1(refusal);
            return false;
        }
        width = w;
        height = h;
        return true;
    }
    if (reason)
        *reason = QStringLiteral("not a TGA or PNG picture");
    return false;
}

std::uint64_t PictureDecodeCount() noexcept
{
    return g_decodes.load();
}

QImage FitPicture(const QImage& picture, int width, int height)
{
    if (picture.isNull() || width <= 0 || height <= 0)
        return {};
    if (picture.width() == width && picture.height() == height)
        return picture.convertToFormat(QImage::Format_ARGB32);
    return picture.scaled(width, height, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
        .convertToFormat(QImage::Format_ARGB32);
}

}  // namespace figmora
