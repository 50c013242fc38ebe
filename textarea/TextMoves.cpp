#include "textarea/TextMoves.h"

#include "core/ByteCodec.h"
#include "textarea/LineBreak.h"

#include <algorithm>

TextMoves::TextMoves(const PieceTable& text)
    : m_text(text)
{ }

qsizetype TextMoves::valid(qsizetype position) const
{
    position = std::clamp<qsizetype>(position, 0, m_text.size());
    return m_text.isLineBreakPair(position) ? position + 1 : position;
}

qsizetype TextMoves::next(qsizetype position) const
{
    if (position >= m_text.size()) {
        return position;
    }
    return position + (m_text.isLineBreakPair(position + 1) ? 2 : 1);
}

qsizetype TextMoves::previous(qsizetype position) const
{
    if (position <= 0) {
        return 0;
    }
    return position - (m_text.isLineBreakPair(position - 1) ? 2 : 1);
}

bool TextMoves::isWordByte(qsizetype position) const
{
    const QChar c = ByteCodec::toChar(m_text.at(position), ByteCodec::Breaks::Kept);
    return c.isLetterOrNumber() || c == u'_';
}

bool TextMoves::isBlank(qsizetype position) const
{
    return m_text.at(position) == ' ' || m_text.at(position) == '\t';
}

qsizetype TextMoves::nextWord(qsizetype position) const
{
    const qsizetype size = m_text.size();
    if (position < size && isWordByte(position)) {
        while (position < size && isWordByte(position)) {
            ++position;
        }
    } else {
        position = next(position);
    }
    while (position < size && isBlank(position)) {
        ++position;
    }
    return position;
}

qsizetype TextMoves::previousWord(qsizetype position) const
{
    while (position > 0 && isBlank(position - 1)) {
        --position;
    }
    if (position > 0 && isWordByte(position - 1)) {
        while (position > 0 && isWordByte(position - 1)) {
            --position;
        }
        return position;
    }
    return previous(position);
}

std::pair<qsizetype, qsizetype> TextMoves::wordAt(qsizetype position) const
{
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

std::pair<qsizetype, qsizetype> TextMoves::lineAt(qsizetype position) const
{
    qsizetype start = std::clamp<qsizetype>(position, 0, m_text.size());
    while (start > 0 && !isLineBreakByte(m_text.at(start - 1))) {
        --start;
    }
    qsizetype end = std::clamp<qsizetype>(position, 0, m_text.size());
    while (end < m_text.size() && !isLineBreakByte(m_text.at(end))) {
        ++end;
    }
    return {start, next(end)};
}
