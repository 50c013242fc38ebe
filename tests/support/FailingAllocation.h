#pragma once

// While it lives, the count-th allocation by operator new from now on, on any
// thread, throws std::bad_alloc, as where memory runs out just there; the
// others succeed. Only for a test executable that lists FailingAllocation.cpp
// among its sources, which replaces operator new for the whole of it.
class FailingAllocation
{
public:
    explicit FailingAllocation(int count);
    ~FailingAllocation();
    FailingAllocation(const FailingAllocation&) = delete;
    FailingAllocation& operator=(const FailingAllocation&) = delete;

    // True once that allocation has failed.
    bool failed() const;
};
