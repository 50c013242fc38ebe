#include "textarea/TextMoves.h"

#include "core/ByteCodec.h"
#include "textarea/ByteBuffer.h"
#include "textarea/LineBreak.h"
#include "textarea/PieceTable.h"

#include <algorithm>

template <typename Bytes>
TextMoves<Bytes>::TextMoves(const Bytes& text, TextShape shape)
    : m_text(text)
    , m_shape(shape)
{ }

template <typename Bytes>
bool TextMoves<Bytes>::isPair(qsizetype position) const
{
    return m_shape == TextShape::Lines && isLineBreakPair(m_text, position);
}

template <typename Bytes>
qsizetype TextMoves<Bytes>::valid(qsizetype position) const
{
    position = std::clamp<qsizetype>(position, 0, m_text.size());
    return isPair(position) ? position + 1 : position;
}

template <typename Bytes>
qsizetype TextMoves<Bytes>::next(qsizetype position) const
{
    if (position >= m_text.size()) {
        return position;
    }
    return position + (isPair(position + 1) ? 2 : 1);
}

template <typename Bytes>
qsizetype TextMoves<Bytes>::previous(qsizetype position) const
{
    if (position <= 0) {
        return 0;
    }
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
    return byte == ' ' || byte == '\t';
}

template <typename Bytes>
qsizetype TextMoves<Bytes>::nextWord(qsizetype position) const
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

template <typename Bytes>
qsizetype TextMoves<Bytes>::previousWord(qsizetype position) const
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

template <typename Bytes>
std::pair<qsizetype, qsizetype> TextMoves<Bytes>::wordAt(qsizetype position) const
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
    return {start, next(end)};
}

template class TextMoves<PieceTable>;
template class TextMoves<ByteBuffer>;
