#pragma once

#include <QColor>
#include <QRect>
#include <QString>
#include <QWidget>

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

// The colour a control draws its text in.
inline void SetTextColor(QWidget* widget, const QColor& color)
{
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, color);
    widget->setPalette(palette);
}
