#pragma once
// Reading a whole picture file for the picture objects: TGA (types 2 and 10, 24 or 32 bits, rows
// bottom-up unless descriptor bit 0x20 is set) and PNG, into straight-alpha 32-bit pixels, and
// fitting them to an object's size. Any thread; nothing is shared.
//
// Every failure gives a null picture and a reason; nothing is logged here, so that an animation
// that meets the same broken frame every loop can log it once. Sizes are checked against
// kMaxPictureSide before anything is allocated for the picture.
#include "Figmora/FrameSequence.h"
#include "Figmora/PictureLimits.h"

#include <QImage>
#include <QString>

#include <cstdint>

namespace figmora {

// The picture in the file as QImage::Format_ARGB32 (bytes blue, green, red, alpha), top row
// first; a null image with `reason` set when the kind is not TGA or PNG or the file cannot be read
// whole (a 24-bit TGA whose data is cut short by a byte count not divisible by 3, a run-length
// stream that ends early, a damaged PNG).
// A picture of more than maxPixels pixels (as its header says) is refused before it is decoded.
// `reuse`, a picture the caller no longer needs, is decoded into when it is an ARGB32 picture of
// the file's size that nobody else holds (a PNG only): an animation's frames then need no fresh
// memory. Its pixels are lost either way.
QImage DecodePictureFile(const QString& path, ImageType kind, QString& reason,
                         std::int64_t maxPixels = std::int64_t(kMaxPictureSide) * kMaxPictureSide,
                         QImage reuse = {});

// The picture's size from its header (TGA header, PNG image header), without decoding it. False
// for another kind, a file that cannot be read, or a header the readers refuse (a size past
// kMaxPictureSide, more pixels than the file can hold); `reason` then says why when given.
bool ReadPictureSize(const QString& path, ImageType kind, long& width, long& height, QString* reason = nullptr);

// How many picture files this process has decoded whole (tests count the decodes of a page).
std::uint64_t PictureDecodeCount() noexcept;

// The picture scaled to width x height with smooth (area-averaging) scaling, straight alpha; a
// picture already of that size is returned unchanged, pixel for pixel.
QImage FitPicture(const QImage& picture, int width, int height);

}  // namespace figmora
