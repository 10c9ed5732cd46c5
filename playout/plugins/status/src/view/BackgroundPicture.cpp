#include "Clockrun/view/BackgroundPicture.h"

#include <QString>

// The pictures live in the static core library, whose resource is registered only when called for.
// Outside any namespace, as the resource's registration function is.
static void InitClockrunPictures()
{
    static const bool registered = [] {
        Q_INIT_RESOURCE(Clockrun);
        return true;
    }();
    (void)registered;
}

namespace playout::clockrun {

QImage PremultiplyPicture(const QImage& picture)
{
    if (picture.isNull() || picture.depth() != 32)
        return picture;
    // Straight alpha first, whatever the file held, then the multiplication by hand: Qt's own
    // conversion rounds, and the blend is defined on the truncated values.
    QImage straight = picture.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < straight.height(); ++y) {
        auto* row = reinterpret_cast<QRgb*>(straight.scanLine(y));
        for (int x = 0; x < straight.width(); ++x) {
            const QRgb p = row[x];
            const unsigned a = qAlpha(p);
            row[x] = qRgba(static_cast<int>(qRed(p) * a / 255), static_cast<int>(qGreen(p) * a / 255),
                           static_cast<int>(qBlue(p) * a / 255), static_cast<int>(a));
        }
    }
    straight.reinterpretAsFormat(QImage::Format_ARGB32_Premultiplied);
    return straight;
}

QImage LoadBackgroundPicture(int id)
{
    InitClockrunPictures();
    const QImage picture(QStringLiteral(":/clockrun/%1.png").arg(id));
    return PremultiplyPicture(picture);
}

}  // namespace playout::clockrun
