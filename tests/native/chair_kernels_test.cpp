// The high chair kernels: which pixels a copy wrote (plain, keyed, mirrored), recording
// them in the chair planes or taking them from their owners, the chair colour codes up to
// the full table, the passes' pixel rules on small stages, the witnesses around outline
// pixels, and, on random stages, the passes with column spans against the passes without
// them together with what presentation shows.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <random>
#include <utility>
#include <vector>

#include "chair/chair_core.h"
#include "reference/compose_reference.h"
#include "reference/span_reference.h"
#include "render/native_frame_core.h"

namespace {

using Plane = std::vector<uint8_t>;

TEST(ChairCopy, WrittenPixelsForwardsMirroredAndKeyed) {
    const Plane source = {40, 253, 41, 42};
    Plane copied(4), written(4);
    // Forwards, keyed: the key pixel records nothing although the destination holds it;
    // the last pixel was overdrawn since.
    const Plane after = {40, 253, 41, 9};
    EXPECT_EQ(wg26_chair_written(source.data(), after.data(), 4, 253, 1, copied.data(),
                                 written.data()),
              2);
    EXPECT_EQ(copied, source);
    EXPECT_EQ(written, (Plane{1, 0, 1, 0}));
    // The plain loop has no key.
    EXPECT_EQ(wg26_chair_written(source.data(), after.data(), 4, -1, 1, copied.data(),
                                 written.data()),
              3);
    // Mirrored: destination pixel j got source byte 3 - j.
    const Plane mirrored = {42, 41, 253, 40};
    EXPECT_EQ(wg26_chair_written(source.data(), mirrored.data(), 4, 253, -1, copied.data(),
                                 written.data()),
              3);
    EXPECT_EQ(copied, mirrored);
    EXPECT_EQ(written, (Plane{1, 1, 0, 1}));
    // Another key index.
    EXPECT_EQ(wg26_chair_written(source.data(), after.data(), 4, 41, 1, copied.data(),
                                 written.data()),
              2);
    EXPECT_EQ(written, (Plane{1, 1, 0, 0}));
}

TEST(ChairCopy, TrackingRecordsOnTheRowOnly) {
    const Plane copied = {40, 41, 42, 43};
    const Plane written = {1, 1, 0, 1};
    Plane mask(3), value(3);
    // Pixel j lies at column j - 1: the first falls off the row's left end.
    EXPECT_EQ(chair_track_chunk(copied.data(), written.data(), 4, -1, mask.data(), value.data(),
                                3, 3),
              2);
    EXPECT_EQ(mask, (Plane{3, 0, 3}));
    EXPECT_EQ(value, (Plane{41, 0, 43}));
    EXPECT_EQ(chair_track_chunk(copied.data(), written.data(), 4, 2, mask.data(), value.data(), 3,
                                1),
              1);
    EXPECT_EQ(mask, (Plane{3, 0, 1}));
}

TEST(ChairCopy, StageModeGivesWrittenPixelsTheWritersOwnerAndRecordsIndices) {
    // A stock sprite (id 0) takes the owners of what it writes; a toy with a palette (id 7)
    // gives its own, to unchanged pixels too, but never to the key index.
    struct Case {
        uint8_t id;
        Plane owner;
        int32_t cleared, given;
    } cases[] = {{0, {0, 3, 0, 0}, 2, 0}, {7, {7, 3, 7, 0}, 1, 1}};
    for (const Case &c : cases) {
        const Plane copied = {40, 41, 42, 253};
        const Plane written = {1, 0, 1, 1};
        Plane owner = {3, 3, 0, 5}, indices = {9, 9, 42, 9};
        int32_t given = -1;
        EXPECT_EQ(chair_own_chunk(copied.data(), written.data(), 4, owner.data(), indices.data(),
                                  c.id, &given),
                  c.cleared);
        EXPECT_EQ(given, c.given);
        EXPECT_EQ(owner, c.owner);
        EXPECT_EQ(indices, (Plane{40, 9, 42, 253}));
    }
}

TEST(ChairCode, SlotsAreGivenOnceAndTheTableFillsAt175) {
    ChairColors colors{};
    EXPECT_EQ(wg26_chair_code(&colors, 130), 81);
    EXPECT_EQ(wg26_chair_code(&colors, 7), 82);
    EXPECT_EQ(wg26_chair_code(&colors, 130), 81);
    EXPECT_EQ(colors.count, 2u);
    uint8_t last = 0;
    for (uint32_t v = 8, slot = 2; slot < 175; ++v)
        if (v != 130) {
            last = uint8_t(v);
            EXPECT_EQ(wg26_chair_code(&colors, last), 81 + slot++);
        }
    EXPECT_EQ(colors.count, 175u);
    EXPECT_EQ(wg26_chair_code(&colors, 250), 0);   // the 176th distinct index
    EXPECT_EQ(colors.count, 175u);
    EXPECT_EQ(wg26_chair_code(&colors, 7), 82);    // known indices keep their codes
    EXPECT_EQ(wg26_chair_code(&colors, last), 255);
}

// ---------------------------------------------------------------------------------------
// The passes on small stages.

// Stock colours: index 10 is dark (141414), every other index light.
palette_t stock_colours() {
    palette_t p;
    for (uint32_t i = 0; i < 256; ++i) p[i] = 0x808080u + i;
    p[10] = 0x141414;
    p[11] = 0x484848;
    return p;
}

struct Stage {
    int32_t w, h;
    Plane owner, indices, mask, value, cloth, cloth_value;
    Stage(int32_t width, int32_t height)
        : w(width), h(height), owner(size_t(w) * h), indices(size_t(w) * h, 147),
          mask(size_t(w) * h), value(size_t(w) * h), cloth(size_t(w) * h),
          cloth_value(size_t(w) * h) {}
    size_t at(int32_t x, int32_t y) const { return size_t(y) * size_t(w) + size_t(x); }
    // A pixel: the chair mark and tray index, the garment mark and its index, the index the
    // stage shows and its owner.
    void set(int32_t x, int32_t y, uint8_t m, uint8_t tray, uint8_t cm, uint8_t cv, uint8_t v,
             uint8_t o) {
        const size_t p = at(x, y);
        mask[p] = m;
        value[p] = tray;
        cloth[p] = cm;
        cloth_value[p] = cv;
        indices[p] = v;
        owner[p] = o;
    }
    ChairPlanes planes(bool clothing) {
        return ChairPlanes{owner.data(), indices.data(), mask.data(), value.data(),
                           clothing ? cloth.data() : nullptr, clothing ? cloth_value.data() : nullptr,
                           w, h};
    }
    int32_t owned() const { return int32_t(owner.size() - size_t(std::count(owner.begin(), owner.end(), 0))); }
};

struct PassRun {
    int32_t claimed;
    RowRange rows;
    ChairPassCounts counts;
};

PassRun passes(Stage &s, ChairColors &colors, uint8_t scope, bool clothing = true) {
    const palette_t stock = stock_colours();
    const ChairPlanes planes = s.planes(clothing);
    PassRun run{0, RowRange{0, s.h - 1}, {}};
    run.claimed = wg27_chair_passes(&planes, &colors, &stock, scope, RowRange{0, s.h - 1},
                                    ColumnSpan{0, int16_t(s.w)}, s.owned(), &run.rows, nullptr,
                                    &run.counts);
    return run;
}

constexpr uint8_t tray = 130, hat = 40, custom_kind = 6, baby = 3;

TEST(ChairPasses, PixelRules) {
    const struct {
        const char *name;
        uint8_t m, cval, cm, cv, v, o;
        bool clothing;
        uint8_t owner_out;   // 81: the tray's code
    } cases[] = {
        {"the tray shows over the baby", 3, tray, 0, 0, tray, baby, true, 0},
        {"the tray shows over a custom garment", 3, tray, custom_kind, hat, tray, baby, true, 0},
        {"another sprite's pixel shows", 1, tray, 0, 0, tray, baby, true, 0},
        {"overdrawn since by the baby", 3, tray, 0, 0, 99, baby, true, baby},
        {"custom garment over the tray", 3, tray, custom_kind, hat, hat, 5, true, 81},
        {"custom garment over another sprite", 1, tray, custom_kind, hat, hat, 5, true, 5},
        {"custom garment not owned by it", 3, tray, custom_kind, hat, hat, baby, true, baby},
        {"stock garment over the tray", 3, tray, 1, hat, hat, 0, true, 81},
        {"stock garment, clothing planes not counted", 3, tray, 1, hat, hat, 0, false, 0},
        {"unowned custom garment pixel over the tray", 3, tray, custom_kind, hat, hat, 0, true, 81},
        {"a key index pixel", 3, tray, 1, 253, 253, 0, true, 0},
        {"a tray key pixel", 3, 253, 1, hat, hat, 0, true, 0},
        {"an unowned pixel the tray shows", 3, tray, 0, 0, tray, 0, true, 0},
    };
    for (const auto &c : cases) {
        Stage s(3, 1);
        s.set(1, 0, c.m, c.cval, c.cm, c.cv, c.v, c.o);
        ChairColors colors{};
        const PassRun run = passes(s, colors, baby, c.clothing);
        EXPECT_EQ(s.owner[1], c.owner_out) << c.name;
        EXPECT_EQ(run.claimed, s.owned()) << c.name;
        EXPECT_EQ(colors.count, c.owner_out == 81 ? 1u : 0u) << c.name;
        if (c.owner_out == 81) EXPECT_EQ(colors.slots[0], tray) << c.name;
    }
}

TEST(ChairPasses, CountersTellWhichRuleGaveTheCode) {
    Stage s(5, 1);
    s.set(0, 0, 3, tray, 0, 0, tray, baby);             // cleared
    s.set(1, 0, 3, tray, custom_kind, hat, hat, 5);     // garment restored
    s.set(2, 0, 3, tray, 1, hat, hat, 0);               // stock tray
    s.set(3, 0, 3, tray, custom_kind, hat, hat, 0);     // unowned garment: outline rule
    ChairColors colors{};
    const PassRun run = passes(s, colors, baby);
    EXPECT_EQ(run.counts.final_cleared, 1u);
    EXPECT_EQ(run.counts.garment_restored, 1u);
    EXPECT_EQ(run.counts.stock_tray, 1u);
    EXPECT_EQ(run.counts.outline_restored, 1u);
    EXPECT_EQ(run.claimed, 3);
    EXPECT_EQ(s.owner, (Plane{0, 81, 81, 81, 0}));
}

// A dark outline pixel (index 10, no garment mark, owned by the baby) at (2, 2) on the tray,
// with garment pixels over the tray at the given neighbours.
// With `stale`, the outline pixel carries the mark of a garment drawn there earlier in the
// draw (a stock one, or of kind `stale_kind`), whose index the stage no longer shows.
uint8_t outline_between(std::initializer_list<std::pair<int, int>> garments, uint8_t outline,
                        uint8_t scope = baby, bool stale = false, uint8_t stale_kind = 1) {
    Stage s(5, 5);
    for (auto [x, y] : garments) s.set(x, y, 3, tray, custom_kind, hat, hat, 5);
    s.set(2, 2, 3, tray, stale ? stale_kind : 0, stale ? 236 : 0, outline, scope);
    ChairColors colors{};
    passes(s, colors, scope);
    return s.owner[s.at(2, 2)];
}

TEST(ChairPasses, AnOutlinePixelBetweenTwoTrayColouredGarmentPixels) {
    EXPECT_EQ(outline_between({{1, 2}, {3, 2}}, 10), 81);    // left and right
    EXPECT_EQ(outline_between({{2, 1}, {2, 3}}, 10), 81);    // above and below
    EXPECT_EQ(outline_between({{1, 2}}, 10), baby);          // one neighbour only
    EXPECT_EQ(outline_between({{1, 2}, {2, 3}}, 10), baby);  // not opposite
    EXPECT_EQ(outline_between({{1, 2}, {3, 2}}, 11), 81);    // 484848 is still dark
    EXPECT_EQ(outline_between({{1, 2}, {3, 2}}, 12), baby);  // not dark
    EXPECT_EQ(outline_between({{1, 2}, {3, 2}}, 10, 0), 81); // unowned, a stock baby
    EXPECT_EQ(outline_between({{1, 2}, {3, 2}}, 10, baby, true), 81);   // over a stale mark
    EXPECT_EQ(outline_between({{1, 2}}, 10, baby, true), baby);
    EXPECT_EQ(outline_between({{1, 2}, {3, 2}}, 10, baby, true, 2), 81);   // another garment's
}

TEST(ChairPasses, WitnessesOfTwoGarmentsDoNotPair) {
    Stage s(5, 1);
    s.set(1, 0, 3, tray, custom_kind, hat, hat, 5);
    s.set(3, 0, 3, tray, 7, hat, hat, 6);
    s.set(2, 0, 3, tray, 0, 0, 10, baby);
    ChairColors colors{};
    passes(s, colors, baby);
    EXPECT_EQ(s.owner[1], 81);
    EXPECT_EQ(s.owner[3], 81);
    EXPECT_EQ(s.owner[2], baby);
}

TEST(ChairPasses, AnOutlineOverAGarmentPixelNeedsTwoWitnessesAround) {
    for (int witnesses = 0; witnesses <= 3; ++witnesses) {
        Stage s(5, 5);
        // The garment pixel at the centre is overdrawn by the dark outline.
        s.set(2, 2, 3, tray, custom_kind, hat, 10, baby);
        const std::pair<int, int> around[] = {{0, 0}, {4, 4}, {4, 0}};
        for (int i = 0; i < witnesses; ++i)
            s.set(around[i].first, around[i].second, 3, tray, custom_kind, hat, hat, 5);
        ChairColors colors{};
        const PassRun run = passes(s, colors, baby);
        EXPECT_EQ(s.owner[s.at(2, 2)], witnesses >= 2 ? 81 : baby) << witnesses;
        EXPECT_EQ(run.counts.outline_restored, witnesses >= 2 ? 1u : 0u) << witnesses;
    }
}

TEST(ChairPasses, AFullTableLeavesPixelsTheirOwners) {
    Stage s(2, 1);
    s.set(0, 0, 3, tray, custom_kind, hat, hat, 5);
    s.set(1, 0, 3, 131, custom_kind, hat, hat, 5);
    ChairColors colors{};
    for (uint32_t v = 0; colors.count < 174; ++v)   // other indices take 174 slots
        if (v != tray && v != 131) wg26_chair_code(&colors, uint8_t(v));
    const PassRun run = passes(s, colors, baby);
    EXPECT_EQ(s.owner[0], 81 + 174);   // the 175th index takes the last code
    EXPECT_EQ(s.owner[1], 5);          // the 176th gets none
    EXPECT_EQ(run.counts.garment_restored, 1u);
}

TEST(ChairPasses, AStageLeftWithoutOwnersHasAnEmptyRowRange) {
    Stage s(2, 2);
    s.set(1, 1, 3, tray, 0, 0, tray, baby);
    ChairColors colors{};
    const PassRun run = passes(s, colors, baby);
    EXPECT_EQ(run.claimed, 0);
    EXPECT_EQ(run.rows.first, 0);
    EXPECT_EQ(run.rows.last, -1);
}

// Marks only inside a rectangle: the passes over it, with column spans, against the passes
// over the whole stage without spans.
TEST(ChairPasses, OverTheMarkedRectangleWithSpansTheyMatchTheWholeStageWithout) {
    std::mt19937 rng(27);
    auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    const palette_t stock = stock_colours();
    const ReferencePalettes palettes;
    const palette_t *table = palettes.table;
    for (int round = 0; round < 2000; ++round) {
        Stage s(pick(1, 40), pick(1, 20));
        const uint8_t scope = uint8_t(pick(0, 2));
        const uint8_t indices[] = {10, 11, 40, 41, 130, 131, 253};
        const int32_t first = pick(0, s.h - 1), last = pick(first - 1, s.h - 1);
        const int32_t left = pick(0, s.w - 1), right = pick(left, s.w);
        for (size_t p = 0; p < s.owner.size(); ++p) {
            const int32_t y = int32_t(p / size_t(s.w)), x = int32_t(p % size_t(s.w));
            const bool marked = y >= first && y <= last && x >= left && x < right;
            if (marked && pick(0, 2) != 0) s.mask[p] = uint8_t(pick(1, 3));
            s.value[p] = indices[pick(3, 6)];
            s.indices[p] = pick(0, 2) ? s.value[p] : indices[pick(0, 6)];
            if (pick(0, 1)) {
                s.cloth[p] = uint8_t(pick(0, 3) ? pick(1, 5) : 0);
                s.cloth_value[p] = pick(0, 2) ? s.indices[p] : indices[pick(0, 6)];
            }
            s.owner[p] = s.indices[p] == 253 || pick(0, 2) == 0 ? 0 : uint8_t(pick(1, 4));
        }
        RowRange rows;
        std::vector<ColumnSpan> spans = owned_spans(s.owner, s.w, s.h, &rows);
        const bool clothing = pick(0, 3) != 0;
        ChairColors colors{}, ref_colors{};
        // Some rounds start with the table nearly or wholly full of other indices.
        const uint32_t filled = uint32_t(pick(0, 1) ? 0 : pick(170, 175));
        for (uint32_t v = 0; colors.count < filled; ++v)
            if (v != 130 && v != 131 && v != 253) {
                wg26_chair_code(&colors, uint8_t(v));
                wg26_chair_code(&ref_colors, uint8_t(v));
            }
        Stage ref = s;
        RowRange ref_rows = rows;
        ChairPassCounts counts{}, ref_counts{};
        const ChairPlanes planes = s.planes(clothing), ref_planes = ref.planes(clothing);
        const int32_t ref_claimed = wg27_chair_passes(
            &ref_planes, &ref_colors, &stock, scope, RowRange{0, s.h - 1},
            ColumnSpan{0, int16_t(s.w)}, ref.owned(), &ref_rows, nullptr, &ref_counts);
        const int32_t claimed = wg27_chair_passes(
            &planes, &colors, &stock, scope, RowRange{first, last},
            ColumnSpan{int16_t(left), int16_t(right)}, s.owned(), &rows, spans.data(), &counts);
        ASSERT_EQ(s.owner, ref.owner) << "round " << round;
        ASSERT_EQ(claimed, ref_claimed);
        ASSERT_EQ(claimed, s.owned());
        ASSERT_EQ(counts.final_cleared + counts.garment_restored + counts.stock_tray +
                      counts.outline_restored,
                  ref_counts.final_cleared + ref_counts.garment_restored + ref_counts.stock_tray +
                      ref_counts.outline_restored);
        ASSERT_EQ(colors.count, ref_colors.count);
        palette_t base = stock;
        ASSERT_EQ(reference_shown(s.indices, s.owner, s.w, s.h, rows, &spans, base, table, 4, &colors),
                  reference_shown(ref.indices, ref.owner, s.w, s.h, RowRange{0, s.h - 1}, nullptr,
                                  base, table, 4, &ref_colors))
            << "round " << round;
    }
}

}  // namespace
