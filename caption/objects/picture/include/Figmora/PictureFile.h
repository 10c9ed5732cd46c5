#pragma once
// Reading a whole picture file for the picture objects: TGA (types 2 and 10, 24 or 32 bits, rows
// bottom-up unless descriptor bit 0x20 is set) and PNG, into straight-alpha 32-bit pixels, and
// fitting them to an object's size. Any thread; nothing is shared.
//
// Every failure gives a null picture and a reason; nothing is logged here, so that an animation
// that meets the same broken frame every loop can log it once. Sizes are checked against
// kMaxPictureSide before anything is allocated for the picture.
#include "Figmora/FrameSequence.h"

#include <QImage>
#include <QString>

namespace figmora {

// The picture in the file as QImage::Format_ARGB32 (bytes blue, green, red, alpha), top row
// first; a null image with `reason` set when the kind is not TGA or PNG or the file cannot be read
// whole (a 24-bit TGA whose data is cut short by a byte count not divisible by 3, a run-length
// stream that ends early, a damaged PNG).
QImage DecodePictureFile(const QString& path, ImageType kind, QString& reason);

// The picture's size: from the TGA header, or by decoding the PNG. False for another kind or a
// file that cannot be read.
bool ReadPictureSize(const QString& path, ImageType kind, long& width, long& height);

// The picture scaled to width x height with smooth (area-averaging) scaling, straight alpha; a
// picture already of that size is returned unchanged, pixel for pixel.
QImage FitPicture(const QImage& picture, int width, int height);

}  // namespace figmora
