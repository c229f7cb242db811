// Ownership kernels over packed top-down planes: capture from before/after snapshots,
// re-verification against live pixels, and the snapshot's bottom-up row conversion.
// Platform-free; the caller makes sure that width * height fits the planes.
#pragma once
#include <cstdint>

#include "render/render_types.h"

// Records one row of n pixels: clears the owner of pixels that changed since they were
// recorded, gives `value` to pixels the draw changed, never owns the key index, and stores
// `after` as the recorded indices. Returns the number of owned pixels among the n.
int32_t capture_delta(uint8_t *owner, uint8_t *indices, const uint8_t *before,
                      const uint8_t *after, int32_t n, uint8_t value);

// capture_delta over every width-byte row of a width x height area. `rows` receives the
// first and last row with an owned pixel ({height, -1} when none). Returns the owned count.
int32_t wg17_capture_rows(uint8_t *owner, uint8_t *indices, const uint8_t *before,
                          const uint8_t *after, int32_t width, int32_t height, uint8_t value,
                          RowRange *rows);

// capture_delta for one row whose owned pixels all lie in `span` (null: anywhere); the
// span is then narrowed or widened to the 16- and 64-pixel blocks found owned.
int32_t capture_row(uint8_t *owner, uint8_t *indices, const uint8_t *before,
                    const uint8_t *after, int32_t n, uint8_t value, ColumnSpan *span);

// wg17_capture_rows with the rows of `after` lying `after_step` bytes apart: row r at
// after + r * after_step. A negative step reads a bottom-up bitmap in place, from the
// address of its top row (the last row in memory). With `spans` (one per row, or null),
// each row is captured as capture_row does with its span.
int32_t capture_rows_stepped(uint8_t *owner, uint8_t *indices, const uint8_t *before,
                             const uint8_t *after, int32_t after_step, int32_t width,
                             int32_t height, uint8_t value, RowRange *rows,
                             ColumnSpan *spans);

// Drops the owner of every pixel of rows rows->first..rows->last whose live byte differs
// from its recorded index or is the key index. `live` holds those rows bottom-up with row
// pitch `pitch`: row last first. Updates `rows` to the rows still owned ({last + 1, -1}
// when none) and returns the number of owned pixels that survive.
int32_t wg17_reconcile_rows(uint8_t *owner, const uint8_t *indices, const uint8_t *live,
                            int32_t width, int32_t pitch, RowRange *rows);

// wg17_reconcile_rows examining only the columns of each row's span (null: all columns).
// The result is the same whenever the spans hold every owned pixel; they are not changed.
int32_t reconcile_rows_spanned(uint8_t *owner, const uint8_t *indices, const uint8_t *live,
                               int32_t width, int32_t pitch, RowRange *rows,
                               const ColumnSpan *spans);

// The narrowest span holding every owned pixel of a row of n pixels; {0, 0} when none.
ColumnSpan owned_span(const uint8_t *owner, int32_t n);

// Widens a row range to hold row r; an empty range becomes {r, r}.
void widen_rows(RowRange *rows, int32_t r);

// Widens a column span to hold columns begin..end - 1 (begin < end); an empty span becomes
// {begin, end}.
void widen_span(ColumnSpan *span, int32_t begin, int32_t end);

// Copies a bottom-up bitmap (stride bytes per row) into a packed top-down plane.
void pack_bottom_up(uint8_t *plane, const uint8_t *bitmap, int32_t width, int32_t height,
                    int32_t stride);
