// The outline kernels: how a composite's pixels are marked, one table of the filter's pixel
// rules, the rectangles it refuses, and, on random stages, the filter with column spans
// against the filter without them together with what presentation shows, which reads owners
// only inside the spans.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

#include "outline/outline_core.h"
#include "reference/compose_reference.h"
#include "reference/outline_reference.h"
#include "reference/span_reference.h"
#include "render/native_frame_core.h"

namespace {

using Plane = std::vector<uint8_t>;

// The marks change in place. A transparent source turns mark 0 into 1 but leaves the 2 at the
// fourth pixel, a source equal to the destination gives 2, and a differing one gives 3. The last
// pixel shows that a 1 left by an earlier composite is raised to 2 once something is drawn there.
TEST(OutlineRecord, MarksWhatTheCompositeDrew) {
    // Source against destination: transparent, drawn, drawn with another index, and a
    // pixel already marked that the transparent source leaves as it was.
    const Plane source = {253, 40, 40, 253, 41};
    const Plane destination = {7, 40, 41, 9, 41};
    Plane marks = {0, 0, 0, 2, 1};
    // A value is stored along with mark 2: the second pixel gets 40 and the last 41. The 55 under
    // the transparent source and the 0 where the destination differs must stay as they were.
    Plane values = {0, 0, 0, 55, 0};
    wg24_outline_record(marks.data(), values.data(), source.data(), destination.data(), 5, 0);
    EXPECT_EQ(marks, (Plane{1, 2, 3, 2, 2}));
    EXPECT_EQ(values, (Plane{0, 40, 0, 55, 41}));
}

TEST(OutlineRecord, MatchesTheRulesOnRandomPixels) {
    std::mt19937 rng(10);
    auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    // With three indices, one of them the transparent 253, source and destination agree about one
    // time in three, so matches, differences and transparent pixels turn up even in short runs.
    const uint8_t alphabet[] = {40, 41, 253};
    for (int round = 0; round < 500; ++round) {
        // Lengths from 1 to 300 include many that are no multiple of 16, 32 or 64, so a kernel
        // that works in blocks must also get its remainder right.
        const size_t n = size_t(pick(1, 300));
        Plane marks(n), values(n), source(n), destination(n);
        for (size_t i = 0; i < n; ++i) {
            marks[i] = uint8_t(pick(0, 3));
            values[i] = uint8_t(pick(0, 255));
            source[i] = alphabet[pick(0, 2)];
            destination[i] = alphabet[pick(0, 2)];
        }
        const bool second = pick(0, 1);
        // Kernel and reference both write marks and values in place, so each starts from its own
        // copy of the same planes.
        Plane ref_marks = marks, ref_values = values;
        reference_record(ref_marks, ref_values, source, destination, second);
        wg24_outline_record(marks.data(), values.data(), source.data(), destination.data(),
                            int32_t(n), second);
        ASSERT_EQ(marks, ref_marks) << "round " << round;
        ASSERT_EQ(values, ref_values) << "round " << round;
    }
}

// The last argument, 1, makes this the second pass. The first pixel has mask 50 over destination
// 40, yet keeps its mark 2 and value 40. A mask that matches still raises a mark: the third pixel
// goes from 1 to 2 and takes the value 60.
TEST(OutlineRecord, TheMaskPassKeepsWhatThePlainPassFoundDrawn) {
    // After a plain pass: drawn, other, transparent, unmarked, drawn.
    Plane marks = {2, 3, 1, 0, 2};
    Plane values = {40, 0, 0, 0, 44};
    const Plane mask = {50, 50, 60, 253, 44};
    const Plane destination = {40, 51, 60, 9, 44};
    wg24_outline_record(marks.data(), values.data(), mask.data(), destination.data(), 5, 1);
    EXPECT_EQ(marks, (Plane{2, 3, 2, 1, 2}));
    EXPECT_EQ(values, (Plane{40, 0, 60, 0, 44}));
    // The same mask as a first pass turns the different index into 3.
    Plane plain = {2, 3, 1, 0, 2};
    wg24_outline_record(plain.data(), values.data(), mask.data(), destination.data(), 5, 0);
    EXPECT_EQ(plain[0], 3);
}

// ---------------------------------------------------------------------------------------

struct FilterPixel {
    const char *name;
    // A scope of 0 stands for a stock baby, whose drawn pixels end up with no owner. Owner 90 in
    // the table is a chair code rather than a palette.
    uint8_t mark, value, index, before, owner, scope;
    int cloth;          // the clothing plane given
    // The clothing mark is one more than the owner it gives: 6 gives owner 5, and 1 gives 0, which
    // takes the owner away. It counts only where cv equals the pixel's index.
    uint8_t m, cv;      // its mark and value
    uint8_t owner_out;
};

// Among drawn pixels a matching garment decides first, even if the pixel changed since. Otherwise
// mark 2 gives the scope where value, index and before agree, and mark 1 takes the owner away
// where index and before differ. In the remaining rows the owner stays: marks 0 and 3, an
// overdrawn pixel, and the key index 253.
const FilterPixel filter_pixels[] = {
    {"transparent source, changed by something else", 1, 0, 40, 41, 3, 3, 0, 0, 0, 0},
    {"transparent source, changed, another owner", 1, 0, 40, 41, 7, 3, 0, 0, 0, 0},
    {"transparent source, unchanged, the baby's palette", 1, 0, 40, 40, 3, 3, 0, 0, 0, 3},
    {"transparent source, unchanged, another owner", 1, 0, 40, 40, 7, 3, 0, 0, 0, 7},
    {"transparent source, unchanged, a stock baby", 1, 0, 40, 40, 7, 0, 0, 0, 0, 7},
    {"transparent source, unchanged, a chair code", 1, 0, 40, 40, 90, 3, 0, 0, 0, 90},
    {"same index, left unowned by the capture", 2, 40, 40, 40, 0, 3, 0, 0, 0, 3},
    {"same index, unowned, a stock baby", 2, 40, 40, 40, 0, 0, 0, 0, 0, 0},
    {"same index, owned by another palette", 2, 40, 40, 40, 7, 3, 0, 0, 0, 3},
    {"same index, owned by another palette, a stock baby", 2, 40, 40, 40, 7, 0, 0, 0, 0, 0},
    {"same index, a chair code", 2, 40, 40, 40, 90, 3, 0, 0, 0, 3},
    {"drawn and changed keeps the capture's owner", 2, 40, 40, 41, 3, 3, 0, 0, 0, 3},
    {"drawn, but overdrawn since", 2, 40, 42, 41, 3, 3, 0, 0, 0, 3},
    {"drawn with the key index", 2, 253, 253, 253, 0, 3, 0, 0, 0, 0},
    {"stock garment's mark drew it", 2, 40, 40, 40, 7, 3, 1, 1, 40, 0},
    {"custom garment of kind 6 drew it", 2, 40, 40, 40, 0, 3, 1, 6, 40, 5},
    {"custom garment of kind 6, changed", 2, 40, 40, 41, 3, 3, 1, 6, 40, 5},
    {"garment mark of another index", 2, 40, 40, 41, 3, 3, 1, 6, 41, 3},
    {"clothing plane not given", 2, 40, 40, 40, 7, 3, 0, 1, 40, 3},
    {"unmarked", 0, 0, 40, 41, 3, 3, 0, 0, 0, 3},
    {"opaque source, the stage shows another", 3, 0, 40, 41, 3, 3, 0, 0, 0, 3},
};

TEST(OutlineFilter, PixelRules) {
    for (const FilterPixel &c : filter_pixels) {
        uint8_t owner = c.owner;
        // An unowned pixel starts with an empty range, which is written with last below first; the
        // span beside it is empty when begin equals end.
        RowRange rows = c.owner != 0 ? RowRange{0, 0} : RowRange{0, -1};
        ColumnSpan span = c.owner != 0 ? ColumnSpan{0, 1} : ColumnSpan{0, 0};
        const Transfer rect{0, 0, 0, 0, 1, 1};
        // The 9 is a value no single pixel can give, so the checks below also prove that the
        // filter sets both counters instead of adding to them.
        uint32_t removed = 9, restored = 9;
        const int32_t claimed = wg24_outline_filter(
            &owner, &c.index, &c.before, c.cloth ? &c.m : nullptr, &c.cv, 1, 1, &rect, &c.mark,
            &c.value, c.scope, c.owner != 0 ? 1 : 0, &rows, &span, &removed, &restored);
        EXPECT_EQ(owner, c.owner_out) << c.name;
        // A change from one owner to another counts as neither removed nor restored: the row that
        // goes from 7 to 3 expects 0 in both counters and a claimed count that stays 1.
        EXPECT_EQ(removed, c.owner != 0 && c.owner_out == 0 ? 1u : 0u) << c.name;
        EXPECT_EQ(restored, c.owner == 0 && c.owner_out != 0 ? 1u : 0u) << c.name;
        EXPECT_EQ(claimed, c.owner_out != 0 ? 1 : 0) << c.name;
        // When the last owned pixel goes, the range must become empty again, not just stay at row
        // 0.
        EXPECT_EQ(rows.last, c.owner_out != 0 ? 0 : -1) << c.name;
        if (c.owner_out != 0) EXPECT_GT(span.end, span.begin) << c.name;   // it holds the owner
    }
}

TEST(OutlineFilter, ARectangleOutsideTheStageChangesNothing) {
    // In order: left of the stage, above it, no width, no height, past the right edge (3 + 2 > 4),
    // past the bottom edge, and wider than the stage.
    const Transfer rects[] = {
        {0, 0, -1, 0, 2, 2}, {0, 0, 0, -1, 2, 2}, {0, 0, 0, 0, 0, 2}, {0, 0, 0, 0, 2, 0},
        {0, 0, 3, 0, 2, 2},  {0, 0, 0, 3, 2, 2},  {0, 0, 0, 0, 5, 1},
    };
    for (const Transfer &rect : rects) {
        Plane owner = {3, 0, 0, 3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
        // These planes would take the owner from a covered pixel, as mark 1 meets an index that
        // differs from before. A rectangle over unowned pixels would still be noticed, because a
        // filter that ran would replace the 9 in the counters.
        const Plane indices(16, 40), before(16, 41), marks(16, 1), values(16, 0);
        RowRange rows{0, 0};
        uint32_t removed = 9, restored = 9;
        EXPECT_EQ(wg24_outline_filter(owner.data(), indices.data(), before.data(), nullptr, nullptr,
                                      4, 4, &rect, marks.data(), values.data(), 3, 2, &rows,
                                      nullptr, &removed, &restored),
                  2);
        EXPECT_EQ(owner[0], 3);
        EXPECT_EQ(removed, 9u);
        EXPECT_EQ(restored, 9u);
    }
}

TEST(OutlineFilter, CountsAndRowsOverARectangle) {
    // A 4 x 3 stage, the rectangle its middle 2 x 2 at (1, 1): one pixel removed, one
    // restored on the last row; the claimed count never goes below 0.
    Plane owner = {0, 0, 0, 0, 0, 3, 0, 0, 0, 0, 0, 0};
    const Plane indices = {9, 9, 9, 9, 9, 40, 44, 9, 9, 9, 45, 9};
    const Plane before = {9, 9, 9, 9, 9, 41, 0, 9, 9, 9, 45, 9};
    // Marks and values are packed to the rectangle's width of 2, not the stage's 4, so the four
    // entries belong to stage pixels 5, 6, 9 and 10.
    const Plane marks = {1, 3, 0, 2};
    const Plane values = {0, 0, 0, 45};
    const Transfer rect{0, 0, 1, 1, 2, 2};
    RowRange rows{1, 1};
    uint32_t removed = 0, restored = 0;
    // The claimed count passed in is 0 although one pixel is owned. The removal is held at 0
    // before the restored pixel is added, which returns 1; a plain 0 - 1 + 1 would return 0.
    EXPECT_EQ(wg24_outline_filter(owner.data(), indices.data(), before.data(), nullptr, nullptr, 4,
                                  3, &rect, marks.data(), values.data(), 3, 0, &rows, nullptr,
                                  &removed, &restored),
              1);
    EXPECT_EQ(owner, (Plane{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 3, 0}));
    EXPECT_EQ(removed, 1u);
    EXPECT_EQ(restored, 1u);
    // The range grows to the restored row 2 but keeps row 1, which no longer has an owner. It may
    // be wider than needed, but never too narrow.
    EXPECT_EQ(rows.first, 1);
    EXPECT_EQ(rows.last, 2);
}

TEST(OutlineFilter, WithSpansItMatchesTheRulesAndPresentationAgrees) {
    std::mt19937 rng(24);
    auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    const ReferencePalettes palettes;
    const palette_t &base = palettes.base;
    const palette_t *table = palettes.table;
    for (int round = 0; round < 2000; ++round) {
        const int32_t w = pick(1, 90), h = pick(1, 24);
        const size_t n = size_t(w) * h;
        const uint8_t scope = uint8_t(pick(0, 2));
        Plane owner(n), indices(n), before(n), cloth(n), cloth_value(n);
        for (size_t p = 0; p < n; ++p) {
            before[p] = uint8_t(pick(0, 4) ? pick(10, 14) : 253);
            indices[p] = pick(0, 1) ? before[p] : uint8_t(pick(10, 14));
            // A pixel showing 253 starts unowned. Of the others about a third get an owner, mostly
            // a palette from 1 to 3 and now and then the chair code 90.
            owner[p] = indices[p] == 253 || pick(0, 2) ? 0 : uint8_t(pick(0, 5) ? pick(1, 3) : 90);
            if (pick(0, 3) == 0) {
                cloth[p] = uint8_t(pick(1, 5));
                cloth_value[p] = pick(0, 1) ? indices[p] : uint8_t(pick(10, 14));
            }
        }
        const int32_t rx = pick(0, w - 1), ry = pick(0, h - 1);
        // Width and height are drawn from what is left beyond the corner, so the rectangle lies
        // inside the stage and is never refused.
        const Transfer rect{0, 0, rx, ry, pick(1, w - rx), pick(1, h - ry)};
        const size_t area = size_t(rect.width) * rect.height;
        Plane marks(area), values(area);
        // Some rectangles are quiet, as a baby's usually is: drawn pixels that changed, and
        // others the composites left alone, with a pixel that can take another owner here
        // and there.
        const bool quiet = pick(0, 1);
        for (size_t k = 0; k < area; ++k) {
            // Turns a packed rectangle position into a stage position. With w = 10 and a 3 wide
            // rectangle at (2, 1), k = 4 is row 2, column 3, so p = 23.
            const size_t p = (ry + k / rect.width) * size_t(w) + rx + k % rect.width;
            marks[k] = uint8_t(pick(0, 3));
            values[k] = pick(0, 3) ? indices[p] : uint8_t(pick(10, 14));
            if (quiet && pick(0, 40) != 0) {
                marks[k] = uint8_t(pick(0, 1) ? 2 : 3);
                if (indices[p] == before[p]) indices[p] = uint8_t(before[p] == 253 ? 10 : 253);
            }
        }
        RowRange rows;
        // Rows and spans must describe the owners before the filter runs, since it updates them
        // along with the owner plane.
        std::vector<ColumnSpan> spans = owned_spans(owner, w, h, &rows);
        int32_t claimed = 0;
        // The filter adjusts the count it is given, so the exact result checked below needs an
        // exact start.
        for (uint8_t o : owner) claimed += o != 0;
        const bool with_cloth = pick(0, 1);

        Plane ref_owner = owner;
        uint32_t ref_removed, ref_restored, removed, restored;
        const int32_t ref_claimed =
            reference_filter(ref_owner, indices, before, with_cloth ? &cloth : nullptr, cloth_value,
                             w, rect, marks, values, scope, claimed, ref_removed, ref_restored);
        const int32_t got = wg24_outline_filter(
            owner.data(), indices.data(), before.data(), with_cloth ? cloth.data() : nullptr,
            cloth_value.data(), w, h, &rect, marks.data(), values.data(), scope, claimed, &rows,
            spans.data(), &removed, &restored);
        ASSERT_EQ(owner, ref_owner) << "round " << round;
        ASSERT_EQ(got, ref_claimed);
        ASSERT_EQ(removed, ref_removed);
        ASSERT_EQ(restored, ref_restored);
        // The claimed count is exact, and so is what the rows and spans hold.
        ASSERT_EQ(got, int32_t(n - size_t(std::count(owner.begin(), owner.end(), 0))));
        ASSERT_TRUE(spans_hold(owner, w, h, rows, spans)) << "round " << round;
        // The left side reads owners through the filter's rows and spans, the right side reads the
        // reference owners over the whole stage. An owner restored outside its row's span would be
        // missed on the left and could show as a different picture.
        ASSERT_EQ(reference_shown(indices, owner, w, h, rows, &spans, base, table, 4),
                  reference_shown(indices, ref_owner, w, h, RowRange{0, h - 1}, nullptr, base,
                                  table, 4))
            << "round " << round;
    }
}

}  // namespace
