#pragma once

#include <QString>

class QWidget;

// How a box waits for its answer. Modal blocks every window until it is
// answered. Held blocks none: the call still returns only once the box is
// answered, closed with its parent window or the program ends, so that a run
// waiting in it can still be stopped by closing either window.
enum class BoxWait { Modal, Held };

// A modal box with its own title, the critical (stop) icon and one OK button.
void ShowStopBox(QWidget* parent, const QString& title, const QString& text, BoxWait wait = BoxWait::Modal);
// The shared Error box: a stop box titled "Error". Details, where given, wait
// behind the box's Show Details button, so that a long list fits on the screen.
void ShowErrorBox(QWidget* parent, const QString& text, const QString& details = {}, BoxWait wait = BoxWait::Modal);
// A modal box titled with the program's title, with no icon and one OK button.
void ShowPlainBox(QWidget* parent, const QString& text, BoxWait wait = BoxWait::Modal);
