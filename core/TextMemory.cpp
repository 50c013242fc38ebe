#include "core/TextMemory.h"

#include <cstdint>
#include <sys/mman.h>

Text AllocateText(qsizetype size)
{
    constexpr std::uintptr_t HugePage = 2 * 1024 * 1024;
    Text text(size, Qt::Uninitialized);
    const auto start = reinterpret_cast<std::uintptr_t>(text.data());
    const std::uintptr_t first = (start + HugePage - 1) & ~(HugePage - 1);
    const std::uintptr_t end = (start + static_cast<std::uintptr_t>(size)) & ~(HugePage - 1);
    if (end > first) {
        // Only advice: where the system has no huge pages the text is as good.
        madvise(reinterpret_cast<void*>(first), end - first, MADV_HUGEPAGE);
    }
    return text;
}
