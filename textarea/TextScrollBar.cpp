#include "textarea/TextScrollBar.h"

#include <QAbstractScrollArea>
#include <QStyle>
#include <QStyleOptionSlider>

TextScrollBar::TextScrollBar(QWidget* parent)
    : QScrollBar(Qt::Vertical, parent)
{ }

QScrollBar* TextScrollBar::installIn(QAbstractScrollArea* area)
{
    auto* bar = new TextScrollBar;
    area->setVerticalScrollBar(bar);
    return bar;
}

void TextScrollBar::sliderChange(SliderChange change)
{
    // Only the handle's place depends on the value alone.
    if (change == SliderValueChange && !m_paintedHandle.isNull() && handle() == m_paintedHandle) {
        return;
    }
    QScrollBar::sliderChange(change);
}

void TextScrollBar::paintEvent(QPaintEvent* event)
{
    QScrollBar::paintEvent(event);
    m_paintedHandle = handle();
}

QRect TextScrollBar::handle() const
{
    QStyleOptionSlider option;
    initStyleOption(&option);
    return style()->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarSlider, this);
}
