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

// Drops the owner of every pixel of rows rows->first..rows->last whose live byte differs
// from its recorded index or is the key index. `live` holds those rows bottom-up with row
// pitch `pitch`: row last first. Updates `rows` to the rows still owned ({last + 1, -1}
// when none) and returns the number of owned pixels that survive.
int32_t wg17_reconcile_rows(uint8_t *owner, const uint8_t *indices, const uint8_t *live,
                            int32_t width, int32_t pitch, RowRange *rows);

// Copies a bottom-up bitmap (stride bytes per row) into a packed top-down plane.
void pack_bottom_up(uint8_t *plane, const uint8_t *bitmap, int32_t width, int32_t height,
                    int32_t stride);
