// One row of a capture as each processor path captures it (kernel_paths.capture_row): the
// blocks of 64 pixels with the path's vectors, then capture_rest for the rest of the row
// and its span, so that every path leaves the same spans. Platform-free.
#pragma once
#include <cstdint>

#include "render/render_types.h"

struct CaptureRow {
    uint8_t *owner;
    uint8_t *indices;
    const uint8_t *before;
    const uint8_t *after;
    int32_t n;
    uint8_t value;
    ColumnSpan *span;   // null: owners anywhere in the row
};

// What the blocks of 64 left: the next column, the owned pixels counted, and the columns of
// the blocks found owned ([owned_begin, owned_end), empty as {n, 0}).
struct CaptureProgress {
    int32_t i;
    int32_t count;
    int32_t owned_begin, owned_end;
};

// Captures columns progress.i to n - 1 (16 pixels at a time, then one at a time) and
// writes the row's span from the blocks found owned. Returns the row's owned count.
int32_t capture_rest(const CaptureRow &row, CaptureProgress progress);

// Each returns the number of owned pixels of the row.
int32_t capture_row_sse2(const CaptureRow &row);
int32_t capture_row_avx2(const CaptureRow &row);
int32_t capture_row_avx512(const CaptureRow &row);
