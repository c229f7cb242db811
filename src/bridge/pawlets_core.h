// The palette bridge's platform-free parts: the paint request, its rules and how it is read
// from the caller's memory, the palette positions a caller's indices are painted at,
// palette sets, and the painting kernel.
#pragma once
#include <cstddef>
#include <cstdint>

#include "palettes/independent_palette.h"
#include "patching/site_checks.h"

// A paint request as a caller hands it over: eleven little-endian 32-bit fields.
struct PaintRequest {
    uint32_t record_size;   // 44
    int32_t left;           // stage rectangle, right and bottom exclusive
    int32_t top;
    int32_t right;
    int32_t bottom;
    int32_t source_x;       // source column that lands on `left`
    int32_t source_row;     // source row that lands on `top`; rows count from the bottom
    uint32_t pixels;        // 8-bit source image, source_pitch bytes a row
    uint32_t remap;         // 256-byte index map, used without a palette
    uint32_t palette;       // 256 colours 0x??RRGGBB, or 0
    uint32_t palette_set;   // in: 0 or an id returned before; out: the id used
};
static_assert(sizeof(PaintRequest) == 44, "the paint request is eleven 32-bit fields");
static_assert(offsetof(PaintRequest, palette_set) == 40, "palette_set is the last field");

constexpr uint32_t paint_request_size = sizeof(PaintRequest);
constexpr int32_t source_pitch = 768;         // bytes per source row, and source rows at most
constexpr int32_t max_paint_edge = 8192;      // right and bottom at most
constexpr uint32_t set_palettes = 4;          // palette ids b .. b + 3 of one palette set
constexpr uint32_t max_palette_sets = 8;
constexpr uint8_t position_shift = 118;

// Where source index i is painted: i for 10..245, i + 10 for 0..9, i - 226 for 246..255, so
// that every position lies in 10..245.
constexpr uint8_t pawlets_token(uint8_t i) {
    return i < 10 ? uint8_t(i + 10) : i > 245 ? uint8_t(i - 226) : i;
}

// 1 when source index i is a reserved one (1..9, 246..255) whose colour the set's second
// palette holds; 0 for 10..245 (and 0).
constexpr uint8_t pawlets_part(uint8_t i) { return i < 10 || i > 245 ? 1 : 0; }

// The position that replaces p when p is the index already under the pixel: p + 118 for
// p up to 127, else p - 118.
constexpr uint8_t pawlets_shifted(uint8_t p) {
    return p <= 127 ? uint8_t(p + position_shift) : uint8_t(p - position_shift);
}

// 1 when the request passes every rule of its fields (the size, the rectangle, the source
// position and the non-zero addresses).
int wgpaw_request_valid(const PaintRequest *request);

// Where the source bytes of a valid request lie: the bytes from `first`, `length` long,
// hold the area's source rows, its bottom row first, source_pitch apart. 0 when the range
// does not fit in 32-bit memory.
int wgpaw_source_range(const PaintRequest *request, uint32_t *first, uint32_t *length);

// Reads the request at `address` through `memory` (the guarded read): its size field
// first, which must be 44, then the whole request, which must pass every rule. 1 with the
// request in `out`; 0 when a read fails or a rule does not hold.
int wgpaw_read_request(const CodeSource &memory, uint32_t address, PaintRequest *out);

// Reads what a valid request points to, other than its source rows: its 256 colours into
// `colours` when it has a palette, else its index map into `remap`. 1 when that was read.
int wgpaw_read_tables(const CodeSource &memory, const PaintRequest *request, uint32_t *colours,
                      uint8_t *remap);

// 1 when palette set b of `table` (palette ids b .. b + 3, all below `table_slots`) holds
// every caller colour 1..255 (its low 24 bits) at its place.
int wgpaw_set_matches(const palette_t *table, uint32_t table_slots, uint32_t b,
                      const uint32_t *colours);

// Writes the four palettes of a new set: each the stock palette, with caller colour i
// (low 24 bits) at pawlets_token(i) of the first (10..245) or second (the reserved
// indices), and the first two again with every position shifted.
void wgpaw_fill_set(palette_t *set, const palette_t *stock, const uint32_t *colours);

// One paint: the area's source bytes onto the stage and its planes. Source 0 is
// transparent. With a set id, each pixel takes its source index's position and the set's
// palette id for it; where that equals the index underneath (the underlay's when the pixel
// is still a palette set's earlier paint), the shifted position and the id two above.
// Without one (set 0), it takes remap[source] and loses its owner.
struct PaintArea {
    const uint8_t *source;     // width x height bytes, packed, the area's top row first
    uint8_t *live;             // the drawport's pixel at the area's top-left
    int32_t live_step;         // bytes from one stage row to the next (negative: bottom-up)
    uint8_t *owner;            // the planes at the area's top-left, plane_width apart
    uint8_t *indices;
    uint8_t *underlay;         // needed with a set id only
    int32_t plane_width;
    int32_t width;
    int32_t height;
    uint8_t set;               // palette set id b, or 0
    const uint8_t *remap;      // 256 entries, needed without a set id
    const uint8_t *set_flags;  // per palette id 0..80: non-zero for a palette set's ids
};

struct PaintCount {
    int32_t painted;   // non-zero source bytes written
    int32_t lost;      // of those, pixels that had an owner before
    int32_t gained;    // pixels given an owner
};

// 1 and `count` filled, or 0 (and nothing touched) for missing planes or tables or a
// non-positive size.
int wgpaw_paint(const PaintArea &area, PaintCount *count);
