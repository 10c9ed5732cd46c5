#include "Typeplan/QtTextLayer.h"

#include "TypeplanBuiltinFaceTable.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFontMetricsF>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPainterPathStroker>

#include <fontconfig/fontconfig.h>
#include <log4cplus/logger.h>
#include <log4cplus/loggingmacros.h>

#include <cmath>
#include <map>
#include <mutex>
#include <shared_mutex>
#include <unordered_map>

namespace typeplan {
namespace {

log4cplus::Logger Logger()
{
    return log4cplus::Logger::getInstance("platform.typeplan");
}

// Caches are per text layer and bounded: a crawl of a long text measures thousands of distinct
// strings, and a cache that only grows would hold them all for the life of the service.
constexpr std::size_t kMaxCachedEntries = 1u << 16;
// Only short strings are cached: characters (and surrogate pairs) inside a run, as the fitting
// walks measure them, and the probe strings made of those. Longer strings are rarely measured twice.
constexpr qsizetype kMaxCachedLength = 4;

int WeightFromFontconfig(int fcWeight)
{
    if (fcWeight >= FC_WEIGHT_BLACK)
        return 900;
    if (fcWeight >= FC_WEIGHT_BOLD)
        return 700;
    return 400;
}

QFont::Weight QtWeight(int weight)
{
    if (weight >= 900)
        return QFont::Black;
    if (weight >= 700)
        return QFont::Bold;
    return QFont::Normal;
}

QString FontKey(const FontSpec& f)
{
    return QStringLiteral("%1\x1f%2\x1f%3\x1f%4%5%6\x1f")
        .arg(f.face)
        .arg(f.pixelHeight)
        .arg(f.weight)
        .arg(int(f.italic))
        .arg(int(f.underline))
        .arg(int(f.strikeOut));
}

// A glyph run laid out from the top-left corner of its layout box.
struct Outline {
    QPainterPath path;
    qreal advance = 0;
};

// An outlined glyph run drawn once, to be copied wherever it is drawn again at the same sub-pixel
// offset: the clock redraws the same ten digits every second, and filling outline paths costs far
// more than copying their pixels.
struct Sprite {
    QImage image;     // premultiplied; null when there is no ink
    QPoint offset;    // from the whole-pixel origin to the image's top-left corner
};

// Sprites are larger than measurements: fewer of them are kept.
constexpr std::size_t kMaxCachedSprites = 4096;
// Sub-pixel origins are told apart to 1/64 pixel.
constexpr int kSubpixelSteps = 64;

}  // namespace

bool LoadFaceTable()
{
    static const bool loaded = [] {
        FcConfig* config = FcConfigGetCurrent();
        if (!config) {
            LOG4CPLUS_ERROR(Logger(), "face table: no fontconfig configuration");
            return false;
        }
        QString path;
        if (QCoreApplication::instance())
            path = QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("fonts/Typeplan.conf"));
        if (!path.isEmpty() && QFile::exists(path)) {
            const QByteArray local = QFile::encodeName(path);
            if (FcConfigParseAndLoad(config, reinterpret_cast<const FcChar8*>(local.constData()), FcTrue))
                return true;
            LOG4CPLUS_WARN(Logger(), "face table " << local.constData() << " does not load; using the built-in one");
        }
        if (FcConfigParseAndLoadFromMemory(config, reinterpret_cast<const FcChar8*>(kBuiltinFaceTable), FcTrue))
            return true;
        LOG4CPLUS_ERROR(Logger(), "the built-in face table does not load; Windows face names resolve as fontconfig says");
        return false;
    }();
    return loaded;
}

ResolvedFace ResolveFace(const QString& windowsFace)
{
    static std::mutex lock;
    static std::map<QString, ResolvedFace> resolved;
    LoadFaceTable();
    std::lock_guard guard(lock);
    if (const auto it = resolved.find(windowsFace); it != resolved.end())
        return it->second;

    ResolvedFace face{windowsFace, 400};
    if (FcPattern* pattern = FcPatternCreate()) {
        const QByteArray name = windowsFace.toUtf8();
        FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(name.constData()));
        FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
        FcDefaultSubstitute(pattern);
        FcResult result = FcResultNoMatch;
        if (FcPattern* match = FcFontMatch(nullptr, pattern, &result)) {
            FcChar8* family = nullptr;
            if (FcPatternGetString(match, FC_FAMILY, 0, &family) == FcResultMatch && family)
                face.family = QString::fromUtf8(reinterpret_cast<const char*>(family));
            int weight = FC_WEIGHT_REGULAR;
            if (FcPatternGetInteger(match, FC_WEIGHT, 0, &weight) == FcResultMatch)
                face.weight = WeightFromFontconfig(weight);
            FcPatternDestroy(match);
        } else {
            LOG4CPLUS_WARN(Logger(), "no installed font for the face " << name.constData());
        }
        FcPatternDestroy(pattern);
    }
    resolved.emplace(windowsFace, face);
    return face;
}

QFont MakeQFont(const FontSpec& spec)
{
    const ResolvedFace face = ResolveFace(spec.face);
    QFont font(face.family);
    font.setPixelSize(std::max(1, spec.pixelHeight));
    font.setWeight(QtWeight(std::max(spec.weight, face.weight)));
    font.setItalic(spec.italic);
    font.setUnderline(spec.underline);
    font.setStrikeOut(spec.strikeOut);
    // Hinting would move outlines by pixel grids that differ between sizes; captions are scaled
    // and outlined, so outlines stay as designed.
    font.setHintingPreference(QFont::PreferNoHinting);
    font.setStyleStrategy(QFont::PreferAntialias);
    return font;
}

struct QtTextLayer::Caches {
    mutable std::shared_mutex lock;
    std::unordered_map<QString, QSizeF> sizes;
    std::unordered_map<QString, Outline> outlines;
    std::unordered_map<QString, QPainterPath> rings;
    std::unordered_map<QString, Sprite> sprites;

    template <typename Map, typename Make>
    auto Get(Map& map, const QString& key, Make&& make, std::size_t limit = kMaxCachedEntries) ->
        typename Map::mapped_type
    {
        {
            std::shared_lock reader(lock);
            if (const auto it = map.find(key); it != map.end())
                return it->second;
        }
        auto value = make();
        std::unique_lock writer(lock);
        if (map.size() >= limit)
            map.clear();
        map.emplace(key, value);
        return value;
    }
};

namespace {

Outline MakeOutline(const QString& text, const FontSpec& spec)
{
    const QFont font = MakeQFont(spec);
    const QFontMetricsF metrics(font);
    Outline outline;
    outline.path.addText(QPointF(0, metrics.ascent()), font, text);
    outline.advance = metrics.horizontalAdvance(text);
    return outline;
}

}  // namespace

QtTextLayer::QtTextLayer() : m_caches(std::make_unique<Caches>())
{
    LoadFaceTable();
}

QtTextLayer::~QtTextLayer() = default;

QSizeF QtTextLayer::MeasureString(const QString& text, const FontSpec& font) const
{
    const auto measure = [&] {
        const QFontMetricsF metrics(MakeQFont(font));
        return QSizeF(text.isEmpty() ? 0.0 : metrics.horizontalAdvance(text), metrics.height());
    };
    if (text.size() > kMaxCachedLength)
        return measure();
    return m_caches->Get(m_caches->sizes, FontKey(font) + text, measure);
}

QSize QtTextLayer::GdiExtent(const QString& text, const FontSpec& font) const
{
    const QFontMetrics metrics(MakeQFont(font));
    return {text.isEmpty() ? 0 : metrics.horizontalAdvance(text), metrics.height()};
}

namespace {

QPointF LayoutOrigin(const QRect& layout, qreal advance, LayoutFormat format)
{
    if (format == LayoutFormat::CentreTop)
        return {layout.x() + (layout.width() - advance) / 2.0, qreal(layout.y())};
    return {qreal(layout.x()), qreal(layout.y())};
}

}  // namespace

QRect QtTextLayer::PathBounds(const QString& text, const FontSpec& font, const QRect& layout,
                              LayoutFormat format) const
{
    if (text.isEmpty())
        return {};
    const Outline outline = text.size() > kMaxCachedLength
                                ? MakeOutline(text, font)
                                : m_caches->Get(m_caches->outlines, FontKey(font) + text,
                                                [&] { return MakeOutline(text, font); });
    if (outline.path.isEmpty())
        return {};
    return outline.path.boundingRect().translated(LayoutOrigin(layout, outline.advance, format)).toAlignedRect();
}

namespace {

// Fills the outline (and its ring) of a glyph run at `origin` on `painter`: the ring first, then
// the fill replacing it (Source), so that a translucent fill never shows the ring through it.
// painter must draw on a transparent layer of its own.
void PaintOutlined(QPainter& painter, const QPainterPath& glyph, const QPainterPath* ring, QPointF origin,
                   const OutlinePen& pen)
{
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setPen(Qt::NoPen);
    painter.translate(origin);
    if (ring)
        painter.fillPath(*ring, QColor::fromRgba(pen.outline));
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.fillPath(glyph, QColor::fromRgba(pen.text));
}

}  // namespace

void QtTextLayer::DrawOutlined(QPainter& painter, const QString& text, const FontSpec& font, const QRect& layout,
                               LayoutFormat format, const OutlinePen& pen) const
{
    if (text.isEmpty())
        return;
    const QString key = FontKey(font) + text;
    const bool cached = text.size() <= kMaxCachedLength;
    const Outline outline =
        cached ? m_caches->Get(m_caches->outlines, key, [&] { return MakeOutline(text, font); }) : MakeOutline(text, font);
    if (outline.path.isEmpty())
        return;
    const QPointF origin = LayoutOrigin(layout, outline.advance, format);

    // The ring is the stroke of the outline twice the thickness wide: half of it lies outside the
    // glyph, the half inside is covered by the fill.
    const auto makeRing = [&] {
        QPainterPathStroker stroker;
        stroker.setWidth(2.0 * pen.thickness);
        stroker.setJoinStyle(Qt::RoundJoin);
        stroker.setCapStyle(Qt::RoundCap);
        return stroker.createStroke(outline.path);
    };
    const bool outlined = pen.thickness >= 1;
    const QString ringKey = key + QLatin1Char('\x1f') + QString::number(pen.thickness);
    QPainterPath ring;
    if (outlined)
        ring = cached ? m_caches->Get(m_caches->rings, ringKey, makeRing) : makeRing();

    // The glyph run is drawn on a layer of its own at the origin's sub-pixel offset, then copied.
    const QPointF whole(std::floor(origin.x()), std::floor(origin.y()));
    const QPointF fraction = origin - whole;
    const auto makeSprite = [&] {
        const QRectF extent = (outlined ? ring : outline.path).boundingRect().translated(fraction);
        const QRect bounds = extent.toAlignedRect().adjusted(-1, -1, 1, 1);
        Sprite sprite;
        sprite.offset = bounds.topLeft();
        sprite.image = QImage(bounds.size(), QImage::Format_ARGB32_Premultiplied);
        if (sprite.image.isNull())
            return sprite;
        sprite.image.fill(0u);
        QPainter local(&sprite.image);
        PaintOutlined(local, outline.path, outlined ? &ring : nullptr, fraction - QPointF(bounds.topLeft()), pen);
        return sprite;
    };
    // Copying is exact only where the painter does not scale or turn (an editor view may).
    const bool plainTarget = painter.transform().type() <= QTransform::TxTranslate;
    Sprite sprite;
    if (cached && plainTarget) {
        const int fx = int(std::lround(fraction.x() * kSubpixelSteps)), fy = int(std::lround(fraction.y() * kSubpixelSteps));
        const QString spriteKey = ringKey + QStringLiteral("\x1f%1\x1f%2\x1f%3\x1f%4").arg(pen.text).arg(pen.outline).arg(fx).arg(fy);
        sprite = m_caches->Get(m_caches->sprites, spriteKey, makeSprite, kMaxCachedSprites);
    } else {
        sprite = makeSprite();
    }
    if (sprite.image.isNull())
        return;
    painter.drawImage(QPointF(whole) + QPointF(sprite.offset), sprite.image);
}

void QtTextLayer::DrawWhole(QPainter& painter, const QString& text, const FontSpec& font, const QRect& layout,
                            QRgb colour) const
{
    if (text.isEmpty() || layout.isEmpty())
        return;
    painter.save();
    painter.setRenderHint(QPainter::TextAntialiasing, true);
    painter.setFont(MakeQFont(font));
    painter.setPen(QColor::fromRgb(colour | 0xFF000000u));
    painter.drawText(layout, Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, text);
    painter.restore();
}

void QtTextLayer::DrawGdi(QPainter& painter, const QString& text, const FontSpec& font, const QRect& layout,
                          QRgb colour) const
{
    if (text.isEmpty() || layout.isEmpty())
        return;
    QImage black(layout.size(), QImage::Format_RGB32);
    if (black.isNull())
        return;
    black.fill(Qt::black);
    {
        QPainter local(&black);
        local.setRenderHint(QPainter::TextAntialiasing, true);
        local.setFont(MakeQFont(font));
        local.setPen(QColor::fromRgb(colour | 0xFF000000u));
        local.drawText(QRect(QPoint(0, 0), layout.size()), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text);
    }
    // What stayed black is untouched, as a window system leaves its bitmap; the rest is opaque.
    QImage inked(layout.size(), QImage::Format_ARGB32_Premultiplied);
    if (inked.isNull())
        return;
    for (int y = 0; y < black.height(); ++y) {
        const auto* src = reinterpret_cast<const QRgb*>(black.constScanLine(y));
        auto* dst = reinterpret_cast<QRgb*>(inked.scanLine(y));
        for (int x = 0; x < black.width(); ++x) {
            const QRgb rgb = src[x] & 0x00FFFFFFu;
            dst[x] = rgb ? (rgb | 0xFF000000u) : 0u;
        }
    }
    painter.drawImage(layout.topLeft(), inked);
}

}  // namespace typeplan
