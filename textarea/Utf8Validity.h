#pragma once

#include "core/Utf8.h"
#include "textarea/PieceTable.h"

// Whether a text is valid UTF-8, followed through its edits by where its first
// malformed sequence starts: an edit reads only its own bytes and the few
// around them, unless it changes that first one, and then only as far as the
// next. A text that is no UTF-8 at all, such as an enciphered one, is told at
// its first bytes.
class Utf8Validity
{
public:
    explicit Utf8Validity(const PieceTable& text)
        : m_text(text)
    { }

    // Reads the whole text afresh.
    void reset();
    // Before and after the bytes from position are replaced: removed old ones by inserted new ones.
    void aboutToReplace(qsizetype position, qsizetype removed);
    void replaced(qsizetype position, qsizetype removed, qsizetype inserted);

    bool isValid() const { return m_firstError < 0; }
    // Where the first malformed sequence starts, or -1.
    qsizetype firstError() const { return m_firstError; }

private:
    // Whether a sequence starts at position, judged by the bytes up to it.
    bool startsSequence(qsizetype position) const;
    // The first malformed sequence from from on before to, both starts of sequences; -1 for none.
    qsizetype firstErrorBetween(qsizetype from, qsizetype to, Utf8::Threads threads) const;
    // Where the sequences around an edit from position to end start and stop,
    // judged by bytes the edit leaves alone.
    qsizetype startBefore(qsizetype position) const;
    qsizetype stopAfter(qsizetype end) const;

    const PieceTable& m_text;
    qsizetype m_firstError = -1;
    // Around the old bytes of an edit, from aboutToReplace.
    qsizetype m_start = 0;
    qsizetype m_stop = 0;
};
