/*
 * Fits a label's text to its present width, by a smaller font or by eliding, and colours a
 * widget's text through its palette.
 */
#include "widgets/FormControls.h"

#include <QFontMetrics>
#include <QLabel>

void SetFittedText(QLabel* label, const QString& text)
{
    constexpr double SmallestPointSize = 5.0;
    // Starting from the parent's font lets the label grow back after a long text, but the label
    // must have a parent.
    QFont font = label->parentWidget()->font();
    while (QFontMetrics(font).horizontalAdvance(text) > label->width() && font.pointSizeF() > SmallestPointSize) {
        font.setPointSizeF(font.pointSizeF() - 0.25);
    }
    label->setFont(font);
    label->setText(text);
}

void SetElidedText(QLabel* label, const QString& text)
{
    label->setText(label->fontMetrics().elidedText(text, Qt::ElideMiddle, label->width()));
    label->setToolTip(text);
}

void SetTextColor(QWidget* widget, const QColor& color)
{
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, color);
    widget->setPalette(palette);
}
