// Render kernels on an 800 x 600 stage against baselines measured in the same run:
// memcpy of one 800 x 600 plane, the same memcpy row by row, and a plain one-palette 8-bit
// to 32-bit lookup. Each kernel's rate is printed with its ratio to its baseline and the
// ratio it must reach. The kernels run on the widest processor path this machine has; the
// kernels that have paths also run on each narrower one, forced, for information.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "bench_rates.h"
#include "bench_stage.h"
#include "render/compose_table.h"
#include "render/native_frame_core.h"
#include "render/visible_core.h"

namespace {

// ---- baselines ----

void BM_memcpy_plane(benchmark::State &state) {
    Plane src = random_indices(1), dst(pixels);
    for (auto _ : state) {
        std::memcpy(dst.data(), src.data(), pixels);
        benchmark::DoNotOptimize(dst.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(pixels));
}

// The rows of a bottom-up bitmap copied one by one into a top-down plane, each with its own
// memcpy: what a snapshot must do.
void BM_memcpy_rows(benchmark::State &state) {
    Plane bitmap = random_indices(1), plane(pixels);
    for (auto _ : state) {
        for (int32_t i = 0; i < height; ++i)
            std::memcpy(plane.data() + size_t(i) * width,
                        bitmap.data() + size_t(height - 1 - i) * width, size_t(width));
        benchmark::DoNotOptimize(plane.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(pixels));
}

void BM_lookup_one_palette(benchmark::State &state) {
    Plane indices = random_indices(2);
    palette_t base{};
    for (uint32_t c = 0; c < 256; ++c) base[c] = c * 0x010101u;
    std::vector<uint32_t> out(pixels);
    for (auto _ : state) {
        const uint8_t *in = indices.data();
        uint32_t *o = out.data();
        for (size_t i = 0; i < pixels; ++i) o[i] = base[in[i]];
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(pixels));
}

// ---- kernels ----

// before = recorded indices; the draw changes `changed` pixels of after. Every iteration
// does the same work: the changed pixels differ between before and after each time.
void capture_bench(benchmark::State &state, const std::vector<size_t> &changed) {
    Plane indices = random_indices(3), before = indices, after = indices;
    Plane owner(pixels, 0);
    for (size_t i = 0; i < pixels; i += 5) owner[i] = uint8_t(1 + i % 4);
    for (size_t p : changed) after[p] = uint8_t((after[p] + 1 + p % 200) % 253);
    RowRange rows{};
    int32_t owned = 0;
    for (auto _ : state) {
        owned = wg17_capture_rows(owner.data(), indices.data(), before.data(), after.data(),
                                  width, height, 7, &rows);
        benchmark::DoNotOptimize(owned);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(pixels));
    state.counters["changed_pct"] = 100.0 * double(changed.size()) / pixels;
}

void BM_capture_rows_5pct_sprites(benchmark::State &state) {
    std::vector<size_t> changed;
    const std::vector<Rect> rects = sprites(0.05, 80, 60, 11);
    each_pixel(rects, [&](size_t p) { changed.push_back(p); });
    capture_bench(state, changed);
}

void BM_capture_rows_5pct_scattered(benchmark::State &state) {
    std::mt19937 rng(12);
    std::vector<size_t> changed;
    for (size_t p = 0; p < pixels; ++p)
        if (rng() % 20 == 0) changed.push_back(p);
    capture_bench(state, changed);
}

// A quarter of the stage owned; the live rows (bottom-up, pitch = width) still hold the
// recorded indices, so every owned pixel is examined and kept.
void reconcile_bench(benchmark::State &state, const std::vector<size_t> &owned) {
    Plane indices = random_indices(4), owner(pixels, 0), live(pixels);
    for (size_t p : owned) owner[p] = uint8_t(1 + p % 4);
    for (int32_t r = 0; r < height; ++r)
        std::memcpy(live.data() + size_t(height - 1 - r) * width,
                    indices.data() + size_t(r) * width, width);
    int32_t kept = 0;
    for (auto _ : state) {
        RowRange rows{0, height - 1};
        kept = wg17_reconcile_rows(owner.data(), indices.data(), live.data(), width, width,
                                   &rows);
        benchmark::DoNotOptimize(kept);
        benchmark::ClobberMemory();
    }
    if (size_t(kept) != owned.size()) state.SkipWithError("reconcile lost pixels");
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(pixels));
    state.counters["owned_pct"] = 100.0 * double(owned.size()) / pixels;
}

void BM_reconcile_rows_quarter_sprites(benchmark::State &state) {
    std::vector<size_t> owned;
    each_pixel(sprites(0.25, 80, 60, 21), [&](size_t p) { owned.push_back(p); });
    reconcile_bench(state, owned);
}

void BM_reconcile_rows_quarter_scattered(benchmark::State &state) {
    std::mt19937 rng(22);
    std::vector<size_t> owned;
    for (size_t p = 0; p < pixels; ++p)
        if (rng() % 4 == 0) owned.push_back(p);
    reconcile_bench(state, owned);
}

// One captured draw on a stage like the frame benchmark's: eight sprite-sized actors owned
// (their rows' column spans as captures leave them), one of which the draw repaints. The
// snapshot packs the bottom-up bitmap into the before plane; the capture then reads the
// bitmap in place, as the module does.
void BM_snapshot_and_capture_one_draw(benchmark::State &state) {
    Plane bitmap = random_indices(8), before(pixels), owner(pixels, 0), indices(pixels);
    const std::vector<Rect> actors = sprites(8.0 * 64 * 96 / pixels, 64, 96, 41);
    for (size_t k = 0; k < actors.size(); ++k)
        each_pixel({actors[k]}, [&](size_t p) { owner[p] = uint8_t(1 + k); });
    for (int32_t r = 0; r < height; ++r)   // the record: the stage as it stands
        std::memcpy(indices.data() + size_t(r) * width,
                    bitmap.data() + size_t(height - 1 - r) * width, width);
    std::vector<ColumnSpan> spans(height);
    for (int32_t r = 0; r < height; ++r)
        spans[size_t(r)] = owned_span(owner.data() + size_t(r) * width, width);
    const Rect &drawn = actors[0];
    uint8_t *top = bitmap.data() + size_t(height - 1) * width;
    RowRange rows{};
    int32_t owned = 0;
    uint8_t look = 0;
    for (auto _ : state) {
        pack_bottom_up(before.data(), bitmap.data(), width, height, width);
        look ^= 1;   // the draw: the actor in its other look
        for (int32_t y = drawn.y; y < drawn.y + drawn.h; ++y)
            std::memset(top - size_t(y) * width + drawn.x, 20 + look, size_t(drawn.w));
        owned = capture_rows_stepped(owner.data(), indices.data(), before.data(), top, -width,
                                     width, height, 1, &rows, spans.data());
        benchmark::DoNotOptimize(owned);
        benchmark::ClobberMemory();
    }
    if (owned == 0) state.SkipWithError("nothing captured");
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(pixels));
}

void BM_snapshot_rows(benchmark::State &state) {
    Plane bitmap = random_indices(5), plane(pixels);
    for (auto _ : state) {
        pack_bottom_up(plane.data(), bitmap.data(), width, height, width);
        benchmark::DoNotOptimize(plane.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(pixels));
}

// A full-stage transfer in which four custom palettes own sprite regions covering a
// quarter of the stage; the rest takes the base palette. Composed as presentation composes:
// through the composition table, filled once for the palettes, one call for the transfer.
void BM_compose_multi_four_palettes(benchmark::State &state) {
    const FourPaletteStage stage;
    std::unique_ptr<ComposeTable> colours(new ComposeTable);
    stage.fill(colours.get());
    std::vector<uint32_t> out(pixels);
    const Transfer t{0, 0, 0, 0, width, height};
    int32_t changed = 0;
    for (auto _ : state) {
        changed = wg26_compose_table(colours.get(), stage.indices.data(), stage.owner.data(),
                                     width, height, &t, out.data(), width, uint32_t(pixels));
        benchmark::DoNotOptimize(changed);
        benchmark::ClobberMemory();
    }
    if (changed == 0) state.SkipWithError("nothing composed");
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(pixels));
    state.counters["owned_pct"] = 100.0 * stage.owned_fraction();
}

BENCHMARK(BM_memcpy_plane);
BENCHMARK(BM_memcpy_rows);
BENCHMARK(BM_lookup_one_palette);
BENCHMARK(BM_capture_rows_5pct_sprites);
BENCHMARK(BM_capture_rows_5pct_scattered);
BENCHMARK(BM_reconcile_rows_quarter_sprites);
BENCHMARK(BM_reconcile_rows_quarter_scattered);
BENCHMARK(BM_snapshot_rows);
BENCHMARK(BM_snapshot_and_capture_one_draw);
BENCHMARK(BM_compose_multi_four_palettes);

constexpr RateTarget targets[] = {
    {"BM_capture_rows_5pct_sprites", "px/s", "BM_memcpy_plane", "B/s", 1.0 / 5, false},
    {"BM_capture_rows_5pct_sprites/AVX2", "px/s", "BM_memcpy_plane", "B/s", 1.0 / 5, true},
    {"BM_capture_rows_5pct_sprites/SSE2", "px/s", "BM_memcpy_plane", "B/s", 1.0 / 5, true},
    {"BM_capture_rows_5pct_scattered", "px/s", "BM_memcpy_plane", "B/s", 1.0 / 5, true},
    {"BM_reconcile_rows_quarter_sprites", "px/s", "BM_memcpy_plane", "B/s", 0.25, false},
    {"BM_reconcile_rows_quarter_scattered", "px/s", "BM_memcpy_plane", "B/s", 0.25, true},
    // A snapshot copies its rows one by one, which no single large memcpy stands for.
    {"BM_snapshot_rows", "B/s", "BM_memcpy_rows", "B/s", 0.9, false},
    // At most five times a memcpy of one stage plane: judged on the module's own build,
    // i686 under Wine, by bench_frame_kernels (scripts/frame_bench.sh); here glibc's memcpy
    // of a plane that stays in the cache is the baseline, so it is shown only.
    {"BM_snapshot_and_capture_one_draw", "B/s", "BM_memcpy_plane", "B/s", 0.2, true},
    {"BM_compose_multi_four_palettes", "px/s", "BM_lookup_one_palette", "px/s", 0.8, false},
    {"BM_compose_multi_four_palettes/AVX2", "px/s", "BM_lookup_one_palette", "px/s", 0.8, true},
    {"BM_compose_multi_four_palettes/SSE2", "px/s", "BM_lookup_one_palette", "px/s", 0.8, true},
};

// The kernels with processor paths once more on each path narrower than the widest.
template <void (*Kernel)(benchmark::State &)>
void register_narrower_paths(const char *name) {
    for (uint32_t path = kernel_path_sse2; path < kernel_path_supported(); ++path)
        benchmark::RegisterBenchmark(
            (std::string(name) + "/" + kernel_path_name(path)).c_str(),
            [](benchmark::State &state, uint32_t p) {
                const PathScope scope(p);
                Kernel(state);
            },
            path);
}

}  // namespace

int main(int argc, char **argv) {
    register_narrower_paths<BM_capture_rows_5pct_sprites>("BM_capture_rows_5pct_sprites");
    register_narrower_paths<BM_compose_multi_four_palettes>("BM_compose_multi_four_palettes");
    return run_rate_targets(argc, argv, targets);
}
