/*
 * A list whose rows share one height taken from the parent's font: the delegate puts that height
 * into each size hint, and the list works it out again when its font or parent changes.
 */
#include "Knobwerk/dialog/CBCGPListBoxFont.h"

#include <QEvent>
#include <QFontMetrics>
#include <QStyledItemDelegate>

// Gives every item the list's one height.
class CBCGPListBoxFont::Delegate : public QStyledItemDelegate {
public:
    explicit Delegate(CBCGPListBoxFont* list) : QStyledItemDelegate(list), m_list(list) {}
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        QSize size = QStyledItemDelegate::sizeHint(option, index);
        size.setHeight(m_list->GetItemHeight());
        return size;
    }

private:
    CBCGPListBoxFont* m_list;
};

CBCGPListBoxFont::CBCGPListBoxFont(QWidget* parent) : QListWidget(parent)
{
    setItemDelegate(new Delegate(this));
    // Lets the view measure one item and reuse the result, which holds because the delegate gives
    // each item the same height.
    setUniformItemSizes(true);
    UpdateItemHeight();
}

CBCGPListBoxFont::~CBCGPListBoxFont() = default;

void CBCGPListBoxFont::changeEvent(QEvent* event)
{
    QListWidget::changeEvent(event);
    if (event->type() == QEvent::FontChange || event->type() == QEvent::ParentChange)
        UpdateItemHeight();
}

void CBCGPListBoxFont::UpdateItemHeight()
{
    // The parent dialog's font decides, whatever font the list itself was given.
    const QFont font = parentWidget() != nullptr ? parentWidget()->font() : this->font();
    // setFont can raise a font change, which comes back here through changeEvent; the comparison
    // avoids that when the font already matches.
    if (font != this->font())
        setFont(font);
    m_nItemHeight = ItemHeightForTextHeight(QFontMetrics(font).height());
    doItemsLayout();
}
