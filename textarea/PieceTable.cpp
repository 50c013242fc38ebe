#include "textarea/PieceTable.h"

#include <algorithm>
#include <cstring>

namespace {

// Typed bytes go into blocks of this size; a longer insert is shared where it is.
constexpr qsizetype BlockSize = 64 * 1024;
// How far back a search for a line break reads at a time.
constexpr qsizetype BreakSearchStretch = 16 * 1024;

} // namespace

void PieceTable::assign(const TextPieces& text)
{
    m_given = text;
    m_added.clear();
    m_shared.clear();
    m_pieces.clear();
    qsizetype start = 0;
    for (const TextPieces::Span& span : text.spans()) {
        m_pieces.push_back({span.data, span.size, start});
        start += span.size;
    }
    m_hit = {};
    m_size = text.size();
}

std::vector<PieceTable::Piece>::const_iterator PieceTable::pieceAt(qsizetype index) const
{
    const auto byStart = [](qsizetype i, const Piece& piece) { return i < piece.start; };
    return std::upper_bound(m_pieces.begin(), m_pieces.end(), index, byStart) - 1;
}

qsizetype PieceTable::lastBreakByteIn(qsizetype from, qsizetype to) const
{
    from = std::max<qsizetype>(from, 0);
    if (to <= from) {
        return -1;
    }
    for (auto piece = pieceAt(to - 1);; --piece) {
        const qsizetype start = std::max(from, piece->start);
        // A stretch at a time, so that a text with one kind of break (LF lines, as
        // nearly every system writes them) is not read back to its start for the other.
        for (qsizetype end = to; end > start;) {
            const qsizetype begin = std::max(start, end - BreakSearchStretch);
            const char* bytes = piece->data + (begin - piece->start);
            const auto length = static_cast<size_t>(end - begin);
            const auto* cr = static_cast<const char*>(memrchr(bytes, '\r', length));
            const auto* lf = static_cast<const char*>(memrchr(bytes, '\n', length));
            if (cr || lf) {
                return begin + std::max(cr ? cr - bytes : -1, lf ? lf - bytes : -1);
            }
            end = begin;
        }
        if (start == from) {
            return -1;
        }
        to = start;
    }
}

std::vector<TextPieces::Span> PieceTable::spansOf(qsizetype position, qsizetype count) const
{
    std::vector<TextPieces::Span> spans;
    if (count <= 0) {
        return spans;
    }
    for (auto piece = pieceAt(position); count > 0; ++piece) {
        const qsizetype offset = position - piece->start;
        const qsizetype length = std::min(piece->size - offset, count);
        spans.push_back({piece->data + offset, length});
        position += length;
        count -= length;
    }
    return spans;
}

Text PieceTable::mid(qsizetype position, qsizetype count) const
{
    // Pieces kept alive by nothing but the table, put together at once.
    return TextPieces(spansOf(position, count), {}).toText();
}

Text PieceTable::toText() const
{
    if (m_pieces.empty()) {
        return {};
    }
    if (!m_given.isEmpty() && m_given.isText() && m_pieces.size() == 1
        && m_pieces.front().data == m_given.spans().front().data && m_size == m_given.size()) {
        return m_given.toText();
    }
    return mid(0, m_size);
}

TextPieces PieceTable::pieces(qsizetype position, qsizetype count) const
{
    // A short range is copied, so that an undo step that keeps it keeps none of
    // the table's memory alive.
    if (count <= BlockSize) {
        return mid(position, count);
    }
    std::vector<TextPieces::Owner> owners{m_given.owner()};
    for (const Block& block : m_added) {
        owners.push_back(block.bytes);
    }
    owners.insert(owners.end(), m_shared.begin(), m_shared.end());
    return {spansOf(position, count), std::move(owners)};
}

bool PieceTable::isShared(const TextPieces& inserted)
{
    return inserted.size() > BlockSize;
}

void PieceTable::reserve(const TextPieces& inserted)
{
    if (isShared(inserted)) {
        m_shared.reserve(m_shared.size() + 1);
    } else if (!inserted.isEmpty()
               && (m_added.empty() || m_added.back().capacity - m_added.back().used < inserted.size())) {
        Block block{std::make_shared_for_overwrite<char[]>(BlockSize), BlockSize, 0};
        m_added.push_back(std::move(block));
    }
    // An edit in the middle of a piece turns it into three, and shared bytes come in as many pieces as they are.
    m_pieces.reserve(m_pieces.size() + 2 + (isShared(inserted) ? inserted.spans().size() : 1));
}

const char* PieceTable::add(QByteArrayView bytes)
{
    Block& block = m_added.back();
    char* to = block.bytes.get() + block.used;
    std::memcpy(to, bytes.data(), bytes.size());
    block.used += bytes.size();
    return to;
}

void PieceTable::replace(qsizetype position, qsizetype removed, const TextPieces& inserted)
{
    reserve(inserted);
    std::vector<Piece> added;
    added.reserve(inserted.spans().size());
    if (isShared(inserted)) {
        for (const TextPieces::Span& span : inserted.spans()) {
            added.push_back({span.data, span.size});
        }
        m_shared.push_back(inserted.owner());
    } else if (!inserted.isEmpty()) {
        // One after another in the last block, as one piece.
        const char* start = nullptr;
        for (const TextPieces::Span& span : inserted.spans()) {
            const char* bytes = add({span.data, span.size});
            start = start ? start : bytes;
        }
        added.push_back({start, inserted.size()});
    }
    splice(position, position + removed, std::move(added), inserted.size());
}

void PieceTable::splice(qsizetype position, qsizetype end, std::vector<Piece> added, qsizetype inserted)
{
    // The pieces from first up to last are replaced by what is left of them around the new bytes.
    auto first = position == m_size ? m_pieces.end() : m_pieces.begin() + (pieceAt(position) - m_pieces.begin());
    auto last = end == m_size ? m_pieces.end() : m_pieces.begin() + (pieceAt(end) - m_pieces.begin());
    std::vector<Piece> parts;
    parts.reserve(added.size() + 3);
    if (first != m_pieces.end() && first->start < position) {
        parts.push_back({first->data, position - first->start});
    }
    if (!added.empty()) {
        const char* bytes = added.front().data;
        // Typing on where the last typed bytes end grows their piece.
        if (parts.empty() && first != m_pieces.begin() && std::prev(first)->data + std::prev(first)->size == bytes) {
            parts.push_back(*--first);
        }
        if (!parts.empty() && parts.back().data + parts.back().size == bytes) {
            parts.back().size += added.front().size;
            parts.insert(parts.end(), added.begin() + 1, added.end());
        } else {
            parts.insert(parts.end(), added.begin(), added.end());
        }
    }
    if (last != m_pieces.end() && last->start < end) {
        const qsizetype offset = end - last->start;
        parts.push_back({last->data + offset, last->size - offset});
        ++last;
    }
    const qsizetype index = first - m_pieces.begin();
    m_pieces.erase(first, last);
    m_pieces.insert(m_pieces.begin() + index, parts.begin(), parts.end());
    renumberFrom(m_pieces.begin() + index);
    m_hit = {};
    m_size += inserted - (end - position);
}

void PieceTable::renumberFrom(std::vector<Piece>::iterator piece)
{
    qsizetype start = piece == m_pieces.begin() ? 0 : std::prev(piece)->start + std::prev(piece)->size;
    for (; piece != m_pieces.end(); ++piece) {
        piece->start = start;
        start += piece->size;
    }
}
