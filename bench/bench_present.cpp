// Presentation kernels on an 800 x 600 stage against memcpy of the same bytes, measured in
// the same run: the refresh of recorded planes from live rows, the relay claim, background
// row clearing and the pending-copy row digest.
//   cmake --build <native tree> --target bench_present && <native tree>/bench/bench_present
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "present/relay_core.h"

namespace {

// Times five loops over an 800 x 600 plane of bytes: a plain memcpy and four presentation kernels.
// They take their inputs from one shared Frame, and each reports a single plane's bytes per
// iteration however many planes its kernel is given, so the rates can be set directly beside the
// memcpy's. No ratio is computed here, and no speed makes the run fail.
constexpr int32_t width = 800, height = 600, stride = 800;
constexpr size_t pixels = size_t(width) * height;

struct Frame {
    std::vector<uint8_t> live, indices, owner, relay, scratch;
    Frame() : live(pixels), indices(pixels), owner(pixels), relay(pixels), scratch(pixels) {
        std::mt19937 rng(7);
        for (size_t i = 0; i < pixels; ++i) {
            live[i] = uint8_t(10 + rng() % 236);
            // Flipping the low bit at every 97th pixel makes 4949 of the 480000 recorded indices,
            // about 1 percent, differ from the live ones.
            indices[i] = (i % 97 == 0) ? uint8_t(live[i] ^ 1) : live[i];   // a few changed
            // Rows 0, 3, 6 and so on get owner 0; in the others the owner repeats 1, 2, 3, 4 along
            // the row.
            owner[i] = (i / width) % 3 == 0 ? 0 : uint8_t(1 + i % 4);
        }
    }
};

Frame &frame() {
    // Built on the first call, ahead of that benchmark's timed loop, then shared: a write by one
    // benchmark would be seen by those after it.
    static Frame f;
    return f;
}

void BM_memcpy_baseline(benchmark::State &state) {
    Frame &f = frame();
    for (auto _ : state) {
        std::memcpy(f.scratch.data(), f.live.data(), pixels);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(pixels));
}

void BM_refresh_transfer(benchmark::State &state) {
    Frame &f = frame();
    const Transfer t = {0, 0, 0, 0, width, height};
    std::vector<uint8_t> indices = f.indices, owner = f.owner;
    for (auto _ : state) {
        // Both planes are restored with the clock stopped, so each iteration starts from the same
        // changed pixels and the 960000 copied bytes are not counted.
        state.PauseTiming();
        indices = f.indices;
        owner = f.owner;
        state.ResumeTiming();
        refresh_transfer(indices.data(), owner.data(), width, f.live.data(), stride, &t);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(pixels));
}

void BM_relay_claim(benchmark::State &state) {
    Frame &f = frame();
    const Transfer t = {0, 0, 0, 0, width, height};
    int32_t carried = 0;
    for (auto _ : state) {
        carried = wg17_relay_claim(f.live.data(), f.owner.data(), width, height, f.live.data(),
                                   f.relay.data(), width, height, &t);
        benchmark::DoNotOptimize(carried);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(pixels));
}

void BM_background_clear_rows(benchmark::State &state) {
    Frame &f = frame();
    // Local copies leave the shared Frame's owner and index planes as they were for the other
    // benchmarks.
    std::vector<uint8_t> owner = f.owner, indices = f.indices;
    for (auto _ : state) {
        int64_t cleared = 0;
        for (int32_t y = 0; y < height; ++y) {
            const size_t at = size_t(y) * width;
            cleared += wg23_background_clear_row(owner.data() + at, indices.data() + at,
                                                 f.live.data() + at, f.live.data() + at, width);
        }
        benchmark::DoNotOptimize(cleared);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(pixels));
}

void BM_rows_digest(benchmark::State &state) {
    Frame &f = frame();
    for (auto _ : state) {
        uint32_t h = rows_digest(f.live.data(), stride, height, 0, width);
        benchmark::DoNotOptimize(h);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(pixels));
}

}  // namespace

BENCHMARK(BM_memcpy_baseline);
BENCHMARK(BM_refresh_transfer);
BENCHMARK(BM_relay_claim);
BENCHMARK(BM_background_clear_rows);
BENCHMARK(BM_rows_digest);
BENCHMARK_MAIN();
