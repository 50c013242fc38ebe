#pragma once

#include "textarea/PieceTable.h"

#include <utility>

// Where the caret goes by character and by word. A CR LF pair counts as one
// character; a word is letters, digits and underscores, and a move by word
// skips the blanks after it.
class TextMoves
{
public:
    explicit TextMoves(const PieceTable& text);

    qsizetype next(qsizetype position) const;
    qsizetype previous(qsizetype position) const;
    qsizetype nextWord(qsizetype position) const;
    qsizetype previousWord(qsizetype position) const;
    // The start and end of the word at position, or of the one character there.
    std::pair<qsizetype, qsizetype> wordAt(qsizetype position) const;
    // The start of the line at position and the end of its line break.
    std::pair<qsizetype, qsizetype> lineAt(qsizetype position) const;
    // Past the LF where position stands between the CR and LF of a pair.
    qsizetype valid(qsizetype position) const;

private:
    bool isWordByte(qsizetype position) const;
    bool isBlank(qsizetype position) const;

    const PieceTable& m_text;
};
