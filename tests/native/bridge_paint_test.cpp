// The palette bridge's platform-free parts: the positions of a caller's indices, the paint
// request's rules, palette sets, and the painting kernel against a plain reference.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <random>
#include <vector>

#include "bridge/pawlets_core.h"

namespace {

// Low reserved indices 0..9 move up by 10 and high ones 246..255 down by 226, so both land in
// 10..29. There they share positions with the caller's own 10..29, and pawlets_part tells the two
// groups apart: 1 for a moved index, 0 for one that stays.
TEST(BridgePositions, ReservedIndicesMoveIntoTheCustomRange) {
    struct Case { uint8_t index, position; };
    const Case cases[] = {{0, 10}, {1, 11}, {3, 13}, {9, 19}, {10, 10}, {127, 127},
                          {245, 245}, {246, 20}, {250, 24}, {253, 27}, {255, 29}};
    for (const Case &c : cases) EXPECT_EQ(pawlets_token(c.index), c.position) << int(c.index);
    EXPECT_EQ(pawlets_part(0), 1);
    EXPECT_EQ(pawlets_part(9), 1);
    EXPECT_EQ(pawlets_part(10), 0);
    EXPECT_EQ(pawlets_part(245), 0);
    EXPECT_EQ(pawlets_part(246), 1);
    // The shift adds 118 up to 127 and subtracts 118 above it. It maps 10..245 onto itself and
    // undoes itself: 40 gives 158, and 158 gives 40.
    const Case shifts[] = {{10, 128}, {40, 158}, {127, 245}, {128, 10}, {158, 40}, {245, 127}};
    for (const Case &c : shifts) EXPECT_EQ(pawlets_shifted(c.index), c.position) << int(c.index);
}

// A request over a 16 x 8 area at (4, 2), its source's bottom row landing on the last row.
PaintRequest valid_request() {
    // The source row 7 belongs to the area's bottom row. With 8 rows the top one then comes from 7
    // and the bottom one from 0, the smallest source_row this height allows.
    return PaintRequest{44, 4, 2, 20, 10, 0, 7, 0x10000, 0x20000, 0x30000, 0};
}

// Limits are tested in pairs, the last accepted value and the first refused one. The area is 16
// wide, so source_x 752 ends exactly at the source width of 768 and 753 runs one past it.
TEST(BridgeRequest, EveryRuleOfTheFieldsIsChecked) {
    struct Case {
        const char *what;
        // A plain function pointer is enough because the lambdas capture nothing.
        void (*change)(PaintRequest &);
        int valid;
    };
    const Case cases[] = {
        {"as made", [](PaintRequest &) {}, 1},
        {"size 40", [](PaintRequest &r) { r.record_size = 40; }, 0},
        {"size 48", [](PaintRequest &r) { r.record_size = 48; }, 0},
        {"left -1", [](PaintRequest &r) { r.left = -1; }, 0},
        {"top -1", [](PaintRequest &r) { r.top = -1; }, 0},
        {"right = left", [](PaintRequest &r) { r.right = r.left; }, 0},
        {"right 8192", [](PaintRequest &r) { r.left = 8000; r.right = 8192; }, 1},
        {"right 8193", [](PaintRequest &r) { r.left = 8000; r.right = 8193; }, 0},
        {"bottom = top", [](PaintRequest &r) { r.bottom = r.top; }, 0},
        {"bottom 8192", [](PaintRequest &r) { r.top = 8184; r.bottom = 8192; }, 1},
        {"bottom 8193", [](PaintRequest &r) { r.top = 8185; r.bottom = 8193; }, 0},
        {"source_x -1", [](PaintRequest &r) { r.source_x = -1; }, 0},
        {"source_x + width 768", [](PaintRequest &r) { r.source_x = 752; }, 1},
        {"source_x + width 769", [](PaintRequest &r) { r.source_x = 753; }, 0},
        {"huge source_x", [](PaintRequest &r) { r.source_x = INT32_MAX; }, 0},
        {"source_row 767", [](PaintRequest &r) { r.source_row = 767; }, 1},
        {"source_row 768", [](PaintRequest &r) { r.source_row = 768; }, 0},
        {"source_row one too small", [](PaintRequest &r) { r.source_row = 6; }, 0},
        {"no pixels", [](PaintRequest &r) { r.pixels = 0; }, 0},
        {"no index map with a palette", [](PaintRequest &r) { r.remap = 0; }, 0},
        {"no palette", [](PaintRequest &r) { r.palette = 0; }, 1},
        {"768 rows", [](PaintRequest &r) { r.top = 0; r.bottom = 768; r.source_row = 767; }, 1},
    };
    for (const Case &c : cases) {
        // Each case starts from a fresh valid request, so the one changed field decides the
        // result.
        PaintRequest r = valid_request();
        c.change(r);
        EXPECT_EQ(wgpaw_request_valid(&r), c.valid) << c.what;
    }
    EXPECT_EQ(wgpaw_request_valid(nullptr), 0);
}

// Source rows are 768 bytes apart and stored bottom-up, so the lowest address belongs to the
// area's bottom row: 20 - 7 = 13. The length is seven full strides plus the 16 pixels of the last
// row, not eight strides, since nothing after those pixels is read.
TEST(BridgeRequest, SourceRangeStartsAtTheAreasBottomRow) {
    PaintRequest r = valid_request();
    r.source_x = 5;
    r.source_row = 20;   // rows 20 (top) down to 13 (bottom)
    uint32_t first = 0, length = 0;
    ASSERT_EQ(wgpaw_source_range(&r, &first, &length), 1);
    EXPECT_EQ(first, 0x10000u + 13 * 768 + 5);
    EXPECT_EQ(length, 7u * 768 + 16);
    // Only 4096 bytes remain above this address, while the range would begin 13 * 768 + 5 = 9989
    // bytes further on, so the 32-bit sum would wrap.
    r.pixels = 0xFFFFF000u;   // would run past the end of 32-bit memory
    EXPECT_EQ(wgpaw_source_range(&r, &first, &length), 0);
    r.pixels = 0x10000;
    // The range applies the request rules too: a wrong record size is refused although the pixel
    // address is good again.
    r.record_size = 40;
    EXPECT_EQ(wgpaw_source_range(&r, &first, &length), 0);
}

// Caller colour i: distinct, with a top byte that must be ignored.
std::vector<uint32_t> caller_colours(uint32_t seed) {
    std::vector<uint32_t> c(256);
    // The factor is odd, so the products stay distinct modulo 2^24 and no two indices share a
    // colour. A colour stored at the wrong position therefore shows up.
    for (uint32_t i = 0; i < 256; ++i) c[i] = 0xAB000000u | ((i * 0x10307u + seed * 0x9E37u) & 0xFFFFFF);
    return c;
}

palette_t stock_like() {
    palette_t p{};
    // Entry i is the grey with i in all three channels, so an entry left as stock can be told by
    // its value.
    for (uint32_t i = 0; i < 256; ++i) p[i] = 0x00010101u * i;
    return p;
}

struct Table {
    // Room for ids 0..80, with the trailing parentheses zeroing every palette before a test fills
    // one set.
    std::unique_ptr<palette_t[]> p{new palette_t[81]()};
};

// A set is four consecutive palettes. The first two hold the colours at their normal positions,
// split by pawlets_part, and the next two hold the same colours at the shifted positions. Index 3,
// for example, goes to entry 13 of b + 1 and to entry 131 of b + 3.
TEST(BridgeSets, ASetHoldsTheCallersColoursAtTheirPositions) {
    const palette_t stock = stock_like();
    const std::vector<uint32_t> colours = caller_colours(1);
    Table t;
    wgpaw_fill_set(&t.p[5], &stock, colours.data());
    const uint32_t b = 5;
    // Starts at 1 because source index 0 is transparent and takes no entry.
    for (uint32_t i = 1; i < 256; ++i) {
        const uint8_t p = pawlets_token(uint8_t(i));
        const uint32_t c = colours[i] & 0xFFFFFF;
        const uint32_t first = b + pawlets_part(uint8_t(i));
        EXPECT_EQ(t.p[first][p], c) << i;
        EXPECT_EQ(t.p[first + 2][pawlets_shifted(p)], c) << i;
    }
    // Source index 3 at 13 of b + 1, 250 at 24 of b + 1, and what no colour takes stays stock.
    EXPECT_EQ(t.p[b + 1][13], colours[3] & 0xFFFFFF);
    EXPECT_EQ(t.p[b + 1][24], colours[250] & 0xFFFFFF);
    EXPECT_EQ(t.p[b][0], stock[0]);
    // Index 250 is reserved, so its colour is in b + 1 and this entry of b keeps the stock value.
    EXPECT_EQ(t.p[b][250], stock[250]);
    EXPECT_EQ(t.p[b + 1][10], stock[10]);   // source 0 is transparent: no colour
    EXPECT_EQ(t.p[b + 1][30], stock[30]);
    // 128 is the shifted place of position 10, which only source 0 would use; 129 is that of
    // position 11, used by index 1.
    EXPECT_EQ(t.p[b + 3][128], stock[128]);
    EXPECT_EQ(t.p[b + 3][129], colours[1] & 0xFFFFFF);
}

TEST(BridgeSets, MatchingIgnoresColourZeroAndTheTopBytes) {
    const palette_t stock = stock_like();
    const std::vector<uint32_t> colours = caller_colours(2);
    Table t;
    wgpaw_fill_set(&t.p[9], &stock, colours.data());
    std::vector<uint32_t> same = colours;
    same[0] = 0x12345678;
    for (uint32_t &c : same) c = (c & 0xFFFFFF) | 0x5A000000u;
    EXPECT_EQ(wgpaw_set_matches(t.p.get(), 81, 9, same.data()), 1);
    // The indices at the edges of the low, custom and high ranges, so a comparison that leaves out
    // part of a range is noticed.
    for (uint32_t i : {1u, 9u, 10u, 245u, 246u, 255u}) {
        std::vector<uint32_t> other = colours;
        // Flips one bit of the green byte, which lies inside the 24 bits that count.
        other[i] ^= 0x000100;
        EXPECT_EQ(wgpaw_set_matches(t.p.get(), 81, 9, other.data()), 0) << i;
    }
    EXPECT_EQ(wgpaw_set_matches(t.p.get(), 81, 0, colours.data()), 0);
    EXPECT_EQ(wgpaw_set_matches(t.p.get(), 81, 78, colours.data()), 0);   // ids past 80
    // 77 is the last base whose four ids, 77..80, fit the table, so this id is in range and the
    // missing colours are what is tested.
    EXPECT_EQ(wgpaw_set_matches(t.p.get(), 81, 77, nullptr), 0);
}

// ---------------------------------------------------------------------------------------
// The painting kernel.

constexpr uint8_t set_b = 5;

// The live bitmap is stored bottom-up and the three planes top-down, so one pixel has different
// offsets in them. Test code reaches live pixels through at() and the planes by y * width + x.
struct Stage {
    int32_t width, height;
    std::vector<uint8_t> live;   // bottom-up bitmap, width bytes a row
    std::vector<uint8_t> owner, indices, underlay;   // top-down planes
    std::vector<uint8_t> flags = std::vector<uint8_t>(81, 0);
    // The index plane starts equal to the live bitmap and no pixel has an owner. The underlay
    // starts as 0xEE, a filler that differs from the fills used here, so a value recorded by a
    // paint stands out.
    Stage(int32_t w, int32_t h, uint8_t fill)
        : width(w), height(h), live(size_t(w) * h, fill), owner(size_t(w) * h, 0),
          indices(size_t(w) * h, fill), underlay(size_t(w) * h, 0xEE) {
        // Marks ids 5..8 as palettes of a set; only pixels owned by a marked id have their
        // underlay consulted.
        for (uint32_t k = 0; k < 4; ++k) flags[set_b + k] = 1;
    }
    // Turns the row over: with height 4, y = 1 is stored row 2.
    uint8_t &at(int32_t x, int32_t y) { return live[size_t(height - 1 - y) * width + x]; }
};

// Paints a w by h rectangle that has to lie inside the stage, from source rows packed w bytes
// apart, top row first.
PaintCount paint(Stage &s, int32_t x, int32_t y, int32_t w, int32_t h,
                 const std::vector<uint8_t> &source, uint8_t set, const uint8_t *remap) {
    const size_t at = size_t(y) * s.width + x;
    // The live pointer starts at the rectangle's top row and moves by -width, since the next row
    // down lies earlier in a bottom-up bitmap. The planes advance by +width.
    PaintArea a{source.data(), &s.at(x, y), -s.width, s.owner.data() + at, s.indices.data() + at,
                s.underlay.data() + at, s.width, w, h, set, remap, s.flags.data()};
    PaintCount n{};
    EXPECT_EQ(wgpaw_paint(a, &n), 1);
    return n;
}

// A pixel whose new index equals the one underneath is shifted, so that the live byte always
// changes. Source 3 over 13 becomes 13, which clashes, so 131 is written and the owner is set_b +
// 1 + 2. Without a clash the owner is set_b or set_b + 1.
TEST(BridgePaint, IndicesAndOwnersOfTheEdgeCases) {
    struct Case {
        const char *what;
        uint8_t under, source;
        uint8_t index, owner;
    };
    const Case cases[] = {
        {"custom index", 100, 40, 40, set_b},
        {"reserved low index", 100, 3, 13, set_b + 1},
        {"reserved high index", 100, 250, 24, set_b + 1},
        {"key index", 100, 253, 27, set_b + 1},
        {"the index underneath", 40, 40, 158, set_b + 2},
        {"a reserved index's position underneath", 13, 3, 131, set_b + 3},
        {"a high position underneath", 200, 200, 82, set_b + 2},
    };
    for (const Case &c : cases) {
        Stage s(4, 3, c.under);
        const PaintCount n = paint(s, 1, 1, 1, 1, {c.source}, set_b, nullptr);
        EXPECT_EQ(s.at(1, 1), c.index) << c.what;
        EXPECT_EQ(s.indices[1 * 4 + 1], c.index) << c.what;
        EXPECT_EQ(s.owner[1 * 4 + 1], c.owner) << c.what;
        // The underlay keeps the index from before the paint, which a later paint over the same
        // pixel compares with.
        EXPECT_EQ(s.underlay[1 * 4 + 1], c.under) << c.what;
        EXPECT_EQ(n.painted, 1);
        EXPECT_EQ(n.gained, 1);
        EXPECT_EQ(n.lost, 0);
    }
}

TEST(BridgePaint, ASecondPaintComparesWithTheUnderlayNotTheFirstPaint) {
    Stage s(8, 4, 40);
    const std::vector<uint8_t> forties(2 * 2, 40);
    paint(s, 2, 1, 2, 2, forties, set_b, nullptr);
    EXPECT_EQ(s.at(2, 1), 158);
    // The pixel is owned by a marked id and its recorded index 158 still matches the live one, so
    // the comparison uses the underlay's 40 and shifts again. Compared with the live 158, 40 would
    // be written unshifted and the pixel would alternate between paints.
    const PaintCount n = paint(s, 2, 1, 2, 2, forties, set_b, nullptr);
    EXPECT_EQ(s.at(2, 1), 158);
    EXPECT_EQ(s.owner[1 * 8 + 2], set_b + 2);
    EXPECT_EQ(n.lost, 4);   // the first paint's pixels were owned
    EXPECT_EQ(n.gained, 4);
    // Painted over by the game since: the live index counts, not the underlay.
    s.at(3, 2) = 158;
    s.indices[2 * 8 + 3] = 158;
    // The index plane still says 158, so the mismatch shows that the pixel was redrawn and makes
    // the live 40 the index underneath.
    s.at(2, 2) = 40;   // the game drew 40 over the first paint
    paint(s, 2, 2, 2, 1, {40, 40}, set_b, nullptr);
    EXPECT_EQ(s.at(2, 2), 158);
    EXPECT_EQ(s.at(3, 2), 158);   // underlay 40 again: still shifted
    // Another set's earlier pixel over the same index: its id is no palette set's now.
    Stage t(2, 1, 40);
    paint(t, 0, 0, 1, 1, {40}, set_b, nullptr);
    // With its flag cleared, owner 7 no longer vouches for the underlay, so the live 158 is
    // compared and 40 does not clash.
    t.flags[set_b + 2] = 0;
    paint(t, 0, 0, 1, 1, {40}, set_b, nullptr);
    EXPECT_EQ(t.at(0, 0), 40);   // 158 underneath, taken as it is
}

// Set id 0 selects the index map. Source 0 is still skipped, every other pixel is written through
// the map, and its owner becomes 0, so pixels can be lost but none gained.
TEST(BridgePaint, WithoutAPaletteTheIndexMapPaintsAndOwnershipGoes) {
    std::vector<uint8_t> remap(256);
    for (uint32_t i = 0; i < 256; ++i) remap[i] = uint8_t(255 - i);
    Stage s(6, 2, 70);
    paint(s, 0, 0, 3, 1, {60, 61, 62}, set_b, nullptr);
    s.owner[1 * 6 + 5] = 200;   // a chair colour code counts as owned too
    // Ten source pixels with one transparent give nine painted. Source 10 lands on (2, 0) as 255 -
    // 10 = 245, and source 5 on (5, 1) as 250.
    const PaintCount n = paint(s, 1, 0, 5, 2, {0, 10, 20, 30, 40, 1, 2, 3, 4, 5}, 0, remap.data());
    EXPECT_EQ(n.painted, 9);
    EXPECT_EQ(n.lost, 2);      // (2, 0) from the first paint, (5, 1) the code
    EXPECT_EQ(n.gained, 0);
    EXPECT_EQ(s.at(1, 0), 61);   // transparent: the first paint stays
    EXPECT_EQ(s.owner[1], set_b);
    EXPECT_EQ(s.at(2, 0), 245);
    EXPECT_EQ(s.owner[2], 0);
    EXPECT_EQ(s.indices[2], 245);
    EXPECT_EQ(s.at(5, 1), 250);
    EXPECT_EQ(s.owner[6 + 5], 0);
    EXPECT_EQ(s.underlay[2], 70);   // the index map leaves the underlay alone
}

// Each step removes the previous reason for refusal and leaves another, and the live pixel checked
// afterwards still has its fill.
TEST(BridgePaint, RefusesMissingPlanesAndSizes) {
    Stage s(2, 2, 1);
    const std::vector<uint8_t> src(4, 9);
    PaintArea a{src.data(), &s.at(0, 0), -2, s.owner.data(), s.indices.data(), nullptr, 2, 2, 2,
                set_b, nullptr, s.flags.data()};
    PaintCount n{};
    EXPECT_EQ(wgpaw_paint(a, &n), 0);   // a set id needs the underlay
    a.set = 0;
    EXPECT_EQ(wgpaw_paint(a, &n), 0);   // no set id needs the index map
    // With the map supplied next, what remains wrong is a plane row of 1 byte for an area 2 pixels
    // wide.
    a.plane_width = 1;
    a.remap = src.data();
    EXPECT_EQ(wgpaw_paint(a, &n), 0);
    EXPECT_EQ(s.at(0, 0), 1);
    EXPECT_EQ(wgpaw_paint(a, nullptr), 0);
}

// The rules of the paint as stated, one pixel at a time.
void reference_paint(Stage &s, int32_t x0, int32_t y0, int32_t w, int32_t h,
                     const std::vector<uint8_t> &source, uint8_t set, const uint8_t *remap,
                     PaintCount &n) {
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) {
            const uint8_t src = source[size_t(y) * w + x];
            if (src == 0) continue;
            ++n.painted;
            const size_t p = size_t(y0 + y) * s.width + x0 + x;
            uint8_t v = set ? pawlets_token(src) : remap[src];
            // Used only when a set is given; without one the owner written below is 0.
            uint8_t id = uint8_t(set + ((src < 10 || src > 245) ? 1 : 0));
            if (set) {
                uint8_t c = s.at(x0 + x, y0 + y);
                // The bound on the owner comes first because flags has just 81 entries, while an
                // owner byte can also be a chair code above 80. The underlay counts only if the
                // live index is still the recorded one.
                if (s.owner[p] <= 80 && s.flags[s.owner[p]] && s.indices[p] == c) c = s.underlay[p];
                // Stored even without a clash, so the next paint finds the true index underneath.
                s.underlay[p] = c;
                if (v == c) {
                    v = v <= 127 ? uint8_t(v + 118) : uint8_t(v - 118);
                    id = uint8_t(id + 2);
                }
            }
            // Counted before the owner is overwritten. A pixel repainted by a set therefore adds
            // to both lost and gained.
            if (s.owner[p]) ++n.lost;
            s.indices[p] = v;
            s.at(x0 + x, y0 + y) = v;
            s.owner[p] = set ? id : 0;
            if (set) ++n.gained;
        }
}

TEST(BridgePaint, MatchesThePlainReferenceOnRandomStages) {
    // The fixed seed repeats the same sequence, so the round number printed on a failure can be
    // reproduced.
    std::mt19937 rng(12);
    std::vector<uint8_t> remap(256);
    for (uint8_t &r : remap) r = uint8_t(rng());
    for (int round = 0; round < 300; ++round) {
        const int32_t w = 1 + int32_t(rng() % 70), h = 1 + int32_t(rng() % 12);
        Stage s(w + int32_t(rng() % 5), h + int32_t(rng() % 5), 0);
        // Three more sets, two of them side by side.
        for (uint32_t id : {20u, 21u, 22u, 23u, 24u, 25u, 26u, 27u, 77u, 78u, 79u, 80u}) s.flags[id] = 1;
        // A stage that small indices and earlier paints crowd, so that every branch is taken.
        for (size_t i = 0; i < s.live.size(); ++i) {
            // Five in six live pixels fall in 30..33, the range that the underlay and most source
            // pixels also use, which makes clashes frequent.
            s.live[i] = uint8_t(rng() % 6 == 0 ? rng() : 30 + rng() % 4);
            s.underlay[i] = uint8_t(30 + rng() % 4);
        }
        for (int32_t y = 0; y < s.height; ++y)
            for (int32_t x = 0; x < s.width; ++x) {
                const size_t p = size_t(y) * s.width + x;
                // Two in three recorded indices match the live pixel; the rest mostly look redrawn
                // since the last paint.
                s.indices[p] = rng() % 3 ? s.at(x, y) : uint8_t(rng());
                const uint32_t kind = rng() % 4;
                // The owner kinds are none, a palette of the painted set, an id from 1..84 that
                // crosses the limit of 80, and any byte at all.
                s.owner[p] = kind == 0 ? 0 : kind == 1 ? uint8_t(set_b + rng() % 4)
                                          : kind == 2 ? uint8_t(1 + rng() % 84) : uint8_t(rng());
            }
        // The range of offsets keeps the rectangle within the stage, including 0 when the two are
        // equally wide.
        const int32_t x0 = int32_t(rng() % uint32_t(s.width - w + 1));
        const int32_t y0 = int32_t(rng() % uint32_t(s.height - h + 1));
        std::vector<uint8_t> source(size_t(w) * h);
        for (uint8_t &b : source) b = uint8_t(rng() % 5 == 0 ? 0 : rng() % 3 ? 30 + rng() % 4 : rng());
        const uint8_t set = rng() % 4 ? set_b : 0;
        // A full copy taken before either paint, so both start from the same planes.
        Stage ref = s;
        PaintCount want{};
        reference_paint(ref, x0, y0, w, h, source, set, remap.data(), want);
        const PaintCount got = paint(s, x0, y0, w, h, source, set, remap.data());
        ASSERT_EQ(got.painted, want.painted) << round;
        ASSERT_EQ(got.lost, want.lost) << round;
        ASSERT_EQ(got.gained, want.gained) << round;
        // Whole buffers are compared, so a write outside the painted rectangle fails as well.
        ASSERT_EQ(s.live, ref.live) << round;
        ASSERT_EQ(s.owner, ref.owner) << round;
        ASSERT_EQ(s.indices, ref.indices) << round;
        ASSERT_EQ(s.underlay, ref.underlay) << round;
    }
}

}  // namespace
