#pragma once

#include "core/Text.h"

#include <atomic>
#include <thread>
#include <vector>

// A text of this size whose bytes are still to be written. Faulting in a long
// text page by page costs several times writing it, so its memory asks for
// huge pages.
Text AllocateText(qsizetype size);

// Faults in at once the pages that lie wholly within the bytes, rather than a
// page at each first write; only advice, which a system may not take.
void FaultIn(char* data, qsizetype size);

// Whether AllocateText asks for huge pages and FaultAhead starts its threads;
// only the benchmark that weighs them turns them off.
void AllowTextMemoryTricks(bool hugePages, bool faultAhead);

// Faults in fresh memory on a few threads of its own, ahead of one writer that
// fills it front to back, so that the kernel's zeroing of its pages runs beside
// the writing rather than in it. It changes no byte, and waits for its threads
// when it goes: the memory must outlive it.
class FaultAhead
{
public:
    FaultAhead(char* data, qsizetype size);
    ~FaultAhead();
    FaultAhead(const FaultAhead&) = delete;
    FaultAhead& operator=(const FaultAhead&) = delete;

    // The writer is this far, so that faulting goes on beyond it.
    void reached(qsizetype position) { m_written.store(position, std::memory_order_relaxed); }

private:
    void run();

    char* m_data;
    qsizetype m_size;
    std::atomic<qsizetype> m_next{0};
    std::atomic<qsizetype> m_written{0};
    std::atomic<bool> m_stop{false};
    std::vector<std::thread> m_threads;
};
