#include "core/TextMemory.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <exception>
#include <sys/mman.h>
#include <unistd.h>

namespace {

constexpr std::uintptr_t HugePage = 2 * 1024 * 1024;
// Each thread faults in this much at a time; below two of them a writer does as well alone.
constexpr qsizetype FaultUnit = 2 * HugePage;
constexpr qsizetype MostFaulters = 2;

std::atomic<bool> hugePagesAllowed{true};
std::atomic<bool> faultAheadAllowed{true};

} // namespace

void AllowTextMemoryTricks(bool hugePages, bool faultAhead)
{
    hugePagesAllowed = hugePages;
    faultAheadAllowed = faultAhead;
}

Text AllocateText(qsizetype size)
{
    Text text(size, Qt::Uninitialized);
    const auto start = reinterpret_cast<std::uintptr_t>(text.data());
    const std::uintptr_t first = (start + HugePage - 1) & ~(HugePage - 1);
    const std::uintptr_t end = (start + static_cast<std::uintptr_t>(size)) & ~(HugePage - 1);
    if (end > first && hugePagesAllowed) {
        // Only advice: where the system has no huge pages the text is as good.
        madvise(reinterpret_cast<void*>(first), end - first, MADV_HUGEPAGE);
    }
    return text;
}

FaultAhead::FaultAhead(char* data, qsizetype size)
    : m_data(data)
    , m_size(size)
{
    const auto threads = faultAheadAllowed ? std::min(MostFaulters, size / FaultUnit - 1) : 0;
    try {
        for (qsizetype i = 0; i < threads; ++i) {
            m_threads.emplace_back([this] { run(); });
        }
    } catch (const std::exception&) {
        // Short of threads or of memory, the writer faults in the rest itself.
        // Nothing may escape once a thread runs: it would be left unjoined.
    }
}

FaultAhead::~FaultAhead()
{
    m_stop = true;
    for (std::thread& thread : m_threads) {
        thread.join();
    }
}

void FaultIn(char* data, qsizetype size)
{
    // Whole pages inside the memory only, which madvise needs.
    const auto page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
    const std::uintptr_t first = (reinterpret_cast<std::uintptr_t>(data) + page - 1) & ~(page - 1);
    const std::uintptr_t end = (reinterpret_cast<std::uintptr_t>(data) + size) & ~(page - 1);
    if (end > first) {
        madvise(reinterpret_cast<void*>(first), end - first, MADV_POPULATE_WRITE);
    }
}

void FaultAhead::run()
{
    while (!m_stop) {
        // A unit the writer has passed is skipped: it faulted that in itself.
        const qsizetype ahead = m_written.load(std::memory_order_relaxed) / FaultUnit + 1;
        // Claims the next unit that no thread has claimed and the writer has not passed.
        qsizetype unit = m_next.load();
        while (!m_next.compare_exchange_weak(unit, std::max(unit, ahead) + 1)) {
            // Another thread claimed one first; unit is what it left.
        }
        unit = std::max(unit, ahead);
        if (unit * FaultUnit >= m_size) {
            return;
        }
        // Where the system cannot, the writer faults the pages in as before.
        FaultIn(m_data + unit * FaultUnit, std::min(m_size, (unit + 1) * FaultUnit) - unit * FaultUnit);
    }
}
