// Paints the playlist view's button pictures: one 48x48 PNG per picture number, a normal and a
// brighter "hot" variant (shown while the pointer is over the button) for each button of the band.
// The pictures are drawn here from simple shapes, with no text, so they come out the same on every
// machine and anyone can change one by editing a few lines and running
//
//   scripts/draw-cuefolio-icons.sh          (builds this tool and writes playout/plugins/engine/resources/view/)
//
// Style: a rounded tile in the button's group colour (lists blue, play green, rows slate, delete
// red, lock amber/red, undo violet, link teal) with a white glyph; the hot tile is lighter and ringed.
#include <QColor>
#include <QDir>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>

#include <cmath>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

constexpr int kSize = 48;
const QColor kGlyph(255, 255, 255);

using Glyph = std::function<void(QPainter&)>;

struct Picture {
    int normal;  // picture numbers as the band's table names them
    int hot;
    QColor tile;
    Glyph glyph;
};

QPen Stroke(qreal width = 3.5)
{
    return QPen(kGlyph, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
}

void Arrow(QPainter& p, QPointF from, QPointF to, qreal head)
{
    p.setPen(Stroke());
    p.setBrush(Qt::NoBrush);
    p.drawLine(from, to);
    const QPointF d = to - from;
    const qreal len = std::hypot(d.x(), d.y());
    const QPointF u = d / len;
    const QPointF n(-u.y(), u.x());
    p.setPen(Qt::NoPen);
    p.setBrush(kGlyph);
    p.drawPolygon(QPolygonF{to + u * 2, to - u * head + n * head * 0.8, to - u * head - n * head * 0.8});
}

void Folder(QPainter& p)
{
    p.setPen(Stroke(3));
    p.setBrush(Qt::NoBrush);
    QPainterPath back;
    back.moveTo(11, 35);
    back.lineTo(11, 14);
    back.lineTo(19, 14);
    back.lineTo(22, 17);
    back.lineTo(34, 17);
    back.lineTo(34, 21);
    p.drawPath(back);
    p.setBrush(kGlyph);
    p.drawPolygon(QPolygonF{{11, 35}, {16, 22}, {39, 22}, {34, 35}});
}

void Page(QPainter& p, qreal x, qreal y)
{
    p.setPen(Stroke(3));
    p.setBrush(Qt::NoBrush);
    p.drawPolygon(QPolygonF{{x, y}, {x + 14, y}, {x + 21, y + 7}, {x + 21, y + 28}, {x, y + 28}});
    p.drawPolyline(QPolygonF{{x + 14, y}, {x + 14, y + 7}, {x + 21, y + 7}});
}

void Plus(QPainter& p, QPointF c, qreal r)
{
    p.setPen(Stroke(3.5));
    p.drawLine(c - QPointF(r, 0), c + QPointF(r, 0));
    p.drawLine(c - QPointF(0, r), c + QPointF(0, r));
}

void Disk(QPainter& p, qreal x, qreal y, qreal s)
{
    p.setPen(Stroke(3));
    p.setBrush(Qt::NoBrush);
    p.drawPolygon(QPolygonF{{x, y}, {x + s - 6, y}, {x + s, y + 6}, {x + s, y + s}, {x, y + s}});
    p.setPen(Qt::NoPen);
    p.setBrush(kGlyph);
    p.drawRect(QRectF(x + s * 0.25, y + 2, s * 0.45, s * 0.28));   // shutter
    p.drawRoundedRect(QRectF(x + s * 0.2, y + s * 0.55, s * 0.6, s * 0.35), 1.5, 1.5);  // label
}

void Padlock(QPainter& p, bool closed)
{
    p.setPen(Stroke(3.5));
    p.setBrush(Qt::NoBrush);
    // Closed, the shackle's both legs sit in the body; open, it swings up and to the right.
    const qreal x = closed ? 17 : 25;
    const qreal top = closed ? 10 : 6;
    QPainterPath shackle;
    shackle.moveTo(x, 23);
    shackle.lineTo(x, top + 7);
    shackle.arcTo(QRectF(x, top, 14, 14), 180, -180);
    shackle.lineTo(x + 14, closed ? 23 : top + 11);
    p.drawPath(shackle);
    p.setPen(Qt::NoPen);
    p.setBrush(kGlyph);
    p.drawRoundedRect(QRectF(10, 22, 24, 17), 3, 3);
    p.setBrush(QColor(0, 0, 0, 90));  // keyhole
    p.drawEllipse(QPointF(22, 29), 2.5, 2.5);
    p.drawRect(QRectF(21, 29, 2, 6));
}

std::vector<Picture> Pictures()
{
    const QColor lists(47, 111, 176), play(46, 139, 62), best(24, 128, 120), rows(84, 101, 120),
        remove(184, 58, 50), unlocked(201, 138, 18), locked(192, 57, 43), undo(107, 79, 160), link(31, 127, 143);
    return {
        // load: an open folder
        {16007, 16008, lists, [](QPainter& p) { Folder(p); }},
        // new: a blank page with a plus
        {16005, 16006, lists, [](QPainter& p) {
             Page(p, 11, 10);
             Plus(p, {35, 34}, 5);
         }},
        // save: a disk
        {16016, 16019, lists, [](QPainter& p) { Disk(p, 11, 11, 26); }},
        // save as: a smaller disk with a pen
        {16017, 16018, lists, [](QPainter& p) {
             Disk(p, 9, 9, 21);
             p.setPen(Stroke(3.5));
             p.drawLine(QPointF(26, 38), QPointF(38, 26));
             p.setPen(Stroke(2));
             p.drawLine(QPointF(22, 40), QPointF(25, 39));
         }},
        // append a list: list lines with a plus at the end
        {16009, 16010, lists, [](QPainter& p) {
             p.setPen(Stroke(3.5));
             for (qreal y : {14.0, 22.0, 30.0})
                 p.drawLine(QPointF(11, y), QPointF(29, y));
             Plus(p, {33, 34}, 6);
         }},
        // play the selected row: a triangle
        {16012, 16013, play, [](QPainter& p) {
             p.setPen(Stroke(2));
             p.setBrush(kGlyph);
             p.drawPolygon(QPolygonF{{17, 12}, {36, 24}, {17, 36}});
         }},
        // best play position: a target
        {16024, 16025, best, [](QPainter& p) {
             p.setPen(Stroke(3));
             p.setBrush(Qt::NoBrush);
             p.drawEllipse(QPointF(24, 24), 11, 11);
             for (auto [a, b] : {std::pair{QPointF(24, 8), QPointF(24, 14)}, {QPointF(24, 34), QPointF(24, 40)},
                                 {QPointF(8, 24), QPointF(14, 24)}, {QPointF(34, 24), QPointF(40, 24)}})
                 p.drawLine(a, b);
             p.setPen(Qt::NoPen);
             p.setBrush(kGlyph);
             p.drawEllipse(QPointF(24, 24), 4, 4);
         }},
        // row up and row down
        {16003, 16004, rows, [](QPainter& p) { Arrow(p, {24, 38}, {24, 11}, 8); }},
        {16001, 16002, rows, [](QPainter& p) { Arrow(p, {24, 10}, {24, 37}, 8); }},
        // delete: a bin
        {16014, 16015, remove, [](QPainter& p) {
             p.setPen(Stroke(3));
             p.setBrush(Qt::NoBrush);
             p.drawLine(QPointF(11, 15), QPointF(37, 15));
             p.drawPolyline(QPolygonF{{20, 15}, {20, 11}, {28, 11}, {28, 15}});
             p.drawPolygon(QPolygonF{{14, 15}, {34, 15}, {32, 38}, {16, 38}});
             p.drawLine(QPointF(21, 21), QPointF(21, 32));
             p.drawLine(QPointF(27, 21), QPointF(27, 32));
         }},
        // screen lock: open padlock while unlocked, closed on red while locked
        {16031, 16032, unlocked, [](QPainter& p) { Padlock(p, false); }},
        {16033, 16034, locked, [](QPainter& p) { Padlock(p, true); }},
        // undo: an arrow turning back
        {16035, 16036, undo, [](QPainter& p) {
             p.setPen(Stroke(3.5));
             p.setBrush(Qt::NoBrush);
             QPainterPath path;
             path.moveTo(14, 22);
             path.cubicTo(20, 12, 38, 14, 37, 27);
             path.cubicTo(36, 35, 28, 38, 21, 37);
             p.drawPath(path);
             p.setPen(Qt::NoPen);
             p.setBrush(kGlyph);
             p.drawPolygon(QPolygonF{{9, 12}, {21, 22}, {9, 27}});
         }},
        // fetch from the master: an arrow down into a tray; send: an arrow up out of it
        {16037, 16038, link, [](QPainter& p) {
             Arrow(p, {24, 9}, {24, 29}, 7);
             p.setPen(Stroke(3.5));
             p.setBrush(Qt::NoBrush);
             p.drawPolyline(QPolygonF{{11, 28}, {11, 38}, {37, 38}, {37, 28}});
         }},
        {16039, 16040, link, [](QPainter& p) {
             Arrow(p, {24, 31}, {24, 10}, 7);
             p.setPen(Stroke(3.5));
             p.setBrush(Qt::NoBrush);
             p.drawPolyline(QPolygonF{{11, 28}, {11, 38}, {37, 38}, {37, 28}});
         }},
    };
}

QImage Draw(const Picture& picture, bool hot)
{
    QImage image(kSize, kSize, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor base = hot ? picture.tile.lighter(135) : picture.tile;
    QLinearGradient fill(0, 2, 0, kSize - 2);
    fill.setColorAt(0, base.lighter(118));
    fill.setColorAt(1, base.darker(112));
    const QRectF tile(2.5, 2.5, kSize - 5, kSize - 5);
    p.setPen(hot ? QPen(QColor(255, 244, 200), 2) : QPen(base.darker(140), 1));
    p.setBrush(fill);
    p.drawRoundedRect(tile, 9, 9);
    picture.glyph(p);
    p.end();
    return image.convertToFormat(QImage::Format_ARGB32);
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <output folder>\n", argv[0]);
        return 2;
    }
    const QDir out(QString::fromLocal8Bit(argv[1]));
    if (!out.exists() && !QDir().mkpath(out.path())) {
        std::fprintf(stderr, "cannot create %s\n", argv[1]);
        return 1;
    }
    for (const Picture& picture : Pictures()) {
        for (bool hot : {false, true}) {
            const QString file = out.filePath(QStringLiteral("%1.png").arg(hot ? picture.hot : picture.normal));
            if (!Draw(picture, hot).save(file, "PNG")) {
                std::fprintf(stderr, "cannot write %s\n", qPrintable(file));
                return 1;
            }
        }
    }
    return 0;
}
