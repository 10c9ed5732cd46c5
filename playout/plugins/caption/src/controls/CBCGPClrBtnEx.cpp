/*
 * A tool button that shows the current colour as a swatch and opens a menu with a grid of fixed
 * colours and a button for a free choice. Both ways end in PickColor, which stores the colour,
 * redraws the swatch and emits ColorChanged. SetColor stores and redraws without a signal, so the
 * dialog can fill the button without seeming to be the operator. CommitValue hands the current
 * value over to m_value's commit.
 */
#include "Capsway/controls/CBCGPClrBtnEx.h"

#include <QColor>
#include <QColorDialog>
#include <QGridLayout>
#include <QMenu>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QVBoxLayout>
#include <QWidgetAction>

namespace {

QColor ToQColor(capsway::COLORREF c)
{
    // Red sits in the lowest byte: 0x0080FF gives red 255, green 128 and blue 0, an orange.
    return QColor(int(c & 0xFF), int((c >> 8) & 0xFF), int((c >> 16) & 0xFF));
}

capsway::COLORREF FromQColor(const QColor& c)
{
    return capsway::Rgb(unsigned(c.red()), unsigned(c.green()), unsigned(c.blue()));
}

QIcon SwatchIcon(capsway::COLORREF c, QSize size)
{
    QPixmap pixmap(size);
    pixmap.fill(ToQColor(c));
    QPainter painter(&pixmap);
    painter.setPen(Qt::darkGray);
    // The outline covers one pixel more than the given width and height, so a 14 x 14 swatch is
    // drawn with 13 and its right and bottom edges stay inside the pixmap.
    painter.drawRect(0, 0, size.width() - 1, size.height() - 1);
    return QIcon(pixmap);
}

}  // namespace

CBCGPClrBtnEx::CBCGPClrBtnEx(QWidget* parent)
    : QToolButton(parent)
{
    setPopupMode(QToolButton::InstantPopup);
    setToolButtonStyle(Qt::ToolButtonIconOnly);
    setIconSize(QSize(40, 14));
    m_menu = new QMenu(this);
    auto* panel = new QWidget(m_menu);
    auto* column = new QVBoxLayout(panel);
    column->setContentsMargins(4, 4, 4, 4);
    auto* grid = new QGridLayout();
    grid->setSpacing(2);
    const auto& palette = Palette();
    for (std::size_t i = 0; i < palette.size(); ++i) {
        const capsway::COLORREF colour = palette[i];
        auto* cell = new QPushButton(panel);
        cell->setObjectName(QStringLiteral("swatch%1").arg(i));
        cell->setFixedSize(18, 18);
        cell->setFlat(true);
        cell->setIcon(SwatchIcon(colour, QSize(14, 14)));
        // The colour is captured by value because the loop variable is gone by the time of the
        // click. The menu is closed by hand, as a button inside a widget action does not close it.
        connect(cell, &QPushButton::clicked, this, [this, colour] {
            m_menu->close();
            PickColor(colour);
        });
        grid->addWidget(cell, int(i) / kColumns, int(i) % kColumns);
    }
    column->addLayout(grid);
    m_other = new QPushButton(QStringLiteral("Other..."), panel);
    m_other->setObjectName(QStringLiteral("other"));
    connect(m_other, &QPushButton::clicked, this, [this] {
        m_menu->close();
        OnOther();
    });
    column->addWidget(m_other);
    auto* action = new QWidgetAction(m_menu);
    action->setDefaultWidget(panel);
    m_menu->addAction(action);
    setMenu(m_menu);
    ShowSwatch();
}

const std::vector<capsway::COLORREF>& CBCGPClrBtnEx::Palette()
{
    using capsway::Rgb;
    // The order fixes both the place in the grid and the object name: entry 12, pure red, is
    // "swatch12".
    static const std::vector<capsway::COLORREF> colours{
        Rgb(0, 0, 0),       Rgb(128, 128, 128), Rgb(128, 0, 0),   Rgb(128, 128, 0), Rgb(0, 128, 0),
        Rgb(0, 128, 128),   Rgb(0, 0, 128),     Rgb(128, 0, 128), Rgb(128, 64, 0),  Rgb(0, 64, 64),
        Rgb(255, 255, 255), Rgb(192, 192, 192), Rgb(255, 0, 0),   Rgb(255, 255, 0), Rgb(0, 255, 0),
        Rgb(0, 255, 255),   Rgb(0, 0, 255),     Rgb(255, 0, 255), Rgb(255, 128, 0), Rgb(0, 128, 255),
        Rgb(64, 64, 64),    Rgb(224, 224, 224), Rgb(255, 128, 128), Rgb(255, 255, 128), Rgb(128, 255, 128),
        Rgb(128, 255, 255), Rgb(128, 128, 255), Rgb(255, 128, 255), Rgb(255, 192, 128), Rgb(128, 192, 255),
        Rgb(32, 32, 32),    Rgb(160, 160, 160), Rgb(192, 0, 0),   Rgb(192, 192, 0), Rgb(0, 192, 0),
        Rgb(0, 192, 192),   Rgb(0, 0, 192),     Rgb(192, 0, 192), Rgb(128, 64, 64), Rgb(64, 0, 128),
    };
    return colours;
}

void CBCGPClrBtnEx::SetColor(capsway::COLORREF color)
{
    m_value.Set(color);
    ShowSwatch();
}

void CBCGPClrBtnEx::PickColor(capsway::COLORREF color)
{
    const bool differs = m_value.Set(color);
    ShowSwatch();
    // Emitted even when the same colour is picked again; the first argument, 1 or 0, carries the
    // result of the comparison.
    emit ColorChanged(differs ? 1 : 0, 0);
}

capsway::COLORREF CBCGPClrBtnEx::CommitValue()
{
    return m_value.Commit();
}

void CBCGPClrBtnEx::SetOtherText(const QString& text)
{
    m_other->setText(text);
}

void CBCGPClrBtnEx::OnOther()
{
    // Stays empty when the choice is cancelled, and then neither the colour nor the swatch changes
    // and no signal goes out. A chooser that has been set replaces the Qt dialog.
    std::optional<capsway::COLORREF> chosen;
    if (m_chooser) {
        chosen = m_chooser(this, GetColor());
    } else {
        const QColor picked = QColorDialog::getColor(ToQColor(GetColor()), this);
        if (picked.isValid()) chosen = FromQColor(picked);
    }
    if (chosen) PickColor(*chosen);
}

void CBCGPClrBtnEx::ShowSwatch()
{
    setIcon(SwatchIcon(m_value.Current(), iconSize()));
}
