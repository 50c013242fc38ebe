#pragma once

#include "textarea/PieceTable.h"

// Whether a text is valid UTF-8, followed through its edits: an edit reads
// only its own bytes and the few around them, however long the text.
class Utf8Validity
{
public:
    explicit Utf8Validity(const PieceTable& text)
        : m_text(text)
    { }

    // Counts the whole text afresh.
    void reset();
    // Before and after the bytes from position are replaced: removed old ones by inserted new ones.
    void aboutToReplace(qsizetype position, qsizetype removed);
    void replaced(qsizetype position, qsizetype removed, qsizetype inserted);

    bool isValid() const { return m_errors == 0; }
    qsizetype errors() const { return m_errors; }

private:
    // Whether a sequence starts at position, judged by the bytes up to it.
    bool startsSequence(qsizetype position) const;
    // The malformed sequences from from to to, both starts of sequences.
    qsizetype errorsBetween(qsizetype from, qsizetype to) const;
    // Where the sequences around an edit from position to end start and stop,
    // judged by bytes the edit leaves alone.
    qsizetype startBefore(qsizetype position) const;
    qsizetype stopAfter(qsizetype end) const;

    const PieceTable& m_text;
    qsizetype m_errors = 0;
    // What aboutToReplace counted around the old bytes, and where it stopped.
    qsizetype m_errorsAround = 0;
    qsizetype m_stop = 0;
};
