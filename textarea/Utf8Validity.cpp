#include "textarea/Utf8Validity.h"

#include "core/Utf8.h"

#include <algorithm>

void Utf8Validity::reset()
{
    m_errors = errorsBetween(0, m_text.size());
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

qsizetype Utf8Validity::errorsBetween(qsizetype from, qsizetype to) const
{
    qsizetype errors = 0;
    while (from < to) {
        // A run of memory at a time, cut where a sequence starts.
        const QByteArrayView run = m_text.runFrom(from);
        qsizetype end = std::min(to, from + run.size());
        while (end > from && !startsSequence(end)) {
            --end;
        }
        if (end > from) {
            errors += Utf8::errorsIn(run.first(end - from));
        } else {
            // A sequence across pieces: it and what follows it, put together.
            end = from + 1;
            while (end < to && !startsSequence(end)) {
                ++end;
            }
            errors += Utf8::errorsIn(m_text.mid(from, end - from));
        }
        from = end;
    }
    return errors;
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
    const qsizetype start = startBefore(position);
    m_stop = stopAfter(position + removed);
    m_errorsAround = errorsBetween(start, m_stop);
}

void Utf8Validity::replaced(qsizetype position, qsizetype removed, qsizetype inserted)
{
    const qsizetype start = startBefore(position);
    m_errors += errorsBetween(start, m_stop + inserted - removed) - m_errorsAround;
}
