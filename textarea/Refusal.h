#pragma once

#include <QApplication>
#include <QToolTip>
#include <QWidget>

// Tells the user that a field refused what was typed, pasted or dropped: a beep
// and a short note below the caret, shown long enough to read.
inline void ShowRefusal(QWidget* field, const QRect& caret, const QString& note)
{
    constexpr int NoteShownMs = 4000;
    QApplication::beep();
    QToolTip::showText(field->mapToGlobal(caret.bottomLeft()), note, field, caret, NoteShownMs);
}

// Takes the note back while it shows, once the field has changed: a field that
// changes its view may now take what it refused.
inline void TakeBackRefusal(const QString& note)
{
    if (QToolTip::isVisible() && QToolTip::text() == note) {
        QToolTip::hideText();
    }
}
