// Kernels of the high chair: which pixels a tracked copy loop wrote, recording them in the
// chair planes or taking them from their owners on the stage, the chair colour codes, and
// the two passes after a baby draw that free the pixels a chair covers and show the tray's
// colour where a garment's pixel lies over it. Platform-free; planes are packed, top-down.
#pragma once
#include <cstddef>
#include <cstdint>

#include "chair/chair_state.h"
#include "palettes/independent_palette.h"
#include "patching/site_checks.h"
#include "render/render_types.h"

constexpr int32_t chair_copy_limit = 8192;   // widest and tallest copy examined
constexpr int32_t chair_chunk = 512;         // pixels re-read at a time
constexpr uint32_t chair_slot_limit = 175;   // codes 81..255
constexpr uint8_t chair_marked = 1;          // chair_mask: a tracked copy wrote the pixel
constexpr uint8_t chair_tray_bit = 2;        // ... and it came from "High Chair.toy"

// The pixels one chunk of a copy wrote: for destination pixel j the loop copied source
// byte source[j] (direction 1) or source[n - 1 - j] (direction -1, mirrored); it wrote the
// pixel when that byte is not `key` (key -1: the plain loop, no key) and the destination
// now holds it. copied[j] receives the byte, written[j] 1 or 0; returns the written count.
int32_t wg26_chair_written(const uint8_t *source, const uint8_t *destination, int32_t n,
                           int32_t key, int32_t direction, uint8_t *copied, uint8_t *written);

// Where one row of a copy loop lands in the bound drawport `port`: the row that the loop
// copied from `from` (its first byte read, or its last for a mirrored copy) to `to`, `w`
// bytes. 1 with its column in *x and its row from the top in *y when `from` lies inside
// 32-bit memory above 0 and the w bytes at `to` lie on one row of the drawport's pixels.
int wg26_copy_row_at(const PortLayout &port, int64_t from, int64_t to, int32_t w, int32_t *x,
                     int32_t *y);

// Chunk k of such a row, chair_chunk pixels (the last one shorter): its source bytes (for
// a mirrored copy the n bytes ending chair_chunk * k bytes below `from`) and destination
// bytes, read through `memory` (the guarded read), and their count in *n. 0 when the
// chunk lies past the row, outside 32-bit memory, or a read fails.
int wg26_copy_chunk(const CodeSource &memory, int64_t from, int64_t to, int32_t w,
                    int32_t direction, int32_t k, uint8_t *source, uint8_t *destination,
                    int32_t *n);

// Tracking: the written pixels of a chunk whose pixel j lies at column column + j of a
// stage row (`mask_row` and `value_row`, `width` pixels) take `mark` and the byte copied,
// where that column lies on the row. Returns the number recorded.
int32_t chair_track_chunk(const uint8_t *copied, const uint8_t *written, int32_t n,
                          int32_t column, uint8_t *mask_row, uint8_t *value_row, int32_t width,
                          uint8_t mark);

// Stage mode: the written pixels of a chunk (pixel j at owner_row[j], index_row[j]) take
// owner `id` (0 where the byte copied is the key) and record the byte copied as their index.
// Returns the owners taken away; `given` receives how many unowned pixels took an owner.
int32_t chair_own_chunk(const uint8_t *copied, const uint8_t *written, int32_t n,
                        uint8_t *owner_row, uint8_t *index_row, uint8_t id, int32_t *given);

// Stores the bytes of a chunk that the copy wrote into `row` (pixel j at row[j]).
void chair_record_chunk(const uint8_t *copied, const uint8_t *written, int32_t n, uint8_t *row);

// The chair colour code of `index`: 81 + its slot, a new slot when it has none yet, or 0
// when all 175 slots are in use.
uint8_t wg26_chair_code(ChairColors *colors, uint8_t index);

// The planes the chair passes read, all `width` pixels a row: the stage after the baby's
// draw (`indices`, `owner`), the chair planes, and the clothing planes (null when they do
// not count in this draw: read as 0).
struct ChairPlanes {
    uint8_t *owner;
    const uint8_t *indices;
    const uint8_t *chair_mask;
    const uint8_t *chair_value;
    const uint8_t *cloth_mask;
    const uint8_t *cloth_value;
    int32_t width;
    int32_t height;
};

// Garment kind of pixel q when it is a witness, a garment pixel over the tray that shows
// the tray's colour already: on the tray (chair_mask bit 2), marked by a custom garment
// (kind 2..81), showing an index that is not the key, not the tray's and is the garment's,
// and owned by the chair colour code of the tray's index. Else 0.
uint8_t wg27_chair_witness(const ChairPlanes *planes, const ChairColors *colors, size_t q);

struct ChairPassCounts {
    uint32_t final_cleared;      // pixels freed because the chair shows there
    uint32_t garment_restored;   // custom-garment pixels given the tray's colour
    uint32_t stock_tray;         // stock-garment pixels given the tray's colour
    uint32_t outline_restored;   // further pixels given the tray's colour
};

// The two passes over the rows and columns a tracked copy marked (`rows`, and `columns`
// [begin, end); every other pixel of chair_mask must be 0) after a captured baby draw with
// owner id `scope_id`: pixels a tracked copy wrote and still show lose their owner; tray pixels
// under a garment's pixel take the tray index's chair code; and, when the clothing planes
// count, stock-garment pixels over the tray, unowned custom-garment pixels and dark outline
// pixels between garment pixels over the tray take it too. `stock` decides which indices
// are dark. Owners lost lower the claimed count (not below 0), owners given raise it and
// widen `rows` and, when `spans` is given, the row's span; an empty claimed count leaves
// `rows` {0, -1}. Returns the new claimed count and adds to *counts.
int32_t wg27_chair_passes(const ChairPlanes *planes, ChairColors *colors,
                          const palette_t *stock, uint8_t scope_id, RowRange marked_rows,
                          ColumnSpan marked_columns, int32_t claimed, RowRange *rows,
                          ColumnSpan *spans, ChairPassCounts *counts);
