#include "textarea/ByteBuffer.h"

void ByteBuffer::reserve(const TextPieces& inserted)
{
    const qsizetype needed = m_bytes.size() + inserted.size();
    // Bytes shared with a caller are copied here too, so that the replace changes them in place.
    if (needed > m_bytes.capacity() || !m_bytes.isDetached()) {
        m_bytes.reserve(needed + needed / 2);
    }
}

void ByteBuffer::replace(qsizetype position, qsizetype removed, const TextPieces& inserted)
{
    m_bytes.replace(position, removed, inserted.toText());
}
