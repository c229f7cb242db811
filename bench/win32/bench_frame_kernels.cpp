// The per-frame kernels of the i686 build on an 800 x 600 stage, under Wine or Windows,
// beside a memcpy of one stage plane measured in turn with them: the snapshot and capture
// of one captured draw as the module runs them (a guarded pack of the bitmap, then the
// capture reading the bitmap in place under the fault guard), and a re-verification of the
// owned rows. The stage is like the frame benchmark's: eight sprite-sized actors owned, with
// their rows' column spans as captures leave them, one of which the draw repaints. Each is
// run many times; the best and the median are printed, and the judged ratio: the snapshot
// and capture of one draw at most five times the memcpy (medians). Exits 2 when missed.
// Run: wine bench_frame_kernels.exe   (built in the win32 tree; not a test)
#include <windows.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <functional>
#include <vector>

#include "bench_clock.h"
#include "os/kernel_paths.h"
#include "patching/guarded_read_win32.h"
#include "render/native_frame_core.h"

namespace {

constexpr int32_t width = 800, height = 600;
constexpr uint32_t pixels = uint32_t(width) * height;
constexpr int runs = 400;
constexpr double judged_ratio = 5.0;

uint32_t seed = 1;
uint32_t next() { return seed = seed * 1103515245u + 12345u, seed >> 8; }

uint8_t *plane() {
    return static_cast<uint8_t *>(
        VirtualAlloc(nullptr, pixels, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE));
}

struct Box {
    int32_t x, y;
};
constexpr int32_t actor_w = 64, actor_h = 96;
constexpr Box actors[] = {{40, 40},   {200, 60},  {360, 30},  {520, 80},
                          {100, 300}, {280, 420}, {460, 280}, {640, 400}};

struct Stage {
    uint8_t *indices, *before, *owner, *bitmap;   // bitmap: the live stage, bottom-up
    std::vector<ColumnSpan> spans;
    uint8_t *row(int32_t y) const { return bitmap + uint32_t(height - 1 - y) * width; }
};

Stage make_stage() {
    Stage s{plane(), plane(), plane(), plane(), std::vector<ColumnSpan>(height)};
    for (uint32_t i = 0; i < pixels; ++i) s.indices[i] = uint8_t(next() % 253);
    for (size_t k = 0; k < sizeof actors / sizeof actors[0]; ++k)
        for (int32_t y = actors[k].y; y < actors[k].y + actor_h; ++y)
            std::memset(s.owner + uint32_t(y) * width + actors[k].x, int(1 + k), actor_w);
    for (int32_t r = 0; r < height; ++r) {
        std::memcpy(s.row(r), s.indices + uint32_t(r) * width, width);
        s.spans[size_t(r)] = owned_span(s.owner + uint32_t(r) * width, width);
    }
    return s;
}

struct Timing {
    double best, median;
};

// Runs the jobs in turn, `runs` times each, and times every run.
template <size_t n>
std::array<Timing, n> measure(const std::array<std::function<void()>, n> &jobs) {
    std::array<std::vector<double>, n> t;
    for (int i = 0; i < runs; ++i)
        for (size_t k = 0; k < n; ++k) {
            const double start = bench_now_us();
            jobs[k]();
            t[k].push_back(bench_now_us() - start);
        }
    std::array<Timing, n> out;
    for (size_t k = 0; k < n; ++k) {
        std::sort(t[k].begin(), t[k].end());
        out[k] = {t[k].front(), t[k][t[k].size() / 2]};
    }
    return out;
}

void print(const char *name, const Timing &t) {
    std::printf("%-52s best %8.1f us   median %8.1f us\n", name, t.best, t.median);
}

struct Capture {
    Stage *stage;
    RowRange rows;
    int32_t owned;
};

int capture_kernel(void *context) {
    Capture &c = *static_cast<Capture *>(context);
    Stage &s = *c.stage;
    c.owned = capture_rows_stepped(s.owner, s.indices, s.before, s.row(0), -width, width,
                                   height, 1, &c.rows, s.spans.data());
    return 1;
}

struct Reconcile {
    Stage *stage;
    RowRange rows;
};

int reconcile_kernel(void *context) {
    Reconcile &c = *static_cast<Reconcile *>(context);
    reconcile_rows_spanned(c.stage->owner, c.stage->indices, c.stage->row(c.rows.last), width,
                           width, &c.rows, c.stage->spans.data());
    return 1;
}

}  // namespace

int main() {
    Stage s = make_stage();
    uint8_t *copy = plane();
    volatile int32_t sink = 0;
    const uint32_t bits = uint32_t(uintptr_t(s.bitmap));
    uint8_t look = 0;

    const auto memcpy_plane = [&] { std::memcpy(copy, s.bitmap, pixels); };
    const auto snapshot = [&] {
        ReadableSpan span{0, 0};
        sink = safe_pack(bits, pixels, s.before, width, height, width, &span);
    };
    // The draw repaints the first actor in its other look, so that every run captures the
    // same change.
    const auto draw = [&] {
        look ^= 1;
        for (int32_t y = actors[0].y; y < actors[0].y + actor_h; ++y)
            std::memset(s.row(y) + actors[0].x, 20 + look, actor_w);
    };
    const auto capture = [&] {
        Capture c{&s, {}, 0};
        ReadableSpan span{0, 0};
        sink = safe_call(bits, pixels, &span, capture_kernel, &c) + c.owned;
    };
    const auto one_draw = [&] {
        snapshot();
        draw();
        capture();
    };
    const auto reverify = [&] {
        Reconcile c{&s, RowRange{0, height - 1}};
        ReadableSpan span{0, 0};
        sink = safe_call(bits, pixels, &span, reconcile_kernel, &c);
    };

    const uint32_t widest = kernel_path_supported();
    std::printf("800 x 600 stage, %d runs each, in turn with a memcpy of one plane; kernel "
                "path %s\n",
                runs, kernel_path_name(widest));
    const auto a = measure<2>({memcpy_plane, one_draw});
    print("memcpy of one plane", a[0]);
    print("snapshot and capture of one draw", a[1]);
    const auto b = measure<3>({snapshot, [&] { draw(); capture(); }, reverify});
    print("  the snapshot (safe_pack of the bitmap)", b[0]);
    print("  the draw and the capture in place (safe_call)", b[1]);
    print("re-verification in place, all rows (safe_call)", b[2]);
    // The capture on each narrower path, forced, for information.
    for (uint32_t path = widest; path-- > 0;) {
        select_kernel_path(path);
        const auto f = measure<2>({memcpy_plane, one_draw});
        std::printf("  %s path (forced): snapshot and capture of one draw %.2f times the memcpy, "
                    "medians\n",
                    kernel_path_name(path), f[1].median / f[0].median);
    }
    select_kernel_path(widest);
    const double ratio = a[1].median / a[0].median;
    const bool met = ratio <= judged_ratio;
    std::printf("Snapshot and capture of one draw: %.2f times a memcpy of one stage plane, "
                "medians (target: at most %.0f): %s\n",
                ratio, judged_ratio, met ? "met" : "missed");
    return met ? 0 : 2;
}
