// The outline kernels' rules written plainly, pixel by pixel, for the tests and the fuzz
// target to compare the kernels with.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include "render/render_types.h"

using OutlinePlane = std::vector<uint8_t>;

// Classifies each pixel as 1 (source 253 only), 2 (source equals destination) or 3 (they differ),
// building on marks left by an earlier call. An entry of `values` is written only along with mark
// 2.
inline void reference_record(OutlinePlane &marks, OutlinePlane &values,
                             const OutlinePlane &source, const OutlinePlane &destination,
                             bool second) {
    for (size_t i = 0; i < marks.size(); ++i) {
        const uint8_t s = source[i], d = destination[i];
        if (s == 253) {
            // A source of 253 never lowers a 2 or 3 already recorded.
            if (marks[i] == 0) marks[i] = 1;
        } else if (s == d) {
            marks[i] = 2;
            values[i] = d;
        } else if (!(second && marks[i] == 2)) {
            // With `second` set, a mismatch leaves an earlier 2 and its value standing, while a
            // match still turns a 3 into 2.
            marks[i] = 3;
        }
    }
}

// The filter over a rectangle that fits the stage (w pixels a row); returns the claimed count.
inline int32_t reference_filter(OutlinePlane &owner, const OutlinePlane &indices,
                                const OutlinePlane &before, const OutlinePlane *cloth,
                                const OutlinePlane &cloth_value, int32_t w, const Transfer &t,
                                const OutlinePlane &marks, const OutlinePlane &values,
                                uint8_t scope, int32_t claimed, uint32_t &removed,
                                uint32_t &restored) {
    removed = restored = 0;
    for (int32_t i = 0; i < t.height; ++i)
        for (int32_t j = 0; j < t.width; ++j) {
            // `p` indexes the stage-wide planes, `k` the marks and values packed to the
            // rectangle's width.
            const size_t p = size_t(t.dst_y + i) * size_t(w) + size_t(t.dst_x + j);
            const size_t k = size_t(i) * size_t(t.width) + size_t(j);
            const uint8_t o = owner[p], v = indices[p], mark = marks[k];
            uint8_t n = o;
            if (mark == 1) {
                if (v != before[p]) n = 0;
            } else if (mark == 2 && values[k] == v && v != 253) {
                // `cloth` holds the owner plus one, so 0 means no entry: 5 gives owner 4, and 1
                // clears the owner.
                const uint8_t m = cloth ? (*cloth)[p] : 0;
                if (m != 0 && cloth_value[p] == v) n = uint8_t(m - 1);
                else if (v == before[p]) n = scope;
            }
            // Replacing one nonzero owner with another changes no counter; `claimed` stops at 0.
            if (o != 0 && n == 0) {
                ++removed;
                claimed = claimed > 0 ? claimed - 1 : 0;
            }
            if (o == 0 && n != 0) {
                ++restored;
                ++claimed;
            }
            owner[p] = n;
        }
    return claimed;
}
