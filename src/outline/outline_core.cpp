#include "outline/outline_core.h"

#include <cstddef>

#include "palettes/independent_palette.h"
#include "render/native_frame_core.h"

namespace {

// The owner a pixel of the rectangle takes, from its mark t, its owner o, the index v it
// shows and the index it held before the draw.
uint8_t corrected(uint8_t t, uint8_t value, uint8_t o, uint8_t v, uint8_t was, uint8_t m,
                  uint8_t cv, uint8_t scope_id) {
    if (t == outline_transparent) {
        if (v != was) return 0;                      // something else changed it
        if (scope_id != 0 && o == scope_id) return 0;
        if (o > max_palette_id) return 0;            // a chair colour code
        return o;
    }
    if (t != outline_drawn || value != v || v == key_index) return o;
    if (m != 0 && cv == v) return uint8_t(m - 1);   // a garment drew this index
    if (v != was) return o;
    return o >= 1 && o <= max_palette_id ? o : scope_id;
}

}  // namespace

void wg24_outline_record(uint8_t *marks, uint8_t *values, const uint8_t *source,
                         const uint8_t *destination, int32_t count, int second_pass) {
    for (int32_t i = 0; i < count; ++i) {
        const uint8_t s = source[i], d = destination[i];
        if (s == key_index) {
            if (marks[i] == outline_unmarked) marks[i] = outline_transparent;
        } else if (s == d) {
            marks[i] = outline_drawn;
            values[i] = d;
        } else if (!(second_pass && marks[i] == outline_drawn)) {
            marks[i] = outline_other;
        }
    }
}

int32_t wg24_outline_filter(uint8_t *owner, const uint8_t *indices, const uint8_t *before,
                            const uint8_t *cloth_mask, const uint8_t *cloth_value, int32_t width,
                            int32_t height, const Transfer *rect, const uint8_t *marks,
                            const uint8_t *values, uint8_t scope_id, int32_t claimed,
                            RowRange *rows, ColumnSpan *spans, uint32_t *removed,
                            uint32_t *restored) {
    const Transfer &t = *rect;
    if (t.dst_x < 0 || t.dst_y < 0 || t.width <= 0 || t.height <= 0 ||
        int64_t(t.dst_x) + t.width > width || int64_t(t.dst_y) + t.height > height)
        return claimed;
    uint32_t lost = 0, given = 0;
    for (int32_t i = 0; i < t.height; ++i) {
        const int32_t y = t.dst_y + i;
        for (int32_t j = 0; j < t.width; ++j) {
            const size_t p = size_t(y) * size_t(width) + size_t(t.dst_x + j);
            const size_t k = size_t(i) * size_t(t.width) + size_t(j);
            const uint8_t o = owner[p];
            const uint8_t m = cloth_mask != nullptr ? cloth_mask[p] : 0;
            const uint8_t n = corrected(marks[k], values[k], o, indices[p], before[p], m,
                                        m != 0 ? cloth_value[p] : 0, scope_id);
            if (o != 0 && n == 0) {
                ++lost;
                if (claimed > 0) --claimed;
            } else if (o == 0 && n != 0) {
                ++given;
                ++claimed;
                widen_rows(rows, y);
                if (spans != nullptr) widen_span(&spans[y], t.dst_x + j);
            }
            owner[p] = n;
        }
    }
    if (claimed == 0) *rows = RowRange{0, -1};
    *removed = lost;
    *restored = given;
    return claimed;
}
