#include "tests/support/FailingAllocation.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace {

// Allocations left until the one that fails; 0 when none is to fail.
std::atomic<int> g_left{0};
std::atomic<bool> g_failed{false};

} // namespace

FailingAllocation::FailingAllocation(int count)
{
    g_failed = false;
    g_left = count;
}

FailingAllocation::~FailingAllocation()
{
    g_left = 0;
}

bool FailingAllocation::failed() const
{
    return g_failed;
}

// The other forms of operator new and delete of the standard library come
// down to these.
void* operator new(std::size_t size)
{
    int left = g_left.load();
    while (left > 0 && !g_left.compare_exchange_weak(left, left - 1)) { }
    if (left == 1) {
        g_failed = true;
        throw std::bad_alloc();
    }
    if (void* memory = std::malloc(size == 0 ? 1 : size)) {
        return memory;
    }
    throw std::bad_alloc();
}

void operator delete(void* memory) noexcept
{
    std::free(memory);
}

void operator delete(void* memory, std::size_t) noexcept
{
    std::free(memory);
}
