#pragma once

#include "core/Text.h"
#include "core/TextPieces.h"
#include "core/Utf8.h"
#include "textarea/LineBreak.h"

#include <QByteArrayView>
#include <algorithm>
#include <memory>
#include <vector>

// The bytes of a text as pieces of the bytes it was given and of the bytes
// typed since, so that an edit anywhere copies none of the text: it splits a
// piece or two and adds one.
class PieceTable
{
public:
    PieceTable() = default;
    PieceTable(const PieceTable&) = delete;
    PieceTable& operator=(const PieceTable&) = delete;

    qsizetype size() const { return m_size; }
    unsigned char at(qsizetype index) const
    {
        // Reading on through one piece needs no search.
        if (index < m_hit.start || index >= m_hit.start + m_hit.size) {
            m_hit = *pieceAt(index);
        }
        return static_cast<unsigned char>(m_hit.data[index - m_hit.start]);
    }
    // The bytes from index on that lie in one run of memory, for reading on without a call per byte.
    QByteArrayView runFrom(qsizetype index) const
    {
        at(index);
        return {m_hit.data + (index - m_hit.start), m_hit.start + m_hit.size - index};
    }
    // The UTF-8 sequence that starts at index and ends before end, and its
    // character; put together where it lies across pieces. 0 where none does.
    int sequenceAt(qsizetype index, qsizetype end, char32_t* character) const
    {
        const qsizetype most = std::min<qsizetype>(4, std::min(end, m_size) - index);
        const QByteArrayView run = runFrom(index);
        return run.size() >= most ? Utf8::sequenceAt(run.first(most), character)
                                  : Utf8::sequenceAt(mid(index, most), character);
    }
    // Whether position stands between the CR and the LF of a pair.
    bool isLineBreakPair(qsizetype position) const { return ::isLineBreakPair(*this, position); }
    // The last CR or LF from from up to before to, or -1; a search through the bytes, not a byte at a time.
    qsizetype lastBreakByteIn(qsizetype from, qsizetype to) const;

    // Shares the bytes until the first edit, and after it those that it left alone.
    void assign(const TextPieces& text);
    Text mid(qsizetype position, qsizetype count) const;
    // Shares the bytes while they are the one piece given; otherwise a copy put together.
    Text toText() const;
    // The text as it stands, sharing its bytes rather than putting them together.
    TextPieces pieces() const { return pieces(0, m_size); }
    TextPieces pieces(qsizetype position, qsizetype count) const;
    // Makes room for inserting these bytes, so that the next replace needs no memory.
    void reserve(const TextPieces& inserted);
    // Bytes up to a block's size are copied in, so that typing on grows one
    // piece; longer ones are shared where they are.
    void replace(qsizetype position, qsizetype removed, const TextPieces& inserted);

private:
    struct Piece
    {
        const char* data = nullptr;
        qsizetype size = 0;
        // Where the piece starts in the text.
        qsizetype start = 0;
    };
    // Typed bytes are added to blocks that never move, so that pieces can point
    // into them; pieces taken of the text share the blocks they point into.
    struct Block
    {
        std::shared_ptr<char[]> bytes;
        qsizetype capacity = 0;
        qsizetype used = 0;
    };

    std::vector<Piece>::const_iterator pieceAt(qsizetype index) const;
    // Where the bytes from position on lie, as spans of the pieces.
    std::vector<TextPieces::Span> spansOf(qsizetype position, qsizetype count) const;
    static bool isShared(const TextPieces& inserted);
    const char* add(QByteArrayView bytes);
    // Puts the new pieces in place of the bytes from position to end, beside what
    // is left of the pieces there; the new pieces' sizes add up to inserted.
    void splice(qsizetype position, qsizetype end, std::vector<Piece> added, qsizetype inserted);
    void renumberFrom(std::vector<Piece>::iterator piece);

    TextPieces m_given;
    std::vector<Block> m_added;
    // What keeps the bytes of shared inserts alive.
    std::vector<TextPieces::Owner> m_shared;
    std::vector<Piece> m_pieces;
    // The piece that at() read last, where the next read most likely is.
    mutable Piece m_hit;
    qsizetype m_size = 0;
};
