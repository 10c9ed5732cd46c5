// Paints the previews' button strips and channel pictures from simple shapes, so they come out the
// same on every machine and anyone can change one by editing a few lines and running
//
//   scripts/draw-preview-icons.sh          (builds this tool and writes playout/plugins/preview-common/resources/)
//
// Strips: 45 x 23 pictures side by side - 3051 (output preview: first frame, second back, play,
// second forward, next item, emergency switch, volume, pause), 3035 (media preview: set in, set out,
// play in to out, go to in, frame back, play, frame forward, go to out, replace, insert after,
// volume, stop), 3170 (input preview: volume). Channel pictures 24 x 24: both, left, right channels,
// 3023-3025 (output and media previews) and 3160-3162 (input preview, in its own teal).
#include <QColor>
#include <QDir>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>

#include <cstdio>
#include <functional>
#include <vector>

namespace {

// Size of one cell in a strip. The tile rectangle in Strip and the coordinates in the glyphs are
// plain numbers laid out for 45 by 23, so a change here moves the cell boundaries but does not
// rescale what is drawn inside them.
constexpr int kW = 45;
constexpr int kH = 23;
const QColor kGlyph(235, 235, 235);

using Glyph = std::function<void(QPainter&)>;

// Fills the box x, y, w, h with a triangle whose tip touches the middle of the right or left edge,
// so turning the direction round keeps the glyph in the same place. It paints with whatever pen
// and brush are set: Strip and Bracket leave no pen and the glyph colour, which gives a solid
// shape without an outline.
void Triangle(QPainter& p, double x, double y, double w, double h, bool right)
{
    QPolygonF t;
    if (right)
        t << QPointF(x, y) << QPointF(x + w, y + h / 2) << QPointF(x, y + h);
    else
        t << QPointF(x + w, y) << QPointF(x, y + h / 2) << QPointF(x + w, y + h);
    p.drawPolygon(t);
}

void Bar(QPainter& p, double x, double y, double w, double h) { p.drawRect(QRectF(x, y, w, h)); }

// Leaves an outline pen and no brush behind, so a filled shape drawn after it in the same glyph
// would come out hollow. Strip's restore clears this before the next cell.
void Speaker(QPainter& p)
{
    QPolygonF s;
    s << QPointF(15, 9) << QPointF(19, 9) << QPointF(24, 5) << QPointF(24, 18) << QPointF(19, 14) << QPointF(15, 14);
    p.drawPolygon(s);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(kGlyph, 1.5));
    // QPainter counts angles in sixteenths of a degree from three o'clock, so each arc runs from
    // -60 to +60 degrees and bulges to the right. Both boxes are centred on y = 11.5, half the
    // cell height, like the cone.
    p.drawArc(QRectF(22, 7, 6, 9), -60 * 16, 120 * 16);
    p.drawArc(QRectF(22, 4, 10, 15), -60 * 16, 120 * 16);
}

// Draws a square bracket whose arms point inwards: the in bracket has its stem at x = 16 with arms
// to 20, the out bracket its stem at 28 with arms back to 24.
void Bracket(QPainter& p, bool in)
{
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(kGlyph, 2));
    const double x = in ? 16 : 28;
    const double d = in ? 4 : -4;
    p.drawLine(QPointF(x, 5), QPointF(x, 18));
    p.drawLine(QPointF(x, 5), QPointF(x + d, 5));
    p.drawLine(QPointF(x, 18), QPointF(x + d, 18));
    // Back to the state Strip hands to a glyph, because the callers draw a filled Triangle
    // straight after the bracket.
    p.setPen(Qt::NoPen);
    p.setBrush(kGlyph);
}

// Draws each glyph on its own tile, left to right in list order. The list must not be empty, since
// a picture of zero width can be neither painted nor saved.
QImage Strip(const std::vector<std::pair<QColor, Glyph>>& pictures)
{
    QImage strip(kW * static_cast<int>(pictures.size()), kH, QImage::Format_ARGB32);
    strip.fill(Qt::transparent);
    QPainter p(&strip);
    p.setRenderHint(QPainter::Antialiasing);
    for (std::size_t i = 0; i < pictures.size(); ++i) {
        // Save and restore keep the cells independent: without them the shifts would add up and a
        // glyph's pen and brush would leak into the next tile. Cell 3, for instance, starts at x =
        // 135, and its glyph still draws as if from 0.
        p.save();
        p.translate(static_cast<double>(i) * kW, 0);
        p.setPen(Qt::NoPen);
        p.setBrush(pictures[i].first);
        // Centred in the cell: 7.5 transparent pixels remain on either side.
        p.drawRoundedRect(QRectF(7.5, 0.5, 30, 22), 4, 4);
        p.setBrush(kGlyph);
        pictures[i].second(p);
        p.restore();
    }
    return strip;
}

// Takes 0 for both channels, 1 for the left and 2 for the right.
QImage Channel(int which, const QColor& tile)
{
    QImage picture(24, 24, QImage::Format_ARGB32);
    picture.fill(Qt::transparent);
    QPainter p(&picture);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(tile);
    p.drawRoundedRect(QRectF(0.5, 0.5, 23, 23), 4, 4);
    // Two speaker cones; the silent side is drawn dim.
    for (int side = 0; side < 2; ++side) {
        // With which = 1, side 0 matches and is bright, while side 1 would need 2 and is dimmed.
        const bool on = which == 0 || which == side + 1;
        p.setBrush(on ? kGlyph : QColor(120, 120, 120));
        const double x = side == 0 ? 3 : 13;
        QPolygonF s;
        s << QPointF(x, 9) << QPointF(x + 3, 9) << QPointF(x + 8, 4) << QPointF(x + 8, 20) << QPointF(x + 3, 15)
          << QPointF(x, 15);
        p.drawPolygon(s);
    }
    return picture;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s <output folder>\n", argv[0]);
        return 2;
    }
    const QString out = QString::fromLocal8Bit(argv[1]);
    QDir().mkpath(out);
    const QColor transport(52, 110, 180), play(46, 150, 80), alarm(190, 60, 50), sound(120, 90, 170),
        trim(170, 120, 40), list(80, 100, 120);
    const Glyph first = [](QPainter& p) { Bar(p, 14, 6, 2.5, 11); Triangle(p, 17, 6, 9, 11, false); Triangle(p, 24, 6, 9, 11, false); };
    const Glyph secondBack = [](QPainter& p) { Triangle(p, 14, 6, 8, 11, false); Triangle(p, 22, 6, 8, 11, false); };
    const Glyph playGlyph = [](QPainter& p) { Triangle(p, 18, 5, 11, 13, true); };
    const Glyph secondForward = [](QPainter& p) { Triangle(p, 15, 6, 8, 11, true); Triangle(p, 23, 6, 8, 11, true); };
    const Glyph next = [](QPainter& p) { Triangle(p, 15, 6, 10, 11, true); Bar(p, 27, 6, 2.5, 11); };
    const Glyph emergency = [](QPainter& p) {
        QPolygonF bolt;
        bolt << QPointF(24, 3) << QPointF(17, 13) << QPointF(22, 13) << QPointF(20, 20) << QPointF(28, 9)
             << QPointF(23, 9);
        p.drawPolygon(bolt);
    };
    const Glyph pause = [](QPainter& p) { Bar(p, 17, 5, 4, 13); Bar(p, 24, 5, 4, 13); };
    const Glyph stop = [](QPainter& p) { Bar(p, 17, 6, 11, 11); };
    // Differs from goIn only in the triangle's direction and, in the strip, the tile colour.
    const Glyph setIn = [](QPainter& p) { Bracket(p, true); Triangle(p, 21, 7, 7, 9, true); };
    const Glyph setOut = [](QPainter& p) { Bracket(p, false); Triangle(p, 17, 7, 7, 9, true); };
    const Glyph playInOut = [](QPainter& p) { Bracket(p, true); Bracket(p, false); Triangle(p, 20, 7, 6, 9, true); };
    const Glyph goIn = [](QPainter& p) { Bracket(p, true); Triangle(p, 21, 7, 7, 9, false); };
    const Glyph goOut = [](QPainter& p) { Bracket(p, false); Triangle(p, 18, 7, 7, 9, true); };
    const Glyph frameBack = [](QPainter& p) { Triangle(p, 16, 6, 9, 11, false); Bar(p, 26, 6, 2.5, 11); };
    const Glyph frameForward = [](QPainter& p) { Bar(p, 17, 6, 2.5, 11); Triangle(p, 20, 6, 9, 11, true); };
    const Glyph replace = [](QPainter& p) {
        p.drawRect(QRectF(14, 5, 17, 5));
        p.drawRect(QRectF(14, 13, 17, 5));
    };
    const Glyph insert = [](QPainter& p) {
        p.drawRect(QRectF(14, 4, 17, 4));
        Bar(p, 21, 10, 3, 10);
        // Crosses the upright bar at its middle, (22.5, 15), to form a plus below the row.
        Bar(p, 17.5, 13.5, 10, 3);
    };
    const Glyph volume = [](QPainter& p) { Speaker(p); };

    struct Out {
        QString name;
        QImage image;
    };
    // The order within a list fixes each picture's place in its strip: volume is at index 6 in
    // 3051, so at x = 270, but at index 10 in 3035, so at x = 450. Inserting an entry shifts all
    // those after it.
    const std::vector<Out> images{
        {QStringLiteral("3051"), Strip({{transport, first}, {transport, secondBack}, {play, playGlyph},
                                        {transport, secondForward}, {play, next}, {alarm, emergency},
                                        {sound, volume}, {play, pause}})},
        {QStringLiteral("3035"), Strip({{trim, setIn}, {trim, setOut}, {play, playInOut}, {transport, goIn},
                                        {transport, frameBack}, {play, playGlyph}, {transport, frameForward},
                                        {transport, goOut}, {list, replace}, {list, insert}, {sound, volume},
                                        {play, stop}})},
        {QStringLiteral("3170"), Strip({{sound, volume}})},
        {QStringLiteral("3023"), Channel(0, sound)},
        {QStringLiteral("3024"), Channel(1, sound)},
        {QStringLiteral("3025"), Channel(2, sound)},
        {QStringLiteral("3160"), Channel(0, QColor(40, 130, 130))},
        {QStringLiteral("3161"), Channel(1, QColor(40, 130, 130))},
        {QStringLiteral("3162"), Channel(2, QColor(40, 130, 130))},
    };
    for (const auto& image : images) {
        const QString path = out + QLatin1Char('/') + image.name + QStringLiteral(".png");
        // Stops at the first failure; pictures saved before it stay in the folder.
        if (!image.image.save(path, "PNG")) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
            return 1;
        }
    }
    return 0;
}
