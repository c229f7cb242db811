// The 800 x 600 stages of the kernel benchmarks, shared with the Windows frame benchmark
// programs so that they measure the same pixels: random background indices and
// sprite-sized rectangles on a grid.
#pragma once
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <random>
#include <vector>

#include "chair/chair_state.h"
#include "palettes/independent_palette.h"
#include "render/compose_table.h"

constexpr int32_t width = 800, height = 600;
constexpr size_t pixels = size_t(width) * height;

using Plane = std::vector<uint8_t>;

struct Rect {
    int32_t x, y, w, h;
};

// Non-overlapping sprite-sized rectangles on a grid, covering about `fraction` of the stage.
inline std::vector<Rect> sprites(double fraction, int32_t w, int32_t h, uint32_t seed) {
    std::mt19937 rng(seed);
    std::vector<Rect> cells;
    for (int32_t y = 0; y + h <= height; y += h)
        for (int32_t x = 0; x + w <= width; x += w) cells.push_back({x, y, w, h});
    std::shuffle(cells.begin(), cells.end(), rng);
    const size_t count = size_t(fraction * pixels / (double(w) * h) + 0.5);
    cells.resize(std::min(count, cells.size()));
    return cells;
}

template <typename F>
void each_pixel(const std::vector<Rect> &rects, F f) {
    for (const Rect &r : rects)
        for (int32_t y = r.y; y < r.y + r.h; ++y)
            for (int32_t x = r.x; x < r.x + r.w; ++x) f(size_t(y) * width + x);
}

inline Plane random_indices(uint32_t seed) {
    std::mt19937 rng(seed);
    Plane p(pixels);
    for (uint8_t &c : p) c = uint8_t(rng() % 253);   // no key pixels in the background
    return p;
}

inline double fraction_of(const std::vector<Rect> &rects) {
    size_t n = 0;
    for (const Rect &r : rects) n += size_t(r.w) * r.h;
    return double(n) / pixels;
}

// The composition benchmark's stage: four custom palettes own sprite regions covering a
// quarter of it; the rest takes the base palette.
struct FourPaletteStage {
    Plane indices = random_indices(6), owner = Plane(pixels, 0);
    std::vector<Rect> rects = sprites(0.25, 80, 60, 31);
    palette_t base{};
    std::unique_ptr<palette_t[]> table{new palette_t[81]};

    FourPaletteStage() {
        for (size_t k = 0; k < rects.size(); ++k)
            each_pixel({rects[k]}, [&](size_t p) { owner[p] = uint8_t(1 + k % 4); });
        for (uint32_t c = 0; c < 256; ++c) base[c] = c * 0x010101u;
        for (uint32_t k = 0; k < 81; ++k)
            for (uint32_t c = 0; c < 256; ++c) table[k][c] = (c * 0x010101u) ^ (k << 16);
    }
    // The composition table of its four palettes, as presentation keeps one.
    void fill(ComposeTable *colours) const {
        const ChairColors chair{};
        wg26_fill_compose_rows(colours, 0, 255, &base, table.get(), 4, &chair);
    }
    double owned_fraction() const { return fraction_of(rects); }
};
