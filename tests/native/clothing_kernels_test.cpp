// The clothing capture kernels: the mapping of a primitive's box into its drawport and the
// stage, the marks a primitive leaves, and the merge into the owner plane, in tables of
// cases and against plain reference loops on random planes. The merge is also checked
// together with what presentation shows, which reads owners only inside the column spans.
// The copy of a capture's rows, the marks and the merge run on every processor path the
// machine has.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

#include "chair/chair_state.h"
#include "clothing/cloth_paths.h"
#include "clothing/clothing_core.h"
#include "os/kernel_paths.h"
#include "render/native_frame_core.h"
#include "render/visible_core.h"
#include "reference/compose_reference.h"
#include "reference/each_kernel_path.h"
#include "reference/span_reference.h"

namespace {

using Plane = std::vector<uint8_t>;

// Builds a packed layout, with the stride equal to the width. An origin is added to a drawport
// coordinate to get a position in that bitmap, so port(64, 96, -100, -50) puts drawport column 110
// at bitmap column 10.
PortLayout port(int32_t width, int32_t height, int32_t origin_x, int32_t origin_y) {
    PortLayout p{};
    p.width = width;
    p.height = height;
    p.origin_x = origin_x;
    p.origin_y = origin_y;
    p.stride = width;
    return p;
}

// ---------------------------------------------------------------------------------------
// wg18_map_primitive

struct MapCase {
    const char *name;
    GameRect box;
    // Grows the box on all four sides before any clipping. A negative value is expected to be
    // refused.
    int32_t margin;
    PortLayout prim, stage;
    // Largest width and height accepted, tested against the area left after clipping and not
    // against the grown box.
    int32_t limit;
    int ok;
    // Compared only when ok is 1; refused cases leave it empty.
    PrimitiveArea area;
};

const MapCase map_cases[] = {
    {"inside the stage", {10, 20, 15, 30}, 8, port(640, 480, 0, 0), port(640, 480, 0, 0), 512,
     1, {2, 12, 21, 26, 2, 12}},
    {"margin clipped at the corner", {2, 3, 6, 7}, 8, port(640, 480, 0, 0),
     port(640, 480, 0, 0), 512, 1, {0, 0, 14, 15, 0, 0}},
    {"right and bottom edges", {630, 470, 640, 480}, 8, port(640, 480, 0, 0),
     port(640, 480, 0, 0), 512, 1, {622, 462, 18, 18, 622, 462}},
    // A 64 x 96 scratch drawport at the baby's place (100, 50): drawport coordinates are
    // the stage's, its bitmap starts at the baby's corner.
    {"scratch drawport", {110, 60, 120, 70}, 8, port(64, 96, -100, -50), port(640, 480, 0, 0),
     512, 1, {2, 2, 26, 26, 102, 52}},
    {"scratch clips to its own bitmap", {90, 40, 104, 56}, 0, port(64, 96, -100, -50),
     port(640, 480, 0, 0), 512, 1, {0, 0, 4, 6, 100, 50}},
    {"stage origin shifts the stage position", {0, 0, 4, 4}, 0, port(640, 480, 0, 0),
     port(640, 480, 5, 7), 512, 1, {0, 0, 4, 4, 5, 7}},
    {"exactly the limit wide", {0, 0, 512, 4}, 0, port(1000, 100, 0, 0), port(1000, 100, 0, 0),
     512, 1, {0, 0, 512, 4, 0, 0}},
    {"wider than the limit after clipping", {10, 0, 507, 4}, 8, port(1000, 100, 0, 0),
     port(1000, 100, 0, 0), 512, 0, {}},
    {"wide box clipped down to the limit", {-300, 0, 512, 4}, 0, port(1000, 100, 0, 0),
     port(1000, 100, 0, 0), 512, 1, {0, 0, 512, 4, 0, 0}},
    {"taller than the limit", {0, 0, 4, 600}, 0, port(100, 1000, 0, 0), port(100, 1000, 0, 0),
     512, 0, {}},
    {"empty box", {10, 10, 10, 20}, 8, port(640, 480, 0, 0), port(640, 480, 0, 0), 512, 0, {}},
    {"inverted box", {10, 20, 20, 10}, 8, port(640, 480, 0, 0), port(640, 480, 0, 0), 512, 0, {}},
    {"negative margin", {10, 10, 20, 20}, -1, port(640, 480, 0, 0), port(640, 480, 0, 0), 512,
     0, {}},
    {"zero limit", {10, 10, 20, 20}, 0, port(640, 480, 0, 0), port(640, 480, 0, 0), 0, 0, {}},
    {"zero-width drawport", {10, 10, 20, 20}, 0, port(0, 480, 0, 0), port(640, 480, 0, 0), 512,
     0, {}},
    {"entirely off the stage", {700, 10, 720, 20}, 8, port(800, 480, 0, 0),
     port(640, 480, 0, 0), 512, 0, {}},
    {"origins far out do not overflow", {0, 0, 10, 10}, 100, port(64, 64, INT32_MAX - 10, 0),
     port(640, 480, INT32_MIN + 10, 0), 512, 0, {}},
};

TEST(ClothingMap, Cases) {
    for (const MapCase &c : map_cases) {
        // No accepted case expects -1 in a field, so a field the mapping failed to write shows up
        // in the comparisons below.
        PrimitiveArea area{-1, -1, -1, -1, -1, -1};
        const int ok = wg18_map_primitive(&c.box, c.margin, &c.prim, &c.stage, c.limit, &area);
        EXPECT_EQ(ok, c.ok) << c.name;
        // The area means something only when the mapping succeeded and was meant to. A
        // disagreement between the two has already been reported by the check above, so the fields
        // are not compared on top of it.
        if (!ok || !c.ok) continue;
        EXPECT_EQ(area.column, c.area.column) << c.name;
        EXPECT_EQ(area.row, c.area.row) << c.name;
        EXPECT_EQ(area.width, c.area.width) << c.name;
        EXPECT_EQ(area.height, c.area.height) << c.name;
        EXPECT_EQ(area.stage_x, c.area.stage_x) << c.name;
        EXPECT_EQ(area.stage_y, c.area.stage_y) << c.name;
    }
}

// One axis by enumeration: the drawport coordinates inside the grown box whose bitmap
// positions lie in both bitmaps.
bool reference_axis(int32_t low, int32_t high, int32_t margin, int32_t po, int32_t ps,
                    int32_t so, int32_t ss, int32_t *first, int32_t *count) {
    *first = 0;
    *count = 0;
    // The box's high edge is exclusive, so the grown interval is low - margin up to but not
    // including high + margin. For 10..15 and a margin of 8 that is 2 to 22, which is 21
    // coordinates.
    for (int32_t c = low - margin; c < high + margin; ++c) {
        // po and ps are the origin and size of the primitive's bitmap on this axis, so and ss
        // those of the stage. A coordinate counts only if both bitmaps hold it. Each test keeps
        // one interval, so the survivors are contiguous and a first coordinate with a count
        // describes them fully.
        if (c + po < 0 || c + po >= ps || c + so < 0 || c + so >= ss) continue;
        if (*count == 0) *first = c;
        ++*count;
    }
    // On false both outputs are zero, and the caller must not take the first coordinate for a real
    // position.
    return *count > 0;
}

TEST(ClothingMap, MatchesEnumerationOnRandomGeometry) {
    std::mt19937 rng(18);
    // Both bounds are inclusive, so pick(0, 40) can return 40.
    auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    for (int round = 0; round < 4000; ++round) {
        // Small bitmaps with origins on both sides of zero make boxes that are clipped at either
        // edge, or miss one bitmap altogether, common within the rounds.
        const PortLayout prim = port(pick(1, 90), pick(1, 90), pick(-80, 40), pick(-80, 40));
        const PortLayout stage = port(pick(1, 160), pick(1, 160), pick(-20, 20), pick(-20, 20));
        const int32_t l = pick(-60, 120), t = pick(-60, 120);
        // The extents can be 0, so empty boxes occur too; inverted ones do not and are left to the
        // table of cases.
        const GameRect box{l, t, l + pick(0, 40), t + pick(0, 40)};
        const int32_t margin = pick(0, 12), limit = pick(1, 60);
        int32_t fx, nx, fy, ny;
        // Emptiness has to be tested before the margin is applied: an empty 10..10 grown by 8
        // would enumerate 2..18 and look like a valid area. The chain also stops at the first
        // failure, so fy and ny may stay unset.
        const bool any = box.left < box.right && box.top < box.bottom &&
                         reference_axis(box.left, box.right, margin, prim.origin_x, prim.width,
                                        stage.origin_x, stage.width, &fx, &nx) &&
                         reference_axis(box.top, box.bottom, margin, prim.origin_y, prim.height,
                                        stage.origin_y, stage.height, &fy, &ny);
        // nx and ny are read only when any is true, which is what guarantees that both axes were
        // enumerated.
        const bool want = any && nx <= limit && ny <= limit;
        PrimitiveArea area;
        ASSERT_EQ(wg18_map_primitive(&box, margin, &prim, &stage, limit, &area), want ? 1 : 0)
            << "round " << round;
        if (!want) continue;
        // fx is a drawport coordinate, so the primitive's origin turns it into a bitmap column
        // here, and the stage's origin turns the same fx into a stage column further down.
        ASSERT_EQ(area.column, fx + prim.origin_x);
        ASSERT_EQ(area.row, fy + prim.origin_y);
        ASSERT_EQ(area.width, nx);
        ASSERT_EQ(area.height, ny);
        ASSERT_EQ(area.stage_x, fx + stage.origin_x);
        ASSERT_EQ(area.stage_y, fy + stage.origin_y);
    }
}

// ---------------------------------------------------------------------------------------
// wg18_mark_delta

TEST(ClothingRows, EachRowIsCopiedWholeAndNothingPastTheRows) {
    // Widths around the vector sizes, rows read top-down and bottom-up at wider pitches, into
    // a packed buffer with guard bytes after it.
    std::mt19937 rng(11);
    each_kernel_path([&](uint32_t path) {
        SCOPED_TRACE(kernel_path_name(path));
        // The widths sit on, just below and just above multiples of 16, 32 and 64, where a block
        // loop hands over to its tail; width 1 has no full block at all.
        for (const int32_t w : {1, 15, 16, 17, 31, 32, 33, 63, 64, 65, 100, 512}) {
            for (const bool bottom_up : {false, true}) {
                // The five extra bytes at the end of each source row hold random data, so a copy
                // that steps by the width instead of the pitch goes out of line from the second
                // row on.
                const int32_t h = 7, pitch = w + 5;
                Plane bitmap(size_t(pitch) * h);
                for (auto &b : bitmap) b = uint8_t(rng());
                // The 64 bytes after the packed rows keep 0xA5 unless the copy stores past its
                // last row, for example by finishing a short tail with a full vector.
                Plane out(size_t(w) * h + 64, 0xA5);
                // For a bottom-up bitmap the top row is stored last, so reading starts there and
                // steps back by a negative pitch. With h = 7, output row 0 comes from stored row 6
                // and output row 6 from stored row 0.
                const uint8_t *first = bottom_up ? bitmap.data() + size_t(h - 1) * pitch
                                                 : bitmap.data();
                kernel_paths.cloth_copy_rows(
                    ClothRows{out.data(), first, bottom_up ? -pitch : pitch, w, h});
                for (int32_t i = 0; i < h; ++i)
                    for (int32_t j = 0; j < w; ++j)
                        ASSERT_EQ(out[size_t(i) * w + j],
                                  bitmap[size_t(bottom_up ? h - 1 - i : i) * pitch + j])
                            << w << " " << i << " " << j;
                for (size_t k = size_t(w) * h; k < out.size(); ++k) ASSERT_EQ(out[k], 0xA5) << w;
            }
        }
    });
}

TEST(ClothingMarks, ChangedPixelsTakeTheKindAndTheKeyIndexClearsTheMark) {
    each_kernel_path([&](uint32_t path) {
        SCOPED_TRACE(kernel_path_name(path));
        // A 3 x 2 primitive placed at stage (1, 1) of a 5 x 4 plane.
        const Plane before = {10, 11, 12, 13, 14, 15};
        // Pixels 1, 2 and 4 differ from before (11 to 40, 12 to 253, 14 to 41), which gives the
        // count of 3. Pixel 2 draws the key index 253, so it counts as changed although it ends up
        // without a mark.
        const Plane after = {10, 40, 253, 13, 41, 15};
        // Backgrounds of 9 and 7 stand apart from the kind and from the drawn indices, so a write
        // outside the changed pixels is visible in the full comparison.
        Plane mask(20, 9), value(20, 7);
        EXPECT_EQ(wg18_mark_delta(before.data(), after.data(), 3, 2, mask.data(), value.data(), 5, 1,
                                  1, 6),
                  3);
        // Primitive pixel (0, 0) lands on stage index 1 * 5 + 1 = 6, so changed pixels 1, 2 and 4
        // land on 7, 8 and 12. Index 8 gets mark 0 but still takes the value 253.
        const Plane want_mask = {9, 9, 9, 9, 9,  9, 9, 6, 0, 9,  9, 9, 6, 9, 9,  9, 9, 9, 9, 9};
        const Plane want_value = {7, 7, 7, 7, 7,  7, 7, 40, 253, 7,  7, 7, 41, 7, 7,  7, 7, 7, 7, 7};
        EXPECT_EQ(mask, want_mask);
        EXPECT_EQ(value, want_value);
        // A body primitive (kind 0) erases the marks of what it changed, and leaves pixels
        // without a mark alone.
        const Plane later = {10, 40, 253, 50, 42, 16};
        mask[13] = 0;   // under the last pixel
        // The last three pixels change, at stage indices 11, 12 and 13. Index 11 still holds the
        // background mark 9 and index 12 the mark 6, so both are cleared and counted. Index 13 was
        // set to 0 and is skipped, which makes the result 2.
        EXPECT_EQ(wg18_mark_delta(after.data(), later.data(), 3, 2, mask.data(), value.data(), 5, 1,
                                  1, 0),
                  2);
        EXPECT_EQ(mask[11], 0);
        EXPECT_EQ(value[11], 50);
        EXPECT_EQ(mask[12], 0);
        EXPECT_EQ(value[12], 42);
        EXPECT_EQ(mask[13], 0);
        EXPECT_EQ(value[13], 7);
        // Pixel 1 is the same in after and later, so its earlier mark has to survive the body
        // primitive.
        EXPECT_EQ(mask[7], 6);
    });
}

TEST(ClothingMarks, MatchesReferenceOnRandomRectangles) {
    each_kernel_path([&](uint32_t path) {
        SCOPED_TRACE(kernel_path_name(path));
        std::mt19937 rng(7);
        auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
        for (int round = 0; round < 300; ++round) {
            const int32_t sw = pick(1, 70), sh = pick(1, 40);
            // The size is drawn first and the position from the room that remains, so the
            // rectangle always lies inside the stage.
            const int32_t w = pick(1, sw), h = pick(1, sh);
            const int32_t sx = pick(0, sw - w), sy = pick(0, sh - h);
            // Kind 0 is drawn a quarter of the time because it follows a rule of its own: it
            // touches only pixels that already have a mark.
            const uint8_t kind = uint8_t(pick(0, 3) == 0 ? 0 : pick(1, 81));
            Plane before(size_t(w) * h), after(size_t(w) * h);
            for (size_t i = 0; i < before.size(); ++i) {
                // The narrow range 250..255 makes the key index 253 frequent on both sides,
                // including pixels that change from it, to it, or keep it.
                before[i] = uint8_t(pick(250, 255));
                after[i] = pick(0, 2) ? before[i] : uint8_t(pick(250, 255));
            }
            Plane mask(size_t(sw) * sh), value(size_t(sw) * sh);
            for (auto &b : mask) b = pick(0, 1) ? 0 : uint8_t(pick(1, 81));
            for (auto &b : value) b = uint8_t(pick(0, 255));
            // The expected planes start from the same random contents as the real ones, so
            // untouched pixels are compared as well. The copies must be taken before the kernel
            // writes.
            Plane want_mask = mask, want_value = value;
            int32_t want = 0;
            // Stage pixel by stage pixel: where it lies in the rectangle, if it does.
            for (int32_t y = 0; y < sh; ++y)
                for (int32_t x = 0; x < sw; ++x) {
                    const int32_t i = y - sy, j = x - sx;
                    if (i < 0 || j < 0 || i >= h || j >= w) continue;
                    const uint8_t b = before[size_t(i) * w + j], a = after[size_t(i) * w + j];
                    // For kind 0 an unmarked pixel is skipped completely: neither its value nor
                    // the count moves.
                    if (a == b || (kind == 0 && want_mask[size_t(y) * sw + x] == 0)) continue;
                    want_mask[size_t(y) * sw + x] = a == 253 ? 0 : kind;
                    want_value[size_t(y) * sw + x] = a;
                    ++want;
                }
            // These copies must be made before the next call, which changes mask and value in
            // place; the stepped variant has to start from the same state to be held to the same
            // expected planes.
            Plane stepped_mask = mask, stepped_value = value;
            ASSERT_EQ(wg18_mark_delta(before.data(), after.data(), w, h, mask.data(), value.data(),
                                      sw, sx, sy, kind),
                      want);
            ASSERT_EQ(mask, want_mask);
            ASSERT_EQ(value, want_value);
            // The same with the after rows bottom-up at a wider pitch, read from the top row.
            const int32_t pitch = w + pick(0, 9);
            // The filler 0x5A lies in the gap between the width and the pitch. Reading it as
            // pixels would turn up as false changes.
            Plane bitmap(size_t(pitch) * h, 0x5A);
            for (int32_t i = 0; i < h; ++i)
                std::copy_n(after.begin() + ptrdiff_t(i) * w, w,
                            bitmap.begin() + ptrdiff_t(h - 1 - i) * pitch);
            // Starts at the last stored row, which holds the top row of after, and walks back by
            // the pitch. The count and both planes must match the packed call exactly.
            ASSERT_EQ(mark_delta_stepped(before.data(), bitmap.data() + size_t(h - 1) * pitch, -pitch,
                                         w, h, stepped_mask.data(), stepped_value.data(), sw, sx, sy,
                                         kind),
                      want);
            ASSERT_EQ(stepped_mask, want_mask);
            ASSERT_EQ(stepped_value, want_value);
        }
    });
}

TEST(ClothingMarks, TheLargestCapturesCountEveryChangedPixel) {
    each_kernel_path([&](uint32_t path) {
        SCOPED_TRACE(kernel_path_name(path));
        // Captures of the largest size and just under it: thousands of blocks, each changing the
        // same lanes, counted per lane, so the sums must not wrap. Lane 3 of each block keeps
        // its index, lane 7 draws the key index. Rows of more blocks than a lane can count, too.
        for (const int32_t w : {512, 500, 4112}) {
            const int32_t h = w > 512 ? 3 : 512;
            const size_t n = size_t(w) * h;
            Plane before(n, 40), after(n, 41), mask(n, 0), value(n, 0);
            int32_t want = 0;
            for (size_t p = 0; p < n; ++p) {
                // The lane is taken from the column, not from p, because with a width of 500 the
                // rows do not start on a multiple of 16.
                const size_t lane = p % size_t(w) % 16;
                if (lane == 3) after[p] = 40;
                if (lane == 7) after[p] = 253;
                // Lane 7 counts because 40 to 253 is a change, and only lane 3 does not. That is
                // 15 of 16 pixels, or 480 in a row of 512.
                want += after[p] != before[p];
            }
            ASSERT_EQ(wg18_mark_delta(before.data(), after.data(), w, h, mask.data(), value.data(),
                                      w, 0, 0, 5),
                      want)
                << w;
            for (size_t p = 0; p < n; ++p) {
                const uint8_t k = after[p] == before[p] || after[p] == 253 ? 0 : 5;
                ASSERT_EQ(mask[p], k) << w << " " << p;
            }
            // A body primitive then takes back every marked pixel it changes.
            Plane again(n, 42);
            int32_t taken = 0;
            // Counted before the call, which clears those marks. Lanes 3 and 7 have none, so 14
            // pixels of a full block are taken back.
            for (size_t p = 0; p < n; ++p) taken += mask[p] != 0;
            ASSERT_EQ(wg18_mark_delta(after.data(), again.data(), w, h, mask.data(), value.data(), w,
                                      0, 0, 0),
                      taken)
                << w;
        }
    });
}

TEST(ClothingMarks, MarksInAnAreaAreFoundWhereverTheyLie) {
    // A 40 x 6 plane; the area is 17 x 3 at (5, 2): one 16-pixel block and one pixel a row.
    Plane mask(40 * 6, 0);
    // Only the size and the stage position matter to the expected results: stage columns 5..21 and
    // rows 2..4.
    const PrimitiveArea area{0, 0, 17, 3, 5, 2};
    EXPECT_EQ(wg18_marks_in(mask.data(), 40, &area), 0);
    // (21, 4) is the single pixel past the 16-pixel block on the last row, and (5, 2) is the first
    // corner. The four misses lie one step outside: right of the area, left of it, above it and
    // below it.
    const struct {
        int x, y, found;
    } marks[] = {{21, 4, 1}, {5, 2, 1}, {12, 3, 1}, {22, 3, 0}, {4, 2, 0}, {10, 1, 0}, {10, 5, 0}};
    for (const auto &m : marks) {
        mask[size_t(m.y) * 40 + m.x] = 3;
        EXPECT_EQ(wg18_marks_in(mask.data(), 40, &area), m.found) << m.x << "," << m.y;
        int32_t first = -1, last = -1;
        EXPECT_EQ(wg18_marked_rows(mask.data(), 40, &area, &first, &last), m.found);
        // Rows are reported relative to the area's top, so stage row 4 comes back as 2. For a miss
        // the two outputs are not checked.
        if (m.found) EXPECT_TRUE(first == m.y - 2 && last == m.y - 2) << m.x << "," << m.y;
        // Removed again so that the next entry is tested with a single mark in the plane.
        mask[size_t(m.y) * 40 + m.x] = 0;
    }
    // Marks on the area's first and last rows, and outside it below and above.
    for (const int y : {1, 2, 4, 5}) mask[size_t(y) * 40 + 12] = 3;
    // Rows 1 and 5 lie outside the area. The marks on stage rows 2 and 4 give 0 and 2, and the
    // unmarked row between them does not matter.
    int32_t first = -1, last = -1;
    EXPECT_EQ(wg18_marked_rows(mask.data(), 40, &area, &first, &last), 1);
    EXPECT_EQ(first, 0);
    EXPECT_EQ(last, 2);
    // With stage row 2 cleared, the mark on row 1 just above the area must not be picked up, so
    // both ends become 2.
    mask[size_t(2) * 40 + 12] = 0;
    EXPECT_EQ(wg18_marked_rows(mask.data(), 40, &area, &first, &last), 1);
    EXPECT_EQ(first, 2);
    EXPECT_EQ(last, 2);
}

// ---------------------------------------------------------------------------------------
// wg23_apply_clothing_rows

// The merge as stated, with no column spans.
int32_t reference_merge(uint8_t *owner, const uint8_t *indices, const uint8_t *before,
                        const uint8_t *mask, const uint8_t *value, int32_t width, int32_t height,
                        uint8_t scope_id, RowRange *rows, int32_t cloth_first, int32_t cloth_last,
                        uint32_t *excluded, uint32_t *garment) {
    *excluded = *garment = 0;
    // An empty range has last below first. Starting from height lets the clothing rows replace it
    // through min and max, and if those are empty too, no row is visited.
    int32_t start = rows->last < rows->first ? height : rows->first;
    int32_t end = rows->last;
    if (cloth_first <= cloth_last) {
        start = std::min(start, cloth_first);
        end = std::max(end, cloth_last);
    }
    // Clamping comes after the union because clothing rows may reach beyond the plane.
    start = std::max(start, 0);
    end = std::min(end, height - 1);
    *rows = {height, -1};
    for (int32_t r = start; r <= end; ++r)
        for (int32_t x = 0; x < width; ++x) {
            const size_t p = size_t(r) * width + x;
            const uint8_t m = mask[p], v = indices[p];
            // A mark is honoured only while the stage still shows the index recorded with it. If
            // something drew over the garment since, v differs from value and the owner stays as
            // it was. The key index is never given an owner.
            if (m == 0 || v == 253 || v != value[p]) continue;
            if (v != before[p]) {
                // Kind 1 stands for stock clothing and removes the owner. The pixel counts as
                // excluded only if it had one.
                if (m == 1) {
                    if (owner[p] != 0) ++*excluded;
                    owner[p] = 0;
                } else {
                    // Other kinds carry the owner id plus one, so mark 6 gives owner 5. The pixel
                    // counts as garment even if that id already owned it.
                    owner[p] = uint8_t(m - 1);
                    ++*garment;
                }
            } else if (scope_id != 0 && owner[p] == scope_id && m == 1) {
                owner[p] = 0;
                ++*excluded;
            }
        }
    // Counts afresh after the merge, over the visited rows only. The total is right for the whole
    // plane only if the incoming range covered all owned rows.
    int32_t total = 0;
    for (int32_t r = start; r <= end; ++r) {
        int32_t n = 0;
        for (int32_t x = 0; x < width; ++x) n += owner[size_t(r) * width + x] != 0;
        // Rows without an owner do not extend the range at either end, though they may lie between
        // its ends.
        if (n == 0) continue;
        total += n;
        rows->first = std::min(rows->first, r);
        rows->last = r;
    }
    return total;
}

struct MergePixel {
    const char *name;
    // Inputs of a plane of one pixel; index is what the stage shows now and before is what it
    // showed earlier.
    uint8_t mask, index, value, before, owner, scope;
    uint8_t owner_out;
    uint32_t excluded, garment;
};

// In the first case index 40 equals value 40 and differs from before 147, so mark 6 gives owner 5
// and one garment pixel. In the unchanged cases index equals before; with mark 1, owner 3 is
// removed under scope 3, but owner 7 stays.
const MergePixel merge_pixels[] = {
    {"custom garment drawn in this draw", 6, 40, 40, 147, 3, 3, 5, 0, 1},
    {"custom garment on a stock baby", 6, 40, 40, 147, 0, 0, 5, 0, 1},
    {"stock garment loses the baby's palette", 1, 40, 40, 147, 3, 3, 0, 1, 0},
    {"stock garment already without an owner", 1, 40, 40, 147, 0, 3, 0, 0, 0},
    {"overdrawn after the garment", 6, 41, 40, 147, 3, 3, 3, 0, 0},
    {"key index is never given", 6, 253, 253, 147, 0, 3, 0, 0, 0},
    {"no mark", 0, 40, 40, 147, 3, 3, 3, 0, 0},
    {"unchanged stock garment the baby owned", 1, 40, 40, 40, 3, 3, 0, 1, 0},
    {"unchanged stock garment of another owner", 1, 40, 40, 40, 7, 3, 7, 0, 0},
    {"unchanged stock garment on a stock baby", 1, 40, 40, 40, 7, 0, 7, 0, 0},
    {"unchanged custom garment keeps its owner", 6, 40, 40, 40, 3, 3, 3, 0, 0},
};

TEST(ClothingMerge, PixelRules) {
    each_kernel_path([&](uint32_t path) {
        SCOPED_TRACE(kernel_path_name(path));
        for (const MergePixel &c : merge_pixels) {
            uint8_t owner = c.owner;
            // The range, the span and the owned count passed below must agree with the owner
            // plane. For a plane of height 1 the empty range is {1, -1}.
            RowRange rows = c.owner != 0 ? RowRange{0, 0} : RowRange{1, -1};
            ColumnSpan span = c.owner != 0 ? ColumnSpan{0, 1} : ColumnSpan{0, 0};
            // Preset to 9 so that a counter the merge forgets to reset fails the comparison.
            uint32_t excluded = 9, garment = 9;
            const int32_t claimed = wg23_apply_clothing_rows(&owner, &c.index, &c.before, &c.mask,
                                                             &c.value, 1, 1, c.scope, &rows,
                                                             c.owner != 0 ? 1 : 0, 0, 0,
                                                             ColumnSpan{0, 1}, &span, &excluded,
                                                             &garment);
            EXPECT_EQ(owner, c.owner_out) << c.name;
            EXPECT_EQ(excluded, c.excluded) << c.name;
            EXPECT_EQ(garment, c.garment) << c.name;
            EXPECT_EQ(claimed, c.owner_out != 0 ? 1 : 0) << c.name;
            EXPECT_EQ(rows.last, c.owner_out != 0 ? 0 : -1) << c.name;
        }
    });
}

TEST(ClothingMerge, RowsWiderThanTheLaneCountsCountEveryPixel) {
    each_kernel_path([&](uint32_t path) {
        SCOPED_TRACE(kernel_path_name(path));
        // Two rows of 5000 pixels (over 300 blocks of 16 each), every pixel marked: the counts
        // of a row are kept per lane and must not wrap however long the row is.
        const int32_t w = 5000, h = 2;
        const size_t n = size_t(w) * h;
        Plane owner(n, 0), indices(n, 50), before(n, 40), mask(n, 3), value(n, 50);
        // Each kind of pixel keeps its place in every block of 16, so that its lane counts it
        // in every block.
        for (size_t p = 0; p < n; ++p) {
            // Taken from the column because 5000 is 312 blocks and a tail of 8, so the second row
            // does not start on a multiple of 16.
            const size_t lane = p % size_t(w) % 16;
            if (lane < 4) mask[p] = 1;                        // stock garment
            if (lane % 2 == 0) owner[p] = 4;                  // owned before
            if (lane == 2 || lane == 9) before[p] = 50;       // unchanged
        }
        RowRange rows{0, 1};
        std::vector<ColumnSpan> spans(size_t(h), ColumnSpan{0, int16_t(w)});
        Plane ref_owner = owner;
        RowRange ref_rows = rows;
        uint32_t ref_ex, ref_g, ex, g;
        // Must be counted before the merge, which rewrites owner in place.
        const int32_t owned = int32_t(n - size_t(std::count(owner.begin(), owner.end(), 0)));
        const int32_t ref_claimed = reference_merge(ref_owner.data(), indices.data(), before.data(),
                                                    mask.data(), value.data(), w, h, 4, &ref_rows,
                                                    0, h - 1, &ref_ex, &ref_g);
        const int32_t claimed = wg23_apply_clothing_rows(
            owner.data(), indices.data(), before.data(), mask.data(), value.data(), w, h, 4, &rows,
            owned, 0, h - 1, ColumnSpan{0, int16_t(w)}, spans.data(), &ex, &g);
        EXPECT_EQ(owner, ref_owner);
        EXPECT_EQ(claimed, ref_claimed);
        EXPECT_EQ(ex, ref_ex);
        EXPECT_EQ(g, ref_g);
        // Keeps the comparison from passing on trivial counts. Eleven lanes of a block give
        // garment pixels and two give excluded ones, so the totals are 6872 and 1252, far beyond
        // what a byte can hold.
        EXPECT_GT(g, 4000u);
        EXPECT_GT(ex, 300u);
    });
}

TEST(ClothingMerge, RowRangeIsRebuiltOverTheWidenedSpan) {
    each_kernel_path([&](uint32_t path) {
        SCOPED_TRACE(kernel_path_name(path));
        // 4 x 6 plane: the baby owns rows 1..2, a custom garment is marked on row 4 of a stock
        // part of the stage (the capture did not own it), nothing else.
        const int32_t w = 4, h = 6;
        Plane owner(size_t(w) * h, 0), indices(size_t(w) * h, 50), before(size_t(w) * h, 147);
        Plane mask(size_t(w) * h, 0), value(size_t(w) * h, 50);
        // Gives eight owned pixels, which is the owned count passed to the merge.
        for (int32_t x = 0; x < w; ++x) owner[size_t(1) * w + x] = owner[size_t(2) * w + x] = 3;
        mask[size_t(4) * w + 2] = 8;
        std::vector<ColumnSpan> spans(h, ColumnSpan{0, 0});
        spans[1] = spans[2] = ColumnSpan{0, 4};
        RowRange rows{1, 2};
        uint32_t excluded, garment;
        // Mark 8 on row 4 adds owner 7 to the eight pixels already owned, so 9 are returned. The
        // range grows from 1..2 to 1..4 although row 3 owns nothing, and the empty span of row 4
        // takes the clothing columns 2..3.
        EXPECT_EQ(wg23_apply_clothing_rows(owner.data(), indices.data(), before.data(), mask.data(),
                                           value.data(), w, h, 3, &rows, 8, 4, 4, ColumnSpan{2, 3},
                                           spans.data(), &excluded, &garment),
                  9);
        EXPECT_EQ(owner[size_t(4) * w + 2], 7);
        EXPECT_EQ(rows.first, 1);
        EXPECT_EQ(rows.last, 4);
        EXPECT_EQ(spans[4].begin, 2);
        EXPECT_EQ(spans[4].end, 3);
        EXPECT_EQ(garment, 1u);

        // Stock garments take back the only owned pixels of the range's first and last rows,
        // which lie on the clothing rows: the range shrinks to the owned rows beside them.
        struct Shrink {
            int first_owned, last_owned, cloth_first, cloth_last;
            RowRange want;
        };
        // In the first entry rows 1..4 each own one pixel and only row 1 lies within clothing rows
        // 0..1, so its pixel is taken back and the range becomes 2..4. When nothing is left, the
        // range takes its empty form {6, -1} for a height of 6.
        const Shrink shrinks[] = {
            {1, 4, 0, 1, {2, 4}},    // first row taken back
            {1, 4, 4, 5, {1, 3}},    // last row taken back
            {1, 2, 0, 5, {6, -1}},   // all of them: nothing owned
            {1, 4, 2, 3, {1, 4}},    // rows inside: the ends stay
        };
        for (const Shrink &k : shrinks) {
            Plane o(size_t(w) * h, 0), m(size_t(w) * h, 0);
            std::vector<ColumnSpan> sp(h, ColumnSpan{0, 0});
            for (int32_t r = k.first_owned; r <= k.last_owned; ++r) {
                o[size_t(r) * w + 1] = 3;
                // The span is wider than the single owned pixel: it has to enclose the owned
                // columns, not fit them tightly.
                sp[size_t(r)] = ColumnSpan{0, 4};
                // indices, before and value still hold 50, 147 and 50 from above, so a mark of 1
                // counts as a changed stock pixel and drops the owner.
                if (r >= k.cloth_first && r <= k.cloth_last) m[size_t(r) * w + 1] = 1;
            }
            RowRange range{k.first_owned, k.last_owned};
            const int32_t owned = k.last_owned - k.first_owned + 1;
            const int32_t left = wg23_apply_clothing_rows(
                o.data(), indices.data(), before.data(), m.data(), value.data(), w, h, 3, &range,
                owned, k.cloth_first, k.cloth_last, ColumnSpan{0, 4}, sp.data(), &excluded, &garment);
            EXPECT_EQ(range.first, k.want.first) << k.first_owned << ".." << k.last_owned;
            EXPECT_EQ(range.last, k.want.last) << k.first_owned << ".." << k.last_owned;
            EXPECT_EQ(left, int32_t(size_t(w) * h - size_t(std::count(o.begin(), o.end(), 0))));
        }

        // An empty range and clothing rows below the plane: the span is clamped, nothing owned.
        Plane none(size_t(w) * h, 0);
        rows = {h, -1};
        // The all-zero plane serves as both owner and mask, and no spans are passed, since no
        // pixel is owned or marked here. Clothing rows 5..40 must be cut to row 5 of this plane.
        EXPECT_EQ(wg23_apply_clothing_rows(none.data(), indices.data(), before.data(), none.data(),
                                           value.data(), w, h, 3, &rows, 0, 5, 40, ColumnSpan{0, 4},
                                           nullptr, &excluded, &garment),
                  0);
        EXPECT_EQ(rows.first, h);
        EXPECT_EQ(rows.last, -1);
    });
}

TEST(ClothingMerge, MergeThenPresentationMatchesTheReferenceWithoutSpans) {
    each_kernel_path([&](uint32_t path) {
        SCOPED_TRACE(kernel_path_name(path));
        std::mt19937 rng(23);
        auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
        const ReferencePalettes palettes;
        const palette_t &base = palettes.base;
        const palette_t *table = palettes.table;
        for (int round = 0; round < 2000; ++round) {
            const int32_t w = pick(1, 70), h = pick(1, 30);
            const size_t n = size_t(w) * h;
            const uint8_t scope = uint8_t(pick(0, 2));
            Plane owner(n), indices(n), before(n), mask(n), value(n);
            // A stage after a draw: some pixels changed, owners from an earlier capture (ids
            // 1..2), garment marks (kinds 1..5: stock or palette ids 1..4) on a band of rows,
            // some of them overdrawn since.
            const int sparse = pick(0, 3);   // some stages hold few owned pixels
            const int32_t band_first = pick(0, h - 1), band_last = pick(band_first, h - 1);
            // The right edge is exclusive and at least one past the left, so the band has a column
            // to mark.
            const int32_t band_left = pick(0, w - 1), band_right = pick(band_left + 1, w);
            for (size_t p = 0; p < n; ++p) {
                before[p] = uint8_t(pick(0, 3) ? pick(10, 20) : 253);
                // Half of the pixels keep their earlier index, which exercises the unchanged rule
                // as well as the changed one.
                indices[p] = pick(0, 1) ? before[p] : uint8_t(pick(0, 4) ? pick(10, 20) : 253);
                // With sparse 0 two thirds of the candidates are owned; with 1 to 3 it is one in
                // 31, 61 or 91, so rows without an owner and shrinking ranges become common.
                const bool owned = sparse == 0 ? pick(0, 2) != 0 : pick(0, sparse * 30) == 0;
                // Pixels showing the key index start without an owner, in keeping with the merge,
                // which never gives them one.
                owner[p] = indices[p] == 253 || !owned ? 0 : uint8_t(pick(1, 2));
                const int32_t r = int32_t(p / size_t(w));
                const int32_t x = int32_t(p % size_t(w));
                if (r >= band_first && r <= band_last && x >= band_left && x < band_right && pick(0, 1)) {
                    mask[p] = uint8_t(pick(1, 5));
                    // A quarter of the marks get a random value, which mostly differs from the
                    // stage and so acts as an overdrawn garment.
                    value[p] = pick(0, 3) ? indices[p] : uint8_t(pick(10, 20));
                }
            }
            RowRange rows;
            // The spans and the range are derived from the same owner plane, so the merge starts
            // from a consistent state.
            std::vector<ColumnSpan> spans = owned_spans(owner, w, h, &rows);
            // The marks lie in the clothing rows and columns; a draw without garment marks has
            // none.
            const bool marked = pick(0, 3) != 0;
            if (!marked) std::fill(mask.begin(), mask.end(), 0);
            // Without marks the clothing rows are passed as the empty range h..-1, and only rows
            // that are already owned are visited.
            const int32_t cf = marked ? band_first : h, cl = marked ? band_last : -1;

            Plane ref_owner = owner;
            RowRange ref_rows = rows;
            uint32_t ref_ex, ref_g, ex, g;
            const int32_t ref_claimed =
                reference_merge(ref_owner.data(), indices.data(), before.data(), mask.data(),
                                value.data(), w, h, scope, &ref_rows, cf, cl, &ref_ex, &ref_g);
            // Taken before the merge changes owner; the kernel is told this total along with the
            // range.
            const int32_t owned = int32_t(n - size_t(std::count(owner.begin(), owner.end(), 0)));
            const int32_t claimed = wg23_apply_clothing_rows(
                owner.data(), indices.data(), before.data(), mask.data(), value.data(), w, h, scope,
                &rows, owned, cf, cl, ColumnSpan{int16_t(band_left), int16_t(band_right)},
                spans.data(), &ex, &g);
            ASSERT_EQ(owner, ref_owner) << "round " << round;
            ASSERT_EQ(claimed, ref_claimed) << "round " << round;
            ASSERT_EQ(rows.first, ref_rows.first) << "round " << round;
            ASSERT_EQ(rows.last, ref_rows.last) << "round " << round;
            ASSERT_EQ(ex, ref_ex);
            ASSERT_EQ(g, ref_g);
            // Equal owner planes are not enough, because presentation skips owners outside the
            // spans. The merged state is shown through its spans and the reference without any, so
            // a span not widened over a newly owned pixel makes the two differ.
            ASSERT_EQ(reference_shown(indices, owner, w, h, rows, &spans, base, table, 4),
                      reference_shown(indices, ref_owner, w, h, ref_rows, nullptr, base, table, 4))
                << "round " << round;
        }
    });
}

}  // namespace
