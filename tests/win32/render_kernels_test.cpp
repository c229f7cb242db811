// The vector kernels as the i686 compiler builds them for the game, on every processor path
// this machine supports, against plain loops of the same rules on random stages (the
// native tests do the same for the host build).
#include <windows.h>

#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "../reference/each_kernel_path.h"
#include "harness.h"
#include "photo/photo_core.h"
#include "render/compose_table.h"
#include "render/native_frame_core.h"
#include "render/visible_core.h"

namespace {

using Plane = std::vector<uint8_t>;

// Works on `owner` and `indices` in place, where `before` and `after` are the stage on either side
// of one draw. The returned total counts every pixel owned afterwards, including those owned from
// earlier draws, and `rows` becomes the first and last row that hold one.
int32_t plain_capture(Plane &owner, Plane &indices, const Plane &before, const Plane &after,
                      int32_t w, int32_t h, uint8_t value, RowRange &rows) {
    // When nothing is owned this value survives: a stage of 30 rows gives {30, -1} with a total of
    // 0, and the kernel must return the same empty form.
    rows = {h, -1};
    int32_t total = 0;
    for (int32_t r = 0; r < h; ++r) {
        int32_t c = 0;
        for (int32_t x = 0; x < w; ++x) {
            const size_t i = size_t(r) * w + x;
            // The record differs from the stage as it stood before the draw, so the pixel changed
            // outside a capture and its old owner no longer holds. This has to run before the next
            // test, which may give the pixel to the new owner.
            if (indices[i] != before[i]) owner[i] = 0;
            if (before[i] != after[i]) owner[i] = after[i] == 253 ? 0 : value;
            // Index 253 is never owned, even where the draw changed nothing: a pixel that is 253
            // both before and after, with owner 5, ends with owner 0.
            if (after[i] == 253) owner[i] = 0;
            indices[i] = after[i];
            c += owner[i] != 0;
        }
        if (c) {
            if (rows.last < 0) rows.first = r;
            rows.last = r;
            total += c;
        }
    }
    return total;
}

// Drops ownership wherever the live stage no longer shows the recorded index, looking only at the
// rows given in `rows`. The record itself is left alone; `rows` is narrowed to the rows that still
// own something.
int32_t plain_reconcile(Plane &owner, const Plane &indices, const Plane &live, int32_t w,
                        int32_t pitch, RowRange &rows) {
    // The bounds are copied out first because `rows` is both input and result. If no pixel is kept
    // it ends as {l + 1, -1}.
    const int32_t f = rows.first, l = rows.last;
    rows = {l + 1, -1};
    int32_t total = 0;
    for (int32_t r = f; r <= l; ++r) {
        int32_t kept = 0;
        for (int32_t x = 0; x < w; ++x) {
            const size_t p = size_t(r) * w + x;
            if (!owner[p]) continue;
            // `live` holds only rows f to l, bottom row first, with `pitch` bytes per row. For f =
            // 10 and l = 14, stage row 14 is live row 0 and stage row 10 is live row 4.
            const uint8_t b = live[size_t(l - r) * pitch + x];
            if (b != indices[p] || b == 253)
                owner[p] = 0;
            else
                ++kept;
        }
        if (kept) {
            if (rows.last < 0) rows.first = r;
            rows.last = r;
            total += kept;
        }
    }
    return total;
}

// Colour of one pixel with index `c` and owner `o`. Owners 1 to 80 choose a palette of `table`,
// owners from 81 up choose a chair slot, and whatever neither rule accepts shows the base colour.
uint32_t plain_colour(const palette_t &base, const palette_t *table, uint32_t count,
                      const ChairColors *chair, uint8_t c, uint8_t o) {
    // Owner 83 reads slot 2, provided the chair has at least 3 colours. With no chair, or a slot
    // past its count, the next test rejects the owner as above 80 and the base colour is used.
    if (c != 253 && o > 80 && chair && uint32_t(o - 81) < chair->count)
        return base[chair->slots[o - 81]];
    // `count` may be larger than 80, so the separate limit on `o` keeps the lookup inside the 81
    // palettes. Indices below 10 and above 245 keep their base colour whatever the owner.
    if (o != 0 && o <= count && o <= 80 && c >= 10 && c <= 245) return table[o][c];
    return base[c];
}

// Stages with unchanged stretches, sprite-like runs and key pixels.
void random_planes(std::mt19937 &rng, Plane &a, uint32_t zero_in, uint8_t run_value) {
    for (size_t i = 0; i < a.size();) {
        const size_t run = 1 + rng() % 60;
        // On average one run in `zero_in` takes a random byte as its value and the others take
        // `run_value`; single pixels inside a run are still replaced at random below.
        const bool keep = rng() % zero_in != 0;
        const uint8_t v = keep ? run_value : uint8_t(rng() % 256);
        for (size_t k = 0; k < run && i < a.size(); ++k, ++i)
            a[i] = rng() % 9 == 0 ? uint8_t(rng() % 256) : v;
    }
}

}  // namespace

// Counts of one path's mismatches, printed with the path's name.
void check_path(const char *what, uint32_t path, uint32_t mismatches) {
    if (mismatches == 0) return;
    std::printf("  %s on the %s path: %u mismatches\n", what, kernel_path_name(path),
                mismatches);
    // One failure is added per call, however many mismatches were counted, so a bad path doesn't
    // flood the total.
    ++harness::current_failures;
}

TEST_CASE(capture_and_reconcile_match_plain_loops_on_every_path) {
    each_kernel_path([&](uint32_t path) {
        uint32_t mismatches = 0;
        for (uint32_t seed = 1; seed <= 150; ++seed) {
            // Seeding again for each stage gives every processor path the same inputs, so a
            // mismatch on just one path points to that path's kernel.
            std::mt19937 rng(seed);
            const int32_t w = int32_t(1 + rng() % 300), h = int32_t(1 + rng() % 30);
            const size_t n = size_t(w) * h;
            Plane before(n), owner(n);
            for (uint8_t &b : before) b = uint8_t(rng() % 7 == 0 ? 253 : rng() % 256);
            Plane indices = before, after = before;
            for (size_t i = 0; i < n; ++i) {
                // About one record in 40 is made to disagree with `before`, which exercises the
                // rule that clears stale owners.
                if (rng() % 40 == 0) indices[i] = uint8_t(indices[i] + 1);
                if (rng() % 4 == 0) after[i] = uint8_t(rng() % 5 == 0 ? 253 : rng() % 256);
            }
            random_planes(rng, owner, 2, 0);
            // Both versions write to their planes, so each gets its own copy of the same start.
            Plane o1 = owner, i1 = indices, o2 = owner, i2 = indices;
            RowRange r1{}, r2{};
            const uint8_t value = uint8_t(rng() % 256);
            const int32_t c1 = wg17_capture_rows(o1.data(), i1.data(), before.data(), after.data(),
                                                 w, h, value, &r1);
            const int32_t c2 = plain_capture(o2, i2, before, after, w, h, value, r2);
            mismatches += c1 != c2 || o1 != o2 || i1 != i2 || r1.first != r2.first ||
                          r1.last != r2.last;

            // Keeps f <= l < h: with h = 30 and f = 10, l falls between 10 and 29.
            const int32_t f = int32_t(rng() % h), l = f + int32_t(rng() % (h - f));
            const int32_t pitch = w + int32_t(rng() % 5);
            Plane live(size_t(l - f + 1) * pitch, 0);
            for (int32_t r = f; r <= l; ++r)
                for (int32_t x = 0; x < w; ++x)
                    live[size_t(l - r) * pitch + x] =
                        rng() % 6 == 0 ? uint8_t(rng() % 256) : i1[size_t(r) * w + x];
            // Both re-verifications start from the kernel's captured planes, so a capture mismatch
            // isn't counted a second time here.
            Plane v1 = o1, v2 = o1;
            RowRange q1{f, l}, q2{f, l};
            const int32_t k1 =
                wg17_reconcile_rows(v1.data(), i1.data(), live.data(), w, pitch, &q1);
            const int32_t k2 = plain_reconcile(v2, i1, live, w, pitch, q2);
            mismatches += k1 != k2 || v1 != v2 || q1.first != q2.first || q1.last != q2.last;
        }
        check_path("capture and re-verification", path, mismatches);
    });
}

TEST_CASE(composition_matches_plain_loop_on_every_path) {
    palette_t base{};
    std::unique_ptr<palette_t[]> table(new palette_t[81]);
    std::mt19937 colours(5);
    for (uint32_t c = 0; c < 256; ++c) base[c] = colours() & 0xFFFFFF;
    // A fifth of the table's colours equal the base colour. Such pixels are owned but look
    // unchanged, and the returned count must leave them out.
    for (uint32_t k = 0; k < 81; ++k)
        for (uint32_t c = 0; c < 256; ++c)
            table[k][c] = colours() % 5 == 0 ? base[c] : colours() & 0xFFFFFF;
    std::unique_ptr<ComposeTable> rows(new ComposeTable);
    std::printf("  paths:");
    each_kernel_path([&](uint32_t path) {
        std::printf(" %s", kernel_path_name(path));
        uint32_t mismatches = 0, refreshed = 0;
        for (uint32_t seed = 1; seed <= 150; ++seed) {
            std::mt19937 rng(seed);
            const int32_t w = int32_t(1 + rng() % 300), h = int32_t(1 + rng() % 20);
            Plane indices(size_t(w) * h), owner(size_t(w) * h);
            for (uint8_t &c : indices) c = uint8_t(rng() % 256);
            random_planes(rng, owner, 3, uint8_t(1 + rng() % 90));
            ChairColors chair{};
            for (uint32_t k = 0; k < 176; ++k) chair.slots[k] = uint8_t(rng());
            // The count can exceed the 176 slots, but an owner byte is at most 255, so the highest
            // slot read is 255 - 81 = 174.
            chair.count = rng() % 180;
            const ChairColors *chair_arg = rng() % 4 ? &chair : nullptr;
            const uint32_t count = rng() % 6 == 0 ? 81 + rng() % 100 : rng() % 81;
            const int32_t tw = int32_t(1 + rng() % w), th = int32_t(1 + rng() % h);
            // The offsets are limited so that the rectangle stays inside the stage: w = 300 and tw
            // = 280 allow src_x from 0 to 20.
            const Transfer t{int32_t(rng() % (w - tw + 1)), int32_t(rng() % (h - th + 1)), 0, 0,
                             tw, th};
            std::vector<uint32_t> out(size_t(tw) * th);
            const int32_t got = wg26_compose_multi(indices.data(), owner.data(), w, h, &t, &base,
                                                   table.get(), count, chair_arg, out.data(),
                                                   uint32_t(out.size()));
            int32_t want = 0;
            for (int32_t i = 0; i < th; ++i)
                for (int32_t j = 0; j < tw; ++j) {
                    const size_t p = size_t(t.src_y + i) * w + t.src_x + j;
                    const uint32_t colour = plain_colour(base, table.get(), count, chair_arg,
                                                         indices[p], owner[p]);
                    want += colour != base[indices[p]];
                    mismatches += out[size_t(i) * tw + j] != colour;
                }
            mismatches += got != want;
            // Without an output buffer the kernel must still return the same count.
            mismatches += wg26_compose_multi(indices.data(), owner.data(), w, h, &t, &base,
                                             table.get(), count, chair_arg, nullptr,
                                             uint32_t(out.size())) != want;

            // The live rows (bottom-up) differ from the record here and there: the fused
            // pass refreshes the planes and composes them as they then are.
            wg26_fill_compose_rows(rows.get(), 0, 255, &base, table.get(), count, chair_arg);
            Plane live(size_t(w) * th);
            for (int32_t i = 0; i < th; ++i)
                for (int32_t x = 0; x < w; ++x)
                    live[size_t(th - 1 - i) * w + x] =
                        rng() % 7 == 0 ? uint8_t(rng()) : indices[size_t(t.src_y + i) * w + x];
            // Only pixels inside the transfer change in these copies. Comparing the whole planes
            // afterwards also catches a kernel that writes outside the rectangle.
            Plane fresh_indices = indices, fresh_owner = owner;
            for (int32_t i = 0; i < th; ++i)
                for (int32_t j = 0; j < tw; ++j) {
                    const size_t p = size_t(t.src_y + i) * w + t.src_x + j;
                    const uint8_t b = live[size_t(th - 1 - i) * w + t.src_x + j];
                    // The comparison needs the old index, so it comes before the line that
                    // overwrites it.
                    if (b != fresh_indices[p]) fresh_owner[p] = 0;
                    fresh_indices[p] = b;
                }
            int32_t want_fresh = 0;
            std::vector<uint32_t> want_out(out.size());
            for (int32_t i = 0; i < th; ++i)
                for (int32_t j = 0; j < tw; ++j) {
                    const size_t p = size_t(t.src_y + i) * w + t.src_x + j;
                    const uint32_t colour = plain_colour(base, table.get(), count, chair_arg,
                                                         fresh_indices[p], fresh_owner[p]);
                    want_fresh += colour != base[fresh_indices[p]];
                    want_out[size_t(i) * tw + j] = colour;
                }
            // This call changes `indices` and `owner` themselves, so it must follow the plain
            // composition checks and the copies made above.
            refreshed += wg26_refresh_compose(rows.get(), indices.data(), owner.data(), w, h,
                                              &t, live.data(), w, out.data(), tw,
                                              uint32_t(out.size())) != want_fresh;
            refreshed += out != want_out || indices != fresh_indices || owner != fresh_owner;
        }
        check_path("composition", path, mismatches);
        check_path("refresh and composition", path, refreshed);
    });
    std::printf("\n");
}

// The photo's colour of a pixel as the rules state it, and the whole photo plainly.
uint32_t plain_photo_colour(const uint32_t *dib_colours, const palette_t *table, uint32_t count,
                            const ChairColors *chair, uint8_t t, uint8_t recorded, uint8_t o) {
    // The photo shows something other than what was recorded here, so the owner says nothing about
    // this pixel and the photo's own colour stands.
    if (recorded != t) return dib_colours[t];
    if (t != 253 && o > 80 && chair && uint32_t(o - 81) < chair->count)
        return dib_colours[chair->slots[o - 81]];
    // The table's top byte is random in this test and a photo pixel has only three bytes, hence
    // the mask.
    if (o != 0 && o <= count && o <= 80 && t >= 10 && t <= 245) return table[o][t] & 0xFFFFFF;
    return dib_colours[t];
}

TEST_CASE(photo_matches_plain_loop_on_every_path) {
    std::unique_ptr<palette_t[]> table(new palette_t[81]);
    std::mt19937 colours(9);
    uint32_t dib_colours[256];
    for (uint32_t c = 0; c < 256; ++c) dib_colours[c] = colours() & 0xFFFFFF;
    for (uint32_t k = 0; k < 81; ++k)
        for (uint32_t c = 0; c < 256; ++c)
            table[k][c] = colours() % 5 == 0 ? dib_colours[c] : colours();
    each_kernel_path([&](uint32_t path) {
        uint32_t mismatches = 0;
        for (uint32_t seed = 1; seed <= 120; ++seed) {
            std::mt19937 rng(seed);
            const int32_t w = int32_t(1 + rng() % 300), h = int32_t(1 + rng() % 12);
            const int32_t x = int32_t(rng() % 4), y = int32_t(rng() % 3);
            const int32_t pw = w + x + int32_t(rng() % 3), ph = h + y + int32_t(rng() % 3);
            const uint32_t row8 = photo_row8(uint32_t(w)), row24 = photo_row24(uint32_t(w));
            // The pixels start at 1064: a 40-byte header followed by 256 colours of 4 bytes each.
            std::vector<uint8_t> dib(1064 + size_t(row8) * h, 0);
            const uint32_t header[6] = {40, uint32_t(w), uint32_t(h), 1 | 8 << 16, 0,
                                        row8 * uint32_t(h)};
            std::memcpy(dib.data(), header, sizeof header);
            for (uint32_t c = 0; c < 256; ++c)
                std::memcpy(&dib[40 + 4 * c], &dib_colours[c], 4);
            Plane indices(size_t(pw) * ph), owner(size_t(pw) * ph);
            for (uint8_t &v : indices) v = uint8_t(rng());
            random_planes(rng, owner, 3, uint8_t(1 + rng() % 90));
            for (int32_t m = 0; m < h; ++m)   // memory row m: plane row y + h - 1 - m
                for (int32_t k = 0; k < w; ++k) {
                    // With y = 2 and h = 12, memory row 0 is plane row 13 and memory row 11 is
                    // plane row 2.
                    const size_t p = size_t(y + h - 1 - m) * pw + x + k;
                    // About one pixel in nine gets a random byte, so that some of them disagree
                    // with the record.
                    dib[1064 + size_t(m) * row8 + k] = rng() % 9 ? indices[p] : uint8_t(rng());
                }
            ChairColors chair{};
            for (uint32_t k = 0; k < 176; ++k) chair.slots[k] = uint8_t(rng());
            chair.count = rng() % 12;
            const uint32_t count = rng() % 6 == 0 ? 81 + rng() % 100 : rng() % 81;
            const ChairColors *chair_arg = rng() % 4 ? &chair : nullptr;
            // The filler is not zero, so row padding that the kernel fails to write shows up in
            // the check below.
            std::vector<uint8_t> out(40 + size_t(row24) * h, 0xCD);
            const uint32_t got = wg26_photo_compose(dib.data(), uint32_t(dib.size()),
                                                    indices.data(), owner.data(), pw, ph, x, y,
                                                    table.get(), count, chair_arg, out.data(),
                                                    uint32_t(out.size()));
            uint32_t want = 0;
            for (int32_t m = 0; m < h; ++m) {
                const uint8_t *row = &out[40 + size_t(m) * row24];
                for (int32_t k = 0; k < w; ++k) {
                    const size_t p = size_t(y + h - 1 - m) * pw + x + k;
                    const uint8_t t = dib[1064 + size_t(m) * row8 + k];
                    const uint32_t colour = plain_photo_colour(dib_colours, table.get(), count,
                                                               chair_arg, t, indices[p], owner[p]);
                    want += colour != dib_colours[t];
                    // Output pixels follow the 40-byte header directly, three bytes each with the
                    // lowest colour byte first; they are joined here into the same form as
                    // `dib_colours`.
                    const uint32_t have =
                        uint32_t(row[3 * k]) | row[3 * k + 1] << 8 | row[3 * k + 2] << 16;
                    mismatches += have != colour;
                }
                // The bytes between the last pixel and the end of the row must be zero.
                for (uint32_t b = 3 * uint32_t(w); b < row24; ++b) mismatches += row[b] != 0;
            }
            mismatches += got != want;
        }
        check_path("photo", path, mismatches);
    });
}

HARNESS_MAIN()
