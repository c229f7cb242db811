/*
 * Works out which stage pixels a finished copy loop really wrote, then settles who owns them once
 * a baby has been drawn. On the copy side a row is first placed on the drawport, then re-read in
 * chunks, compared byte by byte, and the resulting `copied` and `written` arrays feed the
 * tracking, owning and recording kernels. On the pass side the planes filled that way are read
 * together with the stage and clothing planes. The passes change owners, never the indices, and
 * share the slot table in `ChairColors`, which ties a chair code to a tray index.
 */
#include "chair/chair_core.h"

#include <algorithm>

#include "render/native_frame_core.h"

namespace {

constexpr uint32_t dark_level = 0x48;   // a stock colour with every channel at most this
constexpr uint8_t first_custom_kind = 2, last_custom_kind = 81;

// A custom kind is its garment's palette id plus 1, which is why the first pass compares the owner
// with `cm - 1`: kind 2 goes with owner 1.
bool custom_kind(uint8_t m) { return m >= first_custom_kind && m <= last_custom_kind; }

bool dark(const palette_t &stock, uint8_t v) {
    const uint32_t c = stock[v];
    // The top byte is ignored. 0x484848 is dark, 0x490000 is not, because one brighter channel is
    // enough to fail.
    return (c >> 16 & 0xFF) <= dark_level && (c >> 8 & 0xFF) <= dark_level &&
           (c & 0xFF) <= dark_level;
}

// One pixel's planes, as the passes read them.
struct Pixel {
    uint8_t m, o, v, cm, cv, cval;
};

Pixel pixel_at(const ChairPlanes &p, size_t q) {
    // Absent clothing planes read as kind 0, which is no custom kind, so the first pass then frees
    // pixels but gives no codes.
    const uint8_t cm = p.cloth_mask != nullptr ? p.cloth_mask[q] : 0;
    return Pixel{p.chair_mask[q], p.owner[q], p.indices[q], cm,
                 p.cloth_value != nullptr ? p.cloth_value[q] : uint8_t(0), p.chair_value[q]};
}

// State shared by both passes. `claimed` is a working copy that the caller gets back as the return
// value, while `rows` and `spans` are widened in place.
struct Pass {
    const ChairPlanes &planes;
    ChairColors *colors;
    int32_t claimed;
    RowRange *rows;
    ColumnSpan *spans;
};

// Gives pixel (x, y) the chair code of `tray`; 1 when a code was left. A pixel that had no
// owner counts in the claimed count, the row range and its span.
bool give_code(Pass &pass, int32_t x, int32_t y, uint8_t tray) {
    const uint8_t code = wg26_chair_code(pass.colors, tray);
    // With no slot left the pixel keeps the owner it had, and no count moves.
    if (code == 0) return false;
    uint8_t &o = pass.planes.owner[size_t(y) * size_t(pass.planes.width) + size_t(x)];
    // Replacing one owner by another leaves the claimed count alone, since the pixel was already
    // in it.
    if (o == 0) {
        ++pass.claimed;
        widen_rows(pass.rows, y);
        if (pass.spans != nullptr) widen_span(&pass.spans[y], x, x + 1);
    }
    o = code;
    return true;
}

void first_pass_pixel(Pass &pass, int32_t x, int32_t y, ChairPassCounts &counts) {
    const size_t q = size_t(y) * size_t(pass.planes.width) + size_t(x);
    const Pixel p = pixel_at(pass.planes, q);
    if (p.m == 0 || p.o == 0 || p.v == key_index || p.cval == key_index) return;
    if (p.v == p.cval) {   // the copy's pixel is what the stage shows
        pass.planes.owner[q] = 0;
        if (pass.claimed > 0) --pass.claimed;
        ++counts.final_cleared;
        return;
    }
    // The garment must still own the pixel and still show the index it recorded; otherwise
    // something else was drawn there since and the tray's colour would replace the wrong thing.
    if ((p.m & chair_tray_bit) && custom_kind(p.cm) && p.o == p.cm - 1 && p.v == p.cv &&
        give_code(pass, x, y, p.cval))
        ++counts.garment_restored;
}

// The garment kind that both neighbours (x + dx, y + dy) and (x - dx, y - dy) witness, or 0.
uint8_t both_witness(const Pass &pass, int32_t x, int32_t y, int32_t dx, int32_t dy) {
    const ChairPlanes &pl = pass.planes;
    const int32_t x1 = x - dx, y1 = y - dy, x2 = x + dx, y2 = y + dy;
    // A pixel on the plane's edge lacks one neighbour in that direction and so cannot pass.
    if (x1 < 0 || y1 < 0 || x2 >= pl.width || y2 >= pl.height) return 0;
    const uint8_t a = wg27_chair_witness(&pl, pass.colors, size_t(y1) * size_t(pl.width) + size_t(x1));
    if (a == 0) return 0;
    return wg27_chair_witness(&pl, pass.colors, size_t(y2) * size_t(pl.width) + size_t(x2)) == a ? a : 0;
}

// Looks at the 5 x 5 square around the pixel, without its centre, so the result is 0 to 24.
int32_t witnesses_around(const Pass &pass, int32_t x, int32_t y, uint8_t kind) {
    const ChairPlanes &pl = pass.planes;
    int32_t n = 0;
    for (int32_t dy = -2; dy <= 2; ++dy)
        for (int32_t dx = -2; dx <= 2; ++dx) {
            const int32_t qx = x + dx, qy = y + dy;
            if ((dx == 0 && dy == 0) || qx < 0 || qy < 0 || qx >= pl.width || qy >= pl.height)
                continue;
            n += wg27_chair_witness(&pl, pass.colors, size_t(qy) * size_t(pl.width) + size_t(qx)) == kind;
        }
    return n;
}

void second_pass_pixel(Pass &pass, const palette_t &stock, uint8_t scope_id, int32_t x,
                       int32_t y, ChairPassCounts &counts) {
    const size_t q = size_t(y) * size_t(pass.planes.width) + size_t(x);
    const Pixel p = pixel_at(pass.planes, q);
    if (!(p.m & chair_tray_bit)) return;
    // A garment's mark whose index something drew over later in the draw (an outline, or the
    // other layer) marks no garment pixel any more: only its witnesses can restore it.
    const bool stale = p.cm != 0 && p.cv != p.v;
    if (p.o == 0 && p.cm == 1 && !stale) {   // a stock garment over the tray
        if (p.v != key_index && p.cval != key_index && p.cval != p.v &&
            give_code(pass, x, y, p.cval))
            ++counts.stock_tray;
        return;
    }
    // An owner above `max_palette_id` is a chair code already, so the pixel needs nothing more.
    if (p.v == key_index || p.cval == key_index || p.cval == p.v || p.o > max_palette_id ||
        (p.cm == 1 && !stale))
        return;
    bool restore = false;
    if (p.o == 0 && custom_kind(p.cm) && !stale) {
        restore = true;
    } else if (custom_kind(p.cm)) {   // an outline drawn over a garment pixel on the tray
        // The neighbourhood scan stands last because it is the costly test.
        restore = stale && scope_id != 0 && p.o == scope_id && p.cv != key_index && dark(stock, p.v) &&
                  witnesses_around(pass, x, y, p.cm) >= 2;
    }
    // A stale mark that failed the test above gets this second chance. For example, a dark pixel
    // with a stale mark of kind 5 between two witnesses of kind 7 is restored here.
    if (!restore && (p.cm == 0 || stale) && (p.o == 0 || p.o == scope_id)) {
        // an outline between garments
        restore = dark(stock, p.v) &&
                  (both_witness(pass, x, y, 1, 0) != 0 || both_witness(pass, x, y, 0, 1) != 0);
    }
    if (restore && give_code(pass, x, y, p.cval)) ++counts.outline_restored;
}

}  // namespace

int wg26_copy_row_at(const PortLayout &port, int64_t from, int64_t to, int32_t w, int32_t *x,
                     int32_t *y) {
    constexpr int64_t address_limit = int64_t(1) << 32;
    const int64_t offset = to - int64_t(port.bits);
    // The stride and offset tests must precede the division below: they rule out a zero divisor
    // and a negative remainder.
    if (x == nullptr || y == nullptr || w < 1 || port.stride <= 0 || from <= 0 ||
        from >= address_limit || offset < 0 || offset + w > int64_t(port.size))
        return 0;
    // Rows are stored bottom-up. With stride 104 and height 50, offset 218 is column 10 of bitmap
    // row 2, which is row 47 from the top.
    const int64_t column = offset % port.stride, bitmap_row = offset / port.stride;
    // Rejects a row that runs into the padding between `width` and `stride`.
    if (column + w > port.width || bitmap_row >= port.height) return 0;
    *x = int32_t(column);
    *y = port.height - 1 - int32_t(bitmap_row);
    return 1;
}

int wg26_copy_chunk(const CodeSource &memory, int64_t from, int64_t to, int32_t w,
                    int32_t direction, int32_t k, uint8_t *source, uint8_t *destination,
                    int32_t *n) {
    constexpr int64_t address_limit = int64_t(1) << 32;
    if (memory.read == nullptr || source == nullptr || destination == nullptr || n == nullptr ||
        k < 0 || int64_t(k) * chair_chunk >= w)
        return 0;
    // A row of 1200 pixels gives chunks of 512, 512 and 176.
    const int32_t count = std::min<int32_t>(chair_chunk, w - k * chair_chunk);
    // A mirrored copy reads downwards from `from`, but the guarded read needs the lowest address.
    // With `from` 5000 and w 1200, chunk 2 covers 3801..3976. The destination rises in both
    // directions.
    const int64_t first = direction > 0 ? from + int64_t(k) * chair_chunk
                                        : from - int64_t(k) * chair_chunk - (count - 1);
    const int64_t written = to + int64_t(k) * chair_chunk;
    // Checked in 64 bits before the casts, which would otherwise wrap an address silently.
    if (first <= 0 || first + count > address_limit || written <= 0 ||
        written + count > address_limit ||
        !memory.read(memory.context, uint32_t(first), source, uint32_t(count)) ||
        !memory.read(memory.context, uint32_t(written), destination, uint32_t(count)))
        return 0;
    *n = count;
    return 1;
}

int32_t wg26_chair_written(const uint8_t *source, const uint8_t *destination, int32_t n,
                           int32_t key, int32_t direction, uint8_t *copied, uint8_t *written) {
    int32_t count = 0;
    for (int32_t j = 0; j < n; ++j) {
        const uint8_t c = direction < 0 ? source[n - 1 - j] : source[j];
        // The sign test matters: key -1 cast to a byte is 255, so without it a plain copy would
        // lose its 255 bytes.
        const bool wrote = (key < 0 || c != uint8_t(key)) && destination[j] == c;
        // Filled for unwritten pixels too, so users of `copied` must look at `written` first.
        copied[j] = c;
        written[j] = wrote ? 1 : 0;
        count += wrote;
    }
    return count;
}

int32_t chair_track_chunk(const uint8_t *copied, const uint8_t *written, int32_t n,
                          int32_t column, uint8_t *mask_row, uint8_t *value_row, int32_t width,
                          uint8_t mark) {
    int32_t mapped = 0;
    for (int32_t j = 0; j < n; ++j) {
        // `column` may be negative or the chunk may overhang the right edge; those pixels are
        // skipped, not clamped.
        const int64_t x = int64_t(column) + j;
        if (!written[j] || x < 0 || x >= width) continue;
        // The mark replaces the old one rather than adding bits, so a later copy without the tray
        // bit takes the pixel from the tray.
        mask_row[x] = mark;
        value_row[x] = copied[j];
        ++mapped;
    }
    return mapped;
}

int32_t chair_own_chunk(const uint8_t *copied, const uint8_t *written, int32_t n,
                        uint8_t *owner_row, uint8_t *index_row, uint8_t id, int32_t *given) {
    int32_t cleared = 0, owned = 0;
    for (int32_t j = 0; j < n; ++j) {
        if (!written[j]) continue;
        // Applies to plain copies as well: a key index they write leaves the pixel unowned.
        const uint8_t to = copied[j] == key_index ? uint8_t(0) : id;
        const uint8_t o = owner_row[j];
        // Passing from one owner to another counts in neither total, so the caller's claimed count
        // stays in step.
        cleared += o != 0 && to == 0;
        owned += o == 0 && to != 0;
        owner_row[j] = to;
        index_row[j] = copied[j];
    }
    *given = owned;
    return cleared;
}

void chair_record_chunk(const uint8_t *copied, const uint8_t *written, int32_t n, uint8_t *row) {
    for (int32_t j = 0; j < n; ++j)
        if (written[j]) row[j] = copied[j];
}

// Slots are appended and never moved here, so codes already on the stage stay valid. From an empty
// table, index 30 gets 81, index 12 gets 82, and 30 again gets 81.
uint8_t wg26_chair_code(ChairColors *colors, uint8_t index) {
    const uint32_t used = colors->count < chair_slot_limit ? colors->count : chair_slot_limit;
    for (uint32_t k = 0; k < used; ++k)
        if (colors->slots[k] == index) return uint8_t(first_chair_code + k);
    if (used >= chair_slot_limit) return 0;
    colors->slots[used] = index;
    colors->count = used + 1;
    return uint8_t(first_chair_code + used);
}

uint8_t wg27_chair_witness(const ChairPlanes *planes, const ChairColors *colors, size_t q) {
    const Pixel p = pixel_at(*planes, q);
    if (!(p.m & chair_tray_bit) || !custom_kind(p.cm) || p.v == key_index || p.v == p.cval ||
        p.v != p.cv || p.o <= max_palette_id)
        return 0;
    // Cannot wrap, as palette ids were turned away above. Owner 83 means slot 2, which must be in
    // use and hold this pixel's tray index.
    const uint32_t slot = uint32_t(p.o - first_chair_code);
    return slot < colors->count && slot < chair_slot_limit && colors->slots[slot] == p.cval
               ? p.cm : 0;
}

int32_t wg27_chair_passes(const ChairPlanes *planes, ChairColors *colors,
                          const palette_t *stock, uint8_t scope_id, RowRange marked_rows,
                          ColumnSpan marked_columns, int32_t claimed, RowRange *rows,
                          ColumnSpan *spans, ChairPassCounts *counts) {
    Pass pass{*planes, colors, claimed, rows, spans};
    const int32_t first = std::max(marked_rows.first, 0);
    // `last` is inclusive while the column end is exclusive, hence the differing limits. An empty
    // range runs no iterations.
    const int32_t last = std::min(marked_rows.last, planes->height - 1);
    const int32_t left = std::max<int32_t>(marked_columns.begin, 0);
    const int32_t right = std::min<int32_t>(marked_columns.end, planes->width);
    for (int32_t y = first; y <= last; ++y) {
        const uint8_t *mask = planes->chair_mask + size_t(y) * size_t(planes->width);
        for (int32_t x = left; x < right; ++x)
            if (mask[x] != 0) first_pass_pixel(pass, x, y, *counts);
    }
    // Starts after the first pass has covered the whole area, because a pixel's right and lower
    // neighbours must already carry their codes to count as witnesses. Codes given earlier in this
    // pass count as well.
    if (planes->cloth_mask != nullptr)
        for (int32_t y = first; y <= last; ++y) {
            const uint8_t *mask = planes->chair_mask + size_t(y) * size_t(planes->width);
            for (int32_t x = left; x < right; ++x)
                if (mask[x] & chair_tray_bit) second_pass_pixel(pass, *stock, scope_id, x, y, *counts);
        }
    // Freed pixels do not narrow the row range; it is reset once nothing is claimed.
    if (pass.claimed == 0) *rows = RowRange{0, -1};
    return pass.claimed;
}
