// The BMP colour-table reader over the bmpsuite collection of good, questionable and bad
// bitmaps. Each file's expected result follows from its own header fields (bit count,
// compression, header size, colours used, pixel offset), whichever folder it sits in.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "palettes/independent_palette.h"

namespace {

namespace fs = std::filesystem;

struct Expected {
    const char *file;      // folder/name under bmpsuite
    uint32_t count;        // colour count, 0 when refused
    uint32_t table_end;    // 14 + info header size + count * 4 (accepted files)
    uint32_t digest;       // FNV-1a of the 256 entries (little-endian) with zeros as fill
};

const Expected suite[] = {
    {"g/pal1.bmp", 0, 0, 0},  // 1 bits
    {"g/pal1bg.bmp", 0, 0, 0},  // 1 bits
    {"g/pal1wb.bmp", 0, 0, 0},  // 1 bits
    {"g/pal4.bmp", 0, 0, 0},  // 4 bits
    {"g/pal4gs.bmp", 0, 0, 0},  // 4 bits
    {"g/pal4rle.bmp", 0, 0, 0},  // 4 bits
    {"g/pal8-0.bmp", 256, 1078, 0xB3B494E1u},  // 8-bit, 256 colours, header 40
    {"g/pal8.bmp", 252, 1062, 0xB3B494E1u},  // 8-bit, 252 colours, header 40
    {"g/pal8gs.bmp", 252, 1062, 0x41486415u},  // 8-bit, 252 colours, header 40
    {"g/pal8nonsquare.bmp", 252, 1062, 0xB3B494E1u},  // 8-bit, 252 colours, header 40
    {"g/pal8os2.bmp", 0, 0, 0},  // info header size 12
    {"g/pal8rle.bmp", 0, 0, 0},  // compression 1
    {"g/pal8topdown.bmp", 252, 1062, 0xB3B494E1u},  // 8-bit, 252 colours, header 40
    {"g/pal8v4.bmp", 252, 1130, 0xB3B494E1u},  // 8-bit, 252 colours, header 108
    {"g/pal8v5.bmp", 252, 1146, 0xB3B494E1u},  // 8-bit, 252 colours, header 124
    {"g/pal8w124.bmp", 252, 1062, 0xB3B494E1u},  // 8-bit, 252 colours, header 40
    {"g/pal8w125.bmp", 252, 1062, 0xB3B494E1u},  // 8-bit, 252 colours, header 40
    {"g/pal8w126.bmp", 252, 1062, 0xB3B494E1u},  // 8-bit, 252 colours, header 40
    {"g/rgb16-565.bmp", 0, 0, 0},  // 16 bits
    {"g/rgb16-565pal.bmp", 0, 0, 0},  // 16 bits
    {"g/rgb16.bmp", 0, 0, 0},  // 16 bits
    {"g/rgb16bfdef.bmp", 0, 0, 0},  // 16 bits
    {"g/rgb24.bmp", 0, 0, 0},  // 24 bits
    {"g/rgb24pal.bmp", 0, 0, 0},  // 24 bits
    {"g/rgb32.bmp", 0, 0, 0},  // 32 bits
    {"g/rgb32bf.bmp", 0, 0, 0},  // 32 bits
    {"g/rgb32bfdef.bmp", 0, 0, 0},  // 32 bits
    {"q/pal1huffmsb.bmp", 0, 0, 0},  // 1 bits
    {"q/pal1p1.bmp", 0, 0, 0},  // 1 bits
    {"q/pal2.bmp", 0, 0, 0},  // 2 bits
    {"q/pal2color.bmp", 0, 0, 0},  // 2 bits
    {"q/pal4rlecut.bmp", 0, 0, 0},  // 4 bits
    {"q/pal4rletrns.bmp", 0, 0, 0},  // 4 bits
    {"q/pal8offs.bmp", 252, 1062, 0xB3B494E1u},  // 8-bit, 252 colours, header 40
    {"q/pal8os2-hs.bmp", 0, 0, 0},  // info header size 12
    {"q/pal8os2-sz.bmp", 0, 0, 0},  // info header size 12
    {"q/pal8os2sp.bmp", 0, 0, 0},  // info header size 12
    {"q/pal8os2v2-16.bmp", 0, 0, 0},  // info header size 16
    {"q/pal8os2v2-40sz.bmp", 252, 1062, 0xB3B494E1u},  // 8-bit, 252 colours, header 40
    {"q/pal8os2v2-sz.bmp", 252, 1086, 0xB3B494E1u},  // 8-bit, 252 colours, header 64
    {"q/pal8os2v2.bmp", 252, 1086, 0xB3B494E1u},  // 8-bit, 252 colours, header 64
    {"q/pal8oversizepal.bmp", 0, 0, 0},  // colours used 300
    {"q/pal8rlecut.bmp", 0, 0, 0},  // compression 1
    {"q/pal8rletrns.bmp", 0, 0, 0},  // compression 1
    {"q/rgb16-231.bmp", 0, 0, 0},  // 16 bits
    {"q/rgb16-3103.bmp", 0, 0, 0},  // 16 bits
    {"q/rgb16faketrns.bmp", 0, 0, 0},  // 16 bits
    {"q/rgb24largepal.bmp", 0, 0, 0},  // 24 bits
    {"q/rgb24rle24.bmp", 0, 0, 0},  // 24 bits
    {"q/rgb32-111110.bmp", 0, 0, 0},  // 32 bits
    {"q/rgb32-7187.bmp", 0, 0, 0},  // 32 bits
    {"q/rgb32-xbgr.bmp", 0, 0, 0},  // 32 bits
    {"q/rgb32fakealpha.bmp", 0, 0, 0},  // 32 bits
    {"q/rgb32h52.bmp", 0, 0, 0},  // 32 bits
    {"q/rgba16-1924.bmp", 0, 0, 0},  // 16 bits
    {"q/rgba16-4444.bmp", 0, 0, 0},  // 16 bits
    {"q/rgba16-5551.bmp", 0, 0, 0},  // 16 bits
    {"q/rgba32-1.bmp", 0, 0, 0},  // 32 bits
    {"q/rgba32-1010102.bmp", 0, 0, 0},  // 32 bits
    {"q/rgba32-2.bmp", 0, 0, 0},  // 32 bits
    {"q/rgba32-61754.bmp", 0, 0, 0},  // 32 bits
    {"q/rgba32-81284.bmp", 0, 0, 0},  // 32 bits
    {"q/rgba32abf.bmp", 0, 0, 0},  // 32 bits
    {"q/rgba32h56.bmp", 0, 0, 0},  // 32 bits
    {"q/rgba64.bmp", 0, 0, 0},  // 64 bits
    {"b/badbitcount.bmp", 0, 0, 0},  // 30000 bits
    {"b/badbitssize.bmp", 0, 0, 0},  // 1 bits
    {"b/baddens1.bmp", 0, 0, 0},  // 1 bits
    {"b/baddens2.bmp", 0, 0, 0},  // 1 bits
    {"b/badfilesize.bmp", 0, 0, 0},  // 1 bits
    {"b/badheadersize.bmp", 0, 0, 0},  // 1 bits
    {"b/badpalettesize.bmp", 0, 0, 0},  // colours used 305402420
    {"b/badplanes.bmp", 0, 0, 0},  // planes 30000
    {"b/badrle.bmp", 0, 0, 0},  // compression 1
    {"b/badrle4.bmp", 0, 0, 0},  // 4 bits
    {"b/badrle4bis.bmp", 0, 0, 0},  // 4 bits
    {"b/badrle4ter.bmp", 0, 0, 0},  // 4 bits
    {"b/badrlebis.bmp", 0, 0, 0},  // compression 1
    {"b/badrleter.bmp", 0, 0, 0},  // compression 1
    {"b/badwidth.bmp", 0, 0, 0},  // 1 bits
    {"b/pal8badindex.bmp", 101, 458, 0x09CA856Eu},  // 8-bit, 101 colours, header 40
    {"b/reallybig.bmp", 0, 0, 0},  // 24 bits
    {"b/rgb16-880.bmp", 0, 0, 0},  // 16 bits
    {"b/rletopdown.bmp", 0, 0, 0},  // compression 1
    {"b/shortfile.bmp", 0, 0, 0},  // 1 bits
};

const fs::path root = fs::path(CW_SHARED_DIR) / "bmpsuite";

std::vector<uint8_t> read_file(const fs::path &p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

uint32_t fnv1a(const palette_t &p) {
    uint32_t h = 0x811C9DC5u;
    for (uint32_t v : p)
        for (int b = 0; b < 4; ++b) h = (h ^ uint8_t(v >> (8 * b))) * 0x01000193u;
    return h;
}

// The first n bytes of a file, in a heap block of exactly n bytes.
uint32_t read_prefix(palette_t *dst, const std::vector<uint8_t> &file, uint32_t n,
                     const palette_t *fill) {
    std::unique_ptr<uint8_t[]> exact(new uint8_t[n]);
    if (n != 0) std::memcpy(exact.get(), file.data(), n);
    return wg12_palette_from_bmp_prefix_count(dst, exact.get(), n, uint32_t(file.size()), fill);
}

TEST(Bmpsuite, TableListsExactlyTheFiles) {
    std::set<std::string> on_disk, listed;
    for (const char *folder : {"g", "q", "b"})
        for (const auto &e : fs::directory_iterator(root / folder))
            if (e.is_regular_file())
                on_disk.insert(std::string(folder) + "/" + e.path().filename().string());
    for (const Expected &e : suite) EXPECT_TRUE(listed.insert(e.file).second) << e.file;
    EXPECT_FALSE(on_disk.empty());
    for (const std::string &f : on_disk) EXPECT_TRUE(listed.count(f)) << "not in table: " << f;
    for (const std::string &f : listed) EXPECT_TRUE(on_disk.count(f)) << "missing file: " << f;
}

TEST(Bmpsuite, WholeFiles) {
    palette_t fill;
    for (uint32_t i = 0; i < 256; ++i) fill[i] = 0x00A00000u | i;
    for (const Expected &e : suite) {
        SCOPED_TRACE(e.file);
        const std::vector<uint8_t> file = read_file(root / e.file);
        ASSERT_FALSE(file.empty());
        const uint32_t size = uint32_t(file.size());

        palette_t plain;
        plain.fill(0x12345678u);
        ASSERT_EQ(read_prefix(&plain, file, size, nullptr), e.count);
        if (e.count == 0) {
            EXPECT_TRUE(std::all_of(plain.begin(), plain.end(),
                                    [](uint32_t v) { return v == 0x12345678u; }));
            continue;
        }
        EXPECT_EQ(fnv1a(plain), e.digest);

        palette_t filled;
        ASSERT_EQ(read_prefix(&filled, file, size, &fill), e.count);
        for (uint32_t i = 0; i < 256; ++i)
            ASSERT_EQ(filled[i], i < e.count ? plain[i] : fill[i]) << "entry " << i;
    }
}

// Every prefix up to the largest header a palette bitmap read takes, and the whole file:
// an accepted file is refused until its colour table is complete, a refused one stays
// refused, and no read goes past the bytes given.
TEST(Bmpsuite, Prefixes) {
    for (const Expected &e : suite) {
        SCOPED_TRACE(e.file);
        const std::vector<uint8_t> file = read_file(root / e.file);
        const uint32_t size = uint32_t(file.size());
        const uint32_t last = std::min<uint32_t>(size, 1294);
        for (uint32_t n = 0; n <= last; ++n) {
            palette_t dst;
            const uint32_t want = e.count != 0 && n >= e.table_end ? e.count : 0;
            ASSERT_EQ(read_prefix(&dst, file, n, nullptr), want) << "prefix " << n;
        }
    }
}

}  // namespace
