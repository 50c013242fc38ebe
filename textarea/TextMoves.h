#pragma once

#include "core/ByteCodec.h"
#include "textarea/TextView.h"

#include <QString>
#include <QtGlobal>
#include <utility>
#include <vector>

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

// Where the caret goes by character and by word, in any bytes with size(), at()
// and mid(). In the UTF-8 view a character is a grapheme cluster (e and a
// combining acute, an emoji with its modifier) and words are Unicode's.
template <typename Bytes>
class TextMoves
{
public:
    TextMoves(const Bytes& text, TextShape shape);

    void setView(TextView view) { m_view = view; }
    // How many bytes either side of a position the UTF-8 view's word rules read
    // first, before they look further for a word that reaches beyond.
    static constexpr qsizetype WordReach = 1024;

    qsizetype next(qsizetype position) const;
    qsizetype previous(qsizetype position) const;
    qsizetype nextWord(qsizetype position) const;
    qsizetype previousWord(qsizetype position) const;
    // The start and end of the word at position, or of the one character there.
    std::pair<qsizetype, qsizetype> wordAt(qsizetype position) const;
    // The start of the line at position and the end of its line break.
    std::pair<qsizetype, qsizetype> lineAt(qsizetype position) const;
    // Past the LF where position stands between the CR and LF of a pair, and in
    // the UTF-8 view back to the start of the sequence that position stands in.
    qsizetype valid(qsizetype position) const;
    // As valid(), but inside a grapheme cluster too: where an input method or an
    // assistive tool replaces a part of one, such as a skin tone or an accent.
    qsizetype sequenceStart(qsizetype position) const;

private:
    // The bytes around position as characters, from a character's start before
    // it to one after it, no further than reach bytes each way.
    // Its characters' offsets count from start.
    struct Window : ByteCodec::Utf8Characters
    {
        qsizetype start;
        qsizetype end;

        qsizetype indexAt(qsizetype position) const { return indexOf(position - start); }
        qsizetype positionOf(qsizetype index) const { return start + offsets[index]; }
        // Whether what is at index may go on beyond the window: it is at an edge that is not the text's.
        bool isCutAt(qsizetype index, qsizetype textSize) const
        {
            return (index == 0 && start > 0) || (index == characters.size() && end < textSize);
        }
    };
    Window windowAround(qsizetype position, qsizetype before, qsizetype after) const;
    // What find gives for position's index in a window of reach bytes either
    // side, in windows ever larger while the answer is at an edge of one.
    template <typename Find>
    qsizetype acrossWindows(qsizetype position, qsizetype reach, Find find) const;
    // Whether the UTF-8 view's rules can differ from a byte's at position.
    bool needsCharacters(qsizetype position) const;
    // Unicode's word boundaries after and before position, seen with the characters around it.
    qsizetype wordBoundaryAfter(qsizetype position) const;
    qsizetype wordBoundaryBefore(qsizetype position) const;

    bool isPair(qsizetype position) const;
    bool isWordByte(qsizetype position) const;
    bool isBlank(qsizetype position) const;

    const Bytes& m_text;
    TextShape m_shape;
    TextView m_view = TextView::CodePage;
};
