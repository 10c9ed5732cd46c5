// Paints the time and status strip's background pictures: one 32-bit PNG with alpha per interface
// language (2011 simplified Chinese, 2012 traditional Chinese, 2013 English), 113 pixels high and
// 1,364 (2011, 2013) or 1,361 (2012) wide. Each holds four opaque dark panels on a fully transparent
// ground, behind the strip's four groups of labels (clock; on-air item with its bar; waiting item;
// timed item), with rounded, antialiased corners and a thin line in the group's text colour along the
// top. The panels' grey is the labels' own background, so the labels sit in them without a seam.
// Drawn from shapes only, with no text, so they come out the same on every machine; change one by
// editing a few lines and running
//
//   scripts/draw-clockrun-backgrounds.sh    (builds this tool and writes playout/plugins/status/resources/background/)
#include <QColor>
#include <QDir>
#include <QImage>
#include <QPainter>
#include <QPainterPath>

#include <cstdio>
#include <vector>

namespace {

constexpr int kHeight = 113;
const QColor kPanel(40, 40, 40);    // the labels' background
const QColor kBorder(72, 72, 72);
constexpr qreal kRadius = 8;
constexpr qreal kTop = 40;
constexpr qreal kBottom = 110;

struct Panel {
    qreal left;
    qreal right;
    QColor accent;  // the text colour of the group's labels
};

// The label groups' extents (the labels' places in the view) with a margin around them.
std::vector<Panel> Panels(int shift)
{
    return {
        {16, 280, QColor(200, 200, 200)},                 // date, weekday, time: 30 to 270
        {289.0 + shift, 627.0 + shift, QColor(118, 146, 60)},  // on-air: labels 330 to 585, bar 299 to 616
        {655.0 + shift, 1057.0 + shift, QColor(227, 108, 10)}, // waiting: 669 to 1043
        {1071.0 + shift, 1342.0 + shift, QColor(196, 197, 11)} // timed: 1085 to 1328
    };
}

QImage Paint(int width, int shift)
{
    QImage picture(width, kHeight, QImage::Format_ARGB32);
    picture.fill(Qt::transparent);
    QPainter p(&picture);
    p.setRenderHint(QPainter::Antialiasing);
    for (const Panel& panel : Panels(shift)) {
        const QRectF box(panel.left, kTop, panel.right - panel.left, kBottom - kTop);
        QPainterPath shape;
        shape.addRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), kRadius, kRadius);
        p.setPen(QPen(kBorder, 1));
        p.setBrush(kPanel);
        p.drawPath(shape);
        // The group's line along the top, inside the rounded corners.
        QColor accent = panel.accent;
        accent.setAlpha(200);
        p.setPen(Qt::NoPen);
        p.setBrush(accent);
        p.drawRect(QRectF(box.left() + kRadius, box.top() + 2, box.width() - 2 * kRadius, 2));
    }
    p.end();
    return picture;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <output folder>\n", argv[0]);
        return 2;
    }
    const QString folder = QString::fromLocal8Bit(argv[1]);
    if (!QDir().mkpath(folder)) {
        std::fprintf(stderr, "cannot make %s\n", argv[1]);
        return 1;
    }
    struct Picture {
        int id;
        int width;
        int shift;  // the traditional Chinese strip's bar starts four pixels further left
    };
    for (const Picture& picture : {Picture{2011, 1364, 0}, Picture{2012, 1361, -4}, Picture{2013, 1364, 0}}) {
        const QString path = QStringLiteral("%1/%2.png").arg(folder).arg(picture.id);
        if (!Paint(picture.width, picture.shift).save(path, "PNG")) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
            return 1;
        }
    }
    return 0;
}
