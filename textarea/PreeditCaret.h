#pragma once

#include <QFont>
#include <QTextLayout>
#include <QTextOption>

// How far from its left the caret stands in an input method's text in progress,
// drawn in the font left to right as a painter draws it, at a position in its
// UTF-16 units: within a right-to-left run, from the run's right.
inline double PreeditCaretX(const QString& preedit, qsizetype within, const QFont& font)
{
    QTextLayout layout(preedit, font);
    QTextOption option;
    option.setTextDirection(Qt::LeftToRight);
    layout.setTextOption(option);
    layout.beginLayout();
    const QTextLine line = layout.createLine();
    layout.endLayout();
    return line.cursorToX(static_cast<int>(within));
}
