#pragma once
// The picture kind of a path and the numbered frame files of an animation (run0001.tga,
// run0002.tga, ...). Shared by the picture objects, which show the frames, and the caption package,
// which stores them; pure functions over paths, apart from the file-existence tests. Any thread.
#include <QString>
#include <QStringList>

#include <optional>

namespace figmora {

// The picture kind of a path, with the values the picture objects have always used.
enum class ImageType {
    None = 0,       // no file, or an extension other than those below
    Tga = 1,
    Png = 2,
    CardVideo = 3,  // "card:video" in any letter case; no loader accepts it
};

// "card:video" (any case) gives CardVideo. Otherwise the path must be absolute and name an existing
// regular file; the extension behind the last "." (blanks around the path ignored) must be exactly
// "tga" or "png": the test is case-sensitive, so "logo.PNG" is None.
ImageType GetPictureType(const QString& path);

// A frame path split around its number: prefix + number zero-padded to `digits` + "." + extension.
struct FramePath {
    QString prefix;       // everything in front of the number
    QString extension;    // "tga" or "png", as the first frame has it
    int digits = 0;       // width of the number
    long first = 0;       // the first frame's number
    ImageType kind = ImageType::None;
};

// Splits a frame path: its kind must be Tga or Png (see GetPictureType, so the file must exist),
// and the part before its last "." must end in a run of 1 to 9 digits that follows a non-digit.
// nullopt otherwise. The split works on the path's own characters, so any path can be a frame path.
std::optional<FramePath> SplitFramePath(const QString& path);

// prefix + number, zero-padded to the digit count (a longer number is written whole) + extension.
QString FrameFileName(const FramePath& frames, long number);

// The frames of the sequence in playing order: the first, then each next number while its file
// exists, stopping at the first missing number (the animation then starts over) or after
// kMaxAnimationFrames frames.
QStringList ListFrameFiles(const FramePath& frames);

inline constexpr int kMaxAnimationFrames = 100000;

// The file name of a path: the part behind its last "/" or "\" (a stored path may use either).
QString FileNameOfPath(const QString& path);

}  // namespace figmora
