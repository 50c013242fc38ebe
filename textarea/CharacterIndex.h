#pragma once

#include "textarea/PieceTable.h"

#include <vector>

// Where a position in a UTF-8 text falls in its characters as QString counts
// them, in UTF-16 units, and back, quickly however long the text. The text is
// counted in blocks, the first time a query reaches them, and the counts are
// summed in a tree; an edit recounts only the blocks it touches. Any bytes can
// be counted: a byte that continues a sequence counts no unit, and one that
// starts a character beyond the Basic Multilingual Plane counts two.
class CharacterIndex
{
public:
    explicit CharacterIndex(const PieceTable& text)
        : m_text(text)
    { }
    CharacterIndex(const CharacterIndex&) = delete;
    CharacterIndex& operator=(const CharacterIndex&) = delete;

    // Forgets the counts of a text replaced as a whole; they are made again as queries need them.
    void reset();
    // Before and after the bytes from position are replaced: removed old ones by inserted new ones.
    void aboutToReplace(qsizetype position, qsizetype removed);
    void replaced(qsizetype position, qsizetype removed, qsizetype inserted);

    // The units of the bytes before position.
    qsizetype offsetOf(qsizetype position) const;
    // Where the character in which the unit at offset lies starts; the text's end from its last offset on.
    qsizetype positionOf(qsizetype offset) const;
    qsizetype units() const { return offsetOf(m_text.size()); }

    // The bytes that a block holds when first counted.
    static constexpr qsizetype BlockSize = qsizetype(1) << 14;

private:
    struct Count
    {
        qsizetype bytes = 0;
        qsizetype units = 0;
        Count& operator+=(const Count& other)
        {
            bytes += other.bytes;
            units += other.units;
            return *this;
        }
        Count& operator-=(const Count& other)
        {
            bytes -= other.bytes;
            units -= other.units;
            return *this;
        }
    };

    qsizetype unitsBetween(qsizetype from, qsizetype to) const;
    // Counts blocks on until the counted bytes reach position, or their units pass offset.
    void countUpTo(qsizetype position, qsizetype offset) const;
    void append(Count block) const;
    // The sums of the blocks before the index.
    Count sumBefore(qsizetype block) const;
    // The last block whose start's bytes (or units) are at most the value, and the sums before it.
    template <typename Member>
    std::pair<qsizetype, Count> blockAt(Member member, qsizetype value) const;
    void add(qsizetype block, const Count& delta);
    void rebuildTree() const;
    // The new bytes from start to end counted as one block or, where longer, as blocks of the block size.
    std::vector<Count> countsOf(qsizetype start, qsizetype end) const;

    const PieceTable& m_text;
    // The blocks counted so far, from the text's start, and the tree of their sums
    // (Fenwick's: node i sums the blocks i - lowbit(i) to i - 1).
    mutable std::vector<Count> m_blocks;
    mutable std::vector<Count> m_tree{Count{}};
    // The bytes that the blocks hold; the rest of the text is not counted yet.
    mutable qsizetype m_counted = 0;
    // What aboutToReplace found: the blocks that the edit touches, and where the first starts and the last ends.
    qsizetype m_first = -1;
    qsizetype m_last = -1;
    qsizetype m_start = 0;
    qsizetype m_end = 0;
};
