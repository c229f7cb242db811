// Composition of owned pixels into 32-bit colours: the colour rules in a table, the
// transfer and output checks, and randomized comparison with a plain reference loop.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <random>
#include <vector>

#include "render/compose_table.h"
#include "render/visible_core.h"
#include "reference/compose_reference.h"
#include "reference/each_kernel_path.h"

namespace {

constexpr uint32_t table_slots = 81;   // palette ids 1..80, slot 0 unused

// Base colour of index c is 0x010000 * c + 0x77; palette k's entry c is 0x100 * k + c, so
// every source of a colour is recognisable (colours are 0x00RRGGBB).
struct Palettes {
    // Both tables are recomputed by base_of and pal below, so a change to these formulas must be
    // made there too.
    palette_t base{};
    // One slot per palette id including the unused 0, so an owner id indexes the table directly.
    // Holding it through unique_ptr makes Palettes movable but not copyable.
    std::unique_ptr<palette_t[]> table{new palette_t[table_slots]};
    Palettes() {
        // Index 100 gives 0x640077 here and 0x364 in palette 3. For the same index the two never
        // agree: palette colours stay at or below 0x50FF, while base colours from index 1 up start
        // at 0x010077, and index 0 gives 0x77 against a multiple of 0x100.
        for (uint32_t c = 0; c < 256; ++c) base[c] = 0x010000 * c + 0x77;
        for (uint32_t k = 0; k < table_slots; ++k)
            for (uint32_t c = 0; c < 256; ++c) table[k][c] = 0x100 * k + c;
    }
};

// Fills all 176 slots whatever the count, so a slot at or past the count still holds a plausible
// index. A kernel that ignored the count would then show a wrong colour instead of a harmless
// zero.
ChairColors chair_with(uint32_t count) {
    ChairColors chair{};
    for (uint32_t k = 0; k < 176; ++k) chair.slots[k] = uint8_t(k * 3 + 1);
    // The pattern would give 28 here; 42 sets this slot apart for the cases that use owner code
    // 90, which is 81 + 9.
    chair.slots[9] = 42;
    // Stored as given, even above the 176 slots: the random stages pass up to 179.
    chair.count = count;
    return chair;
}

struct PixelCase {
    const char *name;
    uint8_t index, owner;
    uint32_t palette_count;
    uint32_t chair_count;   // 0xFFFFFFFF: no chair table given
    uint32_t colour;        // expected
};

// Sentinel for PixelCase::chair_count. It makes the test pass a null chair table, which is a
// different input from a table with count 0.
constexpr uint32_t no_chair = 0xFFFFFFFF;
// Expected colour of a pixel that falls back to the base palette, and also of a claimed chair
// code, whose slot holds a base index.
constexpr uint32_t base_of(uint32_t c) { return 0x010000 * c + 0x77; }
constexpr uint32_t pal(uint32_t k, uint32_t c) { return 0x100 * k + c; }

// The cases walk the edges of each rule. A palette id applies up to and including the palette
// count, and to indices 10 to 245. A chair code uses slot code - 81 when that is below the chair
// count, on system colours too, but not on key index 253.
TEST(RenderCompose, ColourRules) {
    each_kernel_path([&](uint32_t path) {
        SCOPED_TRACE(kernel_path_name(path));
        // Where a rule does not apply, the expected value is the base colour of the pixel's own
        // index. For slot 174, 174 * 3 + 1 = 523 is cut to 11 by the uint8_t cast, as in
        // chair_with.
        const PixelCase cases[] = {
            {"unowned", 100, 0, 80, 10, base_of(100)},
            {"owner 3, system colour 5", 5, 3, 80, 10, base_of(5)},
            {"owner 3, index 245", 245, 3, 80, 10, pal(3, 245)},
            {"owner 3, index 10", 10, 3, 80, 10, pal(3, 10)},
            {"owner 3, index 9", 9, 3, 80, 10, base_of(9)},
            {"owner 3, index 246", 246, 3, 80, 10, base_of(246)},
            {"owner 3, index 255", 255, 3, 80, 10, base_of(255)},
            {"owner 3, index 0", 0, 3, 80, 10, base_of(0)},
            {"owner 5, system colour 7", 7, 5, 80, 10, base_of(7)},
            {"owner 3, key index", 253, 3, 80, 10, base_of(253)},
            {"owner above the palette count", 100, 4, 3, 10, base_of(100)},
            {"owner at the palette count", 100, 3, 3, 10, pal(3, 100)},
            {"palette id 80", 100, 80, 80, 10, pal(80, 100)},
            {"palette count 0", 100, 1, 0, 10, base_of(100)},
            {"chair slot 9 with 10 in use", 100, 90, 80, 10, base_of(42)},
            {"chair slot 9 with 9 in use", 100, 90, 80, 9, base_of(100)},
            {"chair slot 9 on a system colour", 3, 90, 80, 10, base_of(42)},
            {"chair code on the key index", 253, 90, 80, 10, base_of(253)},
            {"chair code 81, slot 0", 100, 81, 80, 1, base_of(1)},
            {"chair code 255, slot 174", 100, 255, 80, 175, base_of(uint8_t(174 * 3 + 1))},
            {"chair code 255 with 174 in use", 100, 255, 80, 174, base_of(100)},
            {"chair code without a chair table", 100, 90, 80, no_chair, base_of(100)},
            {"owner 0 with a chair table", 100, 0, 80, 176, base_of(100)},
            // Owner ids above 80 are chair codes, never palette ids: a count above 80 must not
            // reach past the 81 slots of the table.
            {"chair code unclaimed, count above 80", 100, 90, 200, 9, base_of(100)},
            {"chair code, count above 80, no table", 100, 200, 255, no_chair, base_of(100)},
        };
        Palettes p;
        for (const PixelCase &c : cases) {
            SCOPED_TRACE(c.name);
            // The 0 merely fills the struct when there is no chair table; chair_arg is null then
            // and the struct is not passed.
            const ChairColors chair = chair_with(c.chair_count == no_chair ? 0 : c.chair_count);
            const ChairColors *chair_arg = c.chair_count == no_chair ? nullptr : &chair;
            // The addresses of these two bytes serve as the whole 1 x 1 index and owner planes.
            const uint8_t index = c.index, owner = c.owner;
            const Transfer t{0, 0, 0, 0, 1, 1};
            // The top byte is set, which no expected 0x00RRGGBB colour has, so a pixel left
            // unwritten cannot pass by chance.
            uint32_t out = 0xDEADBEEF;
            const int32_t n = wg26_compose_multi(&index, &owner, 1, 1, &t, &p.base, p.table.get(),
                                                 c.palette_count, chair_arg, &out, 1);
            EXPECT_EQ(out, c.colour);
            // The return value counts pixels whose colour differs from the base colour of their
            // own index. Chair code 90 on index 100 gives base_of(42), a base colour but not that
            // of 100, so it counts as 1.
            EXPECT_EQ(n, c.colour != base_of(c.index) ? 1 : 0);
            // A null output asks for the count without writing, and it must equal the count from
            // the writing call.
            EXPECT_EQ(wg26_compose_multi(&index, &owner, 1, 1, &t, &p.base, p.table.get(),
                                         c.palette_count, chair_arg, nullptr, 1),
                      n)
                << "counting alone";
        }
    });
}

// The count is decided by comparing colours, not by whether a palette was applied. Owner 2 and
// index 150 do select the palette entry here, yet the result is 0.
TEST(RenderCompose, PaletteEntryEqualToBaseIsWrittenButNotCounted) {
    each_kernel_path([&](uint32_t path) {
        SCOPED_TRACE(kernel_path_name(path));
        Palettes p;
        // Replaces pal(2, 150) = 0x296 with the base colour 0x960077. The Palettes object is built
        // anew for each path, so the edit does not leak.
        p.table[2][150] = p.base[150];
        const uint8_t index = 150, owner = 2;
        const Transfer t{0, 0, 0, 0, 1, 1};
        uint32_t out = 0;
        EXPECT_EQ(wg26_compose_multi(&index, &owner, 1, 1, &t, &p.base, p.table.get(), 80, nullptr,
                                     &out, 1),
                  0);
        // out started at 0, so this shows that the uncounted pixel was still written.
        EXPECT_EQ(out, p.base[150]);
    });
}

// A 3 x 2 transfer from (2, 1) in a 6 x 4 plane reads positions 8 to 10 and 14 to 16. The source
// rows are 6 apart, while in the output the second row follows directly at element 3.
TEST(RenderCompose, TransferRowsLandPackedInTheOutput) {
    each_kernel_path([&](uint32_t path) {
        SCOPED_TRACE(kernel_path_name(path));
        Palettes p;
        const int32_t w = 6, h = 4;
        std::vector<uint8_t> indices(w * h), owner(w * h, 0);
        // Indices run from 20 to 43, all inside the range where an owner's palette applies, so
        // each pixel can be told apart and ownership alone decides its source.
        for (int32_t i = 0; i < w * h; ++i) indices[i] = uint8_t(20 + i);
        // Position 9 holds index 29, so the second output pixel must be pal(7, 29).
        owner[1 * w + 3] = 7;   // inside the transfer
        // Would raise the count to 2 if pixels beyond the transfer were counted.
        owner[0 * w + 0] = 7;   // outside it
        const Transfer t{2, 1, 50, 60, 3, 2};   // destination position plays no part here
        std::vector<uint32_t> out(6, 0);
        EXPECT_EQ(wg26_compose_multi(indices.data(), owner.data(), w, h, &t, &p.base, p.table.get(),
                                     80, nullptr, out.data(), 6),
                  1);
        const std::vector<uint32_t> expected = {
            p.base[20 + 8], pal(7, 20 + 9), p.base[20 + 10],
            p.base[20 + 14], p.base[20 + 15], p.base[20 + 16],
        };
        EXPECT_EQ(out, expected);
    });
}

// A transfer that does not fit the plane or the output is refused whole: the result is 0 and the
// output stays as it was. It is not clipped to the part that fits.
TEST(RenderCompose, RefusesTransfersOutsideThePlaneAndShortOutputs) {
    Palettes p;
    const int32_t w = 8, h = 5;
    // Index 50 under owner 4 differs from its base colour everywhere, so an accepted transfer
    // returns its full pixel count and a 0 can mean nothing but refusal.
    std::vector<uint8_t> indices(w * h, 50), owner(w * h, 4);
    struct Case {
        const char *name;
        Transfer t;
        uint32_t capacity;
        // Width times height of the transfer, or 0 for a refusal. A 4 x 2 transfer needs 8
        // elements, so capacity 7 gives 0 and capacity 8 gives 8. In the int32 cases, 0x7FFFFFFF +
        // 1 would wrap negative and slip under a plain comparison with the plane size.
        int32_t expected;
    } cases[] = {
        {"whole plane", {0, 0, 0, 0, w, h}, uint32_t(w * h), w * h},
        {"last pixel", {w - 1, h - 1, 0, 0, 1, 1}, 1, 1},
        {"negative src_x", {-1, 0, 0, 0, 2, 2}, 100, 0},
        {"negative src_y", {0, -1, 0, 0, 2, 2}, 100, 0},
        {"zero width", {0, 0, 0, 0, 0, 2}, 100, 0},
        {"zero height", {0, 0, 0, 0, 2, 0}, 100, 0},
        {"negative width", {3, 0, 0, 0, -2, 2}, 100, 0},
        {"past the right edge", {w - 2, 0, 0, 0, 3, 1}, 100, 0},
        {"past the bottom edge", {0, h - 1, 0, 0, 1, 2}, 100, 0},
        {"src_x + width past int32", {0x7FFFFFFF, 0, 0, 0, 1, 1}, 100, 0},
        {"src_y + height past int32", {0, 0x7FFFFFFF, 0, 0, 1, 1}, 100, 0},
        {"output one short", {0, 0, 0, 0, 4, 2}, 7, 0},
        {"output exact", {0, 0, 0, 0, 4, 2}, 8, 8},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The fill has its top byte set, so any composed colour would show up against it.
        std::vector<uint32_t> out(c.capacity ? c.capacity : 1, 0xABABABAB);
        const std::vector<uint32_t> untouched = out;
        EXPECT_EQ(wg26_compose_multi(indices.data(), owner.data(), w, h, &c.t, &p.base,
                                     p.table.get(), 80, nullptr, out.data(), c.capacity),
                  c.expected);
        // The checks must come before the first write; a partly filled output would fail here.
        if (c.expected == 0) EXPECT_EQ(out, untouched);
        // Counting alone takes the same capacity check.
        EXPECT_EQ(wg26_compose_multi(indices.data(), owner.data(), w, h, &c.t, &p.base,
                                     p.table.get(), 80, nullptr, nullptr, c.capacity),
                  c.expected);
    }
}

TEST(RenderCompose, WidthTimesHeightIsNotTruncatedTo32Bits) {
    // 65536 x 65537 wraps to 65536 in 32 bits; the plane is never touched because the
    // output capacity is far below the transfer.
    Palettes p;
    // This one byte stands for both planes, and the output has one element, so the refusal must
    // come before any pixel is read or written.
    const uint8_t one = 0;
    const Transfer t{0, 0, 0, 0, 65536, 65537};
    uint32_t out[1] = {0};
    // The true product is 4295032832, which is 2^32 + 65536. The capacity passed is exactly the
    // wrapped value, so a 32-bit product would be accepted.
    EXPECT_EQ(wg26_compose_multi(&one, &one, 65536, 65537, &t, &p.base, p.table.get(), 80,
                                 nullptr, out, 65536),
              0);
}

TEST(RenderCompose, MissingArgumentsOrPlaneGiveZero) {
    Palettes p;
    const uint8_t px = 100, own = 3;
    const Transfer t{0, 0, 0, 0, 1, 1};
    uint32_t out = 0;
    // Baseline: the complete call returns 1, with a null chair table accepted. Each call below
    // spoils one argument, so its 0 comes from that argument.
    EXPECT_EQ(wg26_compose_multi(&px, &own, 1, 1, &t, &p.base, p.table.get(), 80, nullptr, &out,
                                 1),
              1);
    EXPECT_EQ(wg26_compose_multi(nullptr, &own, 1, 1, &t, &p.base, p.table.get(), 80, nullptr,
                                 &out, 1), 0);
    EXPECT_EQ(wg26_compose_multi(&px, nullptr, 1, 1, &t, &p.base, p.table.get(), 80, nullptr,
                                 &out, 1), 0);
    EXPECT_EQ(wg26_compose_multi(&px, &own, 1, 1, nullptr, &p.base, p.table.get(), 80, nullptr,
                                 &out, 1), 0);
    EXPECT_EQ(wg26_compose_multi(&px, &own, 1, 1, &t, nullptr, p.table.get(), 80, nullptr, &out,
                                 1), 0);
    EXPECT_EQ(wg26_compose_multi(&px, &own, 1, 1, &t, &p.base, nullptr, 80, nullptr, &out, 1),
              0);
    // The 1 x 1 transfer is unchanged in this call and the next; the plane's own width of 0 or
    // height of -1 is what has to be refused.
    EXPECT_EQ(wg26_compose_multi(&px, &own, 0, 1, &t, &p.base, p.table.get(), 80, nullptr, &out,
                                 1), 0);
    EXPECT_EQ(wg26_compose_multi(&px, &own, 1, -1, &t, &p.base, p.table.get(), 80, nullptr,
                                 &out, 1), 0);
}

// Custom palettes that keep some base colours, so that owned pixels with an unchanged
// colour are not counted.
Palettes keeping_some_base_colours(uint32_t seed) {
    Palettes p;
    // A fixed seed gives the same palettes on each call, so all kernel paths are compared on equal
    // data.
    std::mt19937 shuffle(seed);
    for (uint32_t k = 1; k < table_slots; ++k)
        for (uint32_t c = 0; c < 256; ++c)
            if (shuffle() % 5 == 0) p.table[k][c] = p.base[c];
    // Returned without a copy, which the unique_ptr member would forbid.
    return p;
}

// A random stage: indices with key pixels, runs of one owner like sprites (short and
// long, chair codes among them), the palette count and chair table, and a transfer.
struct ComposeStage {
    int32_t w, h;
    std::vector<uint8_t> indices, owner;
    uint32_t palette_count;
    ChairColors chair;
    bool with_chair;
    Transfer t;
    // Points into this stage, so the result is valid only while the stage stays alive and in
    // place.
    const ChairColors *chair_arg() const { return with_chair ? &chair : nullptr; }
};

// Draws everything from the caller's generator, which the caller may go on using for further
// values. Adding, removing or reordering a draw changes what each seed produces.
ComposeStage random_compose_stage(std::mt19937 &rng, bool unowned_keys) {
    ComposeStage s;
    s.w = int32_t(1 + rng() % 240);
    s.h = int32_t(1 + rng() % 40);
    s.indices.resize(size_t(s.w) * s.h);
    s.owner.assign(size_t(s.w) * s.h, 0);
    // One pixel in seven is forced to the key index, which plain random bytes would hit once in
    // 256.
    for (uint8_t &c : s.indices) c = uint8_t(rng() % 7 == 0 ? 253 : rng() % 256);
    for (size_t i = 0; i < s.owner.size();) {
        // Runs go up to 40 or 200 pixels and ignore row ends, so one owner can carry over into the
        // next row. The length is at least 1, so the outer loop, which has no increment of its
        // own, always advances.
        const size_t run = 1 + rng() % (rng() % 2 ? 40 : 200);
        const uint32_t kind = rng() % 4;
        // A quarter of the runs get palette ids 1 to 80, a quarter chair codes 81 to 255, and half
        // are unowned.
        const uint8_t o = kind == 0   ? uint8_t(1 + rng() % 80)
                          : kind == 1 ? uint8_t(81 + rng() % 175)
                                      : 0;
        for (size_t k = 0; k < run && i < s.owner.size(); ++k, ++i) s.owner[i] = o;
    }
    // As captures leave them: key pixels inside a sprite unowned, so that blocks mix one
    // owner with unowned pixels.
    if (unowned_keys)
        for (size_t i = 0; i < s.owner.size(); ++i)
            if (s.indices[i] == 253) s.owner[i] = 0;
    // One stage in five has a count from 80 to 279, which must not turn chair codes into palette
    // ids; the rest range from 0 to 80, leaving some owners above the count.
    s.palette_count = rng() % 5 == 0 ? 80 + rng() % 200 : rng() % 81;
    s.chair = chair_with(rng() % 180);
    s.with_chair = rng() % 5 != 0;
    // Size first, then position: the origin is drawn from what the size leaves over, so the
    // transfer always fits. The + 1 keeps the modulus above zero when the transfer is as wide or
    // as high as the plane.
    const int32_t tw = int32_t(1 + rng() % s.w), th = int32_t(1 + rng() % s.h);
    s.t = Transfer{int32_t(rng() % (s.w - tw + 1)), int32_t(rng() % (s.h - th + 1)), 0, 0, tw, th};
    return s;
}

TEST(RenderCompose, MatchesReferenceOnRandomStages) {
    each_kernel_path([&](uint32_t path) {
        SCOPED_TRACE(kernel_path_name(path));
        const Palettes p = keeping_some_base_colours(99);
        for (uint32_t seed = 1; seed <= 300; ++seed) {
            std::mt19937 rng(seed);
            // Key pixels left unowned in half the stages.
            ComposeStage s = random_compose_stage(rng, seed % 2 == 0);
            const int32_t w = s.w, h = s.h, tw = s.t.width, th = s.t.height;
            std::vector<uint8_t> &indices = s.indices, &owner = s.owner;
            const uint32_t palette_count = s.palette_count;
            const ChairColors *chair_arg = s.chair_arg();
            const Transfer &t = s.t;
            // The two buffers start with different values, so a pixel skipped by either side
            // cannot compare equal just because both skipped it.
            std::vector<uint32_t> out(size_t(tw) * th, 1), ref(size_t(tw) * th, 2);
            const int32_t got = wg26_compose_multi(indices.data(), owner.data(), w, h, &t, &p.base,
                                                   p.table.get(), palette_count, chair_arg,
                                                   out.data(), uint32_t(out.size()));
            // The reference writes packed rows of tw pixels, the layout wg26_compose_multi uses,
            // so the buffers can be compared whole.
            const int32_t want = reference_compose(indices.data(), owner.data(), w, t, p.base,
                                                   p.table.get(), palette_count, chair_arg,
                                                   ref.data());
            ASSERT_EQ(got, want) << "seed " << seed;
            ASSERT_EQ(out, ref) << "seed " << seed;
            ASSERT_EQ(wg26_compose_multi(indices.data(), owner.data(), w, h, &t, &p.base,
                                         p.table.get(), palette_count, chair_arg, nullptr,
                                         uint32_t(out.size())),
                      want)
                << "seed " << seed;
        }
    });
}

// The kernels presentation uses, on the same kind of stages: a table filled once, rows
// composed into an output wider than the transfer, and the refresh from live rows fused
// with the composition.
TEST(RenderCompose, TableKernelsMatchReferenceOnRandomStages) {
    each_kernel_path([&](uint32_t path) {
        SCOPED_TRACE(kernel_path_name(path));
        const Palettes p = keeping_some_base_colours(7);
        // Allocated once for all seeds; the full 0 to 255 fill below replaces every row, so
        // nothing of the previous seed's stage remains.
        std::unique_ptr<ComposeTable> table(new ComposeTable);
        for (uint32_t seed = 1; seed <= 300; ++seed) {
            std::mt19937 rng(seed);
            ComposeStage s = random_compose_stage(rng, seed % 3 == 0);
            const int32_t w = s.w, h = s.h, tw = s.t.width, th = s.t.height;
            std::vector<uint8_t> &indices = s.indices, &owner = s.owner;
            const uint32_t palette_count = s.palette_count;
            const ChairColors *chair_arg = s.chair_arg();
            const Transfer &t = s.t;
            // The palettes, palette count and chair table enter here. The kernels below receive
            // just the table, so it must be filled before they run and again whenever those inputs
            // change.
            wg26_fill_compose_rows(table.get(), 0, 255, &p.base, p.table.get(), palette_count,
                                   chair_arg);
            const int32_t pitch = tw + int32_t(rng() % 20);
            // Ends at the last pixel of the last row, with no gap after it: tw 5, th 3 and pitch 8
            // give 21 elements, not 24. A kernel that wrote full pitches would run past the end.
            const uint32_t capacity = uint32_t((th - 1) * pitch + tw);
            constexpr uint32_t untouched = 0xABABABAB;

            // Composition into rows `pitch` apart: the transfer's colours, nothing between rows.
            std::vector<uint32_t> ref(size_t(tw) * th), out(capacity, untouched);
            const int32_t want = reference_compose(indices.data(), owner.data(), w, t, p.base,
                                                   p.table.get(), palette_count, chair_arg,
                                                   ref.data());
            // Runs before the fused pass because that one rewrites the planes that want and ref
            // were computed from.
            ASSERT_EQ(wg26_compose_table(table.get(), indices.data(), owner.data(), w, h, &t,
                                         out.data(), pitch, capacity),
                      want)
                << "seed " << seed;
            // The size test ends the last row early, since the buffer has no gap there.
            for (int32_t i = 0; i < th; ++i)
                for (int32_t j = 0; j < pitch && size_t(i) * pitch + j < out.size(); ++j)
                    ASSERT_EQ(out[size_t(i) * pitch + j],
                              j < tw ? ref[size_t(i) * tw + j] : untouched)
                        << "seed " << seed << " row " << i << " column " << j;

            // Live rows (bottom-up, wider than the plane) that differ from the record here and
            // there: the fused pass leaves the planes as the refresh would and composes them.
            const int32_t live_pitch = w + int32_t(rng() % 8);
            // Holds just the th rows of the transfer, but each covers the full plane width, so
            // live column x matches plane column x.
            std::vector<uint8_t> live(size_t(live_pitch) * th);
            for (int32_t i = 0; i < th; ++i)
                for (int32_t x = 0; x < live_pitch; ++x) {
                    // Starts from the recorded index, so most pixels agree with the plane. Columns
                    // past the plane get noise that must not reach the result.
                    uint8_t b = x < w ? indices[size_t(t.src_y + i) * w + x] : uint8_t(rng());
                    if (rng() % 9 == 0) b = uint8_t(rng() % 7 == 0 ? 253 : rng());
                    // Transfer row i is stored at th - 1 - i, so the top row of the transfer comes
                    // last in memory.
                    live[size_t(th - 1 - i) * live_pitch + x] = b;
                }
            // The reference refreshes copies and then composes them, which is the order the fused
            // kernel must be equivalent to. The originals stay as they were for the kernel itself.
            std::vector<uint8_t> want_indices = indices, want_owner = owner;
            reference_refresh(want_indices.data(), want_owner.data(), w, t, live.data(),
                              live_pitch);
            const int32_t want_fused = reference_compose(want_indices.data(), want_owner.data(), w,
                                                         t, p.base, p.table.get(), palette_count,
                                                         chair_arg, ref.data());
            // Copied before the fused call changes the originals, so the counting call below
            // starts from the same planes.
            std::vector<uint8_t> counted_indices = indices, counted_owner = owner;
            // Clears the colours of the first composition; otherwise a pixel the fused pass failed
            // to write could pass on its old value.
            std::fill(out.begin(), out.end(), untouched);
            ASSERT_EQ(wg26_refresh_compose(table.get(), indices.data(), owner.data(), w, h, &t,
                                           live.data(), live_pitch, out.data(), pitch, capacity),
                      want_fused)
                << "seed " << seed;
            // Compares the whole planes, so a write outside the transfer is caught as well.
            ASSERT_EQ(indices, want_indices) << "seed " << seed;
            ASSERT_EQ(owner, want_owner) << "seed " << seed;
            for (int32_t i = 0; i < th; ++i)
                for (int32_t j = 0; j < tw; ++j)
                    ASSERT_EQ(out[size_t(i) * pitch + j], ref[size_t(i) * tw + j])
                        << "seed " << seed;
            // Counting alone refreshes the planes the same way.
            ASSERT_EQ(wg26_refresh_compose(table.get(), counted_indices.data(),
                                           counted_owner.data(), w, h, &t, live.data(), live_pitch,
                                           nullptr, tw, uint32_t(tw * th)),
                      want_fused)
                << "seed " << seed;
            ASSERT_EQ(counted_indices, want_indices) << "seed " << seed;
            ASSERT_EQ(counted_owner, want_owner) << "seed " << seed;
        }
    });
}

// The widest rows, every pixel changed: one owner along the first row, two taking turns
// along the second. Counts kept per lane must not overflow over a row.
TEST(RenderCompose, CountsEveryChangedPixelOfTheWidestRows) {
    const Palettes p;
    std::unique_ptr<ComposeTable> table(new ComposeTable);
    // One table serves all paths, because its inputs do not change during the test.
    wg26_fill_compose_rows(table.get(), 0, 255, &p.base, p.table.get(), 80, nullptr);
    const int32_t w = 8192, h = 2;
    std::vector<uint8_t> indices(size_t(w) * h, 100), owner(size_t(w) * h, 1);
    // Owners alternate 1, 2, 1, 2 in the second row, so neighbouring pixels need different table
    // rows.
    for (int32_t x = 0; x < w; ++x) owner[size_t(w) + x] = uint8_t(1 + x % 2);
    // Equal to the recorded indices, so the refresh finds no difference and the owners must
    // survive; the full count of 16384 below depends on that, as does reusing the planes for the
    // next path.
    const std::vector<uint8_t> live(indices);   // bottom-up rows, both alike
    const Transfer t{0, 0, 0, 0, w, h};
    each_kernel_path([&](uint32_t path) {
        SCOPED_TRACE(kernel_path_name(path));
        std::vector<uint32_t> out(size_t(w) * h, 0);
        EXPECT_EQ(wg26_compose_table(table.get(), indices.data(), owner.data(), w, h, &t,
                                     out.data(), w, uint32_t(out.size())),
                  w * h);
        // The owner is part of the expected colour: 0x164 for owner 1 and 0x264 for owner 2.
        for (size_t i = 0; i < out.size(); ++i) ASSERT_EQ(out[i], pal(owner[i], 100)) << i;
        EXPECT_EQ(wg26_refresh_compose(table.get(), indices.data(), owner.data(), w, h, &t,
                                       live.data(), w, nullptr, w, uint32_t(out.size())),
                  w * h);
    });
}

TEST(RenderCompose, TableRowsAreFilledOnlyWhereAsked) {
    // Rows filled for one set of inputs, then only the rows of a palette added later and of
    // the chair codes: the same table as one filled whole for the new inputs.
    Palettes p;
    ChairColors chair = chair_with(3);
    std::unique_ptr<ComposeTable> part(new ComposeTable), whole(new ComposeTable);
    // With palette count 4, row 5 holds base colours at this point, and with chair count 3 only
    // codes 81 to 83 are claimed.
    wg26_fill_compose_rows(part.get(), 0, 255, &p.base, p.table.get(), 4, &chair);
    chair.count = 9;
    // Slot 5 belongs to code 86, which the raised count has just brought into use.
    chair.slots[5] = 77;
    // Both ends of the range are included, so 5, 5 fills exactly one row.
    wg26_fill_compose_rows(part.get(), 5, 5, &p.base, p.table.get(), 5, &chair);
    wg26_fill_compose_rows(part.get(), 81, 255, &p.base, p.table.get(), 5, &chair);
    wg26_fill_compose_rows(whole.get(), 0, 255, &p.base, p.table.get(), 5, &chair);
    EXPECT_TRUE(part->entry == whole->entry);
    // An entry is found at owner << 8 | index, here 86 * 256 + 100 = 22116. It holds the colour
    // with compose_changed set when that colour differs from the base colour of the index.
    EXPECT_EQ(part->entry[86 << 8 | 100], p.base[77] | compose_changed);
    EXPECT_EQ(part->entry[5 << 8 | 100], pal(5, 100) | compose_changed);
    // Refused ranges change nothing.
    const std::unique_ptr<ComposeTable> kept(new ComposeTable(*whole));
    // The refused calls pass palette count 80 where the table was built with 5, so a fill that
    // went ahead would visibly change rows. They cover a first row after the last, a last row
    // beyond 255 and a missing base palette.
    wg26_fill_compose_rows(whole.get(), 7, 6, &p.base, p.table.get(), 80, &chair);
    wg26_fill_compose_rows(whole.get(), 0, 256, &p.base, p.table.get(), 80, &chair);
    wg26_fill_compose_rows(whole.get(), 0, 255, nullptr, p.table.get(), 80, &chair);
    EXPECT_TRUE(kept->entry == whole->entry);
}

}  // namespace
