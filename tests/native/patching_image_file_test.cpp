// The executable file read at its loaded addresses: images built here with their headers,
// sections that hold file bytes, zeros and alignment, and the files refused.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "patching/image_file.h"

namespace {

struct Section {
    const char *name;
    uint32_t rva, virtual_size, raw_size;
    uint8_t fill;
};

void put16(std::vector<uint8_t> &b, size_t at, uint32_t v) {
    b[at] = uint8_t(v);
    b[at + 1] = uint8_t(v >> 8);
}

void put32(std::vector<uint8_t> &b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + size_t(i)] = uint8_t(v >> (8 * i));
}

constexpr uint32_t pe_at = 0x80;
constexpr uint32_t optional_at = pe_at + 24;
constexpr uint32_t table_at = optional_at + 224;
constexpr uint32_t headers = 0x400;

// A PE32 file for i386 at `base`; each section's file bytes are `fill` + their offset.
std::vector<uint8_t> image(uint32_t base, const std::vector<Section> &sections) {
    uint32_t raw = headers;
    std::vector<uint8_t> b(headers, 0);
    b[0] = 'M';
    b[1] = 'Z';
    put32(b, 0x3C, pe_at);
    std::memcpy(&b[pe_at], "PE\0\0", 4);
    put16(b, pe_at + 4, 0x014C);
    put16(b, pe_at + 6, uint32_t(sections.size()));
    put16(b, pe_at + 20, 224);
    put16(b, pe_at + 22, 0x0103);   // relocations stripped, executable, 32-bit
    put16(b, optional_at, 0x010B);
    put32(b, optional_at + 28, base);
    put32(b, optional_at + 32, 0x1000);
    put32(b, optional_at + 60, headers);
    for (size_t i = 0; i < sections.size(); ++i) {
        const Section &s = sections[i];
        const size_t h = table_at + 40 * i;
        std::memcpy(&b[h], s.name, std::strlen(s.name));
        put32(b, h + 8, s.virtual_size);
        put32(b, h + 12, s.rva);
        put32(b, h + 16, s.raw_size);
        put32(b, h + 20, s.raw_size ? raw : 0);
        for (uint32_t k = 0; k < s.raw_size; ++k) b.push_back(uint8_t(s.fill + k));
        raw += s.raw_size;
    }
    return b;
}

std::vector<uint8_t> sample() {
    return image(0x400000, {{".wgfix", 0x1000, 0x3000, 0x2000, 0x10},
                            {".text", 0x4000, 0x0800, 0x0A00, 0x80},
                            {".bss", 0x5000, 0x1000, 0, 0}});
}

TEST(ImageFile, ReadsHeadersSectionsAndZerosAtTheirAddresses) {
    const std::vector<uint8_t> file = sample();
    ImageFile img;
    ImageFault fault;
    ASSERT_EQ(wgimg_parse(file.data(), uint32_t(file.size()), &img, &fault), 1);
    EXPECT_EQ(fault, ImageFault::none);
    EXPECT_EQ(img.image_base, 0x400000u);
    EXPECT_EQ(img.section_count, 3u);
    EXPECT_STREQ(img.sections[1].name, ".text");
    EXPECT_EQ(img.characteristics & image_relocs_stripped, image_relocs_stripped);

    uint8_t b[8];
    ASSERT_EQ(wgimg_read(&img, 0x400000, b, 2), 1);
    EXPECT_EQ(b[0], 'M');
    ASSERT_EQ(wgimg_read(&img, 0x401005, b, 1), 1);
    EXPECT_EQ(b[0], 0x15);
    // Past the file bytes of the first section, within its size: zeros.
    ASSERT_EQ(wgimg_read(&img, 0x402FFE, b, 4), 1);
    EXPECT_EQ(b[0], uint8_t(0x10 + 0x1FFE));
    EXPECT_EQ(b[1], uint8_t(0x10 + 0x1FFF));
    EXPECT_EQ(b[2], 0);
    EXPECT_EQ(b[3], 0);
    // A read across the boundary of two adjacent sections.
    ASSERT_EQ(wgimg_read(&img, 0x403FFF, b, 2), 1);
    EXPECT_EQ(b[0], 0);
    EXPECT_EQ(b[1], 0x80);
    // .text holds 0x800 bytes of its 0xA00 in the file, and is mapped to a whole page.
    ASSERT_EQ(wgimg_read(&img, 0x4047FF, b, 2), 1);
    EXPECT_EQ(b[0], uint8_t(0x80 + 0x7FF));
    EXPECT_EQ(b[1], 0);
    ASSERT_EQ(wgimg_read(&img, 0x405FFC, b, 4), 1);
    EXPECT_EQ(b[0] | b[1] | b[2] | b[3], 0);
}

TEST(ImageFile, ReadsOutsideTheImageFail) {
    const std::vector<uint8_t> file = sample();
    ImageFile img;
    ASSERT_EQ(wgimg_parse(file.data(), uint32_t(file.size()), &img, nullptr), 1);
    uint8_t b[8];
    EXPECT_EQ(wgimg_read(&img, 0x3FFFFF, b, 1), 0);             // below the base
    EXPECT_EQ(wgimg_read(&img, 0x400400, b, 1), 0);             // after the headers
    EXPECT_EQ(wgimg_read(&img, 0x405FFD, b, 4), 0);             // past the last section
    EXPECT_EQ(wgimg_read(&img, 0xFFFFFFFE, b, 4), 0);           // past the address space
    EXPECT_EQ(wgimg_read(&img, 0x401000, nullptr, 1), 0);
    EXPECT_EQ(wgimg_read(nullptr, 0x401000, b, 1), 0);
    EXPECT_EQ(wgimg_read(&img, 0x401000, b, 0), 1);
}

TEST(ImageFile, RefusesFilesThatAreNoI386Image) {
    struct Bad {
        const char *what;
        size_t at;
        uint32_t value;
        int width;
        ImageFault fault;
        size_t cut = 0;   // the file ends there
    };
    const Bad bad[] = {
        {"no MZ", 0, 'X', 1, ImageFault::not_mz},
        {"PE pointer past the end", 0x3C, 0x7FFFFFF0, 4, ImageFault::no_pe},
        {"no PE signature", pe_at + 1, 'X', 1, ImageFault::no_pe},
        {"x64 machine", pe_at + 4, 0x8664, 2, ImageFault::not_i386},
        {"PE32+ header", optional_at, 0x020B, 2, ImageFault::not_pe32},
        {"short optional header", pe_at + 20, 60, 2, ImageFault::headers_cut},
        {"too many sections", pe_at + 6, 97, 2, ImageFault::too_many_sections},
        {"section table past the end", pe_at + 6, 3, 2, ImageFault::headers_cut, table_at + 100},
        {"section bytes past the end", table_at + 40 + 20, 0x7FFFFF00, 4, ImageFault::section_cut},
    };
    for (const Bad &b : bad) {
        std::vector<uint8_t> file = sample();
        if (b.width == 1) file[b.at] = uint8_t(b.value);
        if (b.width == 2) put16(file, b.at, b.value);
        if (b.width == 4) put32(file, b.at, b.value);
        if (b.cut) file.resize(b.cut);
        ImageFile img;
        ImageFault fault = ImageFault::none;
        EXPECT_EQ(wgimg_parse(file.data(), uint32_t(file.size()), &img, &fault), 0) << b.what;
        EXPECT_EQ(fault, b.fault) << b.what;
    }
    ImageFault fault;
    const uint8_t tiny[2] = {'M', 'Z'};
    EXPECT_EQ(wgimg_parse(tiny, 2, nullptr, &fault), 0);
    EXPECT_EQ(fault, ImageFault::not_mz);
}

}  // namespace
