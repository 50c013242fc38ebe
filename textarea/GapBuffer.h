#pragma once

#include "core/Text.h"
#include "textarea/LineBreak.h"

#include <QByteArrayView>

// The bytes of a text with a movable gap at the edit point, so that typing in
// the middle of a long text moves only the bytes between two edit points.
class GapBuffer
{
public:
    GapBuffer() = default;
    GapBuffer(const GapBuffer&) = delete;
    GapBuffer& operator=(const GapBuffer&) = delete;

    qsizetype size() const { return m_bytes.size() - m_gapSize; }
    unsigned char at(qsizetype index) const
    {
        return static_cast<unsigned char>(m_data[index < m_gapStart ? index : index + m_gapSize]);
    }
    // Whether position stands between the CR and the LF of a pair.
    bool isLineBreakPair(qsizetype position) const { return ::isLineBreakPair(*this, position); }

    // Shares the bytes until the first edit.
    void assign(const Text& text);
    Text mid(qsizetype position, qsizetype count) const;
    // Shares the bytes while no edit has opened a gap.
    Text toText() const { return m_gapSize == 0 ? m_bytes : mid(0, size()); }
    // Makes room for inserting this many bytes, so that the next replace needs no memory.
    void reserve(qsizetype inserted);
    void replace(qsizetype position, qsizetype removed, QByteArrayView inserted);

private:
    void moveGap(qsizetype position);
    void growGap(qsizetype needed);

    QByteArray m_bytes;
    const char* m_data = m_bytes.constData();
    qsizetype m_gapStart = 0;
    qsizetype m_gapSize = 0;
};
