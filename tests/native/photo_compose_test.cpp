// The photo kernels: the 8-bit DIB check and its size, the colour rules of a photo pixel,
// the documented 24-bit layout (row padding for widths 1, 3 and 4), refusals, and a
// randomized comparison with a plain reference written from the rules.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <random>
#include <vector>

#include "photo/photo_core.h"
#include "reference/each_kernel_path.h"
#include "reference/photo_reference.h"

namespace {

constexpr uint32_t table_slots = 81;   // palette ids 1..80, slot 0 unused

// Writes the low byte first, one byte at a time, so the result depends neither on the host's byte
// order nor on the alignment of p.
void put32(uint8_t *p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (8 * i));
}
uint32_t get32(const uint8_t *p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// The DIB's colour of index c is 0x010000 * c + 0x77 (reserved byte 0x5A, which must not
// reach the photo); palette k's entry c is 0x10000 * k + 0x100 * c + 0x33.
constexpr uint32_t dib_colour(uint32_t c) { return (0x010000 * c + 0x77) & 0xFFFFFF; }
// The lowest byte is 0x33 here and 0x77 in dib_colour, so the two can never be equal and a pixel
// taken from the wrong source shows. For example pal(3, 100) is 0x036433 and dib_colour(100) is
// 0x640077.
constexpr uint32_t pal(uint32_t k, uint32_t c) { return (0x10000 * k + 0x100 * c + 0x33) & 0xFFFFFF; }

// Each instance owns its table on the heap, so a test may overwrite entries after construction
// without touching other tests.
struct Palettes {
    std::unique_ptr<palette_t[]> table{new palette_t[table_slots]};
    Palettes() {
        for (uint32_t k = 0; k < table_slots; ++k)
            for (uint32_t c = 0; c < 256; ++c) table[k][c] = pal(k, c);
    }
};

// A packed 8-bit DIB of w x h whose picture row r (0 = top) holds `pixels` row r.
std::vector<uint8_t> make_dib(int32_t w, int32_t h, const std::vector<uint8_t> &pixels,
                              uint32_t extra = 0) {
    // Stored rows are padded to a multiple of four bytes: a width of 5 gives rows of 8.
    const uint32_t row8 = photo_row8(uint32_t(w));
    // The picture starts at 1064, after the 40-byte header and 256 colours of 4 bytes. Row padding
    // and the `extra` bytes keep the filler 0xEE, so a kernel that took them for pixels would give
    // wrong colours.
    std::vector<uint8_t> dib(1064 + size_t(row8) * h + extra, 0xEE);
    // The header fields not set below, compression among them, must be 0 and not the filler.
    std::fill(dib.begin(), dib.begin() + 40, 0);
    put32(&dib[0], 40);
    put32(&dib[4], uint32_t(w));
    put32(&dib[8], uint32_t(h));
    dib[12] = 1;
    dib[14] = 8;
    put32(&dib[20], row8 * uint32_t(h));
    put32(&dib[32], 256);
    for (uint32_t c = 0; c < 256; ++c) put32(&dib[40 + 4 * c], dib_colour(c) | 0x5A000000u);
    // Rows are stored bottom-up: with h = 3, picture row 0 goes to stored row 2 and picture row 2
    // comes first.
    for (int32_t r = 0; r < h; ++r)
        for (int32_t k = 0; k < w; ++k)
            dib[1064 + size_t(h - 1 - r) * row8 + k] = pixels[size_t(r) * w + k];
    return dib;
}

// Index 100 lies inside 10 to 245, the range in which an owner's palette may replace the DIB's
// colour.
std::vector<uint8_t> plain_dib(int32_t w, int32_t h) {
    return make_dib(w, h, std::vector<uint8_t>(size_t(w) * h, 100));
}

// For checks that need only the returned size; the stored width and height are dropped.
uint32_t photo_size(const std::vector<uint8_t> &dib) {
    int32_t w = 0, h = 0;
    return wg21_photo_size(dib.data(), uint32_t(dib.size()), &w, &h);
}

// The size is the 40-byte header plus h rows of 3 * w bytes, each rounded up to a multiple of 4,
// with no colour table. A width of 5 gives 15 bytes, stored as 16.
TEST(PhotoSize, AcceptsThe8BitDibAndGivesThe24BitSize) {
    struct Case {
        int32_t w, h;
        uint32_t size;
    } cases[] = {
        {1, 5, 40 + 4 * 5},     // row24 = 4: 3 bytes and one of padding
        {3, 2, 40 + 12 * 2},    // 9 bytes rounded up to 12
        {4, 3, 40 + 12 * 3},    // no padding
        {5, 1, 40 + 16},
        {640, 480, 40 + 1920 * 480},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.w);
        const std::vector<uint8_t> dib = plain_dib(c.w, c.h);
        int32_t w = 0, h = 0;
        EXPECT_EQ(wg21_photo_size(dib.data(), uint32_t(dib.size()), &w, &h), c.size);
        EXPECT_EQ(w, c.w);
        EXPECT_EQ(h, c.h);
    }
}

// Each case changes one field of a 4 x 2 DIB that is otherwise accepted, so the refusal can only
// come from that field. The height 0xFFFFFFFE is -2, the same two rows declared as stored from the
// top.
TEST(PhotoSize, RefusesEveryHeaderItDoesNotKnow) {
    struct Case {
        const char *name;
        uint32_t at;       // header offset changed
        uint32_t value;    // 32-bit value written there (16 bits for planes and bit count)
        bool wide;
    } cases[] = {
        {"header size 41", 0, 41, true},
        {"header size 124", 0, 124, true},
        {"width 0", 4, 0, true},
        {"width 8193", 4, 8193, true},
        {"negative width", 4, 0xFFFFFFFF, true},
        {"height 0", 8, 0, true},
        {"top-down (negative height)", 8, 0xFFFFFFFE, true},
        {"height 8193", 8, 8193, true},
        {"two planes", 12, 2, false},
        {"24 bits", 14, 24, false},
        {"4 bits", 14, 4, false},
        {"run-length compressed", 16, 1, true},
        {"16 colours used", 32, 16, true},
        {"255 colours used", 32, 255, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> dib = plain_dib(4, 2);
        // Planes and bit count are neighbouring 16-bit fields. A 32-bit write at offset 12 would
        // also clear the bit count at 14, and the case would be refused for a second reason.
        if (c.wide) put32(&dib[c.at], c.value);
        else dib[c.at] = uint8_t(c.value), dib[c.at + 1] = uint8_t(c.value >> 8);
        // -7 is no size a DIB could give, so any store by a refused call is seen.
        int32_t w = -7, h = -7;
        EXPECT_EQ(wg21_photo_size(dib.data(), uint32_t(dib.size()), &w, &h), 0u);
        EXPECT_EQ(w, -7);   // nothing stored
        EXPECT_EQ(h, -7);
    }
    std::vector<uint8_t> zero_used = plain_dib(4, 2);
    put32(&zero_used[32], 0);
    EXPECT_NE(photo_size(zero_used), 0u) << "0 colours used means all 256";
}

TEST(PhotoSize, RefusesShortBlocksAndPicturesAboveThePlanes) {
    const std::vector<uint8_t> dib = plain_dib(5, 3);   // rows of 8 bytes
    int32_t w = 0, h = 0;
    EXPECT_EQ(wg21_photo_size(dib.data(), uint32_t(dib.size()), &w, &h), 40u + 16 * 3);
    // Three rows of 8 bytes after 1064 make 1088 the least accepted length; one byte less is
    // refused.
    EXPECT_EQ(wg21_photo_size(dib.data(), uint32_t(dib.size()) - 1, &w, &h), 0u);
    // One byte less than the header and colour table together.
    EXPECT_EQ(wg21_photo_size(dib.data(), 1063, &w, &h), 0u);
    EXPECT_EQ(wg21_photo_size(nullptr, 5000, &w, &h), 0u);
    EXPECT_EQ(wg21_photo_size(dib.data(), uint32_t(dib.size()), nullptr, &h), 0u);
    // 8192 x 1081 = 0x872000 pixels, above the planes; the header alone decides (the
    // claimed length is never read past the header).
    std::vector<uint8_t> head = plain_dib(1, 1);
    put32(&head[4], 8192);
    put32(&head[8], 1081);
    EXPECT_EQ(wg21_photo_size(head.data(), 0xFFFFFFFF, &w, &h), 0u);
    put32(&head[8], 1080);   // 0x870000 exactly
    // The limit itself is still accepted. Rows of 8192 pixels take 24576 bytes, already a multiple
    // of 4, so there is no padding.
    EXPECT_EQ(wg21_photo_size(head.data(), 0xFFFFFFFF, &w, &h), 40u + 24576 * 1080);
}

// The plain reference of one photo, into `out`.
uint32_t reference_photo(const std::vector<uint8_t> &dib, const uint8_t *indices,
                         const uint8_t *owner, int32_t plane_width, int32_t x, int32_t y,
                         const palette_t *table, uint32_t palette_count,
                         const ChairColors *chair, std::vector<uint8_t> &out) {
    // The photo's size comes from the DIB's own header, so a caller cannot pass one that disagrees
    // with it.
    const int32_t w = int32_t(get32(&dib[4])), h = int32_t(get32(&dib[8]));
    // The output gets exactly the 24-bit size, which lets the tests use want.size() as the
    // kernel's capacity.
    out.assign(40 + size_t(photo_row24(uint32_t(w))) * h, 0);
    // The raw pointers select the other overload, the reference itself; this is no recursion.
    return reference_photo(dib.data(), indices, owner, plane_width, x, y, table, palette_count,
                           chair, out.data());
}

// One pixel with everything that decides its colour. `colour` is the expected result; the expected
// count is derived from it and not listed.
struct PixelCase {
    const char *name;
    uint8_t index;         // the DIB's
    uint8_t recorded;      // the index plane's
    uint8_t owner;
    uint32_t palette_count;
    uint32_t chair_count;
    uint32_t colour;
};

TEST(PhotoCompose, ColourRules) {
    each_kernel_path([&](uint32_t path) {
        SCOPED_TRACE(kernel_path_name(path));
        // A palette applies when the index equals the recorded one, lies in 10 to 245, and the
        // owner is at most both 80 and the palette count. Owners from 81 up are chair codes: code
        // 81 + s gives the DIB's colour of index slots[s] if s is below the chair's count. They
        // also act on system colours and the key index, but still need the recorded index to
        // match. All other pixels keep the DIB's colour.
        const PixelCase cases[] = {
            {"unowned", 100, 100, 0, 80, 5, dib_colour(100)},
            {"owned, index as recorded", 100, 100, 3, 80, 5, pal(3, 100)},
            {"owned, index differs from the record", 100, 101, 3, 80, 5, dib_colour(100)},
            {"owned, system colour 5", 5, 5, 3, 80, 5, dib_colour(5)},
            {"owned, index 9", 9, 9, 3, 80, 5, dib_colour(9)},
            {"owned, index 10", 10, 10, 3, 80, 5, pal(3, 10)},
            {"owned, index 245", 245, 245, 3, 80, 5, pal(3, 245)},
            {"owned, index 246", 246, 246, 3, 80, 5, dib_colour(246)},
            {"owned, key index", 253, 253, 3, 80, 5, dib_colour(253)},
            {"owner above the palette count", 100, 100, 4, 3, 5, dib_colour(100)},
            {"owner at the palette count", 100, 100, 3, 3, 5, pal(3, 100)},
            {"palette id 80", 100, 100, 80, 80, 5, pal(80, 100)},
            {"chair code 81 with one slot: the DIB's colour of slot 0's index", 100, 100, 81, 80, 1,
             dib_colour(1)},
            {"chair code 81 on a system colour", 3, 3, 81, 80, 1, dib_colour(1)},
            {"chair code 82 with one slot", 100, 100, 82, 80, 1, dib_colour(100)},
            {"chair code on the key index", 253, 253, 81, 80, 1, dib_colour(253)},
            {"chair code, index differs from the record", 100, 7, 81, 80, 1, dib_colour(100)},
            {"chair code 255, slot 174", 100, 100, 255, 80, 175, dib_colour(uint8_t(174 * 3 + 1))},
            {"owner above 80 with a count above 80", 100, 100, 90, 200, 0, dib_colour(100)},
        };
        Palettes p;
        for (const PixelCase &c : cases) {
            SCOPED_TRACE(c.name);
            ChairColors chair{};
            // The values wrap at 256: slot 174, reached by code 255, holds 174 * 3 + 1 = 523,
            // stored as 11.
            for (uint32_t k = 0; k < 176; ++k) chair.slots[k] = uint8_t(k * 3 + 1);
            chair.count = c.chair_count;
            const std::vector<uint8_t> dib = make_dib(1, 1, {c.index});
            const uint8_t recorded = c.recorded, owner = c.owner;
            // 44 bytes are the header and one pixel of three bytes padded to four. The filler 0xCD
            // shows whether the padding byte is really written.
            std::vector<uint8_t> out(44, 0xCD);
            const uint32_t n = wg26_photo_compose(dib.data(), uint32_t(dib.size()), &recorded,
                                                  &owner, 1, 1, 0, 0, p.table.get(),
                                                  c.palette_count, &chair,
                                                  out.data(), uint32_t(out.size()));
            EXPECT_EQ(get32(&out[40]), c.colour) << "blue, green, red and a padding byte of 0";
            // The kernel counts pixels whose colour differs from the DIB's own, so a pixel left
            // alone counts 0.
            EXPECT_EQ(n, c.colour != dib_colour(c.index) ? 1u : 0u);
        }
    });
}

TEST(PhotoCompose, WritesTheDocumentedLayoutWithZeroPadding) {
    each_kernel_path([&](uint32_t path) {
        SCOPED_TRACE(kernel_path_name(path));
        Palettes p;
        // Width 3 leaves three padding bytes, 4 leaves none and the others one. 17 and 33 are one
        // pixel past one and two blocks of 16.
        for (int32_t w : {1, 3, 4, 5, 17, 33}) {
            SCOPED_TRACE(w);
            const int32_t h = 3;
            std::vector<uint8_t> pixels(size_t(w) * h);
            // The largest value is 20 + 98 = 118, so all indices lie in the range that palettes
            // may replace. They are also distinct, so a pixel put in the wrong place is noticed.
            for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = uint8_t(20 + i);
            // The seven extra bytes check that a block longer than the picture needs is accepted.
            const std::vector<uint8_t> dib = make_dib(w, h, pixels, 7);
            // The photo lies at (2, 1) of a wider plane whose rows record it; row 1 is owned.
            const int32_t pw = w + 4, ph = h + 2;
            // The plane leaves two columns and one row free on each side of the photo. They hold
            // index 0 and no owner, so a kernel with a wrong offset loses matches and the count
            // changes.
            std::vector<uint8_t> indices(size_t(pw) * ph, 0), owner(size_t(pw) * ph, 0);
            for (int32_t r = 0; r < h; ++r)
                for (int32_t k = 0; k < w; ++k) {
                    // The planes run top-down, unlike the DIB: photo pixel (k, r) is at column 2 +
                    // k of plane row 1 + r.
                    indices[size_t(1 + r) * pw + 2 + k] = pixels[size_t(r) * w + k];
                    owner[size_t(1 + r) * pw + 2 + k] = r == 1 ? 6 : 0;
                }
            const uint32_t row24 = photo_row24(uint32_t(w));
            // Five bytes beyond the photo catch writes past its end, although the capacity passed
            // would allow them.
            std::vector<uint8_t> out(40 + size_t(row24) * h + 5, 0xCD);
            // Only the middle row is owned, and each of its pixels changes colour, so the count is
            // w.
            EXPECT_EQ(wg26_photo_compose(dib.data(), uint32_t(dib.size()), indices.data(),
                                         owner.data(), pw, ph, 2, 1, p.table.get(), 80, nullptr,
                                         out.data(), uint32_t(out.size())),
                      uint32_t(w));
            EXPECT_EQ(get32(&out[0]), 40u);
            EXPECT_EQ(int32_t(get32(&out[4])), w);
            EXPECT_EQ(int32_t(get32(&out[8])), h);
            EXPECT_EQ(out[12] | out[13] << 8, 1);
            EXPECT_EQ(out[14] | out[15] << 8, 24);
            EXPECT_EQ(get32(&out[16]), 0u);
            // The image size field counts the padded rows without the 40-byte header.
            EXPECT_EQ(get32(&out[20]), row24 * uint32_t(h));
            // The count of colours used lies in this range: it is 256 in the source DIB and must
            // be 0 in a 24-bit photo without a colour table.
            for (int at = 24; at < 40; ++at) EXPECT_EQ(out[size_t(at)], 0) << at;
            for (int32_t m = 0; m < h; ++m) {   // memory row m: picture row h - 1 - m
                const int32_t r = h - 1 - m;
                const uint8_t *row = &out[40 + size_t(m) * row24];
                for (int32_t k = 0; k < w; ++k) {
                    const uint8_t t = pixels[size_t(r) * w + k];
                    const uint32_t want = r == 1 ? pal(6, t) : dib_colour(t);
                    // A pixel is stored as blue, green, red, so reading it low byte first gives
                    // 0x00RRGGBB.
                    const uint32_t have =
                        uint32_t(row[3 * k]) | row[3 * k + 1] << 8 | row[3 * k + 2] << 16;
                    EXPECT_EQ(have, want) << "row " << r << " column " << k;
                }
                for (uint32_t b = 3 * uint32_t(w); b < row24; ++b)
                    EXPECT_EQ(row[b], 0) << "padding";
            }
            for (size_t at = 40 + size_t(row24) * h; at < out.size(); ++at)
                EXPECT_EQ(out[at], 0xCD) << "written past the 24-bit size";
        }
    });
}

TEST(PhotoCompose, RefusesWhatDoesNotFitAndLeavesTheOutput) {
    Palettes p;
    const int32_t w = 6, h = 4, pw = 10, ph = 8;
    const std::vector<uint8_t> dib = plain_dib(w, h);
    // Each pixel is owned and matches its record, so an accepted call returns 6 * 4 = 24 and
    // cannot be mistaken for the 0 of a refusal.
    std::vector<uint8_t> indices(size_t(pw) * ph, 100), owner(size_t(pw) * ph, 2);
    // Rows of 18 bytes are padded to 20, so the size is 40 + 20 * 4 = 120.
    const uint32_t size = 40 + photo_row24(w) * h;
    struct Case {
        const char *name;
        int32_t x, y, pw, ph;
        uint32_t capacity;
        bool accepted;
    } cases[] = {
        {"fits at the far corner", pw - w, ph - h, pw, ph, size, true},
        {"one column too far", pw - w + 1, 0, pw, ph, size, false},
        {"one row too far", 0, ph - h + 1, pw, ph, size, false},
        {"negative x", -1, 0, pw, ph, size, false},
        {"negative y", 0, -1, pw, ph, size, false},
        {"x past the plane", pw, 0, pw, ph, size, false},
        {"output one byte short", 0, 0, pw, ph, size - 1, false},
        {"plane wider than 8192", 0, 0, 8193, 1, size, false},
        {"plane of no rows", 0, 0, pw, 0, size, false},
        {"plane above the capacity", 0, 0, 8192, 1081, size, false},
    };
    // Some cases claim planes far larger than the 80 bytes allocated here, so they must be refused
    // from the numbers alone, before a plane is read.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> out(size + 8, 0xCD);
        const uint32_t n = wg26_photo_compose(dib.data(), uint32_t(dib.size()), indices.data(),
                                              owner.data(), c.pw, c.ph, c.x, c.y, p.table.get(),
                                              80, nullptr, out.data(), c.capacity);
        EXPECT_EQ(n, c.accepted ? uint32_t(w * h) : 0u);
        // The whole buffer is compared: a refusal has to be decided before the first byte of
        // output is written.
        if (!c.accepted) EXPECT_EQ(out, std::vector<uint8_t>(size + 8, 0xCD));
    }
    std::vector<uint8_t> out(size, 0);
    // Without a palette table the call is refused, even though the rest fits.
    EXPECT_EQ(wg26_photo_compose(dib.data(), uint32_t(dib.size()), indices.data(), owner.data(),
                                 pw, ph, 0, 0, nullptr, 80, nullptr, out.data(), size),
              0u);
    // A DIB one byte short is refused here as it is by wg21_photo_size.
    EXPECT_EQ(wg26_photo_compose(dib.data(), uint32_t(dib.size()) - 1, indices.data(),
                                 owner.data(), pw, ph, 0, 0, p.table.get(), 80, nullptr,
                                 out.data(), size),
              0u);
}

// Palette entries are 0x00RRGGBB: a top byte set in the table changes neither the colour
// nor the count, whichever way a pixel is composed (the first and last pixels of a row
// one at a time, whole blocks in between), so the count cannot depend on the width.
TEST(PhotoCompose, IgnoresTheTopByteOfPaletteEntriesAtEveryWidth) {
    each_kernel_path([&](uint32_t path) {
        SCOPED_TRACE(kernel_path_name(path));
        Palettes p;
        // In palette 3, entries divisible by 3 hold a truly different colour. The others hold the
        // DIB's colour under a top byte of 0xFF, so a kernel comparing all 32 bits would count
        // them as changed.
        for (uint32_t c = 0; c < 256; ++c)
            p.table[3][c] = c % 3 == 0 ? pal(3, c) | 0x7F000000u : dib_colour(c) | 0xFF000000u;
        // The generator starts anew with a fixed seed inside the callback, so all kernel paths get
        // the same pictures.
        std::mt19937 random(31);
        // Widths up to 70 give every remainder of a division by 16, with up to four whole blocks.
        for (int32_t w = 1; w <= 70; ++w) {
            SCOPED_TRACE(w);
            const int32_t h = 2;
            std::vector<uint8_t> pixels(size_t(w) * h);
            for (uint8_t &v : pixels) v = uint8_t(random());
            const std::vector<uint8_t> dib = make_dib(w, h, pixels);
            // The picture doubles as its own index plane below, as both run top-down with the same
            // width, so each record matches.
            const std::vector<uint8_t> owner(pixels.size(), 3);
            uint32_t changed = 0;
            // Computed straight from the rules, this checks the reference before the reference is
            // used to check the kernel.
            for (uint8_t t : pixels) changed += t >= 10 && t <= 245 && t % 3 == 0;
            std::vector<uint8_t> want;
            ASSERT_EQ(reference_photo(dib, pixels.data(), owner.data(), w, 0, 0, p.table.get(), 80,
                                      nullptr, want),
                      changed);
            std::vector<uint8_t> out(want.size(), 0xCD);
            EXPECT_EQ(wg26_photo_compose(dib.data(), uint32_t(dib.size()), pixels.data(),
                                         owner.data(), w, h, 0, 0, p.table.get(), 80, nullptr,
                                         out.data(), uint32_t(out.size())),
                      changed);
            EXPECT_EQ(out, want);
        }
    });
}

// The widest photo rows, every pixel changed: one owner along one row, two taking turns
// along the other. Counts kept per lane must not overflow over a row.
TEST(PhotoCompose, CountsEveryChangedPixelOfTheWidestRows) {
    Palettes p;
    const int32_t w = 8192, h = 2;
    // Index 100 with owners 1 and 2 always gives a palette colour, so all 16384 pixels count as
    // changed.
    const std::vector<uint8_t> pixels(size_t(w) * h, 100);
    const std::vector<uint8_t> dib = make_dib(w, h, pixels);
    std::vector<uint8_t> owner(pixels.size(), 1);
    // Columns alternate between owners 1 and 2, so no two neighbours in this row share a palette.
    for (int32_t x = 0; x < w; ++x) owner[size_t(w) + x] = uint8_t(1 + x % 2);
    std::vector<uint8_t> want;
    ASSERT_EQ(reference_photo(dib, pixels.data(), owner.data(), w, 0, 0, p.table.get(), 80,
                              nullptr, want),
              uint32_t(w * h));
    // An example of the overflow: split over 16 lanes, a row of 8192 changed pixels adds 512 to
    // each, more than the 255 a byte can hold.
    each_kernel_path([&](uint32_t path) {
        SCOPED_TRACE(kernel_path_name(path));
        std::vector<uint8_t> out(want.size(), 0xCD);
        EXPECT_EQ(wg26_photo_compose(dib.data(), uint32_t(dib.size()), pixels.data(),
                                     owner.data(), w, h, 0, 0, p.table.get(), 80, nullptr,
                                     out.data(), uint32_t(out.size())),
                  uint32_t(w * h));
        EXPECT_EQ(out, want);
    });
}

// Random photos of many widths against the reference: runs of unowned pixels, of one
// palette id (one of whose palettes gives some indices their DIB colour), of chair codes and
// of any owner, some recorded with other indices, long enough for whole 16-pixel blocks.
TEST(PhotoCompose, MatchesThePlainReference) {
    each_kernel_path([&](uint32_t path) {
        SCOPED_TRACE(kernel_path_name(path));
        Palettes p;
        // Pixels with these indices and owner 2 take the palette's entry yet end in the DIB's
        // colour, so they must not be counted.
        for (uint32_t c = 50; c < 60; ++c) p.table[2][c] = dib_colour(c);
        ChairColors chair{};
        for (uint32_t k = 0; k < 176; ++k) chair.slots[k] = uint8_t(255 - k);
        // With seven slots, codes 81 to 87 are valid. The runs below use 81 to 90, so some codes
        // fall past the count.
        chair.count = 7;
        std::mt19937 random(20240611);
        for (int round = 0; round < 400; ++round) {
            const int32_t w = 1 + int32_t(random() % 100), h = 1 + int32_t(random() % 9);
            const int32_t x = int32_t(random() % 5), y = int32_t(random() % 4);
            // The plane is at least as large as offset plus photo, so no round is refused; up to
            // two spare columns and rows remain.
            const int32_t pw = w + x + int32_t(random() % 3), ph = h + y + int32_t(random() % 3);
            std::vector<uint8_t> pixels(size_t(w) * h);
            for (uint8_t &v : pixels) v = uint8_t(random());
            std::vector<uint8_t> indices(size_t(pw) * ph), owner(size_t(pw) * ph, 0);
            for (uint8_t &v : indices) v = uint8_t(random());
            // With 1 every record is drawn at random; with 40 about one in forty is.
            const uint32_t stale = 1 + random() % 40;   // one record in `stale` differs
            for (int32_t r = 0; r < h; ++r) {
                uint32_t kind = 0, left = 0;
                uint8_t id = 0;
                for (int32_t k = 0; k < w; ++k) {
                    // `left` starts at 0, so the first pixel of a row opens a run. The decrement
                    // wraps below 0 there, but a new value is set at once. A draw of 0 to 47 gives
                    // a run of 1 to 48 pixels.
                    if (left-- == 0) {
                        kind = random() % 4;
                        left = random() % 48;
                        id = uint8_t(1 + random() % 5);
                    }
                    // Unowned pixels keep owner 0 and the random record the plane was filled with.
                    if (kind == 0) continue;
                    const size_t at = size_t(y + r) * pw + x + k;
                    indices[at] = random() % stale ? pixels[size_t(r) * w + k] : uint8_t(random());
                    // Kind 1 uses one palette id for the run, kind 2 draws a chair code for each
                    // pixel, and kind 3 draws any byte, 0 included.
                    owner[at] = kind == 1 ? id : kind == 2 ? uint8_t(81 + random() % 10)
                                                           : uint8_t(random());
                }
            }
            const std::vector<uint8_t> dib = make_dib(w, h, pixels);
            std::vector<uint8_t> want;
            // The palette count is 40 although the table holds 80 palettes, so random owners from
            // 41 to 80 must leave the DIB's colour.
            const uint32_t count = reference_photo(dib, indices.data(), owner.data(), pw, x, y,
                                                   p.table.get(), 40, &chair, want);
            std::vector<uint8_t> out(want.size(), 0xCD);
            // A failed ASSERT leaves only the callback, so the message names the first bad round
            // of this path.
            ASSERT_EQ(wg26_photo_compose(dib.data(), uint32_t(dib.size()), indices.data(),
                                         owner.data(), pw, ph, x, y, p.table.get(), 40, &chair,
                                         out.data(), uint32_t(out.size())),
                      count)
                << "round " << round;
            ASSERT_EQ(out, want) << "round " << round << ", " << w << " x " << h;
        }
    });
}

}  // namespace
