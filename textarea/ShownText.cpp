#include "textarea/ShownText.h"

#include "core/ByteCodec.h"
#include "textarea/LineBreak.h"

#include <algorithm>

qsizetype ShownText::offsetOf(qsizetype position) const
{
    return m_view == TextView::Utf8 ? m_index.offsetOf(position) : position;
}

qsizetype ShownText::positionOf(qsizetype offset) const
{
    return m_view == TextView::Utf8 ? m_index.positionOf(offset) : std::clamp<qsizetype>(offset, 0, m_text.size());
}

qsizetype ShownText::endWithin(qsizetype position, qsizetype end, qsizetype most) const
{
    return std::min(end, positionOf(offsetOf(position) + most));
}

QString ShownText::characters(qsizetype start, qsizetype end) const
{
    const Text bytes = m_text.mid(start, end - start);
    return m_view == TextView::Utf8 ? ByteCodec::decodeUtf8(bytes, ByteCodec::Breaks::Kept)
                                    : ByteCodec::decode(bytes, ByteCodec::Breaks::Kept);
}

ShownText::Surrounding ShownText::around(qsizetype cursor, qsizetype anchor) const
{
    const qsizetype at = offsetOf(cursor);
    qsizetype start = positionOf(std::max<qsizetype>(0, at - SurroundingReach));
    const qsizetype lastBreak = m_text.lastBreakByteIn(start, cursor);
    if (lastBreak >= 0) {
        start = lastBreak + 1;
    }
    const qsizetype limit = positionOf(at + SurroundingReach);
    qsizetype end = cursor;
    while (end < limit && !isLineBreakByte(m_text.at(end))) {
        ++end;
    }
    const qsizetype from = offsetOf(start);
    Surrounding surrounding{characters(start, end), static_cast<int>(at - from), 0};
    surrounding.anchor = static_cast<int>(std::clamp<qsizetype>(offsetOf(anchor) - from, 0, surrounding.text.size()));
    return surrounding;
}

QString ShownText::selection(qsizetype cursor, qsizetype anchor) const
{
    const auto [start, end] = std::minmax(cursor, anchor);
    return characters(start, endWithin(start, end, SurroundingReach));
}
