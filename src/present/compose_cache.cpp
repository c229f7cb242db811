// Presentation's composition table, kept between presentations and filled again only where
// what it was made from has changed.
#include <cstring>

#include "chair/chair_state.h"
#include "palettes/palette_table.h"
#include "present/present.h"
#include "present/present_state.h"

namespace {

constexpr uint32_t last_palette_row = max_palette_id;
constexpr uint32_t first_chair_row = first_chair_code;
constexpr uint32_t last_row = 255;

bool same_chair(const ChairColors &a, const ChairColors &b) {
    return a.count == b.count && std::memcmp(a.slots, b.slots, sizeof a.slots) == 0;
}

}  // namespace

const ComposeTable *composition_table(const palette_t &base, const palette_t *palettes) {
    ComposeCache &k = present_state.compose;
    const uint32_t count = palette_state.palette_count;
    const ChairColors &chair = chair_state.chair_colors;
    const auto fill = [&](uint32_t first, uint32_t last) {
        wg26_fill_compose_rows(&k.table, first, last, &base, palettes, count, &chair);
    };
    if (!k.filled || k.base != base) {
        fill(0, last_row);
    } else {
        // Palettes are only ever added: a new count needs the rows of the ids it adds (or,
        // if it shrank, of those it gave up), another table needs every palette row.
        if (k.palettes != palettes) {
            fill(1, last_palette_row);
        } else if (k.palette_count != count) {
            const uint32_t low = k.palette_count < count ? k.palette_count : count;
            const uint32_t high = k.palette_count < count ? count : k.palette_count;
            if (low < last_palette_row)
                fill(low + 1, high < last_palette_row ? high : last_palette_row);
        }
        if (!same_chair(k.chair, chair)) fill(first_chair_row, last_row);
    }
    k.filled = 1;
    k.base = base;
    k.palettes = palettes;
    k.palette_count = count;
    k.chair = chair;
    return &k.table;
}

void composition_stale() { present_state.compose.filled = 0; }
