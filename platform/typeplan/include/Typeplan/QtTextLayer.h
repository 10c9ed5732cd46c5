#pragma once
// The real text layer over Qt Gui: glyph outlines from QPainterPath::addText, measurements from
// QFontMetricsF, Windows face names resolved through fontconfig with our face table.
//
// Needs a QGuiApplication (the offscreen platform will do). Every method is safe on several
// threads at once: measurements and glyph outlines are cached per font and text under a lock.
#include "Typeplan/ITextLayer.h"

#include <QFont>

#include <memory>

namespace typeplan {

// The face table: a fontconfig file with aliases from Windows face names to installed fonts
// ("黑体" and "微软雅黑" to Noto Sans CJK SC, "宋体" to Noto Serif CJK SC, "Arial Black" to DejaVu Sans
// Bold, Latin faces to DejaVu). Loaded once, before the first face is resolved: the file
// fonts/Typeplan.conf beside the program when it is there (a station may edit it), else the copy
// built into the library. False, logged, when neither loads; faces then resolve as fontconfig's
// own configuration says.
bool LoadFaceTable();

struct ResolvedFace {
    QString family;   // an installed family
    int weight = 400; // at least the weight the alias asks for (Arial Black is bold)
};
// The installed family fontconfig chooses for a Windows face name, after the face table. Cached.
ResolvedFace ResolveFace(const QString& windowsFace);

// The Qt font a FontSpec stands for.
QFont MakeQFont(const FontSpec& spec);

class QtTextLayer final : public ITextLayer {
public:
    QtTextLayer();
    ~QtTextLayer() override;
    QtTextLayer(const QtTextLayer&) = delete;
    QtTextLayer& operator=(const QtTextLayer&) = delete;

    QSizeF MeasureString(const QString& text, const FontSpec& font) const override;
    QSize GdiExtent(const QString& text, const FontSpec& font) const override;
    QRect PathBounds(const QString& text, const FontSpec& font, const QRect& layout,
                     LayoutFormat format) const override;
    void DrawOutlined(QPainter& painter, const QString& text, const FontSpec& font, const QRect& layout,
                      LayoutFormat format, const OutlinePen& pen) const override;
    void DrawWhole(QPainter& painter, const QString& text, const FontSpec& font, const QRect& layout,
                   QRgb colour) const override;
    void DrawGdi(QPainter& painter, const QString& text, const FontSpec& font, const QRect& layout,
                 QRgb colour) const override;

private:
    struct Caches;
    std::unique_ptr<Caches> m_caches;
};

}  // namespace typeplan
