// The per-frame kernels of the i686 build on an 800 x 600 stage, under Wine or Windows:
// what one captured actor, one re-verification and one snapshot cost, beside a memcpy of
// one plane. Each is run many times; the best and the median time are printed, so that
// load from other processes shows as a gap between the two rather than as a slower kernel.
// Run: wine bench_frame_kernels.exe   (built in the win32 tree; not a test)
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "bench_clock.h"
#include "patching/guarded_read_win32.h"
#include "render/native_frame_core.h"

namespace {

constexpr int32_t width = 800, height = 600;
constexpr uint32_t pixels = uint32_t(width) * height;
constexpr int runs = 400;

double now_us() { return bench_now_us(); }

uint32_t seed = 1;
uint32_t next() { return seed = seed * 1103515245u + 12345u, seed >> 8; }

uint8_t *plane() {
    return static_cast<uint8_t *>(
        VirtualAlloc(nullptr, pixels, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE));
}

struct Stage {
    uint8_t *indices, *before, *owner, *bitmap;   // bitmap: the live stage, bottom-up
};

// A stage of random background indices with a fifth of it owned, and a bitmap that holds
// the same indices except in 5% of it: sprite-sized patches that a draw changed.
Stage make_stage() {
    Stage s{plane(), plane(), plane(), plane()};
    for (uint32_t i = 0; i < pixels; ++i) s.indices[i] = uint8_t(next() % 253);
    std::memcpy(s.before, s.indices, pixels);
    for (uint32_t i = 0; i < pixels; ++i) s.owner[i] = i % 5 == 0 ? uint8_t(1 + i % 4) : 0;
    for (int32_t r = 0; r < height; ++r)
        std::memcpy(s.bitmap + uint32_t(height - 1 - r) * width, s.indices + uint32_t(r) * width,
                    width);
    for (int k = 0; k < 5; ++k)   // five 96 x 50 patches
        for (int32_t y = 0; y < 50; ++y)
            for (int32_t x = 0; x < 96; ++x) {
                uint8_t &b = s.bitmap[uint32_t(height - 1 - (100 * k + y)) * width + 150 * k + x];
                b = uint8_t((b + 7) % 253);
            }
    return s;
}

template <typename F>
void measure(const char *name, F f) {
    std::vector<double> t;
    for (int i = 0; i < runs; ++i) {
        const double start = now_us();
        f();
        t.push_back(now_us() - start);
    }
    std::sort(t.begin(), t.end());
    std::printf("%-44s best %8.1f us   median %8.1f us\n", name, t.front(), t[t.size() / 2]);
}

struct Reconcile {
    Stage *stage;
    RowRange rows;
};

int reconcile_kernel(void *context) {
    Reconcile &c = *static_cast<Reconcile *>(context);
    wg17_reconcile_rows(c.stage->owner, c.stage->indices, c.stage->bitmap, width, width,
                        &c.rows);
    return 1;
}

}  // namespace

int main() {
    Stage s = make_stage();
    uint8_t *copy = plane();
    volatile int32_t sink = 0;
    const uint32_t bits = uint32_t(uintptr_t(s.bitmap));
    const uint8_t *top = s.bitmap + uint32_t(height - 1) * width;

    std::printf("800 x 600 stage, %d runs each\n", runs);
    measure("memcpy of one plane", [&] { std::memcpy(copy, s.bitmap, pixels); });
    measure("snapshot (safe_pack of the bitmap)", [&] {
        ReadableSpan span{0, 0};
        sink = safe_pack(bits, pixels, copy, width, height, width, &span);
    });
    // Every run captures the same change: the recorded indices are put back first.
    measure("capture from the packed after plane", [&] {
        RowRange rows;
        pack_bottom_up(copy, s.bitmap, width, height, width);
        sink = wg17_capture_rows(s.owner, s.indices, s.before, copy, width, height, 3, &rows);
        std::memcpy(s.indices, s.before, pixels);
    });
    measure("  of which the repack and restore", [&] {
        pack_bottom_up(copy, s.bitmap, width, height, width);
        std::memcpy(s.indices, s.before, pixels);
    });
    measure("capture in place from the bitmap", [&] {
        RowRange rows;
        sink = capture_rows_stepped(s.owner, s.indices, s.before, top, -width, width, height, 3,
                                    &rows, nullptr);
        std::memcpy(s.indices, s.before, pixels);
    });
    measure("  of which the restore", [&] { std::memcpy(s.indices, s.before, pixels); });
    measure("re-verification in place, all rows (safe_call)", [&] {
        Reconcile c{&s, RowRange{0, height - 1}};
        ReadableSpan span{0, 0};
        sink = safe_call(bits, pixels, &span, reconcile_kernel, &c);
    });
    return sink >= 0 ? 0 : 1;
}
