#pragma once

#include <QString>

class QWidget;

// A modal box with its own title, the critical (stop) icon and one OK button.
void ShowStopBox(QWidget* parent, const QString& title, const QString& text);
// The shared Error box: a stop box titled "Error". Details, where given, wait
// behind the box's Show Details button, so that a long list fits on the screen.
void ShowErrorBox(QWidget* parent, const QString& text, const QString& details = {});
// A modal box titled with the program's title, with no icon and one OK button.
void ShowPlainBox(QWidget* parent, const QString& text);
