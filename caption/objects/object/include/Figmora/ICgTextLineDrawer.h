#pragma once
// What an object that shows one line of text (the countdown) asks of the owner context's text
// measurer (CgDrawContext::Measurer()): the size of a line and drawing it. The text layer's measurer
// implements it beside ICgTextMeasurer; tests give a fake that needs no fonts. Same threading as
// the measurer: one drawing thread at a time.
#include "Figmora/FontAtrribute.h"

#include <QPoint>
#include <QSize>
#include <QString>

#include <cstdint>

class QPainter;

class ICgTextLineDrawer {
public:
    virtual ~ICgTextLineDrawer() = default;
    // The size of `text` on one line in `font`, in pixels.
    virtual QSize MeasureLine(const LOGFONTW& font, const QString& text) = 0;
    // Draws `text` with its top-left corner at `topLeft`, colour 0x00BBGGRR at `alpha` (0..255).
    virtual void DrawLine(QPainter& painter, const LOGFONTW& font, std::uint32_t colour, int alpha, QPoint topLeft,
                          const QString& text) = 0;
};
