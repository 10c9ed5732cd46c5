/*
 * Turns the style, accent and background of one object into the look of a whole Qt application.
 * MakePalette maps the global colours to palette roles, MakeGridPalette starts from that palette
 * and replaces the roles a grid theme sets, and MakeStyleSheet covers parts such as separators,
 * headers and menus with rules. ApplyDarkStyle installs the Fusion style first, then the palette
 * and the sheet, unless the display has too few colours. The grid palette is not installed there
 * and is left for the caller to fetch.
 */
#include "NorvaleLook/CNorvaleUIDarkStyle.h"

#include <QApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QStyleFactory>

namespace {
QString Css(look::Rgb c)
{
    return QStringLiteral("rgb(%1, %2, %3)").arg(c.r).arg(c.g).arg(c.b);
}
}  // namespace

QPalette CNorvaleUIDarkStyle::MakePalette() const
{
    const look::GlobalColors g = GlobalColors();
    // Needed twice: as the fill, and to choose the text colour that goes on it. An accent of 80
    // gives 80 * 75 / 100 = 60 in dark style, hence white text.
    const look::Rgb selection = look::SelectionColor(m_clrAccent, m_Style);
    QPalette p;
    p.setColor(QPalette::Window, ToQColor(g.barFace));
    p.setColor(QPalette::WindowText, ToQColor(g.barText));
    p.setColor(QPalette::Base, ToQColor(g.barLight));
    // Halfway between face and highlight: (64 + 104) / 2 = 84 in dark style, just off the Base of
    // 80.
    p.setColor(QPalette::AlternateBase, ToQColor(look::MixColors(g.barFace, g.barHighlight)));
    p.setColor(QPalette::Text, ToQColor(g.barText));
    p.setColor(QPalette::Button, ToQColor(g.barFace));
    p.setColor(QPalette::ButtonText, ToQColor(g.barText));
    p.setColor(QPalette::Light, ToQColor(g.barHighlight));
    p.setColor(QPalette::Midlight, ToQColor(g.barLight));
    p.setColor(QPalette::Mid, ToQColor(g.barShadow));
    p.setColor(QPalette::Dark, ToQColor(g.barShadow));
    p.setColor(QPalette::Shadow, ToQColor(g.barDkShadow));
    p.setColor(QPalette::Highlight, ToQColor(selection));
    p.setColor(QPalette::HighlightedText, ToQColor(look::SelectedTextColor(selection)));
    p.setColor(QPalette::ToolTipBase, ToQColor(g.barFace));
    p.setColor(QPalette::ToolTipText, ToQColor(g.barText));
    p.setColor(QPalette::PlaceholderText, ToQColor(g.barShadow));
    // The calls above set a role for every colour group; these replace it for the disabled group
    // only and so must come after them.
    p.setColor(QPalette::Disabled, QPalette::Text, ToQColor(g.barShadow));
    p.setColor(QPalette::Disabled, QPalette::WindowText, ToQColor(g.barShadow));
    p.setColor(QPalette::Disabled, QPalette::ButtonText, ToQColor(g.barShadow));
    return p;
}

QPalette CNorvaleUIDarkStyle::MakeGridPalette() const
{
    const look::GridColors grid = GridColors();
    QPalette p = MakePalette();
    // Qt paints the first row with Base and the second with AlternateBase, so odd and even count
    // from one here.
    p.setColor(QPalette::Base, ToQColor(grid.oddRow));
    p.setColor(QPalette::AlternateBase, ToQColor(grid.evenRow));
    p.setColor(QPalette::Text, ToQColor(grid.text));
    p.setColor(QPalette::Highlight, ToQColor(grid.selection));
    p.setColor(QPalette::HighlightedText, ToQColor(grid.selectionText));
    p.setColor(QPalette::Button, ToQColor(grid.header));
    p.setColor(QPalette::Mid, ToQColor(grid.horzLine));
    return p;
}

QString CNorvaleUIDarkStyle::MakeStyleSheet() const
{
    // The colours go in by two arg calls: the first fills %1 to %9, the second takes the lowest
    // markers left, %10 to %16. The arguments must therefore stay in the order of the marker
    // numbers.
    const look::GlobalColors g = GlobalColors();
    const look::GridColors grid = GridColors();
    const look::MenuImageColors images = look::MenuImageColorsFor(m_Style, m_clrAccent);
    const look::Rgb hover = look::SecondHighlightColor(m_clrAccent, m_Style);
    // Splitters between docked panes take the shadow colour and stay thin (2 pixels); selected tree
    // items the bright blue operators know from the editor.
    return QStringLiteral(
               "QMainWindow::separator { background: %1; width: 2px; height: 2px; }\n"
               "QTableView { background: %2; color: %3; alternate-background-color: %4; gridline-color: %1;"
               " selection-background-color: %5; selection-color: %6; }\n"
               "QHeaderView::section { background: %7; color: %3; border: 1px solid %8; }\n"
               "QHeaderView::section:checked { background: %9; }\n"
               "QTreeView::item:selected:enabled { background: %10; color: white; }\n"
               "QCalendarWidget QAbstractItemView:enabled { selection-background-color: %11; }\n"
               "QWidget#NorvaleBackground { background: %12; }\n"
               // Menus: the entry under the pointer in the second highlight colour with its text and
               // marks in the highlighted image colour; disabled entries in the grey one; a menu-bar
               // entry held down in the accent.
               "QMenu::item:selected, QMenuBar::item:selected { background: %13; color: %14; }\n"
               "QMenu::item:disabled { color: %15; }\n"
               "QMenuBar::item:pressed { background: %16; }\n")
        .arg(Css(g.barShadow), Css(grid.background), Css(grid.text), Css(grid.evenRow), Css(grid.selection),
             Css(grid.selectionText), Css(grid.header), Css(grid.headerBorder), Css(grid.selectedHeader))
        .arg(Css(look::kTreeSelectedFill), Css(look::kCalendarThirdColor), Css(m_clrBackground), Css(hover),
             Css(images.state3), Css(images.state1), Css(images.state5));
}

bool CNorvaleUIDarkStyle::ApplyDarkStyle(QApplication& app, int colourDepth)
{
    // A negative depth means that the primary screen is asked; without a screen 32 is assumed, so
    // the dark look is applied.
    if (colourDepth < 0) {
        const QScreen* screen = QGuiApplication::primaryScreen();
        colourDepth = screen ? screen->depth() : 32;
    }
    app.setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    // Fusion is already set at this point, so a display of 8 bits gets that style with the palette
    // left alone.
    if (look::KeepsPlainLook(colourDepth))
        return false;
    app.setPalette(MakePalette());
    app.setStyleSheet(MakeStyleSheet());
    return true;
}
