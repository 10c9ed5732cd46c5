#include "Figmora/FrameSequence.h"

#include <PlatformOs/Paths.h>

#include <QFileInfo>

namespace figmora {

namespace {

bool IsRegularFile(const QString& path)
{
    const QFileInfo info(path);
    return info.exists() && info.isFile();
}

}  // namespace

ImageType GetPictureType(const QString& path)
{
    if (path.compare(QStringLiteral("card:video"), Qt::CaseInsensitive) == 0)
        return ImageType::CardVideo;
    // The ":" of a drive letter stood for "a full path" on the old system; here an absolute path
    // does, so a name is never resolved against whatever the working folder happens to be.
    if (!platform::IsAbsolutePath(path) || !IsRegularFile(path))
        return ImageType::None;
    const QString trimmed = path.trimmed();
    const qsizetype dot = trimmed.lastIndexOf(u'.');
    if (dot < 0)
        return ImageType::None;
    const QStringView extension = QStringView(trimmed).mid(dot + 1);
    if (extension == u"tga")
        return ImageType::Tga;
    if (extension == u"png")
        return ImageType::Png;
    return ImageType::None;
}

std::optional<FramePath> SplitFramePath(const QString& path)
{
    const ImageType kind = GetPictureType(path);
    if (kind != ImageType::Tga && kind != ImageType::Png)
        return std::nullopt;
    const QString trimmed = path.trimmed();
    const qsizetype dot = trimmed.lastIndexOf(u'.');
    qsizetype start = dot;
    while (start > 0 && trimmed[start - 1].isDigit() && trimmed[start - 1].unicode() < 0x80)
        --start;
    const qsizetype digits = dot - start;
    // A run that reaches the start of the path has no non-digit in front of it; more than nine
    // digits would not fit the frame counter.
    if (digits < 1 || digits > 9 || start == 0)
        return std::nullopt;
    FramePath frames;
    frames.prefix = trimmed.left(start);
    frames.extension = trimmed.mid(dot + 1);
    frames.digits = int(digits);
    frames.first = trimmed.mid(start, digits).toLong();
    frames.kind = kind;
    return frames;
}

QString FrameFileName(const FramePath& frames, long number)
{
    return frames.prefix + QStringLiteral("%1").arg(number, frames.digits, 10, QChar(u'0')) + u'.' + frames.extension;
}

QStringList ListFrameFiles(const FramePath& frames)
{
    QStringList out;
    for (long number = frames.first; out.size() < kMaxAnimationFrames; ++number) {
        QString name = FrameFileName(frames, number);
        if (!IsRegularFile(name))
            break;
        out.push_back(std::move(name));
    }
    return out;
}

QString FileNameOfPath(const QString& path)
{
    const qsizetype cut = std::max(path.lastIndexOf(u'/'), path.lastIndexOf(u'\\'));
    return path.mid(cut + 1);
}

}  // namespace figmora
