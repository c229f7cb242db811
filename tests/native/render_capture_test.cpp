// Ownership capture and re-verification: the per-pixel rules in tables, row ranges, and
// randomized comparison of the vector kernels with plain reference loops.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

#include "reference/each_kernel_path.h"
#include "render/native_frame_core.h"

namespace {

using Plane = std::vector<uint8_t>;

// Plain reference versions, one pixel at a time in the order the rules are stated.
int32_t reference_delta(uint8_t *owner, uint8_t *indices, const uint8_t *before,
                        const uint8_t *after, int32_t n, uint8_t value) {
    int32_t count = 0;
    for (int32_t i = 0; i < n; ++i) {
        // The order of these steps is part of the rule. A stale record first takes the old owner
        // away, then the draw may give a new one: with record 4, before 5 and after 9 the pixel
        // ends up owned by value. With the first two lines swapped it would end at 0. The record
        // is replaced after the first test, which needs the old one.
        if (indices[i] != before[i]) owner[i] = 0;
        if (before[i] != after[i]) owner[i] = after[i] == 253 ? 0 : value;
        // Needed for pixels that show the key both before and after. The draw did not change them,
        // so the line above passes them by and a stray owner would survive.
        if (after[i] == 253) owner[i] = 0;
        indices[i] = after[i];
        // Counts the owners present after the pass, so an untouched pixel with an old owner counts
        // like a newly drawn one.
        if (owner[i] != 0) ++count;
    }
    return count;
}

// The range goes from the first to the last row that holds an owner afterwards, unowned rows
// between them included. With no owner left it is {height, -1}, so a loop from first to last does
// not run.
int32_t reference_capture(uint8_t *owner, uint8_t *indices, const uint8_t *before,
                          const uint8_t *after, int32_t width, int32_t height, uint8_t value,
                          RowRange *rows) {
    *rows = {height, -1};
    int32_t total = 0;
    for (int32_t r = 0; r < height; ++r) {
        const size_t at = size_t(r) * width;
        const int32_t c =
            reference_delta(owner + at, indices + at, before + at, after + at, width, value);
        if (c != 0) {
            if (rows->last < 0) rows->first = r;
            rows->last = r;
            total += c;
        }
    }
    return total;
}

int32_t reference_reconcile(uint8_t *owner, const uint8_t *indices, const uint8_t *live,
                            int32_t width, int32_t pitch, RowRange *rows) {
    // rows is both input and output, so the bounds are saved before the empty result {l + 1, -1}
    // overwrites them. A reversed input skips the loop and returns that empty result.
    const int32_t f = rows->first, l = rows->last;
    *rows = {l + 1, -1};
    int32_t total = 0;
    for (int32_t r = f; r <= l; ++r) {
        int32_t kept = 0;
        for (int32_t x = 0; x < width; ++x) {
            const size_t p = size_t(r) * width + x;
            if (owner[p] == 0) continue;
            // The live block starts with row l and goes up the plane. For rows 2..4, row 4 is at
            // offset 0 and row 2 at 2 * pitch. Bytes from width to pitch are padding and are not
            // read.
            const uint8_t b = live[size_t(l - r) * pitch + x];
            // A key pixel loses its owner even when it matches the record, just as capture gives
            // no owner to the key index. Unowned pixels were passed over above, so this pass can
            // take owners away but cannot add them.
            if (b != indices[p] || b == 253)
                owner[p] = 0;
            else
                ++kept;
        }
        if (kept != 0) {
            if (rows->last < 0) rows->first = r;
            rows->last = r;
            total += kept;
        }
    }
    return total;
}

// One pixel around a capture: recorded index, the two snapshots, old owner, the value for drawn
// pixels and the owner expected. The new recorded index is not listed, since it must equal after
// in every case.
struct PixelCase {
    const char *name;
    uint8_t indices, before, after, owner, value;
    uint8_t owner_out;
};

// indices = recorded index, before/after = snapshots around the draw.
constexpr PixelCase pixel_cases[] = {
    {"untouched keeps its owner", 5, 5, 5, 7, 3, 7},
    {"untouched unowned stays unowned", 5, 5, 5, 0, 3, 0},
    {"drawn takes the value", 5, 5, 9, 0, 3, 3},
    {"drawn over another owner", 5, 5, 9, 7, 3, 3},
    {"drawn with the key index", 5, 5, 253, 7, 3, 0},
    {"key before and after", 253, 253, 253, 0, 3, 0},
    {"key before and after clears a stray owner", 253, 253, 253, 9, 3, 0},
    {"drawn from the key index", 253, 253, 9, 0, 3, 3},
    {"changed since recorded loses its owner", 4, 5, 5, 7, 3, 0},
    {"changed since recorded then drawn", 4, 5, 9, 7, 3, 3},
    {"changed since recorded then keyed", 4, 5, 253, 7, 3, 0},
    {"value 0 takes ownership away", 5, 5, 9, 7, 0, 0},
    {"value 0 leaves untouched pixels", 5, 5, 5, 7, 0, 7},
    {"chair code value", 5, 5, 9, 0, 200, 200},
    {"value 253 is an owner id like any", 5, 5, 9, 0, 253, 253},
};

TEST(RenderCapture, PixelRulesAloneAndInVectorBlocks) {
    each_kernel_path([&](uint32_t path) {
        SCOPED_TRACE(kernel_path_name(path));
        for (const PixelCase &c : pixel_cases) {
            SCOPED_TRACE(c.name);
            uint8_t owner = c.owner, indices = c.indices;
            const int32_t n = capture_delta(&owner, &indices, &c.before, &c.after, 1, c.value);
            EXPECT_EQ(owner, c.owner_out);
            EXPECT_EQ(indices, c.after);
            EXPECT_EQ(n, c.owner_out != 0 ? 1 : 0);
        }
        // The cases of one value repeated along rows of several lengths, so that every case
        // lands in every lane of the vector blocks and in the scalar tail.
        for (const PixelCase &v : pixel_cases) {
            std::vector<const PixelCase *> group;
            // capture_delta takes one value per call, so a row can mix only cases that share it:
            // eleven for 3, two for 0 and one each for 200 and 253. v itself matches, so the group
            // is never empty and the modulo below is valid.
            for (const PixelCase &c : pixel_cases)
                if (c.value == v.value) group.push_back(&c);
            // 16 pixels are one full 16-byte block, 47 are two blocks and a tail of 15, and 16 *
            // 17 + 5 = 277 are 17 blocks and a tail of 5.
            for (const int32_t n : {16, 47, 16 * 17 + 5}) {
                Plane owner(n), indices(n), before(n), after(n);
                int32_t expected = 0;
                for (int32_t i = 0; i < n; ++i) {
                    // Adding i / 16 shifts the pattern from block to block. With the 11 cases of
                    // value 3, moving on by 16 pixels advances the case by 81 % 11 = 4. As 4 and
                    // 11 share no factor, 11 blocks bring every case to a given lane, and the
                    // longest row has 17. The check below repeats this expression, so the two must
                    // stay alike.
                    const PixelCase &c = *group[(i * 5 + i / 16) % group.size()];
                    owner[i] = c.owner;
                    indices[i] = c.indices;
                    before[i] = c.before;
                    after[i] = c.after;
                    expected += c.owner_out != 0;
                }
                EXPECT_EQ(capture_delta(owner.data(), indices.data(), before.data(), after.data(),
                                        n, v.value),
                          expected);
                EXPECT_EQ(indices, after);
                for (int32_t i = 0; i < n; ++i) {
                    const PixelCase &c = *group[(i * 5 + i / 16) % group.size()];
                    ASSERT_EQ(owner[i], c.owner_out) << c.name << " at " << i << " of " << n;
                }
            }
        }
    });
}

TEST(RenderCapture, NothingDrawnCountsExistingOwners) {
    each_kernel_path([&](uint32_t path) {
        SCOPED_TRACE(kernel_path_name(path));
        const int32_t w = 40, h = 5;
        Plane indices(w * h), owner(w * h, 0);
        for (int32_t i = 0; i < w * h; ++i) indices[i] = uint8_t(i % 200 + 20);
        int32_t owned = 0;
        for (int32_t i = 3; i < w * h; i += 7) {
            owner[i] = uint8_t(1 + i % 80);
            ++owned;
        }
        const Plane owner_in = owner, indices_in = indices;
        const Plane snapshot = indices;
        RowRange rows{99, 99};
        // The same snapshot is passed as before and after, so nothing was drawn and the value 12
        // must not be handed out. Owners sit at every seventh pixel from 3 on; each row of 40
        // therefore has some, and the range is 0..4. The indices stay within 20..219, so no owner
        // is lost to the key rule.
        EXPECT_EQ(wg17_capture_rows(owner.data(), indices.data(), snapshot.data(), snapshot.data(),
                                    w, h, 12, &rows),
                  owned);
        EXPECT_EQ(owner, owner_in);
        EXPECT_EQ(indices, indices_in);
        EXPECT_EQ(rows.first, 0);
        EXPECT_EQ(rows.last, h - 1);
    });
}

TEST(RenderCapture, NoOwnedPixelGivesEmptyRangeAtHeight) {
    const int32_t w = 33, h = 7;
    Plane indices(w * h, 40), owner(w * h, 0), before(w * h, 40), after(w * h, 40);
    after[5 * w + 3] = 253;   // drawn, but with the key index
    RowRange rows{1, 1};
    // The drawn pixel shows the key and takes no owner, yet its index is recorded as 253. The
    // range passed in as {1, 1} has to come back as {7, -1}, with the height as first.
    EXPECT_EQ(wg17_capture_rows(owner.data(), indices.data(), before.data(), after.data(), w, h,
                                9, &rows),
              0);
    EXPECT_EQ(rows.first, h);
    EXPECT_EQ(rows.last, -1);
    EXPECT_EQ(indices[5 * w + 3], 253);
}

TEST(RenderCapture, RowRangeSpansFirstAndLastOwnedRows) {
    each_kernel_path([&](uint32_t path) {
        SCOPED_TRACE(kernel_path_name(path));
        struct Case {
            std::vector<int32_t> drawn_rows;
            RowRange expected;
            int32_t count;
        } cases[] = {
            {{2, 5}, {2, 5}, 2},
            {{0}, {0, 0}, 1},
            {{9}, {9, 9}, 1},
            {{0, 9}, {0, 9}, 2},
            {{4, 4, 6}, {4, 6}, 2},   // drawn twice in one row: one pixel at column 1
        };
        const int32_t w = 20, h = 10;
        for (const Case &c : cases) {
            Plane indices(w * h, 50), owner(w * h, 0), before(w * h, 50), after(w * h, 50);
            // A listed row gets one changed pixel, in column 1. Rows 2 and 5 give the range 2..5
            // although rows 3 and 4 hold no owner; listing row 4 twice writes the same pixel and
            // adds nothing to the count.
            for (int32_t r : c.drawn_rows) after[r * w + 1] = 60;
            RowRange rows{};
            EXPECT_EQ(wg17_capture_rows(owner.data(), indices.data(), before.data(), after.data(),
                                        w, h, 4, &rows),
                      c.count);
            EXPECT_EQ(rows.first, c.expected.first);
            EXPECT_EQ(rows.last, c.expected.last);
        }
    });
}

TEST(RenderCapture, ValueZeroUnownsWhatTheDrawChangedInABabyRegion) {
    each_kernel_path([&](uint32_t path) {
        SCOPED_TRACE(kernel_path_name(path));
        const int32_t w = 24, h = 4;
        Plane indices(w * h, 30), owner(w * h, 0), before(w * h, 30), after(w * h, 30);
        for (int32_t i = 0; i < w * h; ++i) owner[i] = 6;   // a baby owns everything
        for (int32_t x = 0; x < 10; ++x) after[w + x] = 77;  // another sprite covers 10 pixels
        RowRange rows{};
        // Row 1 loses columns 0..9 but keeps 14 owners, so the range is still 0..3 and 96 - 10 =
        // 86 owners are counted. Value 0 affects only pixels that the draw changed; the others
        // keep owner 6.
        EXPECT_EQ(wg17_capture_rows(owner.data(), indices.data(), before.data(), after.data(), w, h,
                                    0, &rows),
                  w * h - 10);
        for (int32_t x = 0; x < w; ++x) EXPECT_EQ(owner[w + x], x < 10 ? 0 : 6);
        EXPECT_EQ(rows.first, 0);
        EXPECT_EQ(rows.last, 3);
    });
}

// Live block of rows f..l, bottom-up: row l first, `pitch` bytes per row, padding 0xEE.
Plane live_block(const Plane &indices, int32_t width, int32_t f, int32_t l, int32_t pitch) {
    // Needs f <= l and pitch >= width. With f = 1 and l = 3 the block has three rows, row 3 at
    // offset 0 and row 1 at 2 * pitch. It starts with row l, not with the plane's last row, which
    // is the layout reference_reconcile reads.
    Plane live(size_t(l - f + 1) * pitch, 0xEE);
    for (int32_t r = f; r <= l; ++r)
        for (int32_t x = 0; x < width; ++x)
            live[size_t(l - r) * pitch + x] = indices[size_t(r) * width + x];
    return live;
}

TEST(RenderReconcile, EmptyOrReversedRangeExaminesNothing) {
    const int32_t w = 8, h = 8;
    Plane owner(w * h, 3), indices(w * h, 20);
    const Plane owner_in = owner;
    const uint8_t live[1] = {0};
    struct Case {
        RowRange in, out;
    } cases[] = {{{5, 3}, {4, -1}}, {{0, -1}, {0, -1}}, {{8, -1}, {0, -1}}};
    // The output depends on last alone: first becomes last + 1 and last becomes -1, so {5, 3}
    // gives {4, -1} and {8, -1} gives {0, -1}. The input {8, -1} is what capture returns for an
    // eight-row plane without owners. One live byte is enough, because an empty range has no row
    // to read.
    for (const Case &c : cases) {
        RowRange rows = c.in;
        EXPECT_EQ(wg17_reconcile_rows(owner.data(), indices.data(), live, w, 8, &rows), 0);
        EXPECT_EQ(rows.first, c.out.first);
        EXPECT_EQ(rows.last, c.out.last);
        EXPECT_EQ(owner, owner_in);
    }
}

TEST(RenderReconcile, PixelRules) {
    struct Case {
        const char *name;
        uint8_t owner, recorded, live;
        uint8_t owner_out;
    } cases[] = {
        {"live matches: kept", 4, 30, 30, 4},
        {"overwritten: dropped", 4, 30, 31, 0},
        {"keyed live: dropped", 4, 253, 253, 0},
        {"keyed over colour: dropped", 4, 30, 253, 0},
        {"unowned stays unowned", 0, 30, 31, 0},
        {"chair code kept", 120, 30, 30, 120},
    };
    const int32_t n = int32_t(std::size(cases));
    // One row per case at widths that hit the vector blocks and the scalar tail.
    for (const int32_t w : {1, 16, 35}) {
        SCOPED_TRACE(w);
        const int32_t h = n + 2, pitch = w + 3;
        Plane owner(w * h, 0), indices(w * h, 11);
        for (int32_t r = 0; r < n; ++r)
            for (int32_t x = 0; x < w; ++x) {
                owner[size_t(r + 1) * w + x] = cases[r].owner;
                indices[size_t(r + 1) * w + x] = cases[r].recorded;
            }
        // Rows 0 and h-1 are owned but lie outside the range: never examined.
        for (int32_t x = 0; x < w; ++x) owner[x] = owner[size_t(h - 1) * w + x] = 9;
        Plane live = live_block(indices, w, 1, n, pitch);
        // The block is built from the recorded indices and then overwritten with the live value of
        // each case, while the padding keeps 0xEE. Case r belongs to plane row r + 1, which lies n
        // - (r + 1) rows into the block.
        for (int32_t r = 0; r < n; ++r)
            for (int32_t x = 0; x < w; ++x) live[size_t(n - (r + 1)) * pitch + x] = cases[r].live;
        const Plane indices_in = indices;
        RowRange rows{1, n};
        const int32_t kept = wg17_reconcile_rows(owner.data(), indices.data(), live.data(), w,
                                                 pitch, &rows);
        // Cases 0 and 5 keep their owners, on plane rows 1 and 6, so the expected count is 2 * w
        // and the range 1..6. The four rows between them end without owners but stay inside the
        // range.
        int32_t expected = 0, first = -1, last = -1;
        for (int32_t r = 0; r < n; ++r) {
            SCOPED_TRACE(cases[r].name);
            for (int32_t x = 0; x < w; ++x)
                EXPECT_EQ(owner[size_t(r + 1) * w + x], cases[r].owner_out);
            if (cases[r].owner_out != 0) {
                expected += w;
                if (first < 0) first = r + 1;
                last = r + 1;
            }
        }
        EXPECT_EQ(kept, expected);
        EXPECT_EQ(rows.first, first);
        EXPECT_EQ(rows.last, last);
        EXPECT_EQ(indices, indices_in) << "the index plane is not changed";
        for (int32_t x = 0; x < w; ++x) {
            EXPECT_EQ(owner[x], 9);
            EXPECT_EQ(owner[size_t(h - 1) * w + x], 9);
        }
    }
}

TEST(RenderReconcile, AllRowsLostGivesEmptyRange) {
    const int32_t w = 10, h = 6;
    Plane owner(w * h, 2), indices(w * h, 40);
    Plane live = live_block(indices, w, 2, 4, w);
    for (uint8_t &b : live) b = 41;
    RowRange rows{2, 4};
    // No live byte equals the recorded 40, so rows 2..4 lose their owners and the empty range
    // starts at 4 + 1 = 5.
    EXPECT_EQ(wg17_reconcile_rows(owner.data(), indices.data(), live.data(), w, w, &rows), 0);
    EXPECT_EQ(rows.first, 5);
    EXPECT_EQ(rows.last, -1);
}

// Random stages shaped like the game's: mostly unchanged, with changed runs, key pixels,
// stale records, owned regions, at widths that cover every vector tail.
struct Stage {
    int32_t width, height;
    Plane owner, indices, before, after;
};

Stage random_stage(std::mt19937 &rng) {
    std::uniform_int_distribution<int32_t> side(1, 90);
    Stage s;
    // About one stage in four has rows of 4000 to 4299 pixels and is two rows high, which limits
    // its size. The others have sides of 1 to 90, so rows shorter than one vector block occur too.
    s.width = rng() % 4 == 0 ? int32_t(4000 + rng() % 300) : side(rng);  // long rows too
    s.height = s.width > 1000 ? 2 : side(rng);
    const size_t n = size_t(s.width) * s.height;
    s.owner.resize(n);
    s.indices.resize(n);
    s.before.resize(n);
    s.after.resize(n);
    // A rate of 0 leaves after equal to before; 1, 2 and 3 redraw one pixel in 2, 4 or 8 on
    // average. A redraw may pick the old index by chance, and such a pixel counts as unchanged.
    const uint32_t change_rate = rng() % 4;   // 0: none, else 1 in 2^k
    for (size_t i = 0; i < n; ++i) {
        const uint8_t base = uint8_t(rng() % 8 == 0 ? 253 : rng() % 256);
        s.before[i] = base;
        // About one record in 50 is stale. base + 1 wraps from 255 to 0, so it differs from base
        // for every index.
        s.indices[i] = rng() % 50 == 0 ? uint8_t(base + 1) : base;
        s.after[i] = base;
        if (change_rate && rng() % (1u << change_rate) == 0)
            s.after[i] = uint8_t(rng() % 6 == 0 ? 253 : rng() % 256);
        s.owner[i] = rng() % 3 == 0 ? uint8_t(rng() % 256) : 0;
    }
    return s;
}

// Runs the reference capture on `ref` (a copy of the stage the kernel was given) and
// compares every result with the kernel's: count, row range, owners and indices.
void expect_reference_capture(const Stage &s, Stage ref, int32_t got, RowRange rows,
                              uint8_t value, uint32_t seed) {
    // ref is passed by value because the reference works in place. The ASSERT lines leave only
    // this helper, so its callers wrap it in ASSERT_NO_FATAL_FAILURE to stop at the first failing
    // seed.
    RowRange ref_rows{};
    const int32_t want =
        reference_capture(ref.owner.data(), ref.indices.data(), ref.before.data(),
                          ref.after.data(), ref.width, ref.height, value, &ref_rows);
    ASSERT_EQ(got, want) << "seed " << seed;
    ASSERT_EQ(rows.first, ref_rows.first) << "seed " << seed;
    ASSERT_EQ(rows.last, ref_rows.last) << "seed " << seed;
    ASSERT_EQ(s.owner, ref.owner) << "seed " << seed;
    ASSERT_EQ(s.indices, ref.indices) << "seed " << seed;
}

TEST(RenderCapture, VectorKernelMatchesReferenceOnRandomStages) {
    each_kernel_path([&](uint32_t path) {
        SCOPED_TRACE(kernel_path_name(path));
        for (uint32_t seed = 1; seed <= 400; ++seed) {
            std::mt19937 rng(seed);
            Stage s = random_stage(rng);
            const uint8_t value = uint8_t(rng() % 4 == 0 ? 0 : rng() % 256);
            const Stage given = s;
            RowRange rows{};
            const int32_t got = wg17_capture_rows(s.owner.data(), s.indices.data(), s.before.data(),
                                                  s.after.data(), s.width, s.height, value, &rows);
            ASSERT_NO_FATAL_FAILURE(expect_reference_capture(s, given, got, rows, value, seed));
        }
    });
}

// The after rows read in place from a bottom-up bitmap with padded rows give what the
// packed after plane gives to the reference.
TEST(RenderCapture, SteppedAfterFromBottomUpBitmapMatchesPackedPlane) {
    each_kernel_path([&](uint32_t path) {
        SCOPED_TRACE(kernel_path_name(path));
        for (uint32_t seed = 1; seed <= 200; ++seed) {
            std::mt19937 rng(seed);
            Stage s = random_stage(rng);
            const uint8_t value = uint8_t(rng() % 256);
            const int32_t pitch = s.width + int32_t(rng() % 9);
            Plane bitmap(size_t(pitch) * s.height, 0xCD);
            for (int32_t r = 0; r < s.height; ++r)
                std::copy_n(s.after.begin() + size_t(r) * s.width, s.width,
                            bitmap.begin() + size_t(s.height - 1 - r) * pitch);
            const Stage given = s;
            RowRange rows{};
            // Plane row r is stored as bitmap row height - 1 - r, so row 0 begins at the last one
            // and a negative step leads on to row 1. The nullptr at the end of the call runs the
            // capture without column spans.
            const uint8_t *top = bitmap.data() + size_t(s.height - 1) * pitch;
            const int32_t got = capture_rows_stepped(s.owner.data(), s.indices.data(),
                                                     s.before.data(), top, -pitch, s.width,
                                                     s.height, value, &rows, nullptr);
            ASSERT_NO_FATAL_FAILURE(expect_reference_capture(s, given, got, rows, value, seed));
        }
    });
}

// Column spans that hold every owned pixel of their row: exact ones, or wider at random.
std::vector<ColumnSpan> spans_holding_owners(const Stage &s, std::mt19937 &rng) {
    std::vector<ColumnSpan> spans(size_t(s.height), ColumnSpan{0, 0});
    for (int32_t r = 0; r < s.height; ++r) {
        // The span starts inverted, from width to 0. A row without owners keeps it that way, fails
        // e > b and stays {0, 0}; otherwise b becomes the first owned column and e one past the
        // last.
        int32_t b = s.width, e = 0;
        for (int32_t x = 0; x < s.width; ++x)
            if (s.owner[size_t(r) * s.width + x] != 0) b = std::min(b, x), e = x + 1;
        // Widens about one row in three: b moves to some column in 0..b and e grows by up to 69.
        // The owners are still covered, and a row without owners may get a span over unowned
        // pixels. The end is clamped to the width below, and widths up to 4299 fit in int16_t.
        if (rng() % 3 == 0) b = int32_t(rng() % uint32_t(b + 1)), e = std::max(e, int32_t(e + rng() % 70));
        if (e > b) spans[size_t(r)] = ColumnSpan{int16_t(b), int16_t(std::min(e, s.width))};
    }
    return spans;
}

void expect_spans_hold_owners(const Plane &owner, int32_t width,
                              const std::vector<ColumnSpan> &spans, uint32_t seed) {
    for (size_t r = 0; r < spans.size(); ++r)
        for (int32_t x = 0; x < width; ++x)
            if (owner[r * width + x] != 0)
                ASSERT_TRUE(x >= spans[r].begin && x < spans[r].end)
                    << "seed " << seed << " row " << r << " column " << x;
}

// Spans let capture skip owner reads and let re-verification skip columns; whatever spans
// they are given, as long as they hold the owned pixels, the results stay the reference's.
TEST(RenderCapture, SpansGiveTheReferenceResultAndHoldTheOwnersAfterwards) {
    each_kernel_path([&](uint32_t path) {
        SCOPED_TRACE(kernel_path_name(path));
        for (uint32_t seed = 1; seed <= 300; ++seed) {
            std::mt19937 rng(seed);
            Stage s = random_stage(rng);
            std::vector<ColumnSpan> spans = spans_holding_owners(s, rng);
            const uint8_t value = uint8_t(rng() % 4 == 0 ? 0 : rng() % 256);
            const Stage given = s;
            RowRange rows{};
            const int32_t got = capture_rows_stepped(s.owner.data(), s.indices.data(),
                                                     s.before.data(), s.after.data(), s.width,
                                                     s.width, s.height, value, &rows, spans.data());
            ASSERT_NO_FATAL_FAILURE(expect_reference_capture(s, given, got, rows, value, seed));
            expect_spans_hold_owners(s.owner, s.width, spans, seed);

            // Re-verification over the spans capture left, against live rows with changes.
            const int32_t pitch = s.width + int32_t(rng() % 5);
            // s.indices now holds what capture recorded, so the block matches it until about one
            // byte in five is replaced. The spans go on to re-verification as capture left them,
            // so one that missed an owner would leave a stale pixel owned.
            Plane live = live_block(s.indices, s.width, 0, s.height - 1, pitch);
            for (uint8_t &b : live)
                if (rng() % 5 == 0) b = uint8_t(rng() % 7 == 0 ? 253 : rng() % 256);
            Plane ref_owner = s.owner;
            RowRange spanned{0, s.height - 1}, plain{0, s.height - 1};
            ASSERT_EQ(reconcile_rows_spanned(s.owner.data(), s.indices.data(), live.data(), s.width,
                                             pitch, &spanned, spans.data()),
                      reference_reconcile(ref_owner.data(), s.indices.data(), live.data(), s.width,
                                          pitch, &plain))
                << "seed " << seed;
            ASSERT_EQ(spanned.first, plain.first) << "seed " << seed;
            ASSERT_EQ(spanned.last, plain.last) << "seed " << seed;
            ASSERT_EQ(s.owner, ref_owner) << "seed " << seed;
        }
    });
}

// The spans capture leaves steer later passes: every path leaves the same spans, as well
// as the same owners, indices, counts and row ranges, whatever spans it was given.
TEST(RenderCapture, EveryPathLeavesTheSameSpans) {
    for (uint32_t seed = 1; seed <= 300; ++seed) {
        std::mt19937 rng(seed);
        const Stage s = random_stage(rng);
        const std::vector<ColumnSpan> given = spans_holding_owners(s, rng);
        const uint8_t value = uint8_t(rng() % 256);
        Stage first = s;
        std::vector<ColumnSpan> first_spans = given;
        RowRange first_rows{};
        // -1 cannot equal a real count, so a path visited before the SSE2 one fails here and is
        // not compared with unset results. For the paths after it, the SSE2 result is the
        // standard, with every span compared exactly.
        int32_t first_count = -1;
        each_kernel_path([&](uint32_t path) {
            SCOPED_TRACE(kernel_path_name(path));
            Stage t = s;
            std::vector<ColumnSpan> spans = given;
            RowRange rows{};
            const int32_t count = capture_rows_stepped(
                t.owner.data(), t.indices.data(), t.before.data(), t.after.data(), t.width,
                t.width, t.height, value, &rows, spans.data());
            if (path == kernel_path_sse2) {
                first = t, first_spans = spans, first_rows = rows, first_count = count;
                return;
            }
            ASSERT_EQ(count, first_count) << "seed " << seed;
            ASSERT_EQ(rows.first, first_rows.first) << "seed " << seed;
            ASSERT_EQ(rows.last, first_rows.last) << "seed " << seed;
            ASSERT_EQ(t.owner, first.owner) << "seed " << seed;
            ASSERT_EQ(t.indices, first.indices) << "seed " << seed;
            for (size_t r = 0; r < spans.size(); ++r) {
                ASSERT_EQ(spans[r].begin, first_spans[r].begin) << "seed " << seed << " row " << r;
                ASSERT_EQ(spans[r].end, first_spans[r].end) << "seed " << seed << " row " << r;
            }
        });
    }
}

// A row whose span is empty is neither read for owners by capture nor examined by
// re-verification: owners placed outside the span (which the spans promise never happens)
// are left alone, which shows that the columns were skipped.
TEST(RenderCapture, ColumnsOutsideTheSpanAreNotExamined) {
    each_kernel_path([&](uint32_t path) {
        SCOPED_TRACE(kernel_path_name(path));
        const int32_t w = 200;
        Plane owner(w, 0), indices(w, 9), before(w, 9), after(w, 9);
        owner[150] = 4;   // outside the span [0, 64)
        after[10] = 30;   // the draw changes column 10
        ColumnSpan span{0, 64};
        EXPECT_EQ(capture_row(owner.data(), indices.data(), before.data(), after.data(), w, 7,
                              &span),
                  1);   // column 10 only: 150 was not counted
        EXPECT_EQ(owner[10], 7);
        EXPECT_EQ(span.begin, 0);
        EXPECT_EQ(span.end, 64);
        // Live 0 differs from both recorded values, 9 and 30, so an owner that is examined gets
        // dropped. Column 10 loses its owner, while column 150 keeps 4 because it lies outside the
        // span.
        Plane live(w, 0);   // every live byte differs from the record
        RowRange rows{0, 0};
        EXPECT_EQ(reconcile_rows_spanned(owner.data(), indices.data(), live.data(), w, w, &rows,
                                         &span),
                  0);
        EXPECT_EQ(owner[10], 0);
        EXPECT_EQ(owner[150], 4);
    });
}

TEST(RenderReconcile, VectorKernelMatchesReferenceOnRandomStages) {
    for (uint32_t seed = 1; seed <= 400; ++seed) {
        std::mt19937 rng(seed);
        Stage s = random_stage(rng);
        int32_t f = int32_t(rng() % s.height), l = int32_t(rng() % s.height);
        // About two thirds of the reversed pairs are put in order; the rest stay reversed and
        // exercise the empty range.
        if (rng() % 3 != 0 && f > l) std::swap(f, l);   // mostly proper ranges
        const int32_t pitch = s.width + int32_t(rng() % 9);
        Plane live;
        // live_block takes its size from l - f + 1, so it cannot be called for a reversed range. A
        // single byte is passed in that case, as there is no row to read.
        if (f <= l) {
            live = live_block(s.indices, s.width, f, l, pitch);
            for (uint8_t &b : live)
                if (rng() % 6 == 0) b = uint8_t(rng() % 5 == 0 ? 253 : rng() % 256);
        } else {
            live.assign(1, 0);
        }
        Plane owner = s.owner, ref_owner = s.owner;
        RowRange rows{f, l}, ref_rows{f, l};
        const int32_t got = wg17_reconcile_rows(owner.data(), s.indices.data(), live.data(),
                                                s.width, pitch, &rows);
        const int32_t want = reference_reconcile(ref_owner.data(), s.indices.data(), live.data(),
                                                 s.width, pitch, &ref_rows);
        ASSERT_EQ(got, want) << "seed " << seed;
        ASSERT_EQ(rows.first, ref_rows.first) << "seed " << seed;
        ASSERT_EQ(rows.last, ref_rows.last) << "seed " << seed;
        ASSERT_EQ(owner, ref_owner) << "seed " << seed;
    }
}

}  // namespace
