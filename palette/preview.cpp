/*
 * Paints a stock palette and a second palette side by side, one row of square cells for each ramp
 * of the stock one. preview_image gets the rows from palette_ramps, sizes the image by their
 * number and by the longest, and has draw_ramp fill both sides through put. The ramps come from
 * the stock colours alone, so a row shows the same indices on both sides however the other palette
 * looks.
 */
#include "preview.h"

#include <cstddef>

namespace {

constexpr int cell = 16;                               // pixels a side of one entry
constexpr int spacing = 2;                             // between rows
constexpr int margin = 8;
constexpr int gap = 24;                                // between the two sides
constexpr uint32_t background = 0x00303030;
constexpr uint32_t fixed_frame = 0x00808080;           // round the rows the module never changes

bool fixed_entry(uint32_t index) { return index < 10 || index > 245; }

int sign(int v) { return (v > 0) - (v < 0); }

// How each channel steps from a to b: -1, 0 or 1 each, packed.
int step(uint32_t a, uint32_t b) {
    // Three base-3 digits, blue first, each 0 for falling, 1 for staying and 2 for rising. From
    // 0x102030 to 0x112030 blue gives 1, green 1 * 3 + 1 = 4, red 4 * 3 + 2 = 14. Only directions
    // count, so steps of different sizes can share a pattern.
    int pattern = 0;
    for (int shift = 0; shift < 24; shift += 8)
        pattern = pattern * 3 + 1 + sign(int(b >> shift & 0xFF) - int(a >> shift & 0xFF));
    return pattern;
}

// Checks no bounds: x and y must lie inside the image, and rgb must already have its full size.
void put(PreviewImage &img, int x, int y, uint32_t colour) {
    uint8_t *p = &img.rgb[size_t(y * img.width + x) * 3];
    p[0] = uint8_t(colour >> 16);
    p[1] = uint8_t(colour >> 8);
    p[2] = uint8_t(colour);
}

void draw_ramp(PreviewImage &img, int left, int top, const Ramp &r, const palette_t &colours, bool framed) {
    for (uint32_t k = 0; k < r.count; ++k)
        for (int y = 0; y < cell; ++y)
            for (int x = 0; x < cell; ++x) put(img, left + int(k) * cell + x, top + y, colours[r.first + k]);
    if (!framed) return;
    const int w = int(r.count) * cell;
    // The frame lies one pixel outside the cells, and running from -1 to w takes in the corners.
    // With rows 2 pixels apart, the frames of neighbouring rows touch but do not overlap.
    for (int x = -1; x <= w; ++x) {
        put(img, left + x, top - 1, fixed_frame);
        put(img, left + x, top + cell, fixed_frame);
    }
    for (int y = -1; y <= cell; ++y) {
        put(img, left - 1, top + y, fixed_frame);
        put(img, left + w, top + y, fixed_frame);
    }
}

}  // namespace

uint32_t palette_ramps(const palette_t &stock, Ramp *out) {
    uint32_t count = 0;
    out[count++] = {0, 10};
    uint32_t first = 10;
    while (first <= 245) {
        uint32_t last = first;
        // Entry 245 has no changeable neighbour after it, so when a ramp starts there it is a row
        // of one.
        if (first < 245) {
            const int pattern = step(stock[first], stock[first + 1]);
            last = first + 1;
            // The first pair sets the pattern for the whole ramp. Stopping at 245 keeps the fixed
            // entries out of it.
            while (last < 245 && last - first + 1 < longest_ramp && step(stock[last], stock[last + 1]) == pattern)
                ++last;
        }
        out[count++] = {first, last - first + 1};
        first = last + 1;
    }
    out[count++] = {246, 10};
    return count;
}

PreviewImage preview_image(const palette_t &stock, const palette_t &colours) {
    // Each ramp covers at least one index and none is shared, so 256 is room enough.
    Ramp ramps[256];
    const uint32_t n = palette_ramps(stock, ramps);
    uint32_t longest = 0;
    for (uint32_t i = 0; i < n; ++i) longest = ramps[i].count > longest ? ramps[i].count : longest;
    const int side = int(longest) * cell;
    PreviewImage img;
    img.width = margin + side + gap + side + margin;
    // n rows have n - 1 spaces between them, hence one spacing taken off again.
    img.height = margin + int(n) * (cell + spacing) - spacing + margin;
    img.rgb.assign(size_t(img.width) * size_t(img.height) * 3, 0);
    for (int y = 0; y < img.height; ++y)
        for (int x = 0; x < img.width; ++x) put(img, x, y, background);
    for (uint32_t i = 0; i < n; ++i) {
        const int top = margin + int(i) * (cell + spacing);
        const bool framed = fixed_entry(ramps[i].first);
        draw_ramp(img, margin, top, ramps[i], stock, framed);
        draw_ramp(img, margin + side + gap, top, ramps[i], colours, framed);
    }
    return img;
}
