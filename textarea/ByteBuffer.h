#pragma once

#include "core/Text.h"
#include "core/TextPieces.h"

// The bytes of a short text in one piece, such as a key: handed out whole
// without a copy, and grown by half again, so that typing at the end of a long
// one stays quick. The editing core's other store beside PieceTable.
class ByteBuffer
{
public:
    qsizetype size() const { return m_bytes.size(); }
    unsigned char at(qsizetype index) const { return static_cast<unsigned char>(m_bytes.at(index)); }

    void assign(const TextPieces& text) { m_bytes = text.toText(); }
    Text mid(qsizetype position, qsizetype count) const { return m_bytes.mid(position, count); }
    Text toText() const { return m_bytes; }
    TextPieces pieces() const { return m_bytes; }
    TextPieces pieces(qsizetype position, qsizetype count) const { return mid(position, count); }
    // Makes room for the next replace, so that it needs no memory.
    void reserve(const TextPieces& inserted);
    void replace(qsizetype position, qsizetype removed, const TextPieces& inserted);

private:
    Text m_bytes;
};
