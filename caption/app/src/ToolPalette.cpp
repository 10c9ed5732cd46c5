/*
 * Draws the tool buttons' icons in code and lists the buttons with their command numbers. ToolIcon
 * calls Paint twice, for the normal and the hot look; Paint lays down a rounded tile in the colour
 * TileOf picks and lets Glyph draw the white sign over it. Command numbers tie the parts together,
 * so a new tool needs a row in the table, a case in Glyph and a fitting range in TileOf.
 */
#include "Glyphos/ToolPalette.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace glyphos {

namespace {

constexpr int kSize = 32;

const QColor kSelectTile(70, 110, 170);   // select, preview, edit: blue
const QColor kMediaTile(60, 140, 90);     // picture, animation, clock: green
const QColor kTextTile(150, 100, 40);     // texts: amber
const QColor kShapeTile(120, 80, 150);    // shapes: violet

QPen Stroke(qreal width = 2.2)
{
    return QPen(Qt::white, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
}

// Draws `count` level lines starting at `top`, `gap` apart: 4 lines from 9 with gap 4.5 lie at 9,
// 13.5, 18 and 22.5. The 2 pixel pen stays set on the painter, so strokes a caller draws
// afterwards have that width too.
void Lines(QPainter& p, int count, qreal top, qreal gap, qreal left = 9, qreal right = 23)
{
    p.setPen(Stroke(2));
    for (int i = 0; i < count; ++i)
        p.drawLine(QPointF(left, top + i * gap), QPointF(right, top + i * gap));
}

// Coordinates are pixels of the 32 by 32 tile. An unknown command draws nothing and leaves a plain
// tile.
void Glyph(QPainter& p, unsigned int command)
{
    // Paint leaves the tile's pen and brush on the painter; without this reset the outline shapes
    // would be filled with the tile colour.
    p.setPen(Stroke());
    p.setBrush(Qt::NoBrush);
    switch (command) {
    case 32790: {  // select: an arrow pointer
        QPainterPath arrow;
        arrow.moveTo(10, 7);
        arrow.lineTo(10, 24);
        arrow.lineTo(14.5, 19.5);
        arrow.lineTo(18, 26);
        arrow.lineTo(21, 24.5);
        arrow.lineTo(17.5, 18.5);
        arrow.lineTo(23, 18);
        arrow.closeSubpath();
        p.setBrush(Qt::white);
        p.drawPath(arrow);
        break;
    }
    case 32791: {  // preview: a play triangle
        p.setBrush(Qt::white);
        p.drawPolygon(QPolygonF({QPointF(11, 8), QPointF(24, 16), QPointF(11, 24)}));
        break;
    }
    case 32792:  // edit: a pencil
        p.drawLine(QPointF(9, 23), QPointF(21, 11));
        p.drawLine(QPointF(21, 11), QPointF(24, 14));
        p.drawLine(QPointF(24, 14), QPointF(12, 26));
        p.drawLine(QPointF(9, 23), QPointF(8, 27));
        break;
    case 32793:  // picture: a frame with a mountain and the sun
        p.drawRect(QRectF(7, 8, 18, 16));
        p.drawPolyline(QPolygonF({QPointF(8, 22), QPointF(14, 15), QPointF(18, 19), QPointF(21, 16), QPointF(24, 20)}));
        p.setBrush(Qt::white);
        p.drawEllipse(QPointF(20, 12), 1.6, 1.6);
        break;
    case 32794:  // animation: a film strip
        p.drawRect(QRectF(8, 7, 16, 18));
        // The film holes lie at heights 10, 14, 18 and 22 on both edges; each point shows as a
        // round dot because the pen has round caps.
        for (int i = 0; i < 4; ++i) {
            p.drawPoint(QPointF(10.5, 10 + i * 4));
            p.drawPoint(QPointF(21.5, 10 + i * 4));
        }
        p.drawLine(QPointF(13, 16), QPointF(19, 16));
        break;
    case 32795:  // clock
        p.drawEllipse(QPointF(16, 16), 9, 9);
        p.drawLine(QPointF(16, 16), QPointF(16, 10));
        p.drawLine(QPointF(16, 16), QPointF(20, 18));
        break;
    case 32796:  // single-line text: a T
        p.setPen(Stroke(3));
        p.drawLine(QPointF(9, 9), QPointF(23, 9));
        p.drawLine(QPointF(16, 9), QPointF(16, 24));
        break;
    case 32797:  // crawl: a line and an arrow to the left
        Lines(p, 1, 12, 0);
        p.drawLine(QPointF(9, 21), QPointF(23, 21));
        p.drawLine(QPointF(9, 21), QPointF(13, 17.5));
        p.drawLine(QPointF(9, 21), QPointF(13, 24.5));
        break;
    case 32798:  // roll: lines and an arrow upwards
        Lines(p, 3, 10, 5, 8, 17);
        p.drawLine(QPointF(22, 24), QPointF(22, 9));
        p.drawLine(QPointF(22, 9), QPointF(19, 12.5));
        p.drawLine(QPointF(22, 9), QPointF(25, 12.5));
        break;
    case 32799:  // multi-line text
        Lines(p, 4, 9, 4.5);
        break;
    case 32800:  // roll-screen text: lines between two bars
        p.drawLine(QPointF(7, 7), QPointF(25, 7));
        p.drawLine(QPointF(7, 25), QPointF(25, 25));
        Lines(p, 3, 12, 4, 10, 22);
        break;
    // Squares with an even row plus column are filled, five of the nine. Three squares of 5.5 make
    // the 16.5 of the frame around them.
    case 32801: {  // rectangle (mosaic): a grid of squares
        p.setPen(Stroke(1.5));
        for (int row = 0; row < 3; ++row)
            for (int col = 0; col < 3; ++col)
                if ((row + col) % 2 == 0)
                    p.fillRect(QRectF(8 + col * 5.5, 8 + row * 5.5, 5.5, 5.5), Qt::white);
        p.drawRect(QRectF(8, 8, 16.5, 16.5));
        break;
    }
    case 32802:  // ellipse
        p.drawEllipse(QRectF(7, 10, 18, 12));
        break;
    case 32803:  // filled rectangle
        p.setBrush(Qt::white);
        p.drawRect(QRectF(8, 10, 16, 12));
        break;
    default:
        break;
    }
}

// The limits are tested in rising order, so each range starts just after the one before: 32793 to
// 32795 are green, 32796 to 32800 amber. Numbers past 32800 are violet, and those below 32790
// would be blue.
QColor TileOf(unsigned int command)
{
    if (command <= 32792)
        return kSelectTile;
    if (command <= 32795)
        return kMediaTile;
    if (command <= 32800)
        return kTextTile;
    return kShapeTile;
}

QPixmap Paint(unsigned int command, bool hot)
{
    QPixmap pixmap(kSize, kSize);
    // A new pixmap's contents are undefined, so it is cleared first; the corners outside the
    // rounded tile stay transparent.
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    QColor tile = TileOf(command);
    if (hot)
        tile = tile.lighter(130);
    p.setPen(hot ? QPen(QColor(255, 255, 255, 200), 1.5) : Qt::NoPen);
    p.setBrush(tile);
    // The inset of 1.5 leaves room for the hot outline: its 1.5 wide pen reaches 0.75 beyond the
    // rectangle and still lies inside the pixmap.
    p.drawRoundedRect(QRectF(1.5, 1.5, kSize - 3, kSize - 3), 5, 5);
    Glyph(p, command);
    return pixmap;
}

}  // namespace

// Built at the first call and kept until the program ends, so callers may hold on to the
// reference. The array's size is fixed at 14: an extra row does not compile, while a missing one
// would leave an entry of zeros at the end.
const std::array<ToolButtonInfo, 14>& ToolButtons()
{
    static const std::array<ToolButtonInfo, 14> buttons{{
        {32790, 0, 32790},
        {32791, 1010, 32791},
        {32792, 0, 32792},
        {32793, 1011, 32793},
        {32794, 1012, 32794},
        {32795, 1013, 32795},
        {32796, 1014, 32796},
        {32797, 1015, 32797},
        {32798, 1016, 32798},
        {32799, 1021, 32799},
        {32800, 0, 32800},
        {32801, 1020, 32801},
        {32802, 0, 32802},
        {32803, 0, 32803},
    }};
    return buttons;
}

QIcon ToolIcon(unsigned int command)
{
    QIcon icon;
    icon.addPixmap(Paint(command, false), QIcon::Normal);
    // Qt shows the Active pixmap while the pointer is over a button, which gives the hot look
    // without any event handling here.
    icon.addPixmap(Paint(command, true), QIcon::Active);
    return icon;
}

// Takes the part after the first line break: "Clock\nAdds a clock" gives "Adds a clock". A text
// without a break is used whole, and one that ends at its only break gives an empty tip.
QString ToolTipOf(const QString& text)
{
    const qsizetype newline = text.indexOf(u'\n');
    return newline < 0 ? text : text.mid(newline + 1);
}

}  // namespace glyphos
