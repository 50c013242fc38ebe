#pragma once

#include <QColor>
#include <QRect>
#include <QString>
#include <QWidget>

class QLabel;

// A control of a form, named so that code and tests find it, with its caption
// and its place in the form's client area.
template <typename Control>
Control* AddControl(QWidget* form, const char* name, const QString& caption, const QRect& place)
{
    auto* control = new Control(caption, form);
    control->setObjectName(QLatin1String(name));
    control->setGeometry(place);
    return control;
}

// Shows the text in the label, in a smaller font where the label's fixed width
// would cut it off: a number must never show with digits missing.
void SetFittedText(QLabel* label, const QString& text);

// Shows the text in the label, cut in the middle where the label's fixed width
// would cut it off, and whole in its tooltip.
void SetElidedText(QLabel* label, const QString& text);

// The colour a control draws its text in.
void SetTextColor(QWidget* widget, const QColor& color);
