#pragma once

#include "textarea/CharacterIndex.h"
#include "textarea/PieceTable.h"
#include "textarea/TextView.h"

#include <QString>

// A text area's characters as other programs read and count them, assistive
// tools and input methods alike: in the UTF-8 view the text's characters,
// whose offsets count QString's units; in the code page's, one character for
// each byte, whose offsets are positions.
class ShownText
{
public:
    ShownText(const PieceTable& text, const CharacterIndex& index, TextView view)
        : m_text(text)
        , m_index(index)
        , m_view(view)
    { }

    qsizetype offsetOf(qsizetype position) const;
    // Where the character in which the unit at offset lies starts; the text's end from its last offset on.
    qsizetype positionOf(qsizetype offset) const;
    // Where the character in which the unit so many units on from position lies
    // starts, units back where negative: read from the bytes about position, so
    // that a query near the caret never waits for the index to count the text.
    qsizetype moved(qsizetype position, qsizetype units) const;
    qsizetype unitsBetween(qsizetype start, qsizetype end) const;
    // Where the bytes from position to end stop at the most characters.
    qsizetype endWithin(qsizetype position, qsizetype end, qsizetype most) const;
    // The characters of the bytes from start to end, which start and end characters.
    QString characters(qsizetype start, qsizetype end) const;

    // The most characters either side of the caret that an input method is told
    // of: more than a line shows, and little enough that a line of many
    // megabytes costs a query nothing.
    static constexpr qsizetype SurroundingReach = qsizetype(1) << 12;
    // The line around the caret as an input method reads it, within the reach
    // either side, and where the caret and the anchor stand in it, the anchor
    // held within it; and the selection, within the reach from its start.
    struct Surrounding
    {
        QString text;
        int cursor = 0;
        int anchor = 0;
    };
    Surrounding around(qsizetype cursor, qsizetype anchor) const;
    QString selection(qsizetype cursor, qsizetype anchor) const;

private:
    const PieceTable& m_text;
    const CharacterIndex& m_index;
    TextView m_view;
};
