#include "Clockrun/widgets/CStaticInformation.h"

#include "Typeplan/QtTextLayer.h"

#include <QFontMetrics>
#include <QImage>
#include <QPaintEvent>
#include <QPainter>
#include <QThread>

namespace playout::clockrun {

FittedText FitText(const QString& text, int labelWidth, const std::function<int(const QString&)>& widthOf)
{
    const int width = widthOf(text);
    if (width <= labelWidth)
        return FittedText{text, (labelWidth - width) / 2};
    // Grow the prefix one character at a time until it no longer fits.
    qsizetype fits = 0;
    for (qsizetype next = 0; next < text.size();) {
        qsizetype step = 1;
        if (text[next].isHighSurrogate() && next + 1 < text.size() && text[next + 1].isLowSurrogate())
            step = 2;
        if (widthOf(text.left(next + step)) > labelWidth)
            break;
        next += step;
        fits = next;
    }
    return FittedText{text.left(fits), 0};
}

}  // namespace playout::clockrun

namespace {

// The labels' face, as the strip was designed for; the face table maps it to an installed one.
// The label's height is the font's cell height (ascent plus descent), which is what a font height
// meant where the strip was laid out: a font whose em were the label's height would overflow it, and
// the time code would no longer fit its label's width.
QFont LabelFont(int pixelHeight)
{
    static const typeplan::ResolvedFace face = [] {
        typeplan::LoadFaceTable();
        return typeplan::ResolveFace(QString::fromUtf8("微软雅黑"));
    }();
    const int height = pixelHeight > 0 ? pixelHeight : 1;
    QFont font(face.family);
    font.setWeight(QFont::Light);  // weight 300
    font.setStyleStrategy(QFont::PreferAntialias);
    font.setPixelSize(height);
    const QFontMetricsF metrics(font);
    const qreal cell = metrics.ascent() + metrics.descent();
    int size = cell > height ? static_cast<int>(height * height / cell) : height;
    font.setPixelSize(size > 0 ? size : 1);
    while (size > 1 && QFontMetrics(font).height() > height)
        font.setPixelSize(--size);
    return font;
}

}  // namespace

CStaticInformation::CStaticInformation(QWidget* parent) : QWidget(parent)
{
    // The label paints every pixel itself: nothing is erased before a repaint.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void CStaticInformation::SetText(const QString& text)
{
    if (QThread::currentThread() != thread()) {
        // A widget touched from another thread races with its painting: refused, and said so.
        if (m_log)
            m_log(2, QStringLiteral("CStaticInformation::SetText"), QStringLiteral("called off the window thread; ignored"));
        return;
    }
    if (text == m_text)
        return;
    m_text = text;
    update();
}

void CStaticInformation::SetTextColor(const QColor& color)
{
    if (QThread::currentThread() != thread() || color == m_textColor)
        return;
    m_textColor = color;
    update();
}

void CStaticInformation::SetAlignment(int alignment)
{
    m_nAlignment = alignment == 1 ? 1 : 0;
}

void CStaticInformation::Log(const char* text) const
{
    if (m_log)
        m_log(2, QStringLiteral("CStaticInformation::OnPaint"), QString::fromUtf8(text));
}

// Made again whenever the height changed: a hidden label gets its resize event only when shown, and
// the font must follow the height at once.
const QFont& CStaticInformation::GetFont() const
{
    if (m_fontHeight != height()) {
        m_font = LabelFont(height());
        m_fontHeight = height();
    }
    return m_font;
}

void CStaticInformation::paintEvent(QPaintEvent* /*event*/)
{
    // Drawn into a picture first and copied in one piece, so the label never shows half a text.
    QImage buffer(size(), QImage::Format_ARGB32_Premultiplied);
    if (buffer.isNull()) {
        Log("创建与设备场景兼容的位图失败!");
        return;
    }
    QPainter memory;
    if (!memory.begin(&buffer)) {
        Log("创建内存设备场景失败!");
        return;
    }
    ++m_paintCount;
    memory.fillRect(buffer.rect(), m_backColor);
    memory.setFont(GetFont());
    memory.setPen(m_textColor);
    if (m_nAlignment == 1) {
        DrawFittedText(memory);
    } else {
        memory.drawText(QRect(QPoint(0, 0), size()), Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, m_text);
        m_drawnText = m_text;
        m_drawnAt = QPoint(0, 0);
    }
    memory.end();
    QPainter painter(this);
    painter.drawImage(0, 0, buffer);
}

void CStaticInformation::DrawFittedText(QPainter& painter)
{
    m_drawnText.clear();
    if (m_text.isEmpty())
        return;
    const QFont& font = GetFont();
    const QFontMetrics metrics(font);
    const auto widthOf = [&](const QString& text) {
        return m_measure ? m_measure(text, font) : metrics.horizontalAdvance(text);
    };
    const playout::clockrun::FittedText fitted = playout::clockrun::FitText(m_text, width(), widthOf);
    const int y = (height() - metrics.height()) / 2;
    painter.drawText(QRect(fitted.x, y, width() - fitted.x, metrics.height()),
                     Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, fitted.text);
    m_drawnText = fitted.text;
    m_drawnAt = QPoint(fitted.x, y);
}
