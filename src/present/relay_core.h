// Pixel kernels of screen presentation: clips and ownership transfer for offscreen copies
// (relay and background restore), row digests of pending copies, the refresh of recorded
// planes from live pixels, and the palette conversions of presentation. Platform-free;
// planes are packed top-down, live blocks bottom-up as they lie in game memory.
#pragma once
#include <cstdint>

#include "palettes/independent_palette.h"
#include "patching/recognition_digest.h"
#include "render/render_types.h"

// Maps a copy from a sw x sh source (origin sox, soy) onto a dw x dh destination (origin
// dox, doy). 1 with `out` filled only when the whole destination rectangle, shifted by its
// origin, lies inside the destination and the clipped source covers it one to one; else 0.
int wg17_relay_transfer(const GameRect *source, const GameRect *destination, int32_t sox,
                        int32_t soy, int32_t dox, int32_t doy, int32_t sw, int32_t sh,
                        int32_t dw, int32_t dh, Transfer *out);

// Carries owners of the transfer from the stage planes (sw x sh) into the relay owner plane
// (dw x dh) after checking that the destination pixels hold exactly the recorded source
// indices. Pixels with the key index get owner 0. Returns the number of non-zero owners
// written; 0 for a mismatch or an argument out of range (then nothing is written).
int32_t wg17_relay_claim(const uint8_t *indices, const uint8_t *owner, int32_t sw, int32_t sh,
                         const uint8_t *destination, uint8_t *relay_owner, int32_t dw,
                         int32_t dh, const Transfer *transfer);

// wg17_relay_claim with the destination's rows read where they lie: destination row y at
// `rows` + y * `step` (a negative step reads a bottom-up bitmap from its top row); only the
// transfer's rows and columns are read. When `relay_indices` (dw x dh) is given, the
// transfer's pixels are recorded there too. Only the transfer's pixels of the relay planes
// are written; 0 for a mismatch or an argument out of range (then nothing is written).
int32_t relay_claim_rows(const uint8_t *indices, const uint8_t *owner, int32_t sw, int32_t sh,
                         const uint8_t *rows, int32_t step, uint8_t *relay_indices,
                         uint8_t *relay_owner, int32_t dw, int32_t dh, const Transfer *transfer);

// Clips a copy against both drawports (source sw x sh at origin sox, soy; destination
// dw x dh at origin dox, doy). 1 with `out` filled, or 0.
int wg23_background_transfer(const GameRect *source, const GameRect *destination, int32_t sox,
                             int32_t soy, int32_t dox, int32_t doy, int32_t sw, int32_t sh,
                             int32_t dw, int32_t dh, Transfer *out);

// -1 when the source and destination rows differ anywhere over `length`, with nothing
// changed; otherwise clears every owner byte, stores the destination bytes as the recorded
// indices and returns the number of owners that were set.
int32_t wg23_background_clear_row(uint8_t *owner, uint8_t *indices, const uint8_t *source,
                                  const uint8_t *destination, int32_t length);

// After a row was restored from a drawport whose pixels came from the stage with their
// owners recorded: each pixel whose index is the recorded one (and not the key) takes the
// recorded owner again. Returns the number of pixels given an owner.
int32_t wg23_background_carry_row(uint8_t *owner, const uint8_t *indices,
                                  const uint8_t *recorded_indices,
                                  const uint8_t *recorded_owner, int32_t length);

// 1 when any owner byte of rows first..last, columns x..x + width - 1 is set.
int owned_in_rows(const uint8_t *owner, int32_t plane_width, int32_t first, int32_t last,
                  int32_t x, int32_t width);

// FNV-1a over `width` bytes at column `column` of each of `rows` rows of `block` (row pitch
// `pitch`), rows in memory order.
uint32_t rows_digest(const uint8_t *block, int32_t pitch, int32_t rows, int32_t column,
                     int32_t width);

// Brings the transfer's pixels of the recorded planes (plane_width wide) up to date with
// the live rows in `block`: `transfer->height` rows bottom-up at `pitch`, the transfer's
// last row first, its columns starting at `src_x`. A pixel whose live byte differs from
// its recorded index loses its owner; the live byte becomes the recorded index.
void refresh_transfer(uint8_t *indices, uint8_t *owner, int32_t plane_width,
                      const uint8_t *block, int32_t pitch, const Transfer *transfer);

// The same over `count` packed pixels with a top-down snapshot `fresh`.
void refresh_plane(uint8_t *indices, uint8_t *owner, const uint8_t *fresh, uint32_t count);

// Bytes that a pass reads and writes over the transfer's pixels, `per_pixel` each.
inline uint64_t transfer_bytes(const Transfer &t, uint32_t per_pixel) {
    return uint64_t(per_pixel) * uint64_t(t.width) * uint64_t(t.height);
}

// The game's live palette (256 entries blue, green, red, reserved) as 0x00RRGGBB.
void palette_from_bgrx(palette_t *out, const uint8_t *entries);

// Recognition digest (wgdigest::recognition_digest) of a palette over the blue, green and
// red bytes of its entries in entry order.
uint32_t palette_recognition(const palette_t *palette);

// Night version of a palette: each channel scaled (red 116, green 117, blue 130 / 256,
// rounded).
void night_palette(palette_t *out, const palette_t *day);
