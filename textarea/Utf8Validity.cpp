#include "textarea/Utf8Validity.h"

#include "core/Utf8.h"

#include <algorithm>

void Utf8Validity::reset()
{
    m_firstError = firstErrorBetween(0, m_text.size(), Utf8::Threads::Many);
}

bool Utf8Validity::startsSequence(qsizetype position) const
{
    if (position <= 0 || position >= m_text.size() || !Utf8::isContinuation(m_text.at(position))) {
        return true;
    }
    // A sequence is at most four bytes long, so three continuations before one end any sequence.
    return position >= 3 && Utf8::isContinuation(m_text.at(position - 1))
        && Utf8::isContinuation(m_text.at(position - 2)) && Utf8::isContinuation(m_text.at(position - 3));
}

qsizetype Utf8Validity::firstErrorBetween(qsizetype from, qsizetype to, Utf8::Threads threads) const
{
    while (from < to) {
        // A run of memory at a time, cut where a sequence starts.
        const QByteArrayView run = m_text.runFrom(from);
        qsizetype end = std::min(to, from + run.size());
        while (end > from && !startsSequence(end)) {
            --end;
        }
        qsizetype error = -1;
        if (end > from) {
            error = Utf8::firstErrorIn(run.first(end - from), threads);
        } else {
            // A sequence across pieces: it and what follows it, put together.
            end = from + 1;
            while (end < to && !startsSequence(end)) {
                ++end;
            }
            error = Utf8::firstErrorIn(m_text.mid(from, end - from));
        }
        if (error >= 0) {
            return from + error;
        }
        from = end;
    }
    return -1;
}

qsizetype Utf8Validity::startBefore(qsizetype position) const
{
    qsizetype start = std::max<qsizetype>(0, position - 1);
    while (!startsSequence(start)) {
        --start;
    }
    return start;
}

qsizetype Utf8Validity::stopAfter(qsizetype end) const
{
    // A byte that is no continuation starts a sequence, whatever comes before it.
    const qsizetype limit = std::min(m_text.size(), end + 3);
    while (end < limit && Utf8::isContinuation(m_text.at(end))) {
        ++end;
    }
    return end;
}

void Utf8Validity::aboutToReplace(qsizetype position, qsizetype removed)
{
    m_start = startBefore(position);
    m_stop = stopAfter(position + removed);
}

// An edit reads on the calling thread alone: it may come when memory runs short,
// and the few bytes of most edits would not pay for threads.
void Utf8Validity::replaced(qsizetype, qsizetype removed, qsizetype inserted)
{
    // The sequences before m_start and from m_stop on are as they were.
    if (m_firstError >= 0 && m_firstError < m_start) {
        return;
    }
    const qsizetype delta = inserted - removed;
    if (m_firstError >= m_stop) {
        const qsizetype around = firstErrorBetween(m_start, m_stop + delta, Utf8::Threads::One);
        m_firstError = around >= 0 ? around : m_firstError + delta;
        return;
    }
    // The text was valid, or the edit changed its first malformed sequence.
    m_firstError = firstErrorBetween(m_start, m_firstError < 0 ? m_stop + delta : m_text.size(), Utf8::Threads::One);
}
