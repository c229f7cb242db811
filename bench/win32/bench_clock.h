// The clock of the Windows benchmark programs: QueryPerformanceCounter in microseconds.
#pragma once
#include <windows.h>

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
