// The photo composition of a 640 x 480 photo in which four custom palettes own sprite
// regions (a quarter of the picture), against a plain 8-bit to 24-bit colour-table
// conversion of the same photo measured in the same run. The composition, on the widest
// processor path this machine has, must reach 0.85 times the conversion's rate; it also
// runs on each narrower path, forced, for information.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include <string>

#include "bench_rates.h"
#include "photo/photo_core.h"

namespace {

constexpr int32_t width = 640, height = 480;
constexpr size_t pixels = size_t(width) * height;
constexpr uint32_t row8 = photo_row8(width), row24 = photo_row24(width);
constexpr uint32_t photo_bytes = 40 + row24 * height;

void put32(uint8_t *p, uint32_t v) { std::memcpy(p, &v, 4); }

// The game's 8-bit DIB of the photo (random indices, no key pixels) and, top-down like the
// planes, its indices.
struct Photo {
    std::vector<uint8_t> dib = std::vector<uint8_t>(1064 + size_t(row8) * height, 0);
    std::vector<uint8_t> indices = std::vector<uint8_t>(pixels);
    Photo() {
        std::mt19937 rng(7);
        for (uint8_t &c : indices) c = uint8_t(rng() % 253);
        put32(&dib[0], 40);
        put32(&dib[4], width);
        put32(&dib[8], height);
        dib[12] = 1;
        dib[14] = 8;
        put32(&dib[20], row8 * height);
        put32(&dib[32], 256);
        for (uint32_t c = 0; c < 256; ++c) put32(&dib[40 + 4 * c], c * 0x010203u & 0xFFFFFF);
        for (int32_t r = 0; r < height; ++r)
            std::memcpy(&dib[1064 + size_t(height - 1 - r) * row8], &indices[size_t(r) * width],
                        width);
    }
};

// Baseline: each pixel's colour-table entry, rows bottom-up in and out, stored as the
// composition stores them (four bytes at a time, the row's last pixel three).
void BM_convert_8_to_24(benchmark::State &state) {
    Photo photo;
    uint32_t colours[256];
    for (uint32_t c = 0; c < 256; ++c) std::memcpy(&colours[c], &photo.dib[40 + 4 * c], 4);
    std::vector<uint8_t> out(photo_bytes);
    for (auto _ : state) {
        for (int32_t m = 0; m < height; ++m) {
            const uint8_t *in = &photo.dib[1064 + size_t(m) * row8];
            uint8_t *o = &out[40 + size_t(m) * row24];
            for (int32_t k = 0; k < width - 1; ++k) std::memcpy(o + 3 * k, &colours[in[k]], 4);
            std::memcpy(o + 3 * (width - 1), &colours[in[width - 1]], 3);
        }
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(pixels));
}

// Four palettes own 120 x 160 regions, a quarter of the photo in all; their indices are
// recorded as the photo shows them, so every owned pixel takes its palette's colour.
void BM_photo_compose_four_owners(benchmark::State &state) {
    Photo photo;
    std::vector<uint8_t> owner(pixels, 0);
    const int32_t regions[4][2] = {{40, 40}, {300, 60}, {120, 280}, {460, 300}};
    for (int k = 0; k < 4; ++k)
        for (int32_t y = regions[k][1]; y < regions[k][1] + 160; ++y)
            std::memset(&owner[size_t(y) * width + regions[k][0]], 1 + k, 120);
    std::unique_ptr<palette_t[]> table(new palette_t[81]);
    for (uint32_t k = 0; k < 81; ++k)
        for (uint32_t c = 0; c < 256; ++c) table[k][c] = (c * 0x010101u) ^ (k << 16);
    ChairColors chair{};
    std::vector<uint8_t> out(photo_bytes);
    uint32_t changed = 0;
    for (auto _ : state) {
        changed = wg26_photo_compose(photo.dib.data(), uint32_t(photo.dib.size()),
                                     photo.indices.data(), owner.data(), width, height, 0, 0,
                                     table.get(), 4, &chair, out.data(), photo_bytes);
        benchmark::DoNotOptimize(changed);
        benchmark::ClobberMemory();
    }
    if (changed == 0) state.SkipWithError("nothing composed");
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(pixels));
    state.counters["changed_pct"] = 100.0 * double(changed) / pixels;
}

BENCHMARK(BM_convert_8_to_24);
BENCHMARK(BM_photo_compose_four_owners);

constexpr RateTarget targets[] = {
    {"BM_photo_compose_four_owners", "px/s", "BM_convert_8_to_24", "px/s", 0.85, false},
    {"BM_photo_compose_four_owners/AVX2", "px/s", "BM_convert_8_to_24", "px/s", 0.85, true},
    {"BM_photo_compose_four_owners/SSE2", "px/s", "BM_convert_8_to_24", "px/s", 0.85, true},
};

}  // namespace

int main(int argc, char **argv) {
    for (uint32_t path = kernel_path_sse2; path < kernel_path_supported(); ++path)
        benchmark::RegisterBenchmark(
            (std::string("BM_photo_compose_four_owners/") + kernel_path_name(path)).c_str(),
            [](benchmark::State &state, uint32_t p) {
                const PathScope scope(p);
                BM_photo_compose_four_owners(state);
            },
            path);
    return run_rate_targets(argc, argv, targets);
}
