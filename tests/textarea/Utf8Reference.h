#pragma once

#include "core/Text.h"

#include <QList>
#include <QString>
#include <QTextBoundaryFinder>
#include <algorithm>

// Characters and words of valid UTF-8 bytes in byte positions, over the whole
// text: what the UTF-8 view is checked against. Words are those of Qt's own
// boundary finder.
namespace Utf8Reference {

// The characters, with the byte offset of each UTF-16 unit and, last, of the end.
struct Decoded
{
    QString characters;
    QList<qsizetype> offsets;
};

inline Decoded decode(const Text& bytes)
{
    Decoded decoded{QString::fromUtf8(bytes), {}};
    const QString& characters = decoded.characters;
    qsizetype offset = 0;
    for (qsizetype unit = 0; unit < characters.size();) {
        const bool pair = characters.at(unit).isHighSurrogate() && unit + 1 < characters.size();
        const char32_t character = pair ? QChar::surrogateToUcs4(characters.at(unit), characters.at(unit + 1))
                                        : characters.at(unit).unicode();
        for (int i = 0; i < (pair ? 2 : 1); ++i) {
            decoded.offsets.append(offset);
        }
        offset += character < 0x80 ? 1 : character < 0x800 ? 2 : character < 0x10000 ? 3 : 4;
        unit += pair ? 2 : 1;
    }
    decoded.offsets.append(offset);
    return decoded;
}

// The byte positions of every boundary of the type, from 0 to the end.
inline QList<qsizetype> boundaries(const Text& bytes, QTextBoundaryFinder::BoundaryType type)
{
    const Decoded decoded = decode(bytes);
    QTextBoundaryFinder finder(type, decoded.characters);
    QList<qsizetype> positions{0};
    while (finder.toNextBoundary() > 0) {
        positions.append(decoded.offsets[finder.position()]);
    }
    if (positions.last() != bytes.size()) {
        positions.append(bytes.size());
    }
    return positions;
}

// Unicode's grapheme cluster break property, as far as the characters of the
// tests need it: marks and the emoji modifiers extend, Mc marks are spacing.
enum class Break {
    Other,
    CR,
    LF,
    Control,
    Extend,
    ZWJ,
    RegionalIndicator,
    SpacingMark,
    L,
    V,
    T,
    LV,
    LVT,
    Pictographic
};

inline Break breakOf(char32_t c)
{
    if (c == '\r' || c == '\n') {
        return c == '\r' ? Break::CR : Break::LF;
    }
    if (c == 0x200D) {
        return Break::ZWJ;
    }
    if (c >= 0x1F1E6 && c <= 0x1F1FF) {
        return Break::RegionalIndicator;
    }
    if ((c >= 0x1F3FB && c <= 0x1F3FF) || c == 0x200C) {
        return Break::Extend;
    }
    if ((c >= 0x1100 && c <= 0x115F) || (c >= 0xA960 && c <= 0xA97C)) {
        return Break::L;
    }
    if ((c >= 0x1160 && c <= 0x11A7) || (c >= 0xD7B0 && c <= 0xD7C6)) {
        return Break::V;
    }
    if ((c >= 0x11A8 && c <= 0x11FF) || (c >= 0xD7CB && c <= 0xD7FB)) {
        return Break::T;
    }
    if (c >= 0xAC00 && c <= 0xD7A3) {
        return (c - 0xAC00) % 28 == 0 ? Break::LV : Break::LVT;
    }
    if ((c >= 0x1F000 && c <= 0x1FAFF) || (c >= 0x2600 && c <= 0x27BF)) {
        return Break::Pictographic;
    }
    switch (QChar::category(c)) {
    case QChar::Mark_NonSpacing:
    case QChar::Mark_Enclosing:
        return Break::Extend;
    case QChar::Mark_SpacingCombining:
        return Break::SpacingMark;
    case QChar::Other_Control:
    case QChar::Other_Format:
    case QChar::Separator_Line:
    case QChar::Separator_Paragraph:
        return Break::Control;
    default:
        return Break::Other;
    }
}

// The byte positions where grapheme clusters start, and the end, by Unicode's
// rules (UAX #29). Written out rather than asked of QTextBoundaryFinder: Qt 6.4's
// finder, tailored for Indic scripts, puts a boundary at every UTF-16 unit of
// what follows a run of Devanagari (inside a surrogate pair, inside CR LF), and
// it parts a flag that follows an emoji.
inline QList<qsizetype> clusters(const Text& bytes)
{
    const Decoded decoded = decode(bytes);
    const QList<uint> characters = decoded.characters.toUcs4();
    QList<qsizetype> positions{0};
    qsizetype unit = 0;
    Break previous = Break::Control;
    int indicators = 0;
    bool pictographicZwj = false;
    bool inPictographic = false;
    for (qsizetype i = 0; i < characters.size(); ++i) {
        const Break current = breakOf(characters[i]);
        using enum Break;
        bool joins = false;
        if (i == 0) {
            joins = false;
        } else if (previous == CR && current == LF) {
            joins = true;
        } else if (previous == CR || previous == LF || previous == Control || current == CR || current == LF
                   || current == Control) {
            joins = false;
        } else if ((previous == L && (current == L || current == V || current == LV || current == LVT))
                   || ((previous == LV || previous == V) && (current == V || current == T))
                   || ((previous == LVT || previous == T) && current == T)) {
            joins = true;
        } else if (current == Extend || current == ZWJ || current == SpacingMark) {
            joins = true;
        } else if (previous == ZWJ && current == Pictographic && pictographicZwj) {
            joins = true;
        } else if (previous == RegionalIndicator && current == RegionalIndicator) {
            joins = indicators % 2 == 1;
        }
        if (!joins && i > 0) {
            positions.append(decoded.offsets[unit]);
        }
        // An emoji with its marks and a ZWJ after it joins the emoji that follows.
        pictographicZwj = current == ZWJ && inPictographic;
        inPictographic = current == Pictographic || (inPictographic && current == Extend);
        indicators = current == RegionalIndicator ? indicators + 1 : 0;
        previous = current;
        unit += characters[i] > 0xFFFF ? 2 : 1;
    }
    if (positions.last() != bytes.size()) {
        positions.append(bytes.size());
    }
    return positions;
}

// The boundary before or after position in a sorted list of them, or the ends.
inline qsizetype before(const QList<qsizetype>& positions, qsizetype position)
{
    const auto at = std::lower_bound(positions.begin(), positions.end(), position);
    return at == positions.begin() ? 0 : *(at - 1);
}

inline qsizetype after(const QList<qsizetype>& positions, qsizetype position)
{
    const auto at = std::upper_bound(positions.begin(), positions.end(), position);
    return at == positions.end() ? positions.last() : *at;
}

// The text between two word boundaries; a word where Qt starts an item there (letters and digits).
struct Segment
{
    qsizetype start;
    qsizetype end;
    bool word;
};

inline QList<Segment> wordSegments(const Text& bytes)
{
    const Decoded decoded = decode(bytes);
    QTextBoundaryFinder finder(QTextBoundaryFinder::Word, decoded.characters);
    QList<Segment> segments;
    qsizetype start = 0;
    bool word = finder.boundaryReasons() & QTextBoundaryFinder::StartOfItem;
    while (finder.toNextBoundary() > 0) {
        segments.append({decoded.offsets[start], decoded.offsets[finder.position()], word});
        start = finder.position();
        word = finder.boundaryReasons() & QTextBoundaryFinder::StartOfItem;
    }
    return segments;
}

inline bool isBlank(char byte)
{
    return byte == ' ' || byte == '\t';
}

// A move by word: to the next word boundary and over the blanks after it; back
// over blanks and to the word boundary before.
inline qsizetype nextWord(const Text& bytes, qsizetype position)
{
    qsizetype next = after(boundaries(bytes, QTextBoundaryFinder::Word), position);
    while (next < bytes.size() && isBlank(bytes[next])) {
        ++next;
    }
    return next;
}

inline qsizetype previousWord(const Text& bytes, qsizetype position)
{
    while (position > 0 && isBlank(bytes[position - 1])) {
        --position;
    }
    return before(boundaries(bytes, QTextBoundaryFinder::Word), position);
}

} // namespace Utf8Reference
