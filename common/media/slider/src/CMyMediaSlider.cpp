/*
 * Draws a time scale with in, out and play handles and lets the mouse drag them. Positions are
 * kept in logic units; m_ratio, the logic units per pixel, ties them to the widget through PixelOf
 * and PositionOf, which painting, hit testing and dragging share. A press picks the handle, moves
 * rewrite its position and emit scrubSeek, and the release ends the drag with scrubDrag. Setters
 * and drags keep in at or below out by throwing the other point to its end of the scale.
 */
#include "Scrubline/CMyMediaSlider.h"

#include "Scrubline/ColorRef.h"

#include <QFile>
#include <QFont>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>

#include <algorithm>

namespace {

constexpr std::uint32_t kBackground = 0x373737;
constexpr std::uint32_t kBand = 0x505050;
constexpr std::uint32_t kScale = 0x969696;
constexpr std::uint32_t kLabel = 0xA0A0A0;
// Steps of 100 ns in a second; the zoom is the length of one logic unit in these steps.
constexpr std::int64_t kHnsPerSecond = 10'000'000;

}  // namespace

// Scales each colour by alpha with truncating division: 187 at alpha 128 gives 187 * 128 / 255 =
// 93. The final copy gives the result pixels of its own, since the QImage wrapped around out only
// borrows them.
QImage PremultiplyAlpha(const QImage& image)
{
    if (image.isNull())
        return image;
    QImage out = image.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < out.height(); ++y) {
        auto* row = reinterpret_cast<QRgb*>(out.scanLine(y));
        for (int x = 0; x < out.width(); ++x) {
            const QRgb c = row[x];
            const unsigned a = static_cast<unsigned>(qAlpha(c));
            row[x] = qRgba(static_cast<int>(qRed(c) * a / 255), static_cast<int>(qGreen(c) * a / 255),
                           static_cast<int>(qBlue(c) * a / 255), static_cast<int>(a));
        }
    }
    // The same bytes, now read as premultiplied: no second conversion rounds them again.
    return QImage(out.constBits(), out.width(), out.height(), out.bytesPerLine(), QImage::Format_ARGB32_Premultiplied).copy();
}

CMyMediaSlider::CMyMediaSlider(QWidget* parent) : QWidget(parent)
{
    setAttribute(Qt::WA_OpaquePaintEvent);  // the background is never erased: painted in one piece
    LoadSliderImage(1000, kInHandle, QStringLiteral("png"));
    LoadSliderImage(1001, kOutHandle, QStringLiteral("png"));
    LoadSliderImage(1002, kPlayHandle, QStringLiteral("png"));
}

CMyMediaSlider::~CMyMediaSlider() = default;

bool CMyMediaSlider::CreateWnd(QWidget* parent, const QRect& rect, unsigned id)
{
    if (!parent)
        return false;
    setParent(parent);
    setGeometry(rect);
    m_id = id;
    show();
    return true;
}

void CMyMediaSlider::SetInPos(unsigned pos)
{
    m_pos[kInHandle] = std::min(pos, m_logicRange);
    if (m_pos[kOutHandle] < m_pos[kInHandle])
        m_pos[kOutHandle] = m_logicRange;
    // Setting a point switches the band on again, even after DrawInOutSlider(false).
    m_inOutShown = true;
    update();
}

void CMyMediaSlider::SetOutPos(unsigned pos)
{
    m_pos[kOutHandle] = std::min(pos, m_logicRange);
    // With in at 1500, an out of 1000 sends in to 0 instead of being refused.
    if (m_pos[kOutHandle] < m_pos[kInHandle])
        m_pos[kInHandle] = 0;
    m_inOutShown = true;
    update();
}

void CMyMediaSlider::SetPlayPos(unsigned pos)
{
    m_pos[kPlayHandle] = std::min(pos, m_logicRange);
    update();
}

// Must run after either range changes, or pixels and positions no longer agree. 3000 units on 600
// pixels give a ratio of 5.
void CMyMediaSlider::Recompute()
{
    if (m_realRange == 0)
        m_realRange = 1;
    m_ratio = static_cast<float>(m_logicRange) / static_cast<float>(m_realRange);
}

void CMyMediaSlider::SetRealRange(unsigned pixels)
{
    m_realRange = pixels == 0 ? 1 : pixels;
    Recompute();
    update();
}

void CMyMediaSlider::SetLogicRange(unsigned range)
{
    m_logicRange = range;
    Recompute();
    // Handles beyond a shorter scale would be drawn off it and read back as positions the media
    // does not have.
    for (auto& p : m_pos)
        p = std::min(p, m_logicRange);
    update();
}

void CMyMediaSlider::SetZoom(std::int64_t zoom)
{
    m_zoom = zoom;
    update();
}

// The sign of height is dropped and 0 becomes 1, because Qt accepts only pixel sizes above 0. No
// repaint is requested here.
void CMyMediaSlider::SetFont(int height, const QString& faceName)
{
    m_font = std::make_unique<QFont>(faceName);
    m_font->setPixelSize(std::max(1, std::abs(height)));
    m_font->setWeight(QFont::Black);
}

void CMyMediaSlider::DrawTextW(bool show)
{
    m_labelsShown = show;
}

void CMyMediaSlider::DrawInOutSlider(bool show)
{
    m_inOutShown = show;
}

void CMyMediaSlider::LoadSliderImage(unsigned id, int index, const QString& type)
{
    if (index < 0 || index > 2)
        return;
    QImage& image = m_images[static_cast<std::size_t>(index)];
    // Cleared first, so a failed load leaves a null image, which painting skips, and not the
    // previous picture.
    image = QImage();
    const QString path = QStringLiteral(":/Scrubline/%1.%2").arg(id).arg(type.toLower());
    QImage loaded(path);
    if (!loaded.isNull())
        image = PremultiplyAlpha(loaded);
}

// Formats hours, minutes, seconds and the units left over within the second. At zoom 400000,
// position 312 is 124800000 steps: 12 whole seconds, and the remaining 4800000 / 400000 = 12,
// giving 00:00:12:12. A zoom of 0 or less gives an empty string and avoids dividing by 0.
QString CMyMediaSlider::GetMediaTimeStr(unsigned pos) const
{
    if (m_zoom <= 0)
        return {};
    // Widened before multiplying: 90000 * 400000 is already beyond 32 bits.
    const std::int64_t v = static_cast<std::int64_t>(pos) * m_zoom;
    const std::int64_t s = v / kHnsPerSecond;
    const std::int64_t f = (v - s * kHnsPerSecond) / m_zoom;
    return QString::asprintf("%02d:%02d:%02d:%02d", static_cast<int>(s / 3600), static_cast<int>(s / 60 % 60),
                             static_cast<int>(s % 60), static_cast<int>(f));
}

// Truncates, so neighbouring positions share a pixel: at ratio 5, 500 and 504 both give 100, and
// PositionOf(100) gives 500 back.
int CMyMediaSlider::PixelOf(unsigned pos) const
{
    return static_cast<int>(static_cast<float>(pos) / m_ratio);
}

unsigned CMyMediaSlider::PositionOf(int x) const
{
    return static_cast<unsigned>(static_cast<float>(x) * m_ratio);
}

// The order of the tests settles overlaps: play wins over in, and in over out. The edges differ
// too: play excludes its right edge, in includes both, and out excludes its left one.
int CMyMediaSlider::HitTest(int x) const
{
    const int play = PixelOf(m_pos[kPlayHandle]);
    const int in = PixelOf(m_pos[kInHandle]);
    const int out = PixelOf(m_pos[kOutHandle]);
    if (play - m_playHit <= x && x < play + m_playHit)
        return kPlayHandle;
    if (in - m_inOutHit <= x && x <= in + m_inOutHit)
        return kInHandle;
    if (out - m_inOutHit < x && x <= out + m_inOutHit)
        return kOutHandle;
    return kNoHandle;
}

// In at 0 with out at the end selects the whole scale, which counts as no selection to show.
bool CMyMediaSlider::ShowsInOutBand() const
{
    return m_inOutShown && !(m_pos[kInHandle] == 0 && m_pos[kOutHandle] == m_logicRange);
}

void CMyMediaSlider::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    // Keeps moves and the release coming here when the pointer leaves the widget;
    // mouseReleaseEvent gives the mouse back.
    grabMouse();
    m_dragged = HitTest(static_cast<int>(event->position().x()));
}

void CMyMediaSlider::mouseMoveEvent(QMouseEvent* event)
{
    const int x = static_cast<int>(event->position().x());
    // Off the scale the handle stays where it was and no signal goes out; this also keeps a
    // negative x from reaching the unsigned conversion in PositionOf.
    if (m_dragged != kNoHandle && x >= 0 && x < static_cast<int>(m_realRange)) {
        m_pos[static_cast<std::size_t>(m_dragged)] = PositionOf(x);
        if (m_dragged == kInHandle && m_pos[kOutHandle] < m_pos[kInHandle])
            m_pos[kOutHandle] = m_logicRange;
        if (m_dragged == kOutHandle && m_pos[kOutHandle] < m_pos[kInHandle])
            m_pos[kInHandle] = 0;
        update();
        // Sent after both points are settled, so a directly connected slot reads the new
        // positions.
        emit scrubSeek(m_dragged);
    }
    QWidget::mouseMoveEvent(event);
}

void CMyMediaSlider::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mouseReleaseEvent(event);
        return;
    }
    const bool dragged = m_dragged != kNoHandle;
    // Cleared before the signal, so a slot that asks already finds no drag in progress.
    m_dragged = kNoHandle;
    if (dragged)
        emit scrubDrag();
    QWidget::mouseReleaseEvent(event);
    releaseMouse();
}

void CMyMediaSlider::paintEvent(QPaintEvent*)
{
    QPixmap buffer(size());
    buffer.fill(scrubline::FromColorRef(kBackground));
    {
        // This painter must end before the buffer is drawn to the widget, hence the inner block.
        QPainter p(&buffer);
        const QRect client = rect();
        const bool band = ShowsInOutBand();
        if (band) {
            const int x = PixelOf(m_pos[kInHandle]);
            // The min keeps the unsigned difference from wrapping if out were below in.
            const int w = static_cast<int>(static_cast<float>(m_pos[kOutHandle] - std::min(m_pos[kOutHandle], m_pos[kInHandle])) / m_ratio);
            p.fillRect(x, 0, w, client.height(), scrubline::FromColorRef(kBand));
        }
        // The scale: a tick every tick step, long ones every tenth with a time label above.
        p.setPen(QPen(scrubline::FromColorRef(kScale), 1));
        if (m_font)
            p.setFont(*m_font);
        const int n = client.width() / m_tickStep;
        const QFontMetrics metrics(p.font());
        for (int i = 0; i <= n; ++i) {
            const int x = client.left() + i * m_tickStep;
            const int length = i % 10 == 0 ? 7 : 3;
            p.setPen(QPen(scrubline::FromColorRef(kScale), 1));
            // Both end points are drawn, hence the + 1: at height 30 a long tick covers rows 29 to
            // 23.
            p.drawLine(x, client.bottom(), x, client.bottom() - length + 1);
            if (i % 10 == 0 && m_labelsShown && m_zoom > 0) {
                const QString label = GetMediaTimeStr(PositionOf(x));
                p.setPen(scrubline::FromColorRef(kLabel));
                p.drawText(x - metrics.horizontalAdvance(label) / 2, client.top() + metrics.ascent(), label);
            }
        }
        const auto drawHandle = [&](int index) {
            const QImage& image = m_images[static_cast<std::size_t>(index)];
            if (image.isNull())
                return;
            const int x = PixelOf(m_pos[static_cast<std::size_t>(index)]);
            p.drawImage(x - image.width() / 2, client.height() - image.height(), image);
        };
        if (band) {
            drawHandle(kInHandle);
            drawHandle(kOutHandle);
        }
        // Drawn last so that play lies on top, matching its priority in HitTest.
        drawHandle(kPlayHandle);
    }
    QPainter(this).drawPixmap(0, 0, buffer);
}
