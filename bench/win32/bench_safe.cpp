// Cost of the guarded read against ReadProcessMemory on the own process and a plain
// memcpy of the same bytes, under Wine or Windows. Prints one row per read size.
// Run: wine bench_safe.exe   (built in the win32 tree; not a test)
#include <windows.h>

#include <cstdio>
#include <cstring>

#include "bench_clock.h"
#include "patching/guarded_read_win32.h"

namespace {

constexpr uint32_t largest = 480000;

double now_us() { return bench_now_us(); }

uint8_t *source = nullptr;
uint8_t *target = nullptr;
volatile uint32_t sink = 0;

using Method = int (*)(uint32_t length);

int by_safe(uint32_t length) { return safe(uint32_t(uintptr_t(source)), target, length); }

int by_rpm(uint32_t length) {
    SIZE_T copied = 0;
    return ReadProcessMemory(GetCurrentProcess(), source, target, length, &copied) &&
           copied == length;
}

void *(*volatile copy_fn)(void *, const void *, size_t) = std::memcpy;
int by_memcpy(uint32_t length) {
    copy_fn(target, source, length);
    return 1;
}

// Per-call time in microseconds: the best of several batches of about 50 ms each.
double per_call(Method method, uint32_t length) {
    uint32_t batch = 1, done = 0;
    for (;;) {   // grow the batch until it takes about 50 ms
        double start = now_us();
        for (uint32_t i = 0; i < batch; ++i) done += method(length);
        double spent = now_us() - start;
        if (spent > 50000 || batch >= (1u << 26)) break;
        batch = spent < 1000 ? batch * 16 : uint32_t(batch * (60000 / spent)) + 1;
    }
    double best = 1e30;
    for (int round = 0; round < 7; ++round) {
        double start = now_us();
        for (uint32_t i = 0; i < batch; ++i) done += method(length);
        double each = (now_us() - start) / batch;
        if (each < best) best = each;
    }
    sink = done;   // keeps the calls from being dropped
    return best;
}

}  // namespace

int main() {
    source = static_cast<uint8_t *>(
        VirtualAlloc(nullptr, largest, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE));
    target = static_cast<uint8_t *>(
        VirtualAlloc(nullptr, largest, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE));
    if (!source || !target) return 1;
    for (uint32_t i = 0; i < largest; ++i) source[i] = uint8_t(i * 13 + 5);
    if (!by_safe(largest) || std::memcmp(source, target, largest) != 0) {
        std::printf("safe did not copy the bytes\n");
        return 1;
    }

    std::printf("%8s %12s %14s %12s %14s %14s\n", "bytes", "safe us", "ReadProcMem us",
                "memcpy us", "safe/memcpy", "RPM/safe");
    const uint32_t sizes[] = {4, 168, largest};
    double safe_us[3] = {}, memcpy_us[3] = {};
    for (int k = 0; k < 3; ++k) {
        uint32_t n = sizes[k];
        safe_us[k] = per_call(by_safe, n);
        double rpm = per_call(by_rpm, n);
        memcpy_us[k] = per_call(by_memcpy, n);
        std::printf("%8u %12.3f %14.3f %12.3f %14.2f %14.1f\n", n, safe_us[k], rpm, memcpy_us[k],
                    safe_us[k] / memcpy_us[k], rpm / safe_us[k]);
    }
    std::printf("target safe(168) <= 2 us: %s (%.3f us)\n", safe_us[1] <= 2.0 ? "met" : "MISSED",
                safe_us[1]);
    std::printf("target safe(480000) <= 1.5 x memcpy: %s (%.2f x)\n",
                safe_us[2] <= 1.5 * memcpy_us[2] ? "met" : "MISSED", safe_us[2] / memcpy_us[2]);
    return 0;
}
