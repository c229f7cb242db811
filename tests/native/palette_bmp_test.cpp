// The BMP colour-table reader over images built in memory: every field it checks, the
// bounds it keeps to, and how short tables are completed.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <cctype>
#include <memory>
#include <string>
#include <vector>

#include "palettes/independent_palette.h"
#include "../../tools/bmp_writer.h"

namespace {

using bmp_writer::Options;

// Refusals must leave the palette alone, so the destination is filled with this first. Its top
// byte is set, which no value of colour() or fill_colour() has, so an entry that was not written
// cannot pass for one that was.
constexpr uint32_t sentinel = 0xDEADBEEF;
constexpr uint32_t keep = 0xFFFFFFFFu;   // "leave as built" for the overrides below

// Consecutive entries differ in all three channels, so a shifted index shows up. The mask drops
// the carry: entry 255 sums to 0x1122429 and becomes 0x122429.
uint32_t colour(uint32_t i) { return (0x102030u + i * 0x010307u) & 0xFFFFFFu; }
uint32_t fill_colour(uint32_t i) { return 0x00F00000u | i; }

std::vector<uint32_t> colours(uint32_t count) {
    std::vector<uint32_t> c(count);
    for (uint32_t i = 0; i < count; ++i) c[i] = colour(i);
    return c;
}

palette_t fill_palette() {
    palette_t p;
    for (uint32_t i = 0; i < 256; ++i) p[i] = fill_colour(i);
    return p;
}

// Runs the reader over the first `available` bytes of img, copied into a heap block of
// exactly that size so that any read beyond it is caught.
uint32_t read(palette_t *dst, const std::vector<uint8_t> &img, uint32_t available,
              uint32_t file_size, const palette_t *fill) {
    // available may not exceed img.size(), or the copy itself would overrun. With 0 the block is
    // empty but its pointer is not null, so the reader meets a length of 0 and not a missing
    // buffer.
    std::unique_ptr<uint8_t[]> exact(new uint8_t[available]);
    std::memcpy(exact.get(), img.data(), available);
    return wg12_palette_from_bmp_prefix_count(dst, exact.get(), available, file_size, fill);
}

struct Case {
    const char *name;
    // This is what the image holds, while options.colours_used is what its header claims, and a
    // claim of 0 stands for 256. Setting them apart gives cases such as a full table declared with
    // 16 entries present.
    uint32_t table_entries;   // colour-table entries written into the image
    Options options;
    uint32_t expected;        // colour count, 0 for refusal
    uint32_t pixel_offset = keep;
    uint32_t available = keep;   // default: the whole image
    uint32_t file_size = keep;   // default: the whole image
    const char *signature = "BM";
    uint32_t header_field = keep;   // info header size written over the built one
};

// Many limits sit on either side of one sum: 14 bytes of file header, 40 of info header and 4 for
// each of 16 colours end at 118, so a pixel offset of 117 is refused and 118 accepted. A 256-byte
// header ends at 270, hence the refusal at 269. Names must be unique, as they label the generated
// tests and link a refused case to its row in reasons.
const Case cases[] = {
    {"full table, colours used 0", 256, {}, 256},
    {"colours used 256", 256, {.colours_used = 256}, 256},
    {"16 colours", 16, {.colours_used = 16}, 16},
    {"one colour", 1, {.colours_used = 1}, 1},
    {"16 used of a full table", 256, {.colours_used = 16}, 16},
    {"colours used 257", 257, {.colours_used = 257}, 0},
    {"colours used huge", 256, {.colours_used = 0xFFFFFFFFu}, 0},
    {"24-bit", 0, {.bit_count = 24}, 0},
    {"4-bit", 16, {.bit_count = 4, .colours_used = 16}, 0},
    {"1-bit", 2, {.bit_count = 1, .colours_used = 2}, 0},
    {"16-bit", 0, {.bit_count = 16}, 0},
    {"RLE8", 256, {.compression = 1}, 0},
    {"RLE4", 16, {.bit_count = 4, .compression = 2, .colours_used = 16}, 0},
    {"bit fields", 256, {.compression = 3}, 0},
    {"planes 0", 256, {.planes = 0}, 0},
    {"planes 2", 256, {.planes = 2}, 0},
    {"header size 12", 256, {.header_size = 12}, 0},
    {"header size 39", 256, {.header_size = 39}, 0},
    {"header size 40", 256, {.header_size = 40}, 256},
    {"header size 108", 16, {.header_size = 108, .colours_used = 16}, 16},
    {"header size 256", 256, {.header_size = 256}, 256},
    {"header size 257", 256, {.header_size = 257}, 0},
    {.name = "header size huge", .table_entries = 256, .expected = 0,
     .header_field = 0xFFFFFFF0u},
    {.name = "pixel offset inside colour table", .table_entries = 16,
     .options = {.colours_used = 16}, .expected = 0, .pixel_offset = 14 + 40 + 16 * 4 - 1},
    {.name = "pixel offset right after the table", .table_entries = 16,
     .options = {.colours_used = 16}, .expected = 16, .pixel_offset = 14 + 40 + 16 * 4},
    {.name = "pixel offset after a gap", .table_entries = 16, .options = {.colours_used = 16},
     .expected = 16, .pixel_offset = 14 + 40 + 16 * 4 + 100, .file_size = 14 + 40 + 16 * 4 + 100},
    {.name = "pixel offset huge, file as large", .table_entries = 16,
     .options = {.colours_used = 16}, .expected = 16, .pixel_offset = 0xFFFFFFF0u,
     .file_size = 0xFFFFFFF0u},
    {"full table declared, 16 present", 16, {}, 0},
    {.name = "file size below pixel offset", .table_entries = 16,
     .options = {.colours_used = 16}, .expected = 0, .file_size = 14 + 40 + 64 - 1},
    {.name = "file size equal to pixel offset", .table_entries = 16,
     .options = {.colours_used = 16}, .expected = 16, .file_size = 14 + 40 + 64},
    {.name = "available 53", .table_entries = 0, .options = {.bit_count = 24}, .expected = 0,
     .available = 53},
    {.name = "available 53, valid fields", .table_entries = 16, .options = {.colours_used = 16},
     .expected = 0, .available = 53},
    {.name = "available ends inside colour table", .table_entries = 16,
     .options = {.colours_used = 16}, .expected = 0, .available = 14 + 40 + 64 - 1},
    {.name = "available ends with colour table", .table_entries = 16,
     .options = {.colours_used = 16}, .expected = 16, .available = 14 + 40 + 64},
    {.name = "available ends inside header", .table_entries = 16,
     .options = {.header_size = 256, .colours_used = 16}, .expected = 0, .available = 269},
    {"negative height", 256, {.height = -4}, 256},
    {"most negative height", 256, {.height = INT_MIN}, 256},
    {"height 0", 256, {.height = 0}, 0},
    {"width 0", 256, {.width = 0}, 0},
    {"negative width", 256, {.width = -1}, 0},
    {.name = "signature BA", .table_entries = 256, .expected = 0, .signature = "BA"},
    {.name = "signature bm", .table_entries = 256, .expected = 0, .signature = "bm"},
};

std::vector<uint8_t> build(const Case &c) {
    std::vector<uint32_t> table = colours(c.table_entries);
    Options o = c.options;
    // An image of INT_MIN rows cannot be built; its pixels are never read anyway.
    const bool huge_height = o.height == INT_MIN;
    // The builder gets one row so that it has an image to make, and the real height goes into its
    // field at byte 22 afterwards.
    if (huge_height) o.height = 1;
    std::vector<uint8_t> img = bmp_writer::make_bmp(table.data(), c.table_entries, o);
    if (huge_height) bmp_writer::put32(img, 22, uint32_t(INT_MIN));
    // Only the field changes: the reader never looks at pixel data, so the image need
    // not reach a moved pixel offset (file_size says how large the file claims to be).
    if (c.pixel_offset != keep) bmp_writer::put32(img, 10, c.pixel_offset);
    // As with the height, four bytes are patched in place: the header claims a size near 4 GB
    // while the image keeps its normal layout.
    if (c.header_field != keep) bmp_writer::put32(img, 14, c.header_field);
    img[0] = uint8_t(c.signature[0]);
    img[1] = uint8_t(c.signature[1]);
    return img;
}

class BmpCase : public testing::TestWithParam<Case> {};

TEST_P(BmpCase, ResultAndPalette) {
    const Case &c = GetParam();
    const std::vector<uint8_t> img = build(c);
    const uint32_t available = c.available == keep ? uint32_t(img.size()) : c.available;
    const uint32_t file_size = c.file_size == keep ? uint32_t(img.size()) : c.file_size;
    ASSERT_LE(available, img.size());
    const palette_t fill = fill_palette();
    palette_t dst;
    dst.fill(sentinel);

    EXPECT_EQ(read(&dst, img, available, file_size, &fill), c.expected);
    for (uint32_t i = 0; i < 256; ++i) {
        // A refusal leaves all 256 entries at the sentinel, with no partial write. For 16 colours,
        // entry 15 comes from the table and entry 16 from the fill; with 256 the fill is not used.
        const uint32_t want = c.expected == 0 ? sentinel
                              : i < c.expected ? colour(i) : fill_colour(i);
        ASSERT_EQ(dst[i], want) << "entry " << i;
    }
}

INSTANTIATE_TEST_SUITE_P(Fields, BmpCase, testing::ValuesIn(cases),
                         [](const testing::TestParamInfo<Case> &info) {
                             // GoogleTest takes letters, digits and underscores in these names, so
                             // "24-bit" becomes 24_bit. Two names that differ in punctuation alone
                             // would collide. The cast is needed because isalnum is undefined for
                             // negative char values.
                             std::string n;
                             for (const char *p = info.param.name; *p; ++p)
                                 n += std::isalnum(uint8_t(*p)) ? *p : '_';
                             return n;
                         });

TEST(BmpReader, NullFillCompletesWithZeros) {
    std::vector<uint32_t> table = colours(16);
    const std::vector<uint8_t> img = bmp_writer::make_bmp(table.data(), 16, {.colours_used = 16});
    palette_t dst;
    // Without this the zeros below could be memory that happened to be zero; now they prove that
    // the reader wrote entries 16 to 255.
    dst.fill(sentinel);
    ASSERT_EQ(read(&dst, img, uint32_t(img.size()), uint32_t(img.size()), nullptr), 16u);
    for (uint32_t i = 0; i < 16; ++i) EXPECT_EQ(dst[i], colour(i));
    for (uint32_t i = 16; i < 256; ++i) EXPECT_EQ(dst[i], 0u) << "entry " << i;
}

TEST(BmpReader, ChannelOrderAndReservedByte) {
    const uint32_t table[2] = {0, 0};
    std::vector<uint8_t> img = bmp_writer::make_bmp(table, 2, {.colours_used = 2});
    // The colour table starts at byte 54, after 14 and 40 bytes of headers. Blue is stored first
    // and ends in the lowest byte, so 11 22 33 reads as 0x332211; the fourth bytes AA and FF are
    // dropped, leaving the top byte 0.
    const uint8_t entries[8] = {0x11, 0x22, 0x33, 0xAA, 0xFE, 0x00, 0x01, 0xFF};  // B G R reserved
    std::memcpy(img.data() + 54, entries, sizeof entries);
    palette_t dst;
    ASSERT_EQ(read(&dst, img, uint32_t(img.size()), uint32_t(img.size()), nullptr), 2u);
    EXPECT_EQ(dst[0], 0x00332211u);
    EXPECT_EQ(dst[1], 0x000100FEu);
}

TEST(BmpReader, FillMayBeTheDestination) {
    std::vector<uint32_t> table = colours(4);
    const std::vector<uint8_t> img = bmp_writer::make_bmp(table.data(), 4, {.colours_used = 4});
    palette_t dst = fill_palette();
    // The fill and the destination are the same array here. Entries 4 to 255 must come through
    // unchanged, which a reader that cleared its output first would break.
    ASSERT_EQ(read(&dst, img, uint32_t(img.size()), uint32_t(img.size()), &dst), 4u);
    for (uint32_t i = 0; i < 4; ++i) EXPECT_EQ(dst[i], colour(i));
    for (uint32_t i = 4; i < 256; ++i) EXPECT_EQ(dst[i], fill_colour(i));
}

TEST(BmpReader, NullArgumentsRefused) {
    std::vector<uint32_t> table = colours(256);
    const std::vector<uint8_t> img = bmp_writer::make_bmp(table.data(), 256);
    palette_t dst;
    const uint32_t size = uint32_t(img.size());
    EXPECT_EQ(wg12_palette_from_bmp_prefix_count(nullptr, img.data(), size, size, nullptr), 0u);
    EXPECT_EQ(wg12_palette_from_bmp_prefix_count(&dst, nullptr, size, size, nullptr), 0u);
    // The same image with both pointers given is accepted, so the two refusals above come from the
    // nulls alone. A null fill is no reason to refuse.
    EXPECT_EQ(wg12_palette_from_bmp_prefix_count(&dst, img.data(), size, size, nullptr), 256u);
}

// Every prefix of a valid image: refused until the colour table is complete, never read
// beyond the bytes given.
TEST(BmpReader, PrefixesNeverReadPastAvailable) {
    std::vector<uint32_t> table = colours(16);
    const std::vector<uint8_t> img =
        bmp_writer::make_bmp(table.data(), 16, {.width = 8, .height = 8, .colours_used = 16});
    const uint32_t table_end = 14 + 40 + 16 * 4;
    for (uint32_t n = 0; n <= img.size(); ++n) {
        palette_t dst;
        // The file size stays that of the whole image while the bytes given grow from none to all.
        // At 117 the last colour lacks a byte and the result is 0; from 118 on it is 16, even
        // where the pixels are still cut off.
        const uint32_t want = n >= table_end ? 16u : 0u;
        ASSERT_EQ(read(&dst, img, n, uint32_t(img.size()), nullptr), want) << "prefix " << n;
    }
}

// The check that refuses each refused case above, and the facts read for the accepted ones.
struct Reason {
    const char *name;
    BmpCheck check;
};

// An image can fail several checks, and the row names the one that reports first. A full table
// declared with 16 present would end at 14 + 40 + 1024 = 1078, past the pixel offset 118 that
// follows the 16 entries, so the answer is table_in_pixels. 53 bytes are one short of the two
// headers and give too_short even when the fields are valid.
const Reason reasons[] = {
    {"colours used 257", BmpCheck::too_many_colours},
    {"colours used huge", BmpCheck::too_many_colours},
    {"24-bit", BmpCheck::not_8bit},
    {"4-bit", BmpCheck::not_8bit},
    {"1-bit", BmpCheck::not_8bit},
    {"16-bit", BmpCheck::not_8bit},
    {"RLE8", BmpCheck::compressed},
    {"RLE4", BmpCheck::not_8bit},   // the bit count is checked first
    {"bit fields", BmpCheck::compressed},
    {"planes 0", BmpCheck::planes},
    {"planes 2", BmpCheck::planes},
    {"header size 12", BmpCheck::header_size},
    {"header size 39", BmpCheck::header_size},
    {"header size 257", BmpCheck::header_size},
    {"header size huge", BmpCheck::header_size},
    {"pixel offset inside colour table", BmpCheck::table_in_pixels},
    {"full table declared, 16 present", BmpCheck::table_in_pixels},
    {"file size below pixel offset", BmpCheck::pixels_past_end},
    {"available 53", BmpCheck::too_short},
    {"available 53, valid fields", BmpCheck::too_short},
    {"available ends inside colour table", BmpCheck::table_cut},
    {"available ends inside header", BmpCheck::header_cut},
    {"height 0", BmpCheck::height},
    {"width 0", BmpCheck::width},
    {"negative width", BmpCheck::width},
    {"signature BA", BmpCheck::not_bmp},
    {"signature bm", BmpCheck::not_bmp},
};

TEST(BmpReader, EveryRefusalNamesTheCheckThatFailed) {
    for (const Case &c : cases) {
        const Reason *reason = nullptr;
        for (const Reason &r : reasons)
            if (std::strcmp(r.name, c.name) == 0) reason = &r;
        const BmpCheck want = reason ? reason->check : BmpCheck::usable;
        // Keeps the two tables in step both ways: a refused case without a row in reasons fails,
        // and so does an accepted case that has one.
        EXPECT_EQ(c.expected == 0, reason != nullptr) << c.name << ": a refusal needs its reason";
        const std::vector<uint8_t> img = build(c);
        const uint32_t available = c.available == keep ? uint32_t(img.size()) : c.available;
        const uint32_t file_size = c.file_size == keep ? uint32_t(img.size()) : c.file_size;
        std::unique_ptr<uint8_t[]> exact(new uint8_t[available]);
        std::memcpy(exact.get(), img.data(), available);
        BmpFacts facts;
        EXPECT_EQ(wg12_check_bmp(exact.get(), available, file_size, &facts), want) << c.name;
        EXPECT_EQ(facts.check, want) << c.name;
        if (want == BmpCheck::usable) EXPECT_EQ(facts.colours, c.expected) << c.name;
    }
}

TEST(BmpReader, FactsGiveTheFieldsBehindARefusal) {
    std::vector<uint32_t> table = colours(256);
    const std::vector<uint8_t> rle = bmp_writer::make_bmp(table.data(), 256, {.compression = 1});
    BmpFacts f;
    ASSERT_EQ(wg12_check_bmp(rle.data(), uint32_t(rle.size()), uint32_t(rle.size()), &f),
              BmpCheck::compressed);
    EXPECT_EQ(f.bits, 8u);
    EXPECT_EQ(f.compression, 1u);
    EXPECT_EQ(f.colours_used, 0u);   // not reached

    const std::vector<uint8_t> cut = bmp_writer::make_bmp(table.data(), 16, {.colours_used = 16});
    // 117 bytes are given of the 118 needed. The facts still hold the 16 colours and the end of
    // the table, so a caller can tell how much was missing.
    ASSERT_EQ(wg12_check_bmp(cut.data(), 14 + 40 + 63, uint32_t(cut.size()), &f), BmpCheck::table_cut);
    EXPECT_EQ(f.colours, 16u);
    EXPECT_EQ(f.table_end, 14u + 40 + 64);

    // Missing data is reported as too short in spite of the length 100 given. The call after it
    // shows that the facts pointer may be null when the result alone is wanted.
    EXPECT_EQ(wg12_check_bmp(nullptr, 100, 100, &f), BmpCheck::too_short);
    EXPECT_EQ(wg12_check_bmp(cut.data(), uint32_t(cut.size()), uint32_t(cut.size()), nullptr),
              BmpCheck::usable);
}

}  // namespace
