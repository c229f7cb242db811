#include "bridge/pawlets_core.h"

#include <array>

#include "render/render_types.h"

namespace {

constexpr std::array<uint8_t, 256> table_of(uint8_t (*f)(uint8_t)) {
    std::array<uint8_t, 256> t{};
    for (uint32_t i = 0; i < 256; ++i) t[i] = f(uint8_t(i));
    return t;
}

constexpr std::array<uint8_t, 256> tokens = table_of(pawlets_token);
constexpr std::array<uint8_t, 256> parts = table_of(pawlets_part);
constexpr std::array<uint8_t, 256> shifted = table_of(pawlets_shifted);

constexpr bool positions_in_custom_range() {
    for (uint32_t i = 1; i < 256; ++i)
        if (tokens[i] < 10 || tokens[i] > 245 || shifted[tokens[i]] < 10 || shifted[tokens[i]] > 245)
            return false;
    return true;
}
static_assert(positions_in_custom_range(), "painted positions must lie in 10..245");
static_assert(pawlets_token(3) == 13 && pawlets_token(250) == 24 && pawlets_shifted(40) == 158);

// Rows with a palette set: see wgpaw_paint.
void paint_set_row(const uint8_t *source, uint8_t *live, uint8_t *owner, uint8_t *indices,
                   uint8_t *underlay, int32_t width, uint8_t set, const uint8_t *flags,
                   PaintCount &n) {
    for (int32_t j = 0; j < width; ++j) {
        const uint8_t s = source[j];
        if (s == 0) continue;
        const uint8_t o = owner[j];
        uint8_t under = live[j];
        // Still an earlier bridge paint: what lay under that paint counts.
        if (o != 0 && o <= max_palette_id && flags[o] && indices[j] == under) under = underlay[j];
        underlay[j] = under;
        uint8_t v = tokens[s];
        uint8_t id = uint8_t(set + parts[s]);
        if (v == under) {
            v = shifted[v];
            id = uint8_t(id + 2);
        }
        n.lost += o != 0;
        indices[j] = v;
        live[j] = v;
        owner[j] = id;
        ++n.painted;
    }
}

void paint_remap_row(const uint8_t *source, uint8_t *live, uint8_t *owner, uint8_t *indices,
                     int32_t width, const uint8_t *remap, PaintCount &n) {
    for (int32_t j = 0; j < width; ++j) {
        const uint8_t s = source[j];
        if (s == 0) continue;
        const uint8_t v = remap[s];
        n.lost += owner[j] != 0;
        indices[j] = v;
        live[j] = v;
        owner[j] = 0;
        ++n.painted;
    }
}

}  // namespace

int wgpaw_request_valid(const PaintRequest *r) {
    if (r == nullptr || r->record_size != paint_request_size) return 0;
    if (r->left < 0 || r->top < 0) return 0;
    if (r->right <= r->left || r->right > max_paint_edge) return 0;
    if (r->bottom <= r->top || r->bottom > max_paint_edge) return 0;
    const int64_t width = int64_t(r->right) - r->left;
    const int64_t height = int64_t(r->bottom) - r->top;
    if (r->source_x < 0 || r->source_x + width > source_pitch) return 0;
    if (r->source_row > source_pitch - 1 || r->source_row < height - 1) return 0;
    return r->pixels != 0 && r->remap != 0;
}

int wgpaw_source_range(const PaintRequest *r, uint32_t *first, uint32_t *length) {
    if (!wgpaw_request_valid(r) || first == nullptr || length == nullptr) return 0;
    const int64_t width = int64_t(r->right) - r->left;
    const int64_t height = int64_t(r->bottom) - r->top;
    const int64_t start =
        int64_t(r->pixels) + (int64_t(r->source_row) - (height - 1)) * source_pitch + r->source_x;
    const int64_t span = (height - 1) * source_pitch + width;
    if (start + span > (int64_t(1) << 32)) return 0;
    *first = uint32_t(start);
    *length = uint32_t(span);
    return 1;
}

int wgpaw_set_matches(const palette_t *table, uint32_t table_slots, uint32_t b,
                      const uint32_t *colours) {
    if (table == nullptr || colours == nullptr || b == 0 || b + set_palettes > table_slots)
        return 0;
    for (uint32_t i = 1; i < 256; ++i)
        if (table[b + parts[i]][tokens[i]] != (colours[i] & 0xFFFFFF)) return 0;
    return 1;
}

void wgpaw_fill_set(palette_t *set, const palette_t *stock, const uint32_t *colours) {
    if (set == nullptr || stock == nullptr || colours == nullptr) return;
    for (uint32_t k = 0; k < set_palettes; ++k) set[k] = *stock;
    for (uint32_t i = 1; i < 256; ++i) {
        const uint8_t p = tokens[i];
        const uint32_t c = colours[i] & 0xFFFFFF;
        set[parts[i]][p] = c;
        set[2 + parts[i]][shifted[p]] = c;
    }
}

int wgpaw_paint(const PaintArea &a, PaintCount *count) {
    if (count == nullptr) return 0;
    *count = PaintCount{0, 0, 0};
    if (a.source == nullptr || a.live == nullptr || a.owner == nullptr || a.indices == nullptr ||
        a.width <= 0 || a.height <= 0 || a.plane_width < a.width)
        return 0;
    if (a.set != 0 ? a.underlay == nullptr || a.set_flags == nullptr : a.remap == nullptr)
        return 0;
    PaintCount n{0, 0, 0};
    for (int32_t i = 0; i < a.height; ++i) {
        const uint8_t *source = a.source + size_t(i) * size_t(a.width);
        uint8_t *live = a.live + ptrdiff_t(i) * a.live_step;
        const size_t at = size_t(i) * size_t(a.plane_width);
        if (a.set != 0)
            paint_set_row(source, live, a.owner + at, a.indices + at, a.underlay + at, a.width,
                          a.set, a.set_flags, n);
        else
            paint_remap_row(source, live, a.owner + at, a.indices + at, a.width, a.remap, n);
    }
    if (a.set != 0) n.gained = n.painted;
    *count = n;
    return 1;
}
