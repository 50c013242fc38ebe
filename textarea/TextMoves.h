#pragma once

#include <QtGlobal>
#include <utility>

// How a field's bytes make characters, words and lines.
enum class TextShape {
    // A CR LF pair counts as one character and every line break ends a line; a
    // word is letters, digits and underscores, and a move by word skips the
    // blanks after it (the text area).
    Lines,
    // Every byte is one character, shown as a symbol where it is a control; a
    // word runs up to a blank, and the whole is one line (the key field).
    OneLine,
};

// Where the caret goes by character and by word, in any bytes with size() and at().
template <typename Bytes>
class TextMoves
{
public:
    TextMoves(const Bytes& text, TextShape shape);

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
    bool isPair(qsizetype position) const;
    bool isWordByte(qsizetype position) const;
    bool isBlank(qsizetype position) const;

    const Bytes& m_text;
    TextShape m_shape;
};
