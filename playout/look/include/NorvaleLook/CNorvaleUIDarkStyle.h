#pragma once
// The dark look of the playout program and the caption editor: Fusion with a palette and a style
// sheet carrying the colours of LookColors.h. Install it on the application before any window exists
// (ApplyDarkStyle); a display of 8 bits of colour or fewer keeps plain Fusion.
//
// Threads: GUI thread only.
#include "NorvaleLook/LookColors.h"

#include <QColor>
#include <QPalette>
#include <QString>

class QApplication;

class CNorvaleUIDarkStyle {
public:
    explicit CNorvaleUIDarkStyle(look::LookStyle style = look::LookStyle::Dark) : m_Style(style) {}

    // Fusion, the palette and the style sheet on `app`; false (plain Fusion only) when the display
    // has 8 bits of colour or fewer. `colourDepth` < 0 asks the primary screen.
    bool ApplyDarkStyle(QApplication& app, int colourDepth = -1);

    // The pieces, for tests and for widgets that draw themselves.
    QPalette MakePalette() const;
    QString MakeStyleSheet() const;
    // The grid theme as a palette, for grids that take their colours from one (the host's m_gridColors).
    QPalette MakeGridPalette() const;
    look::GlobalColors GlobalColors() const { return look::GlobalColorsFor(m_Style); }
    look::GridColors GridColors() const { return look::GridColorsFor(m_Style, m_clrAccent); }
    look::LookStyle Style() const { return m_Style; }

    static QColor ToQColor(look::Rgb c) { return QColor(c.r, c.g, c.b); }

private:
    look::LookStyle m_Style;
    look::Rgb m_clrAccent = look::kAccent;
    look::Rgb m_clrBackground = look::kOwnBackground;
};
