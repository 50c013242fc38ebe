#include "textarea/CharacterIndex.h"

#include "core/Utf8.h"

#include <algorithm>
#include <bit>

namespace {

constexpr qsizetype lowBit(qsizetype node)
{
    return node & -node;
}

// Utf8::unitsOf() summed without a branch and in 32 bits a megabyte at a time,
// which the compiler counts many bytes at a time: 256 MB in some 30 ms here,
// where a branch for each byte of mixed scripts takes many times as long.
qsizetype unitsIn(QByteArrayView bytes)
{
    constexpr qsizetype Chunk = qsizetype(1) << 20;
    qsizetype units = 0;
    for (qsizetype from = 0; from < bytes.size(); from += Chunk) {
        quint32 chunk = 0;
        for (const char c : bytes.sliced(from, std::min(bytes.size() - from, Chunk))) {
            const auto byte = static_cast<unsigned char>(c);
            chunk += quint32(!Utf8::isContinuation(byte)) + quint32(byte >= 0xF0);
        }
        units += chunk;
    }
    return units;
}

// An edit that puts in more than this is not counted at once: its blocks and
// those after it are counted again when a query reaches them.
constexpr qsizetype CountedAtOnce = 8 * CharacterIndex::BlockSize;

} // namespace

void CharacterIndex::reset()
{
    m_blocks.clear();
    m_tree.assign(1, Count{});
    m_counted = 0;
    m_first = -1;
}

qsizetype CharacterIndex::unitsBetween(qsizetype from, qsizetype to) const
{
    qsizetype units = 0;
    while (from < to) {
        const QByteArrayView run = m_text.runFrom(from);
        const qsizetype size = std::min(run.size(), to - from);
        units += unitsIn(run.first(size));
        from += size;
    }
    return units;
}

CharacterIndex::Count CharacterIndex::sumBefore(qsizetype block) const
{
    Count sum;
    for (qsizetype node = block; node > 0; node -= lowBit(node)) {
        sum += m_tree[node];
    }
    return sum;
}

template <typename Member>
std::pair<qsizetype, CharacterIndex::Count> CharacterIndex::blockAt(Member member, qsizetype value) const
{
    // Down the tree: the widest steps whose sums stay within the value.
    const qsizetype blocks = static_cast<qsizetype>(m_blocks.size());
    qsizetype block = 0;
    Count sum;
    for (qsizetype step = std::bit_floor(static_cast<size_t>(blocks)); step > 0; step /= 2) {
        if (block + step <= blocks && sum.*member + m_tree[block + step].*member <= value) {
            block += step;
            sum += m_tree[block];
        }
    }
    return {block, sum};
}

void CharacterIndex::add(qsizetype block, const Count& delta)
{
    const qsizetype nodes = static_cast<qsizetype>(m_blocks.size());
    for (qsizetype node = block + 1; node <= nodes; node += lowBit(node)) {
        m_tree[node] += delta;
    }
}

void CharacterIndex::append(Count block) const
{
    m_blocks.push_back(block);
    const qsizetype node = static_cast<qsizetype>(m_blocks.size());
    // The node sums its own block and the nodes that cover the blocks before it down to its low bit.
    for (qsizetype below = node - 1; below > node - lowBit(node); below -= lowBit(below)) {
        block += m_tree[below];
    }
    m_tree.push_back(block);
    m_counted += m_blocks.back().bytes;
}

void CharacterIndex::rebuildTree() const
{
    const qsizetype nodes = static_cast<qsizetype>(m_blocks.size());
    m_tree.assign(nodes + 1, Count{});
    for (qsizetype node = 1; node <= nodes; ++node) {
        m_tree[node] += m_blocks[node - 1];
        if (const qsizetype parent = node + lowBit(node); parent <= nodes) {
            m_tree[parent] += m_tree[node];
        }
    }
}

void CharacterIndex::countUpTo(qsizetype position, qsizetype offset) const
{
    while (m_counted < m_text.size() && (m_counted < position || sumBefore(m_blocks.size()).units <= offset)) {
        const qsizetype end = std::min(m_text.size(), m_counted + BlockSize);
        append({end - m_counted, unitsBetween(m_counted, end)});
    }
}

qsizetype CharacterIndex::offsetOf(qsizetype position) const
{
    position = std::clamp<qsizetype>(position, 0, m_text.size());
    countUpTo(position, -1);
    const auto [block, before] = blockAt(&Count::bytes, position);
    return before.units + unitsBetween(before.bytes, position);
}

qsizetype CharacterIndex::positionOf(qsizetype offset) const
{
    offset = std::max<qsizetype>(offset, 0);
    countUpTo(0, offset);
    auto [block, before] = blockAt(&Count::units, offset);
    if (block == static_cast<qsizetype>(m_blocks.size())) {
        return m_text.size();
    }
    // Within the block, on to the byte whose character takes the units past the offset.
    qsizetype position = before.bytes;
    qsizetype units = before.units;
    while (position < m_text.size()) {
        for (const char byte : m_text.runFrom(position)) {
            units += Utf8::unitsOf(static_cast<unsigned char>(byte));
            if (units > offset) {
                return position;
            }
            ++position;
        }
    }
    return position;
}

std::vector<CharacterIndex::Count> CharacterIndex::countsOf(qsizetype start, qsizetype end) const
{
    if (end - start <= 2 * BlockSize) {
        return {{end - start, unitsBetween(start, end)}};
    }
    std::vector<Count> counts;
    for (qsizetype from = start; from < end; from += BlockSize) {
        const qsizetype to = std::min(end, from + BlockSize);
        counts.push_back({to - from, unitsBetween(from, to)});
    }
    return counts;
}

void CharacterIndex::aboutToReplace(qsizetype position, qsizetype removed)
{
    m_first = -1;
    if (position >= m_counted) {
        return;
    }
    const qsizetype end = position + removed;
    const auto [first, before] = blockAt(&Count::bytes, position);
    m_first = first;
    m_start = before.bytes;
    if (end > m_counted) {
        m_last = static_cast<qsizetype>(m_blocks.size());
        return;
    }
    m_last = removed > 0 ? blockAt(&Count::bytes, end - 1).first : first;
    m_end = sumBefore(m_last + 1).bytes;
}

void CharacterIndex::replaced(qsizetype position, qsizetype removed, qsizetype inserted)
{
    Q_UNUSED(position);
    if (m_first < 0) {
        return;
    }
    const qsizetype first = std::exchange(m_first, -1);
    if (m_last == static_cast<qsizetype>(m_blocks.size()) || inserted > CountedAtOnce) {
        // A prefix of the tree sums the blocks it keeps.
        m_blocks.resize(first);
        m_tree.resize(first + 1);
        m_counted = m_start;
        return;
    }
    const std::vector<Count> counts = countsOf(m_start, m_end - removed + inserted);
    const auto old = static_cast<size_t>(m_last - first + 1);
    if (counts.size() == old) {
        for (size_t i = 0; i < old; ++i) {
            Count delta = counts[i];
            delta -= m_blocks[first + i];
            m_blocks[first + i] = counts[i];
            add(first + i, delta);
        }
    } else {
        m_blocks.erase(m_blocks.begin() + first, m_blocks.begin() + m_last + 1);
        m_blocks.insert(m_blocks.begin() + first, counts.begin(), counts.end());
        rebuildTree();
    }
    m_counted += inserted - removed;
}
