// The texture import's platform-free parts: which pictures the layout accepts, which
// palette a colour table matches, and which converted pixels take the picture's own index.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "texture/texture_index_core.h"
#include "../../tools/bmp_writer.h"

namespace {

using bmp_writer::put16;
using bmp_writer::put32;

// Rounds up to a multiple of four, as DIB rows are stored: 5 gives 8, 16 stays 16.
uint32_t row_of(int32_t width) { return (uint32_t(width) + 3) & ~3u; }

// A packed 8-bit DIB of width x height whose pixel (j, i) is pixel(j, i), padding bytes 77,
// colour entry c = colour(c) with the reserved byte set.
std::vector<uint8_t> dib(int32_t width, int32_t height, uint8_t (*pixel)(int32_t, int32_t),
                         uint32_t (*colour)(uint32_t)) {
    const uint32_t row = row_of(width);
    // Every byte not set below stays 77, including header bytes 24 to 31, so the picture is
    // accepted only if the layout check ignores those.
    std::vector<uint8_t> b(dib_pixel_offset + size_t(row) * uint32_t(height), 77);
    put32(b, 0, 40);
    put32(b, 4, uint32_t(width));
    put32(b, 8, uint32_t(height));
    put16(b, 12, 1);
    put16(b, 14, 8);
    put32(b, 16, 0);
    put32(b, 20, row * uint32_t(height));
    put32(b, 32, 0);
    put32(b, 36, 0);
    for (uint32_t c = 0; c < 256; ++c) {
        const uint32_t rgb = colour(c);
        // Colour entries are stored blue, green, red, reserved. The 256 entries fill bytes 40 to
        // 1063, so the pixels begin at 1064.
        b[40 + 4 * c] = uint8_t(rgb);
        b[41 + 4 * c] = uint8_t(rgb >> 8);
        b[42 + 4 * c] = uint8_t(rgb >> 16);
        // A nonzero reserved byte, which the palette match has to leave out of its comparison.
        b[43 + 4 * c] = 0xA5;
    }
    for (int32_t i = 0; i < height; ++i)
        for (int32_t j = 0; j < width; ++j) b[dib_pixel_offset + size_t(i) * row + j] = pixel(j, i);
    return b;
}

// On a 16 x 16 picture each index from 0 to 255 occurs once, at the position equal to its value.
uint8_t every_index(int32_t j, int32_t i) { return uint8_t(j + 16 * i); }
// Gives 256 different colours from 0x300000 to 0x3101FD, which no palette of a new Table matches
// in full.
uint32_t warm(uint32_t c) { return 0x300000u + c * 0x0103u; }

// Each case alters one property of an accepted picture. Colours used may be 0, which in this
// format means all 256, or 256 itself. A positive height is required, so top-down pictures are
// refused.
TEST(TextureLayout, AcceptsOnlyUncompressed256ColourPictures) {
    struct Case {
        const char *what;
        void (*change)(std::vector<uint8_t> &);
        int accepted;
    };
    const Case cases[] = {
        {"as made", [](std::vector<uint8_t> &) {}, 1},
        {"header size 41", [](std::vector<uint8_t> &b) { put32(b, 0, 41); }, 0},
        {"header size 108", [](std::vector<uint8_t> &b) { put32(b, 0, 108); }, 0},
        {"two planes", [](std::vector<uint8_t> &b) { put16(b, 12, 2); }, 0},
        {"4 bits", [](std::vector<uint8_t> &b) { put16(b, 14, 4); }, 0},
        {"24 bits", [](std::vector<uint8_t> &b) { put16(b, 14, 24); }, 0},
        {"RLE", [](std::vector<uint8_t> &b) { put32(b, 16, 1); }, 0},
        {"16 colours used", [](std::vector<uint8_t> &b) { put32(b, 32, 16); }, 0},
        {"256 colours used", [](std::vector<uint8_t> &b) { put32(b, 32, 256); }, 1},
        {"257 colours used", [](std::vector<uint8_t> &b) { put32(b, 32, 257); }, 0},
        {"width 0", [](std::vector<uint8_t> &b) { put32(b, 4, 0); }, 0},
        {"width 8193", [](std::vector<uint8_t> &b) { put32(b, 4, 8193); }, 0},
        {"height 0", [](std::vector<uint8_t> &b) { put32(b, 8, 0); }, 0},
        {"top-down", [](std::vector<uint8_t> &b) { put32(b, 8, uint32_t(-16)); }, 0},
        {"height 8193", [](std::vector<uint8_t> &b) { put32(b, 8, 8193); }, 0},
        {"one row short", [](std::vector<uint8_t> &b) { b.resize(b.size() - 1); }, 0},
        {"width 5 with no room for its padding", [](std::vector<uint8_t> &b) {
             put32(b, 4, 5);   // row 8: sixteen rows need 128 bytes, 16 * 16 are there
         }, 1},
    };
    for (const Case &c : cases) {
        std::vector<uint8_t> b = dib(16, 16, every_index, warm);
        c.change(b);
        // All four outputs may be null when only the verdict is wanted.
        EXPECT_EQ(wgtex_dib_layout(b.data(), uint32_t(b.size()), nullptr, nullptr, nullptr, nullptr),
                  c.accepted)
            << c.what;
    }
    std::vector<uint8_t> b = dib(5, 3, every_index, warm);
    int32_t w = 0, h = 0;
    uint32_t row = 0, offset = 0;
    ASSERT_EQ(wgtex_dib_layout(b.data(), uint32_t(b.size()), &w, &h, &row, &offset), 1);
    EXPECT_EQ(w, 5);
    EXPECT_EQ(h, 3);
    EXPECT_EQ(row, 8u);
    EXPECT_EQ(offset, 1064u);
    // One byte short of the pixel offset, so the header and colour table themselves do not fit.
    EXPECT_EQ(wgtex_dib_layout(b.data(), 1063, &w, nullptr, nullptr, nullptr), 0);
    EXPECT_EQ(wgtex_dib_layout(nullptr, 5000, nullptr, nullptr, nullptr, nullptr), 0);
}

struct Table {
    std::unique_ptr<palette_t[]> p{new palette_t[81]()};
    uint8_t flags[81] = {};
    Table() {
        // Gives each palette its own colours, so that only those replaced through set can match
        // the picture.
        for (uint32_t k = 0; k < 81; ++k)
            for (uint32_t c = 0; c < 256; ++c) p[k][c] = 0x010000u * k + c;
    }
    void set(uint32_t id, uint32_t (*colour)(uint32_t)) {
        for (uint32_t c = 0; c < 256; ++c) p[id][c] = colour(c);
    }
};

// The lowest matching id wins, unless its flag is set or it lies beyond the ids handed out. The
// result 0 stands for no match, which works because slot 0 is never a candidate.
TEST(TextureMatch, FirstEligiblePaletteWhoseEveryColourEquals) {
    const std::vector<uint8_t> b = dib(4, 4, every_index, warm);
    const uint8_t *colours = b.data() + dib_colour_table;
    Table t;
    EXPECT_EQ(wgtex_match_palette(colours, t.p.get(), 10, t.flags), 0u);   // a palette miss
    t.set(3, warm);
    t.set(7, warm);
    EXPECT_EQ(wgtex_match_palette(colours, t.p.get(), 10, t.flags), 3u);
    t.flags[3] = 1;   // a palette set's id
    EXPECT_EQ(wgtex_match_palette(colours, t.p.get(), 10, t.flags), 7u);
    EXPECT_EQ(wgtex_match_palette(colours, t.p.get(), 6, t.flags), 0u);   // 7 not handed out
    // Without flags no palette is excluded, so 3 is found again although its flag is still set in
    // the table.
    EXPECT_EQ(wgtex_match_palette(colours, t.p.get(), 10, nullptr), 3u);
    // One colour off, in the first, a middle and the last entry.
    for (uint32_t c : {0u, 128u, 255u}) {
        Table u;
        u.set(2, warm);
        // Changes the lowest bit of blue only: the match must be exact, with no nearest colour
        // accepted.
        u.p[2][c] ^= 0x000001;
        EXPECT_EQ(wgtex_match_palette(colours, u.p.get(), 10, u.flags), 0u) << c;
    }
    Table top;
    top.set(4, warm);
    top.p[4][17] |= 0xFF000000u;   // the palette's top byte does not count
    EXPECT_EQ(wgtex_match_palette(colours, top.p.get(), 10, top.flags), 4u);
    EXPECT_EQ(wgtex_match_palette(nullptr, t.p.get(), 10, t.flags), 0u);
    EXPECT_EQ(wgtex_match_palette(colours, nullptr, 10, t.flags), 0u);
}

// Only indices 10 to 245 are copied back from the picture, and the result is how many were: 245 -
// 10 + 1 = 236 here. The other pixels keep their converted value.
TEST(TextureRestore, OwnIndicesComeBackAndEverythingElseStays) {
    const std::vector<uint8_t> b = dib(16, 16, every_index, warm);
    std::vector<uint8_t> converted(16 * 16, 0xC3);
    EXPECT_EQ(wgtex_restore_indices(converted.data(), uint32_t(converted.size()), b.data(),
                                    uint32_t(b.size())),
              236u);
    for (uint32_t i = 0; i < 256; ++i) {
        const bool own = i >= 10 && i <= 245;
        EXPECT_EQ(converted[i], own ? uint8_t(i) : 0xC3) << i;
    }
    // A capacity one byte short of the last row, and no destination.
    EXPECT_EQ(wgtex_restore_indices(converted.data(), 16 * 16 - 1, b.data(), uint32_t(b.size())), 0u);
    EXPECT_EQ(wgtex_restore_indices(nullptr, 256, b.data(), uint32_t(b.size())), 0u);
}

TEST(TextureRestore, PaddingBytesKeepWhatTheGameWrote) {
    // Values run from 50 to 57, all restorable, so the count is the full 5 * 4 = 20 and the three
    // padding bytes of each row are the only ones left alone.
    const std::vector<uint8_t> b = dib(5, 4, [](int32_t j, int32_t i) { return uint8_t(50 + j + i); }, warm);
    std::vector<uint8_t> converted(8 * 4, 0xD1);
    EXPECT_EQ(wgtex_restore_indices(converted.data(), 32, b.data(), uint32_t(b.size())), 20u);
    for (int32_t i = 0; i < 4; ++i)
        for (int32_t j = 0; j < 8; ++j)
            EXPECT_EQ(converted[size_t(i) * 8 + j], j < 5 ? uint8_t(50 + j + i) : 0xD1) << i << "," << j;
}

TEST(TextureRestore, RowsMatchAPlainLoopForEveryWidth) {
    std::mt19937 rng(7);
    for (uint32_t width = 1; width <= 70; ++width) {
        const uint32_t row = row_of(int32_t(width)), rows = 3;
        std::vector<uint8_t> source(row * rows), converted(row * rows);
        // Padding bytes are random too, so copying or counting past the width would differ from
        // the plain loop.
        for (uint8_t &s : source) s = uint8_t(rng());
        for (uint8_t &c : converted) c = uint8_t(rng());
        std::vector<uint8_t> want = converted;
        uint32_t count = 0;
        for (uint32_t i = 0; i < rows; ++i)
            for (uint32_t j = 0; j < width; ++j) {
                const uint8_t s = source[i * row + j];
                // The loop states the rule the kernel must match at each width from 1 to 70, with
                // 0 to 3 padding bytes per row.
                if (s >= 10 && s <= 245) want[i * row + j] = s, ++count;
            }
        EXPECT_EQ(wgtex_restore_rows(converted.data(), source.data(), row, width, rows), count);
        EXPECT_EQ(converted, want) << width;
    }
    uint8_t one = 0;
    EXPECT_EQ(wgtex_restore_rows(&one, &one, 1, 2, 1), 0u);   // wider than its row
}

}  // namespace
