#pragma once

#include <algorithm>

// The middle of some timings: one run slowed by another program on a shared
// machine does not move it.
template <typename Values>
double Median(Values values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}
