// The demo's captions: writes the caption layers' keys of a demo run folder's Airvane.cfg through the
// panel's own settings writers (station logo top left, clock top right, a crawl along the bottom; the
// other layers hidden), and paints the station logo, a TGA with alpha, into the folder's caption
// folder. scripts/run.sh runs it for every demo folder.
//
//   CapswayDemoSettings <run folder>
#include "Capsway/settings/ConfigDocumentSettingsStore.h"
#include "Capsway/settings/LayerSettingsIo.h"
#include "Corestead/config/CConfigDocument.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QSaveFile>

#include <cstdio>

namespace {

// An uncompressed 32-bit TGA, rows top-down (descriptor bit 5), 8 bits of alpha.
bool WriteTga(const QImage& picture, const QString& path)
{
    // Fixes the pixel layout at four bytes each, whatever format came in; the header and the row
    // copy below count on it.
    const QImage image = picture.convertToFormat(QImage::Format_ARGB32);
    // The 18-byte header starts as zeros, so the fields not set below (no identifier, no colour
    // map, origin 0) need no line of their own.
    QByteArray bytes(18, '\0');
    bytes[2] = 2;  // true colour, uncompressed
    // Width and height are 16-bit fields, low byte first: 240 gives 0xF0 and 0. A side above 65535
    // would not fit.
    bytes[12] = char(image.width() & 0xFF);
    bytes[13] = char(image.width() >> 8);
    bytes[14] = char(image.height() & 0xFF);
    bytes[15] = char(image.height() >> 8);
    bytes[16] = 32;
    bytes[17] = 0x28;  // top-left origin, 8 alpha bits
    for (int y = 0; y < image.height(); ++y)
        bytes.append(reinterpret_cast<const char*>(image.constScanLine(y)), image.width() * 4);  // BGRA in memory
    // QSaveFile replaces the target only in commit(), so a failed or short write leaves an earlier
    // logo in place.
    QSaveFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.commit();
}

QImage PaintLogo()
{
    QImage image(240, 96, QImage::Format_ARGB32);
    // A new QImage holds undefined pixels; the fill makes the corners outside the badge fully
    // transparent.
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath badge;
    // Inset by 2 pixels because the outline is 3 wide: it reaches 1.5 beyond the path, to 0.5, and
    // so is not cut at the edge.
    badge.addRoundedRect(QRectF(2, 2, 236, 92), 18, 18);
    p.fillPath(badge, QColor(10, 60, 140, 170));
    p.setPen(QPen(QColor(255, 255, 255, 230), 3));
    p.drawPath(badge);
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setBold(true);
    font.setPixelSize(44);
    p.setFont(font);
    p.setPen(QColor(255, 255, 255));
    p.drawText(QRectF(0, 0, 240, 96), Qt::AlignCenter, QStringLiteral("AIRVANE"));
    return image;
}

}  // namespace

int main(int argc, char* argv[])
{
    // Qt picks its platform when the application object is built, so the variable is set before
    // that. A value from the environment wins; otherwise offscreen lets the program run without a
    // display.
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? QByteArray("offscreen") : qgetenv("QT_QPA_PLATFORM"));
    QGuiApplication app(argc, argv);
    // Checked after the application object is built, which takes Qt's own options out of argc and
    // argv.
    if (argc != 2) {
        std::fprintf(stderr, "usage: CapswayDemoSettings <run folder>\n");
        return 2;
    }
    const QDir run(QString::fromLocal8Bit(argv[1]));
    const QString cgFolder = run.absoluteFilePath(QStringLiteral("Playout/CG"));
    const QString logo = QDir(cgFolder).absoluteFilePath(QStringLiteral("StationLogo.tga"));
    // The folder comes first, as QSaveFile does not create one; mkpath also succeeds when it
    // exists.
    if (!QDir().mkpath(cgFolder) || !WriteTga(PaintLogo(), logo)) {
        std::fprintf(stderr, "CapswayDemoSettings: cannot write %s\n", qPrintable(logo));
        return 1;
    }
    CConfigDocument document;
    if (!document.Load(run.absoluteFilePath(QStringLiteral("Airvane.cfg")))) {
        std::fprintf(stderr, "CapswayDemoSettings: no Airvane.cfg in %s\n", qPrintable(run.absolutePath()));
        return 1;
    }
    // Positions and sizes are stored in 1920 x 1080 units whatever the card runs.
    capsway::ConfigDocumentSettingsStore store(document, 30);
    capsway::LayerSettingsIo io(&store);
    capsway::CaptionLayerSettings layers;
    // Loaded first so that fields not set below go to the writers with the values read here.
    io.LoadLayerSettings(layers);

    layers.tvlogo.show = true;
    layers.tvlogo.x = 60;
    layers.tvlogo.y = 50;
    layers.tvlogo.path = logo;

    layers.clock.show = true;
    layers.clock.mode = 0;  // always
    layers.clock.x = 1560;
    layers.clock.y = 60;
    layers.clock.format = 0;
    layers.clock.textColour = capsway::ColourFromRgb(255, 255, 255);
    layers.clock.edgeColour = capsway::ColourFromRgb(10, 60, 140);

    layers.crawl.show = true;
    layers.crawl.type = 1;
    layers.crawl.x = 0;
    layers.crawl.xEnd = 1920;
    layers.crawl.y = 960;
    layers.crawl.speed = 2;
    layers.crawl.fontSize = 39;
    layers.crawl.textColour = capsway::ColourFromRgb(255, 255, 255);
    layers.crawl.bgColour = capsway::ColourFromRgb(10, 60, 140);
    layers.crawl.bgAlpha = 200;
    layers.crawl.repeat = 0;
    // Emptied before the append, so a second run on the same folder leaves one row, not two.
    layers.crawl.rows = {};
    layers.crawl.rows.Append(QStringLiteral("Airvane demo: the station logo, the clock and this crawl come from the caption plug-in"),
                             QString(), -1);

    layers.animation1.show = false;
    layers.animation2.show = false;
    layers.stext.show = false;
    layers.countDown.show = false;
    layers.crawl2.show = false;
    layers.roll.show = false;
    layers.roll2.show = false;

    // All ten layers are saved before a result is looked at, the hidden ones too, so that their
    // show = false reaches the writers. The loop then reports the first failure and ends the
    // program with 1.
    const capsway::SettingsSaveReport reports[] = {
        io.SaveTvlogoSettings(layers.tvlogo),   io.SaveClockSettings(layers.clock),
        io.SaveAnimation1Settings(layers.animation1), io.SaveAnimation2Settings(layers.animation2),
        io.SaveCrawlSettings(layers.crawl),     io.SaveRollSettings(layers.roll),
        io.SaveStextSettings(layers.stext),     io.SaveCountDownSettings(layers.countDown),
        io.SaveCrawl2Settings(layers.crawl2),   io.SaveRoll2Settings(layers.roll2)};
    for (const auto& report : reports)
        if (report.status != capsway::SettingsSaveStatus::Saved) {
            std::fprintf(stderr, "CapswayDemoSettings: %s\n", qPrintable(report.notice));
            return 1;
        }
    std::printf("caption demo: logo %s, clock and crawl on, other layers hidden\n", qPrintable(logo));
    return 0;
}
