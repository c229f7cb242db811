// Column spans and the row range of an owner plane, as the capture passes keep them, for the
// tests and the fuzz targets to set them up and to check what the kernels leave.
#pragma once
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "render/native_frame_core.h"
#include "render/render_types.h"

// The narrowest span of each row of a w x h plane, and in `rows` the rows that hold an
// owner ({h, -1} when none).
inline std::vector<ColumnSpan> owned_spans(const std::vector<uint8_t> &owner, int32_t w,
                                           int32_t h, RowRange *rows) {
    std::vector<ColumnSpan> spans(static_cast<size_t>(h));
    *rows = RowRange{h, -1};
    for (int32_t r = 0; r < h; ++r) {
        spans[size_t(r)] = owned_span(owner.data() + size_t(r) * size_t(w), w);
        if (spans[size_t(r)].begin < spans[size_t(r)].end) widen_rows(rows, r);
    }
    return spans;
}

// Every owner lies on a row of `rows`, inside its row's span.
inline bool spans_hold(std::span<const uint8_t> owner, int32_t w, int32_t h,
                       const RowRange &rows, std::span<const ColumnSpan> spans) {
    for (int32_t r = 0; r < h; ++r) {
        const ColumnSpan owned = owned_span(owner.data() + size_t(r) * size_t(w), w);
        if (owned.begin >= owned.end) continue;
        if (r < rows.first || r > rows.last) return false;
        if (owned.begin < spans[size_t(r)].begin || owned.end > spans[size_t(r)].end) return false;
    }
    return true;
}
