/*
 * Finds where the caret goes by character, word and line in a run of bytes. The code page view
 * goes byte by byte, with a CR LF pair as one step in the Lines shape. In the UTF-8 view, moves by
 * word and moves by character near non-ASCII bytes decode a window around the position, find a
 * boundary among its characters and turn that index back into a byte position. The text is held by
 * reference and nothing is cached, so it must outlive the object, and edits to it show at once.
 */
#include "textarea/TextMoves.h"

#include "core/ByteCodec.h"
#include "core/Utf8.h"
#include "textarea/ByteBuffer.h"
#include "textarea/CharacterBreaks.h"
#include "textarea/LineBreak.h"
#include "textarea/PieceTable.h"

#include <QTextBoundaryFinder>
#include <algorithm>

namespace {

// How far the UTF-8 view looks each way for a character's ends at first (for a
// word's, WordReach), and at most, looking further while they reach its edges.
constexpr qsizetype CharacterReach = 64;
constexpr qsizetype MostReach = 1024 * 1024;

} // namespace

template <typename Bytes>
TextMoves<Bytes>::TextMoves(const Bytes& text, TextShape shape)
    : m_text(text)
    , m_shape(shape)
{ }

template <typename Bytes>
bool TextMoves<Bytes>::isPair(qsizetype position) const
{
    // True for the position between the CR and the LF, not for that of the CR.
    return m_shape == TextShape::Lines && isLineBreakPair(m_text, position);
}

template <typename Bytes>
qsizetype TextMoves<Bytes>::valid(qsizetype position) const
{
    position = sequenceStart(position);
    if (m_view == TextView::Utf8) {
        // Inside a cluster, to its start.
        if (needsCharacters(position)) {
            position = acrossWindows(position, CharacterReach, [](const Window& window, qsizetype index) {
                return CharacterBreaks::isBoundary(window.characters, index)
                    ? index
                    : CharacterBreaks::previous(window.characters, index);
            });
        }
    }
    return position;
}

template <typename Bytes>
qsizetype TextMoves<Bytes>::sequenceStart(qsizetype position) const
{
    position = std::clamp<qsizetype>(position, 0, m_text.size());
    // A sequence has at most four bytes, so three steps back reach its first: with E2 82 AC at 5,
    // position 7 goes to 5. In a longer run of stray continuation bytes the limit ends the search.
    for (int back = 0; m_view == TextView::Utf8 && back < 3 && position > 0 && position < m_text.size()
         && Utf8::isContinuation(m_text.at(position));
         ++back) {
        --position;
    }
    return isPair(position) ? position + 1 : position;
}

template <typename Bytes>
template <typename Find>
qsizetype TextMoves<Bytes>::acrossWindows(qsizetype position, qsizetype reach, Find find) const
{
    while (true) {
        const Window window = windowAround(position, reach, reach);
        const qsizetype index
            = std::clamp<qsizetype>(find(window, window.indexAt(position)), 0, window.characters.size());
        // An answer at a cut edge may only be where the window stops. From 1000 with a reach of 64
        // the window ends at 1064; an answer there is sought again in 744 to 1256. At MostReach it
        // is taken as it is, so the loop ends.
        if (!window.isCutAt(index, m_text.size()) || reach >= MostReach) {
            return window.positionOf(index);
        }
        reach *= 4;
    }
}

template <typename Bytes>
typename TextMoves<Bytes>::Window
TextMoves<Bytes>::windowAround(qsizetype position, qsizetype before, qsizetype after) const
{
    const qsizetype size = m_text.size();
    qsizetype start = std::max<qsizetype>(0, position - before);
    // Both edges move inwards to a sequence's start, so that none is decoded in part, but not past
    // position, which stays in the window even among stray continuation bytes. In a text of
    // three-byte characters, 35 moves to 36 and 163 to 162.
    while (start > 0 && start < position && Utf8::isContinuation(m_text.at(start))) {
        ++start;
    }
    qsizetype end = std::min(size, position + after);
    while (end < size && end > position && Utf8::isContinuation(m_text.at(end))) {
        --end;
    }
    return {ByteCodec::charactersOf(m_text.mid(start, end - start), ByteCodec::Breaks::Kept), start, end};
}

template <typename Bytes>
bool TextMoves<Bytes>::needsCharacters(qsizetype position) const
{
    // Beside ASCII every byte is a character of its own, but for a CR LF pair.
    return m_view == TextView::Utf8
        && ((position < m_text.size() && m_text.at(position) >= 0x80)
            || (position > 0 && m_text.at(position - 1) >= 0x80));
}

template <typename Bytes>
qsizetype TextMoves<Bytes>::wordBoundaryAfter(qsizetype position) const
{
    return acrossWindows(position, WordReach, [](const Window& window, qsizetype index) {
        QTextBoundaryFinder finder(QTextBoundaryFinder::Word, window.characters);
        finder.setPosition(index);
        const qsizetype next = finder.toNextBoundary();
        // The finder gives -1 when it has no boundary left; the window's end then makes
        // acrossWindows() look further, unless the text ends there too.
        return next < 0 ? window.characters.size() : next;
    });
}

template <typename Bytes>
qsizetype TextMoves<Bytes>::wordBoundaryBefore(qsizetype position) const
{
    return acrossWindows(position, WordReach, [](const Window& window, qsizetype index) {
        QTextBoundaryFinder finder(QTextBoundaryFinder::Word, window.characters);
        finder.setPosition(index);
        return std::max<qsizetype>(0, finder.toPreviousBoundary());
    });
}

template <typename Bytes>
qsizetype TextMoves<Bytes>::next(qsizetype position) const
{
    if (position >= m_text.size()) {
        return position;
    }
    // The byte after this one matters too: an ASCII e followed by CC 81 is one character of three
    // bytes.
    if (needsCharacters(position) || needsCharacters(position + 1)) {
        return acrossWindows(position, CharacterReach, [](const Window& window, qsizetype index) {
            return CharacterBreaks::next(window.characters, index);
        });
    }
    return position + (isPair(position + 1) ? 2 : 1);
}

template <typename Bytes>
qsizetype TextMoves<Bytes>::previous(qsizetype position) const
{
    if (position <= 0) {
        return 0;
    }
    if (needsCharacters(position) || needsCharacters(position - 1)) {
        return acrossWindows(position, CharacterReach, [](const Window& window, qsizetype index) {
            return CharacterBreaks::previous(window.characters, index);
        });
    }
    // With CR at 4 and LF at 5, position 6 goes back to 4.
    return position - (isPair(position - 1) ? 2 : 1);
}

template <typename Bytes>
bool TextMoves<Bytes>::isWordByte(qsizetype position) const
{
    if (m_shape == TextShape::OneLine) {
        return !isBlank(position);
    }
    const QChar c = ByteCodec::toChar(m_text.at(position), ByteCodec::Breaks::Kept);
    return c.isLetterOrNumber() || c == u'_';
}

template <typename Bytes>
bool TextMoves<Bytes>::isBlank(qsizetype position) const
{
    const unsigned char byte = m_text.at(position);
    if (m_shape == TextShape::OneLine) {
        return ByteCodec::toChar(byte, ByteCodec::Breaks::Symbols).isSpace();
    }
    // Line breaks are not blanks here, so skipping blanks does not carry a move by word onto
    // another line.
    return byte == ' ' || byte == '\t';
}

template <typename Bytes>
qsizetype TextMoves<Bytes>::nextWord(qsizetype position) const
{
    const qsizetype size = m_text.size();
    if (m_view == TextView::Utf8) {
        position = wordBoundaryAfter(position);
    } else if (position < size && isWordByte(position)) {
        while (position < size && isWordByte(position)) {
            ++position;
        }
    } else {
        position = next(position);
    }
    // In "ab, cd" the code page view goes from 0 to 2, then over the comma and the blank to 4.
    while (position < size && isBlank(position)) {
        ++position;
    }
    return position;
}

template <typename Bytes>
qsizetype TextMoves<Bytes>::previousWord(qsizetype position) const
{
    while (position > 0 && isBlank(position - 1)) {
        --position;
    }
    if (m_view == TextView::Utf8) {
        return wordBoundaryBefore(position);
    }
    if (position > 0 && isWordByte(position - 1)) {
        while (position > 0 && isWordByte(position - 1)) {
            --position;
        }
        return position;
    }
    return previous(position);
}

template <typename Bytes>
std::pair<qsizetype, qsizetype> TextMoves<Bytes>::wordAt(qsizetype position) const
{
    if (m_view == TextView::Utf8 && position < m_text.size()) {
        // Both ends have to come from the same window, so this loop widens it itself, by the rule
        // of acrossWindows().
        for (qsizetype reach = WordReach;; reach *= 4) {
            const Window window = windowAround(position, reach, reach);
            QTextBoundaryFinder finder(QTextBoundaryFinder::Word, window.characters);
            finder.setPosition(window.indexAt(position));
            const qsizetype start = finder.isAtBoundary() ? finder.position() : finder.toPreviousBoundary();
            // The finder stands at start now, and its reasons there tell whether a word begins or
            // only a blank or a mark; this has to be read before toNextBoundary() moves it.
            const bool word = finder.boundaryReasons() & QTextBoundaryFinder::StartOfItem;
            const qsizetype end = finder.toNextBoundary();
            if (!word || start < 0 || end <= start) {
                return {position, next(position)};
            }
            const bool cut = window.isCutAt(start, m_text.size()) || window.isCutAt(end, m_text.size());
            if (!cut || reach >= MostReach) {
                return {window.positionOf(start), window.positionOf(end)};
            }
        }
    }
    if (position >= m_text.size() || !isWordByte(position)) {
        return {position, next(position)};
    }
    qsizetype start = position;
    qsizetype end = position;
    while (start > 0 && isWordByte(start - 1)) {
        --start;
    }
    while (end < m_text.size() && isWordByte(end)) {
        ++end;
    }
    return {start, end};
}

template <typename Bytes>
std::pair<qsizetype, qsizetype> TextMoves<Bytes>::lineAt(qsizetype position) const
{
    if (m_shape == TextShape::OneLine) {
        return {0, m_text.size()};
    }
    qsizetype start = std::clamp<qsizetype>(position, 0, m_text.size());
    while (start > 0 && !isLineBreakByte(m_text.at(start - 1))) {
        --start;
    }
    qsizetype end = std::clamp<qsizetype>(position, 0, m_text.size());
    while (end < m_text.size() && !isLineBreakByte(m_text.at(end))) {
        ++end;
    }
    // next() takes the break in with the line, CR LF as one: in ab CR LF cd, position 1 gives 0 to
    // 4. On a last line without a break it adds nothing.
    return {start, next(end)};
}

// The templates are defined in this file alone, so each kind of text that is moved through needs
// its line here, or linking fails.
template class TextMoves<PieceTable>;
template class TextMoves<ByteBuffer>;
