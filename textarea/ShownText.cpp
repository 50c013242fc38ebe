/*
 * Translates between byte positions in the text and the character offsets that other programs
 * count in. In the UTF-8 view, conversions from the text's start go through the index, while steps
 * from a known position count units from the bytes nearby; in the code-page view both are plain
 * arithmetic. The window of text around a caret is built from those steps.
 */
#include "textarea/ShownText.h"

#include "core/ByteCodec.h"
#include "core/Utf8.h"
#include "textarea/LineBreak.h"

#include <algorithm>

qsizetype ShownText::offsetOf(qsizetype position) const
{
    return m_view == TextView::Utf8 ? m_index.offsetOf(position) : position;
}

qsizetype ShownText::positionOf(qsizetype offset) const
{
    // Offsets come from other programs, so one outside the text is brought to its nearest end.
    return m_view == TextView::Utf8 ? m_index.positionOf(offset) : std::clamp<qsizetype>(offset, 0, m_text.size());
}

qsizetype ShownText::moved(qsizetype position, qsizetype units) const
{
    if (m_view != TextView::Utf8) {
        return std::clamp<qsizetype>(position + units, 0, m_text.size());
    }
    qsizetype passed = 0;
    if (units < 0) {
        // Only the byte that starts a character counts units, so this stops at one.
        while (position > 0 && passed < -units) {
            --position;
            passed += Utf8::unitsOf(m_text.at(position));
        }
        return position;
    }
    for (; position < m_text.size(); ++position) {
        const int character = Utf8::unitsOf(m_text.at(position));
        // A character is passed whole or not at all: from the start of "éa" one unit passes both
        // bytes of é and stops at a, while a character of two units is not entered for one.
        if (character > 0 && passed + character > units) {
            break;
        }
        passed += character;
    }
    return position;
}

qsizetype ShownText::unitsBetween(qsizetype start, qsizetype end) const
{
    if (m_view != TextView::Utf8) {
        return end - start;
    }
    qsizetype units = 0;
    for (qsizetype position = start; position < end; ++position) {
        units += Utf8::unitsOf(m_text.at(position));
    }
    return units;
}

qsizetype ShownText::endWithin(qsizetype position, qsizetype end, qsizetype most) const
{
    return std::min(end, moved(position, most));
}

QString ShownText::characters(qsizetype start, qsizetype end) const
{
    const Text bytes = m_text.mid(start, end - start);
    return m_view == TextView::Utf8 ? ByteCodec::decodeUtf8(bytes, ByteCodec::Breaks::Kept)
                                    : ByteCodec::decode(bytes, ByteCodec::Breaks::Kept);
}

ShownText::Surrounding ShownText::around(qsizetype cursor, qsizetype anchor) const
{
    // In "ab", LF, "cd" with the cursor at 4, the break at 2 moves start to 3, and the text is
    // "cd" with the cursor at 1; an anchor at 0 is held at 0.
    qsizetype start = moved(cursor, -SurroundingReach);
    const qsizetype lastBreak = m_text.lastBreakByteIn(start, cursor);
    if (lastBreak >= 0) {
        start = lastBreak + 1;
    }
    const qsizetype limit = moved(cursor, SurroundingReach);
    qsizetype end = cursor;
    while (end < limit && !isLineBreakByte(m_text.at(end))) {
        ++end;
    }
    Surrounding surrounding{characters(start, end), static_cast<int>(unitsBetween(start, cursor)), 0};
    surrounding.anchor = static_cast<int>(anchor <= start     ? 0
                                              : anchor >= end ? surrounding.text.size()
                                                              : unitsBetween(start, anchor));
    return surrounding;
}

QString ShownText::selection(qsizetype cursor, qsizetype anchor) const
{
    // Counted from the lower end, whichever of the two the cursor is.
    const auto [start, end] = std::minmax(cursor, anchor);
    return characters(start, endWithin(start, end, SurroundingReach));
}
