/*
 * Keeps a text in one byte array with an unused gap in it, so that an edit fills or widens the gap
 * in place. Assigning only shares the given bytes. The first edit copies them into an array of the
 * buffer's own, then the gap moves to the edit point, swallows the removed bytes and takes the
 * inserted ones.
 */
#include "textarea/GapBuffer.h"

#include <algorithm>
#include <cstring>

void GapBuffer::assign(const Text& text)
{
    m_bytes = text;
    m_data = m_bytes.constData();
    m_gapStart = text.size();
    m_gapSize = 0;
}

Text GapBuffer::mid(qsizetype position, qsizetype count) const
{
    Text text(count, Qt::Uninitialized);
    // With the gap at 10 and 100 long, 5 bytes from 8 are 2 from before the gap and 3 from offset
    // 110.
    const qsizetype before = std::clamp<qsizetype>(m_gapStart - position, 0, count);
    std::memcpy(text.data(), m_data + position, before);
    std::memcpy(text.data() + before, m_data + position + before + m_gapSize, count - before);
    return text;
}

void GapBuffer::reserve(qsizetype inserted)
{
    // Shared bytes are copied even where the gap suffices: a later data() would detach them and
    // leave m_data pointing at the old array.
    if (m_gapSize < inserted || !m_bytes.isDetached()) {
        growGap(inserted);
    }
}

void GapBuffer::replace(qsizetype position, qsizetype removed, QByteArrayView inserted)
{
    reserve(inserted.size());
    moveGap(position);
    // Removed bytes are not erased, as the gap just grows over those that follow it.
    m_gapSize += removed;
    std::memcpy(m_bytes.data() + m_gapStart, inserted.data(), inserted.size());
    m_gapStart += inserted.size();
    m_gapSize -= inserted.size();
}

void GapBuffer::moveGap(qsizetype position)
{
    char* data = m_bytes.data();
    if (position < m_gapStart) {
        // The ranges overlap where the gap is shorter than the distance moved, hence memmove.
        std::memmove(data + position + m_gapSize, data + position, m_gapStart - position);
    } else if (position > m_gapStart) {
        std::memmove(data + m_gapStart, data + m_gapStart + m_gapSize, position - m_gapStart);
    }
    m_gapStart = position;
}

void GapBuffer::growGap(qsizetype needed)
{
    // A new buffer with a gap of about an eighth of the text where the old gap was.
    const qsizetype length = size();
    // For 80000 bytes and 3 needed the gap is 10003.
    const qsizetype gap = needed + std::clamp<qsizetype>(length / 8, 4096, 16 * 1024 * 1024);
    QByteArray bytes(length + gap, Qt::Uninitialized);
    std::memcpy(bytes.data(), m_data, m_gapStart);
    std::memcpy(bytes.data() + m_gapStart + gap, m_data + m_gapStart + m_gapSize, length - m_gapStart);
    m_bytes = std::move(bytes);
    m_data = m_bytes.constData();
    m_gapSize = gap;
}
