/*
 * Remembers what the last paint showed and passes a value change on to QScrollBar only where the
 * picture would differ.
 */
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
    // Before the first paint m_painted is empty and equals nothing, so the change goes through;
    // changes of range or steps are not held back.
    if (change == SliderValueChange && m_painted == shown()) {
        return;
    }
    QScrollBar::sliderChange(change);
}

void TextScrollBar::paintEvent(QPaintEvent* event)
{
    QScrollBar::paintEvent(event);
    m_painted = shown();
}

TextScrollBar::Shown TextScrollBar::shown() const
{
    QStyleOptionSlider option;
    initStyleOption(&option);
    return {style()->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarSlider, this),
            value() == minimum(),
            value() == maximum()};
}
