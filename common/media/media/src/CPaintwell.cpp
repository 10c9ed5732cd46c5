#include "Reelwick/CPaintwell.h"

#include "Reelwick/CMediaProcess.h"

#include <QEvent>
#include <QImage>
#include <QMetaObject>
#include <QPainter>
#include <QPointer>
#include <QWidget>

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstring>
#include <mutex>
#include <vector>

namespace {

QColor FromColorRef(std::uint32_t c)
{
    return QColor(static_cast<int>(c & 0xFF), static_cast<int>(c >> 8 & 0xFF), static_cast<int>(c >> 16 & 0xFF));
}

}  // namespace

// Everything the widgets' painting reads; it outlives Close while a queued repaint may still run.
struct CPaintwell::State {
    std::mutex mutex;  // guards shown, levels, param and shownSize
    PaintwellOpenParam param;
    // The latest picture, opaque BGRA at the size it is shown. The drawing thread converts each picture
    // into `drawing` (its own, outside the lock) and swaps it with `shown` under the lock: no copy, and
    // the painting never waits for a conversion.
    QImage shown;
    QImage drawing;
    QImage reserve;  // the closed clip's second picture, taken by the drawing thread when it needs one
    QSize shownSize;  // where the video window shows the picture; invalid while the window has no size
    std::array<float, 2> levels{};
    CMediaProcess process;  // used by the drawing thread, under the renderer's lock
    std::atomic<bool> updatePending{false};
    std::atomic<std::uint64_t> painted{0};
    std::atomic<std::uint64_t> drawn{0};
    std::array<QPointer<QWidget>, 3> windows;
};

namespace {

// Where a window of `size` shows the picture: as large as fits at the picture's display aspect, centred.
QRect FitInWindow(const PaintwellOpenParam& param, QSize size)
{
    const double ax = param.aspectX > 0 ? param.aspectX : param.width;
    const double ay = param.aspectY > 0 ? param.aspectY : param.height;
    double w = size.width();
    double h = w * ay / ax;
    if (h > size.height()) {
        h = size.height();
        w = h * ax / ay;
    }
    return QRect(static_cast<int>((size.width() - w) / 2), static_cast<int>((size.height() - h) / 2), std::max(2, static_cast<int>(w)),
                 std::max(2, static_cast<int>(h)));
}

// Paints the preview into a window it does not own: the widget's own painting is replaced.
class PaintFilter final : public QObject {
public:
    PaintFilter(std::shared_ptr<CPaintwell::State> state, int role) : m_state(std::move(state)), m_role(role) {}

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::Paint)
            return false;
        auto* widget = static_cast<QWidget*>(watched);
        QPainter p(widget);
        std::lock_guard lock(m_state->mutex);
        const PaintwellOpenParam& param = m_state->param;
        if (m_role == 1) {
            p.fillRect(widget->rect(), FromColorRef(param.audioBackColor));
            const int barWidth = std::max(2, widget->width() / 5);
            for (int c = 0; c < 2; ++c) {
                const int h = static_cast<int>(m_state->levels[static_cast<std::size_t>(c)] * static_cast<float>(widget->height()));
                p.fillRect(widget->width() / 2 - barWidth - 1 + c * (barWidth + 2), widget->height() - h, barWidth, h,
                           QColor(60, 200, 60));
            }
            return true;
        }
        const QRect target = FitInWindow(param, widget->size());
        if (m_role == 0)
            m_state->shownSize = target.size();  // the next pictures are converted at this size
        // The background only where no picture covers it: the bars, or the whole window before the
        // first picture.
        const QColor back = FromColorRef(param.videoBackColor);
        if (m_state->shown.isNull()) {
            p.fillRect(widget->rect(), back);
        } else {
            const QRect all = widget->rect();
            p.fillRect(QRect(all.left(), all.top(), all.width(), target.top() - all.top()), back);
            p.fillRect(QRect(all.left(), target.bottom() + 1, all.width(), all.bottom() - target.bottom()), back);
            p.fillRect(QRect(all.left(), target.top(), target.left() - all.left(), target.height()), back);
            p.fillRect(QRect(target.right() + 1, target.top(), all.right() - target.right(), target.height()), back);
        }
        if (!m_state->shown.isNull()) {
            // Converted at the shown size already: drawn without scaling (unless the window changed).
            p.drawImage(target, m_state->shown);
            if (m_role == 0)
                ++m_state->painted;
        }
        return true;
    }

private:
    std::shared_ptr<CPaintwell::State> m_state;
    int m_role;
};

void RequestRepaint(const std::shared_ptr<CPaintwell::State>& state)
{
    // One repaint waiting at a time: a widget slower than the pictures skips pictures, it does not
    // queue them.
    if (state->updatePending.exchange(true))
        return;
    for (const auto& window : state->windows) {
        if (QWidget* w = window.data()) {
            QMetaObject::invokeMethod(
                w,
                [state, guard = QPointer<QWidget>(w)] {
                    state->updatePending = false;
                    if (guard)
                        guard->update();
                },
                Qt::QueuedConnection);
        }
    }
}

}  // namespace

CPaintwell::CPaintwell() = default;

CPaintwell::~CPaintwell()
{
    Close();
}

bool CPaintwell::Open(const PaintwellOpenParam& param)
{
    Close();
    if (!param.videoWindow || param.count > 3 || param.mode > 5)
        return false;
    auto state = std::make_shared<State>();
    state->param = param;
    if (state->param.width == 0)
        state->param.width = 720;
    if (state->param.height == 0)
        state->param.height = 576;
    state->windows = {QPointer<QWidget>(param.videoWindow), QPointer<QWidget>(param.secondWindow),
                      QPointer<QWidget>(param.thirdWindow)};
    // The size the window shows pictures at is known now: the first picture is converted at it, not
    // at the file's own size (a 1080 picture would cost a full-size conversion and two 8 MB buffers
    // first touched while the operator waits for it).
    if (!param.videoWindow->size().isEmpty())
        state->shownSize = FitInWindow(state->param, param.videoWindow->size()).size();
    // The pictures of the clip before: the next clip's come in the same buffers.
    state->drawing = std::move(m_spare[0]);
    state->reserve = std::move(m_spare[1]);
    for (int role = 0; role < 3; ++role) {
        QWidget* w = state->windows[static_cast<std::size_t>(role)].data();
        if (!w)
            continue;
        // The filter is a child of the widget: it goes with it, and Close removes it.
        auto* filter = new PaintFilter(state, role);
        filter->setParent(w);
        filter->setObjectName(QStringLiteral("PaintwellFilter"));
        w->installEventFilter(filter);
        w->update();
    }
    m_state = std::move(state);
    return true;
}

void CPaintwell::Close()
{
    if (!m_state)
        return;
    for (const auto& window : m_state->windows) {
        if (QWidget* w = window.data()) {
            for (QObject* child : w->children()) {
                if (child->objectName() == QStringLiteral("PaintwellFilter")) {
                    w->removeEventFilter(child);
                    delete child;
                    break;
                }
            }
            w->update();
        }
    }
    // Kept for the next Open (the drawing thread is not inside DrawVideo: the caller's lock); the next
    // clip paints nothing of them before its own first picture.
    {
        std::lock_guard lock(m_state->mutex);
        m_spare[0] = std::move(m_state->drawing);
        m_spare[1] = std::move(m_state->shown);
    }
    m_state.reset();
}

void CPaintwell::DrawVideo(const std::uint8_t* data, std::uint32_t length)
{
    const auto state = m_state;
    if (!state || !data)
        return;
    const int w = static_cast<int>(state->param.width);
    const int h = static_cast<int>(state->param.height);
    if (length < static_cast<std::uint64_t>(w) * static_cast<std::uint64_t>(h) * 2)
        return;
    QSize shown;
    {
        std::lock_guard lock(state->mutex);
        shown = state->shownSize;
    }
    // Converted straight to the size the window shows: a 1080 picture in a panel costs a fraction
    // of converting it whole and scaling it again while painting.
    const int dw = shown.isValid() && shown.width() > 0 ? std::min(shown.width(), w * 2) : w;
    const int dh = shown.isValid() && shown.height() > 0 ? std::min(shown.height(), h * 2) : h;
    // Opaque pictures: painted as a plain copy, without blending.
    QImage& drawing = state->drawing;
    if (drawing.size() != QSize(dw, dh) && state->reserve.size() == QSize(dw, dh))
        std::swap(drawing, state->reserve);
    if (drawing.width() != dw || drawing.height() != dh || drawing.format() != QImage::Format_RGB32)
        drawing = QImage(dw, dh, QImage::Format_RGB32);
    if (drawing.isNull() || drawing.bytesPerLine() != static_cast<qsizetype>(dw) * 4 ||
        !state->process.VideoYCbCr422ToBGRA(data, w, h, drawing.bits(), dw, dh))
        return;
    {
        std::lock_guard lock(state->mutex);
        std::swap(state->shown, drawing);
    }
    ++state->drawn;
    RequestRepaint(state);
}

void CPaintwell::DrawAudio(const std::uint8_t* data, std::uint32_t length, std::uint32_t /*format1*/, std::uint32_t format2)
{
    const auto state = m_state;
    if (!state || !data)
        return;
    const int channels = format2 >= 1 ? static_cast<int>(std::min<std::uint32_t>(format2, 8)) : 2;
    const auto* samples = reinterpret_cast<const std::int16_t*>(data);
    const std::size_t count = length / 2;
    std::array<int, 2> peak{};
    for (std::size_t i = 0; i < count; ++i) {
        const int c = std::min(static_cast<int>(i % static_cast<std::size_t>(channels)), 1);
        std::int16_t v;
        std::memcpy(&v, samples + i, 2);
        peak[static_cast<std::size_t>(c)] = std::max(peak[static_cast<std::size_t>(c)], std::abs(static_cast<int>(v)));
    }
    if (channels == 1)
        peak[1] = peak[0];
    {
        std::lock_guard lock(state->mutex);
        for (int c = 0; c < 2; ++c)
            state->levels[static_cast<std::size_t>(c)] = static_cast<float>(peak[static_cast<std::size_t>(c)]) / 32768.0f;
    }
    RequestRepaint(state);
}

std::uint64_t CPaintwell::PaintedFrames() const
{
    return m_state ? m_state->painted.load() : 0;
}

std::uint64_t CPaintwell::DrawnFrames() const
{
    return m_state ? m_state->drawn.load() : 0;
}

float CPaintwell::Level(int channel) const
{
    if (!m_state || channel < 0 || channel > 1)
        return 0.0f;
    std::lock_guard lock(m_state->mutex);
    return m_state->levels[static_cast<std::size_t>(channel)];
}

std::unique_ptr<IPaintwell> MakePaintwell()
{
    return std::make_unique<CPaintwell>();
}
