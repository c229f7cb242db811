// The clock of the Windows benchmark programs (QueryPerformanceCounter in microseconds) and
// the median they report.
#pragma once
#include <windows.h>

#include <algorithm>
#include <vector>

inline double bench_now_us() {
    static const double ticks_per_us = [] {
        LARGE_INTEGER f;
        QueryPerformanceFrequency(&f);
        return double(f.QuadPart) / 1e6;
    }();
    LARGE_INTEGER t;
    QueryPerformanceCounter(&t);
    return double(t.QuadPart) / ticks_per_us;
}

// The upper median of the times taken (the middle one of an odd count).
inline double bench_median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}
